// The carried weapon models from the weapon models' table: one hidden object per row with its
// WEAPON_Script, its clip animator and its glTF model below it, whose muzzle is the shot start.
#include "content/weapon_models.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "actors/weapon_script.h"
#include "content/scene_parts.h"
#include "platform/animation.h"
#include "platform/codec.h"
#include "platform/model.h"

namespace ud::content {

namespace {

// Reads the members of one row object, keeping the first fault so that it can be named.
class RowReader {
 public:
  explicit RowReader(const Json& row) : row_(row) {}

  // Empty while every read so far has succeeded. A failed read returns a zero or empty value and
  // lets reading go on, so a caller can read many members and check once, but must check before
  // using any of them.
  const std::string& fault() const { return fault_; }

  std::string text(std::string_view key, bool allow_empty) {
    Json v = member(key);
    if (!v.is_string() || (!allow_empty && v.as_string().empty())) {
      fail(key, allow_empty ? "a string" : "a non-empty string");
      return {};
    }
    return v.as_string();
  }

  float number(std::string_view key, double low, double high) {
    Json v = member(key);
    // Written as a negated "within range" so that a NaN, which fails every comparison, is refused
    // as well.
    if (!v.is_number() || !(v.as_number() >= low && v.as_number() <= high)) {
      fail(key, "a number from " + trimmed(low) + " to " + trimmed(high));
      return 0;
    }
    return static_cast<float>(v.as_number());
  }

  // Speeds divide clip lengths, so they must stay above zero.
  float positive(std::string_view key, double high) {
    Json v = member(key);
    if (!v.is_number() || !(v.as_number() > 0 && v.as_number() <= high)) {
      fail(key, "a number above 0 and at most " + trimmed(high));
      return 0;
    }
    return static_cast<float>(v.as_number());
  }

