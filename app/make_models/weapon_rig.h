// The rig shared by the weapon models and the thrown item's hand: the gun palette and looks from
// data/weapons.json, the nodes of a model with the rest placement of the ones its clips move, and
// the clip keyer. Seen in first person: the origin is the grip, where the right hand holds it, +z
// is where it points, +y up; the game hangs the model low on the right in front of the camera.
// Nodes:
//   "Weapon"      the whole gun, which the clips kick, tilt and lower (never the top object,
//                 which the zoom moves)
//   "Body"        what never moves on its own; "Hand_R" and "Hand_L" hold it
//   "Shot_Start"  the muzzle, at the table's Shot_Start_Position, under "Weapon"
//   moving parts  "Slide", "Bolt", "Magazine", "Pump", "Shell", "Cylinder", "Barrels", "Cover",
//                 "Breech", "Tank", "Rocket", "String_Top", "String_Bottom", "Arrow",
//                 "Grenade", "Pin"
// Every clip sets every moving node, so none inherits a pose from the clip played before it;
// each starts from the rest pose unless it continues one (the bow's release, the pump reload).
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "content/weapon_models.h"
#include "model_kit.h"

namespace ud::make_models {

using content::WeaponModelRow;

// Furniture and finish of one model; the kinds set the shape, the look tells a model from its
// kin.
struct Look {
  const Material* furniture = nullptr;
  const Material* metal = nullptr;
  float bulk = 1;  // thickness of the body against the kind's usual one
};

// The materials of data/weapons.json by what they dress, and each model's look.
class GunPalette {
 public:
  explicit GunPalette(const Table& data);
  GunPalette(const GunPalette&) = delete;
  GunPalette& operator=(const GunPalette&) = delete;
  // The look of the model with this file name.
  Look look(const std::string& model) const;

 private:
  const Table& data_;
  Palette all_;

 public:
  const Material &gun_metal, &steel, &polymer, &tan, &olive, &walnut, &beech, &brass, &shell_red, &glove, &sleeve, &lens, &sight_dot, &fuel, &pilot, &warhead, &limb, &bow_string, &fletching, &flashbang;
};

// Rotations chosen by what they do, so no sign convention has to be remembered: each picks the
// turn about its axis that moves the given direction the given way.
Quat turn_toward(Vec3 axis, float degrees, Vec3 from, Vec3 toward);
// The muzzle (+z) up by `degrees` (negative: down).
Quat muzzle_up(float degrees);
// The top (+y) toward -x (the player's left) by `degrees`.
Quat roll_left(float degrees);
// About the bore, by `degrees` in one fixed sense (spinning barrels and cylinders).
Quat spin(float degrees);
// Lying along +z, and along +x, for shapes built upright.
Quat along_z();
Quat along_x();

// A cylinder lying along +z from `start`.
void tube(Shapes& s, const Material& m, Vec3 start, float length, float radius, int sides = 8, const Material* alternate = nullptr);
// A box from `a` to `b` (its long axis), `w` wide and `h` high around that line.
void beam(Shapes& s, const Material& m, Vec3 a, Vec3 b, float w, float h);
// A gloved hand closed round a grip at `grip`, its forearm running off toward `elbow`.
void hand(Shapes& s, const GunPalette& pal, Vec3 grip, Vec3 elbow, Vec3 size = {0.05f, 0.075f, 0.08f});

// The nodes of a weapon model being built, with the rest placement of the ones the clips move.
class WeaponRig {
 public:
  WeaponRig(Builder& b, const WeaponModelRow& row, const GunPalette& pal) : b_(b), row(row), pal(pal), look(pal.look(row.model)) {
    weapon = b_.node("Weapon", -1);
    rest.push_back({weapon, {}, false});
  }

