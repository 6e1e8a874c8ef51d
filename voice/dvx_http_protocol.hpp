#pragma once
// The speech server's protocol for one recognition session: server time (command 11), session
// and token (command 10), voice packets (command 0) and the result, and the report of the text
// the user chose. HTTP/1.1 POSTs written by hand over one TCP socket: the query string carries the
// arguments, the body a 128-byte header and an AES block (dvx_bin_header.hpp, dvx_aes_block.hpp).
//
// Errors reach the delegate as errors of domain "Recognizer" (codes below); the delegate is not
// owned. The bytes of a reply that has not fully arrived are kept in one carry-over buffer of the
// process, emptied by every error report.
//
// Threads: one recognition at a time; the session's connecting thread, then its sending thread,
// use an object in turn; the report runs on a thread of its own with its own socket.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"
#include "platform/net/blocking_socket.hpp"
#include "voice/dvx_aes_block.hpp"
#include "voice/dvx_bin_header.hpp"

inline constexpr std::string_view kRecognizerErrorDomain = "Recognizer";

enum DVXHttpError : int {
  DVXHttpErrorConnect = 20003,
  DVXHttpErrorNoReply = 20005,
  DVXHttpErrorTransfer = 20006,
  DVXHttpErrorResult = 20007,
  DVXHttpErrorBuildPacket = 20008,
};

enum DVXPackageType : int { DVXPackageFirst = 0, DVXPackageMiddle = 1, DVXPackageLast = 2 };

class DVXHttpDelegate {
 public:
  virtual ~DVXHttpDelegate() = default;
  virtual void uploadTrafficSize(size_t bytes) {}
  virtual void downloadTrafficSize(size_t bytes) {}
  virtual void httpProtocolHasError(const platform::Error& error) {}
};

// The connection of a protocol object: address, port, time-out and the socket.
struct DVXHttpSocket {
  std::string address;
  uint16_t port = 0;
  int64_t timeoutMicros = 60'000'000;
  platform::BlockingSocket socket;
};

class DVXHttpProtocol {
 public:
  static constexpr size_t kReadSize = 1024;
  static constexpr int64_t kTimeoutMicros = 60'000'000;

  // Defaults: source "KXIME_IPHN", the secret, server host and port and the cipher key from the
  // settings (speech_settings.hpp), path "/cloud/cgi-bin/speech_stream".
  DVXHttpProtocol();

  int prepareNetworkEnv();
  int releaseNetworkEnv();
  bool startVoiceRecognition();
  bool requestServerTime();
  bool requestStartSession();
  bool requestNewToken();
  // Sends one packet of Speex data; after a last packet, the assembled result; otherwise, and
  // on any failure, an empty text.
  std::string requestVoiceRecognition(platform::ByteView voiceData, float sampleRate, int packageType,
                                      uint32_t packageSeq);
  std::string getVoiceRecognitionResponse();
  void reportUserSelection(const std::string& text);

  std::string genVerifyString() const;
  int genBinHeader(const binHeaderStruct& header, platform::Data& out) const;
  int genAESResult(platform::Data& out, platform::ByteView data) const;
  int genHTMLReqData(uint16_t command, uint32_t packageSeq, platform::Data& reqData, const std::string& queryArgs) const;
  int genVoiceReqData(uint16_t command, uint32_t packageSeq, platform::Data& reqData, const std::string& queryArgs,
                      platform::ByteView voiceData) const;
  platform::Data createRequestWithArgs(const std::string& args, platform::ByteView data,
                                       std::string_view contentType) const;

  // The argument texts of the four requests and of a voice packet's encrypted part.
  std::string serverTimeArguments() const;
  std::string startSessionArguments() const;
  std::string newTokenArguments() const;
  std::string voiceArguments(uint32_t packageSeq) const;
  std::string extendedVoiceArguments(uint32_t packageSeq, size_t dataLength, float sampleRate, int packageType) const;

  std::string getDeviceType() const;
  std::string getDeviceInfo() const;
  std::string getGUID() const;
  static std::string getDeviceNetworkType();

  bool sendRequest(platform::ByteView request);
  bool sendRequest(platform::ByteView request, platform::BlockingSocket& socket);
  bool receiveResponse(std::vector<platform::Data>& bodies);
  static std::optional<platform::Value> parseResponseToDictionary(platform::ByteView body);
  void handleError(int code);

  const std::string& source() const { return source_; }
  void setSource(std::string source) { source_ = std::move(source); }
  const std::string& secret() const { return secret_; }
  void setSecret(std::string secret) { secret_ = std::move(secret); }
  const std::string& postUrl() const { return postUrl_; }
  void setPostUrl(std::string url) { postUrl_ = std::move(url); }
  const std::string& serverDomain() const { return serverDomain_; }
  void setServerDomain(std::string domain) { serverDomain_ = std::move(domain); }
  const std::string& serverIP() const { return serverIP_; }
  void setServerIP(std::string ip) { serverIP_ = std::move(ip); }
  uint32_t serverPort() const { return serverPort_; }
  void setServerPort(uint32_t port) { serverPort_ = port; }
  uint64_t kxNumber() const { return kxNumber_; }
  void setKxNumber(uint64_t number) { kxNumber_ = number; }
  const DVXCipherKey& cipherKey() const { return cipherKey_; }
  void setCipherKey(DVXCipherKey key) { cipherKey_ = std::move(key); }
  std::shared_ptr<DVXHttpDelegate> getHttpDelegate() const { return httpDelegate_.lock(); }
  void setHttpDelegate(std::weak_ptr<DVXHttpDelegate> delegate) { httpDelegate_ = std::move(delegate); }

  const std::string& serverTime() const { return serverTime_; }
  const std::string& sessionID() const { return sessionID_; }
  const std::string& token() const { return token_; }
  const std::string& voiceID() const { return voiceID_; }

  // The process-wide carry-over of partly received replies.
  static void clearCarryOver();

 private:
  // One command exchange (server time, start session, new token): the first reply's dictionary
  // with "ret" 0, or nothing.
  std::optional<platform::Value> exchangeCommand(uint16_t command, const std::string& arguments);
  binHeaderStruct headerFor(uint16_t command, uint32_t packageSeq) const;

  std::weak_ptr<DVXHttpDelegate> httpDelegate_;
  std::string source_ = "KXIME_IPHN";
  std::string secret_;
  std::string postUrl_ = "/cloud/cgi-bin/speech_stream";
  std::string serverDomain_;
  std::string serverIP_;
  uint32_t serverPort_ = 80;
  uint64_t kxNumber_ = 0;
  DVXCipherKey cipherKey_;
  std::string serverTime_;
  std::string sessionID_;
  std::string token_;
  std::string voiceID_;
  DVXHttpSocket socket_;
};
