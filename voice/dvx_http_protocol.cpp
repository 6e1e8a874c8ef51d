/*
 * Drives a recognition session over one TCP connection: the server time feeds the verification
 * string that opens a session, and the session id and token received then go into the voice
 * packets. A request is built in layers: argument text, binary header with encrypted block, then
 * the HTTP head in front. Commands read their reply at once, while voice packets are sent without
 * reading until the last one, which waits for the result. Received bytes pass through a splitter
 * shared by the process, guarded by a mutex and emptied on errors.
 */
#include "voice/dvx_http_protocol.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "voice/dvx_device_info.hpp"
#include "voice/dvx_http_texts.hpp"
#include "voice/dvx_reply_splitter.hpp"
#include "voice/speech_settings.hpp"

namespace {

// The carry-over of replies that have not fully arrived, shared by every protocol object.
struct CarryOver {
  // Held around each use of the splitter. It is not recursive, so handleError, which clears the
  // splitter, must not be called while it is held.
  std::mutex mutex;
  DVXReplySplitter splitter;
};

CarryOver& carryOver() {
  static CarryOver shared;
  return shared;
}

platform::ByteView bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A value of the server that goes back into a later query string.
bool takeServerToken(const platform::Value& reply, std::string_view key, std::string& into) {
  // `into` changes only when the value is present and passes the check; otherwise the earlier
  // value stays.
  const platform::Value& value = reply[key];
  if (value.isNull()) return false;
  const std::string text = value.asString();
  if (!isSafeServerToken(text)) return false;
  into = text;
  return true;
}

}  // namespace

// Settings are read once, so later changes to them do not reach an existing object. The server IP
// is not set here: setServerIP must be called before connecting.
DVXHttpProtocol::DVXHttpProtocol() {
  const SpeechServerAddress address = speechServerAddress();
  serverDomain_ = address.host;
  serverPort_ = address.port;
  secret_ = speechClientSecret();
  cipherKey_ = speechCipherKey();
}

void DVXHttpProtocol::clearCarryOver() {
  std::lock_guard lock(carryOver().mutex);
  carryOver().splitter.clear();
}

// ---- connection ----

int DVXHttpProtocol::prepareNetworkEnv() {
  socket_.address = serverIP_;
  socket_.port = static_cast<uint16_t>(serverPort_);
  socket_.timeoutMicros = kTimeoutMicros;
  // The full 32-bit port is tested before connecting, because the cast above would turn 65616 into
  // 80.
  if (serverPort_ > 65535 || socket_.socket.connect(serverIP_, socket_.port, kTimeoutMicros) != 0) {
    return DVXHttpErrorConnect;
  }
  // Any failure of the two exchanges returns this one code, even when the delegate has already
  // been told of a transfer error.
  return startVoiceRecognition() ? 0 : DVXHttpErrorNoReply;
}

int DVXHttpProtocol::releaseNetworkEnv() {
  socket_.socket.close();
  return 0;
}

// The time must come first, since the start-session arguments contain it and a verification string
// made from it.
bool DVXHttpProtocol::startVoiceRecognition() { return requestServerTime() && requestStartSession(); }

// ---- texts ----

std::string DVXHttpProtocol::serverTimeArguments() const {
  return joinArguments({{"source", source_}, {"version", "2.0"}, {"cmd", "11"}});
}

std::string DVXHttpProtocol::startSessionArguments() const {
  return joinArguments({{"source", source_},
                        {"version", "2.0"},
                        {"cmd", "10"},
                        {"time", serverTime_},
                        {"veri_str", genVerifyString()}});
}

// The command number is the same as for starting a session; the session id among the arguments is
// what differs.
std::string DVXHttpProtocol::newTokenArguments() const {
  return joinArguments({{"source", source_},
                        {"version", "2.0"},
                        {"cmd", "10"},
                        {"session_id", sessionID_},
                        {"time", serverTime_},
                        {"veri_str", genVerifyString()}});
}

