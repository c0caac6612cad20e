// The level: a street at dusk. The player stands at the origin looking down the street (+z);
// the road runs between two rows of house fronts. Where everything stands, and its colours, are
// in data/level.json; the shapes are here.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "families.h"

namespace ud::make_models {

namespace {

// The street's size and palette, which every piece of it uses.
struct Street {
  const Palette& p;
  float road_half;   // the road, x -road_half..road_half
  float front_line;  // house fronts at x = ±front_line; the pavements lie between
  float start, end;  // along z
};

Mesh ground(const Street& st) {
  Shapes s;
  const float length = st.end - st.start, mid = (st.start + st.end) / 2;
  s.box(st.p["Asphalt"], {0, -0.05f, mid}, {2 * st.road_half, 0.1f, length});
  for (float side : {-1.0f, 1.0f}) {
    const float width = st.front_line - st.road_half;
    s.box(st.p["Pavement"], {side * (st.road_half + width / 2), 0.0f, mid}, {width, 0.3f, length});
    s.box(st.p["Kerb"], {side * (st.road_half + 0.12f), 0.005f, mid}, {0.24f, 0.31f, length});
  }
  for (float z = st.start + 1; z + 2 <= st.end; z += 5) s.box(st.p["Road_Marking"], {0, 0.005f, z + 1}, {0.15f, 0.01f, 2});
  // Darker patches where the road was mended.
  const Color patch{0.75f, 0.75f, 0.78f};
  s.box(st.p["Asphalt"], {-1.8f, 0.004f, 14}, {2.2f, 0.01f, 3.1f}, {}, patch);
  s.box(st.p["Asphalt"], {2.1f, 0.004f, 29}, {1.6f, 0.01f, 2.4f}, {}, patch);
  s.box(st.p["Asphalt"], {-0.6f, 0.004f, 41}, {2.8f, 0.01f, 1.9f}, {}, patch);
  return s.mesh("Ground");
}

// A house front in its own frame: the facade at z = 0 faces +z, the body goes back to -depth,
// the width runs along x. `lit` picks which windows glow, one bit per window.
Mesh house(const Street& st, const std::string& name, float width, float depth, int floors, Color tint, unsigned lit,
           float door_x) {
  const Palette& p = st.p;
  Shapes s;
  constexpr float kFloor = 3;
  const float height = kFloor * static_cast<float>(floors) + 0.4f;
  s.box(p["Facade"], {0, height / 2, -depth / 2}, {width, height, depth}, {}, tint);
  s.box(p["Facade"], {0, height + 0.1f, 0.1f}, {width + 0.3f, 0.2f, 0.4f}, {}, Color{tint.r * 0.8f, tint.g * 0.8f, tint.b * 0.8f, 1});
  s.gable(p["Roof"], {0, height + 1.3f, -depth / 2}, {width + 0.4f, 2.6f, depth + 0.6f});
  const int columns = std::max(2, static_cast<int>(width / 2.6f));
  int window = 0;
  for (int f = 0; f < floors; ++f)
    for (int c = 0; c < columns; ++c, ++window) {
      const float x = -width / 2 + width * (static_cast<float>(c) + 0.5f) / static_cast<float>(columns);
      if (f == 0 && std::abs(x - door_x) < 1.3f) continue;  // the door's place
      const float y = kFloor * static_cast<float>(f) + 1.7f;
      s.box(p["Window_Frame"], {x, y, 0.03f}, {1.35f, 1.6f, 0.06f});
      s.box((lit >> window) & 1u ? p["Window_Lit"] : p["Window_Dark"], {x, y, 0.07f}, {1.1f, 1.35f, 0.04f});
    }
  s.box(p["Window_Frame"], {door_x, 1.15f, 0.03f}, {1.35f, 2.3f, 0.06f});
  s.box(p["Door"], {door_x, 1.1f, 0.07f}, {1.1f, 2.2f, 0.05f});
  s.box(p["Pavement"], {door_x, 0.08f, 0.35f}, {1.6f, 0.16f, 0.7f});  // the front step
  return s.mesh(name);
}

// A parked car in its own frame: length along z, wheels on the ground.
Mesh car(const Street& st, const std::string& name, Color paint) {
  Shapes s;
  const Material body = material("Car_Paint_" + name, paint, 0.35f, 0.5f);
  s.box(body, {0, 0.7f, 0}, {1.8f, 0.75f, 4.2f});
  s.box(body, {0, 1.35f, -0.25f}, {1.6f, 0.55f, 2.2f});
  s.box(st.p["Car_Glass"], {0, 1.36f, -0.25f}, {1.64f, 0.4f, 1.9f});
  const Quat axle = Quat::angle_axis(90, {0, 0, 1});  // wheels turn about x
  for (float x : {-0.8f, 0.8f})
    for (float z : {-1.35f, 1.35f}) s.cylinder(st.p["Tyre"], {x + 0.12f, 0.34f, z}, 0.34f, 0.24f, 10, axle);
  return s.mesh(name);
}

Mesh crate(const Street& st) {
  Shapes s;
  s.box(st.p["Crate_Wood"], {0, 0.45f, 0}, {0.9f, 0.9f, 0.9f});
  for (float y : {0.08f, 0.82f}) s.box(st.p["Crate_Band"], {0, y, 0}, {0.94f, 0.1f, 0.94f});
  return s.mesh("Crate");
}

// A fence along x from 0 to `length`: posts and two rails.
Mesh fence(const Street& st, const std::string& name, float length) {
  Shapes s;
  const int posts = static_cast<int>(std::ceil(length / 1.2f)) + 1;
  for (int i = 0; i < posts; ++i) {
    const float x = length * static_cast<float>(i) / static_cast<float>(posts - 1);
    s.box(st.p["Fence_Wood"], {x, 0.65f, 0}, {0.12f, 1.3f, 0.12f});
  }
  for (float y : {0.45f, 1.05f}) s.box(st.p["Fence_Wood"], {length / 2, y, 0.08f}, {length, 0.14f, 0.04f});
  return s.mesh(name);
}

// An oil drum, red, with a yellow-and-black hazard band so it reads as explosive.
Mesh barrel(const Street& st) {
  Shapes s;
  s.cylinder(st.p["Barrel_Red"], {0, 0, 0}, 0.3f, 0.9f, 14);
  s.cylinder(st.p["Hazard_Yellow"], {0, 0.36f, 0}, 0.305f, 0.18f, 14, {}, &st.p["Hazard_Black"]);
  for (float y : {0.12f, 0.74f}) s.cylinder(st.p["Barrel_Red"], {0, y, 0}, 0.315f, 0.04f, 14);
  return s.mesh("Barrel");
}

// A street lamp: a pole with an arm reaching over the road (+x in its own frame) and a glowing head.
Mesh street_lamp(const Street& st) {
  Shapes s;
  s.cylinder(st.p["Lamp_Metal"], {0, 0, 0}, 0.09f, 5, 8);
  s.box(st.p["Lamp_Metal"], {0.6f, 4.95f, 0}, {1.3f, 0.08f, 0.08f});
  s.box(st.p["Lamp_Metal"], {1.2f, 4.85f, 0}, {0.45f, 0.14f, 0.3f});
  s.box(st.p["Lamp_Glow"], {1.2f, 4.76f, 0}, {0.36f, 0.04f, 0.22f});
  return s.mesh("Street_Lamp");
}

// A node turned to face the player's spot from `p`.
float yaw_toward_origin(Vec3 p) { return std::atan2(-p.x, -p.z) * 180 / kPi; }

// "0110": window 0 dark, 1 and 2 lit, 3 dark.
unsigned lit_windows(const Table& t, const std::string& bits) {
  if (bits.size() > 32 || bits.find_first_not_of("01") != std::string::npos)
    t.fail("\"lit\" must be up to 32 characters 0 or 1, got \"" + bits + "\"");
  unsigned mask = 0;
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') mask |= 1u << i;
  return mask;
}

}  // namespace

Model level(const Table& t) {
  const Json& d = t.root();
  const Palette palette(t, t.need(d, "Palette"));
  const Json street = t.need(d, "Street");
  const Street st{palette, t.number(street, "Road_Half"), t.number(street, "Front_Line"), t.number(street, "Start"),
                  t.number(street, "End")};
  Builder b("level");
  b.solid("Ground", -1, {}, 0, b.mesh(ground(st)));

  const Json tints = t.need(d, "House_Tints");
  for (int side = 0; side < 2; ++side) {
    const bool is_left = side == 0;
    const int group = b.node(is_left ? "Houses_Left" : "Houses_Right", -1);
    const Json row = t.need(d, is_left ? "Houses_Left" : "Houses_Right");
    for (size_t i = 0; i < row.size(); ++i) {
      const Json h = row.at(i);
      const std::string name = std::string(is_left ? "House_L" : "House_R") + std::to_string(i + 1);
      const std::string tint = t.text(h, "tint");
      // Left fronts face +x (yaw 90), right fronts face -x (yaw -90).
      b.solid(name, group, {is_left ? -st.front_line : st.front_line, 0, t.number(h, "z")}, is_left ? 90.0f : -90.0f,
              b.mesh(house(st, name, t.number(h, "width"), t.number(h, "depth"), t.integer(h, "floors"),
                           t.color(t.need(tints, tint), "tint " + tint), lit_windows(t, t.text(h, "lit")),
                           t.number(h, "door"))));
    }
  }
  // The block that closes the far end of the street.
  const Json back = t.need(d, "Backdrop");
  b.solid("Backdrop", -1, {0, 0, st.end + 0.5f}, 180,
          b.mesh(house(st, "Backdrop", 2 * st.front_line + t.number(back, "extra_width"), t.number(back, "depth"),
                       t.integer(back, "floors"), t.color(t.need(back, "tint"), "Backdrop tint"),
                       lit_windows(t, t.text(back, "lit")), t.number(back, "door"))));

  const int cars = b.node("Cars", -1);
  const Json parked = t.need(d, "Cars");
  for (size_t i = 0; i < parked.size(); ++i) {
    const std::string name = "Car_" + std::to_string(i + 1);
    const Json c = parked.at(i);
    b.solid(name, cars, t.vec3(t.need(c, "at"), name), t.number(c, "yaw"),
            b.mesh(car(st, name, t.color(t.need(c, "paint"), name + " paint"))));
  }

  const int crates = b.node("Crates", -1);
  const int crate_mesh = b.mesh(crate(st));
  const Json crate_spots = t.need(d, "Crates");
  for (size_t i = 0; i < crate_spots.size(); ++i) {
    const std::string name = "Crate_" + std::to_string(i + 1);
    const Json c = crate_spots.at(i);
    b.solid(name, crates, t.vec3(t.need(c, "at"), name), t.number(c, "yaw"), crate_mesh);
  }

  const Json fences = t.need(d, "Fences");
  for (size_t i = 0; i < fences.size(); ++i) {
    const std::string name = "Fence_" + std::to_string(i + 1);
    const Json f = fences.at(i);
    b.solid(name, -1, t.vec3(t.need(f, "at"), name), 0, b.mesh(fence(st, name, t.number(f, "length"))));
  }

  const int barrels = b.node("Barrels", -1);
  const int barrel_mesh = b.mesh(barrel(st));
  const Json barrel_spots = t.need(d, "Barrels");
  for (size_t i = 0; i < barrel_spots.size(); ++i) {
    const std::string name = "Barrel_" + std::to_string(i + 1);
    b.tag(b.solid(name, barrels, t.vec3(barrel_spots.at(i), name), 0, barrel_mesh), "Barrel");
  }

  const int lamps = b.node("Street_Lamps", -1);
  const int lamp_mesh = b.mesh(street_lamp(st));
  const Json lamp = t.need(d, "Street_Lamps");
  const float lamp_x = t.number(lamp, "x"), lamp_y = t.number(lamp, "y");
  const Json lamp_z = t.need(lamp, "z");
  for (size_t i = 0; i < lamp_z.size(); ++i) {
    const bool left_side = i % 2 == 0;
    // The arm reaches over the road: yaw 0 points it +x, 180 points it -x.
    b.solid("Street_Lamp_" + std::to_string(i + 1), lamps,
            {left_side ? -lamp_x : lamp_x, lamp_y, static_cast<float>(lamp_z.at(i).as_number())}, left_side ? 0.0f : 180.0f,
            lamp_mesh);
  }

  // The places the game looks up by name.
  const int points = b.node("Points", -1);
  const Json named = t.need(d, "Points");
  for (const char* name : {"Player_Point", "Death_Point_OJ", "Zombie_LookAt_OJ"})
    b.node(name, points, t.vec3(t.need(named, name), name));
  const Json respawns = t.need(d, "Respawn_Points");
  for (size_t i = 0; i < respawns.size(); ++i) {
    const std::string name = "Respawn_Point_" + std::to_string(i + 1);
    const Vec3 at = t.vec3(respawns.at(i), name);
    b.node(name, points, at, yaw_toward_origin(at));
  }
  return b.take();
}

}  // namespace ud::make_models
