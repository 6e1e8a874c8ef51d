#pragma once
// The text-to-speech engine: espeak-ng with its Mandarin voice, turning a whole text into 16 kHz
// mono 16-bit PCM in memory. The library is opened at run time (dlopen) on first use, so a
// machine without it still runs the program: every synthesis then fails with the reason, which
// is logged once. The library's file name and the voice are settings ("SpeechEngineLibrary",
// default "libespeak-ng.so.1"; "SpeechEngineVoice", default "cmn").
//
// espeak-ng keeps process-wide state, so there is one synthesizer; main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.hpp"

namespace platform {

inline constexpr std::string_view kSpeechEngineLibrarySetting = "SpeechEngineLibrary";
inline constexpr std::string_view kSpeechEngineVoiceSetting = "SpeechEngineVoice";

class SpeechSynthesizer {
 public:
  static constexpr int kSampleRate = 16000;

  static SpeechSynthesizer& shared();

  // Opens the library and selects the voice once; later calls answer the first outcome.
  Status prepare();
  bool isAvailable() { return prepare().ok(); }

  // The whole text (UTF-8) as samples at kSampleRate, appended to `samples`. An empty text
  // appends nothing and succeeds.
  Status synthesize(std::string_view text, std::vector<int16_t>& samples);

  // The language of the voice in use ("cmn"), empty without an engine.
  std::string voiceLanguage();

  // Forgets the engine so that the next use opens it again with the settings as they are then (a
  // library already loaded in this process is taken up again, its voice set anew).
  void resetForTesting();

  SpeechSynthesizer();
  ~SpeechSynthesizer();
  SpeechSynthesizer(const SpeechSynthesizer&) = delete;
  SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

 private:
  struct Engine;
  static Result<std::unique_ptr<Engine>> openEngine(const std::string& libraryName);
  static std::map<std::string, std::unique_ptr<Engine>>& loadedEngines();

  bool prepared_ = false;
  Status outcome_;
  Engine* engine_ = nullptr;  // one of the process's loaded engines, or none
};

// Linear resampling of mono 16-bit audio from one rate to another.
std::vector<int16_t> resampleLinear(std::span<const int16_t> input, int fromRate, int toRate);

}  // namespace platform