// The user number is cut to its low 32 bits and printed as signed, so 3000000000 becomes
// "-1294967296"; the binary header carries the full 64 bits.
std::string DVXHttpProtocol::voiceArguments(uint32_t packageSeq) const {
  return joinArguments({{"session_id", sessionID_},
                        {"token", token_},
                        {"source", source_},
                        {"seq", std::to_string(packageSeq)},
                        {"version", "2.0"},
                        {"cmd", "0"},
                        {"kx", std::to_string(static_cast<int32_t>(static_cast<uint32_t>(kxNumber_)))}});
}

std::string DVXHttpProtocol::extendedVoiceArguments(uint32_t packageSeq, size_t dataLength, float sampleRate,
                                                    int packageType) const {
  // Six decimals are printed, so 16000 becomes "16000.000000". Even the largest float needs fewer
  // than 50 characters.
  char rate[64];
  std::snprintf(rate, sizeof rate, "%f", static_cast<double>(sampleRate));
  // The encrypted part repeats the arguments of the request line before adding its own. The data
  // length counts the voice bytes before padding and encryption.
  return voiceArguments(packageSeq) + "&" +
         joinArguments({{"voice_id", voiceID_},
                        {"guid", getGUID()},
                        {"data_len", std::to_string(dataLength)},
                        {"samples_per_sec", rate},
                        {"bits_per_sample", "16"},
                        {"device_info", getDeviceInfo()},
                        {"voice_file_type", "4"},
                        {"voice_encode_type", "4"},
                        {"result_type", "1"},
                        {"max_result_count", "5"},
                        {"sr_seq", std::to_string(packageSeq)},
                        {"type", std::to_string(packageType)}});
}

std::string DVXHttpProtocol::genVerifyString() const { return ::genVerifyString(source_, secret_, serverTime_); }

// The leading :: reaches the free function; without it the member would call itself endlessly.
std::string DVXHttpProtocol::getDeviceType() const { return ::getDeviceType(); }
std::string DVXHttpProtocol::getDeviceInfo() const { return getDeviceType() + "," + getDeviceNetworkType(); }
std::string DVXHttpProtocol::getGUID() const { return ::getGUID(); }
std::string DVXHttpProtocol::getDeviceNetworkType() { return ::getDeviceNetworkType(); }

// ---- bodies and requests ----

binHeaderStruct DVXHttpProtocol::headerFor(uint16_t command, uint32_t packageSeq) const {
  // The values are matched by position, so their order must follow binHeaderStruct. Before a
  // session starts, id and token are empty and their fields go out as zeros.
  return {sessionID_, token_, source_, packageSeq, command, kxNumber_};
}

int DVXHttpProtocol::genBinHeader(const binHeaderStruct& header, platform::Data& out) const {
  appendBinHeader(header, out);
  return 0;
}

int DVXHttpProtocol::genAESResult(platform::Data& out, platform::ByteView data) const {
  return appendAESBlock(cipherKey_, data, out);
}

int DVXHttpProtocol::genHTMLReqData(uint16_t command, uint32_t packageSeq, platform::Data& reqData,
                                    const std::string& queryArgs) const {
  // The header is appended before the encryption can fail, so after a non-zero result reqData
  // holds a header without a block and must be dropped, as the callers do.
  genBinHeader(headerFor(command, packageSeq), reqData);
  return genAESResult(reqData, bytesOf(queryArgs));
}

int DVXHttpProtocol::genVoiceReqData(uint16_t command, uint32_t packageSeq, platform::Data& reqData,
                                     const std::string& queryArgs, platform::ByteView voiceData) const {
  platform::Data plain(queryArgs.begin(), queryArgs.end());
  // The zero byte separates the argument text from the binary voice data. Text, separator and
  // voice together may take at most 40959 bytes, or the encryption returns -1.
  plain.push_back(0);
  plain.insert(plain.end(), voiceData.begin(), voiceData.end());
  genBinHeader(headerFor(command, packageSeq), reqData);
  return genAESResult(reqData, plain);
}

