// The world pass's static batch, headless: who joins it and who leaves it as objects stand still,
// move, hide and come back, and what it holds: world-space triangles grouped by cell, see-through
// parts left out, two-sided faces apart; then the bake that lights it into vertex colours.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "engine/render/world_batch.h"

using namespace ud;

namespace {

// A flat w x d rectangle at height 0, facing up, centred on the origin, in one part.
std::shared_ptr<Mesh> plate(float w, float d, Color color = {0.5f, 0.5f, 0.5f, 1}, bool double_sided = false) {
  auto mesh = std::make_shared<Mesh>();
  MeshPart p;
  p.positions = {{-w / 2, 0, -d / 2}, {w / 2, 0, -d / 2}, {w / 2, 0, d / 2}, {-w / 2, 0, d / 2}};
  p.normals.assign(4, {0, 1, 0});
  // The corners run round the rectangle, and this order winds both triangles so that the cross
  // product of their sides points up, like the normals. The tests of which side is seen depend on
  // it.
  p.indices = {0, 2, 1, 0, 3, 2};
  p.material.base_color = color;
  p.material.double_sided = double_sided;
  mesh->parts.push_back(p);
  return mesh;
}

Vec3 at(const BatchVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

// Area of the batch's triangles, in square world units.
float area(const StaticBatch& b) {
  // Adds half the cross product's length per triangle, so the winding does not matter. A 4 x 4
  // plate gives 8 + 8 = 16.
  float sum = 0;
  for (size_t t = 0; t + 2 < b.indices().size(); t += 3) {
    const Vec3 a = at(b.vertices()[b.indices()[t]]), u = at(b.vertices()[b.indices()[t + 1]]) - a,
               v = at(b.vertices()[b.indices()[t + 2]]) - a;
    sum += 0.5f * Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x}.length();
  }
  return sum;
}

// One engine and one batch per test. The batch learns of renderers from the lists given to
// update(), so leaving one out of the list is how a test hides it.
class WorldBatch : public ::testing::Test {
 protected:
  MeshRenderer& add(const char* name, std::shared_ptr<Mesh> mesh, Vec3 where = {}) {
    SceneObject& o = engine.create(name);
    o.set_local_position(where);
    auto& r = o.add<MeshRenderer>();
    r.mesh = std::move(mesh);
    return r;
  }
  // Runs `frames` updates with the list; true when any of them changed the batch.
  bool settle(const std::vector<const MeshRenderer*>& list, int frames = StaticBatch::kSettleFrames) {
    bool changed = false;
    // update() stands first in the expression; the other way round, the first change would
    // short-circuit the remaining updates and the renderers would stop settling.
    for (int i = 0; i < frames; ++i) changed = batch.update(list) || changed;
    return changed;
  }
  Engine engine;
  StaticBatch batch;
};

TEST_F(WorldBatch, StillRenderersJoinMovedOnesLeaveAtOnceAndSettleAgain) {
  MeshRenderer& ground = add("ground", plate(4, 4));
  MeshRenderer& crate = add("crate", plate(1, 1), {2, 0, 2});
  const std::vector<const MeshRenderer*> both{&ground, &crate};

  // One update short of settling changes nothing; the next brings both in, 16 + 1 = 17 square
  // units.
  EXPECT_FALSE(settle(both, StaticBatch::kSettleFrames - 1));
  EXPECT_FALSE(batch.contains(ground)) << "joined before it settled";
  EXPECT_TRUE(batch.update(both));
  EXPECT_TRUE(batch.contains(ground) && batch.contains(crate));
  EXPECT_EQ(batch.member_count(), 2u);
  EXPECT_NEAR(area(batch), 17, 1e-3f);
  EXPECT_FALSE(batch.update(both)) << "nothing changed, nothing to rebuild";

  // A move between frames is seen as well as one inside a frame.
  crate.object().set_local_position({2, 0, 2.5f});
  EXPECT_TRUE(batch.update(both));
  EXPECT_FALSE(batch.contains(crate));
  EXPECT_TRUE(batch.contains(ground));
  EXPECT_NEAR(area(batch), 16, 1e-3f) << "the moved crate is still in the batch";
  // The frame of the move is the first of its settling.
  EXPECT_FALSE(settle(both, StaticBatch::kSettleFrames - 2));
  // The move's own update, kSettleFrames - 2 more and this one make kSettleFrames in all.
  EXPECT_TRUE(batch.update(both));
  EXPECT_TRUE(batch.contains(crate));

  // A turn or a new mesh counts as a move too.
  crate.object().set_local_euler({0, 30, 0});
  EXPECT_TRUE(batch.update(both));
  EXPECT_FALSE(batch.contains(crate));
  // The crate must be a member again before its mesh is changed; otherwise its absence afterwards
  // would prove nothing.
  settle(both);
  crate.mesh = plate(1, 2);
  EXPECT_TRUE(batch.update(both));
  EXPECT_FALSE(batch.contains(crate));
}

TEST_F(WorldBatch, HiddenRenderersLeaveAndComeBackAtOnceUnlessTheyMoved) {
  MeshRenderer& ground = add("ground", plate(4, 4));
  MeshRenderer& crate = add("crate", plate(1, 1), {2, 0, 2});
  settle({&ground, &crate});
  ASSERT_TRUE(batch.contains(crate));

  EXPECT_TRUE(batch.update({&ground})) << "hiding the crate did not rebuild the batch";
  EXPECT_FALSE(batch.contains(crate));
  EXPECT_EQ(batch.member_count(), 1u);
  EXPECT_TRUE(batch.update({&ground, &crate}));
  EXPECT_TRUE(batch.contains(crate)) << "shown again where it was, it should be back at once";

  batch.update({&ground});
  // Moved while absent from the list, so no update saw it happen; the batch has to compare with
  // the placement it remembers from before.
  crate.object().set_local_position({-2, 0, 2});
  batch.update({&ground, &crate});
  EXPECT_FALSE(batch.contains(crate)) << "it moved while hidden";
}

// static_collider spares a renderer the settling on its first update and when it returns
// unchanged. Once it has moved, it waits the full count like the others.
TEST_F(WorldBatch, TheLevelsStaticGeometryJoinsAtOnceComesBackAtOnceAndSettlesOnceItMoved) {
  MeshRenderer& ground = add("ground", plate(4, 4));
  ground.static_collider = true;
  MeshRenderer& crate = add("crate", plate(1, 1), {2, 0, 2});
  EXPECT_TRUE(batch.update({&ground, &crate}));
  EXPECT_TRUE(batch.contains(ground)) << "the level's ground waited to settle";
  EXPECT_FALSE(batch.contains(crate));
  batch.update({&crate});
  EXPECT_TRUE(batch.update({&ground, &crate}));
  EXPECT_TRUE(batch.contains(ground)) << "hidden and shown again unchanged, the level waited to settle";

  ground.object().set_local_position({0, 0.5f, 0});
  EXPECT_TRUE(batch.update({&ground}));
  EXPECT_FALSE(batch.contains(ground)) << "a moved piece of the level joined again at once";
  EXPECT_FALSE(settle({&ground}, StaticBatch::kSettleFrames - 2));
  EXPECT_TRUE(batch.update({&ground}));
  EXPECT_TRUE(batch.contains(ground));
}

// NaN is unequal even to itself, so a placement holding it cannot compare as unchanged. The second
// renderer covers the shortcut for static colliders, which does not wait for settling.
TEST_F(WorldBatch, APlacementThatIsNotANumberNeverJoins) {
  MeshRenderer& lost = add("lost", plate(1, 1), {std::nanf(""), 0, 0});
  MeshRenderer& lost_level = add("lost level", plate(1, 1), {0, std::nanf(""), 0});
  lost_level.static_collider = true;
  EXPECT_FALSE(settle({&lost, &lost_level}, 3 * StaticBatch::kSettleFrames));
  EXPECT_FALSE(batch.contains(lost) || batch.contains(lost_level));
}

// The stream of the meshes outside the batch: what faces the eye, in the world.
TEST(WorldStream, OnlyTheSideTheEyeSeesIsStreamedWithTheCornersItUses) {
  struct Case {
    const char* what;
    bool double_sided;
    Vec3 eye;
    size_t triangles, corners;
    float normal_y;  // of every corner streamed
  };
  // From below, a one-sided plate gives neither triangles nor corners; a two-sided one gives the
  // same two triangles with the normals turned down towards the eye.
  const Case cases[] = {
      {"one-sided, from above", false, {0.3f, 5, 0.2f}, 2, 4, 1},
      {"one-sided, from below", false, {0.3f, -5, 0.2f}, 0, 0, 0},
      {"two-sided, from above", true, {0.3f, 5, 0.2f}, 2, 4, 1},
      {"two-sided, from below", true, {0.3f, -5, 0.2f}, 2, 4, -1},
  };
  // A 2 x 2 plate facing up, moved to (10, 3, 0): the stream is in the world.
  const Mat4 model = Mat4::trs({10, 3, 0}, Quat{}, {1, 1, 1});
  for (const Case& c : cases) {
    MeshPart part = plate(2, 2, {0.5f, 0.25f, 1, 1}, c.double_sided)->parts[0];
    part.material.emissive = {0.1f, 0, 0};
    std::vector<BatchVertex> vertices(1);  // one already there: the corners count from it
    std::vector<uint32_t> indices;
    // The eye in the table is relative to the plate, so the plate's own offset is added.
    append_part(part, model, model, c.eye + Vec3{10, 3, 0}, vertices, indices);
    ASSERT_EQ(indices.size(), c.triangles * 3) << c.what;
    EXPECT_EQ(vertices.size(), 1 + c.corners) << c.what;
    for (uint32_t i : indices) {
      ASSERT_GE(i, 1u) << c.what;
      ASSERT_LT(i, vertices.size()) << c.what;
    }
    for (size_t v = 1; v < vertices.size(); ++v) {
      EXPECT_FLOAT_EQ(vertices[v].position[1], 3) << c.what;
      EXPECT_GE(vertices[v].position[0], 9) << c.what;
      EXPECT_FLOAT_EQ(vertices[v].normal[1], c.normal_y) << c.what;
      EXPECT_FLOAT_EQ(vertices[v].color[1], 0.25f) << c.what;
      EXPECT_FLOAT_EQ(vertices[v].emissive[0], 0.1f) << c.what;
    }
    // Each triangle streamed turns towards the eye, as the rasterizer's front faces do.
    for (size_t t = 0; t < indices.size(); t += 3) {
      const Vec3 a = at(vertices[indices[t]]), b = at(vertices[indices[t + 1]]), d = at(vertices[indices[t + 2]]);
      // The winding has to follow the side seen: for the two-sided plate from below, the corner
      // order is reversed along with the normal.
      EXPECT_GT(Vec3::dot(Vec3::cross(b - a, d - a), c.eye + Vec3{10, 3, 0} - a), 0) << c.what;
    }
  }
}

TEST(WorldStream, AFaceSeenEdgeOnStaysAndACornerOutOfRangeDropsItsTriangle) {
  MeshPart part = plate(2, 2)->parts[0];
  // Corner 9 does not exist in a part of four, so this triangle must go while the two good ones
  // remain.
  part.indices.insert(part.indices.end(), {0, 2, 9});
  std::vector<BatchVertex> vertices;
  std::vector<uint32_t> indices;
  // The eye at height 0 lies in the plate's plane, where it is neither in front nor behind; that
  // counts as seen.
  append_part(part, Mat4::identity(), Mat4::identity(), {5, 0, 0}, vertices, indices);
  EXPECT_EQ(indices.size(), 6u);
}

TEST(PixelGrid, ATriangleWhoseBoxHoldsNoPixelCentreMissesEveryOne) {
  struct Case {
    const char* what;
    Vec3 a, b, c;  // pixels, z the clip w
    bool misses;
  };
  // Centres lie at halves: a box from 1.7 to 1.9 fits between 1.5 and 2.5 and misses. 1.56 clears
  // 1.5 by just 0.06, within the margin, so that triangle is kept. A corner behind the eye or a
  // NaN gives no usable box, and the answer is then no miss, which at worst draws a triangle for
  // nothing.
  const Case cases[] = {
      {"between four centres", {1.7f, 1.7f, 1}, {1.9f, 1.7f, 1}, {1.7f, 1.9f, 1}, true},
      {"over a centre", {1.2f, 1.2f, 1}, {1.8f, 1.2f, 1}, {1.2f, 1.8f, 1}, false},
      {"a long sliver between two rows", {0, 1.7f, 1}, {100, 1.8f, 1}, {0, 1.9f, 1}, true},
      {"short of a centre by less than the margin", {1.56f, 1.56f, 1}, {1.9f, 1.56f, 1}, {1.56f, 1.9f, 1}, false},
      {"a corner behind the eye", {1.7f, 1.7f, 1}, {1.9f, 1.7f, -1}, {1.7f, 1.9f, 1}, false},
      {"not a number", {1.7f, 1.7f, 1}, {std::nanf(""), 1.7f, 1}, {1.7f, 1.9f, 1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PixelGrid::misses_every_centre(c.a, c.b, c.c), c.misses) << c.what;
}

TEST_F(WorldBatch, TrianglesAreInTheWorld) {
  // 20 x 4, placed at x = 6, turned a quarter about y and scaled: 40 units long along z.
  MeshRenderer& road = add("road", plate(20, 4, {0.2f, 0.4f, 0.6f, 1}), {6, 1, 3});
  // The scale applies before the turn: 20 * 2 = 40 along x becomes 40 along z, from 3 - 20 to 3 +
  // 20, and the width of 4 lies along x from 4 to 8. The area is 40 * 4 = 160.
  road.object().set_local_euler({0, 90, 0});
  road.object().set_local_scale({2, 1, 1});
  settle({&road});
  ASSERT_TRUE(batch.contains(road));

  EXPECT_NEAR(area(batch), 160, 1e-2f);
  Bounds all;
  for (const BatchVertex& v : batch.vertices()) {
    all.add(at(v));
    EXPECT_NEAR(v.normal[1], 1, 1e-5f);
    EXPECT_FLOAT_EQ(v.color[2], 0.6f);
  }
  EXPECT_NEAR(all.min.x, 4, 1e-4f);
  EXPECT_NEAR(all.max.x, 8, 1e-4f);
  EXPECT_NEAR(all.min.z, -17, 1e-4f);
  EXPECT_NEAR(all.max.z, 23, 1e-4f);
  EXPECT_NEAR(all.min.y, 1, 1e-5f);
}

TEST_F(WorldBatch, FacesAreGroupedByTheCellOfTheirMiddle) {
  // Two crates in the cell from x = 0 to 8, one beyond it; the long road's faces have their
  // middle in the first cell too and stretch its box.
  MeshRenderer& a = add("a", plate(1, 1), {1, 0, 1});
  MeshRenderer& b = add("b", plate(1, 1), {3, 0, 1});
  MeshRenderer& c = add("c", plate(1, 1), {9, 0, 1});
  // It runs from x = -2 to 10, over the cell's edge at 8, but its two triangles have their middles
  // at x = 6 and 2. Faces are not split at the edge; the group's box grows instead.
  MeshRenderer& road = add("road", plate(12, 1), {4, 0, 3});
  settle({&a, &b, &c, &road});
  ASSERT_EQ(batch.groups().size(), 2u);
  uint32_t indices = 0;
  for (const BatchGroup& g : batch.groups()) {
    indices += g.count;
    EXPECT_EQ(g.count % 3, 0u);
    const bool first = g.bounds.min.x < 8;
    EXPECT_EQ(g.count, first ? 18u : 6u);
    EXPECT_NEAR(g.bounds.min.x, first ? -2 : 8.5f, 1e-5f);
    EXPECT_NEAR(g.bounds.max.x, first ? 10 : 9.5f, 1e-5f);
  }
  EXPECT_EQ(indices, batch.indices().size());
}

TEST_F(WorldBatch, SeeThroughPartsStayOutAndTwoSidedOnesAreGroupedApart) {
  auto mesh = plate(2, 2);
  MeshPart glass = plate(2, 2, {1, 1, 1, 0.5f})->parts[0];
  MeshPart sheet = plate(2, 2, {1, 1, 1, 1}, true)->parts[0];
  mesh->parts.push_back(glass);
  mesh->parts.push_back(sheet);
  MeshRenderer& r = add("shop", mesh, {1, 0, 1});
  settle({&r});
  ASSERT_TRUE(batch.contains(r));
  // The first part's 4 plus the sheet's 4. The two-sided sheet is stored once here; its second
  // side comes with the bake.
  EXPECT_NEAR(area(batch), 8, 1e-3f) << "the see-through part went into the batch";
  ASSERT_EQ(batch.groups().size(), 2u);
  EXPECT_NE(batch.groups()[0].double_sided, batch.groups()[1].double_sided);
}

// The bake: the light of a dim dusk and, when asked, one lamp.
BakeLight dusk(std::vector<BakeLamp> lamps = {}) {
  // Without lamps this is the baseline: moon and ambient light, the same at different points for a
  // given normal and colour.
  BakeLight l;
  l.moon_direction = Vec3{-0.6f, -0.35f, 0.3f}.normalized();
  l.moon_color = {0.2f, 0.22f, 0.38f};
  l.ambient = {0.075f, 0.06f, 0.095f};
  l.lamps = std::move(lamps);
  return l;
}

TEST(BakeShade, ALampLightsWhatFacesItNearerBrighterAndNothingBeyondItsReach) {
  // The lamp's position, range and colour. The points tried on the ground are 3, about 5.8 and
  // about 20.2 away from it.
  const BakeLight lamp = dusk({{{0, 3, 0}, 10, {1, 0.7f, 0.4f}}});
  const Vec3 grey{0.5f, 0.5f, 0.5f}, up{0, 1, 0};
  const float unlit = bake_shade({0, 0, 0}, up, grey, {}, dusk()).x;
  const float below = bake_shade({0, 0, 0}, up, grey, {}, lamp).x;
  const float aside = bake_shade({5, 0, 0}, up, grey, {}, lamp).x;
  EXPECT_GT(below, aside);
  EXPECT_GT(aside, unlit);
  EXPECT_FLOAT_EQ(bake_shade({20, 0, 0}, up, grey, {}, lamp).x, unlit) << "beyond the lamp's range";
  EXPECT_FLOAT_EQ(bake_shade({0, 0, 0}, {0, -1, 0}, grey, {}, lamp).x, bake_shade({0, 0, 0}, {0, -1, 0}, grey, {}, dusk()).x)
      << "the lamp lit a face from behind";
  // With black as the base colour nothing is reflected, so the result is the emission alone, 2
  // held to 1.
  EXPECT_FLOAT_EQ(bake_shade({0, 0, 0}, up, {}, {2, 2, 2}, dusk()).x, 1) << "emission is clamped to white";
}

TEST_F(WorldBatch, OfTheBakedBatchOnlyTrianglesFacingTheEyeInsideTheViewAreDrawn) {
  // The eye at the origin looking down +z (the view space is left-handed), 90 degrees wide.
  MeshRenderer& floor = add("floor ahead", plate(2, 2), {0, -1, 5});
  MeshRenderer& ceiling = add("seen from below", plate(2, 2), {0, 1, 5});
  MeshRenderer& behind = add("behind the eye", plate(2, 2), {0, -1, -5});
  MeshRenderer& aside = add("far aside", plate(2, 2), {50, -1, 5});
  MeshRenderer& beyond = add("beyond the far plane", plate(2, 2), {0, -1, 150});
  settle({&floor, &ceiling, &behind, &aside, &beyond});
  const BakedBatch baked = bake(batch, dusk());
  std::vector<const BatchGroup*> groups;
  for (const BatchGroup& g : baked.groups) groups.push_back(&g);
  std::vector<uint32_t> seen;
  visible_triangles(baked, groups, {0, 0, 0}, Frustum(Mat4::perspective(90, 1, 0.1f, 100)), seen);
  ASSERT_EQ(seen.size(), 6u);
  for (uint32_t i : seen) {
    const float* p = baked.vertices[i].position;
    EXPECT_FLOAT_EQ(p[1], -1);
    EXPECT_NEAR(p[2], 5, 1.01f);
    EXPECT_NEAR(p[0], 0, 1.01f);
  }
  // A triangle partly inside stays, and so does one seen edge-on.
  seen.clear();
  // The eye point drops to the floor's height while the frustum stays at the origin, so the floor
  // is still inside it.
  visible_triangles(baked, groups, {0, -1, 0}, Frustum(Mat4::perspective(90, 1, 0.1f, 100)), seen);
  EXPECT_EQ(seen.size(), 6u) << "the floor seen edge-on";
}

TEST_F(WorldBatch, TheBakeCutsAFaceIntoTheGridOnlyWhereALampLightsItUnevenly) {
  MeshRenderer& road = add("road", plate(12, 12));
  settle({&road});
  ASSERT_TRUE(batch.contains(road));

  const BakedBatch plain = bake(batch, dusk());
  EXPECT_EQ(plain.indices.size(), 6u);
  EXPECT_EQ(plain.vertices.size(), 4u);
  const Vec3 sky = bake_shade({}, {0, 1, 0}, {0.5f, 0.5f, 0.5f}, {}, dusk());
  // With no lamp, one shade computed at the origin holds for each corner; the bake stores it as a
  // rounded byte.
  for (const BakedVertex& v : plain.vertices) EXPECT_EQ(v.color[0], std::lround(sky.x * 255));

  const BakedBatch lit = bake(batch, dusk({{{0, 3, 0}, 10, {1, 0.7f, 0.4f}}}));
  // Grid squares along a side, rounded up, with 6 indices per square: a spacing of 2 would give 6
  // steps and 216 indices. Even the plate's corners, 9 from the lamp, are within its range of 10,
  // so the full grid is expected.
  const int steps = static_cast<int>(std::ceil(12 / kBakeGrid));
  EXPECT_EQ(lit.indices.size(), static_cast<size_t>(steps * steps * 6));
  int brightest = 0, corner = 0;
  for (const BakedVertex& v : lit.vertices) {
    brightest = std::max<int>(brightest, v.color[0]);
    if (std::fabs(v.position[0]) == 6 && std::fabs(v.position[2]) == 6) corner = v.color[0];
  }
  EXPECT_GT(brightest, corner + 20) << "no pool of light under the lamp";
}

TEST_F(WorldBatch, TwoCutFacesMeetOnTheSamePointsOfTheirEdge) {
  // Side by side along x = 0, of different depths, the lamp over the edge between them.
  MeshRenderer& a = add("a", plate(12, 12), {-6, 0, 0});
  MeshRenderer& b = add("b", plate(10, 12), {5, 0, 0});
  settle({&a, &b});
  const BakedBatch lit = bake(batch, dusk({{{0, 3, 1}, 10, {1, 0.7f, 0.4f}}}));
  ASSERT_GT(lit.vertices.size(), 8u) << "nothing was cut";
  // The keys are exact floats: both faces must compute the very same z, since even a tiny
  // difference would leave a crack. A shared point then counts 2, one from each face.
  std::map<float, int> on_edge;  // z of each point on x = 0, how many faces have it
  for (const BakedVertex& v : lit.vertices)
    if (v.position[0] == 0) ++on_edge[v.position[2]];
  // More than the two end points, so the edge really was cut.
  EXPECT_GT(on_edge.size(), 2u);
  for (const auto& [z, count] : on_edge) EXPECT_EQ(count, 2) << "at z = " << z << ": a gap between the faces";
}

TEST_F(WorldBatch, AFaceUnderACoplanarOneDrawnAfterItIsLeftOutButADecalOverItStays) {
  struct Case {
    bool small_first;
    size_t triangles;
  };
  // Both parts lie at height 0 and the later one is drawn on top. Small first: the big plate hides
  // it and 2 triangles are left. Big first: the small one is a decal and all 4 stay.
  for (const Case& c : {Case{true, 2}, Case{false, 4}}) {
    auto mesh = std::make_shared<Mesh>();
    MeshPart big = plate(4, 4)->parts[0], small = plate(1, 1, {0.9f, 0.9f, 0.9f, 1})->parts[0];
    mesh->parts = c.small_first ? std::vector<MeshPart>{small, big} : std::vector<MeshPart>{big, small};
    // A batch per case, or what the first case put in the fixture's batch would mix with the
    // second.
    StaticBatch own;
    MeshRenderer& r = add("kerb", mesh);
    for (int i = 0; i < StaticBatch::kSettleFrames; ++i) own.update({&r});
    ASSERT_TRUE(own.contains(r));
    EXPECT_EQ(bake(own, dusk()).indices.size(), c.triangles * 3) << (c.small_first ? "covered" : "decal");
    r.object().destroy();
  }
}

TEST_F(WorldBatch, TwoSidedFacesAreBakedOnBothSidesAndEachSideIsLeftOutFromBehind) {
  MeshRenderer& sheet = add("sheet", plate(2, 2, {0.5f, 0.5f, 0.5f, 1}, true), {0, 1, 0});
  settle({&sheet});
  const BakedBatch lit = bake(batch, dusk());
  // One two-sided group in the static batch becomes two one-sided ones, 6 indices facing up and 6
  // down, so that the two sides can hold different light.
  ASSERT_EQ(lit.groups.size(), 2u);
  EXPECT_EQ(lit.indices.size(), 12u);
  for (const BatchGroup& g : lit.groups) {
    EXPECT_FALSE(g.double_sided);
    ASSERT_TRUE(g.facing == 2 || g.facing == 3) << g.facing;  // +y, -y
    const bool up = g.facing == 2;
    EXPECT_EQ(faces_away(g, {0, 5, 0}), !up);
    EXPECT_EQ(faces_away(g, {0, -5, 0}), up);
    // At the sheet's own height neither side faces away, so neither is dropped.
    EXPECT_FALSE(faces_away(g, {0, 1, 0})) << "seen edge-on, it is drawn";
  }
}

}  // namespace

TEST_F(WorldBatch, TrianglesThatCoverNoPixelCentreAreLeftOutOfTheStreamAndTheBatch) {
  // The eye at the origin looking down +z, 90 degrees on 100 x 100 pixels: a 2 x 2 plate 5 ahead
  // covers many pixels, a speck of a millimetre 50 ahead lies between four centres.
  const Mat4 projection = Mat4::perspective(90, 1, 0.1f, 100);
  const PixelGrid pixels{projection, 100, 100};
  const MeshPart near_plate = plate(2, 2)->parts[0], speck = plate(0.001f, 0.001f)->parts[0];
  // The cast gives both entries the type const PixelGrid*; a plain nullptr beside &pixels would
  // leave the loop's list without a common type. Null turns the pixel test off.
  for (const PixelGrid* grid : {static_cast<const PixelGrid*>(nullptr), &pixels}) {
    std::vector<BatchVertex> vertices;
    std::vector<uint32_t> indices;
    append_part(near_plate, Mat4::trs({0, -1, 5}, Quat{}, {1, 1, 1}), Mat4::identity(), {}, vertices, indices, grid);
    EXPECT_EQ(indices.size(), 6u);
    // At 50 ahead one unit is one pixel, so the speck is a thousandth of a pixel wide. It sits 1
    // pixel below the middle of the picture, on the corner between four centres at halves.
    append_part(speck, Mat4::trs({0, -1, 50}, Quat{}, {1, 1, 1}), Mat4::identity(), {}, vertices, indices, grid);
    EXPECT_EQ(indices.size(), grid ? 6u : 12u) << "the speck, with the grid or without";
    EXPECT_EQ(vertices.size(), grid ? 4u : 8u) << "only the corners drawn are streamed";
  }
  MeshRenderer& ahead = add("plate ahead", plate(2, 2), {0, -1, 5});
  MeshRenderer& far = add("speck far ahead", plate(0.001f, 0.001f), {0, -1, 50});
  settle({&ahead, &far});
  const BakedBatch baked = bake(batch, dusk());
  std::vector<const BatchGroup*> groups;
  for (const BatchGroup& g : baked.groups) groups.push_back(&g);
  std::vector<uint32_t> all, drawn;
  visible_triangles(baked, groups, {}, Frustum(projection), all);
  // The same groups and view as the call before, with the pixel test added, so the 6 indices that
  // go missing are the speck's.
  visible_triangles(baked, groups, {}, Frustum(projection), drawn, &pixels);
  EXPECT_EQ(all.size(), 12u);
  ASSERT_EQ(drawn.size(), 6u);
  for (uint32_t i : drawn) EXPECT_NEAR(baked.vertices[i].position[2], 5, 1.01f);
}
