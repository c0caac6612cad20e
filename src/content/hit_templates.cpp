// The templates a hit on a zombie makes: the floating damage number ("1_GamePlay_Prefab/
// Damage_Num_OJ") and the two short-lived hit effects in the world ("10_Effect_Prefab/...").
#include <array>
#include <memory>
#include <string>

#include "combat/damage_num_script.h"
#include "content/templates.h"
#include "platform/camera.h"
#include "platform/model.h"
#include "platform/ui.h"
#include "ui/auto_destroy_script.h"

namespace ud::content {

namespace {

// Plays the object's particle effects once it is live, and shrinks the object from its scale to
// nothing over `shrink` seconds of game time, so the flash mesh dies down with the burst.
class Hit_Burst_View : public Component {
 public:
  float shrink = 0.25f;

 protected:
  void on_enable() override {
    elapsed_ = 0;
    full_ = object().local_scale();
    if (ParticleEffect* p = object().get<ParticleEffect>()) p->play(true);
  }
  void tick() override {
    elapsed_ += engine().delta_time();
    float left = shrink > 0 ? 1 - elapsed_ / shrink : 0;
    if (left < 0) left = 0;
    object().set_local_scale(full_ * left);
  }

 private:
  float elapsed_ = 0;
  Vec3 full_{1, 1, 1};
};

// A star of three crossed squares through the centre, `half` world units from the centre to each
// edge, lit by itself: it reads as a flash from any side at the cost of six triangles.
std::shared_ptr<Mesh> flash_star(const char* name, float half, Color color, Vec3 glow) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = name;
  MeshPart part;
  part.material.name = std::string(name) + "_Glow";
  part.material.base_color = color;
  part.material.emissive = glow;
  part.material.double_sided = true;
  const std::array<std::array<Vec3, 2>, 3> planes = {std::array<Vec3, 2>{Vec3{1, 0, 0}, Vec3{0, 1, 0}},
                                                     {Vec3{0, 1, 0}, Vec3{0, 0, 1}},
                                                     {Vec3{0, 0, 1}, Vec3{1, 0, 0}}};
  for (const auto& [u, v] : planes) {
    const Vec3 n = Vec3::cross(u, v);
    const auto base = static_cast<uint32_t>(part.positions.size());
    // Corners on the axes: seen from anywhere, points stick out like rays.
    for (Vec3 c : {u, v, -u, -v}) {
      part.positions.push_back(c * half);
      part.normals.push_back(n);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) part.indices.push_back(base + i);
  }
  mesh->parts.push_back(std::move(part));
  return mesh;
}

struct Burst {
  const char* name;
  float half;       // world units
  Color color;      // the flash's colour, a little see-through
  Vec3 glow;        // its own light
  float lifetime;   // seconds until the object goes
};

SceneObject& hit_effect(Engine& e, const Burst& b) {
  SceneObject& o = e.create(b.name);
  o.add<MeshRenderer>().mesh = flash_star(b.name, b.half, b.color, b.glow);
  auto& particles = o.add<ParticleEffect>();
  particles.duration = b.lifetime * 0.8f;
  auto& view = o.add<Hit_Burst_View>();
  view.shrink = b.lifetime * 0.5f;
  o.add<Auto_Destroy_Script>().Auto_Destroy_Time = b.lifetime;
  return o;
}

// The weak point: a big yellow flash, so the bonus reads at a glance.
SceneObject& effect_weak_point(Engine& e) {
  return hit_effect(e, {"Effect_Weekpoint", 0.32f, {1, 0.9f, 0.15f, 0.85f}, {1, 0.85f, 0.1f}, 0.6f});
}

// Any other hit: a small burst of blood.
SceneObject& effect_normal(Engine& e) {
  return hit_effect(e, {"Effect_Nomalkill", 0.16f, {0.75f, 0.04f, 0.03f, 0.9f}, {0.45f, 0.02f, 0.01f}, 0.4f});
}

// The damage number: a bold label anchored at the canvas's bottom left, so that its position is
// its screen point in canvas units; it never takes the finger, which aims there.
SceneObject& damage_number(Engine& e) {
  SceneObject& o = e.create("Damage_Num_OJ");
  auto& rect = o.add<UIRect>();
  rect.anchor({0, 0});
  rect.size = {220, 64};
  auto& text = o.add<Text>();
  text.font_size = 46;
  text.bold = true;
  text.align = TextAlign::Center;
  auto& number = o.add<DAMAGE_NUM_Script>();
  number.Damage_Num = &text;
  return o;
}

}  // namespace

void register_hit_templates(Engine& engine) {
  engine.register_template("1_GamePlay_Prefab/Damage_Num_OJ", damage_number);
  engine.register_template("10_Effect_Prefab/Effect_Weekpoint", effect_weak_point);
  engine.register_template("10_Effect_Prefab/Effect_Nomalkill", effect_normal);
}

}  // namespace ud::content
