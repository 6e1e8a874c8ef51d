// The real program on 127.0.0.1: its first line, hostile requests that must leave it answering,
// the settings file it writes, and a clean stop on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "loginsdk/quvok_sdk.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "service/login/login_accounts.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/loopback_exchange.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/map/render/map_data_fixture.hpp"
#include "service/service_options.hpp"
#include "taxi/protocol/taxi_protocol_engine.hpp"
#include "voice/dvx_http_protocol.hpp"
#include "voice/speech_settings.hpp"
#include "tests/service/service_test_support.hpp"

namespace {

// vurnmap-service started with --port 0; stopped with SIGTERM when the object goes.
class RunningService {
 public:
  // process_ is started first, then the first output line is read and kept, because port() takes
  // the number from its end. Once the constructor returns, a test can connect.
  explicit RunningService(std::vector<std::string> extra = {}) : process_(arguments(std::move(extra))) {
    firstLine_ = process_.readNextLine();
  }

  const std::string& firstLine() const { return firstLine_; }
  int port() const { return testsupport::portAtEnd(firstLine_); }
  bool alive() const { return process_.alive(); }
  // SIGTERM, then the exit status.
  int stop() { return process_.stop(); }
  std::string readLine(int timeoutMilliseconds) { return process_.readLine(timeoutMilliseconds); }
  std::string readNextLine() { return process_.readNextLine(); }

 private:
  static std::vector<std::string> arguments(std::vector<std::string> extra) {
    // Port 0 lets the system pick free ports, so services started by several tests do not collide.
    // The extra arguments come after these.
    std::vector<std::string> arguments = {VURN_SERVICE_PROGRAM, "--port", "0", "--speech-port", "0", "--data",
                                          sampleDataRoot()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  testsupport::ChildProcess process_;
  std::string firstLine_;
};

// Sends raw bytes on a fresh connection and returns whatever comes back before the service
// closes it (or a second passes).
std::string sendRaw(int port, const std::string& bytes) { return testsupport::exchangeOnLoopback(port, bytes, 1000); }

}  // namespace

TEST(RunningService, SaysWhereItListensAndServesEachEndpoint) {
  RunningService service;
  // rfind with position 0 can match only at the start, so this tests a prefix; the port after it
  // differs from run to run.
  ASSERT_EQ(service.firstLine().rfind("listening on 127.0.0.1:", 0), 0u) << service.firstLine();
  ASSERT_GT(service.port(), 0);
  httplib::Client client("127.0.0.1", service.port());
  const auto block = client.Get(blockTarget(0, 2, 3).c_str());
  ASSERT_TRUE(block);
  EXPECT_EQ(block->status, 200);
  // The in-process service answers the same target, so the program's body can be compared byte for
  // byte without a stored copy.
  const auto expected = sampleService().answer(blockTarget(0, 2, 3), 0);
  EXPECT_EQ(block->body, std::string(expected.body.begin(), expected.body.end()));
  // One log line per request.
  EXPECT_NE(service.readLine(5000).find("200 " + std::to_string(expected.body.size())), std::string::npos);
  const auto tile = client.Get("/sateTiles/12/211/151/3382_2430.jpg");
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->status, 200);
  EXPECT_EQ(tile->get_header_value("Content-Type"), "image/jpeg");
  const auto traffic = client.Get("/?qt=rtt&s=2&fm=1&c=%E5%90%88%E8%82%A5%E5%B8%82&tp=0");
  ASSERT_TRUE(traffic);
  EXPECT_EQ(traffic->status, 200);
  const auto streetInfo = client.Get("/sv?svid=0100HF0004&fm=0");
  ASSERT_TRUE(streetInfo);
  EXPECT_EQ(streetInfo->status, 200);
  EXPECT_NE(streetInfo->body.find("<kxsv>"), std::string::npos);
  // stop() gives the exit status, so a program that ended with an error code fails here as well.
  EXPECT_EQ(service.stop(), 0) << "SIGTERM ends it cleanly";
}

TEST(RunningService, HostileRequestsGetErrorsAndTheServiceGoesOn) {
  RunningService service;
  ASSERT_GT(service.port(), 0);
  httplib::Client client("127.0.0.1", service.port());
  // Two lengths on either side of the HTTP library's limit on the request line: 6000 characters
  // get through to the service, which answers 400, while 20000 are refused earlier with 414.
  const std::string longName(6000, 'a');
  const std::string tooLongName(20000, 'a');
  struct Case {
    std::string target;
    int status;
  };
  const Case cases[] = {
      {"/mobile_map?df=1&lv=2&bn=3", 400},                 // missing key
      {"/mobile_map?df=1&idx=0&lv=2&bn=three", 400},       // bad number
      {"/mobile_map?df=1&idx=0&lv=2&bn=99999999", 400},    // beyond the grid
      {"/mobile_map?df=1&idx=0&lv=2&bn=3&bn=4", 400},
      {"/mobile_map?df=1&idx=0&lv=2&bn=%ZZ", 400},
      {"/../../../../etc/passwd", 404},                    // path tricks
      {"/%2e%2e/%2e%2e/etc/passwd", 404},
      {"/sateTiles/..%2f..%2fdata/v2/hefei.dat", 400},
      {"/sateTiles/12/211/151/3382_2430.jpg%00.png", 400},
      {"/data/v2/mapconfig.dat", 404},
      {"/sate?dt=tile&c=1/0/0/0_0", 400},
      {"/?qt=rtt&c=%E5%90%88%E8%82%A5%E5%B8%82&tp=1&prev=AAAAAA", 400},
      {"/?qt=rtt&tp=0", 400},
      {"/mobile_map?df=1&idx=" + longName, 400},
      {"/mobile_map?df=1&idx=" + tooLongName, 414},  // refused by the HTTP layer itself
  };
  for (const Case& c : cases) {
    const auto answer = client.Get(c.target.c_str());
    // Requires that an answer came back at all: a dropped connection fails here, before the status
    // is looked at.
    ASSERT_TRUE(answer) << c.target.substr(0, 80);
    EXPECT_EQ(answer->status, c.status) << c.target.substr(0, 80);
    EXPECT_TRUE(answer->body.empty()) << c.target.substr(0, 80);
    // The 414 is sent before the service's own code sees the request, so only the other answers
    // carry the header that names the error.
    if (c.status != 414) {
      EXPECT_FALSE(answer->get_header_value("X-Service-Error").empty()) << c.target.substr(0, 80);
    }
  }
  // Requests that are not HTTP, or not GET, or cut short.
  for (const std::string& raw : {std::string("GARBAGE\r\n\r\n"), std::string("GET\r\n\r\n"),
                                std::string("POST /mobile_map?df=1&idx=0&lv=2&bn=3 HTTP/1.1\r\nHost: x\r\n"
                                            "Content-Length: 5\r\n\r\nhello"),
                                std::string("GET /mobile_map?df=1&idx=0&lv=2&bn=3 HTTP/1.1\r\nHost: x"),
                                std::string("GET /") + std::string(100000, 'x') + " HTTP/1.1\r\n\r\n",
                                std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)}) {
    // What comes back is ignored, since only the service's survival counts here. The unfinished
    // GET may hold the connection until the one-second limit. The last entry gives its length, 11,
    // because it contains zero bytes and would otherwise be cut at the first of them, after 4.
    sendRaw(service.port(), raw);
  }
  EXPECT_TRUE(service.alive());
  // A live process is not enough: an ordinary block request must still be answered after all of
  // the above.
  const auto after = client.Get(blockTarget(0, 2, 3).c_str());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(service.stop(), 0);
}

