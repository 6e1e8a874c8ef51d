#pragma once
// The recordings the local speech server knows: no recogniser for Mandarin is packaged here, so
// the server answers the text registered for a recording, found by the MD5 checksum of the
// samples its voice packets decode to. The registry is "recordings.json" in the service's speech
// folder: { "<checksum>": "candidate,candidate", ... }, read afresh for every lookup so that a
// recording registered while the service runs is known at once.
//
// Any thread; registering writes the file atomically.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.hpp"

inline constexpr std::string_view kSpeechRecordingsFileName = "recordings.json";

std::string checksumOfSamples(const std::vector<int16_t>& samples);

// The registered text of decoded samples, if any.
std::optional<std::string> registeredSpeechText(const std::filesystem::path& folder,
                                                const std::vector<int16_t>& decoded);
// Registers the text for a recording of 16 kHz PCM (what the client records and encodes).
platform::Status registerSpeechRecording(const std::filesystem::path& folder, const std::vector<int16_t>& pcm,
                                         const std::string& text);
