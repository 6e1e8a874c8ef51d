/*
 * Speaks by calling espeak-ng through function pointers looked up in a library opened at run time.
 * Synthesis starts with prepare(), which takes an engine from the process-wide map or opens one,
 * sets the voice and installs the callback. The engine then hands its samples to that callback,
 * which appends them to the buffer gCollecting points at; once synthesis has finished they are
 * resampled to kSampleRate and appended to the caller's vector. That pointer and the engine's own
 * state are shared by the whole process, so two syntheses must not overlap.
 */
#include "platform/speech/speech_synthesizer.hpp"

#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/settings.hpp"

namespace platform {

namespace {

constexpr std::string_view kDomain = "SpeechSynthesizer";

// The code tells which step failed: 1 loading, 2 entry points, 3 data, 4 voice, 5 synthesis.
Error speechError(int64_t code, std::string description) {
  return Error{std::string(kDomain), code, std::move(description), Value()};
}

// The synthesis in progress: espeak-ng calls back with no context of ours beyond the event's
// user data, and only one synthesis runs at a time (main thread).
std::vector<int16_t>* gCollecting = nullptr;

// Called by the engine for each block of samples. It also calls with null samples to mark the end
// of synthesis, hence the check before appending.
int collectSamples(short* samples, int count, espeak_EVENT*) {
  if (gCollecting != nullptr && samples != nullptr && count > 0) {
    gCollecting->insert(gCollecting->end(), samples, samples + count);
  }
  return 0;  // go on
}

}  // namespace

// The library's entry points, found by name once it is open.
struct SpeechSynthesizer::Engine {
  void* library = nullptr;
  int sampleRate = 0;
  // decltype takes each signature from espeak-ng's header without evaluating the function's
  // address, so the pointers match the header while the program needs no link to the library.
  decltype(&espeak_Initialize) initialize = nullptr;
  decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
  decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
  decltype(&espeak_Synth) synth = nullptr;
  decltype(&espeak_Synchronize) synchronize = nullptr;
  decltype(&espeak_GetCurrentVoice) currentVoice = nullptr;
};

// Engines once initialised stay for the whole process, never terminated: espeak-ng's terminate
// call can wait forever for its own queue thread (a second synthesizer in one test process hung
// there), and its buffers outlive the call anyway. A library is opened and initialised once; a
// later preparation with the same library sets its voice again.
std::map<std::string, std::unique_ptr<SpeechSynthesizer::Engine>>& SpeechSynthesizer::loadedEngines() {
  static NeverDestroyed<std::map<std::string, std::unique_ptr<Engine>>> engines;
  return *engines;
}

SpeechSynthesizer::SpeechSynthesizer() = default;
SpeechSynthesizer::~SpeechSynthesizer() = default;

SpeechSynthesizer& SpeechSynthesizer::shared() {
  static NeverDestroyed<SpeechSynthesizer> instance;
  return *instance;
}

Result<std::unique_ptr<SpeechSynthesizer::Engine>> SpeechSynthesizer::openEngine(const std::string& libraryName) {
  auto engine = std::make_unique<Engine>();
  // RTLD_NOW resolves the symbols at once, so an unmet dependency fails here and not in the middle
  // of a later call; RTLD_LOCAL keeps the library's symbols out of the lookup for other libraries.
  engine->library = dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (engine->library == nullptr) {
    const char* reason = dlerror();
    return speechError(1, "the speech engine cannot be loaded: " + std::string(reason ? reason : libraryName));
  }
  // decltype(slot) is a reference to the pointer type, so the reference is stripped to get the
  // type the dlsym result is cast to.
  auto find = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(engine->library, name));
    return slot != nullptr;
  };
  // The chain stops at the first name not found. It must be complete before a pointer is called,
  // since the rest would still be null.
  const bool complete = find(engine->initialize, "espeak_Initialize") &&
                        find(engine->setSynthCallback, "espeak_SetSynthCallback") &&
                        find(engine->setVoiceByName, "espeak_SetVoiceByName") &&
                        find(engine->synth, "espeak_Synth") && find(engine->synchronize, "espeak_Synchronize") &&
                        find(engine->currentVoice, "espeak_GetCurrentVoice");
  if (!complete) return speechError(2, "the speech engine library lacks its entry points");
  // Don't let the library end the process when its data are missing.
  engine->sampleRate = engine->initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  // espeak_Initialize returns the sample rate in Hz, or a negative value on failure.
  if (engine->sampleRate <= 0) return speechError(3, "the speech engine's data cannot be read");
  return engine;
}

