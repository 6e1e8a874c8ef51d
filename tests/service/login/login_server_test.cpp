/*
 * Plays the client against the login service: the account store on disk, the request handler
 * called directly, and the socket server around it. A test builds a sealed frame through
 * request(), hands it to the handler, and opens the reply with the key kept in the same Exchange.
 * Password tickets travel inside login frames, and what a granted login returns is used to build
 * transport frames. The handler remembers what it has accepted, so the order of calls within a
 * test is part of what is tested. Time is moved through a clock the test owns where expiry
 * matters.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

#include "loginsdk/quvok_crypto.hpp"
#include "loginsdk/quvok_protocol.hpp"
#include "service/login/login_server.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/verify_picture_reader.hpp"

namespace {

using namespace loginservice;
using loginsdk::Data;

// passwordTicket seals under the key of this same uin and password, so a change here has to be
// made there too, or the logins of the later tests are refused.
LoginAccounts oneAccount() {
  LoginAccounts accounts;
  LoginAccount account;
  account.uin = 10001;
  account.name = "alice";
  account.passwordKey = LoginAccounts::passwordKeyFor(10001, "Pa55-word!x");
  accounts.put(account);
  return accounts;
}

// A file that cannot be opened gives empty text, in which no password would be found either; the
// load after the search is what shows that the file was really written.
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
  // Each entry is wrong in one respect, so a refusal points at one check. The short key has 4
  // hexadecimal digits instead of 32, and 4294967296 is 2^32, one more than a uint32_t holds,
  // which would become 0 if it were cut down.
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
    // A folder for each case keeps one case's file from the next.
    testsupport::TemporaryFolder folder;
    // The stream is a temporary that ends with this statement, so the text is flushed and the file
    // closed before load reads it.
    std::ofstream(folder / LoginAccounts::kFileName) << c.json;
    EXPECT_FALSE(LoginAccounts::load(folder.path()).ok()) << c.what;
  }
}

// A request frame from the client's side, and the reply's plain body.
struct Exchange {
  // Given to buildRequestFrame and used again to open the answer, so a reply has to be read with
  // the Exchange of its own request.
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

// Takes the first 16 bytes as the reply's prefix and unseals the rest. The reply must hold at
// least those 16 bytes. A rest that does not open gives an empty body, so callers check the size
// before they index into it.
Data replyBody(const Exchange& exchange, const Data& reply) {
  loginsdk::QuvokServerPkgHead head;
  auto rest = loginsdk::readReplyPrefix(loginsdk::ByteView(reply).first(16), head);
  EXPECT_TRUE(rest);
  return loginsdk::unsealReplyRest(loginsdk::ByteView(reply).subspan(16), exchange.key).value_or(Data{});
}

TEST(LoginRequestHandlerTest, RefusesWhatItCannotAnswer) {
  LoginRequestHandler handler(oneAccount());
  // Bytes that form no frame get no reply at all, while the well-framed requests below get a
  // sealed reply with a code.
  EXPECT_FALSE(handler.handle(Data{0x02, 0x00, 0x05}, 0, 0)) << "not a frame";

  // A body is a two-byte sub-command, a two-byte record count, then records of tag, length and
  // value. The name case reads as sub-command 4, one record, tag 0x112, length 3, "bob": 2+2+2+2+3
  // = 11 bytes. The overrunning list announces 0x40 = 64 bytes of value and ends there.
  struct Case {
    const char* what;
    uint16_t command;
    // Built with an explicit length because the bodies contain zero bytes, at which a plain C
    // string would end.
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
  // Port 0 lets the system pick a free one, which port() then tells, so test runs do not collide
  // on a fixed number.
  ASSERT_TRUE(server.start(0).ok());
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const char garbage[] = "GET / HTTP/1.1\r\n\r\n";
  // The size less one leaves out the literal's closing zero. MSG_NOSIGNAL turns a send to a closed
  // connection into an error instead of a SIGPIPE that would end the test program.
  send(fd, garbage, sizeof garbage - 1, MSG_NOSIGNAL);
  pollfd p{fd, POLLIN, 0};
  // The wait is bounded to five seconds, since recv alone would hang if the server kept the
  // connection open.
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  char byte;
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "closed without an answer";
  close(fd);
  server.stop();
}

TEST(LoginAccountsTest, OnlyTheOwnerMayReadTheKeys) {
  testsupport::TemporaryFolder folder;
  ASSERT_TRUE(oneAccount().save(folder.path()).ok());
  // The word struct is needed because the function stat hides the type of the same name.
  struct stat info {};
  ASSERT_EQ(stat((folder / LoginAccounts::kFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new file";
  // Widens the mode on purpose: the mode given when opening a file counts only at creation, so
  // saving over an existing file has to narrow it by other means.
  ASSERT_EQ(chmod((folder / LoginAccounts::kFileName).c_str(), 0644), 0);
  ASSERT_TRUE(oneAccount().save(folder.path()).ok());
  ASSERT_EQ(stat((folder / LoginAccounts::kFileName).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a file an older version left readable";
  EXPECT_TRUE(LoginAccounts::load(folder.path()).ok());
}

// One value for the ticket, the login's 0x100 record and the transport body, so that the three
// agree.
constexpr uint32_t kAppid = 17;

// A password login as the client frames it: the ticket stamped with the time the client
// believes the server has, flagged 1 when it is to be remembered.
Exchange passwordLoginFrame(const Data& ticket) {
  Data body;
  loginsdk::put_u16_be(body, 1);
  // The record count must match the records encoded below, 0x100 and 0x106.
  loginsdk::put_u16_be(body, 2);
  loginsdk::QuvokTlv_0x100 ids;
  ids.dwAppID = kAppid;
  ids.dwGetSig = 0xC0;
  ids.encode(body);
  loginsdk::QuvokTlv_Buff(0x106, ticket).encode(body);
  return request(0x0810, 10001, body);
}

// The client's view of a ticket: the sealed bytes it sends, and the key inside them, which it
// keeps to open record 0x119 of the granting reply.
struct PasswordTicket {
  Data sealed;
  loginsdk::QuvokKey a1Key{};
};

// Writes the fields in a fixed order without tags, so adding or resizing one shifts all that
// follow. Counting from 0, the stamp starts at byte 26, the flag is byte 34, and the key starts at
// byte 51 after 16 zero bytes. The whole is sealed under the account's password key.
PasswordTicket passwordTicket(uint32_t stamp, uint8_t flag) {
  PasswordTicket ticket;
  EXPECT_TRUE(loginsdk::random_key_bytes(ticket.a1Key));
  Data plain;
  loginsdk::put_u16_be(plain, 1);
  loginsdk::put_u32_be(plain, 12345);
  loginsdk::put_u32_be(plain, 0);
  loginsdk::put_u32_be(plain, kAppid);
  loginsdk::put_u32_be(plain, 0);
  loginsdk::put_u32_be(plain, 0);
  loginsdk::put_u32_be(plain, 10001);
  loginsdk::put_u32_be(plain, stamp);
  loginsdk::put_u32_be(plain, 0);
  loginsdk::put_u8(plain, flag);
  plain.resize(plain.size() + 16);
  plain.insert(plain.end(), ticket.a1Key.begin(), ticket.a1Key.end());
  loginsdk::put_u16_be(plain, 0);
  EXPECT_TRUE(loginsdk::quvok_seal(plain, LoginAccounts::passwordKeyFor(10001, "Pa55-word!x"), ticket.sealed));
  return ticket;
}

// Gives 0xff when the handler did not reply and 0xfe when the body did not open or is too short,
// so a failed expectation shows which it was. Login replies carry the code at offset 2, transport
// replies at offset 0.
uint8_t replyCode(LoginRequestHandler& handler, const Exchange& exchange, size_t codeOffset = 2) {
  auto reply = handler.handle(exchange.frame, 0x7f000001, 5000);
  if (!reply) return 0xff;
  const Data body = replyBody(exchange, *reply);
  return body.size() > codeOffset ? body[codeOffset] : 0xfe;
}

// The records sealed into 0x119 of a granting reply, by tag.
std::map<uint16_t, Data> grantedTickets(const Exchange& exchange, const Data& reply, const loginsdk::QuvokKey& a1Key) {
  std::map<uint16_t, Data> tickets;
  // Reads a record list and calls itself for the list sealed inside 0x119. It takes itself as a
  // parameter because a lambda declared with auto cannot name itself in its own body.
  const auto readList = [&](const Data& bytes, size_t skip, auto& self) -> void {
    const uint8_t* cursor = bytes.data() + skip;
    int32_t left = static_cast<int32_t>(bytes.size() - skip);
    uint16_t count = 0, tag = 0;
    if (loginsdk::read_u16_be(cursor, left, count) != 0) return;
    for (uint16_t i = 0; i < count && loginsdk::read_u16_be(cursor, left, tag) == 0; ++i) {
      auto record = loginsdk::QuvokTlvFactory::initTlvWithTag(tag);
      if (record->decode(cursor, left) != 0) return;
      auto buffer = loginsdk::tlv_cast<loginsdk::QuvokTlv_Buff>(record);
      // The record is already decoded here, so the cursor stands at the next one and skipping a
      // record of another type loses nothing.
      if (!buffer) continue;
      if (tag == 0x119) {
        // A wrong key leaves the inner tickets out of the map without an error, so callers must
        // check that the tags they need are present.
        if (auto inner = loginsdk::quvok_unseal(buffer->acSigBuff, a1Key)) self(*inner, 0, self);
      } else {
        tickets[tag] = buffer->acSigBuff;
      }
    }
  };
  // The outer list starts after the two-byte sub-command and the code, hence 3; the inner list has
  // no such head and starts at 0.
  readList(replyBody(exchange, reply), 3, readList);
  return tickets;
}

// The stamp and data are sealed under the ST's key, while the ST itself goes into the body as it
// was granted. Sealing comes first because the sealed length is written near the front of the
// body, before the ST.
Exchange transportFrame(const Data& st, const Data& stKey, uint32_t stamp, const std::string& data) {
  Data plain;
  loginsdk::put_u32_be(plain, stamp);
  plain.insert(plain.end(), data.begin(), data.end());
  loginsdk::QuvokKey key{};
  // Copies no more than the key holds; a shorter stKey leaves the remaining bytes zero.
  std::copy_n(stKey.begin(), std::min(stKey.size(), key.size()), key.begin());
  Data sealed;
  EXPECT_TRUE(loginsdk::quvok_seal(plain, key, sealed));
  Data body;
  loginsdk::put_u8(body, 1);
  loginsdk::put_u16_be(body, static_cast<uint16_t>(sealed.size()));
  loginsdk::put_u32_be(body, kAppid);
  loginsdk::put_u32_be(body, 7);
  loginsdk::put_u16_be(body, static_cast<uint16_t>(st.size()));
  loginsdk::put_bytes(body, st);
  loginsdk::put_u8(body, 0);
  loginsdk::put_bytes(body, sealed);
  return request(loginsdk::kQuvokTransportCommand, 10001, body);
}

TEST(LoginRequestHandlerTest, ReplayedAndUntimelyLoginsAreRefused) {
  LoginRequestHandler handler(oneAccount());
  // This handler keeps its own clock, so the stamps are set around real time; 60 and 3600 seconds
  // are far enough apart that the test's running time does not matter.
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  const PasswordTicket fresh = passwordTicket(now, 0);
  const Exchange login = passwordLoginFrame(fresh.sealed);
  EXPECT_EQ(replyCode(handler, login), LoginReplySuccess);
  EXPECT_EQ(replyCode(handler, login), LoginReplyBadTicket) << "the captured frame sent again";
  // Sealing the same ticket into a new frame shows that the ticket itself is remembered, not just
  // the frame that carried it.
  EXPECT_EQ(replyCode(handler, passwordLoginFrame(fresh.sealed)), LoginReplyBadTicket) << "its ticket in a new frame";
  EXPECT_EQ(replyCode(handler, passwordLoginFrame(passwordTicket(now - 3600, 0).sealed)), LoginReplyBadTicket)
      << "stamped an hour ago";
  EXPECT_EQ(replyCode(handler, passwordLoginFrame(passwordTicket(now + 3600, 0).sealed)), LoginReplyBadTicket)
      << "stamped an hour ahead";
  EXPECT_EQ(replyCode(handler, passwordLoginFrame(passwordTicket(now - 60, 0).sealed)), LoginReplySuccess)
      << "a clock a minute off";

  // A remembered ticket signs in again days later, each time in a frame of its own; a frame
  // that carried it is accepted once.
  const PasswordTicket remembered = passwordTicket(now - 5 * 86400, 1);
  const Exchange first = passwordLoginFrame(remembered.sealed);
  EXPECT_EQ(replyCode(handler, first), LoginReplySuccess);
  EXPECT_EQ(replyCode(handler, passwordLoginFrame(remembered.sealed)), LoginReplySuccess);
  // The ticket was accepted again a moment ago, so this refusal is down to the repeated frame
  // alone.
  EXPECT_EQ(replyCode(handler, first), LoginReplyBadTicket);
}

TEST(LoginRequestHandlerTest, TransfersAreAcceptedOnceAndTicketsExpire) {
  LoginRequestHandler handler(oneAccount());
  int64_t clock = std::time(nullptr);
  // Captured by reference, so adding to clock later moves the handler's time without a wait.
  handler.setClock([&clock] { return clock; });
  const PasswordTicket ticket = passwordTicket(static_cast<uint32_t>(clock), 0);
  const Exchange login = passwordLoginFrame(ticket.sealed);
  const auto reply = handler.handle(login.frame, 0x7f000001, 5000);
  ASSERT_TRUE(reply);
  const auto tickets = grantedTickets(login, *reply, ticket.a1Key);
  // 0x114 holds the ST and 0x10e the key that goes with it; without both no transport frame can be
  // built.
  ASSERT_TRUE(tickets.count(0x114) && tickets.count(0x10e));
  const Data& st = tickets.at(0x114);
  const Data& stKey = tickets.at(0x10e);

  const Exchange transfer = transportFrame(st, stKey, static_cast<uint32_t>(clock), "log lines");
  EXPECT_EQ(replyCode(handler, transfer, 0), LoginReplySuccess);
  EXPECT_EQ(replyCode(handler, transfer, 0), LoginReplyBadTicket) << "the captured transfer sent again";
  EXPECT_EQ(replyCode(handler, transportFrame(st, stKey, static_cast<uint32_t>(clock - 3600), "old"), 0),
            LoginReplyBadTicket);
  // The same ST serves a second transfer: what is accepted once is the transfer, not the ticket.
  EXPECT_EQ(replyCode(handler, transportFrame(st, stKey, static_cast<uint32_t>(clock), "more lines"), 0),
            LoginReplySuccess);
  // "log lines" and "more lines"; the repeated and the outdated transfer left nothing behind.
  EXPECT_EQ(handler.deliveries().size(), 2u);

  Data guessed = st;
  // Flips one bit and keeps the length, so a comparison that stopped short of the last byte would
  // let it through.
  guessed.back() ^= 1;
  EXPECT_EQ(replyCode(handler, transportFrame(guessed, stKey, static_cast<uint32_t>(clock), "x"), 0),
            LoginReplyBadTicket) << "a ticket that differs in its last byte";

  // One second past the lifetime. The frame below is stamped with the moved clock, so the age of
  // the ST is the one thing wrong with it.
  clock += LoginRequestHandler::kStLifetimeSeconds + 1;
  EXPECT_EQ(replyCode(handler, transportFrame(st, stKey, static_cast<uint32_t>(clock), "late"), 0),
            LoginReplyBadTicket) << "an expired ST";
}

// The plain records of a reply (not the sealed ones), by tag.
std::map<uint16_t, std::shared_ptr<loginsdk::QuvokTlv>> replyRecords(const Data& body) {
  std::map<uint16_t, std::shared_ptr<loginsdk::QuvokTlv>> records;
  const uint8_t* cursor = body.data() + 3;
  int32_t left = static_cast<int32_t>(body.size()) - 3;
  uint16_t count = 0, tag = 0;
  // An empty body makes left -3 and ends here with no records. Below, a record that does not
  // decode stops the reading but keeps those before it.
  if (left < 2 || loginsdk::read_u16_be(cursor, left, count) != 0) return records;
  for (uint16_t i = 0; i < count && loginsdk::read_u16_be(cursor, left, tag) == 0; ++i) {
    auto record = loginsdk::QuvokTlvFactory::initTlvWithTag(tag);
    if (record->decode(cursor, left) != 0) break;
    records[tag] = record;
  }
  return records;
}

// A verify session of an account marked for pictures: the picture's code signs in while the
// session lives; after its ten minutes even the right code is refused.
TEST(LoginRequestHandlerTest, AVerifyCodeIsGoodOnlyWhileItsSessionLives) {
  LoginAccounts accounts = oneAccount();
  LoginAccount marked = *accounts.byUin(10001);
  // With this mark a correct password is not enough: the login is answered with
  // LoginReplyNeedPicture, a session and a picture.
  marked.verifyCode = "picture";
  accounts.put(marked);
  LoginRequestHandler handler(accounts);
  int64_t clock = std::time(nullptr);
  handler.setClock([&clock] { return clock; });

  struct Round {
    Data session;
    std::string code;
  };
  // Makes a new ticket each time, as a used one would be refused. When a reply or record is
  // missing it returns an empty Round, which the callers' check of the code's length catches.
  const auto startLogin = [&]() -> Round {
    const PasswordTicket ticket = passwordTicket(static_cast<uint32_t>(clock), 0);
    const Exchange login = passwordLoginFrame(ticket.sealed);
    const auto reply = handler.handle(login.frame, 0x7f000001, 5000);
    if (!reply) return {};
    const Data body = replyBody(login, *reply);
    EXPECT_EQ(body.size() > 2 ? body[2] : 0xff, LoginReplyNeedPicture);
    auto records = replyRecords(body);
    auto session = records.count(0x104) ? loginsdk::tlv_cast<loginsdk::QuvokTlv_Buff>(records[0x104]) : nullptr;
    auto picture = records.count(0x105) ? loginsdk::tlv_cast<loginsdk::QuvokTlv_0x105>(records[0x105]) : nullptr;
    if (!session || !picture) return {};
    return {session->acSigBuff, testsupport::readVerifyPicture(picture->acPicData).value_or("")};
  };
  // Sends sub-command 2 with two records, the session in 0x104 and the digits in 0x2.
  const auto check = [&](const Round& round) {
    Data body;
    loginsdk::put_u16_be(body, 2);
    loginsdk::put_u16_be(body, 2);
    loginsdk::QuvokTlv_Buff(0x104, round.session).encode(body);
    loginsdk::QuvokTlv_0x2 answer;
    answer.sCode = round.code;
    answer.encode(body);
    return replyCode(handler, request(0x0810, 10001, body));
  };

  const Round late = startLogin();
  ASSERT_EQ(late.code.size(), kVerifyCodeDigits);
  // The code sent next was read correctly from the picture, so only the session's age can refuse
  // it.
  clock += LoginRequestHandler::kSessionLifetimeSeconds + 1;
  EXPECT_EQ(check(late), LoginReplyBadRequest) << "an expired session";

  const Round timely = startLogin();
  ASSERT_EQ(timely.code.size(), kVerifyCodeDigits);
  EXPECT_EQ(check(timely), LoginReplySuccess);
  EXPECT_EQ(check(timely), LoginReplyBadRequest) << "the session went with its login";
}

TEST(LoginServerTest, ConnectionsThatSendNoWholeFrameNeitherPileUpNorLockOthersOut) {
  auto limits = LoginServer::defaultLimits();
  // Shortened so that the stalled connections are cut off within the test's few seconds.
  limits.requestTimeout = std::chrono::milliseconds(500);
  LoginServer server(std::make_shared<LoginRequestHandler>(oneAccount()), limits);
  ASSERT_TRUE(server.start(0).ok());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto connected = [&] {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns
    // the descriptor.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  };
  // The descriptors are kept open so that the server has to do the closing. All come from the
  // loopback address and so count against one address's limit.
  std::vector<int> stalled;
  for (int i = 0; i < 300; ++i) {
    stalled.push_back(connected());
    send(stalled.back(), "\x02\x00", 2, MSG_NOSIGNAL);
  }
  // A client with a whole frame is answered while they wait.
  const Exchange ping = request(loginsdk::kQuvokPingCommand, 0, Data{0x00, 0x00, 0x00, 0x00});
  const int fd = connected();
  send(fd, ping.frame.data(), ping.frame.size(), MSG_NOSIGNAL);
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 5000), 1);
  uint8_t head[16];
  // MSG_WAITALL waits for the full 16-byte reply prefix even if it arrives in pieces.
  EXPECT_EQ(recv(fd, head, sizeof head, MSG_WAITALL), 16);
  close(fd);
  EXPECT_LE(server.openConnectionCount(), limits.maximumPerAddress);
  // Looks every 100 ms for at most 4 seconds, eight times the request timeout, and goes on as soon
  // as the count reaches zero.
  for (int i = 0; i < 40 && server.openConnectionCount() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(server.openConnectionCount(), 0u) << "each cut off when its frame did not come in time";
  // Closed after the count was checked; closing earlier would let the client's own hang-up pass
  // for the server's timeout.
  for (const int stale : stalled) close(stale);
  server.stop();
}

}  // namespace
