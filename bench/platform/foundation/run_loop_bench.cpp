// Timer dispatch on the run loop: the cost of scheduling timers and delayed performs and firing
// them in order, with time driven by hand so only the loop's own work is measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/timer.hpp"

namespace {

struct ManualTimeScope {
  ManualTimeScope() { platform::Clock::setCurrent(clock); }
  ~ManualTimeScope() { platform::Clock::setCurrent(nullptr); }
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

// N one-shot timers with spread-out fire times, all fired by one step of the clock.
void BM_TimerDispatch(benchmark::State& state) {
  ManualTimeScope time;
  platform::RunLoop loop;
  const int count = static_cast<int>(state.range(0));
  int fired = 0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      loop.addTimer(platform::Timer::create((i * 7919 % count) * 0.001, false, [&](platform::Timer&) { ++fired; }));
    }
    time.clock->advance(count * 0.001 + 1);
    loop.runUntilIdle();
  }
  benchmark::DoNotOptimize(fired);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TimerDispatch)->Arg(16)->Arg(256)->Arg(4096);

// One repeating timer among many idle ones: the steady per-frame cost of a busy loop.
void BM_RepeatingTimerAmongIdleOnes(benchmark::State& state) {
  ManualTimeScope time;
  platform::RunLoop loop;
  std::vector<std::shared_ptr<platform::Timer>> idle;
  for (int i = 0; i < state.range(0); ++i) {
    idle.push_back(platform::Timer::create(3600 + i, false, [](platform::Timer&) {}));
    loop.addTimer(idle.back());
  }
  int ticks = 0;
  auto tick = platform::Timer::create(1.0 / 60, true, [&](platform::Timer&) { ++ticks; });
  loop.addTimer(tick);
  for (auto _ : state) {
    time.clock->advance(1.0 / 60);
    loop.runUntilIdle();
  }
  benchmark::DoNotOptimize(ticks);
  tick->invalidate();
  for (auto& timer : idle) timer->invalidate();
}
BENCHMARK(BM_RepeatingTimerAmongIdleOnes)->Arg(0)->Arg(1000);

}  // namespace
