// The local speech server's refusals: requests whose header, AES block and arguments disagree,
// sessions and tokens it does not know, and raw bytes that are not its HTTP; and clients that hold
// its port idle or sending slowly while another asks.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "service/speech_listener.hpp"
#include "service/speech_service.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/loopback_exchange.hpp"
#include "tests/support/temporary_folder.hpp"
#include "voice/dvx_bin_header.hpp"
#include "voice/dvx_http_texts.hpp"

namespace {

// The service is built with this key and the requests are encrypted with it, so a refusal in the
// cases below comes from the fault put there on purpose.
const DVXCipherKey kKey{"0123456789abc", 9};
const std::string kSecret = "0badf00d";
// The tests pass this time in as the current one, which keeps the checks on request age
// independent of the real clock.
constexpr double kNow = 1797207300;

// A request body is the plain header followed by the encrypted arguments. The command goes into
// the header separately from the text, so a test can make the two disagree.
platform::Data body(uint16_t command, const std::string& plain, const std::string& session = {},
                    const std::string& token = {}, uint32_t seq = 0) {
  platform::Data bytes;
  appendBinHeader({session, token, "VURN_MAP", seq, command, 0}, bytes);
  appendAESBlock(kKey, platform::ByteView(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), bytes);
  return bytes;
}

// The verify string is computed from the source, the secret and the same time that the text
// states. It comes last, so a character appended to the result spoils only that string.
std::string startArguments(const std::string& time) {
  return "source=VURN_MAP&version=2.0&cmd=10&time=" + time + "&veri_str=" + genVerifyString("VURN_MAP", kSecret, time);
}

// Every test gets a fresh service, so sessions opened in one are unknown in the next. The folder
// is declared before the service because members are built in order and destroyed in reverse: the
// folder exists for as long as the service does.
class SpeechServer : public ::testing::Test {
 protected:
  SpeechService::Reply ask(uint16_t command, const std::string& query, const std::string& plain) {
    return service_.answer("/cloud/cgi-bin/speech_stream?" + query, body(command, plain), kNow);
  }
  testsupport::TemporaryFolder folder_;
  SpeechService service_{folder_.path(), kKey, kSecret};
};

TEST_F(SpeechServer, RequestsThatDisagreeOrLie) {
  const std::string time = std::to_string(static_cast<int64_t>(kNow));
  const std::string timeQuery = "source=VURN_MAP&version=2.0&cmd=11";
  struct Case {
    const char* what;
    SpeechService::Reply reply;
    int ret;
  };
  // The requests run in order while the table is being filled, and the replies are judged
  // afterwards. Parts that disagree give -1, a failed verification -2 and an unknown session -603.
  // The repeated key appears in both query and block, so the repetition is the only fault. The
  // stale request likewise has a verify string that fits its old time, which leaves its age as the
  // reason for refusal.
  const Case cases[] = {
      {"server time", ask(DVXCommandServerTime, timeQuery, timeQuery), 0},
      {"the block differs from the query", ask(DVXCommandServerTime, timeQuery, timeQuery + "&x=1"), -1},
      {"the header's command differs", ask(DVXCommandStartSession, timeQuery, timeQuery), -1},
      {"a key twice", ask(DVXCommandServerTime, timeQuery + "&cmd=11", timeQuery + "&cmd=11"), -1},
      {"another key", service_.answer("/cloud/cgi-bin/speech_stream?" + timeQuery,
                                      [&] {
                                        // Built by hand because body() encrypts with the service's
                                        // own key.
                                        platform::Data bytes;
                                        appendBinHeader({{}, {}, "VURN_MAP", 0, DVXCommandServerTime, 0}, bytes);
                                        appendAESBlock({"another-key!!", 9},
                                                       platform::ByteView(reinterpret_cast<const uint8_t*>(timeQuery.data()), timeQuery.size()),
                                                       bytes);
                                        return bytes;
                                      }(),
                                      kNow),
       -1},
      {"no header", service_.answer("/cloud/cgi-bin/speech_stream?" + timeQuery, platform::Data(100, 0x10), kNow), -1},
      {"a wrong verify string", ask(DVXCommandStartSession, startArguments(time) + "0", startArguments(time) + "0"), -2},
      {"a stale time", ask(DVXCommandStartSession, startArguments("1000"), startArguments("1000")), -2},
      {"a new token for an unknown session",
       ask(DVXCommandStartSession, "source=VURN_MAP&version=2.0&cmd=10&session_id=nope&time=" + time + "&veri_str=" +
                                       genVerifyString("VURN_MAP", kSecret, time),
           "source=VURN_MAP&version=2.0&cmd=10&session_id=nope&time=" + time + "&veri_str=" +
               genVerifyString("VURN_MAP", kSecret, time)),
       -603},
      {"another path", service_.answer("/cgi-bin/x?" + timeQuery, body(DVXCommandServerTime, timeQuery), kNow), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reply.json["ret"].asInt(99), c.ret) << c.what;
}

TEST_F(SpeechServer, VoicePacketsOfUnknownSessionsTokensAndLengths) {
  const std::string time = std::to_string(static_cast<int64_t>(kNow));
  const auto started = ask(DVXCommandStartSession, startArguments(time), startArguments(time));
  // The packets below need the session and token from this reply, so the test stops here if the
  // session did not open.
  ASSERT_EQ(started.json["ret"].asInt(), 0);
  const std::string session = started.json["session_id"].asString();
  const std::string token = started.json["token"].asString();
  auto packet = [&](const std::string& sessionID, const std::string& tokenText, const std::string& dataLength,
                    int type, uint32_t seq, platform::Data speex) {
    // The same arguments stand in the clear in the query and again inside the encrypted block,
    // where the voice fields are added.
    const std::string query = "session_id=" + sessionID + "&token=" + tokenText + "&source=VURN_MAP&seq=" +
                              std::to_string(seq) + "&version=2.0&cmd=0&kx=0";
    std::string plain = query + "&voice_id=V1&data_len=" + dataLength + "&sr_seq=" + std::to_string(seq) +
                        "&type=" + std::to_string(type);
    // A zero byte ends the arguments, and the raw speech bytes follow it. data_len is passed in as
    // text, so it can differ from the number of bytes really sent.
    plain.push_back('\0');
    plain.append(speex.begin(), speex.end());
    platform::Data bytes;
    appendBinHeader({sessionID, tokenText, "VURN_MAP", seq, DVXCommandVoicePacket, 0}, bytes);
    appendAESBlock(kKey, platform::ByteView(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), bytes);
    return service_.answer("/cloud/cgi-bin/speech_stream?" + query, bytes, kNow).json["ret"].asInt(99);
  };
  EXPECT_EQ(packet("unknown", token, "0", 0, 0, {}), -603);
  EXPECT_EQ(packet(session, "stale", "0", 0, 0, {}), -604);
  EXPECT_EQ(packet(session, token, "5", 0, 0, {}), -1);             // data_len says 5, none sent
  // This is 2 to the power 32, which would become 0 if cut to 32 bits and would then match the
  // empty payload.
  EXPECT_EQ(packet(session, token, "4294967296", 0, 0, {}), -1);    // beyond any block
  EXPECT_EQ(packet(session, token, "3", 0, 0, {1, 2, 3}), -3);      // not whole Speex frames
  EXPECT_EQ(packet(session, token, "0", 1, 5, {}), -3);             // no utterance started
  // The first packet of an utterance is accepted even after the refusals above, so they did not
  // spoil the session. The next packet skips from 0 to 2.
  EXPECT_EQ(packet(session, token, "0", 0, 0, {}), 0);
  EXPECT_EQ(packet(session, token, "0", 1, 2, {}), -3);             // out of order
}

// A speech service on a port of its own, with the listener's bounds given.
struct SpeechPort {
  // Binding to port 0 returns the port the system chose. The member order matters: the service
  // needs the folder, the listener needs the service, and the port comes from the listener.
  explicit SpeechPort(servicenet::ConnectionLimits limits = SpeechListener::defaultLimits())
      : listener(service, nullptr, limits), port(listener.bind(0)) {
    EXPECT_GT(port, 0);
    listener.start();
  }
  testsupport::TemporaryFolder folder;
  SpeechService service{folder.path(), kKey, kSecret};
  SpeechListener listener;
  int port;
};

TEST(SpeechListenerRaw, AnswersWhatItCanAndKeepsListening) {
  SpeechPort speech;
  SpeechListener& listener = speech.listener;
  SpeechService& service = speech.service;
  const int port = speech.port;
  // Closing the sending side tells the server that no more bytes will come. The answer is then
  // read until the server closes the connection, so the helper returns only once that happens.
  auto exchange = [port](const std::string& raw) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return answer;
  };
  // The oversized length is refused from the header alone, as no body is sent. The last case is a
  // good request, which shows that the same listener still serves after five refusals.
  const std::pair<std::string, const char*> cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"POST /cloud/cgi-bin/speech_stream HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", "HTTP/1.1 413"},
      {"POST /cloud/cgi-bin/speech_stream HTTP/1.1\r\nContent-Length: -4\r\n\r\n", "HTTP/1.1 413"},
      {std::string(20000, 'x'), "HTTP/1.1 400"},
      {"POST /cloud/cgi-bin/speech_stream?source=x&version=2.0&cmd=11 HTTP/1.1\r\ncontent-length: 3\r\n\r\nabc",
       "HTTP/1.1 400"},
      {"POST /cloud/cgi-bin/report?voiceid=1&source=x&text=ok HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 200"},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_TRUE(exchange(raw).starts_with(expected)) << raw.substr(0, 60);
  }
  EXPECT_EQ(service.reportedTexts(), (std::vector<std::string>{"ok"}));
  listener.stop();
}

