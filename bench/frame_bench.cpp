// One headless frame with N live objects, each with a ticking component and a timed sequence
// waiting on it. Goal: at most 100 ns per object per frame at 1,000 objects, growing linearly.
#include <benchmark/benchmark.h>

#include "platform/engine.h"

namespace {

struct Ticker : ud::Component {
  float accumulated = 0;
  int beats = 0;
  void tick() override { accumulated += engine().delta_time(); }
  ud::Sequence pulse() {
    for (;;) {
      co_await ud::WaitSeconds{0.25f};
      ++beats;
    }
  }
  void on_first_tick() override { start(pulse()); }
};

void BM_HeadlessFrame(benchmark::State& state) {
  ud::Engine engine;
  const int n = static_cast<int>(state.range(0));
  std::vector<Ticker*> tickers;
  for (int i = 0; i < n; ++i) tickers.push_back(&engine.create("o" + std::to_string(i)).add<Ticker>());
  engine.step(1.0f / 60);  // first ticks start the sequences
  for (auto _ : state) engine.step(1.0f / 60);
  int beats = 0;
  for (auto* t : tickers) beats += t->beats;
  benchmark::DoNotOptimize(beats);
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_object"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeadlessFrame)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
