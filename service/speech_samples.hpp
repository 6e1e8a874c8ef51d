#pragma once
// The sample utterances the local speech server knows by their sound: "samples.json" in the
// speech folder lists [{"file": "NAME.wav", "text": "candidate,candidate"}, ...], 16 kHz mono
// WAVs beside it (tools/speech_samples makes them). A client records a sample from its start and
// stops some time after the speech ended, so an utterance is a sample when its decoded samples
// equal the sample's own encoding, sample for sample, from the start to the end of the sample's
// speech; what follows (more silence, the zeros of the last packet) does not matter.
//
// Read afresh for every lookup. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::string_view kSpeechSamplesFileName = "samples.json";
// A sample's speech ends at its last sample louder than this.
inline constexpr int kSpeechSampleSilenceLevel = 500;

// The number of leading samples of `pcm` that hold its speech: up to its last loud sample, in
// whole 320-sample frames.
size_t speechLengthOfSample(const std::vector<int16_t>& pcm);
// The text of the sample that `decoded` (an utterance's decoded samples) is, if any.
std::optional<std::string> sampleSpeechText(const std::filesystem::path& folder, const std::vector<int16_t>& decoded);
