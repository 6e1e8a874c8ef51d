#pragma once
// GVVoiceMgr: the voice order's recorder and player, and the sound that says a driver took the
// order. It records 8 kHz mono 16-bit linear PCM from the microphone source into "taxivoice.caf"
// in Documents (kept in memory while recording and written whole, atomically, when it stops, so
// a killed recording leaves the previous file or none), and plays CAF or WAV files. A WAV file
// given as the microphone (--microphone) is replayed at its own rate and brought to 8 kHz.
//
// Failures are silent, as the taxi screens expect: a recording that cannot start does not start;
// playing answers NO. Main thread only (the audio queues call back on the main run loop).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_input_queue.hpp"
#include "platform/audio/audio_output_queue.hpp"

class GVVoiceMgr : public std::enable_shared_from_this<GVVoiceMgr> {
 public:
  static constexpr int kSampleRate = 8000;
  static constexpr int kSamplesPerBuffer = 800;  // 0.1 s
  // A hold-to-talk order is short; a forgotten button stops growing the recording here.
  static constexpr double kMaximumRecordingSeconds = 120;
  static inline const char* const kVoiceFileName = "taxivoice.caf";
  static inline const char* const kDriverSoundName = "taximan_responseorder_voice";
  static inline const char* const kDriverSoundType = "wav";

  GVVoiceMgr();
  ~GVVoiceMgr();
  GVVoiceMgr(const GVVoiceMgr&) = delete;
  GVVoiceMgr& operator=(const GVVoiceMgr&) = delete;

  // Documents joined with `name`; nothing when there is no Documents folder.
  static std::optional<std::string> fileFullPath(const std::string& name);

  void startRecordVoice();
  void stopRecordVoice();
  bool isRecording() const { return recorder_ != nullptr; }
  bool isPlaying() const { return player_ != nullptr; }

  bool playVoiceFile(const std::string& path);
  bool startPlayVoice();
  bool pausePlayVoice();
  bool stopPlayVoice();
  bool startPlayTaxiManResponseOrderVoice();
  // Seconds of audio in the voice order file; -1 when there is none.
  float getVoiceTime() const;

  // The end of a playback (it played out, or the device failed).
  void audioPlayerDidFinishPlaying(bool successfully);

  // The recording in the current sandbox's Documents, looked up at each use: the file follows the
  // sandbox rather than the folder that was current when the manager was made.
  std::string voiceFileFullPath() const { return fileFullPath(kVoiceFileName).value_or(""); }
  const std::string& taxiManResponseOrderMusicFileFullName() const { return taxiManResponseOrderMusicFileFullName_; }

  // Where the recorder and the player go (tests: a WAV file in, a WAV file out).
  void setInputSourceForTesting(std::optional<platform::AudioInputSource> source) { inputOverride_ = std::move(source); }
  void setOutputTargetForTesting(std::optional<platform::AudioOutputTarget> target) { outputOverride_ = std::move(target); }

 private:
  void writeRecording();

  std::string recordingPath_;  // where the running recording goes
  std::string taxiManResponseOrderMusicFileFullName_;
  std::shared_ptr<platform::AudioInputQueue> recorder_;
  std::vector<int16_t> recorded_;
  int recordedRate_ = kSampleRate;
  std::shared_ptr<platform::AudioOutputQueue> player_;
  uint64_t lastBuffer_ = 0;
  std::optional<platform::AudioInputSource> inputOverride_;
  std::optional<platform::AudioOutputTarget> outputOverride_;
};