Status SpeechSynthesizer::prepare() {
  if (prepared_) return outcome_;
  // Set before the work is done, so a failure is remembered as well and is not tried again until
  // resetForTesting().
  prepared_ = true;
  const std::string libraryName =
      Settings::shared().string(kSpeechEngineLibrarySetting, "libespeak-ng.so.1");
  const std::string voice = Settings::shared().string(kSpeechEngineVoiceSetting, "cmn");
  auto& loaded = loadedEngines();
  auto found = loaded.find(libraryName);
  if (found == loaded.end()) {
    auto opened = openEngine(libraryName);
    if (!opened.ok()) {
      outcome_ = opened.error();
    } else {
      // An engine enters the map after it has opened successfully. On failure `found` stays at
      // end(), which skips the voice step below.
      found = loaded.emplace(libraryName, std::move(*opened)).first;
    }
  }
  if (found != loaded.end()) {
    Engine& engine = *found->second;
    // engine_ is set just when the voice is accepted, so a good outcome_ implies a non-null
    // engine_; synthesize() and voiceLanguage() rely on this.
    if (engine.setVoiceByName(voice.c_str()) != EE_OK) {
      outcome_ = speechError(4, "the speech engine has no voice \"" + voice + "\"");
    } else {
      engine.setSynthCallback(collectSamples);
      engine_ = &engine;
      outcome_ = Status();
    }
  }
  if (!outcome_.ok()) log(LogLevel::Warning, "speech", outcome_.error().description + "; speaking nothing");
  return outcome_;
}

Status SpeechSynthesizer::synthesize(std::string_view text, std::vector<int16_t>& samples) {
  Status ready = prepare();
  if (!ready.ok()) return ready;
  if (text.empty()) return Status();
  // A string_view need not end in a zero byte, so the text is copied to gain one. The size passed
  // counts it: "abc" is passed as 4 bytes.
  std::string terminated(text);
  std::vector<int16_t> raw;
  // The callback fills `raw` while synth and synchronize run. The pointer is cleared before `raw`
  // goes out of scope, so a later callback cannot write to a dead vector.
  gCollecting = &raw;
  const espeak_ERROR result = engine_->synth(terminated.c_str(), terminated.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, nullptr);
  engine_->synchronize();
  gCollecting = nullptr;
  // Samples gathered before a refusal are dropped with `raw`; the caller's vector is left as it
  // was.
  if (result != EE_OK) return speechError(5, "the speech engine refused the text");
  std::vector<int16_t> converted = resampleLinear(raw, engine_->sampleRate, kSampleRate);
  samples.insert(samples.end(), converted.begin(), converted.end());
  return Status();
}

std::string SpeechSynthesizer::voiceLanguage() {
  if (!prepare().ok()) return {};
  const espeak_VOICE* voice = engine_->currentVoice();
  // "languages" is a priority byte followed by the language name.
  if (voice == nullptr || voice->languages == nullptr || voice->languages[0] == '\0') return {};
  // Skips the priority byte; the string ends at the first zero, so just the first language listed
  // is returned.
  return std::string(voice->languages + 1);
}

// The loaded engines stay in their map, so the next prepare() finds them there.
void SpeechSynthesizer::resetForTesting() {
  engine_ = nullptr;
  prepared_ = false;
  outcome_ = Status();
}

std::vector<int16_t> resampleLinear(std::span<const int16_t> input, int fromRate, int toRate) {
  if (input.empty() || fromRate <= 0 || toRate <= 0) return {};
  if (fromRate == toRate) return {input.begin(), input.end()};
  // Multiplies in 64 bits before dividing, so long input does not overflow a 32-bit size. One
  // second at 22050 Hz gives 22050 * 16000 / 22050 = 16000 samples.
  const size_t outputCount = size_t((uint64_t(input.size()) * uint64_t(toRate)) / uint64_t(fromRate));
  std::vector<int16_t> output(outputCount);
  const double step = double(fromRate) / double(toRate);
  for (size_t i = 0; i < outputCount; ++i) {
    // With a step of 22050 / 16000 = 1.378125, output 1 mixes inputs 1 and 2, with weight 0.378125
    // on input 2.
    const double position = double(i) * step;
    const size_t left = std::min(size_t(position), input.size() - 1);
    // At the end there is no right neighbour, so the last sample stands in for it. Doubling the
    // rate of two samples puts output 3 at position 1.5, which yields input 1 unchanged.
    const size_t right = std::min(left + 1, input.size() - 1);
    const double fraction = position - double(left);
    const double value = double(input[left]) * (1.0 - fraction) + double(input[right]) * fraction;
    output[i] = int16_t(std::lround(std::clamp(value, -32768.0, 32767.0)));
  }
  return output;
}

}  // namespace platform