// The package host's port as the settings file names it; 0 when it names none.
int packagePortNamedIn(const std::string& lines) {
  const std::string key = "VURN_SETTING_OfflinePackageServer=http://127.0.0.1:";
  const size_t at = lines.find(key);
  // atoi starts right after the key and stops at the first character that is not a digit, so the
  // rest of the file does not matter.
  return at == std::string::npos ? 0 : std::atoi(lines.c_str() + at + key.size());
}

TEST(RunningService, WritesTheSettingsThatPointTheAppAtIt) {
  TemporaryFolder folder;
  const std::string file = (folder.path() / "service.env").string();
  // The file is read as soon as the constructor returns, so the program must have written it by
  // the time it prints its first line.
  RunningService service({"--settings-env", file});
  ASSERT_GT(service.port(), 0);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // The map servers at the service's port (the package host at a free port of its own, named by
  // the package servers' lines), then the speech server at its own.
  const std::string lines = text.str();
  const int packagePort = packagePortNamedIn(lines);
  EXPECT_GT(packagePort, 0) << lines;
  // The package port is known only from the file itself, so it is read out first and then used to
  // build the whole text expected at the start.
  EXPECT_TRUE(lines.starts_with(serverSettingsEnvironment(service.port(), packagePort))) << lines;
  EXPECT_NE(lines.find("\nVURN_SETTING_SpeechServer=http://127.0.0.1:"), std::string::npos) << lines;
}

TEST(RunningService, AnswersTaxiPacketsAndSpeechRequests) {
  TemporaryFolder folder;
  const std::string file = (folder.path() / "service.env").string();
  RunningService service({"--settings-env", file});
  ASSERT_GT(service.port(), 0);
  // A taxi login POSTed to the packet service.
  httplib::Client client("127.0.0.1", service.port());
  // The app's own engine builds the packet and, below, reads the reply, so both directions of the
  // protocol are checked against the client code.
  const auto login = TaxiProtocolEngine::getTaxiUserLoginRequestData(std::string("13800001234"));
  const auto answer = client.Post("/", std::string(login->begin(), login->end()), "application/octet-stream");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(TaxiProtocolEngine::parseTaxiUserLoginResponse(
                platform::ByteView(reinterpret_cast<const uint8_t*>(answer->body.data()), answer->body.size()))
                .iErrNo(),
            0);
  // The speech server at the port the settings file names.
  std::ifstream in(file);
  std::string line;
  int speechPort = 0;
  while (std::getline(in, line)) {
    // 26 is the length of the prefix with its equals sign, so what is left is the bare address. If
    // the line is absent, speechPort stays 0 and the assertion below stops the test.
    if (line.starts_with("VURN_SETTING_SpeechServer=")) speechPort = parseSpeechServerAddress(line.substr(26)).port;
  }
  ASSERT_GT(speechPort, 0);
  DVXHttpProtocol protocol;
  protocol.setServerIP("127.0.0.1");
  protocol.setServerPort(static_cast<uint32_t>(speechPort));
  // Needs the speech server to answer: success is 0, and a session ID of 32 characters must be
  // there afterwards. The session is released before the service is stopped, while there is still
  // a server to talk to.
  EXPECT_EQ(protocol.prepareNetworkEnv(), 0);
  EXPECT_EQ(protocol.sessionID().size(), 32u);
  protocol.releaseNetworkEnv();
  EXPECT_EQ(service.stop(), 0);
}

