// The zombie kinds: zombie_<kind>.glb each, from data/zombies.json (body sizes and outfits).
// Each is a figure of rigid parts, one mesh on each bone of an 18-node tree (Root, Hips, Spine,
// Chest, Neck, Head, UpperArm/LowerArm/Hand and UpperLeg/LowerLeg/Foot, _L and _R), no skinning.

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "families.h"

namespace ud::make_models {

namespace {

// A figure faces +z with its feet on y = 0 under the root; the clips turn the bones and move the
// hips, never the root, which the navigation agent moves. Left is -x.
//
// Named nodes the game looks up:
//   "Hit_Point_<Part>"  a body part that shots can hit: Head, Chest, Belly (belly and pelvis),
//                       UpperArm_L/_R, LowerArm_L/_R (with the hand), UpperLeg_L/_R and
//                       LowerLeg_L/_R (with the foot). A leaf under the bone it follows, without
//                       a mesh. Its hit box is the unit cube of its own space: centred on the
//                       node, and its full size along x, y and z is the node's scale.
//   "LookAt_OJ"         on the chest: the point the off-screen arrow tracks.
// Clips, by the animator's state names: walk1-3 (loops: the last key is the first), attack1-3
// (the blow lands 0.7 s into attack1 and attack2 and 1.0 s into attack3), damage1-2,
// Flashbang_damage1-2, die1-3 (the last key is the pose lying on the ground).

enum Bone : int {
  kHips, kSpine, kChest, kNeck, kHead,
  kUpperArmL, kLowerArmL, kHandL, kUpperArmR, kLowerArmR, kHandR,
  kUpperLegL, kLowerLegL, kFootL, kUpperLegR, kLowerLegR, kFootR,
  kBones
};
constexpr int kRight = 3;  // a right-side bone is its left twin plus this
const char* const kBoneNames[kBones] = {"Hips",       "Spine",      "Chest",      "Neck",       "Head",
                                        "UpperArm_L", "LowerArm_L", "Hand_L",     "UpperArm_R", "LowerArm_R",
                                        "Hand_R",     "UpperLeg_L", "LowerLeg_L", "Foot_L",     "UpperLeg_R",
                                        "LowerLeg_R", "Foot_R"};
// -1: under the root.
constexpr int kParent[kBones] = {-1,         kHips,      kSpine, kChest,     kNeck,      kChest,
                                 kUpperArmL, kLowerArmL, kChest, kUpperArmR, kLowerArmR, kHips,
                                 kUpperLegL, kLowerLegL, kHips,  kUpperLegR, kLowerLegR};

enum class Build { Walker, Runner, Brute, Crawler, Hazmat };
// What a kind wears, from its palette: the slots the bone meshes paint.
struct Outfit {
  Material skin, flesh, blood, top, bottom, shoes, hair, gear, eyes, mouth, bone;
};

struct Body {
  std::string kind;   // the file is zombie_<kind>.glb
  std::string title;  // mesh names: "Walker_Chest"
  Build build;
  Outfit outfit;
  // Lengths joint to joint, in world units: the foot's height, shin, thigh, the hip joints to the
  // spine, belly, chest, neck, head, and the arm's three parts.
  float ankle, shin, thigh, pelvis, belly, chest, neck, head, upper_arm, forearm, hand;
  // Widths (x) and depths (z): hips, waist, chest below the arms, shoulders, chest and belly
  // depth, arm and leg thickness, head width.
  float hip_w, waist_w, chest_w, shoulder_w, torso_d, belly_d, arm_t, leg_t, head_w;
  // The walk: seconds per cycle of two steps, and degrees the thighs swing either way.
  float cycle, stride;
};

Build build_named(const Table& t, const std::string& name) {
  const std::pair<const char*, Build> builds[] = {{"Walker", Build::Walker}, {"Runner", Build::Runner}, {"Brute", Build::Brute},
                                                  {"Crawler", Build::Crawler}, {"Hazmat", Build::Hazmat}};
  for (const auto& [n, b] : builds)
    if (name == n) return b;
  t.fail("\"Build\" must be Walker, Runner, Brute, Crawler or Hazmat, not \"" + name + "\"");
}

// The kinds side by side: a player tells them apart by their outline before their colours.
std::vector<Body> zombie_bodies(const Table& t) {
  const Palette palette(t, t.need(t.root(), "Palette"));
  const Json kinds = t.need(t.root(), "Kinds");
  std::vector<Body> out;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const Json k = kinds.at(i);
    Body b{};
    b.kind = t.text(k, "Kind");
    b.title = t.text(k, "Title");
    b.build = build_named(t, t.text(k, "Build"));
    const Json o = t.need(k, "Outfit");
    auto wear = [&](const char* slot) { return palette[t.text(o, slot)]; };
    b.outfit = {wear("skin"), palette["Zombie_Flesh"], palette["Zombie_Blood"], wear("top"), wear("bottom"), wear("shoes"),
                wear("hair"), wear("gear"), palette["Zombie_Eyes"], palette["Zombie_Mouth"], palette["Zombie_Bone"]};
    const Json s = t.need(k, "Sizes");
    for (auto [key, field] : std::initializer_list<std::pair<const char*, float*>>{
             {"ankle", &b.ankle}, {"shin", &b.shin}, {"thigh", &b.thigh}, {"pelvis", &b.pelvis}, {"belly", &b.belly},
             {"chest", &b.chest}, {"neck", &b.neck}, {"head", &b.head}, {"upper_arm", &b.upper_arm},
             {"forearm", &b.forearm}, {"hand", &b.hand}, {"hip_w", &b.hip_w}, {"waist_w", &b.waist_w},
             {"chest_w", &b.chest_w}, {"shoulder_w", &b.shoulder_w}, {"torso_d", &b.torso_d}, {"belly_d", &b.belly_d},
             {"arm_t", &b.arm_t}, {"leg_t", &b.leg_t}, {"head_w", &b.head_w}, {"cycle", &b.cycle}, {"stride", &b.stride}})
      *field = t.number(s, key);
    out.push_back(std::move(b));
  }
  return out;
}

// Where each bone sits in its parent's space, standing straight.
std::array<Vec3, kBones> joints(const Body& b) {
  std::array<Vec3, kBones> at{};
  at[kHips] = {0, b.ankle + b.shin + b.thigh + 0.04f, 0};
  at[kSpine] = {0, b.pelvis, 0};
  at[kChest] = {0, b.belly, 0};
  at[kNeck] = {0, b.chest, 0};
  at[kHead] = {0, b.neck, 0};
  for (int side = 0; side < 2; ++side) {
    const int o = side * kRight;
    const float x = side ? 1.0f : -1.0f;
    at[kUpperArmL + o] = {x * (b.shoulder_w - b.arm_t) / 2, b.chest - b.arm_t * 0.6f, 0};
    at[kLowerArmL + o] = {0, -b.upper_arm, 0};
    at[kHandL + o] = {0, -b.forearm, 0};
    at[kUpperLegL + o] = {x * (b.hip_w / 2 - b.leg_t / 2 - 0.01f), -0.04f, 0};
    at[kLowerLegL + o] = {0, -b.thigh, 0};
    at[kFootL + o] = {0, -b.shin, 0};
  }
  return at;
}

// The crawler has lost its right leg below the knee.
bool stump(const Body& b, int bone) { return b.build == Build::Crawler && (bone == kLowerLegR || bone == kFootR); }

// The mesh on one bone, in the bone's space: limbs hang down -y from their joint, the torso and
// head rise up +y.
Mesh bone_mesh(const Body& b, int bone) {
  const Outfit& p = b.outfit;
  const Build k = b.build;
  const bool right = (bone >= kUpperArmR && bone <= kHandR) || bone >= kUpperLegR;
  const float out = right ? 1.0f : -1.0f;  // +x on the right side, -x on the left: outward
  const float front_belly = b.belly_d / 2, front_chest = b.torso_d / 2;
  const float hw = b.head_w;
  Shapes s;
  switch (bone) {
    case kHips:
      s.tapered(p.bottom, {0, (b.pelvis - 0.1f) / 2, 0}, {b.hip_w, b.pelvis + 0.1f, std::max(b.torso_d, b.belly_d * 0.9f)},
                b.waist_w / b.hip_w, 1);
      if (k == Build::Walker || k == Build::Hazmat)
        s.box(p.gear, {0, b.pelvis - 0.03f, 0}, {b.waist_w * 1.02f + 0.02f, 0.045f, b.torso_d + 0.02f});
      break;
    case kSpine: {
      const Vec3 core{0, b.belly / 2, 0}, size{b.waist_w, b.belly + 0.02f, b.belly_d};
      if (k == Build::Brute) {
        s.tapered(p.skin, core, size, b.chest_w / b.waist_w, 0.85f);
        // The dungarees' bib over a bare, swollen belly, torn open on one side.
        s.box(p.bottom, {0.04f, b.belly * 0.3f, front_belly + 0.006f}, {b.waist_w * 0.6f, b.belly * 0.6f, 0.02f});
        s.box(p.flesh, {-b.waist_w * 0.32f, b.belly * 0.55f, front_belly - 0.01f}, {0.1f, 0.12f, 0.04f});
        for (int i = 0; i < 4; ++i)
          s.box(p.hair, {-b.waist_w * 0.32f + 0.02f * static_cast<float>(i - 1), b.belly * 0.55f, front_belly + 0.01f},
                {0.008f, 0.15f, 0.01f});
        break;
      }
      s.tapered(p.skin, core, size, b.chest_w / b.waist_w, 1);
      s.tapered(p.top, {0, b.belly / 2 + 0.01f, 0}, {b.waist_w + 0.025f, b.belly, b.belly_d + 0.025f},
                (b.chest_w + 0.02f) / (b.waist_w + 0.025f), 1);
      // Torn open over the belly: skin and a wound through the hole.
      s.box(p.skin, {0.05f, b.belly * 0.4f, front_belly + 0.016f}, {b.waist_w * 0.4f, b.belly * 0.5f, 0.01f});
      s.box(p.flesh, {0.06f, b.belly * 0.38f, front_belly + 0.022f}, {b.waist_w * 0.2f, b.belly * 0.2f, 0.008f});
      if (k != Build::Hazmat) {
        // A ragged hem: strips of cloth of uneven length.
        const float hem = k == Build::Crawler ? 0.32f : 0.09f;
        for (int i = 0; i < 4; ++i) {
          const float x = b.waist_w * (-0.38f + 0.25f * static_cast<float>(i));
          const float len = hem * (0.5f + 0.5f * static_cast<float>((i * 7) % 4) / 3);
          s.box(p.top, {x, -len / 2 + 0.01f, front_belly + 0.004f}, {b.waist_w * 0.2f, len, 0.02f});
          s.box(p.top, {-x, -len / 2 + 0.01f, -front_belly - 0.004f}, {b.waist_w * 0.2f, len * 0.8f, 0.02f});
        }
      }
      break;
    }
    case kChest: {
      const Vec3 core{0, b.chest / 2, 0}, size{b.chest_w, b.chest, b.torso_d};
      const float taper = b.shoulder_w / b.chest_w;
      if (k == Build::Brute) {
        s.tapered(p.skin, core, size, taper, 1);
        s.box(p.bottom, {0, b.chest * 0.22f, front_chest + 0.008f}, {b.chest_w * 0.55f, b.chest * 0.44f, 0.02f});
        for (float x : {-1.0f, 1.0f}) {
          // Straps over the shoulders, one torn loose.
          s.box(p.bottom, {x * b.chest_w * 0.22f, b.chest * 0.7f, front_chest + 0.01f}, {0.07f, b.chest * 0.6f, 0.02f},
                Quat::angle_axis(x * 6, {0, 0, 1}));
          s.box(p.gear, {x * b.chest_w * 0.22f, b.chest * 0.44f, front_chest + 0.022f}, {0.06f, 0.05f, 0.01f});
        }
        s.box(p.flesh, {b.chest_w * 0.25f, b.chest * 0.62f, front_chest + 0.004f}, {0.12f, 0.09f, 0.02f});
        break;
      }
      s.tapered(p.top, core, size, taper, 1);
      if (k == Build::Runner) {
        // A vest: bare shoulders.
        for (float x : {-1.0f, 1.0f})
          s.box(p.skin, {x * (b.shoulder_w / 2 - 0.04f), b.chest - 0.03f, 0}, {0.09f, 0.07f, b.torso_d + 0.01f});
      }
      if (k == Build::Hazmat) {
        s.box(p.shoes, {0, b.chest * 0.45f, front_chest + 0.006f}, {0.03f, b.chest * 0.9f, 0.012f});
        // The air tank on the back.
        s.cylinder(p.gear, {0, b.chest * 0.05f, -front_chest - 0.09f}, 0.085f, b.chest * 0.85f, 8);
        s.box(p.shoes, {0, b.chest * 0.85f, -front_chest - 0.02f}, {b.shoulder_w * 0.8f, 0.05f, 0.05f});
      }
      // Torn at one shoulder, bitten, blood run down the front.
      s.box(p.skin, {-b.chest_w * 0.28f, b.chest * 0.72f, front_chest + 0.005f}, {b.chest_w * 0.3f, b.chest * 0.3f, 0.012f});
      s.box(p.flesh, {-b.chest_w * 0.3f, b.chest * 0.76f, front_chest + 0.011f}, {b.chest_w * 0.14f, b.chest * 0.12f, 0.008f});
      s.box(p.blood, {-b.chest_w * 0.12f, b.chest * 0.45f, front_chest + 0.008f}, {0.05f, b.chest * 0.5f, 0.01f});
      if (k == Build::Walker) {
        // Ribs through a rip in the side.
        for (int i = 0; i < 3; ++i)
          s.box(p.bone, {b.chest_w * 0.3f, b.chest * (0.2f + 0.12f * static_cast<float>(i)), front_chest + 0.004f},
                {0.09f, 0.02f, 0.012f});
        s.box(p.flesh, {b.chest_w * 0.3f, b.chest * 0.32f, front_chest + 0.001f}, {0.11f, b.chest * 0.42f, 0.008f});
      }
      if (k == Build::Crawler) s.box(p.gear, {0, b.chest * 0.95f, 0}, {b.shoulder_w * 0.5f, 0.03f, b.torso_d + 0.02f});
      break;
    }
    case kNeck:
      s.box(k == Build::Hazmat ? p.top : p.skin, {0, b.neck / 2, 0}, {hw * 0.5f, b.neck + 0.06f, hw * 0.55f});
      break;
    case kHead: {
      const float h = b.head, front = hw * 0.56f;
      s.box(p.skin, {0, h * 0.58f, 0}, {hw, h * 0.72f, hw * 1.12f});
      // The jaw hangs open.
      s.box(p.skin, {0, h * 0.17f, 0.012f}, {hw * 0.78f, h * 0.24f, hw * 0.98f}, Quat::angle_axis(14, {1, 0, 0}));
      s.box(p.mouth, {0, h * 0.27f, front - 0.01f}, {hw * 0.52f, h * 0.1f, 0.03f});
      s.box(p.bone, {0, h * 0.3f, front - 0.002f}, {hw * 0.44f, 0.018f, 0.016f});
      for (float x : {-1.0f, 1.0f}) {
        s.box(p.mouth, {x * hw * 0.22f, h * 0.62f, front + 0.001f}, {hw * 0.3f, h * 0.14f, 0.01f});
        s.box(p.eyes, {x * hw * 0.22f, h * 0.62f, front + 0.005f}, {hw * 0.13f, h * 0.06f, 0.01f});
      }
      s.box(p.skin, {0, h * 0.47f, front + 0.012f}, {hw * 0.15f, h * 0.16f, 0.03f});
      switch (k) {
        case Build::Walker:
          s.box(p.hair, {-0.015f, h * 0.95f, -0.01f}, {hw * 0.75f, 0.035f, hw * 1.08f});
          s.box(p.hair, {-hw * 0.5f - 0.004f, h * 0.72f, -0.02f}, {0.015f, h * 0.3f, hw * 0.8f});
          s.box(p.flesh, {hw * 0.5f + 0.004f, h * 0.72f, 0.02f}, {0.012f, h * 0.26f, hw * 0.4f});
          s.box(p.bone, {hw * 0.5f + 0.008f, h * 0.74f, 0.02f}, {0.006f, h * 0.12f, hw * 0.2f});
          break;
        case Build::Runner:
          // Long, matted hair down the back.
          s.box(p.hair, {0, h * 0.96f, -0.01f}, {hw + 0.02f, 0.04f, hw * 1.16f});
          s.box(p.hair, {0, h * 0.45f, -front - 0.008f}, {hw + 0.01f, h * 0.95f, 0.03f});
          for (float x : {-1.0f, 1.0f}) s.box(p.hair, {x * (hw / 2 + 0.01f), h * 0.55f, -0.02f}, {0.025f, h * 0.85f, hw * 0.8f});
          s.box(p.blood, {0.03f, h * 0.15f, front + 0.01f}, {hw * 0.3f, h * 0.2f, 0.01f});
          break;
        case Build::Brute:
          // Bald, a heavy brow, a stitched scalp.
          s.box(p.skin, {0, h * 0.7f, front + 0.01f}, {hw * 0.95f, h * 0.08f, 0.04f});
          for (float x : {-1.0f, 1.0f}) s.box(p.skin, {x * (hw / 2 + 0.012f), h * 0.55f, 0}, {0.025f, h * 0.2f, 0.06f});
          s.box(p.hair, {0.02f, h * 0.94f + 0.001f, 0}, {0.012f, 0.01f, hw * 0.9f});
          for (int i = 0; i < 5; ++i)
            s.box(p.hair, {0.02f, h * 0.94f + 0.002f, hw * (-0.36f + 0.18f * static_cast<float>(i))}, {0.05f, 0.012f, 0.01f});
          break;
        case Build::Crawler:
          s.box(p.hair, {0, h * 0.95f, -0.02f}, {hw + 0.01f, 0.03f, hw * 1.0f});
          s.box(p.gear, {0, h * 0.82f, 0}, {hw + 0.015f, 0.035f, hw * 1.14f});  // a bandage round the head
          s.box(p.blood, {hw * 0.3f, h * 0.82f, front + 0.012f}, {hw * 0.25f, 0.03f, 0.01f});
          break;
        case Build::Hazmat:
          // The hood, its visor (the eyes glow through) and a respirator.
          s.box(p.top, {0, h * 0.58f, -0.02f}, {hw + 0.04f, h * 0.98f, hw * 1.12f});
          s.box(p.hair, {0, h * 0.62f, front + 0.003f}, {hw * 0.86f, h * 0.34f, 0.02f});
          for (float x : {-1.0f, 1.0f}) s.box(p.eyes, {x * hw * 0.2f, h * 0.62f, front + 0.015f}, {hw * 0.1f, h * 0.05f, 0.008f});
          s.box(p.blood, {-hw * 0.2f, h * 0.7f, front + 0.016f}, {hw * 0.3f, h * 0.05f, 0.006f},
                Quat::angle_axis(-30, {0, 0, 1}));
          s.box(p.shoes, {0, h * 0.3f, front + 0.03f}, {hw * 0.42f, h * 0.3f, 0.08f});
          for (float x : {-1.0f, 1.0f})
            s.cylinder(p.gear, {x * hw * 0.2f, h * 0.25f, front + 0.05f}, 0.045f, 0.06f, 8,
                       Quat::angle_axis(x * 50, {0, 1, 0}) * Quat::angle_axis(90, {1, 0, 0}));
          break;
      }
      break;
    }
    case kUpperArmL:
    case kUpperArmR: {
      const float len = b.upper_arm, t = b.arm_t;
      s.tapered(p.skin, {0, -len / 2, 0}, {t * 0.9f, len + 0.04f, t * 0.9f}, 1.15f, 1.15f);
      // Sleeves: the walker's left one is torn off at the shoulder.
      float sleeve = 0;
      if (k == Build::Walker) sleeve = right ? 0.85f : 0.25f;
      if (k == Build::Crawler) sleeve = 0.3f;
      if (k == Build::Hazmat) sleeve = 1.05f;
      if (sleeve > 0) {
        s.tapered(p.top, {0, -len * sleeve / 2 + 0.02f, 0}, {t + 0.03f, len * sleeve, t + 0.03f}, 1.1f, 1.1f);
        if (k != Build::Hazmat)
          s.box(p.top, {out * t * 0.3f, -len * sleeve - 0.03f, 0}, {t * 0.4f, 0.08f, t * 0.6f});
      }
      if (k == Build::Brute) s.box(p.flesh, {0, -len * 0.6f, t * 0.45f + 0.002f}, {t * 0.5f, len * 0.25f, 0.01f});
      if (k == Build::Runner && !right) s.box(p.flesh, {out * t * 0.45f, -len * 0.5f, 0}, {0.01f, len * 0.3f, t * 0.5f});
      break;
    }
    case kLowerArmL:
    case kLowerArmR: {
      const float len = b.forearm, t = b.arm_t * 0.78f;
      const bool sleeved = k == Build::Hazmat && right;
      s.tapered(sleeved ? p.top : p.skin, {0, -len / 2, 0}, {t, len + 0.03f, t}, 1.25f, 1.25f);
      if (k == Build::Hazmat && !right) {
        // Torn open: a ragged cuff at the elbow and a bitten forearm.
        s.tapered(p.top, {0, -0.04f, 0}, {t * 1.2f + 0.02f, 0.09f, t * 1.2f + 0.02f}, 1.1f, 1.1f);
        s.box(p.flesh, {0, -len * 0.55f, t * 0.5f + 0.002f}, {t * 0.6f, len * 0.3f, 0.01f});
      } else if (k == Build::Walker && right) {
        s.tapered(p.top, {0, -0.03f, 0}, {t * 1.25f + 0.02f, 0.08f, t * 1.25f + 0.02f}, 1.1f, 1.1f);
      } else {
        s.box(p.blood, {out * 0.01f, -len * 0.6f, t * 0.5f + 0.002f}, {t * 0.7f, len * 0.35f, 0.008f});
      }
      break;
    }
    case kHandL:
    case kHandR: {
      const float t = b.arm_t * 0.85f, len = b.hand;
      const Material& m = k == Build::Hazmat ? p.shoes : p.skin;
      s.box(m, {0, -len * 0.3f, 0}, {t, len * 0.6f, t * 0.55f});
      // Hooked fingers.
      for (int i = 0; i < 3; ++i)
        s.box(m, {t * (-0.32f + 0.32f * static_cast<float>(i)), -len * 0.72f, t * 0.08f}, {t * 0.2f, len * 0.5f, t * 0.22f},
              Quat::angle_axis(-25, {1, 0, 0}));
      s.box(m, {-out * t * 0.55f, -len * 0.35f, t * 0.15f}, {t * 0.2f, len * 0.4f, t * 0.22f},
            Quat::angle_axis(out * 25, {0, 0, 1}));
      break;
    }
    case kUpperLegL:
    case kUpperLegR: {
      const float len = b.thigh, t = b.leg_t;
      if (k == Build::Runner || k == Build::Crawler) {
        s.tapered(p.skin, {0, -len / 2, 0}, {t, len + 0.04f, t * 1.05f}, 1.15f, 1.1f);
        const float cover = k == Build::Runner ? 0.4f : 0.5f;  // shorts; the gown's skirt
        s.tapered(p.bottom, {0, -len * cover / 2 + 0.03f, 0}, {t * 1.15f + 0.03f, len * cover, t * 1.15f + 0.03f}, 1.1f, 1.1f);
        if (k == Build::Runner) s.box(p.gear, {out * (t * 0.6f + 0.03f), -len * 0.15f + 0.03f, 0}, {0.01f, len * 0.4f, 0.035f});
        if (k == Build::Crawler) s.box(p.blood, {0, -len * 0.7f, t * 0.52f}, {t * 0.6f, len * 0.3f, 0.01f});
        break;
      }
      s.tapered(p.bottom, {0, -len / 2, 0}, {t, len + 0.04f, t * 1.05f}, 1.15f, 1.1f);
      if (k == Build::Walker && !right) {
        // Torn at the knee.
        s.box(p.skin, {0, -len * 0.85f, t * 0.53f + 0.002f}, {t * 0.6f, len * 0.2f, 0.01f});
        s.box(p.flesh, {0.01f, -len * 0.86f, t * 0.53f + 0.007f}, {t * 0.3f, len * 0.09f, 0.008f});
      }
      if (k == Build::Brute) s.box(p.blood, {0, -len * 0.3f, t * 0.55f}, {t * 0.5f, len * 0.4f, 0.01f});
      break;
    }
    case kLowerLegL:
    case kLowerLegR: {
      const float t = b.leg_t * 0.85f;
      if (stump(b, bone)) {
        const float len = b.shin * 0.45f;
        s.tapered(p.skin, {0, -len / 2, 0}, {t, len + 0.02f, t}, 1.2f, 1.2f);
        s.box(p.flesh, {0, -len - 0.005f, 0}, {t * 0.9f, 0.03f, t * 0.9f});
        s.box(p.bone, {0, -len - 0.03f, 0}, {0.03f, 0.05f, 0.03f});
        s.box(p.blood, {0, -len * 0.7f, t * 0.5f + 0.002f}, {t * 0.6f, len * 0.5f, 0.008f});
        break;
      }
      const float len = b.shin;
      s.tapered(p.skin, {0, -len / 2, 0}, {t * 0.85f, len + 0.02f, t * 0.9f}, 1.25f, 1.2f);
      switch (k) {
        case Build::Walker:
          // Jeans ragged at mid-shin.
          s.tapered(p.bottom, {0, -len * 0.36f, 0}, {t + 0.02f, len * 0.72f, t + 0.02f}, 1.15f, 1.1f);
          s.box(p.bottom, {-out * t * 0.25f, -len * 0.76f, t * 0.3f}, {t * 0.4f, len * 0.1f, 0.03f});
          break;
        case Build::Brute:
        case Build::Hazmat:
          s.tapered(p.bottom, {0, -len * 0.32f, 0}, {t + 0.02f, len * 0.64f, t + 0.02f}, 1.15f, 1.1f);
          s.tapered(p.shoes, {0, -len * 0.82f, 0}, {t + 0.04f, len * 0.38f, t + 0.04f}, 1.05f, 1.05f);
          break;
        case Build::Runner:
          s.tapered(p.shoes, {0, -len * 0.9f, 0}, {t * 0.95f + 0.01f, len * 0.2f, t + 0.01f}, 1, 1);
          break;
        case Build::Crawler:
          s.box(p.blood, {out * 0.01f, -len * 0.5f, t * 0.45f}, {t * 0.5f, len * 0.4f, 0.008f});
          break;
      }
      break;
    }
    case kFootL:
    case kFootR: {
      if (stump(b, bone)) break;
      const float t = b.leg_t * 0.9f, length = b.leg_t * 1.9f;
      const Material& shoe = p.shoes;
      s.box(shoe, {0, -b.ankle / 2, length * 0.28f}, {t, b.ankle, length});
      s.box(shoe, {0, -b.ankle * 0.1f, -0.01f}, {t * 0.95f, b.ankle * 0.8f, t * 0.9f});
      if (k == Build::Crawler)  // bare feet: toes
        for (int i = 0; i < 3; ++i)
          s.box(shoe, {t * (-0.3f + 0.3f * static_cast<float>(i)), -b.ankle * 0.7f, length * 0.8f}, {t * 0.22f, b.ankle * 0.5f, 0.04f});
      break;
    }
    default:
      break;
  }
  return s.mesh(b.title + "_" + kBoneNames[bone]);
}

struct HitBox {
  std::string part;
  int bone;
  Vec3 center, size;
};

// The body parts shots can hit, in their bones' spaces: a little larger than the meshes they
// cover, so a shot at the outline counts.
std::vector<HitBox> hit_boxes(const Body& b) {
  const float deep = std::max(b.torso_d, b.belly_d);
  const float hood = b.build == Build::Hazmat ? 0.05f : 0;
  std::vector<HitBox> out = {
      {"Head", kHead, {0, b.head * 0.52f, 0}, {b.head_w + 0.04f + hood, b.head + 0.04f, b.head_w * 1.12f + 0.04f}},
      {"Chest", kChest, {0, b.chest * 0.5f, 0}, {b.shoulder_w * 0.9f, b.chest, b.torso_d + 0.04f}},
      {"Belly", kSpine, {0, (b.belly - b.pelvis - 0.1f) / 2, 0}, {std::max(b.hip_w, b.waist_w) + 0.02f, b.belly + b.pelvis + 0.1f, deep + 0.02f}},
  };
  for (int side = 0; side < 2; ++side) {
    const int o = side * kRight;
    const std::string suffix = side ? "_R" : "_L";
    const float ua = b.upper_arm, fa = b.forearm + b.hand * 0.9f;
    out.push_back({"UpperArm" + suffix, kUpperArmL + o, {0, -ua / 2, 0}, {b.arm_t + 0.04f, ua, b.arm_t + 0.04f}});
    out.push_back({"LowerArm" + suffix, kLowerArmL + o, {0, -fa / 2, 0}, {b.arm_t + 0.03f, fa, b.arm_t + 0.03f}});
    out.push_back({"UpperLeg" + suffix, kUpperLegL + o, {0, -b.thigh / 2, 0}, {b.leg_t * 1.15f + 0.04f, b.thigh, b.leg_t * 1.15f + 0.04f}});
    if (stump(b, kLowerLegL + o))
      out.push_back({"LowerLeg" + suffix, kLowerLegL + o, {0, -b.shin * 0.25f, 0}, {b.leg_t + 0.03f, b.shin * 0.5f, b.leg_t + 0.03f}});
    else
      out.push_back({"LowerLeg" + suffix, kLowerLegL + o, {0, -(b.shin + b.ankle) / 2, b.leg_t * 0.3f},
                     {b.leg_t + 0.04f, b.shin + b.ankle, b.leg_t * 1.6f + 0.04f}});
  }
  return out;
}

// ---- Poses and clips

// Bone turns as Euler angles in degrees (x pitch: + bends forward and down, y yaw: + turns right,
// z roll), each in its parent's space, and where the hips stand in the root's space (their height
// is found by grounding each key, below).
struct Pose {
  std::array<Vec3, kBones> turn{};
  Vec3 hips;
};

// Adds `d` to a left bone and, mirrored, to its right twin.
void both(Pose& p, int left, Vec3 d) {
  p.turn[static_cast<size_t>(left)] += d;
  p.turn[static_cast<size_t>(left + kRight)] += Vec3{d.x, -d.y, -d.z};
}
// Adds `d` to the bone on one side, as if it were the left one (mirrored on the right).
void side(Pose& p, int left, bool right, Vec3 d) {
  p.turn[static_cast<size_t>(left + (right ? kRight : 0))] += right ? Vec3{d.x, -d.y, -d.z} : d;
}
void add(Pose& p, int bone, Vec3 d) { p.turn[static_cast<size_t>(bone)] += d; }

// Rounded as the positions are, so a last-bit difference in sin or cos cannot reach the file.
Quat rotation(Vec3 degrees) {
  Quat q = Quat::euler(degrees);
  q = {snap(q.x), snap(q.y), snap(q.z), snap(q.w)};
  const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

struct Clip {
  std::string name;
  std::vector<std::pair<float, Pose>> keys;
  Clip& at(float t, const Pose& p) {
    keys.emplace_back(t, p);
    return *this;
  }
};

// How each kind stands: the pose it is built in and the one every clip starts from.
Pose stance(const Body& b) {
  Pose p;
  p.hips = joints(b)[kHips];
  switch (b.build) {
    case Build::Walker:
      add(p, kSpine, {6, 0, 0});
      add(p, kChest, {10, 0, -3});
      add(p, kNeck, {6, 0, 0});
      add(p, kHead, {-24, 0, 12});
      both(p, kUpperArmL, {-84, 0, -6});
      both(p, kLowerArmL, {-12, 0, 0});
      both(p, kHandL, {18, 0, 0});
      both(p, kUpperLegL, {-6, 0, -2});
      both(p, kLowerLegL, {12, 0, 0});
      both(p, kFootL, {-6, 0, 2});
      break;
    case Build::Runner:
      add(p, kSpine, {10, 0, 0});
      add(p, kChest, {14, 0, 0});
      add(p, kHead, {-26, 0, -6});
      both(p, kUpperArmL, {-30, 0, -14});
      both(p, kLowerArmL, {-55, 0, 0});
      both(p, kHandL, {10, 0, 0});
      both(p, kUpperLegL, {-12, 0, -1});
      both(p, kLowerLegL, {24, 0, 0});
      both(p, kFootL, {-12, 0, 1});
      break;
    case Build::Brute:
      add(p, kSpine, {6, 0, 0});
      add(p, kChest, {14, 0, 0});
      add(p, kNeck, {10, 0, 0});
      add(p, kHead, {-30, 0, 0});
      both(p, kUpperArmL, {-22, 0, -20});
      both(p, kLowerArmL, {-28, 0, 0});
      both(p, kHandL, {12, 0, 0});
      both(p, kUpperLegL, {-8, 0, -7});
      both(p, kLowerLegL, {16, 0, 0});
      both(p, kFootL, {-8, 0, 7});
      break;
    case Build::Hazmat:
      add(p, kSpine, {4, 0, 0});
      add(p, kChest, {8, 0, 4});
      add(p, kNeck, {4, 0, 0});
      add(p, kHead, {-14, 0, -16});
      side(p, kUpperArmL, false, {-86, 0, -6});
      side(p, kUpperArmL, true, {-40, 0, -10});
      side(p, kLowerArmL, false, {-10, 0, 0});
      side(p, kLowerArmL, true, {-30, 0, 0});
      both(p, kHandL, {15, 0, 0});
      both(p, kUpperLegL, {-5, 0, -3});
      both(p, kLowerLegL, {10, 0, 0});
      both(p, kFootL, {-5, 0, 3});
      break;
    case Build::Crawler:
      // On its belly, head up, propped on its hands; the legs drag behind.
      // The forearms lie flat in front, the upper arms slope down to them from the shoulders.
      p.hips = {0, 0, -0.45f};
      add(p, kHips, {82, 0, 0});
      add(p, kSpine, {-3, 0, 0});
      add(p, kChest, {-3, 0, 0});
      add(p, kNeck, {-30, 0, 0});
      add(p, kHead, {-40, 0, 8});
      both(p, kUpperArmL, {-129, 0, -15});
      both(p, kLowerArmL, {-37, 0, 0});
      both(p, kUpperLegL, {0, 0, -6});
      both(p, kLowerLegL, {6, 0, 0});
      both(p, kFootL, {50, 0, 0});
      break;
  }
  return p;
}

constexpr float kTau = 2 * kPi;

// A walk cycle of `b.cycle` seconds sampled at eight poses, the first repeated at the end so the
// loop is seamless. Styles: 0 arms reaching, 1 one arm dangling and the head lolling, 2 a limp
// dragging the right leg.
Clip walk(const Body& b, const Pose& rest, int style) {
  Clip c{"walk" + std::to_string(style + 1), {}};
  constexpr int kSteps = 8;
  const bool runner = b.build == Build::Runner, brute = b.build == Build::Brute;
  const float cycle = b.cycle * (style == 2 ? 1.15f : 1.0f);
  const float knee = runner ? 55 : brute ? 22 : 28;
  for (int i = 0; i < kSteps; ++i) {
    const float phase = static_cast<float>(i) / kSteps, a = kTau * phase;
    const float s = std::sin(a), co = std::cos(a);
    Pose p = rest;
    const float left = -b.stride * s;
    const float right = style == 2 ? b.stride * 0.55f * s : b.stride * s;
    const float knee_l = knee * std::max(0.0f, co), knee_r = knee * std::max(0.0f, -co) * (style == 2 ? 0.25f : 1);
    add(p, kUpperLegL, {left, 0, 0});
    add(p, kUpperLegR, {right, 0, 0});
    add(p, kLowerLegL, {knee_l, 0, 0});
    add(p, kLowerLegR, {knee_r, 0, 0});
    add(p, kFootL, {-(left + knee_l) * 0.6f, 0, 0});
    add(p, kFootR, {-(right + knee_r) * 0.6f, 0, 0});
    const float sway = brute ? 6.0f : 3.0f;
    add(p, kHips, {0, b.stride * 0.25f * s, sway * co});
    add(p, kChest, {0, -b.stride * 0.3f * s, -sway * 0.5f * co});
    add(p, kHead, {3 * std::sin(2 * a), 0, 4 * std::sin(a + 1)});
    if (style == 2) {
      // Dropping onto the stiff right leg.
      add(p, kHips, {0, 0, -5 * std::max(0.0f, -s)});
      add(p, kSpine, {0, 0, 6 * std::max(0.0f, -s)});
    }
    if (runner) {
      // Arms flailing against the legs.
      const float swing = style == 1 ? 10.0f : 38.0f;
      side(p, kUpperArmL, false, {-swing * s + (style == 1 ? -50.0f : 0), 0, 0});
      side(p, kUpperArmL, true, {swing * s + (style == 1 ? -50.0f : 0), 0, 0});
      both(p, kLowerArmL, {-10 * co, 0, 0});
      if (style == 2) add(p, kHead, {0, 0, 18});
    } else if (style == 0) {
      side(p, kUpperArmL, false, {5 * co, 0, 0});
      side(p, kUpperArmL, true, {-5 * co, 0, 0});
      both(p, kHandL, {6 * s, 0, 0});
    } else if (style == 1) {
      // The left arm hangs and swings, the head lolls onto a shoulder.
      const Pose& r = rest;
      p.turn[kUpperArmL] = r.turn[kUpperArmL] * 0.2f + Vec3{14 * s - 6, 0, -4};
      p.turn[kLowerArmL] = {-8, 0, 0};
      add(p, kUpperArmR, {-6 * co, 0, 0});
      add(p, kHead, {6, 0, -30 + 5 * s});
      add(p, kChest, {0, 0, -5});
    } else {
      both(p, kUpperArmL, {28 + 6 * co, 0, 0});
      add(p, kHead, {0, 8 * s, 0});
    }
    if (brute) both(p, kUpperArmL, {-12 * s, 0, 0});
    c.at(cycle * phase, p);
  }
  c.at(cycle, c.keys.front().second);
  return c;
}

// The crawl: the arms pull the body along. Styles: 0 hand over hand, 1 both arms at once in
// lunges, 2 one arm pulling, the other dragging.
Clip crawl(const Body& b, const Pose& rest, int style) {
  Clip c{"walk" + std::to_string(style + 1), {}};
  constexpr int kSteps = 8;
  const float cycle = b.cycle * (style == 1 ? 1.2f : 1.0f);
  for (int i = 0; i < kSteps; ++i) {
    const float phase = static_cast<float>(i) / kSteps, a = kTau * phase;
    const float s = std::sin(a), co = std::cos(a);
    Pose p = rest;
    const float l = s, r = style == 1 ? s : -s;
    // An arm reaches out straighter, lifting its forearm on the way, and pulls back under the
    // shoulder with the elbow bent, the forearm flat on the ground.
    auto arm = [&](bool right_arm, float reach, float lift) {
      side(p, kUpperArmL, right_arm, {-22 * reach, 0, 0});
      side(p, kLowerArmL, right_arm, {20 * reach - 18 * std::max(0.0f, lift), 0, 0});
    };
    arm(false, l, co);
    if (style == 2) {
      // The right arm drags along the body.
      p.turn[kUpperArmR] = {0, 0, 18 + 4 * s};
      p.turn[kLowerArmR] = {-10, 0, 0};
      add(p, kHead, {0, 0, 16 + 6 * co});
    } else {
      arm(true, r, style == 1 ? co : -co);
    }
    add(p, kChest, {style == 1 ? -6 * s : 0, style == 1 ? 0 : 8 * s, style == 1 ? 0 : 5 * s});
    add(p, kHips, {0, style == 1 ? 0 : -5 * s, 0});
    p.hips.z += (style == 1 ? 0.07f : 0.03f) * co;
    add(p, kUpperLegL, {0, 0, -4 * s});
    add(p, kUpperLegR, {0, 0, -4 * s});
    add(p, kLowerLegL, {8 + 8 * s, 0, 0});
    add(p, kLowerLegR, {8 - 8 * s, 0, 0});
    add(p, kHead, {4 * std::sin(2 * a), -6 * s, 0});
    c.at(cycle * phase, p);
  }
  c.at(cycle, c.keys.front().second);
  return c;
}

// Lunges: attack1 grabs with both hands and bites, attack2 swipes with the right hand, attack3
// smashes with both fists from overhead. The blow lands at 0.7 s (1 and 2) and 1.0 s (3); each
// ends where it started, so the next can follow.
std::vector<Clip> attacks(const Body& b, const Pose& rest) {
  std::vector<Clip> out;
  if (b.build == Build::Crawler) {
    // It rears up and claws at the legs, then bites.
    Pose up = rest, strike = rest;
    add(up, kSpine, {-18, 0, 0});
    add(up, kChest, {-16, 0, 0});
    add(up, kHead, {20, 0, 0});
    both(up, kUpperArmL, {-40, 0, 10});
    strike = rest;
    add(strike, kSpine, {4, 0, 0});
    add(strike, kHead, {18, 0, 0});
    both(strike, kUpperArmL, {-50, 0, 0});
    strike.hips.z += 0.15f;
    Clip a1{"attack1", {}};
    a1.at(0, rest).at(0.4f, up).at(0.7f, strike).at(0.85f, strike).at(1.1f, rest);
    out.push_back(a1);
    Pose swipe_up = rest, swipe = rest;
    add(swipe_up, kChest, {-20, -20, 10});
    side(swipe_up, kUpperArmL, true, {-60, 0, 30});
    side(swipe_up, kLowerArmL, true, {-40, 0, 0});
    add(swipe, kChest, {-10, 25, -8});
    side(swipe, kUpperArmL, true, {-30, 0, -30});
    swipe.hips.z += 0.08f;
    Clip a2{"attack2", {}};
    a2.at(0, rest).at(0.45f, swipe_up).at(0.7f, swipe).at(1.0f, rest);
    out.push_back(a2);
    Pose coil = rest, lunge = rest;
    add(coil, kSpine, {-24, 0, 0});
    add(coil, kChest, {-20, 0, 0});
    add(coil, kHead, {30, 0, 0});
    both(coil, kUpperArmL, {-60, 0, 0});
    coil.hips.z -= 0.1f;
    add(lunge, kSpine, {6, 0, 0});
    add(lunge, kHead, {10, 0, 0});
    both(lunge, kUpperArmL, {-55, 0, 0});
    lunge.hips.z += 0.3f;
    Clip a3{"attack3", {}};
    a3.at(0, rest).at(0.6f, coil).at(1.0f, lunge).at(1.15f, lunge).at(1.45f, rest);
    out.push_back(a3);
    return out;
  }
  const float reach = 0.12f + b.thigh * 0.15f;
  Pose wind = rest, grab = rest;
  add(wind, kSpine, {-6, 0, 0});
  add(wind, kChest, {-12, 0, 0});
  add(wind, kHead, {-8, 0, 0});
  both(wind, kUpperArmL, {-35, 0, -25});
  both(wind, kLowerArmL, {-25, 0, 0});
  wind.hips.z -= 0.05f;
  add(grab, kSpine, {10, 0, 0});
  add(grab, kChest, {22, 0, 0});
  add(grab, kHead, {14, 0, 0});
  both(grab, kUpperArmL, {-8, 0, 6});
  both(grab, kLowerArmL, {-30, 0, 0});
  both(grab, kHandL, {20, 0, 0});
  side(grab, kUpperLegL, false, {-28, 0, 0});
  side(grab, kLowerLegL, false, {30, 0, 0});
  side(grab, kUpperLegL, true, {14, 0, 0});
  grab.hips.z += reach;
  Clip a1{"attack1", {}};
  a1.at(0, rest).at(0.35f, wind).at(0.7f, grab).at(0.85f, grab).at(1.1f, rest);
  out.push_back(a1);

  Pose raise = rest, swipe = rest;
  add(raise, kChest, {-6, 28, 0});
  add(raise, kSpine, {0, 10, 0});
  side(raise, kUpperArmL, true, {-70, 0, 35});
  side(raise, kLowerArmL, true, {-40, 0, 0});
  side(raise, kUpperArmL, false, {40, 0, 0});
  add(swipe, kChest, {16, -30, 0});
  add(swipe, kSpine, {6, -12, 0});
  side(swipe, kUpperArmL, true, {-10, 0, -40});
  side(swipe, kLowerArmL, true, {-5, 0, 0});
  side(swipe, kUpperArmL, false, {45, 0, 0});
  side(swipe, kUpperLegL, true, {-20, 0, 0});
  side(swipe, kLowerLegL, true, {20, 0, 0});
  swipe.hips.z += reach * 0.6f;
  Clip a2{"attack2", {}};
  a2.at(0, rest).at(0.4f, raise).at(0.7f, swipe).at(1.0f, rest);
  out.push_back(a2);

  Pose high = rest, smash = rest;
  add(high, kSpine, {-8, 0, 0});
  add(high, kChest, {-16, 0, 0});
  add(high, kHead, {-10, 0, 0});
  high.turn[kUpperArmL] = {-165, 0, 10};
  high.turn[kUpperArmR] = {-165, 0, -10};
  both(high, kLowerArmL, {-30, 0, 0});
  high.hips.z -= 0.06f;
  add(smash, kSpine, {14, 0, 0});
  add(smash, kChest, {30, 0, 0});
  add(smash, kHead, {8, 0, 0});
  smash.turn[kUpperArmL] = {-50, 0, 8};
  smash.turn[kUpperArmR] = {-50, 0, -8};
  smash.turn[kLowerArmL] = smash.turn[kLowerArmR] = {-10, 0, 0};
  both(smash, kUpperLegL, {-18, 0, 0});
  both(smash, kLowerLegL, {30, 0, 0});
  both(smash, kFootL, {-12, 0, 0});
  smash.hips.z += reach;
  Clip a3{"attack3", {}};
  a3.at(0, rest).at(0.55f, high).at(0.85f, high).at(1.0f, smash).at(1.15f, smash).at(1.45f, rest);
  out.push_back(a3);
  return out;
}

// Flinches of half a second: damage1 thrown back by a hit to the head, damage2 spun by a hit to
// the left shoulder.
std::vector<Clip> flinches(const Body& b, const Pose& rest) {
  const bool crawler = b.build == Build::Crawler;
  Pose back = rest, twist = rest;
  add(back, kHead, {-30, 0, 6});
  add(back, kChest, {-14, 0, 0});
  both(back, kUpperArmL, {crawler ? 0.0f : 30.0f, 0, -20});
  back.hips.z -= 0.08f;
  add(twist, kChest, {-6, -30, -10});
  add(twist, kHead, {0, -20, 20});
  side(twist, kUpperArmL, false, {crawler ? 10.0f : 50.0f, 0, -15});
  twist.hips += Vec3{0.04f, 0, -0.05f};
  Clip d1{"damage1", {}}, d2{"damage2", {}};
  d1.at(0, rest).at(0.12f, back).at(0.5f, rest);
  d2.at(0, rest).at(0.15f, twist).at(0.5f, rest);
  return {d1, d2};
}

// Blinded by the flash: Flashbang_damage1 stumbles about with both hands over its eyes,
// Flashbang_damage2 reels back covering its eyes with one arm and flailing the other.
std::vector<Clip> blinded(const Body& b, const Pose& rest) {
  const bool crawler = b.build == Build::Crawler;
  Pose cover = rest;
  add(cover, kChest, {crawler ? -22.0f : -10.0f, 0, 0});
  add(cover, kHead, {18, 0, 0});
  // Upper arms forward and in, forearms folded back to the face.
  cover.turn[kUpperArmL] = {crawler ? -150.0f : -100.0f, 0, 28};
  cover.turn[kUpperArmR] = {crawler ? -150.0f : -100.0f, 0, -28};
  cover.turn[kLowerArmL] = cover.turn[kLowerArmR] = {-115, 0, 0};
  cover.turn[kHandL] = cover.turn[kHandR] = {-10, 0, 0};
  auto stagger = [&](Pose p, Vec3 shift, float shake) {
    p.hips += shift;
    add(p, kHead, {0, shake, 0});
    add(p, kChest, {0, -shake * 0.4f, shake * 0.3f});
    if (!crawler) {
      side(p, kUpperLegL, shift.x < 0, {-12, 0, 0});
      side(p, kLowerLegL, shift.x < 0, {22, 0, 0});
    }
    return p;
  };
  Clip f1{"Flashbang_damage1", {}};
  f1.at(0, rest)
      .at(0.25f, stagger(cover, {0, 0, -0.12f}, 15))
      .at(0.6f, stagger(cover, {0.08f, 0, -0.16f}, -20))
      .at(0.95f, stagger(cover, {-0.06f, 0, -0.22f}, 20))
      .at(1.3f, stagger(cover, {0.02f, 0, -0.18f}, -12))
      .at(1.8f, rest);
  Pose one = cover;
  one.turn[kUpperArmR] = rest.turn[kUpperArmR] + Vec3{crawler ? 10.0f : -20.0f, 0, 40};
  one.turn[kLowerArmR] = {-20, 0, 0};
  Pose reel = one;
  add(reel, kSpine, {-10, 0, 0});
  add(reel, kChest, {-10, 15, 0});
  add(reel, kUpperArmR, {-40, 0, 20});
  Clip f2{"Flashbang_damage2", {}};
  f2.at(0, rest)
      .at(0.2f, stagger(reel, {0, 0, -0.15f}, 10))
      .at(0.55f, stagger(one, {-0.06f, 0, -0.28f}, -18))
      .at(0.9f, stagger(reel, {0.05f, 0, -0.32f}, 14))
      .at(1.2f, stagger(one, {0, 0, -0.3f}, -8))
      .at(1.6f, rest);
  return {f1, f2};
}

// Falls of about 1.5 s ending on the ground: die1 backwards, die2 forwards onto the face, die3
// buckling and rolling onto the left side. The last key is the pose the body stays in.
std::vector<Clip> deaths(const Body& b, const Pose& rest) {
  if (b.build == Build::Crawler) {
    Pose jolt = rest, flat = rest, slump = rest;
    add(jolt, kChest, {-16, 0, 0});
    add(jolt, kHead, {-16, 0, 0});
    both(jolt, kUpperArmL, {-20, 0, -10});
    flat.turn[kHips] = {90, 0, 0};
    flat.turn[kSpine] = flat.turn[kChest] = {};
    flat.turn[kNeck] = {};
    flat.turn[kHead] = {0, 70, 0};
    both(flat, kUpperArmL, {-20, 0, -30});
    flat.turn[kHandL] = flat.turn[kHandR] = {20, 0, 0};
    Pose side_flat = flat;
    side_flat.turn[kHead] = {0, -70, 0};
    side_flat.turn[kUpperArmL] = {-160, 0, -20};
    side_flat.turn[kLowerArmL] = {-20, 0, 0};
    slump = flat;
    add(slump, kHips, {0, 0, 25});
    slump.turn[kHead] = {0, 0, 30};
    Clip d1{"die1", {}}, d2{"die2", {}}, d3{"die3", {}};
    d1.at(0, rest).at(0.3f, jolt).at(0.9f, flat).at(1.5f, flat);
    d2.at(0, rest).at(0.4f, jolt).at(1.0f, side_flat).at(1.5f, side_flat);
    d3.at(0, rest).at(0.25f, jolt).at(0.7f, jolt).at(1.2f, slump).at(1.6f, slump);
    return {d1, d2, d3};
  }
  Pose hit = rest, buckle = rest, back = rest;
  add(hit, kChest, {-18, 0, 0});
  add(hit, kHead, {-28, 0, 0});
  both(hit, kUpperArmL, {30, 0, -25});
  hit.hips.z -= 0.06f;
  // Knees give, the body tips back.
  buckle = hit;
  add(buckle, kHips, {-25, 0, 0});
  both(buckle, kUpperLegL, {-30, 0, 0});
  both(buckle, kLowerLegL, {50, 0, 0});
  buckle.hips.z -= 0.12f;
  // Flat on its back, arms thrown wide, knees a little up.
  back.hips = {0, 0, -(b.thigh + b.shin) * 0.55f};
  back.turn = {};
  back.turn[kHips] = {-90, 0, 0};
  back.turn[kHead] = {0, -25, 0};
  back.turn[kUpperArmL] = {-20, 0, -75};
  back.turn[kUpperArmR] = {-40, 0, 80};
  back.turn[kLowerArmL] = {-30, 0, 0};
  back.turn[kUpperLegL] = {-25, 0, -8};
  back.turn[kLowerLegL] = {25, 0, 0};
  back.turn[kUpperLegR] = {0, 0, 10};
  back.turn[kFootL] = back.turn[kFootR] = {20, 0, 0};
  Pose settle = back;
  add(settle, kHead, {-10, 0, 0});
  Clip d1{"die1", {}};
  d1.at(0, rest).at(0.25f, hit).at(0.65f, buckle).at(1.05f, settle).at(1.2f, back).at(1.5f, back);

  // Forwards: a lurch, onto the knees, face down.
  Pose lurch = rest, kneel = rest, face = rest;
  add(lurch, kChest, {20, 0, 0});
  add(lurch, kHead, {20, 0, 0});
  both(lurch, kUpperArmL, {50, 0, 0});
  lurch.hips.z += 0.08f;
  kneel.turn[kHips] = {10, 0, 0};
  add(kneel, kChest, {25, 0, 0});
  add(kneel, kHead, {10, 0, 0});
  kneel.turn[kUpperArmL] = kneel.turn[kUpperArmR] = {-10, 0, 0};
  kneel.turn[kUpperLegL] = kneel.turn[kUpperLegR] = {-10, 0, 0};
  kneel.turn[kLowerLegL] = kneel.turn[kLowerLegR] = {95, 0, 0};
  kneel.turn[kFootL] = kneel.turn[kFootR] = {-10, 0, 0};
  kneel.hips = {0, 0, 0.1f};
  face.hips = {0, 0, (b.thigh + b.shin) * 0.6f};
  face.turn = {};
  face.turn[kHips] = {90, 0, 0};
  face.turn[kHead] = {0, 80, 0};
  face.turn[kUpperArmL] = {-150, 0, -30};
  face.turn[kUpperArmR] = {-10, 0, 20};
  face.turn[kLowerArmL] = {-20, 0, 0};
  face.turn[kFootL] = face.turn[kFootR] = {-70, 0, 0};
  Clip d2{"die2", {}};
  d2.at(0, rest).at(0.3f, lurch).at(0.7f, kneel).at(1.1f, face).at(1.5f, face);

  // Sideways: stagger right, buckle, roll onto the left side.
  Pose reel = rest, sink = rest, side_lie = rest;
  add(reel, kChest, {-8, 0, 18});
  add(reel, kHead, {0, 0, 25});
  reel.hips.x += 0.1f;
  sink = reel;
  both(sink, kUpperLegL, {-40, 0, 0});
  both(sink, kLowerLegL, {70, 0, 0});
  add(sink, kHips, {10, 0, -15});
  sink.hips.x -= 0.05f;
  side_lie.hips = {-(b.hip_w * 0.5f + 0.25f), 0, 0};
  side_lie.turn = {};
  side_lie.turn[kHips] = {0, 0, 90};
  add(side_lie, kChest, {15, 0, 0});
  side_lie.turn[kHead] = {10, 0, -15};
  both(side_lie, kUpperLegL, {-45, 0, 0});
  both(side_lie, kLowerLegL, {60, 0, 0});
  side_lie.turn[kUpperArmL] = {-70, 0, 0};
  side_lie.turn[kUpperArmR] = {-30, 0, -20};
  side_lie.turn[kLowerArmL] = side_lie.turn[kLowerArmR] = {-30, 0, 0};
  Clip d3{"die3", {}};
  d3.at(0, rest).at(0.3f, reel).at(0.75f, sink).at(1.25f, side_lie).at(1.6f, side_lie);
  return {d1, d2, d3};
}

// A kind's bones with the corners of their meshes, to find where a pose touches the ground.
struct Figure {
  std::array<Vec3, kBones> at;
  std::array<std::vector<Vec3>, kBones> corners;
};

Figure figure(const Body& b) {
  Figure f{joints(b), {}};
  for (int bone = 0; bone < kBones; ++bone)
    for (const MeshPart& part : bone_mesh(b, bone).parts)
      f.corners[static_cast<size_t>(bone)].insert(f.corners[static_cast<size_t>(bone)].end(), part.positions.begin(),
                                                  part.positions.end());
  return f;
}

// The pose with its hips raised or lowered until the lowest corner of the body is on the ground:
// the feet of a step, the knees of a kneel, the back of a body lying dead. So no key floats or
// sinks in; the poses above place the hips along the ground only.
Pose grounded(const Figure& f, Pose p) {
  std::array<Vec3, kBones> position{};
  std::array<Quat, kBones> turn{};
  float lowest = 1e9f;
  for (size_t bone = 0; bone < kBones; ++bone) {
    const Quat q = rotation(p.turn[bone]);
    const int parent = kParent[bone];
    if (parent < 0) {
      position[bone] = p.hips;
      turn[bone] = q;
    } else {
      // Parents come before their children in the bone order.
      const auto up = static_cast<size_t>(parent);
      position[bone] = position[up] + turn[up] * f.at[bone];
      turn[bone] = turn[up] * q;
    }
    for (Vec3 c : f.corners[bone]) lowest = std::min(lowest, (position[bone] + turn[bone] * c).y);
  }
  p.hips.y -= lowest;
  return p;
}

ud::AnimationClip animation(const Clip& c, const std::array<int, kBones>& nodes, const Figure& f) {
  ud::AnimationClip a;
  a.name = c.name;
  ud::AnimationChannel hips;
  hips.node = nodes[kHips];
  hips.path = ud::ChannelPath::Translation;
  for (const auto& [t, p] : c.keys) {
    hips.times.push_back(snap(t));
    hips.vectors.push_back(snap(grounded(f, p).hips));
  }
  a.channels.push_back(std::move(hips));
  // Every bone in every clip, so no clip inherits a bone's turn from the one before.
  for (int bone = 0; bone < kBones; ++bone) {
    ud::AnimationChannel ch;
    ch.node = nodes[static_cast<size_t>(bone)];
    ch.path = ud::ChannelPath::Rotation;
    for (const auto& [t, p] : c.keys) {
      ch.times.push_back(snap(t));
      ch.rotations.push_back(rotation(p.turn[static_cast<size_t>(bone)]));
    }
    a.channels.push_back(std::move(ch));
  }
  return a;
}

Model zombie(const Body& b) {
  Builder m("zombie_" + b.kind);
  const auto at = joints(b);
  const Figure shape = figure(b);
  const Pose rest = grounded(shape, stance(b));
  std::array<int, kBones> node{};
  const int root = m.node("Root", -1);
  for (int bone = 0; bone < kBones; ++bone) {
    const auto i = static_cast<size_t>(bone);
    const int parent = kParent[i] < 0 ? root : node[static_cast<size_t>(kParent[i])];
    Mesh mesh = bone_mesh(b, bone);
    const int mesh_index = mesh.parts.empty() ? -1 : m.mesh(std::move(mesh));
    node[i] = m.node(kBoneNames[i], parent, bone == kHips ? rest.hips : at[i], 0, mesh_index);
    m.rotate(node[i], rotation(rest.turn[i]));
  }
  for (const HitBox& h : hit_boxes(b)) m.scale(m.node("Hit_Point_" + h.part, node[static_cast<size_t>(h.bone)], h.center), h.size);
  m.node("LookAt_OJ", node[kChest], {0, b.chest * 0.5f, 0});

  std::vector<Clip> clips;
  for (int style = 0; style < 3; ++style) clips.push_back(b.build == Build::Crawler ? crawl(b, rest, style) : walk(b, rest, style));
  for (auto* set : {&attacks, &flinches, &blinded, &deaths})
    for (Clip& c : (*set)(b, rest)) clips.push_back(std::move(c));
  for (const Clip& c : clips) m.clip(animation(c, node, shape));
  return m.take();
}

}  // namespace

std::vector<Model> zombies(const Table& data) {
  std::vector<Model> out;
  for (const Body& b : zombie_bodies(data)) out.push_back(zombie(b));
  return out;
}

}  // namespace ud::make_models
