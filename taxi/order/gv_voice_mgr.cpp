/*
 * Records a spoken order into a mono CAF file and plays back that file or the bundled driver
 * sound. While recording, samples gather in recorded_; stopping converts them to kSampleRate and
 * writes the file. Playback decodes a whole file, queues it as one buffer and ends itself through
 * the main queue when that buffer is done. At most one recorder and one player are held, and a
 * null pointer means idle. The callbacks hold the manager weakly, so it must be owned by a
 * shared_ptr.
 */
#include "taxi/order/gv_voice_mgr.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>

#include "platform/audio/audio_session.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "taxi/amr/caf_to_amr.hpp"
#include "voice/microphone_source.hpp"

using namespace platform;

namespace {

// A CAF recording of ours or a 16-bit WAV file, mixed down to mono.
std::optional<WavAudio> readPlayable(const std::string& path) {
  // CAF is tried first and anything it rejects goes to the WAV decoder. CAF samples are taken to
  // be at kSampleRate, the rate writeRecording stores. The result is mono in each case, so the
  // sample count divided by the rate is the length in seconds.
  auto bytes = readFile(path);
  if (!bytes.ok()) return std::nullopt;
  const std::span<const uint8_t> data(bytes->data(), bytes->size());
  if (auto caf = taxiamr::pcm16MonoOfCaf(data)) return WavAudio{GVVoiceMgr::kSampleRate, 1, std::move(*caf)};
  auto wav = decodeWav(ByteView(bytes->data(), bytes->size()));
  if (!wav.ok()) return std::nullopt;
  if (wav->channels != 1) return WavAudio{wav->sampleRate, 1, mixToMono(*wav)};
  return std::move(*wav);
}

// To another rate: whole multiples average their groups (a plain low-pass for 16 kHz to 8 kHz),
// anything else is interpolated.
std::vector<int16_t> resampled(const std::vector<int16_t>& samples, int from, int to) {
  // Equal rates, a rate of zero or less and empty input return the samples unchanged, which also
  // keeps the divisions and size() - 1 below valid.
  if (from == to || from <= 0 || to <= 0 || samples.empty()) return samples;
  std::vector<int16_t> out;
  if (from % to == 0) {
    const size_t group = static_cast<size_t>(from / to);
    out.reserve(samples.size() / group);
    // Only full groups are averaged. From 16000 to 8000 the group is 2, so 10, 20, 30, 40, 50
    // becomes 15, 35 and the last sample is dropped.
    for (size_t i = 0; i + group <= samples.size(); i += group) {
      int64_t sum = 0;
      for (size_t k = 0; k < group; ++k) sum += samples[i + k];
      out.push_back(static_cast<int16_t>(sum / static_cast<int64_t>(group)));
    }
    return out;
  }
  const size_t count = static_cast<size_t>(static_cast<double>(samples.size()) * to / from);
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const double at = static_cast<double>(i) * from / to;
    // The position falls between two input samples, weighted by its fraction. From 8000 to 16000,
    // the input 0, 100 gives positions 0, 0.5, 1 and 1.5, and the output 0, 50, 100, 100. Clamping
    // both indexes to the last sample makes the end repeat instead of reading past it.
    const size_t left = std::min(static_cast<size_t>(at), samples.size() - 1);
    const size_t right = std::min(left + 1, samples.size() - 1);
    const double f = at - static_cast<double>(left);
    out.push_back(static_cast<int16_t>(std::lround(samples[left] * (1 - f) + samples[right] * f)));
  }
  return out;
}

}  // namespace

GVVoiceMgr::GVVoiceMgr() {
  if (auto sound = Bundle::main().pathForResource(kDriverSoundName, kDriverSoundType)) {
    taxiManResponseOrderMusicFileFullName_ = sound->string();
  } else {
    // When the lookup finds nothing, the path is still built by hand, so the member is never left
    // unset; playing it returns false if the file cannot be read.
    taxiManResponseOrderMusicFileFullName_ =
        (Bundle::main().resourcePath() / (std::string(kDriverSoundName) + "." + kDriverSoundType)).string();
  }
}

// A recording still running here is stopped without writeRecording, so its samples are not saved.
GVVoiceMgr::~GVVoiceMgr() {
  if (recorder_) recorder_->stop();
  if (player_) player_->stop(true);
}

std::optional<std::string> GVVoiceMgr::fileFullPath(const std::string& name) {
  const std::filesystem::path documents = Sandbox::documentsDirectory();
  if (documents.empty()) return std::nullopt;
  return (documents / name).string();
}

