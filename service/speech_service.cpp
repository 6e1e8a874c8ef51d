/*
 * Answers voice-input requests and keeps the sessions, the utterance in progress in each, and the
 * reported texts. answer() parses the query, takes the mutex and passes reports straight on; for
 * the stream paths it first checks and decrypts the binary body, then chooses by command. A client
 * starts a session to get an id and a token, and sends them with each numbered voice packet.
 * Samples gather in the session until the last packet, when resultFor() looks up their text.
 */
#include "service/speech_service.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/foundation/text_encoding.hpp"
#include "service/service_request.hpp"
#include "service/speech_recordings.hpp"
#include "service/speech_samples.hpp"
#include "voice/dvx_bin_header.hpp"
#include "voice/dvx_http_texts.hpp"

namespace {

constexpr std::string_view kStreamPath = "/cloud/cgi-bin/speech_stream";
constexpr std::string_view kReportPath = "/cloud/cgi-bin/report";
// The map's voice search speaks to its own path of the same server.
constexpr std::string_view kMapStreamPath = "/cloud/vurn_map/speech_stream";
constexpr std::string_view kMapReportPath = "/cloud/vurn_map/report";

// Failures such as an unknown session still travel as HTTP 200 with their code in "ret"; a
// malformed request is answered with status 400.
SpeechService::Reply ret(int code) { return {200, platform::Value::dictionary({{"ret", code}})}; }
SpeechService::Reply malformed() { return {400, platform::Value::dictionary({{"ret", -1}})}; }

// "k=v&k=v", values unchanged; nothing for a pair without "=" or a key given twice.
std::optional<std::map<std::string, std::string, std::less<>>> parseArguments(std::string_view text) {
  // Empty text gives an empty map, not a failure. "a=1&" is accepted, "a=1&&b=2" is not because
  // its middle pair is empty, and "a=b=c" gives the value "b=c", since the first "=" divides the
  // pair.
  std::map<std::string, std::string, std::less<>> arguments;
  while (!text.empty()) {
    const size_t end = text.find('&');
    const std::string_view pair = text.substr(0, end);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    if (!arguments.emplace(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1))).second) {
      return std::nullopt;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return arguments;
}

// The pointer leads into the map itself, so it is good only while the map lives. Null means the
// key was not given, which differs from a key with an empty value.
const std::string* valueOf(const std::map<std::string, std::string, std::less<>>& arguments, std::string_view key) {
  const auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &found->second;
}

// Empty pieces are dropped: "a,,b" gives two words and an empty text gives none.
platform::Value wordsOf(const std::string& text) {
  platform::Value words = platform::Value::array();
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!word.empty()) words.push(platform::Value::dictionary({{"text", word}}));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return words;
}

}  // namespace

SpeechService::SpeechService(std::filesystem::path recordingsFolder, DVXCipherKey key, std::string secret)
    : recordingsFolder_(std::move(recordingsFolder)), key_(std::move(key)), secret_(std::move(secret)) {}

std::vector<std::string> SpeechService::reportedTexts() const {
  std::lock_guard lock(mutex_);
  return reported_;
}

std::string SpeechService::newIdentifier() {
  static thread_local std::mt19937_64 random(std::random_device{}());
  // Two numbers of 16 hex digits and the closing zero fill the 33 characters exactly. The
  // generator belongs to its thread, but counter_ is shared, so the caller must hold mutex_.
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(random() ^ ++counter_));
  return text;
}

