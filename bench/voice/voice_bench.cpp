// The voice input's costs per unit of audio: the end-of-speech detector per 20 ms frame (goal:
// at most 20 µs) and Speex wideband encoding of 0.1 s chunks, reported as a real-time factor
// (encoding time over audio time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "voice/VAD/mfe_interface.hpp"
#include "voice/voice_encoder.hpp"

namespace {

// Ten seconds of speech-like bursts over a noise floor.
std::vector<int16_t> speechLike(size_t samples) {
  std::vector<int16_t> pcm(samples);
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 150);
  for (size_t i = 0; i < samples; ++i) {
    const bool burst = (i / 16000) % 2 == 1;
    const double voice = burst ? 3000 * std::sin(2 * M_PI * 220 * i / 16000.0) : 0;
    pcm[i] = static_cast<int16_t>(std::clamp(voice + noise(random), -32768.0, 32767.0));
  }
  return pcm;
}

void EndOfSpeechPerFrame(benchmark::State& state) {
  const std::vector<int16_t> pcm = speechLike(16000 * 10);
  MfeHandle handle = nullptr;
  mfe_create(16000, 500'000, 10'000'000, &handle);
  mfe_start(handle);
  size_t at = 0;
  const VADResult* events = nullptr;
  for (auto _ : state) {
    // One 20 ms frame per iteration, as the recorder's 0.1 s buffers hold five.
    benchmark::DoNotOptimize(mfe_process(handle, pcm.data() + at, 320, &events));
    at = (at + 320) % pcm.size();
    if (at == 0) mfe_start(handle);
  }
  mfe_free(handle);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EndOfSpeechPerFrame);

void SpeexEncodeChunk(benchmark::State& state) {
  const std::vector<int16_t> pcm = speechLike(16000 * 10);
  VoiceEncoder encoder;
  voice_encoder_init(&encoder);
  std::vector<uint8_t> out;
  int length = 0;
  size_t at = 0;
  for (auto _ : state) {
    voice_encode(&encoder, reinterpret_cast<const uint8_t*>(pcm.data() + at), 3200, &out, &length);
    benchmark::DoNotOptimize(out.data());
    at = (at + 1600) % pcm.size();
  }
  voice_encoder_destroy(&encoder);
  // Real-time factor: seconds of encoding per second of audio (each chunk holds 0.1 s).
  state.counters["realTimeFactor"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.1, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SpeexEncodeChunk);

}  // namespace
