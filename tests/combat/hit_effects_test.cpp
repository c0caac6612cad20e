// What a hit shows in a day of play: the floating damage number (where it starts, its rise,
// fade, colour, text and removal) and the hit effects in the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "combat/damage_num_script.h"
#include "combat/gamecamera_script.h"
#include "core/link_script.h"
#include "engine/text/text_render.h"
#include "platform/camera.h"
#include "platform/model.h"
#include "support/game_fixture.h"

using namespace ud;

namespace {

// Length of one engine step. The frame counts below turn into seconds through it: 39 frames are
// 0.65 s and 90 frames are 1.5 s.
constexpr float kFrame = 1.0f / 60;

class HitEffects : public test::GameFixture {
 protected:
  // ASSERT_NO_FATAL_FAILURE is needed because a fatal failure inside a helper only leaves the
  // helper; without it the set-up would run on with no day started. The camera is read after the
  // 20 frames, and hit_point is fixed from its position at that moment, with an offset in world
  // axes.
  void SetUp() override {
    GameFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(enter_quiet_day());
    game->Player_HP = 1e9f;
    engine->run_frames(20);
    camera = game->Camera_Script->Camera_Component;
    // A point 6 units in front of the eye, a little to the right and below.
    hit_point = camera->object().position() + Vec3{0.8f, -0.4f, 6};
  }
  // The numbers now under the UI root, in the order they were made.
  std::vector<DAMAGE_NUM_Script*> numbers() const {
    // Objects already marked destroyed can still be listed among the children, so they are
    // skipped; otherwise the counts would include numbers that are on their way out.
    std::vector<DAMAGE_NUM_Script*> out;
    for (SceneObject* o : engine->find("Canvas")->children())
      if (auto* n = o->get<DAMAGE_NUM_Script>(); n && !o->destroyed()) out.push_back(n);
    return out;
  }
  DAMAGE_NUM_Script& make(int damage, bool critical = false, bool weak = false) {
    // The count before and after shows that a number was really added, and back() is the new one
    // because the children come in the order they were made. The function returns a reference, so
    // ASSERT_ macros can't be used here and there is nothing to return on failure, hence the
    // abort.
    const size_t before = numbers().size();
    game->Zombie_Damage_Num_Make(damage, critical, weak, hit_point);
    std::vector<DAMAGE_NUM_Script*> now = numbers();
    if (now.size() != before + 1) {
      ADD_FAILURE() << "no new number";
      std::abort();
    }
    return *now.back();
  }
  Camera* camera = nullptr;
  Vec3 hit_point;
};

TEST_F(HitEffects, NumberStartsAboveTheHitRisesFadesWithinTwoThirdsOfASecondAndGoesAtOnePointFive) {
  const Vec3 projected = camera->world_to_screen_point(hit_point);
  DAMAGE_NUM_Script& n = make(37);
  // The Ref turns false once the object is destroyed, while the reference n would dangle. After
  // the last wait only the Ref may be touched.
  Ref<SceneObject> object(&n.object());
  EXPECT_EQ(n.Damage_Num->text, "37");
  EXPECT_TRUE(n.Damage_Num->bold);
  EXPECT_GE(n.Damage_Num->font_size, 36) << "readable over the street";
  const Vec3 start = n.Screen_Pos();
  EXPECT_NEAR(start.y, projected.y + 10, 0.01f);
  // The number may start up to 20 to either side of the projected hit; the extra 0.01 is for
  // rounding.
  EXPECT_NEAR(start.x, projected.x, 20.01f);
  EXPECT_NEAR(start.z, projected.z, 1e-4f) << "the depth is passed on";
  EXPECT_NEAR(n.Target_Pos.y, start.y + 200, 0.01f);
  EXPECT_NEAR(n.Target_Pos.x, start.x, 0.01f);

  // Quick at first, then slower, straight up.
  std::vector<float> rises;
  float y = start.y;
  for (int i = 0; i < 3; ++i) {
    engine->step(kFrame);
    rises.push_back(n.Screen_Pos().y - y);
    y = n.Screen_Pos().y;
  }
  // The first frame covers a sixtieth of the 200 up to Target_Pos, about 3.33. The next two must
  // each cover less.
  EXPECT_NEAR(rises[0], 200 * kFrame, 0.05f);
  EXPECT_GT(rises[0], rises[1]);
  EXPECT_GT(rises[1], rises[2]);
  EXPECT_NEAR(n.Screen_Pos().x, start.x, 0.01f);

  // With the three steps of the loop this makes 39 frames, or 0.65 s, where the alpha should be 1
  // - 1.5 * 0.65 = 0.025. Two frames later the same line would give -0.025, so the exact 0 also
  // shows that the alpha is clamped. Frame 40, where it just reaches zero, is left to rounding.
  engine->run_frames(36);  // 39 frames in
  EXPECT_GT(n.Damage_Num->color.a, 0);
  EXPECT_NEAR(n.Damage_Num->color.a, 1 - 1.5f * 39 * kFrame, 1e-4f);
  engine->run_frames(2);
  EXPECT_EQ(n.Damage_Num->color.a, 0) << "invisible after two thirds of a second";
  EXPECT_FLOAT_EQ(n.Color_Alpha, 0);
  const float moving = n.Screen_Pos().y;
  // Brings the total to 1.45 s, or 87 frames. The four frames after it end at 91, about 1.52 s, so
  // the two checks lie on either side of the 1.5 s limit.
  engine->run_seconds(1.45f - 41 * kFrame);
  EXPECT_GT(n.Screen_Pos().y, moving) << "still rising while invisible";
  ASSERT_TRUE(object) << "still there at 1.45 s";
  engine->run_frames(4);
  EXPECT_FALSE(object) << "removed at 1.5 s";
}

TEST_F(HitEffects, NumberColourByKindOfHitAndPlainDigits) {
  struct Case {
    int damage;
    bool critical, weak;
    const char* text;
    Color color;
  };
  const Case cases[] = {
      {20, false, false, "20", {1, 1, 1}},       {26, true, false, "26", {1, 0, 0}},
      {70, false, true, "70", {1, 1, 0}},        {96, true, true, "96", {1, 1, 0}},
      {0, false, false, "0", {1, 1, 1}},         {1234567, false, false, "1234567", {1, 1, 1}},
  };
  // The numbers of earlier cases stay while later ones are made: six cases of two steps take 12
  // frames, 0.2 s, well inside a number's life. That is why the count at the end equals the number
  // of cases. In the case that is both critical and weak, the weak point's yellow wins over the
  // critical red.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DAMAGE_NUM_Script& n = make(c.damage, c.critical, c.weak);
    EXPECT_EQ(n.Damage_Num->text, c.text) << "no grouping";
    for (int frame = 0; frame < 2; ++frame) {
      // Alpha is replaced by 1 in the comparison because it fades with each step; checking again
      // after a step shows that the fade leaves red, green and blue alone.
      const Color got = n.Damage_Num->color;
      EXPECT_EQ((Color{got.r, got.g, got.b, 1}), c.color) << "frame " << frame;
      engine->step(kFrame);
    }
    EXPECT_LT(n.Damage_Num->color.a, 1);
  }
  // Every hit its own number, beside the others at the same point.
  EXPECT_EQ(numbers().size(), std::size(cases));
}

// Where a number's digits are inked, in canvas units: the renderer's layout in its rectangle,
// cut down to the rows and columns its glyphs cover.
Rect inked(TextEngine& text, const DAMAGE_NUM_Script& n) {
  const Text& t = *n.Damage_Num;
  const Rect box = n.object().get<UIRect>()->canvas_rect();
  const int size = static_cast<int>(std::lround(t.font_size));
  const TextLayout l = text.fit({t.text, "en", t.bold, size, size, box.w, box.h});
  const Rect at = text_rect(l, box, t.align);
  const TextBitmap b = text.render(l, t.align);
  // The limits start inside out, so the first inked pixel sets all four, and bottom stays -1 if
  // there is none. Pixels with an alpha of 32 or less don't count as ink.
  int top = b.height, bottom = -1, left = b.width, right = -1;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.alpha[static_cast<size_t>(y * b.width + x)] > 32) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  if (bottom < 0) return {at.x, at.y, 0, 0};
  // Bitmap rows run down from the top while canvas y runs up, so the lower edge is measured from
  // the top of the text. With at.y 100, at.h 40 and ink in rows 10 to 29, the result starts at 110
  // and is 20 high.
  return {at.x + static_cast<float>(left), at.y + at.h - static_cast<float>(bottom + 1),
          static_cast<float>(right - left + 1), static_cast<float>(bottom - top + 1)};
}

