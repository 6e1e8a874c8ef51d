// Speech latency: from a guidance prompt handed to the speech manager to its first audio buffer
// queued for playing (synthesis runs whole first, so this is the wait a driver hears). Goal:
// 200 ms for a prompt. Warm: the engine and its Mandarin voice are loaded once per process.
#include <benchmark/benchmark.h>

#include "platform/audio/audio_session.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/speech/speech_synthesizer.hpp"
#include "route/navigation/ifly_tts_manager.hpp"

namespace {

void speakPrompt(benchmark::State& state, const char* text) {
  if (!platform::SpeechSynthesizer::shared().isAvailable()) {
    state.SkipWithError("espeak-ng with its Mandarin voice is missing");
    return;
  }
  auto clock = std::make_shared<platform::ManualClock>();
  platform::Clock::setCurrent(clock);
  const auto folder = std::filesystem::temp_directory_path() / ("vurn-speech-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  iFlyTTSManager tts;
  tts.setOutputTarget(platform::AudioOutputTarget::toFile(folder / "speech.wav"));
  for (auto _ : state) {
    // Timed: synthesis into memory and the first buffer queued (speak returns once playing).
    const bool spoken = tts.speak(std::string(text), true);
    state.PauseTiming();
    if (!spoken) state.SkipWithError("the prompt was refused");
    tts.stop();
    state.ResumeTiming();
  }
  platform::Clock::setCurrent(nullptr);
  std::filesystem::remove_all(folder);
}

void BM_SpeakShortPrompt(benchmark::State& state) { speakPrompt(state, "前方300米，向右转"); }
void BM_SpeakLongPrompt(benchmark::State& state) {
  speakPrompt(state, "前方1点5公里后，向左前方，驶入绕城高速方向，然后600米后，高速收费站，请减速慢行");
}

BENCHMARK(BM_SpeakShortPrompt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpeakLongPrompt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace


