#pragma once
// The speech server's side of the voice-input protocol: server time (command 11), sessions and
// tokens (command 10), voice packets (command 0) whose Speex data are decoded per utterance, the
// result of the last packet, and reports of the chosen text. Every request's header, AES block
// and arguments are checked against each other; every length is bounded before it is used.
//
// Replies are JSON: "ret" 0 for success, -603 for an unknown session, -604 for a wrong token,
// -1 for a malformed request, -2 for a failed verification, -3 for an utterance out of order.
//
// Any thread: the sessions are kept under one mutex.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"
#include "service/speech_decoder.hpp"
#include "voice/dvx_aes_block.hpp"

class SpeechService {
 public:
  static constexpr size_t kMaximumSessions = 256;
  static constexpr size_t kMaximumUtteranceSamples = 16000 * 60;
  static constexpr double kTimeToleranceSeconds = 600;

  struct Reply {
    int status = 200;
    platform::Value json;
  };

  // `recordingsFolder` holds the registry of speech_recordings.hpp.
  SpeechService(std::filesystem::path recordingsFolder, DVXCipherKey key, std::string secret);

  // One request: its target ("/cloud/cgi-bin/speech_stream?...") and body.
  Reply answer(std::string_view target, platform::ByteView body, double unixSeconds);

  // The texts users chose, in the order reported (UTF-8).
  std::vector<std::string> reportedTexts() const;

 private:
  struct Utterance {
    std::string voiceID;
    uint32_t nextSeq = 0;
    std::unique_ptr<SpeechDecoder> decoder;
    std::vector<int16_t> samples;
  };
  struct Session {
    std::string token;
    double lastUsed = 0;
    Utterance utterance;
  };
  using Arguments = std::map<std::string, std::string, std::less<>>;

  Reply serverTime(const Arguments& query, double now);
  Reply startSession(const Arguments& query, double now);
  Reply voicePacket(const Arguments& query, std::string_view extended, platform::ByteView voice, uint32_t headerSeq,
                    const std::string& headerSession, const std::string& headerToken, double now);
  Reply report(const Arguments& query);
  platform::Value resultFor(const std::string& voiceID, const std::vector<int16_t>& samples) const;
  std::string newIdentifier();

  std::filesystem::path recordingsFolder_;
  DVXCipherKey key_;
  std::string secret_;
  mutable std::mutex mutex_;
  std::map<std::string, Session> sessions_;
  std::vector<std::string> reported_;
  uint64_t counter_ = 0;
};