platform::Data DVXHttpProtocol::createRequestWithArgs(const std::string& args, platform::ByteView data,
                                                      std::string_view contentType) const {
  const std::string head = requestHead(postUrl_, args, serverDomain_, data.size(), contentType);
  platform::Data request(head.begin(), head.end());
  request.insert(request.end(), data.begin(), data.end());
  return request;
}

// ---- transfer ----

bool DVXHttpProtocol::sendRequest(platform::ByteView request) { return sendRequest(request, socket_.socket); }

bool DVXHttpProtocol::sendRequest(platform::ByteView request, platform::BlockingSocket& socket) {
  if (!socket.sendAll(request, kReadSize)) return false;
  // Traffic is counted after the whole request has gone out, HTTP head included; a failed send
  // reports nothing.
  if (auto delegate = getHttpDelegate()) delegate->uploadTrafficSize(request.size());
  return true;
}

bool DVXHttpProtocol::receiveResponse(std::vector<platform::Data>& bodies) {
  uint8_t buffer[kReadSize];
  // One call makes one read of at most 1024 bytes, so success can still leave `bodies` empty while
  // a reply is incomplete.
  const ssize_t received = socket_.socket.readOnce(buffer, sizeof buffer);
  if (received <= 0) return false;
  if (auto delegate = getHttpDelegate()) delegate->downloadTrafficSize(static_cast<size_t>(received));
  std::lock_guard lock(carryOver().mutex);
  return carryOver().splitter.split(platform::ByteView(buffer, static_cast<size_t>(received)), bodies);
}

std::optional<platform::Value> DVXHttpProtocol::parseResponseToDictionary(platform::ByteView body) {
  // The JSON text ends at the first zero byte, or at the end of the body when there is none.
  const auto end = std::find(body.begin(), body.end(), uint8_t{0});
  const auto parsed = platform::parseJSON(body.first(static_cast<size_t>(end - body.begin())));
  if (!parsed.ok() || parsed.value().type() != platform::Value::Type::Dictionary) return std::nullopt;
  return parsed.value();
}

void DVXHttpProtocol::handleError(int code) {
  // Leftover bytes of a broken reply would otherwise be joined to the start of the next one. This
  // happens before the delegate is told.
  clearCarryOver();
  if (auto delegate = getHttpDelegate()) {
    delegate->httpProtocolHasError(platform::Error{std::string(kRecognizerErrorDomain), code, {}, {}});
  }
}

// ---- commands ----

std::optional<platform::Value> DVXHttpProtocol::exchangeCommand(uint16_t command, const std::string& arguments) {
  platform::Data body;
  if (genHTMLReqData(command, 0, body, arguments) != 0) return std::nullopt;
  const platform::Data request = createRequestWithArgs(arguments, body, "text/html");
  std::vector<platform::Data> bodies;
  // Send and read failures are reported to the delegate here. A reply refused further down through
  // its "ret" is not: the caller just gets nothing.
  if (!sendRequest(request) || !receiveResponse(bodies)) {
    handleError(DVXHttpErrorTransfer);
    return std::nullopt;
  }
  if (bodies.empty()) {
    handleError(DVXHttpErrorNoReply);
    return std::nullopt;
  }
  auto reply = parseResponseToDictionary(bodies.front());
  if (!reply || !(*reply).contains("ret") || (*reply)["ret"].asInt(-1) != 0) return std::nullopt;
  return reply;
}

bool DVXHttpProtocol::requestServerTime() {
  const auto reply = exchangeCommand(DVXCommandServerTime, serverTimeArguments());
  return reply && takeServerToken(*reply, "time", serverTime_);
}

bool DVXHttpProtocol::requestStartSession() {
  const auto reply = exchangeCommand(DVXCommandStartSession, startSessionArguments());
  if (!reply) return false;
  // Both values are taken into locals first, so session id and token are replaced together or not
  // at all.
  std::string session;
  std::string token;
  if (!takeServerToken(*reply, "session_id", session) || !takeServerToken(*reply, "token", token)) return false;
  sessionID_ = session;
  token_ = token;
  return true;
}