  // A node with a mesh that moves only with its parent (-1: "Weapon").
  int fixed(const std::string& name, Shapes& s, int parent = -1, Vec3 at = {}) {
    const int mesh = b_.mesh(s.mesh(name));
    return b_.node(name, parent < 0 ? weapon : parent, at, 0, mesh);
  }
  // A node the clips move (parent -1: "Weapon"); `scales` gives it scale keys too, for things
  // that vanish (a fired rocket, a flying arrow).
  int moving(const std::string& name, int parent, Vec3 at, Shapes& s, bool scales = false) {
    const int mesh = b_.mesh(s.mesh(name));
    const int n = b_.node(name, parent < 0 ? weapon : parent, at, 0, mesh);
    rest.push_back({n, snap(at), scales});
    return n;
  }

  struct Rest {
    int node;
    Vec3 at;
    bool scales;
  };
  Builder& b_;
  const WeaponModelRow& row;
  const GunPalette& pal;
  const Look look;
  std::vector<Rest> rest;
  int weapon = -1;
  // The moving parts a kind has (-1: none), which the shared clips animate.
  int slide = -1, bolt = -1, magazine = -1, pump = -1, shell = -1, cylinder = -1, barrels = -1, cover = -1, breech = -1,
      tank = -1, rocket = -1, string_top = -1, string_bottom = -1, arrow = -1, grenade = -1, pin = -1, draw_hand = -1;
  float kick = 1;  // how hard "Fire" throws the gun back and up
  bool bolt_action = false;  // the bolt is worked by hand after every shot
};

// One clip of a rig, keyed at fractions of its length. A key sets a node's offset from its rest
// position, its turn and its scale at once; a node without keys rests for the whole clip, one
// whose first key is late starts from rest, and its last key holds to the end.
class ClipMaker {
 public:
  ClipMaker(const WeaponRig& rig, std::string name) : rig_(rig), name_(std::move(name)), length_(rig.row.clip_length(name_)) {}

  ClipMaker& key(int node, float f, Vec3 move = {}, Quat turn = {}, Vec3 size = {1, 1, 1}) {
    if (node >= 0) keys_.push_back({node, f, move, turn, size});
    return *this;
  }

  ud::AnimationClip take() const {
    ud::AnimationClip clip;
    clip.name = name_;
    for (const WeaponRig::Rest& r : rig_.rest) {
      std::vector<Key> keys;
      for (const Key& k : keys_)
        if (k.node == r.node) keys.push_back(k);
      std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.f < b.f; });
      if (keys.empty() || keys.front().f > 0) keys.insert(keys.begin(), Key{r.node, 0, {}, {}, {1, 1, 1}});
      if (keys.back().f < 1) {
        Key last = keys.back();
        last.f = 1;
        keys.push_back(last);
      }
      ud::AnimationChannel t, q, s;
      t.node = q.node = s.node = r.node;
      t.path = ud::ChannelPath::Translation;
      q.path = ud::ChannelPath::Rotation;
      s.path = ud::ChannelPath::Scale;
      for (const Key& k : keys) {
        const float time = snap(k.f * length_);
        if (!t.times.empty() && time <= t.times.back()) continue;  // keys must rise strictly
        for (auto* ch : {&t, &q, &s}) ch->times.push_back(time);
        t.vectors.push_back(snap(r.at + k.move));
        q.rotations.push_back(snapped(k.turn));
        s.vectors.push_back(snap(k.size));
      }
      clip.channels.push_back(std::move(t));
      clip.channels.push_back(std::move(q));
      if (r.scales) clip.channels.push_back(std::move(s));
    }
    return clip;
  }

 private:
  struct Key {
    int node;
    float f;
    Vec3 move;
    Quat turn;
    Vec3 size;
  };
  static Quat snapped(Quat q) {
    q = {snap(q.x), snap(q.y), snap(q.z), snap(q.w)};
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
  }
  const WeaponRig& rig_;
  std::string name_;
  float length_;
  std::vector<Key> keys_;
};

// The clips every model has: "Idle" and "Idle_Zoom" settle it by `dip`; "Reload" tips and lowers
// it while the magazine (or whatever the kind loads) goes out and the next comes in.
AnimationClip settle(const WeaponRig& r, const std::string& name, float dip);
AnimationClip reload(const WeaponRig& r);

}  // namespace ud::make_models
