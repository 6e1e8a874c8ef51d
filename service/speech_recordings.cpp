/*
 * Stores and looks up texts in a JSON dictionary keyed by the checksum of a recording's samples.
 * Registering first sends the recording through speexRoundTrip(), so the stored key belongs to the
 * samples as decoded and a lookup can hash an utterance's decoded packets directly.
 */
#include "service/speech_recordings.hpp"

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "service/speech_decoder.hpp"
#include "voice/dvx_http_texts.hpp"

namespace {

// A file that is missing or not a dictionary counts as an empty registry, so the first
// registration needs no file.
platform::Value readRegistry(const std::filesystem::path& folder) {
  const auto bytes = platform::readFile(folder / kSpeechRecordingsFileName);
  if (!bytes.ok()) return platform::Value::dictionary();
  auto parsed = platform::parseJSON(platform::ByteView(bytes.value()));
  if (!parsed.ok() || parsed.value().type() != platform::Value::Type::Dictionary) return platform::Value::dictionary();
  return parsed.value();
}

}  // namespace

std::string checksumOfSamples(const std::vector<int16_t>& samples) {
  // Each sample is hashed as two bytes in memory order: 320 samples make 640 bytes.
  return md5Hex(platform::ByteView(reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2));
}

std::optional<std::string> registeredSpeechText(const std::filesystem::path& folder,
                                                const std::vector<int16_t>& decoded) {
  const platform::Value registry = readRegistry(folder);
  const platform::Value& text = registry[checksumOfSamples(decoded)];
  // This test also covers a checksum that is not registered.
  if (text.type() != platform::Value::Type::String) return std::nullopt;
  return text.asString();
}

platform::Status registerSpeechRecording(const std::filesystem::path& folder, const std::vector<int16_t>& pcm,
                                         const std::string& text) {
  platform::Value registry = readRegistry(folder);
  registry.set(checksumOfSamples(speexRoundTrip(pcm)), text);
  // A folder that cannot be made is not reported here; the caller gets the status of the write
  // below.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const auto json = platform::writeJSON(registry);
  if (!json.ok()) return json.error();
  return platform::writeFileAtomically(folder / kSpeechRecordingsFileName, std::string_view(json.value()));
}