// With a body length of 0 the blank line completes the request, so leaving off the last byte keeps
// it unfinished.
const std::string kReport = "POST /cloud/cgi-bin/report?voiceid=1&source=x&text=ok HTTP/1.1\r\nContent-Length: 0\r\n\r\n";

// Connections that send nothing, and connections that send a byte of a request now and then: with
// the port's own bounds (64 connections), 64 idle and 8 slow ones still leave room for a client
// that asks, answered within a second.
TEST(SpeechListenerRaw, IdleAndSlowClientsDoNotShutOthersOut) {
  SpeechPort speech;
  SpeechListener& listener = speech.listener;
  const int port = speech.port;
  std::vector<int> holding;
  // These connections alone reach the listener's bound, so the slow clients and the asking one
  // need places that idle ones hold.
  for (size_t i = 0; i < SpeechListener::kMaximumConnections; ++i) holding.push_back(testsupport::connectToLoopback(port));
  std::vector<int> slow;
  for (int i = 0; i < 8; ++i) slow.push_back(testsupport::connectToLoopback(port));
  std::atomic<bool> done{false};
  // The request has 85 bytes and the loop stops after 84, so a slow client never completes it. At
  // one byte every 100 ms that lasts about 8.4 seconds unless done is set.
  std::thread dripping([&] {
    for (size_t at = 0; !done && at < kReport.size() - 1; ++at) {
      // The listener may have closed some of these connections already. Without MSG_NOSIGNAL,
      // sending on one could raise SIGPIPE and end the test program.
      for (const int fd : slow) ::send(fd, &kReport[at], 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (int i = 0; i < 3; ++i) {
    const auto asked = std::chrono::steady_clock::now();
    const std::string answer = testsupport::exchangeOnLoopback(port, kReport, 1000);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << i << ": " << answer.substr(0, 40);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
  }
  EXPECT_LE(listener.connections().openCount(), SpeechListener::kMaximumConnections) << "idle and slow ones made room";
  // Set before the join, which would otherwise wait for the remaining bytes. The sockets are
  // closed after it, so the thread cannot write to a descriptor that is closed or in use again.
  done = true;
  dripping.join();
  for (const int fd : holding) ::close(fd);
  for (const int fd : slow) ::close(fd);
  listener.stop();
}

// Idle connections, and requests not whole in time, are closed (here with bounds of 300 ms); a
// slow request hears 408.
TEST(SpeechListenerRaw, IdleAndSlowConnectionsTimeOut) {
  servicenet::ConnectionLimits limits = SpeechListener::defaultLimits();
  limits.idleTimeout = limits.requestTimeout = std::chrono::milliseconds(300);
  SpeechPort speech(limits);
  SpeechListener& listener = speech.listener;
  const int port = speech.port;
  const int idle = testsupport::connectToLoopback(port);
  const int slow = testsupport::connectToLoopback(port);
  ::send(slow, kReport.data(), 10, MSG_NOSIGNAL);
  // The slow client has sent only the first ten bytes of its request line.
  EXPECT_TRUE(testsupport::readOnLoopback(slow, 3000).starts_with("HTTP/1.1 408"));
  // Connections are closed in the listener's own time, so the count is polled. Both client sockets
  // are still open at this point, which means that a count of zero comes from the listener's
  // timeouts and not from the clients leaving.
  EXPECT_TRUE(testsupport::eventually([&] { return listener.connections().openCount() == 0; }, std::chrono::seconds(3)))
      << "open: " << listener.connections().openCount();
  ::close(idle);
  ::close(slow);
  listener.stop();
}

}  // namespace
