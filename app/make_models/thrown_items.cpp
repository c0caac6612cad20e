// The thrown item: the flashbang in the right hand, for the "Grenade" rows of the weapon models'
// table. The game shows it in place of the gun for a throw: "Hold" pulls the pin, "Fire" swings
// the arm over and lets the can fly, "Reload" brings the hand back with the next one.
#include <string>
#include <vector>

#include "families.h"
#include "weapon_rig.h"

namespace ud::make_models {

namespace {

void flashbang_hand(WeaponRig& r) {
  Shapes h;
  hand(h, r.pal, {0.004f, 0.0f, 0.0f}, {0.08f, -0.22f, -0.3f}, {0.055f, 0.08f, 0.07f});
  r.fixed("Hand_R", h);
  Shapes can;
  can.cylinder(r.pal.flashbang, {0, -0.045f, 0}, 0.022f, 0.1f, 10);
  can.box(r.pal.gun_metal, {0, 0.06f, 0}, {0.018f, 0.018f, 0.018f});  // fuse head
  can.box(r.pal.steel, {0.016f, 0.035f, 0}, {0.006f, 0.06f, 0.014f});  // spoon
  for (int i = 0; i < 4; ++i) can.box(r.pal.gun_metal, {0, -0.04f + 0.025f * static_cast<float>(i), 0}, {0.046f, 0.004f, 0.046f});
  r.grenade = r.moving("Grenade", -1, {0, 0.01f, 0.02f}, can, true);
  Shapes pin;
  // The ring: four bars round a square.
  for (float s : {-1.0f, 1.0f}) {
    pin.box(r.pal.steel, {0, s * 0.012f, 0}, {0.024f, 0.003f, 0.003f});
    pin.box(r.pal.steel, {s * 0.012f, 0, 0}, {0.003f, 0.024f, 0.003f});
  }
  r.pin = r.moving("Pin", r.grenade, {-0.025f, 0.065f, 0}, pin, true);
  r.kick = 0.2f;
}


AnimationClip hold(const WeaponRig& r) {
  ClipMaker c(r, "Hold");
  c.key(r.weapon, 1, {0.02f, 0.06f, -0.06f}, muzzle_up(25));
  c.key(r.pin, 0.4f).key(r.pin, 0.8f, {-0.08f, 0.03f, 0}).key(r.pin, 0.82f, {-0.08f, 0.03f, 0}, {}, {0, 0, 0});
  return c.take();
}

// A throw rather than a recoil: the arm swings over and down, the can flies off and is gone.
AnimationClip throw_clip(const WeaponRig& r, const std::string& name) {
  ClipMaker c(r, name);
  c.key(r.weapon, 0, {0.02f, 0.06f, -0.06f}, muzzle_up(25)).key(r.weapon, 0.3f, {-0.02f, 0.1f, 0.12f}, muzzle_up(-30))
      .key(r.weapon, 1, {0, -0.08f, 0.05f}, muzzle_up(-40));
  c.key(r.grenade, 0.25f).key(r.grenade, 0.6f, {0, 0.3f, 2.5f}).key(r.grenade, 0.62f, {0, 0.3f, 2.5f}, {}, {0, 0, 0});
  c.key(r.pin, 0, {-0.08f, 0.03f, 0}, {}, {0, 0, 0});
  return c.take();
}

// The hand drops out of view and comes back with the next flashbang.
AnimationClip next_one(const WeaponRig& r) {
  ClipMaker c(r, "Reload");
  c.key(r.weapon, 0, {0, -0.2f, 0}, muzzle_up(-30)).key(r.weapon, 1);
  return c.take();
}

}  // namespace

Model thrown_item(const WeaponModelRow& row, const Table& data) {
  const GunPalette palette(data);
  Builder b(row.model);
  WeaponRig r(b, row, palette);
  flashbang_hand(r);
  b.node(content::kMuzzleNode, r.weapon, row.shot_start_position);
  for (const auto& clip : row.clips) {
    const std::string& name = clip.first;
    if (name == "Idle") b.clip(settle(r, name, 0.012f));
    else if (name == "Idle_Zoom") b.clip(settle(r, name, 0.006f));
    else if (name == "Fire" || name == "Fire_Zoom") b.clip(throw_clip(r, name));
    else if (name == "Reload") b.clip(next_one(r));
    else if (name == "Hold") b.clip(hold(r));
  }
  return b.take();
}

}  // namespace ud::make_models
