// A crowd of figures as the day will hold them: a root with 17 nodes below it and four
// components, each ticking and running a sequence. Measures the steady frame, a frame in which a
// tenth of them die, moving every root and reading every node's world position, named messages
// (with their heap allocations) and component look-ups.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/engine.h"

// The replaced operator new below hands out malloc's memory, so free is the matching release;
// g++ cannot see that across the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Every heap allocation of the process, so that a benchmark can say how many it made.
std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kNodesPerFigure = 18;  // the root and 17 below it

struct Limb : ud::Component {
  float swing = 0;
  int beats = 0;
  void tick() override { swing += engine().delta_time(); }
  ud::Sequence pulse() {
    for (;;) {
      co_await ud::WaitSeconds{0.25f};
      ++beats;
    }
  }
  void on_first_tick() override { start(pulse()); }
};
struct Gait : Limb {};
struct Voice : Limb {};
struct Sense : Limb {};

// A skeleton: hips, a spine of three up to the head, two arms and two legs of three.
struct Figure {
  ud::SceneObject* root = nullptr;
  std::vector<ud::SceneObject*> nodes;  // root first
};

Figure make_figure(ud::Engine& engine, int i) {
  Figure f;
  auto node = [&](const char* name, ud::SceneObject* parent, ud::Vec3 at) {
    ud::SceneObject& o = engine.create(name, parent);
    o.set_local_position(at);
    f.nodes.push_back(&o);
    return &o;
  };
  f.root = node("Zombie", nullptr, {static_cast<float>(i % 50), 0, static_cast<float>(i / 50)});
  ud::SceneObject* hips = node("Hips", f.root, {0, 1, 0});
  ud::SceneObject* spine = node("Spine", hips, {0, 0.2f, 0});
  ud::SceneObject* chest = node("Chest", spine, {0, 0.3f, 0});
  node("Head", node("Neck", chest, {0, 0.2f, 0}), {0, 0.1f, 0});
  for (float side : {-1.0f, 1.0f}) {
    ud::SceneObject* shoulder = node("Shoulder", chest, {0.2f * side, 0.1f, 0});
    node("Hand", node("Arm", shoulder, {0.3f * side, 0, 0}), {0.25f * side, 0, 0});
    ud::SceneObject* leg = node("Leg", hips, {0.1f * side, -0.1f, 0});
    node("Foot", node("Knee", leg, {0, -0.45f, 0}), {0, -0.45f, 0.05f});
  }
  f.root->set_local_euler({0, static_cast<float>(i * 7 % 360), 0});
  f.root->add<Limb>();
  f.root->add<Gait>();
  f.root->add<Voice>();
  f.root->add<Sense>();
  return f;
}

struct Crowd {
  ud::Engine engine;
  std::vector<Figure> figures;
  explicit Crowd(int n) {
    for (int i = 0; i < n; ++i) figures.push_back(make_figure(engine, i));
    engine.step(1.0f / 60);  // first ticks start the sequences
  }
};

void per(benchmark::State& state, const char* name, double items) {
  state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * items,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SteadyFrame(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  for (auto _ : state) crowd.engine.step(1.0f / 60);
  per(state, "ns_per_figure", static_cast<double>(state.range(0)));
}
BENCHMARK(BM_SteadyFrame)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// A tenth of the crowd is destroyed and the frame runs; the dead are made again untimed.
void BM_TenthDie(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int dying = n / 10;
  Crowd crowd(n);
  int next = 0;
  for (auto _ : state) {
    for (int k = 0; k < dying; ++k) crowd.figures[static_cast<size_t>((next + k * 10) % n)].root->destroy();
    crowd.engine.step(1.0f / 60);
    state.PauseTiming();
    for (int k = 0; k < dying; ++k) {
      size_t i = static_cast<size_t>((next + k * 10) % n);
      crowd.figures[i] = make_figure(crowd.engine, static_cast<int>(i));
    }
    crowd.engine.step(1.0f / 60);
    next = (next + 1) % 10;
    state.ResumeTiming();
  }
  per(state, "ns_per_destroyed_object", static_cast<double>(dying * kNodesPerFigure));
}
BENCHMARK(BM_TenthDie)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Every root moves, then every node's world position is read, as colliders and the renderer do.
void BM_MoveRootsReadNodes(benchmark::State& state) {
  Crowd crowd(static_cast<int>(state.range(0)));
  float t = 0;
  for (auto _ : state) {
    t += 0.01f;
    for (Figure& f : crowd.figures) f.root->set_local_position(f.root->local_position() + ud::Vec3{t, 0, 0});
    float sum = 0;
    for (Figure& f : crowd.figures)
      for (ud::SceneObject* o : f.nodes) sum += o->position().y;
    benchmark::DoNotOptimize(sum);
  }
  per(state, "ns_per_node", static_cast<double>(state.range(0) * kNodesPerFigure));
}
BENCHMARK(BM_MoveRootsReadNodes)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A panel with four listening components; the message reaches all four.
struct Listener : ud::Component {
  int heard = 0;
  Listener() {
    handle("Button_Down_Event", [this](const std::string&) { ++heard; });
    handle("Button_Up_Event", [this](const std::string&) { ++heard; });
    handle("Note_Popup_Button_Event", [this] { ++heard; });
  }
};

void BM_SendMessage(benchmark::State& state) {
  ud::Engine engine;
  ud::SceneObject& panel = engine.create("Operation_Script");
  for (int i = 0; i < 4; ++i) panel.add<Listener>();
  const std::string name = "Start_Button";
  long before = g_allocations.load();
  for (auto _ : state) engine.send_message(panel, "Button_Up_Event", name);
  long allocations = g_allocations.load() - before;
  state.counters["allocations_per_message"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SendMessage);

// get<T> when T is the tenth component, and when there is none.
template <int K>
struct Part : ud::Component {};
struct Missing : ud::Component {};

template <class T>
void BM_GetComponent(benchmark::State& state) {
  ud::Engine engine;
  ud::SceneObject& o = engine.create("o");
  o.add<Part<0>>(), o.add<Part<1>>(), o.add<Part<2>>(), o.add<Part<3>>(), o.add<Part<4>>();
  o.add<Part<5>>(), o.add<Part<6>>(), o.add<Part<7>>(), o.add<Part<8>>(), o.add<Part<9>>();
  for (auto _ : state) benchmark::DoNotOptimize(o.get<T>());
}
BENCHMARK(BM_GetComponent<Part<9>>)->Name("BM_GetComponent/tenth");
BENCHMARK(BM_GetComponent<Missing>)->Name("BM_GetComponent/missing");

}  // namespace