SpeechService::Reply SpeechService::answer(std::string_view target, platform::ByteView body, double unixSeconds) {
  const size_t mark = target.find('?');
  const std::string_view path = target.substr(0, mark);
  const std::string_view queryText = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
  const auto query = parseArguments(queryText);
  if (!query) return malformed();
  // Held to the end of the request, decoding and file lookups included. The handlers count on it
  // and must not lock it again: std::mutex is not recursive, so calling reportedTexts() from one
  // of them would deadlock.
  std::lock_guard lock(mutex_);
  if (path == kReportPath || path == kMapReportPath) return report(*query);
  if (path != kStreamPath && path != kMapStreamPath) return {404, platform::Value::dictionary({{"ret", -1}})};

  const auto header = parseBinHeader(body);
  // The body is cut and decrypted only once its header has parsed. A plain text therefore implies
  // a header, which is why the next test may read header->command after checking plain alone.
  const auto plain = header ? decryptAESBlock(key_, body.subspan(kBinHeaderSize)) : std::nullopt;
  const std::string* command = valueOf(*query, "cmd");
  if (!plain || !command || *command != std::to_string(header->command)) return malformed();
  if (header->command == DVXCommandVoicePacket) {
    // A voice packet's plain text is an argument text, a zero byte and the Speex data. With 40
    // characters of text the zero is at 40 and the voice starts at 41. The voice may be empty; it
    // is a view into plain, which outlives the call.
    const auto zero = std::find(plain->begin(), plain->end(), uint8_t{0});
    if (zero == plain->end()) return malformed();
    const std::string extended(plain->begin(), zero);
    const platform::ByteView voice(&*zero + 1, static_cast<size_t>(plain->end() - zero - 1));
    return voicePacket(*query, extended, voice, header->packageSeq, header->sessionID, header->token, unixSeconds);
  }
  // Commands 11 and 10 encrypt their argument text itself.
  if (std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()) != queryText) return malformed();
  if (header->command == DVXCommandServerTime) return serverTime(*query, unixSeconds);
  if (header->command == DVXCommandStartSession) return startSession(*query, unixSeconds);
  return malformed();
}

SpeechService::Reply SpeechService::serverTime(const Arguments& query, double now) {
  if (!valueOf(query, "source")) return malformed();
  Reply reply = ret(0);
  // Whole seconds with the fraction cut off, so 100.9 becomes "100". startSession() reads its
  // "time" argument in the same unit.
  reply.json.set("time", std::to_string(static_cast<int64_t>(now)));
  return reply;
}

SpeechService::Reply SpeechService::startSession(const Arguments& query, double now) {
  const std::string* source = valueOf(query, "source");
  const std::string* time = valueOf(query, "time");
  const std::string* verify = valueOf(query, "veri_str");
  if (!source || !time || !verify) return malformed();
  const auto issued = parseDecimal(*time, 0, INT64_MAX / 2);
  // The time may lie 600 seconds to either side: one of 1000 is accepted from 400 to 1600. The
  // verification uses the text as it arrived, not the parsed number, so a different spelling of
  // the same number gives a different input.
  if (!issued || std::abs(now - static_cast<double>(*issued)) > kTimeToleranceSeconds ||
      *verify != genVerifyString(*source, secret_, *time)) {
    return ret(-2);
  }
  Reply reply = ret(0);
  // Naming an existing session renews only its token. An utterance in progress stays, and packets
  // that still carry the old token get -604.
  if (const std::string* sessionID = valueOf(query, "session_id")) {
    const auto session = sessions_.find(*sessionID);
    if (session == sessions_.end()) return ret(-603);
    session->second.token = newIdentifier();
    session->second.lastUsed = now;
    reply.json.set("token", session->second.token);
    return reply;
  }
  // At the cap, the session unused for longest gives up its place; its client gets -603 from then
  // on and has to start anew.
  if (sessions_.size() >= kMaximumSessions) {
    auto oldest = sessions_.begin();
    for (auto i = sessions_.begin(); i != sessions_.end(); ++i) {
      if (i->second.lastUsed < oldest->second.lastUsed) oldest = i;
    }
    sessions_.erase(oldest);
  }
  const std::string id = newIdentifier();
  Session& session = sessions_[id];
  session.token = newIdentifier();
  session.lastUsed = now;
  reply.json.set("session_id", id);
  reply.json.set("token", session.token);
  return reply;
}

