// The local speech server's refusals: requests whose header, AES block and arguments disagree,
// sessions and tokens it does not know, and raw bytes that are not its HTTP.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "service/speech_listener.hpp"
#include "service/speech_service.hpp"
#include "tests/support/temporary_folder.hpp"
#include "voice/dvx_bin_header.hpp"
#include "voice/dvx_http_texts.hpp"

namespace {

const DVXCipherKey kKey{"0123456789abc", 9};
const std::string kSecret = "0badf00d";
constexpr double kNow = 1797207300;

platform::Data body(uint16_t command, const std::string& plain, const std::string& session = {},
                    const std::string& token = {}, uint32_t seq = 0) {
  platform::Data bytes;
  appendBinHeader({session, token, "VURN_MAP", seq, command, 0}, bytes);
  appendAESBlock(kKey, platform::ByteView(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), bytes);
  return bytes;
}

std::string startArguments(const std::string& time) {
  return "source=VURN_MAP&version=2.0&cmd=10&time=" + time + "&veri_str=" + genVerifyString("VURN_MAP", kSecret, time);
}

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
  const Case cases[] = {
      {"server time", ask(DVXCommandServerTime, timeQuery, timeQuery), 0},
      {"the block differs from the query", ask(DVXCommandServerTime, timeQuery, timeQuery + "&x=1"), -1},
      {"the header's command differs", ask(DVXCommandStartSession, timeQuery, timeQuery), -1},
      {"a key twice", ask(DVXCommandServerTime, timeQuery + "&cmd=11", timeQuery + "&cmd=11"), -1},
      {"another key", service_.answer("/cloud/cgi-bin/speech_stream?" + timeQuery,
                                      [&] {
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
  ASSERT_EQ(started.json["ret"].asInt(), 0);
  const std::string session = started.json["session_id"].asString();
  const std::string token = started.json["token"].asString();
  auto packet = [&](const std::string& sessionID, const std::string& tokenText, const std::string& dataLength,
                    int type, uint32_t seq, platform::Data speex) {
    const std::string query = "session_id=" + sessionID + "&token=" + tokenText + "&source=VURN_MAP&seq=" +
                              std::to_string(seq) + "&version=2.0&cmd=0&kx=0";
    std::string plain = query + "&voice_id=V1&data_len=" + dataLength + "&sr_seq=" + std::to_string(seq) +
                        "&type=" + std::to_string(type);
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
  EXPECT_EQ(packet(session, token, "4294967296", 0, 0, {}), -1);    // beyond any block
  EXPECT_EQ(packet(session, token, "3", 0, 0, {1, 2, 3}), -3);      // not whole Speex frames
  EXPECT_EQ(packet(session, token, "0", 1, 5, {}), -3);             // no utterance started
  EXPECT_EQ(packet(session, token, "0", 0, 0, {}), 0);
  EXPECT_EQ(packet(session, token, "0", 1, 2, {}), -3);             // out of order
}

TEST(SpeechListenerRaw, AnswersWhatItCanAndKeepsListening) {
  testsupport::TemporaryFolder folder;
  SpeechService service(folder.path(), kKey, kSecret);
  SpeechListener listener(service, nullptr);
  const int port = listener.bind(0);
  ASSERT_GT(port, 0);
  listener.start();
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

}  // namespace
