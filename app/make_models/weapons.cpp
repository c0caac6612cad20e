// The weapon models: weapon_<name>.glb, one per gun row of the weapon models' table, which gives
// each its file name, its muzzle point and the length of each clip; data/weapons.json dresses
// them. The shapes of each kind and its clips are here.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "families.h"
#include "weapon_rig.h"

namespace ud::make_models {

namespace {

// Builds a gun as a model: weapon() picks a body builder by the row's weapon type, the builder
// makes the meshes and nodes through the WeaponRig, and the clip functions then key those nodes.
// The builder stores the indices of its moving parts in the rig; a part it lacks stays -1 and
// ClipMaker::key() drops its keys, so one fire() and one reload() can serve unlike guns. The body
// must therefore be built before a clip is made. Positions start from the grip at the origin, with
// the row's muzzle point setting the bore height and the front end.
const Quat kAlongZ = along_z();
const Quat kAlongX = along_x();

// ---- The bodies, one builder per kind; `m` is the muzzle, `bore` its height.

void pistol(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const float w = 0.028f * l.bulk;
  // A negative angle dips +z, which carries +y forward, so the grip's top leans forward and its
  // foot runs back. The magazine takes the same turn to lie along the grip.
  const Quat grip_rake = muzzle_up(-14);
  Shapes frame;
  frame.box(*l.furniture, {0, m.y - 0.03f, 0.035f}, {w, 0.024f, 0.19f});
  frame.box(*l.furniture, {0, -0.05f, -0.035f}, {w * 1.05f, 0.115f, 0.05f}, grip_rake);
  frame.box(*l.furniture, {0, m.y - 0.066f, 0.035f}, {0.008f, 0.006f, 0.055f});  // trigger guard
  frame.box(*l.furniture, {0, m.y - 0.055f, 0.063f}, {0.008f, 0.025f, 0.006f});
  frame.box(r.pal.steel, {0, m.y - 0.052f, 0.03f}, {0.006f, 0.02f, 0.006f});  // trigger
  r.fixed("Body", frame);
  Shapes slide;
  // The node sits at bore height, so heights here count from the bore, while z still counts from
  // the grip. The centre is half the 0.21 length behind the muzzle, which puts the front face
  // exactly at m.z.
  slide.box(*l.metal, {0, 0, m.z - 0.105f}, {w * 1.12f, 0.03f, 0.21f});
  for (int i = 0; i < 4; ++i) slide.box(r.pal.gun_metal, {0, 0.0f, m.z - 0.195f + 0.01f * i}, {w * 1.16f, 0.024f, 0.004f});
  tube(slide, r.pal.gun_metal, {0, -0.002f, m.z - 0.002f}, 0.004f, 0.006f);
  slide.box(r.pal.gun_metal, {0, 0.018f, m.z - 0.012f}, {0.005f, 0.008f, 0.01f});  // front sight
  slide.box(r.pal.sight_dot, {0, 0.021f, m.z - 0.017f}, {0.003f, 0.003f, 0.001f});
  for (float x : {-0.008f, 0.008f}) {
    slide.box(r.pal.gun_metal, {x, 0.018f, m.z - 0.2f}, {0.006f, 0.008f, 0.008f});  // rear sight
    slide.box(r.pal.sight_dot, {x, 0.02f, m.z - 0.196f}, {0.003f, 0.003f, 0.001f});
  }
  r.slide = r.moving("Slide", -1, {0, m.y, 0}, slide);
  Shapes mag;
  mag.box(r.pal.gun_metal, {0, 0.045f, 0}, {w * 0.85f, 0.1f, 0.038f}, grip_rake);
  mag.box(r.pal.polymer, {0, -0.008f, -0.004f}, {w * 1.1f, 0.01f, 0.045f}, grip_rake);
  r.magazine = r.moving("Magazine", -1, {0, -0.1f, -0.045f}, mag);
  Shapes h;
  hand(h, r.pal, {0.003f, -0.048f, -0.032f}, {0.07f, -0.2f, -0.3f}, {0.052f, 0.085f, 0.07f});
  r.fixed("Hand_R", h);
  r.kick = 1.2f;
}

// The barrel and rib run from z 0.06 to the muzzle, so the row's muzzle point has to lie beyond
// 0.06. The cylinder is a node of its own, since fire() turns it and reload() swings it out.
void revolver(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const float w = 0.03f * l.bulk;
  Shapes body;
  body.box(*l.metal, {0, m.y - 0.005f, 0.02f}, {w, 0.05f, 0.085f});  // frame
  tube(body, *l.metal, {0, m.y, 0.06f}, m.z - 0.06f, 0.009f * l.bulk);
  body.box(*l.metal, {0, m.y + 0.009f, (m.z + 0.06f) / 2}, {0.01f, 0.008f, m.z - 0.06f});  // rib
  if (l.bulk > 1) body.box(*l.metal, {0, m.y - 0.014f, (m.z + 0.06f) / 2}, {0.016f, 0.016f, m.z - 0.065f});  // underlug
  body.box(r.pal.gun_metal, {0, m.y + 0.016f, m.z - 0.008f}, {0.004f, 0.01f, 0.012f});  // front sight
  body.box(r.pal.gun_metal, {0, m.y + 0.026f, -0.03f}, {0.008f, 0.014f, 0.02f}, muzzle_up(-30));  // hammer
  body.box(*l.furniture, {0, -0.04f, -0.03f}, {w * 1.1f, 0.1f, 0.04f}, muzzle_up(-18));  // grip
  body.box(*l.metal, {0, m.y - 0.04f, 0.02f}, {0.007f, 0.006f, 0.05f});  // trigger guard
  body.box(r.pal.steel, {0, m.y - 0.034f, 0.02f}, {0.005f, 0.018f, 0.005f});
  if (r.row.model == "weapon_hunting_revolver") {  // a short scope
    tube(body, r.pal.gun_metal, {0, m.y + 0.045f, -0.02f}, 0.12f, 0.013f);
    body.box(r.pal.lens, {0, m.y + 0.045f, 0.1f}, {0.018f, 0.018f, 0.002f});
    body.box(r.pal.gun_metal, {0, m.y + 0.028f, 0.04f}, {0.008f, 0.02f, 0.01f});
  }
  r.fixed("Body", body);
  Shapes cyl;
  // Starting at -0.024 with a length of 0.048 centres the cylinder on its node, so it turns on the
  // spot about its own axis.
  tube(cyl, *l.metal, {0, 0, -0.024f}, 0.048f, 0.021f * l.bulk, 6);
  for (int i = 0; i < 6; ++i) {
    // Steps of 60 degrees starting at 30 put each cartridge base behind the middle of a flat of
    // the six-sided cylinder instead of behind an edge.
    const float a = kPi / 3 * static_cast<float>(i) + kPi / 6;
    cyl.box(r.pal.brass, {0.013f * std::cos(a) * l.bulk, 0.013f * std::sin(a) * l.bulk, -0.0245f}, {0.008f, 0.008f, 0.002f});
  }
  r.cylinder = r.moving("Cylinder", -1, {0, m.y - 0.006f, 0.025f}, cyl);
  Shapes h;
  hand(h, r.pal, {0.002f, -0.04f, -0.032f}, {0.07f, -0.2f, -0.3f}, {0.052f, 0.08f, 0.065f});
  r.fixed("Hand_R", h);
  r.kick = 1.8f;
}

// The long guns' shared back end: pistol grip with the right hand, and a stock.
void grip_and_stock(WeaponRig& r, Shapes& body, float stock_y, bool stock) {
  const Look& l = r.look;
  // These boxes join the caller's shapes, so this must run before the caller passes `body` to
  // fixed(), which empties it. The right hand becomes a node here, so callers make no Hand_R of
  // their own on the same path.
  body.box(*l.furniture, {0, -0.05f, -0.03f}, {0.032f, 0.1f, 0.045f}, muzzle_up(-15));
  body.box(*l.furniture, {0, -0.012f, 0.03f}, {0.008f, 0.006f, 0.05f});  // trigger guard
  body.box(r.pal.steel, {0, -0.005f, 0.02f}, {0.006f, 0.018f, 0.006f});
  if (stock) {
    body.box(*l.furniture, {0, stock_y, -0.22f}, {0.04f, 0.075f, 0.2f});
    body.box(r.pal.polymer, {0, stock_y, -0.325f}, {0.042f, 0.085f, 0.012f});
  }
  Shapes h;
  hand(h, r.pal, {0.002f, -0.048f, -0.03f}, {0.09f, -0.22f, -0.3f});
  r.fixed("Hand_R", h);
}

void smg(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool suppressed = r.row.model == "weapon_suppressed_smg";
  const bool stocked = r.row.model != "weapon_machine_pistol";
  const float front = suppressed ? m.z - 0.16f : m.z - 0.06f;
  Shapes body;
  body.box(*l.metal, {0, m.y - 0.01f, 0.05f}, {0.042f, 0.055f, 0.24f});  // receiver, z -0.07..0.17
  body.box(*l.furniture, {0, m.y - 0.045f, 0.1f}, {0.038f, 0.02f, 0.14f});
  // The suppressor takes up the last 0.16 before the muzzle, which m.z - front gives back as its
  // length.
  if (suppressed) tube(body, r.pal.gun_metal, {0, m.y, front}, m.z - front, 0.02f, 10);
  else {
    tube(body, r.pal.gun_metal, {0, m.y, 0.17f}, m.z - 0.17f, 0.008f);
    tube(body, r.pal.gun_metal, {0, m.y, m.z - 0.02f}, 0.02f, 0.012f);
  }
  body.box(r.pal.gun_metal, {0, m.y + 0.025f, 0.15f}, {0.006f, 0.018f, 0.006f});  // front post
  body.box(r.pal.gun_metal, {0, m.y + 0.022f, -0.05f}, {0.02f, 0.012f, 0.012f});  // rear sight
  body.box(r.pal.sight_dot, {0, m.y + 0.031f, 0.148f}, {0.003f, 0.003f, 0.001f});
  if (stocked)  // a folding wire stock, folded out
    for (float x : {-0.016f, 0.016f}) beam(body, r.pal.steel, {x, m.y - 0.01f, -0.07f}, {x, m.y - 0.03f, -0.27f}, 0.006f, 0.006f);
  if (stocked) body.box(r.pal.polymer, {0, m.y - 0.04f, -0.275f}, {0.04f, 0.08f, 0.012f});
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes bolt;
  bolt.box(r.pal.steel, {0, 0, 0}, {0.01f, 0.012f, 0.016f});
  r.bolt = r.moving("Bolt", -1, {0, m.y + 0.022f, 0.02f}, bolt);
  Shapes mag;
  mag.box(r.pal.gun_metal, {0, -0.06f, 0}, {0.022f, 0.14f, 0.03f});
  mag.box(r.pal.polymer, {0, -0.13f, 0}, {0.026f, 0.01f, 0.034f});
  r.magazine = r.moving("Magazine", -1, {0, m.y - 0.03f, 0.08f}, mag);
  Shapes h;
  // The hand closes round the magazine but is fixed to the gun, so it stays where it is when
  // reload() drops the magazine.
  hand(h, r.pal, {0, m.y - 0.1f, 0.08f}, {-0.2f, -0.25f, -0.15f}, {0.045f, 0.06f, 0.07f});
  r.fixed("Hand_L", h);
  r.kick = 0.5f;
}

void rifle(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool bullpup = r.row.model == "weapon_bullpup_rifle";
  const bool battle = r.row.model == "weapon_battle_rifle";
  Shapes body;
  if (bullpup) {
    body.box(*l.furniture, {0, m.y - 0.02f, -0.06f}, {0.05f, 0.08f, 0.46f});  // one shell, z -0.29..0.17
    body.box(r.pal.gun_metal, {0, m.y + 0.04f, 0.0f}, {0.02f, 0.04f, 0.16f});        // carry sight
    body.box(r.pal.lens, {0, m.y + 0.045f, 0.081f}, {0.016f, 0.02f, 0.002f});
  } else {
    body.box(*l.metal, {0, m.y - 0.035f, 0.02f}, {0.038f, 0.05f, 0.2f});  // lower receiver
    body.box(*l.metal, {0, m.y + 0.005f, 0.05f}, {0.042f, 0.045f, 0.28f});  // upper receiver
    body.box(r.pal.gun_metal, {0, m.y + 0.033f, 0.1f}, {0.02f, 0.012f, 0.38f});  // top rail
    body.box(r.pal.gun_metal, {0, m.y + 0.048f, -0.06f}, {0.02f, 0.02f, 0.025f});  // rear sight
    tube(body, r.pal.gun_metal, {0, m.y + 0.005f, -0.21f}, 0.12f, 0.014f);  // buffer tube
    body.box(*l.furniture, {0, m.y - 0.01f, -0.25f}, {0.04f, 0.075f, 0.16f});  // stock
    body.box(r.pal.polymer, {0, m.y - 0.01f, -0.335f}, {0.042f, 0.085f, 0.012f});
  }
  // The front end is placed from the muzzle, so it moves as one with the row's point, and its
  // pieces overlap by 5 mm: the handguard ends at m.z - 0.065, the barrel runs from m.z - 0.07 to
  // m.z - 0.02, and the flash hider starts at m.z - 0.025.
  body.box(*l.furniture, {0, m.y, m.z - 0.15f}, {0.05f, 0.052f, 0.17f});  // handguard
  tube(body, r.pal.gun_metal, {0, m.y, m.z - 0.07f}, 0.05f, 0.008f);
  tube(body, r.pal.gun_metal, {0, m.y, m.z - 0.025f}, 0.025f, 0.012f, 6, &r.pal.steel);  // flash hider
  body.box(r.pal.gun_metal, {0, m.y + 0.04f, m.z - 0.07f}, {0.006f, 0.035f, 0.008f});  // front sight
  body.box(r.pal.sight_dot, {0, m.y + 0.056f, m.z - 0.075f}, {0.003f, 0.003f, 0.001f});
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes bolt;
  bolt.box(r.pal.steel, {0, 0, 0}, {0.02f, 0.008f, 0.014f});
  r.bolt = r.moving("Bolt", -1, {0.028f, m.y + 0.01f, bullpup ? -0.18f : -0.02f}, bolt);
  Shapes mag;
  if (battle) mag.box(r.pal.gun_metal, {0, -0.06f, 0}, {0.026f, 0.12f, 0.055f});
  else {
    mag.box(r.pal.gun_metal, {0, -0.04f, 0}, {0.024f, 0.08f, 0.05f});
    mag.box(r.pal.gun_metal, {0, -0.11f, 0.02f}, {0.024f, 0.08f, 0.05f}, muzzle_up(-18));  // the curve
  }
  r.magazine = r.moving("Magazine", -1, {0, m.y - 0.05f, bullpup ? -0.12f : 0.07f}, mag);
  Shapes h;
  hand(h, r.pal, {0, m.y - 0.035f, m.z - 0.16f}, {-0.2f, -0.25f, -0.2f});
  r.fixed("Hand_L", h);
  r.kick = 0.7f;
}

void sniper(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  // Two ways in: a row that reloads by "CLIP", or the one heavy model by name. The result sets the
  // kick (2.0 against 1.3) and, through r.bolt_action, makes fire() and reload() work the bolt by
  // hand.
  const bool bolt_action = r.row.reload_type == "CLIP" || r.row.model == "weapon_anti_materiel_rifle";
  const bool heavy = r.row.model == "weapon_anti_materiel_rifle";
  const float br = heavy ? 0.013f : 0.009f;
  Shapes body;
  body.box(*l.metal, {0, m.y - 0.01f, 0.04f}, {0.04f, 0.045f, 0.3f});  // receiver
  body.box(*l.furniture, {0, m.y - 0.04f, 0.22f}, {0.05f, 0.04f, 0.34f});  // forend
  body.box(*l.furniture, {0, m.y - 0.04f, -0.22f}, {0.045f, 0.1f, 0.26f});  // stock
  body.box(*l.furniture, {0, m.y + 0.018f, -0.2f}, {0.035f, 0.025f, 0.14f});  // cheek rest
  body.box(r.pal.polymer, {0, m.y - 0.04f, -0.355f}, {0.047f, 0.11f, 0.012f});
  tube(body, r.pal.gun_metal, {0, m.y, 0.19f}, m.z - 0.19f, br);
  if (heavy) {
    body.box(r.pal.gun_metal, {0, m.y, m.z - 0.02f}, {0.05f, 0.03f, 0.045f});  // muzzle brake
    for (float x : {-0.012f, 0.012f}) beam(body, r.pal.steel, {x, m.y - 0.05f, 0.33f}, {x * 1.5f, m.y - 0.06f, 0.12f}, 0.008f, 0.008f);
  }
  tube(body, r.pal.gun_metal, {0, m.y + 0.06f, -0.1f}, 0.3f, 0.017f);  // scope
  tube(body, r.pal.gun_metal, {0, m.y + 0.06f, 0.13f}, 0.08f, 0.025f);
  tube(body, r.pal.gun_metal, {0, m.y + 0.06f, -0.13f}, 0.04f, 0.022f);
  body.box(r.pal.lens, {0, m.y + 0.06f, 0.211f}, {0.034f, 0.034f, 0.002f});
  body.box(r.pal.lens, {0, m.y + 0.06f, -0.131f}, {0.03f, 0.03f, 0.002f});
  body.box(r.pal.gun_metal, {0, m.y + 0.087f, 0.02f}, {0.012f, 0.014f, 0.02f});  // turret
  for (float z : {-0.05f, 0.08f}) body.box(r.pal.gun_metal, {0, m.y + 0.03f, z}, {0.02f, 0.03f, 0.016f});  // mounts
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes bolt;
  // The handle reaches out along +x from the node's origin, so turning the node about z lifts it.
  // At the clips' 70 degrees the knob goes from 0.042 to the side to about 0.014 to the side and
  // 0.039 up.
  bolt.box(r.pal.steel, {0.02f, 0, 0}, {0.04f, 0.008f, 0.008f});
  bolt.box(r.pal.gun_metal, {0.042f, 0, 0}, {0.016f, 0.016f, 0.016f});
  r.bolt = r.moving("Bolt", -1, {0.01f, m.y + 0.005f, -0.05f}, bolt);
  Shapes mag;
  mag.box(r.pal.gun_metal, {0, -0.025f, 0}, {0.03f, 0.05f, 0.07f});
  r.magazine = r.moving("Magazine", -1, {0, m.y - 0.03f, 0.08f}, mag);
  Shapes h;
  hand(h, r.pal, {0, m.y - 0.07f, 0.24f}, {-0.2f, -0.25f, -0.1f});
  r.fixed("Hand_L", h);
  r.kick = bolt_action ? 2.0f : 1.3f;
  r.bolt_action = bolt_action;
}

void pump_shotgun(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool tactical = r.row.model == "weapon_tactical_pump_shotgun" || r.row.model == "weapon_riot_shotgun";
  Shapes body;
  body.box(*l.metal, {0, m.y - 0.02f, 0.02f}, {0.045f, 0.06f, 0.2f});  // receiver z -0.08..0.12
  tube(body, *l.metal, {0, m.y, 0.12f}, m.z - 0.12f, 0.011f);
  tube(body, r.pal.gun_metal, {0, m.y - 0.026f, 0.12f}, m.z - 0.18f, 0.01f);  // magazine tube
  body.box(r.pal.gun_metal, {0, m.y + 0.016f, m.z - 0.01f}, {0.006f, 0.008f, 0.01f});  // bead
  body.box(r.pal.sight_dot, {0, m.y + 0.021f, m.z - 0.015f}, {0.003f, 0.003f, 0.001f});
  // Plates 0.03 long at a pitch of 0.045 leave gaps of 0.015, and the barrel shows through them.
  if (r.row.model == "weapon_trench_shotgun")  // a perforated heat shield
    for (int i = 0; i < 6; ++i) body.box(r.pal.gun_metal, {0, m.y + 0.014f, 0.15f + 0.045f * static_cast<float>(i)}, {0.026f, 0.006f, 0.03f});
  if (tactical) {
    body.box(r.pal.gun_metal, {0, m.y + 0.016f, 0.0f}, {0.02f, 0.01f, 0.14f});  // rail
    for (int i = 0; i < 4; ++i) {  // spare shells on the side
      tube(body, r.pal.shell_red, {0.028f, m.y - 0.02f, -0.05f + 0.022f * static_cast<float>(i)}, 0.001f, 0.001f);
      body.box(r.pal.shell_red, {0.027f, m.y - 0.02f, -0.05f + 0.022f * static_cast<float>(i)}, {0.012f, 0.05f, 0.018f});
      body.box(r.pal.brass, {0.027f, m.y - 0.052f, -0.05f + 0.022f * static_cast<float>(i)}, {0.013f, 0.014f, 0.019f});
    }
    body.box(*l.furniture, {0, m.y - 0.02f, -0.24f}, {0.04f, 0.075f, 0.22f});
    body.box(r.pal.polymer, {0, m.y - 0.02f, -0.355f}, {0.042f, 0.085f, 0.012f});
    grip_and_stock(r, body, 0, false);
  } else {
    // A classic stock that drops from the receiver, the hand on its wrist.
    body.tapered(*l.furniture, {0, m.y - 0.05f, -0.2f}, {0.042f, 0.085f, 0.26f}, 1, 1, muzzle_up(-8));
    body.box(*l.furniture, {0, m.y - 0.06f, -0.06f}, {0.035f, 0.05f, 0.08f}, muzzle_up(-20));
    body.box(r.pal.polymer, {0, m.y - 0.07f, -0.335f}, {0.044f, 0.1f, 0.012f}, muzzle_up(-8));
    body.box(*l.metal, {0, m.y - 0.058f, 0.03f}, {0.008f, 0.006f, 0.05f});
    body.box(r.pal.steel, {0, m.y - 0.052f, 0.025f}, {0.006f, 0.018f, 0.006f});
    Shapes h;
    hand(h, r.pal, {0.002f, m.y - 0.07f, -0.04f}, {0.09f, -0.22f, -0.3f}, {0.05f, 0.07f, 0.08f});
    r.fixed("Hand_R", h);
  }
  r.fixed("Body", body);
  Shapes pump;
  pump.box(*l.furniture, {0, 0, 0}, {0.05f, 0.045f, 0.13f});
  for (int i = 0; i < 5; ++i) pump.box(*l.furniture, {0, -0.024f, -0.05f + 0.025f * static_cast<float>(i)}, {0.046f, 0.006f, 0.01f});
  // The left hand is part of the pump's mesh, so it slides back with the pump in fire() and
  // pump_reload(); that is why there is no Hand_L node.
  hand(pump, r.pal, {0, -0.03f, 0.0f}, {-0.2f, -0.26f, -0.2f}, {0.06f, 0.05f, 0.08f});
  r.pump = r.moving("Pump", -1, {0, m.y - 0.024f, m.z - 0.16f}, pump);
  Shapes shell;
  tube(shell, r.pal.shell_red, {0, 0, -0.025f}, 0.05f, 0.0095f);
  tube(shell, r.pal.brass, {0, 0, -0.033f}, 0.012f, 0.01f);
  // Hidden there at rest, the shell needs no scale keys to vanish: clips that leave it alone keep
  // it out of sight.
  r.shell = r.moving("Shell", -1, {0, m.y - 0.03f, 0.03f}, shell);  // inside the receiver until loaded
  r.kick = 2.2f;
}

void auto_shotgun(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool drum = r.row.reload_type == "DRUM";
  Shapes body;
  body.box(*l.furniture, {0, m.y - 0.02f, 0.0f}, {0.06f, 0.08f, 0.3f});  // receiver z -0.15..0.15
  body.box(*l.furniture, {0, m.y - 0.04f, -0.25f}, {0.05f, 0.09f, 0.2f});  // fixed stock
  body.box(r.pal.polymer, {0, m.y - 0.04f, -0.355f}, {0.052f, 0.1f, 0.012f});
  body.box(*l.furniture, {0, m.y + 0.05f, -0.02f}, {0.02f, 0.02f, 0.2f});  // carry handle
  for (float z : {-0.11f, 0.07f}) body.box(*l.furniture, {0, m.y + 0.03f, z}, {0.02f, 0.03f, 0.02f});
  body.box(*l.furniture, {0, m.y - 0.01f, 0.24f}, {0.055f, 0.055f, 0.18f});  // handguard
  tube(body, r.pal.gun_metal, {0, m.y, 0.15f}, m.z - 0.15f, 0.014f);
  tube(body, r.pal.gun_metal, {0, m.y, m.z - 0.03f}, 0.03f, 0.02f, 6);  // choke
  body.box(r.pal.sight_dot, {0, m.y + 0.062f, 0.07f}, {0.004f, 0.004f, 0.002f});
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes bolt;
  bolt.box(r.pal.steel, {0, 0, 0}, {0.014f, 0.014f, 0.02f});
  r.bolt = r.moving("Bolt", -1, {0.034f, m.y, -0.02f}, bolt);
  Shapes mag;
  if (drum) {
    // Laid along +x from -0.035 with a height of 0.07, so the drum is centred across the gun.
    mag.cylinder(r.pal.gun_metal, {-0.035f, -0.06f, 0}, 0.065f, 0.07f, 12, kAlongX);
    mag.box(r.pal.gun_metal, {0, -0.015f, 0}, {0.03f, 0.03f, 0.05f});
  } else {
    mag.box(r.pal.gun_metal, {0, -0.06f, 0}, {0.045f, 0.12f, 0.08f});
  }
  r.magazine = r.moving("Magazine", -1, {0, m.y - 0.06f, 0.08f}, mag);
  Shapes h;
  hand(h, r.pal, {0, m.y - 0.05f, 0.25f}, {-0.2f, -0.25f, -0.15f});
  r.fixed("Hand_L", h);
  r.kick = 1.2f;
}

// The rotary guns: the heavy machine gun (barrels turned by every shot) and the miniguns
// (spun up before the first shot and down after the last).
void rotary(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool minigun = r.row.weapon_type == "Minigun";
  // `ring` is how far the barrels' axes lie from the bore and `br` their radius, so the bundle
  // reaches ring + br: 0.04 for a minigun of bulk 1. The housing and the clamps add 0.008 and
  // 0.004 to that to close round it.
  const float ring = (minigun ? 0.032f : 0.022f) * l.bulk, br = (minigun ? 0.008f : 0.006f) * l.bulk;
  const float start = minigun ? 0.12f : 0.16f;
  Shapes body;
  body.box(*l.furniture, {0, m.y, -0.02f}, {0.09f * l.bulk, 0.1f * l.bulk, 0.26f});  // receiver
  tube(body, r.pal.gun_metal, {0, m.y, -0.17f}, 0.04f, 0.045f * l.bulk, 10);  // motor
  body.box(r.pal.gun_metal, {0, m.y + 0.075f * l.bulk, -0.02f}, {0.02f, 0.02f, 0.2f});  // carry handle
  for (float z : {-0.1f, 0.06f}) body.box(r.pal.gun_metal, {0, m.y + 0.06f * l.bulk, z}, {0.02f, 0.02f, 0.02f});
  tube(body, r.pal.gun_metal, {0, m.y, start - 0.05f}, 0.05f, ring + br + 0.008f, 12);  // barrel housing
  body.box(r.pal.gun_metal, {0, m.y - 0.08f, 0.04f}, {0.03f, 0.1f, 0.03f});  // front handle
  beam(body, r.pal.gun_metal, {0.05f, m.y - 0.02f, 0.0f}, {0.16f, m.y - 0.12f, -0.25f}, 0.04f, 0.03f);  // feed chute
  body.box(*l.furniture, {0, m.y - 0.05f, -0.12f}, {0.032f, 0.1f, 0.045f}, muzzle_up(-15));  // rear grip
  r.fixed("Body", body);
  Shapes barrels;
  for (int i = 0; i < 6; ++i) {
    // Six barrels 60 degrees apart look the same after a turn of 60, which lets the clips end on
    // such a turn and start again at zero.
    const float a = kPi / 3 * static_cast<float>(i);
    tube(barrels, r.pal.gun_metal, {ring * std::cos(a), ring * std::sin(a), 0}, m.z - start, br, 6);
  }
  tube(barrels, r.pal.steel, {0, 0, 0}, m.z - start, 0.008f, 6);
  for (float z : {0.3f, 0.95f}) tube(barrels, r.pal.steel, {0, 0, (m.z - start) * z}, 0.012f, ring + br + 0.004f, 6);
  r.barrels = r.moving("Barrels", -1, {0, m.y, start}, barrels);
  Shapes box;
  box.box(r.pal.olive, {0, -0.06f, 0}, {0.08f, 0.11f, 0.16f});
  box.box(r.pal.gun_metal, {0, -0.004f, 0}, {0.084f, 0.008f, 0.164f});
  r.magazine = r.moving("Magazine", -1, {minigun ? 0.17f : -0.02f, m.y - (minigun ? 0.12f : 0.06f), minigun ? -0.28f : -0.02f}, box);
  Shapes cover;
  // The lid starts at the node's origin and reaches 0.14 forward, so the origin is its hinge and
  // reload() opens it with a turn alone.
  cover.box(r.pal.gun_metal, {0, 0.0f, 0.07f}, {0.06f, 0.01f, 0.14f});
  r.cover = r.moving("Cover", -1, {0, m.y + 0.052f * l.bulk, -0.12f}, cover);
  Shapes right, left;
  hand(right, r.pal, {0.002f, m.y - 0.05f, -0.12f}, {0.1f, -0.25f, -0.35f});
  r.fixed("Hand_R", right);
  hand(left, r.pal, {0, m.y - 0.09f, 0.04f}, {-0.2f, -0.28f, -0.15f});
  r.fixed("Hand_L", left);
  r.kick = minigun ? 0.3f : 0.4f;
}

void flamethrower(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const bool twin = r.row.model == "weapon_napalm_projector";
  Shapes body;
  body.box(*l.furniture, {0, m.y - 0.01f, 0.0f}, {0.06f, 0.08f, 0.24f});
  tube(body, r.pal.steel, {0, m.y, 0.12f}, m.z - 0.12f, 0.014f);
  for (int i = 0; i < 5; ++i)
    tube(body, r.pal.gun_metal, {0, m.y, 0.15f + 0.05f * static_cast<float>(i)}, 0.035f, 0.026f, 8);  // heat shield
  tube(body, r.pal.gun_metal, {0, m.y, m.z - 0.025f}, 0.025f, 0.022f, 8);
  body.box(r.pal.pilot, {0, m.y - 0.03f, m.z - 0.01f}, {0.01f, 0.01f, 0.014f});  // pilot light
  body.box(r.pal.gun_metal, {0, m.y - 0.065f, 0.14f}, {0.03f, 0.09f, 0.035f});  // front handle
  beam(body, r.pal.polymer, {0.03f, m.y - 0.06f, -0.05f}, {0.09f, m.y - 0.2f, -0.3f}, 0.018f, 0.018f);  // hose to the back
  grip_and_stock(r, body, 0, false);
  r.fixed("Body", body);
  Shapes tank;
  tube(tank, r.pal.fuel, {0, 0, -0.11f}, 0.22f, 0.035f, 10);
  tube(tank, r.pal.steel, {0, 0, 0.11f}, 0.02f, 0.012f, 6);
  // Set twice the 0.035 radius below the first, so the two tanks just touch. Both are in one mesh
  // and leave together in reload().
  if (twin) tube(tank, r.pal.fuel, {0, -0.07f, -0.11f}, 0.22f, 0.035f, 10);
  r.tank = r.moving("Tank", -1, {0.0f, m.y - 0.09f, 0.0f}, tank);
  Shapes h;
  hand(h, r.pal, {0, m.y - 0.07f, 0.14f}, {-0.2f, -0.26f, -0.15f});
  r.fixed("Hand_L", h);
  r.kick = 0.3f;
}

void launcher(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  // Decides the whole build: a drum launcher has a fixed barrel, a "Cylinder" node and a fixed
  // left hand; the other breaks open, with barrel, forend and left hand in one "Breech" node and a
  // separate "Shell".
  const bool drum = r.row.reload_type == "CYLINDER";
  Shapes body;
  body.box(*l.furniture, {0, m.y - 0.04f, -0.02f}, {0.05f, 0.06f, 0.2f});
  body.box(*l.furniture, {0, m.y - 0.05f, -0.24f}, {0.045f, 0.08f, 0.22f});  // stock
  body.box(r.pal.polymer, {0, m.y - 0.05f, -0.355f}, {0.047f, 0.09f, 0.012f});
  body.box(r.pal.gun_metal, {0, m.y + 0.035f, 0.02f}, {0.01f, 0.04f, 0.006f}, muzzle_up(-20));  // leaf sight
  grip_and_stock(r, body, 0, false);
  if (drum) {
    tube(body, r.pal.gun_metal, {0, m.y, 0.2f}, m.z - 0.2f, 0.024f, 10);
    body.box(r.pal.gun_metal, {0, m.y - 0.04f, 0.18f}, {0.03f, 0.03f, 0.3f});  // frame under the drum
  }
  r.fixed("Body", body);
  if (drum) {
    Shapes cyl;
    tube(cyl, *l.furniture, {0, 0, -0.07f}, 0.14f, 0.06f, 12);
    for (int i = 0; i < 6; ++i) {
      const float a = kPi / 3 * static_cast<float>(i);
      cyl.box(r.pal.brass, {0.038f * std::cos(a), 0.038f * std::sin(a), -0.0705f}, {0.024f, 0.024f, 0.002f});
    }
    r.cylinder = r.moving("Cylinder", -1, {0, m.y - 0.012f, 0.11f}, cyl);
  } else {
    Shapes barrel;
    tube(barrel, r.pal.gun_metal, {0, 0, 0}, m.z - 0.08f, 0.027f, 10);
    tube(barrel, r.pal.gun_metal, {0, 0, m.z - 0.12f}, 0.04f, 0.031f, 10);
    barrel.box(*l.furniture, {0, -0.03f, 0.14f}, {0.05f, 0.03f, 0.18f});  // forend
    // Built into the barrel's mesh so that the hand swings down with it when reload() breaks the
    // gun open.
    hand(barrel, r.pal, {0, -0.06f, 0.15f}, {-0.2f, -0.25f, -0.15f});
    r.breech = r.moving("Breech", -1, {0, m.y, 0.08f}, barrel);
    Shapes shell;
    tube(shell, r.pal.brass, {0, 0, -0.02f}, 0.02f, 0.024f, 10);
    tube(shell, r.pal.olive, {0, 0, 0}, 0.035f, 0.022f, 10);
    // At rest the round covers z 0.09 to 0.145 and its radius of 0.024 fits the barrel's 0.027, so
    // it is hidden until reload() moves it. It hangs from the gun, not the barrel, and so does not
    // swing with it.
    r.shell = r.moving("Shell", -1, {0, m.y, 0.11f}, shell);
  }
  if (drum) {
    Shapes h;
    hand(h, r.pal, {0, m.y - 0.07f, 0.26f}, {-0.2f, -0.25f, -0.1f});
    r.fixed("Hand_L", h);
  }
  r.kick = 2.0f;
}

void rocket_launcher(WeaponRig& r) {
  const Look& l = r.look;
  const Vec3 m = r.row.shot_start_position;
  const float tr = 0.038f * l.bulk;
  Shapes body;
  tube(body, *l.furniture, {0, m.y, -0.35f}, m.z - 0.1f + 0.35f, tr, 10);
  tube(body, r.pal.gun_metal, {0, m.y, -0.38f}, 0.06f, tr * 1.35f, 10);  // rear flare
  tube(body, r.pal.gun_metal, {0, m.y, m.z - 0.14f}, 0.04f, tr * 1.08f, 10);
  body.box(r.pal.gun_metal, {-0.05f, m.y + 0.01f, 0.0f}, {0.03f, 0.04f, 0.08f});  // optic on the left
  body.box(r.pal.lens, {-0.05f, m.y + 0.01f, 0.041f}, {0.022f, 0.028f, 0.002f});
  body.box(r.pal.gun_metal, {0, m.y - tr - 0.02f, 0.0f}, {0.03f, 0.04f, 0.1f});  // trigger housing
  body.box(r.pal.polymer, {0, -0.045f, -0.03f}, {0.032f, 0.1f, 0.045f}, muzzle_up(-10));
  body.box(r.pal.polymer, {0, m.y - tr - 0.06f, 0.2f}, {0.03f, 0.09f, 0.035f});  // front grip
  r.fixed("Body", body);
  Shapes rocket;
  tube(rocket, r.pal.warhead, {0, 0, 0}, 0.08f, 0.03f * l.bulk, 10);
  rocket.cylinder(r.pal.warhead, {0, 0, 0.08f}, 0.034f * l.bulk, 0.05f, 10, kAlongZ);
  rocket.tapered(r.pal.warhead, {0, 0, 0.15f}, {0.06f * l.bulk, 0.09f, 0.06f * l.bulk}, 0.15f, 0.15f, kAlongZ);  // nose
  // Scale keys are asked for here because fire() shrinks the rocket to nothing once it has flown,
  // and reload() starts from that hidden state.
  r.rocket = r.moving("Rocket", -1, {0, m.y, m.z - 0.1f}, rocket, true);
  Shapes right, left;
  hand(right, r.pal, {0.002f, -0.045f, -0.03f}, {0.1f, -0.25f, -0.3f});
  r.fixed("Hand_R", right);
  hand(left, r.pal, {0, m.y - tr - 0.07f, 0.2f}, {-0.2f, -0.26f, -0.1f});
  r.fixed("Hand_L", left);
  r.kick = 2.5f;
}

// The bow stands upright: the grip in the left hand at the origin, the limbs reaching up and down
// to their tips behind it, the string between the tips, the arrow on the string.
constexpr float kBowTip = 0.36f, kBowBrace = -0.12f, kBowDrawn = -0.29f;

void bow(WeaponRig& r) {
  const bool compound = r.row.model == "weapon_compound_bow";
  const Look& l = r.look;
  Shapes riser;
  riser.box(compound ? r.pal.gun_metal : *l.furniture, {0, 0, 0}, {0.03f, 0.28f, 0.035f});
  riser.box(compound ? r.pal.gun_metal : *l.furniture, {0, 0, 0.02f}, {0.022f, 0.1f, 0.02f});
  for (float s : {-1.0f, 1.0f}) {
    const Vec3 root{0, s * 0.14f, 0.01f}, mid{0, s * 0.26f, compound ? -0.02f : 0.0f}, tip{0, s * kBowTip, kBowBrace + 0.03f};
    beam(riser, r.pal.limb, root, mid, 0.028f, 0.012f);
    beam(riser, r.pal.limb, mid, tip, 0.022f, 0.01f);
    if (compound) riser.cylinder(r.pal.steel, tip + Vec3{-0.006f, 0, 0}, 0.022f, 0.012f, 10, kAlongX);
    else beam(riser, r.pal.limb, tip, tip + Vec3{0, s * 0.02f, 0.025f}, 0.016f, 0.008f);  // recurved tip
  }
  if (compound)
    for (int i = 0; i < 3; ++i) riser.box(r.pal.sight_dot, {-0.022f, 0.04f + 0.012f * static_cast<float>(i), 0.03f}, {0.004f, 0.004f, 0.004f});
  // The left hand holds the grip and is part of this fixed mesh; the right hand is the moving node
  // further down, since it draws the string.
  hand(riser, r.pal, {0.0f, 0.0f, 0.0f}, {-0.15f, -0.22f, -0.2f}, {0.05f, 0.07f, 0.055f});
  r.fixed("Body", riser);
  // Each half of the string hangs from its tip to the nocking point.
  const float half = kBowTip;
  Shapes top, bottom;
  // Each half is built away from its node's origin, which sits level with the limb tip, so turning
  // the node swings the string about that end. At rest the two free ends meet at y 0.
  top.box(r.pal.bow_string, {0, -half / 2, 0}, {0.003f, half, 0.003f});
  bottom.box(r.pal.bow_string, {0, half / 2, 0}, {0.003f, half, 0.003f});
  r.string_top = r.moving("String_Top", -1, {0, kBowTip, kBowBrace}, top);
  r.string_bottom = r.moving("String_Bottom", -1, {0, -kBowTip, kBowBrace}, bottom);
  Shapes arrow;
  tube(arrow, r.pal.steel, {0, 0, 0}, 0.34f, 0.004f, 6);
  arrow.tapered(r.pal.gun_metal, {0, 0, 0.355f}, {0.012f, 0.03f, 0.012f}, 0.1f, 0.1f, kAlongZ);
  for (float a : {0.0f, 120.0f, 240.0f})
    arrow.box(r.pal.fletching, spin(a) * Vec3{0, 0.008f, 0.04f}, {0.002f, 0.012f, 0.05f}, spin(a));
  r.arrow = r.moving("Arrow", -1, {-0.012f, 0, kBowBrace}, arrow, true);
  Shapes fingers;
  hand(fingers, r.pal, {0.01f, 0, -0.02f}, {0.15f, -0.12f, -0.3f}, {0.045f, 0.06f, 0.06f});
  r.draw_hand = r.moving("Hand_R", -1, {0, 0, kBowBrace}, fingers);
  r.kick = 0.3f;
}

// ---- The clips

// The turn and stretch of a string half from its tip to the nocking point drawn back by `back`.
std::pair<Quat, Vec3> string_pose(float sign, float back) {
  // `sign` is 1 for the top half and -1 for the bottom, and `to` is where the nocking point lies
  // as seen from that end of the string.
  const Vec3 to{0, -sign * kBowTip, -back};
  const Vec3 rest{0, -sign, 0};
  // Drawn back by 0.17 over a half length of 0.36, this is atan2(0.17, 0.36), about 25.3 degrees.
  // turn_toward() picks the sense that moves the string backward, so both halves use the same
  // positive angle.
  const float degrees = std::atan2(back, kBowTip) * 180 / kPi;
  const Quat q = turn_toward({1, 0, 0}, degrees, rest, {0, 0, -1});
  return {q, {1, to.length() / kBowTip, 1}};
}

// `k` scales the recoil of the whole gun; the travel of its parts does not depend on it. A
// pistol's 1.2 gives a kick of 0.03 back and 6 degrees up at 12% of the clip, and half that for
// "Fire_Zoom".
AnimationClip fire(const WeaponRig& r, const std::string& name, float k) {
  ClipMaker c(r, name);
  c.key(r.weapon, 0.12f, {0, 0.006f * k, -0.025f * k}, muzzle_up(5 * k)).key(r.weapon, 0.5f, {0, 0.001f * k, -0.006f * k}, muzzle_up(1.2f * k))
      .key(r.weapon, 1);
  // A key with only a time means the rest pose. The one at 0.04 keeps the slide still until then;
  // without it the slide would creep back from the clip's start.
  c.key(r.slide, 0.04f).key(r.slide, 0.15f, {0, 0, -0.03f}).key(r.slide, 0.4f);
  if (r.bolt_action) {  // up, back, forward, down
    const Quat up = turn_toward({0, 0, 1}, 70, {1, 0, 0}, {0, 1, 0});
    // A key sets offset and turn together, so `up` is repeated while the bolt slides; left out,
    // the handle would fall as the bolt went back.
    c.key(r.bolt, 0.3f).key(r.bolt, 0.42f, {}, up).key(r.bolt, 0.55f, {0, 0, -0.08f}, up).key(r.bolt, 0.7f, {}, up).key(r.bolt, 0.8f);
  } else {
    c.key(r.bolt, 0.04f).key(r.bolt, 0.15f, {0, 0, -0.03f}).key(r.bolt, 0.4f);
  }
  c.key(r.pump, 0.35f).key(r.pump, 0.55f, {0, 0, -0.08f}).key(r.pump, 0.8f);
  // Moves on by one of six chambers and stays there to the end. The next clip starts at zero
  // again, which looks the same because the cylinder repeats every 60 degrees.
  c.key(r.cylinder, 0.2f).key(r.cylinder, 0.5f, {}, spin(60));
  // With its only key at the end, the turn is spread over the whole clip, so shots played back to
  // back keep the barrels turning.
  c.key(r.barrels, 1, {}, spin(60));
  // The rocket leaves and is gone until the reload brings the next.
  c.key(r.rocket, 0.04f).key(r.rocket, 0.3f, {0, 0, 4}).key(r.rocket, 0.31f, {0, 0, 4}, {}, {0, 0, 0});
  return c.take();
}

// The pump reload: tip the loading port up, thumb two shells in, tip back and rack the pump.
std::vector<AnimationClip> pump_reload(const WeaponRig& r) {
  const Quat tip = roll_left(-35) * muzzle_up(8);
  const Vec3 low{0, -0.04f, 0}, below{0, -0.09f, 0.01f};
  ClipMaker one(r, "Reload_1"), two(r, "Reload_2"), three(r, "Reload_3");
  // The three clips join up: the first ends in the tipped pose, the second holds it throughout,
  // the third starts in it and levels by 0.45. A different pose in one of them alone would make
  // the gun jump between clips.
  one.key(r.weapon, 1, low, tip);
  two.key(r.weapon, 0, low, tip);
  // Two shells a clip: below the gun at 0.02 and 0.52, home inside the receiver at 0.4 and 0.9.
  for (float f : {0.0f, 0.5f}) two.key(r.shell, f + 0.02f, below).key(r.shell, f + 0.4f);
  three.key(r.weapon, 0, low, tip).key(r.weapon, 0.45f);
  three.key(r.pump, 0.5f).key(r.pump, 0.7f, {0, 0, -0.08f}).key(r.pump, 0.92f);
  return {one.take(), two.take(), three.take()};
}

// The minigun's barrels: spun up from rest, a sixth of a turn per shot (six barrels, so a loop
// of shots turns them without a jump), and run down.
std::vector<AnimationClip> minigun_spin(const WeaponRig& r) {
  ClipMaker up(r, "Fire_1"), shots(r, "Fire_2"), down(r, "Fire_3");
  const float shot_degrees = 60;
  // Full speed is a sixth of a turn per "Fire_2"; spin-up and spin-down reach and leave it
  // evenly, over whole sixths so the next clip starts where this one ends.
  const float full = shot_degrees / r.row.clip_length("Fire_2");
  // An even run-up averages half of full speed, hence 0.5 * full * length. At 1200 and a length of
  // 0.33 that is 198 degrees, 3.3 sixths, rounded to 3 and so 180; the floor of one sixth keeps a
  // very short clip turning.
  auto sixths = [&](float length) { return std::max(1.0f, std::round(0.5f * full * length / shot_degrees)) * shot_degrees; };
  const float up_turn = sixths(r.row.clip_length("Fire_1")), down_turn = sixths(r.row.clip_length("Fire_3"));
  // A rotation key does not record whole turns, so a long run needs steps well under half a turn
  // for its direction to be kept. The largest of these 16 is 31/256 of the total: a run of 480
  // degrees has steps of at most about 58.
  for (int i = 1; i <= 16; ++i) {
    const float f = static_cast<float>(i) / 16;
    // f * f makes the speed rise evenly from nothing: a quarter of the turn is done at half time.
    up.key(r.barrels, f, {}, spin(up_turn * f * f));
    // The mirror image, starting fast and ending at rest: three quarters of the turn are done at
    // half time.
    down.key(r.barrels, f, {}, spin(down_turn * (1 - (1 - f) * (1 - f))));
  }
  up.key(r.weapon, 0.5f, {0, -0.004f, 0}).key(r.weapon, 1);
  shots.key(r.barrels, 1, {}, spin(shot_degrees));
  shots.key(r.weapon, 0.3f, {0, 0.002f, -0.006f}, muzzle_up(0.6f)).key(r.weapon, 1);
  return {up.take(), shots.take(), down.take()};
}

// The bow: "Fire_1" draws the string and the arrow back and holds them there, "Fire_2" looses
// the arrow, "Draw" nocks the next.
std::vector<AnimationClip> bow_clips(const WeaponRig& r) {
  // How far the nocking point travels: -0.12 - (-0.29) = 0.17. The string's angle, the arrow and
  // the drawing hand all take their movement from this one value.
  const float back = kBowBrace - kBowDrawn;
  const auto [top_q, top_s] = string_pose(1, back);
  const auto [bottom_q, bottom_s] = string_pose(-1, back);
  const Vec3 drawn{0, 0, -back};
  ClipMaker draw(r, "Fire_1"), loose(r, "Fire_2"), next(r, "Draw");
  draw.key(r.string_top, 1, {}, top_q, top_s).key(r.string_bottom, 1, {}, bottom_q, bottom_s);
  draw.key(r.arrow, 1, drawn).key(r.draw_hand, 1, drawn).key(r.weapon, 1, {-0.01f, 0.01f, 0}, roll_left(6));
  // Starts from the pose "Fire_1" ended in, since a clip does not inherit one; the string is home
  // by 0.1.
  loose.key(r.string_top, 0, {}, top_q, top_s).key(r.string_top, 0.1f).key(r.string_bottom, 0, {}, bottom_q, bottom_s)
      .key(r.string_bottom, 0.1f);
  // The arrow leaves with the string, is 6 ahead by 0.5 and is scaled to nothing just after. Its
  // last key holds to the end, so it stays gone.
  loose.key(r.arrow, 0, drawn).key(r.arrow, 0.1f, {0, 0, 0.1f}).key(r.arrow, 0.5f, {0, 0.05f, 6})
      .key(r.arrow, 0.52f, {0, 0.05f, 6}, {}, {0, 0, 0});
  loose.key(r.draw_hand, 0, drawn).key(r.draw_hand, 0.25f, drawn + Vec3{0.03f, 0.02f, -0.05f});
  loose.key(r.weapon, 0, {-0.01f, 0.01f, 0}, roll_left(6)).key(r.weapon, 0.2f, {0, 0.01f, 0.01f}, muzzle_up(3)).key(r.weapon, 1);
  // Takes over the hidden arrow, grows it to full size below the bow in the first fifth, then
  // brings it up to the string.
  next.key(r.arrow, 0, {0.02f, -0.2f, -0.05f}, {}, {0, 0, 0}).key(r.arrow, 0.2f, {0.02f, -0.2f, -0.05f}).key(r.arrow, 1);
  // The first key repeats the hand's last one in "Fire_2"; the two have to be changed together or
  // the hand jumps.
  next.key(r.draw_hand, 0, drawn + Vec3{0.03f, 0.02f, -0.05f}).key(r.draw_hand, 0.3f, {0.02f, -0.18f, -0.05f}).key(r.draw_hand, 1);
  return {draw.take(), loose.take(), next.take()};
}

}  // namespace

AnimationClip settle(const WeaponRig& r, const std::string& name, float dip) {
  return ClipMaker(r, name).key(r.weapon, 0, {0, -dip, -dip}, muzzle_up(-dip * 200)).key(r.weapon, 1).take();
}

// "Reload": the gun tipped and lowered while the magazine (or belt box, tank, cylinder, round,
// rocket...) goes out and the next comes in, then the slide or bolt sent home.
AnimationClip reload(const WeaponRig& r) {
  ClipMaker c(r, "Reload");
  // The right-hand factor acts first: the muzzle comes up 12 degrees, then the gun rolls 22 to the
  // left.
  const Quat tip = roll_left(22) * muzzle_up(12);
  // Two equal keys hold the tipped pose between 0.15 and 0.85; with the first alone the gun would
  // start levelling at once.
  c.key(r.weapon, 0.15f, {0, -0.03f, 0}, tip).key(r.weapon, 0.85f, {0, -0.03f, 0}, tip).key(r.weapon, 1);
  // One node plays both magazines: it drops 0.25, waits there from 0.35 to 0.6, and comes back as
  // the new one. It is home at 0.75, before the slide starts back at 0.8.
  c.key(r.magazine, 0.2f).key(r.magazine, 0.35f, {0, -0.25f, 0}).key(r.magazine, 0.6f, {0, -0.25f, 0}).key(r.magazine, 0.75f);
  c.key(r.tank, 0.2f).key(r.tank, 0.35f, {0.05f, -0.25f, 0}).key(r.tank, 0.6f, {0.05f, -0.25f, 0}).key(r.tank, 0.75f);
  const Quat open = turn_toward({1, 0, 0}, 70, {0, 0, 1}, {0, 1, 0});
  c.key(r.cover, 0.15f).key(r.cover, 0.25f, {}, open).key(r.cover, 0.8f, {}, open).key(r.cover, 0.88f);
  // A revolver's cylinder swings out to the left; a drum launcher's drops and comes back.
  const Vec3 out = r.row.weapon_type == "Launcher" ? Vec3{0, -0.2f, 0} : Vec3{-0.04f, -0.01f, 0};
  c.key(r.cylinder, 0.15f).key(r.cylinder, 0.25f, out, roll_left(30)).key(r.cylinder, 0.75f, out, roll_left(30)).key(r.cylinder, 0.85f);
  const Quat broken = muzzle_up(-35);
  // The muzzle end drops 35 degrees while the barrel turns about its rear end, where the node's
  // origin is.
  c.key(r.breech, 0.1f).key(r.breech, 0.25f, {}, broken).key(r.breech, 0.75f, {}, broken).key(r.breech, 0.85f);
  c.key(r.slide, 0.8f).key(r.slide, 0.84f, {0, 0, -0.03f}).key(r.slide, 0.9f);
  if (r.bolt_action) {  // the bolt open while the magazine changes
    const Quat up = turn_toward({0, 0, 1}, 70, {1, 0, 0}, {0, 1, 0});
    // The bolt is fully back by 0.25, before the magazine is down, and goes forward from 0.75,
    // when the new one is home. As in fire(), the turn is repeated while the bolt slides.
    c.key(r.bolt, 0.1f).key(r.bolt, 0.18f, {}, up).key(r.bolt, 0.25f, {0, 0, -0.08f}, up).key(r.bolt, 0.75f, {0, 0, -0.08f}, up)
        .key(r.bolt, 0.82f, {}, up).key(r.bolt, 0.88f);
  } else {
    c.key(r.bolt, 0.8f).key(r.bolt, 0.84f, {0, 0, -0.03f}).key(r.bolt, 0.9f);
  }
  // The launcher's round: out from under the broken barrel and into its breech.
  c.key(r.shell, 0.25f, {0, -0.15f, -0.12f}).key(r.shell, 0.45f, {0, -0.02f, -0.12f}).key(r.shell, 0.7f);
  // A rocket comes up from below and slides into the tube's mouth.
  c.key(r.rocket, 0, {0, -0.3f, 0.2f}, {}, {0, 0, 0}).key(r.rocket, 0.15f, {0, -0.3f, 0.2f}).key(r.rocket, 0.55f, {0, 0.0f, 0.15f})
      .key(r.rocket, 0.85f);
  return c.take();
}

// The rig keeps references to the builder, the row and the palette, so these have to outlive it,
// and `r` is declared after the two locals. Bodies come first, then clips: ClipMaker reads the
// rest list that the body builders fill.
Model weapon(const WeaponModelRow& row, const Table& data) {
  const GunPalette palette(data);
  Builder b(row.model);
  WeaponRig r(b, row, palette);
  const std::string& kind = row.weapon_type;
  if (kind == "PISTOL") pistol(r);
  else if (kind == "REVOLVER") revolver(r);
  else if (kind == "SMG") smg(r);
  else if (kind == "RIFLE") rifle(r);
  else if (kind == "SNIPER") sniper(r);
  else if (kind == "PUMPSHOTGUN") pump_shotgun(r);
  else if (kind == "AUTOSHOTGUN") auto_shotgun(r);
  else if (kind == "LMG" || kind == "Minigun") rotary(r);
  else if (kind == "Flamethrower") flamethrower(r);
  else if (kind == "Launcher") launcher(r);
  else if (kind == "RPG") rocket_launcher(r);
  else if (kind == "Bow") bow(r);
  else rifle(r);  // any other word fires as a plain gun
  // Hung from "Weapon", so the muzzle point follows recoil and tilt. It is not in the rest list
  // and so gets no channels of its own.
  b.node(ud::content::kMuzzleNode, r.weapon, row.shot_start_position);

  // The row decides which of these clips are made; names not known here are passed over, and the
  // multi-part ones are added below.
  for (const auto& clip : row.clips) {
    const std::string& name = clip.first;
    if (name == "Idle") b.clip(settle(r, name, 0.012f));
    else if (name == "Idle_Zoom") b.clip(settle(r, name, 0.006f));
    else if (name == "Fire") b.clip(fire(r, name, r.kick));
    else if (name == "Fire_Zoom") b.clip(fire(r, name, r.kick * 0.5f));
    else if (name == "Reload") b.clip(reload(r));
  }
  // Added by kind, whatever the row lists; ClipMaker still asks the row for the length of each
  // one.
  std::vector<AnimationClip> more;
  if (kind == "PUMPSHOTGUN") more = pump_reload(r);
  if (kind == "Minigun") more = minigun_spin(r);
  if (kind == "Bow") more = bow_clips(r);
  for (auto& c : more) b.clip(std::move(c));
  return b.take();
}

}  // namespace ud::make_models
