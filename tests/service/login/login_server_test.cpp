#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "loginsdk/quvok_protocol.hpp"
#include "service/login/login_server.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

using namespace loginservice;
using loginsdk::Data;

LoginAccounts oneAccount() {
  LoginAccounts accounts;
  LoginAccount account;
  account.uin = 10001;
  account.name = "alice";
  account.passwordKey = LoginAccounts::passwordKeyFor(10001, "Pa55-word!x");
  accounts.put(account);
  return accounts;
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LoginAccountsTest, TheFileKeepsDerivedKeysNeverPasswords) {
  testsupport::TemporaryFolder folder;
  ASSERT_TRUE(oneAccount().save(folder.path()).ok());
  const std::string text = readText(folder / LoginAccounts::kFileName);
  EXPECT_EQ(text.find("Pa55-word!x"), std::string::npos);
  auto loaded = LoginAccounts::load(folder.path());
  ASSERT_TRUE(loaded.ok());
  ASSERT_TRUE(loaded->byName("alice"));
  EXPECT_EQ(loaded->byUin(10001)->passwordKey, LoginAccounts::passwordKeyFor(10001, "Pa55-word!x"));
  EXPECT_NE(LoginAccounts::passwordKeyFor(10002, "Pa55-word!x"), LoginAccounts::passwordKeyFor(10001, "Pa55-word!x"))
      << "the uin salts the key";
}

TEST(LoginAccountsTest, BrokenFilesAreRefused) {
  struct Case {
    const char* what;
    std::string json;
  } cases[] = {
      {"not JSON", "{"},
      {"no uin", R"({"accounts":[{"passwordKey":"00112233445566778899aabbccddeeff"}]})"},
      {"a short key", R"({"accounts":[{"uin":5,"passwordKey":"0011"}]})"},
      {"a key that is not hexadecimal", R"({"accounts":[{"uin":5,"passwordKey":"zz112233445566778899aabbccddeeff"}]})"},
      {"a uin beyond 32 bits", R"({"accounts":[{"uin":4294967296,"passwordKey":"00112233445566778899aabbccddeeff"}]})"},
  };
  for (const auto& c : cases) {
    testsupport::TemporaryFolder folder;
    std::ofstream(folder / LoginAccounts::kFileName) << c.json;
    EXPECT_FALSE(LoginAccounts::load(folder.path()).ok()) << c.what;
  }
}

// A request frame from the client's side, and the reply's plain body.
struct Exchange {
  loginsdk::QuvokKey key{};
  Data frame;
};

Exchange request(uint16_t command, uint32_t uin, const Data& body) {
  loginsdk::QuvokPkgHead head(8001, 1, 1);
  head.setPkgCmd(command);
  head.setPkgUin(uin);
  Exchange exchange;
  exchange.frame = *loginsdk::buildRequestFrame(head, body, exchange.key);
  return exchange;
}

Data replyBody(const Exchange& exchange, const Data& reply) {
  loginsdk::QuvokServerPkgHead head;
  auto rest = loginsdk::readReplyPrefix(loginsdk::ByteView(reply).first(16), head);
  EXPECT_TRUE(rest);
  return loginsdk::unsealReplyRest(loginsdk::ByteView(reply).subspan(16), exchange.key).value_or(Data{});
}

TEST(LoginRequestHandlerTest, RefusesWhatItCannotAnswer) {
  LoginRequestHandler handler(oneAccount());
  EXPECT_FALSE(handler.handle(Data{0x02, 0x00, 0x05}, 0, 0)) << "not a frame";

  struct Case {
    const char* what;
    uint16_t command;
    std::string body;
    uint8_t code;
  } cases[] = {
      {"an unknown command", 0x0999, std::string("\x00\x00\x00\x00", 4), LoginReplyBadRequest},
      {"an unknown sub-command", 0x0810, std::string("\x00\x09\x00\x00", 4), LoginReplyBadRequest},
      {"a record list that overruns", 0x0810, std::string("\x00\x04\x00\x01\x01\x12\x00\x40", 8), LoginReplyBadRequest},
      {"a name nobody has", 0x0810, std::string("\x00\x04\x00\x01\x01\x12\x00\x03" "bob", 11), LoginReplyNoAccount},
      {"a login without its ticket", 0x0810, std::string("\x00\x01\x00\x00", 4), LoginReplyBadRequest},
      {"an exchange with a ticket never issued", 0x0810,
       std::string("\x00\x05\x00\x01\x01\x0a\x00\x02\xab\xcd", 10), LoginReplyBadTicket},
  };
  for (const auto& c : cases) {
    const Exchange exchange = request(c.command, 10001, Data(c.body.begin(), c.body.end()));
    auto reply = handler.handle(exchange.frame, 0x7f000001, 5000);
    ASSERT_TRUE(reply) << c.what;
    const Data body = replyBody(exchange, *reply);
    ASSERT_GE(body.size(), 3u) << c.what;
    EXPECT_EQ(body[2], c.code) << c.what;
  }
}

TEST(LoginServerTest, ClosesConnectionsThatSendNoFrame) {
  LoginServer server(std::make_shared<LoginRequestHandler>(oneAccount()));
  ASSERT_TRUE(server.start(0).ok());
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const char garbage[] = "GET / HTTP/1.1\r\n\r\n";
  send(fd, garbage, sizeof garbage - 1, MSG_NOSIGNAL);
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  char byte;
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "closed without an answer";
  close(fd);
  server.stop();
}

}  // namespace