bool DVXHttpProtocol::requestNewToken() {
  // The verification string depends on the time, so a fresh one is fetched first. The session id
  // is kept and just the token is replaced.
  if (!requestServerTime()) return false;
  const auto reply = exchangeCommand(DVXCommandStartSession, newTokenArguments());
  return reply && takeServerToken(*reply, "token", token_);
}

std::string DVXHttpProtocol::requestVoiceRecognition(platform::ByteView voiceData, float sampleRate, int packageType,
                                                     uint32_t packageSeq) {
  if (packageType == DVXPackageFirst) {
    // The id is the wall clock in whole seconds: 1700000000.9 gives "1700000000". Negative times
    // are raised to 0, as converting them to unsigned is undefined. Later packets keep this id, by
    // which the result is recognised.
    voiceID_ = std::to_string(static_cast<uint64_t>(std::max(0.0, platform::Clock::current()->wallTime())));
  }
  const std::string query = voiceArguments(packageSeq);
  const std::string extended = extendedVoiceArguments(packageSeq, voiceData.size(), sampleRate, packageType);
  platform::Data body;
  if (genVoiceReqData(DVXCommandVoicePacket, packageSeq, body, extended, voiceData) != 0) {
    handleError(DVXHttpErrorBuildPacket);
    return {};
  }
  if (!sendRequest(createRequestWithArgs(query, body, "text/html"))) {
    handleError(DVXHttpErrorTransfer);
    return {};
  }
  // Replies to earlier packets are not read when those are sent, so the wait after the last packet
  // may meet them first.
  return packageType == DVXPackageLast ? getVoiceRecognitionResponse() : std::string();
}

std::string DVXHttpProtocol::getVoiceRecognitionResponse() {
  // An empty read result just leads to another read. The loop ends with the matching result, an
  // error reply or a failed read.
  while (true) {
    std::vector<platform::Data> bodies;
    if (!receiveResponse(bodies)) {
      handleError(DVXHttpErrorTransfer);
      return {};
    }
    for (const platform::Data& body : bodies) {
      const auto reply = parseResponseToDictionary(body);
      // A reply that does not parse carries no "ret" of 0: waiting on would only wait for the
      // socket's time-out.
      if (!reply) {
        handleError(DVXHttpErrorResult);
        return {};
      }
      const int64_t ret = (*reply)["ret"].asInt(-1);
      if (ret == -604) {
        requestServerTime();
        requestNewToken();
      } else if (ret == -603) {
        requestServerTime();
        requestStartSession();
      } else if (ret != 0) {
        handleError(DVXHttpErrorResult);
        return {};
      } else if ((*reply).contains("res") && (*reply)["voice_id"].asString() == voiceID_) {
        return assembleResult((*reply)["res"]);
      }
    }
  }
}

void DVXHttpProtocol::reportUserSelection(const std::string& text) {
  // The text stands unchanged in the request line: one that would break the line is not sent.
  if (text.empty() || voiceID_.empty() || !isSafeRequestText(text)) return;
  const std::string args = joinArguments({{"voiceid", voiceID_}, {"source", source_}, {"text", text}});
  std::string path = postUrl_;
  // The 13 is the length of "speech_stream": "/cloud/cgi-bin/speech_stream" becomes
  // "/cloud/cgi-bin/report". A path without that word is used unchanged.
  if (const size_t at = path.find("speech_stream"); at != std::string::npos) path.replace(at, 13, "report");
  const std::string head = requestHead(path, args, serverDomain_, 0, "application/octet-stream");
  // The whole head is converted, which alters just the user's text, as ASCII characters keep their
  // bytes in GB18030.
  const auto encoded = platform::encodeText(head, platform::TextEncoding::GB18030);
  if (!encoded.ok()) return;
  // A separate socket keeps the report out of the session's connection. Failures stay silent:
  // handleError would empty the shared carry-over that a running recognition may need.
  platform::BlockingSocket socket;
  if (socket.connect(serverIP_, static_cast<uint16_t>(serverPort_), kTimeoutMicros) != 0) return;
  socket.sendAll(encoded.value(), kReadSize);
  socket.close();
}