TEST(RunningService, RefusesToStartWithoutData) {
  TemporaryFolder folder;
  const std::string command = std::string(VURN_SERVICE_PROGRAM) + " --port 0 --data " + folder.path().string() +
                              " >/dev/null 2>&1";
  // std::system returns a wait status, not the exit code. Checking for a normal exit with code 1
  // tells a refusal from a crash by signal and from the shell's 127 for a program it cannot find.
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(std::system((std::string(VURN_SERVICE_PROGRAM) + " --port nope >/dev/null 2>&1").c_str()), 0);
}

namespace {

// Turns each callback into a line of text, so a test can compare the whole course of a login at
// once. An unexpected picture or failure then shows up as an extra or different entry.
class LoginRecorder : public loginsdk::QuvokCallbackProtocol {
 public:
  void loginSuccessSig(const loginsdk::MemSigList*, const loginsdk::QuvokUserInfo* info, const loginsdk::Data*) override {
    events.push_back("success " + info->sUserMainAccount);
  }
  void loginFailed(int type, const std::optional<std::string>& message) override {
    events.push_back("failed " + std::to_string(type) + " " + message.value_or(""));
  }
  void showPicture(const loginsdk::Data*) override { events.push_back("picture"); }
  std::vector<std::string> events;
};

TEST(RunningService, SignsAccountsInOnItsLoginPort) {
  TemporaryFolder folder;
  loginservice::LoginAccounts accounts;
  loginservice::LoginAccount account;
  account.uin = 10001;
  account.name = "alice";
  // The account holds a key derived from the number and the password, not the password itself. The
  // number passed here must equal account.uin, or the stored key would belong to another account.
  account.passwordKey = loginservice::LoginAccounts::passwordKeyFor(10001, "secret");
  accounts.put(account);
  // The accounts must be on disk before the service starts, because it is given this folder as its
  // login data.
  ASSERT_TRUE(accounts.save(folder.path()).ok());
  const std::string file = (folder.path() / "service.env").string();
  RunningService service({"--login-port", "0", "--login-data", folder.path().string(), "--settings-env", file});
  const std::string loginLine = service.readNextLine();
  ASSERT_EQ(loginLine.rfind("logins on 127.0.0.1:", 0), 0u) << loginLine;
  const int loginPort = std::stoi(loginLine.substr(loginLine.rfind(':') + 1));
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(text.str().starts_with(serverSettingsEnvironment(service.port(), packagePortNamedIn(text.str()))));
  // The login settings close the file, after the server settings checked at its start.
  EXPECT_TRUE(text.str().ends_with(loginSettingsEnvironment(loginPort))) << text.str();

  testsupport::TemporarySandbox sandbox;
  auto& settings = platform::Settings::shared();
  // Points the login hosts at this machine and both ports at the one login port. The settings
  // object is shared by the whole process, so the overrides are cleared below; otherwise later
  // tests would inherit them.
  for (const char* key : {"QuvokLoginHostA", "QuvokLoginHostB", "QuvokDefaultLoginHost"}) {
    settings.setOverrideForTesting(key, "127.0.0.1");
  }
  settings.setOverrideForTesting("QuvokLoginPort", loginPort);
  settings.setOverrideForTesting("QuvokTransportPort", loginPort);
  LoginRecorder recorder;
  {
    // The block ends the SDK's life before the overrides are cleared. The recorder is handed over
    // as a plain pointer and is declared outside the block, so it outlives the SDK.
    loginsdk::QuvokSdk sdk("4.0.0.0", 1, &recorder, platform::SecretStore::memoryOnly());
    const std::string password = "secret";
    ASSERT_EQ(sdk.loginWithPasswd("alice", 17, loginsdk::Data(password.begin(), password.end()), 0, 0), 0);
    // Waits up to 20 seconds for the first event of any kind, so a failed login ends the wait at
    // once and is shown by the comparison below.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !recorder.events.empty(); }, 20.0));
  }
  // Runs what is still queued after the SDK is gone, so a late second event would also land in the
  // list and break the comparison.
  platform::RunLoop::main().runUntilIdle();
  settings.clearOverridesForTesting();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"success alice"}));
  EXPECT_EQ(service.stop(), 0);
}

}  // namespace