// Does nothing while a recorder exists. recorder_ is set only after a successful start, so after
// any early return stopRecordVoice has nothing to stop or write.
void GVVoiceMgr::startRecordVoice() {
  if (recorder_) return;
  // The path is fixed here and used again by writeRecording, so a recording ends up in the file it
  // was started for.
  recordingPath_ = voiceFileFullPath();
  if (recordingPath_.empty()) return;
  AudioSession& session = AudioSession::sharedInstance();
  if (!session.setCategory(AudioSessionCategoryPlayAndRecord) || !session.setActive(true)) return;
  (void)removeItem(recordingPath_);  // a file that is not there is what is wanted
  recorded_.clear();
  const AudioInputSource source = inputOverride_ ? *inputOverride_ : microphoneSource();
  // A replayed file plays at its own rate; the recording is brought to 8 kHz when it stops.
  recordedRate_ = kSampleRate;
  if (source.kind == AudioInputSource::Kind::File) {
    auto wav = readWavFile(source.file);
    if (!wav.ok() || wav->sampleRate <= 0) return;
    recordedRate_ = wav->sampleRate;
  }
  std::weak_ptr<GVVoiceMgr> weak = weak_from_this();
  auto recorder = AudioInputQueue::create(recordedRate_, recordedRate_ / 10,
                                          [weak](AudioInputQueue&, std::span<const int16_t> samples) {
                                            auto self = weak.lock();
                                            if (!self) return;
                                            // The limit counts samples at the capture rate, so it
                                            // stays the same in seconds for any source. Taking the
                                            // smaller of size and limit before subtracting keeps
                                            // the unsigned result from wrapping. Once the limit is
                                            // reached, room is 0 and later samples are dropped
                                            // while the recorder keeps running.
                                            const size_t most =
                                                static_cast<size_t>(kMaximumRecordingSeconds * self->recordedRate_);
                                            const size_t room = most - std::min(self->recorded_.size(), most);
                                            const size_t take = std::min(room, samples.size());
                                            self->recorded_.insert(self->recorded_.end(), samples.begin(),
                                                                   samples.begin() + static_cast<std::ptrdiff_t>(take));
                                          },
                                          source);
  if (!recorder->start().ok()) return;
  recorder_ = std::move(recorder);
}

void GVVoiceMgr::stopRecordVoice() {
  if (!recorder_) return;
  // The recorder stops before its samples are converted and cleared.
  recorder_->stop();
  recorder_.reset();
  writeRecording();
}

void GVVoiceMgr::writeRecording() {
  // The samples were captured at recordedRate_, so they are resampled before being labelled as
  // kSampleRate; otherwise a replayed file at another rate would play at the wrong speed. A failed
  // write is only logged.
  const std::vector<uint8_t> file =
      taxiamr::cafFileForPcm16Mono(resampled(recorded_, recordedRate_, kSampleRate), kSampleRate);
  recorded_.clear();
  if (Status written = writeFileAtomically(recordingPath_, ByteView(file.data(), file.size())); !written.ok()) {
    log(LogLevel::Warning, "taxi", "the voice order could not be kept: " + written.error().description);
  }
}

bool GVVoiceMgr::playVoiceFile(const std::string& path) {
  if (path.empty()) return false;
  // The current sound stops before the new file is read, so a false result also leaves the player
  // idle.
  stopPlayVoice();
  std::optional<WavAudio> audio = readPlayable(path);
  if (!audio || audio->sampleRate <= 0) return false;
  std::weak_ptr<GVVoiceMgr> weak = weak_from_this();
  auto player = AudioOutputQueue::create(
      audio->sampleRate,
      [weak](AudioOutputQueue& queue, uint64_t number) {
        auto self = weak.lock();
        // Only the last buffer of the current player counts as the end. A queue that has been
        // replaced no longer matches player_ and cannot report the end of its successor.
        if (!self || self->player_.get() != &queue || number != self->lastBuffer_) return;
        // Not from inside the queue's own callback: the queue goes with the player.
        MainQueue::async([weak] {
          if (auto owner = weak.lock()) owner->audioPlayerDidFinishPlaying(true);
        });
      },
      outputOverride_ ? *outputOverride_ : AudioOutputTarget::automatic());
  player->setVolume(1.0);
  lastBuffer_ = player->enqueueBuffer(audio->samples);
  if (!player->start().ok()) return false;
  player_ = std::move(player);
  return true;
}

bool GVVoiceMgr::startPlayVoice() { return playVoiceFile(voiceFileFullPath()); }

// The player is kept while paused. Starting playback again goes through stopPlayVoice and begins
// the file anew.
bool GVVoiceMgr::pausePlayVoice() {
  if (!player_) return false;
  player_->pause();
  return true;
}

bool GVVoiceMgr::stopPlayVoice() {
  if (!player_) return false;
  // Played-out audio is written to a file sink when the queue stops; what is cut off is dropped.
  player_->stop(true);
  player_.reset();
  return true;
}

bool GVVoiceMgr::startPlayTaxiManResponseOrderVoice() {
  // The desktop has no vibration: the sound alone tells the user.
  return playVoiceFile(taxiManResponseOrderMusicFileFullName_);
}

// Gives the length in seconds, -1 when there is no file and 0 when the file cannot be decoded. For
// example, 12000 samples at 8000 give 1.5.
float GVVoiceMgr::getVoiceTime() const {
  const std::string path = voiceFileFullPath();
  if (path.empty() || !fileExists(path)) return -1;
  std::optional<WavAudio> audio = readPlayable(path);
  if (!audio || audio->sampleRate <= 0) return 0;
  return static_cast<float>(audio->samples.size()) / static_cast<float>(audio->sampleRate);
}

// Reached from the main queue after the last buffer; releasing the player here makes
// pausePlayVoice and stopPlayVoice return false again.
void GVVoiceMgr::audioPlayerDidFinishPlaying(bool) { stopPlayVoice(); }