  int integer(std::string_view key, int64_t low, int64_t high) {
    Json v = member(key);
    // The range is checked in 64 bits before the cast below, so a huge value is refused instead of
    // wrapping; this holds as long as callers pass bounds that fit an int.
    if (!v.is_integer() || v.as_integer() < low || v.as_integer() > high) {
      fail(key, "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
      return 0;
    }
    return static_cast<int>(v.as_integer());
  }

  Vec3 vec3(std::string_view key) {
    Json v = member(key);
    bool ok = v.is_array() && v.size() == 3;
    // `ok` is tested first, so no element is read unless the value is an array of three, and the
    // loop ends at the first bad element.
    for (size_t i = 0; ok && i < 3; ++i) ok = v.at(i).is_number() && std::isfinite(v.at(i).as_number());
    if (!ok) {
      fail(key, "an array of three numbers");
      return {};
    }
    return {static_cast<float>(v.at(0).as_number()), static_cast<float>(v.at(1).as_number()),
            static_cast<float>(v.at(2).as_number())};
  }

  // An object of clip lengths naming exactly `names`: a clip the kind never plays would be
  // written for nothing, a missing one would leave an operation without its clip.
  std::vector<std::pair<std::string, float>> clips(std::string_view key, const std::vector<std::string>& names) {
    Json v = member(key);
    if (!v.is_object()) {
      fail(key, "an object of clip lengths in seconds");
      return {};
    }
    // Two passes: this one refuses names outside the list, the next one demands each listed name.
    // The result follows the order of `names`, not that of the file.
    for (const std::string& k : v.keys())
      if (std::find(names.begin(), names.end(), k) == names.end()) {
        fail(key, "free of \"" + k + "\", a clip this kind never plays");
        return {};
      }
    std::vector<std::pair<std::string, float>> out;
    for (const std::string& name : names) {
      Json len = v.get(name);
      if (!v.contains(name) || !len.is_number() || !(len.as_number() > 0 && len.as_number() <= 60)) {
        fail(key, "giving \"" + name + "\" a length above 0 and at most 60");
        return {};
      }
      out.emplace_back(name, static_cast<float>(len.as_number()));
    }
    return out;
  }

 private:
  Json member(std::string_view key) {
    // Recorded before the caller tests the value's type. The caller's own complaint then finds a
    // fault already set and is dropped, so the log says the member is missing rather than of the
    // wrong kind.
    if (!row_.contains(key) && fault_.empty()) fault_ = "\"" + std::string(key) + "\" is missing";
    return row_.get(key);
  }
  void fail(std::string_view key, const std::string& want) {
    if (fault_.empty()) fault_ = "\"" + std::string(key) + "\" must be " + want;
  }
  // Cuts the six decimals that std::to_string writes: 1000.000000 becomes 1000 and 0.500000
  // becomes 0.5. The point stops the loop, so zeros of the whole part stay.
  static std::string trimmed(double d) {
    std::string s = std::to_string(d);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  }

  // A reference, not a copy: the row must outlive its reader.
  const Json& row_;
  std::string fault_;
};

}  // namespace

std::vector<std::string> weapon_clip_names(std::string_view weapon_type) {
  const WEAPON_KIND kind = Weapon_Kind_Of(weapon_type);
  std::vector<std::string> names = {"Idle", "Idle_Zoom", "Fire", "Fire_Zoom"};
  if (kind == WEAPON_KIND::PUMPSHOTGUN) {
    names.insert(names.end(), {"Reload_1", "Reload_2", "Reload_3"});
  } else if (kind == WEAPON_KIND::Bow) {
    names.insert(names.end(), {"Fire_1", "Fire_2", "Draw"});
    return names;  // a bow never reloads
  } else {
    names.push_back("Reload");
  }
  if (kind == WEAPON_KIND::Minigun) names.insert(names.end(), {"Fire_1", "Fire_2", "Fire_3"});
  if (kind == WEAPON_KIND::Grenade) names.push_back("Hold");
  return names;
}

// Zero means there is no such clip; it cannot be mistaken for a parsed length, as those are above
// zero.
float WeaponModelRow::clip_length(std::string_view clip) const {
  for (const auto& [name, length] : clips)
    if (name == clip) return length;
  return 0;
}

// Stops at the first faulty row but keeps the rows before it, so an error status can come with a
// usable table. The row count then equals the position of the row at fault.
WeaponModelTable parse_weapon_models(std::string_view json_text) {
  WeaponModelTable table;
  auto json = Json::parse(json_text);
  if (!json) {
    table.status = Status::Error(json.reason());
    return table;
  }
  if (!json->is_array()) {
    table.status = Status::Error("the table must be a JSON array of rows");
    return table;
  }
  for (size_t i = 0; i < json->size(); ++i) {
    Json row = json->at(i);
    std::string where = "row " + std::to_string(i);
    if (!row.is_object()) {
      table.status = Status::Error(where + " is not an object");
      return table;
    }
    RowReader r(row);
    WeaponModelRow m;
    m.index = r.integer("Index", 0, 1 << 20);
    // Checked apart from the other members because a failed read yields 0, which in row 0 would
    // pass the position test below.
    if (!r.fault().empty()) {
      table.status = Status::Error(where + ": " + r.fault());
      return table;
    }
    // The scene keys the models by position, so an index out of place would arm the wrong gun.
    if (m.index != static_cast<int>(i)) {
      // For example, indices 0, 1, 3 fail at the third row: it has 3 where 2 is expected.
      table.status = Status::Error(where + " has \"Index\" " + std::to_string(m.index) + ", expected " +
                                   std::to_string(i) + ": indices must run 0, 1, 2... without a gap");
      return table;
    }
    m.name = r.text("Name", false);
    m.model = r.text("Model", false);
    m.weapon_type = r.text("Weapon_Type", false);
    m.reload_type = r.text("Reload_Type", true);
    m.power = r.number("Power", 0, 1e6);
    m.critical = r.number("Critical", 0, 100);
    m.magazine_max = r.integer("Magazine_MAX", 1, 100000);
    m.fire_speed = r.positive("Fire_Speed", 1000);
    m.reload_speed = r.positive("Reload_Speed", 1000);
    m.aim_move_start = r.number("Aim_Move_Start", 0, 1000);
    m.aim_move_plus = r.number("Aim_Move_Plus", 0, 1000);
    m.aim_move_minus = r.number("Aim_Move_Minus", 0, 1000);
    m.zoom_out_position = r.vec3("Zoom_OUT_Position");
    m.zoom_in_position = r.vec3("Zoom_IN_Position");
    m.zoom_out_fov = r.number("Zoom_OUT_FOV", 1, 179);
    m.zoom_in_fov = r.number("Zoom_IN_FOV", 1, 179);
    m.shot_start_position = r.vec3("Shot_Start_Position");
    // The clip names depend on the weapon type, so they are checked only once everything before
    // them has been read without fault.
    if (r.fault().empty()) m.clips = r.clips("Clips", weapon_clip_names(m.weapon_type));
    if (!r.fault().empty()) {
      table.status = Status::Error(where + " (" + m.name + "): " + r.fault());
      return table;
    }
    table.rows.push_back(std::move(m));
  }
  return table;
}

Result<std::vector<SceneObject*>> build_weapon_models(Engine& engine, SceneObject& holder) {
  std::vector<SceneObject*> models;
  auto text = engine.read_text(kWeaponModelsPath);
  using Built = Result<std::vector<SceneObject*>>;
  // Every weapon model is in reach (the swap button walks through them all): one refused is a
  // gun that cannot be played.
  if (!text) return Built::Error("weapon models: " + text.reason());
  WeaponModelTable table = parse_weapon_models(*text);
  if (!table.status) return Built::Error(std::string(kWeaponModelsPath) + ".json: " + table.status.reason());

  // All the files at once: they decode side by side.
  std::vector<std::string> paths;
  for (const WeaponModelRow& row : table.rows) paths.push_back(kWeaponModelsFolder + row.model);
  auto gltfs = load_models(engine, paths);

  for (size_t i = 0; i < table.rows.size(); ++i) {
    const WeaponModelRow& row = table.rows[i];
    SceneObject& model = engine.create(row.name, &holder);
    // Hidden before the component arrives, so nothing of an unchosen gun ever runs.
    model.set_active(false);
    model.set_local_position(row.zoom_out_position);
    SceneObject* muzzle = nullptr;
    const std::string& path = paths[i];
    if (const auto& gltf = gltfs[i]; !gltf) {
      return Built::Error("weapon model " + row.name + ": " + gltf.reason());
    } else {
      muzzle = instantiate_model(engine, *gltf, &model).find_descendant(kMuzzleNode);
      // On the model's own object, which the zoom moves; the clips move the nodes below it.
      model.add<ClipAnimator>(*gltf);
      if (!muzzle) log_error("weapon models: " + row.name + ": " + path + " has no \"" + kMuzzleNode + "\" node");
    }
    // Without its model the gun is unseen but still fires from the table's muzzle point.
    if (!muzzle) {
      muzzle = &engine.create(kMuzzleNode, &model);
      muzzle->set_local_position(row.shot_start_position);
    }

    auto& w = model.add<WEAPON_Script>();
    w.Shot_Start_Transform = muzzle;
    w.Index = row.index;
    w.Name = row.name;
    w.Weapon_Type = row.weapon_type;
    w.Weapon_Kind = Weapon_Kind_Of(row.weapon_type);  // also outside a build, made before this
    w.Reload_Type = row.reload_type;
    w.Fire_Speed = row.fire_speed;
    w.Reload_Speed = row.reload_speed;
    w.Power = row.power;
    w.Critical = row.critical;
    w.Magazine_MAX = row.magazine_max;
    w.Aim_Move_Start = row.aim_move_start;
    w.Aim_Move_Plus = row.aim_move_plus;
    w.Aim_Move_Minus = row.aim_move_minus;
    w.Zoom_OUT_Position = row.zoom_out_position;
    w.Zoom_IN_Position = row.zoom_in_position;
    w.Zoom_OUT_FOV = row.zoom_out_fov;
    w.Zoom_IN_FOV = row.zoom_in_fov;
    models.push_back(&model);
  }
  return models;
}

}  // namespace ud::content
