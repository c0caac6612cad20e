// The weapon rig's palette, looks and shape helpers.
#include "weapon_rig.h"

namespace ud::make_models {

GunPalette::GunPalette(const Table& data)
    : data_(data), all_(data, data.need(data.root(), "Palette")), gun_metal(all_["Gun_Metal"]), steel(all_["Steel"]), polymer(all_["Polymer"]), tan(all_["Polymer_Tan"]), olive(all_["Olive_Drab"]), walnut(all_["Walnut"]), beech(all_["Beech"]), brass(all_["Brass"]), shell_red(all_["Shell_Red"]), glove(all_["Glove"]), sleeve(all_["Sleeve"]), lens(all_["Scope_Lens"]), sight_dot(all_["Sight_Dot"]), fuel(all_["Fuel_Tank"]), pilot(all_["Pilot_Flame"]), warhead(all_["Warhead"]), limb(all_["Bow_Limb"]), bow_string(all_["Bow_String"]), fletching(all_["Fletching"]), flashbang(all_["Flashbang_Body"]) {}

Look GunPalette::look(const std::string& model) const {
  const Json base = data_.need(data_.root(), "Default_Look");
  const Json own = data_.need(data_.root(), "Looks").get(model);
  auto pick = [&](const char* key) { return own.contains(key) ? own.get(key) : data_.need(base, key); };
  Look l;
  l.furniture = &all_[pick("furniture").as_string()];
  l.metal = &all_[pick("metal").as_string()];
  const Json bulk = pick("bulk");
  if (!bulk.is_number()) data_.fail(model + ": \"bulk\" must be a number");
  l.bulk = static_cast<float>(bulk.as_number());
  return l;
}

// Rotations chosen by what they do, so no sign convention has to be remembered: each picks the
// turn about its axis that moves the given direction the given way.
Quat turn_toward(Vec3 axis, float degrees, Vec3 from, Vec3 toward) {
  Quat q = Quat::angle_axis(degrees, axis);
  if (Vec3::dot(q * from, toward) < 0) q = Quat::angle_axis(-degrees, axis);
  return q;
}
// The muzzle (+z) up by `degrees` (negative: down).
Quat muzzle_up(float degrees) {
  return degrees < 0 ? turn_toward({1, 0, 0}, -degrees, {0, 0, 1}, {0, -1, 0}) : turn_toward({1, 0, 0}, degrees, {0, 0, 1}, {0, 1, 0});
}
// The top (+y) toward -x (the player's left) by `degrees`.
Quat roll_left(float degrees) { return turn_toward({0, 0, 1}, degrees, {0, 1, 0}, {-1, 0, 0}); }
// About the bore, by `degrees` in one fixed sense (spinning barrels and cylinders).
Quat spin(float degrees) { return Quat::angle_axis(degrees, {0, 0, 1}); }

Quat along_z() { return turn_toward({1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}); }
Quat along_x() { return turn_toward({0, 0, 1}, 90, {0, 1, 0}, {1, 0, 0}); }

// A cylinder lying along +z from `start`.
void tube(Shapes& s, const Material& m, Vec3 start, float length, float radius, int sides, const Material* alternate) {
  s.cylinder(m, start, radius, length, sides, along_z(), alternate);
}
// A box from `a` to `b` (its long axis), `w` wide and `h` high around that line.
void beam(Shapes& s, const Material& m, Vec3 a, Vec3 b, float w, float h) {
  const Vec3 d = b - a;
  s.box(m, (a + b) * 0.5f, {w, h, d.length()}, Quat::look_rotation(d));
}
// A gloved hand closed round a grip at `grip`, its forearm running off toward `elbow`.
void hand(Shapes& s, const GunPalette& pal, Vec3 grip, Vec3 elbow, Vec3 size) {
  s.box(pal.glove, grip, size);
  s.box(pal.glove, grip + Vec3{size.x * 0.5f, size.y * 0.2f, size.z * 0.25f}, {0.02f, 0.022f, 0.045f});  // thumb
  const Vec3 wrist = grip + (elbow - grip).normalized() * (size.z * 0.5f);
  beam(s, pal.sleeve, wrist, elbow, 0.075f, 0.07f);
}

}  // namespace ud::make_models