// Rapid fire at one spot, faster than the numbers rise apart: every number still showing stays
// clear of the others ("28" never over "8"), and a lifted number still rises and goes at 1.5 s.
TEST_F(HitEffects, NumbersFromOneSpotInRapidFireStandClearOfEachOther) {
  auto made = TextEngine::create();
  ASSERT_TRUE(made.ok()) << made.reason();
  TextEngine& text = **made;
  Ref<SceneObject> first(&make(28).object());
  // Steps since the first number was made. The loops take it to 55, and the waits at the end are
  // worked out from it.
  int frame = 0;
  for (int damage : {8, 128, 8, 28, 30, 7, 45, 8, 100, 9, 28}) {
    for (int f = 0; f < 5; ++f, ++frame) {  // twelve rounds a second
      engine->step(kFrame);
      std::vector<DAMAGE_NUM_Script*> shown;
      for (DAMAGE_NUM_Script* n : numbers())
        if (n->Damage_Num->color.a > 0.05f) shown.push_back(n);
      // Each pair is compared once. Numbers faded to 0.05 or less are left out, so one takes part
      // for about 38 frames and several are on show together.
      for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b)
          EXPECT_FALSE(inked(text, *shown[a]).overlaps(inked(text, *shown[b])))
              << "frame " << frame << ": \"" << shown[a]->Damage_Num->text << "\" over \""
              << shown[b]->Damage_Num->text << "\"";
    }
    make(damage);
  }
  ASSERT_TRUE(first);
  DAMAGE_NUM_Script& lifted = *first->get<DAMAGE_NUM_Script>();
  const float y = lifted.Screen_Pos().y;
  engine->step(kFrame);
  ++frame;
  EXPECT_GT(lifted.Screen_Pos().y, y) << "still rising";
  // Runs up to frame 89, about 1.48 s; two more frames pass 1.5 s.
  engine->run_frames(89 - frame);
  EXPECT_TRUE(first) << "lifting does not shorten its life";
  engine->run_frames(2);
  EXPECT_FALSE(first) << "gone 1.5 s after it was made";
}

TEST_F(HitEffects, HitEffectStandsAtTheHitFacingTheCameraAndGoesByItself) {
  struct Case {
    bool weak;
    const char* name;
  };
  float weak_size = 0, normal_size = 0;
  for (Case c : {Case{true, "Effect_Weekpoint"}, Case{false, "Effect_Nomalkill"}}) {
    SCOPED_TRACE(c.name);
    // Zombie_Hit_Effect is given no position, so the hit point has to be set before the call.
    game->Shot_Hit_Target_Pos = hit_point;
    game->Zombie_Hit_Effect(c.weak);
    SceneObject* o = engine->find(c.name);
    ASSERT_NE(o, nullptr);
    Ref<SceneObject> effect(o);
    EXPECT_EQ(o->position(), hit_point);
    const Vec3 to_camera = (camera->object().position() - hit_point).normalized();
    // A dot product above 0.9999 of two unit vectors means they are less than one degree apart.
    EXPECT_GT(Vec3::dot(o->forward(), to_camera), 0.9999f);
    engine->step(kFrame);
    auto* particles = o->get<ParticleEffect>();
    ASSERT_NE(particles, nullptr);
    EXPECT_TRUE(particles->is_playing());

    // What it looks like: its flash's size and colour.
    auto* mesh = o->get<MeshRenderer>();
    ASSERT_TRUE(mesh && mesh->mesh && !mesh->mesh->parts.empty());
    // The distance of the farthest vertex from the mesh's own origin; the object's scale is not
    // part of it.
    float size = 0;
    for (Vec3 p : mesh->mesh->parts[0].positions) size = std::max(size, p.length());
    const Color color = mesh->mesh->parts[0].material.base_color;
    if (c.weak) {
      weak_size = size;
      EXPECT_GT(color.g, 0.7f) << "yellow";
    } else {
      normal_size = size;
      EXPECT_LT(color.g, 0.2f) << "blood red";
    }
    EXPECT_GT(color.r, 0.6f);

    // The effect may be destroyed during this second, so o, particles and mesh must not be used
    // after it.
    engine->run_seconds(1);
    EXPECT_FALSE(effect) << "removed by itself";
  }
  EXPECT_GT(weak_size, normal_size * 1.5f) << "the weak point's flash is the bigger";
}

}  // namespace
