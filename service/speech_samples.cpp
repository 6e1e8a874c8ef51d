/*
 * Recognises an utterance by comparing it with listed WAV files. Each usable sample is cut after
 * its speech, sent through speexRoundTrip() and compared with the beginning of the utterance; the
 * first match in list order supplies the text.
 */
#include "service/speech_samples.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/audio/wav_file.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "service/speech_decoder.hpp"

size_t speechLengthOfSample(const std::vector<int16_t>& pcm) {
  const auto loud = std::find_if(pcm.rbegin(), pcm.rend(),
                                 [](int16_t s) { return std::abs(static_cast<int>(s)) > kSpeechSampleSilenceLevel; });
  // The search runs backwards, so this is the index just past the last loud sample, or 0 when none
  // is loud.
  const size_t end = static_cast<size_t>(pcm.rend() - loud);
  constexpr size_t kFrame = 320;
  // Rounds up to a whole frame but not past the last whole frame. With 1000 samples and end at
  // 971, the first value is 1280 and the second 960, so the result is 960.
  return std::min((end + kFrame - 1) / kFrame * kFrame, pcm.size() / kFrame * kFrame);
}

std::optional<std::string> sampleSpeechText(const std::filesystem::path& folder, const std::vector<int16_t>& decoded) {
  const auto bytes = platform::readFile(folder / kSpeechSamplesFileName);
  if (!bytes.ok()) return std::nullopt;
  const auto list = platform::parseJSON(platform::ByteView(bytes.value()));
  if (!list.ok() || list.value().type() != platform::Value::Type::Array) return std::nullopt;
  for (size_t i = 0; i < list.value().size(); ++i) {
    const platform::Value& entry = list.value()[i];
    const platform::Value& file = entry["file"];
    const platform::Value& text = entry["text"];
    if (file.type() != platform::Value::Type::String || text.type() != platform::Value::Type::String) continue;
    // Only names inside the folder: the list cannot point the server at other files.
    const std::filesystem::path name(file.asString());
    if (name.empty() || name.has_parent_path() || name.is_absolute()) continue;
    const auto wav = platform::readWavFile(folder / name);
    if (!wav.ok() || wav.value().sampleRate != 16000 || wav.value().channels != 1) continue;
    const size_t speech = speechLengthOfSample(wav.value().samples);
    // A silent sample has length 0 and would match every utterance. The second test keeps the
    // comparison below inside decoded.
    if (speech == 0 || decoded.size() < speech) continue;
    std::vector<int16_t> spoken(wav.value().samples.begin(), wav.value().samples.begin() + static_cast<ptrdiff_t>(speech));
    const std::vector<int16_t> expected = speexRoundTrip(spoken);
    // The size check rejects a round trip that broke off early, whose shorter result could match
    // by its beginning alone.
    if (expected.size() == speech && std::equal(expected.begin(), expected.end(), decoded.begin())) return text.asString();
  }
  return std::nullopt;
}
