// The animation step with N zombie-sized animators (17 nodes, a looping 1 s walk that turns every
// node and moves the hips). Goal: well under 1 ms per frame at 100 animators.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/animation.h"

namespace {

using namespace ud;

// A humanoid's 17 nodes: hips, spine, chest, neck, head, and shoulder, upper arm, forearm and hand
// on each side, thigh and shin on each side. Each entry names its parent.
std::shared_ptr<const Model> walker() {
  struct Node {
    const char* name;
    int parent;
  };
  const Node nodes[] = {{"Hips", -1},       {"Spine", 0},       {"Chest", 1},      {"Neck", 2},         {"Head", 3},
                        {"L_Shoulder", 2},  {"L_UpperArm", 5},  {"L_Forearm", 6},  {"L_Hand", 7},       {"R_Shoulder", 2},
                        {"R_UpperArm", 9},  {"R_Forearm", 10},  {"R_Hand", 11},    {"L_Thigh", 0},      {"L_Shin", 13},
                        {"R_Thigh", 0},     {"R_Shin", 15}};
  auto m = std::make_shared<Model>();
  m->name = "walker";
  for (const Node& n : nodes) {
    ModelNode node;
    node.name = n.name;
    node.parent = n.parent;
    node.translation = {0, 0.2f, 0};
    if (n.parent >= 0) m->nodes[static_cast<size_t>(n.parent)].children.push_back(static_cast<int>(m->nodes.size()));
    else m->roots.push_back(static_cast<int>(m->nodes.size()));
    m->nodes.push_back(node);
  }
  AnimationClip walk{"walk1", {}};
  const int keys = 9;
  for (int i = 0; i < static_cast<int>(m->nodes.size()); ++i) {
    AnimationChannel c;
    c.node = i;
    c.path = ChannelPath::Rotation;
    for (int k = 0; k < keys; ++k) {
      const float t = static_cast<float>(k) / (keys - 1);
      c.times.push_back(t);
      c.rotations.push_back(Quat::angle_axis(30 * std::sin(6.2831853f * t + static_cast<float>(i)), {1, 0, 0}));
    }
    walk.channels.push_back(std::move(c));
  }
  AnimationChannel bob;
  bob.node = 0;
  for (int k = 0; k < keys; ++k) {
    const float t = static_cast<float>(k) / (keys - 1);
    bob.times.push_back(t);
    bob.vectors.push_back({0, 1 + 0.05f * std::cos(12.566371f * t), 0});
  }
  walk.channels.push_back(std::move(bob));
  m->clips.push_back(std::move(walk));
  return m;
}

void BM_AnimationStep(benchmark::State& state) {
  Engine engine;
  auto model = walker();
  const int n = static_cast<int>(state.range(0));
  const int walk = StateAnimator::string_to_hash("walk1");
  for (int i = 0; i < n; ++i) {
    auto& anim = instantiate_model(engine, model).add<StateAnimator>();
    anim.add_state("walk1", {.loop = true});
    anim.play(walk);
    // Spread the phases, as zombies spawned apart are.
    anim.advance(static_cast<float>(i % 60) / 60);
  }
  for (auto _ : state) animate(engine, 1.0f / 60);
  benchmark::DoNotOptimize(engine.find("Head"));
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_animator"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimationStep)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