SpeechService::Reply SpeechService::voicePacket(const Arguments& query, std::string_view extendedText,
                                                platform::ByteView voice, uint32_t headerSeq,
                                                const std::string& headerSession, const std::string& headerToken,
                                                double now) {
  const auto extended = parseArguments(extendedText);
  const std::string* sessionID = valueOf(query, "session_id");
  const std::string* token = valueOf(query, "token");
  const std::string* seqText = valueOf(query, "seq");
  // The id and token arrive twice, in the query and in the binary header, and both copies must
  // agree before the session is looked up.
  if (!extended || !sessionID || !token || !seqText || *sessionID != headerSession || *token != headerToken) {
    return malformed();
  }
  const auto session = sessions_.find(*sessionID);
  if (session == sessions_.end()) return ret(-603);
  if (session->second.token != *token) return ret(-604);
  const std::string* voiceID = valueOf(*extended, "voice_id");
  const std::string* dataLength = valueOf(*extended, "data_len");
  const std::string* typeText = valueOf(*extended, "type");
  const std::string* srSeq = valueOf(*extended, "sr_seq");
  const auto seq = parseDecimal(*seqText, 0, UINT32_MAX);
  const auto length = dataLength ? parseDecimal(*dataLength, 0, static_cast<int64_t>(kAESBlockMaximumSize)) : std::nullopt;
  const auto type = typeText ? parseDecimal(*typeText, 0, 2) : std::nullopt;
  // "sr_seq" is compared as text, so "07" does not equal "7". Since *seq was parsed with
  // UINT32_MAX as its bound, the cast to 32 bits loses nothing.
  if (!voiceID || voiceID->empty() || voiceID->size() > 32 || !seq || !length || !type || !srSeq ||
      *srSeq != *seqText || static_cast<uint32_t>(*seq) != headerSeq || static_cast<size_t>(*length) != voice.size()) {
    return malformed();
  }
  // This comes before the order checks, so a packet answered with -3 still counts as use of the
  // session.
  session->second.lastUsed = now;
  Utterance& utterance = session->second.utterance;
  // Type 0 opens an utterance and discards an unfinished one, and type 2 closes it. A type 2
  // packet cannot open one, so the shortest utterance takes two packets.
  if (*type == 0) {
    utterance = Utterance{*voiceID, 0, std::make_unique<SpeechDecoder>(), {}};
  } else if (!utterance.decoder || utterance.voiceID != *voiceID) {
    return ret(-3);
  }
  // Numbers start at 0 and rise by one. The room is worked out before decoding: if a frame had 70
  // bytes, 700 bytes would add 10 * 320 = 3200 samples towards the limit of 960000. The max()
  // avoids a division by zero when the frame size is unknown; decode() then refuses the packet.
  if (static_cast<uint32_t>(*seq) != utterance.nextSeq ||
      utterance.samples.size() + voice.size() / std::max<size_t>(1, SpeechDecoder::frameBytes()) * 320 > kMaximumUtteranceSamples ||
      !utterance.decoder->decode(voice, utterance.samples)) {
    // With the decoder gone, further packets of this utterance also get -3 until a type 0 packet
    // opens a new one.
    utterance = Utterance{};
    return ret(-3);
  }
  ++utterance.nextSeq;
  if (*type != 2) return ret(0);
  Reply reply = ret(0);
  reply.json.set("voice_id", utterance.voiceID);
  reply.json.set("res", resultFor(utterance.voiceID, utterance.samples));
  // Cleared only now, because the reply above still reads the id and the samples.
  utterance = Utterance{};
  return reply;
}

platform::Value SpeechService::resultFor(const std::string& voiceID, const std::vector<int16_t>& samples) const {
  // The checksum lookup goes first: it needs one hash, while the sample search may read and encode
  // many WAV files. An utterance that neither knows still succeeds, with "sentence_size" "0" and
  // no sentences.
  auto text = registeredSpeechText(recordingsFolder_, samples);
  if (!text) text = sampleSpeechText(recordingsFolder_, samples);
  platform::Value sentences = platform::Value::array();
  if (text) {
    const platform::Value words = wordsOf(*text);
    // Sizes are sent as strings. The text "a,b" becomes one sentence of one group whose
    // "word_size" is "2".
    const platform::Value group = platform::Value::dictionary({{"word_size", std::to_string(words.size())}, {"word", words}});
    sentences.push(platform::Value::dictionary(
        {{"group_size", "1"}, {"group", platform::Value::array({group})}}));
  }
  return platform::Value::dictionary({{"sentence_size", std::to_string(sentences.size())}, {"sentence", sentences}});
}

SpeechService::Reply SpeechService::report(const Arguments& query) {
  const std::string* voiceID = valueOf(query, "voiceid");
  const std::string* text = valueOf(query, "text");
  if (!voiceID || !text) return malformed();
  const auto decoded = platform::decodeText(
      platform::ByteView(reinterpret_cast<const uint8_t*>(text->data()), text->size()), platform::TextEncoding::GB18030);
  if (!decoded.ok()) return malformed();
  // The list stops growing at 1000 texts; later reports are still answered with 0.
  if (reported_.size() < 1000) reported_.push_back(decoded.value());
  return ret(0);
}
