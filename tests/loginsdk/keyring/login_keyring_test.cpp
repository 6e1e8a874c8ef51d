// The SDK's device secrets in a real Secret Service, across a restart of the process: one process
// signs in and keeps the ksid and the sealing key; the next signs in with the sealed ticket alone.
// Afterwards no secret may appear in any file under the sandbox or in either process's log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "loginsdk/quvok_log.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/sandbox.hpp"
#include "tests/loginsdk/login_test_support.hpp"

namespace {

using namespace logintest;
namespace fs = std::filesystem;

// The parent test hands these three variables to its child processes. `ChildPhase` skips itself
// when the phase is not set, as in an ordinary run of the program.
const char* const kPhase = "VURN_LOGIN_KEYRING_PHASE";
const char* const kFolder = "VURN_LOGIN_KEYRING_DIR";
const char* const kPort = "VURN_LOGIN_KEYRING_PORT";
const std::string kPassword = "Pa55-word!x";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is on disk before another
  // process reads it.
  std::ofstream(path, std::ios::binary) << text;
}

// Starts this same test program again with only `ChildPhase` selected and waits for it. The path
// uses this process's id because /proc/self would name the shell that runs the command. Output and
// log go to separate files, since only the log is searched for secrets. A result of 0 means that
// the child's checks passed.
int runPhase(const std::string& phase, const fs::path& folder, uint16_t port) {
  const std::string command = std::string(kPhase) + "=" + phase + " " + kFolder + "=" + folder.string() + " " + kPort +
                              "=" + std::to_string(port) + " /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=LoginKeyringTest.ChildPhase >" + (folder / ("out-" + phase + ".txt")).string() + " 2>" +
                              (folder / ("log-" + phase + ".txt")).string();
  return std::system(command.c_str());
}

// Every form in which a secret could be written down.
std::vector<std::string> formsOf(const loginsdk::Data& secret) {
  std::string hex = loginsdk::hex_string(secret);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The raw bytes, hexadecimal in both cases, and base64. None of these may be empty, because an
  // empty text is found in every file.
  return {std::string(secret.begin(), secret.end()), hex, upper, loginsdk::base64_encode(secret)};
}

TEST(LoginKeyringTest, SecretsSurviveARestartAndAppearInNoFileOrLog) {
  testsupport::TemporaryFolder folder;
  loginservice::LoginAccounts accounts;
  loginservice::LoginAccount account;
  account.uin = 10001;
  account.passwordKey = loginservice::LoginAccounts::passwordKeyFor(account.uin, kPassword);
  accounts.put(account);
  // The server belongs to the parent and lives through both phases, so the second process meets
  // the same accounts as the first.
  TestLoginServer server(accounts);
  // The order matters: the sign-in phase writes the sealed ticket and the ksid that the second
  // phase reads. Each run stops the test if it fails, as the later checks would mean nothing.
  ASSERT_EQ(runPhase("signin", folder.path(), server.server.port()), 0) << readText(folder / "out-signin.txt");
  ASSERT_EQ(runPhase("auto", folder.path(), server.server.port()), 0) << readText(folder / "out-auto.txt");
  const auto requests = server.handler->requests();
  // One such request from each phase.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "0x810/1"), 2);

  std::vector<loginsdk::Data> secrets = {loginsdk::Data(kPassword.begin(), kPassword.end())};
  std::istringstream lines(readText(folder / "secrets.txt"));
  for (std::string line; std::getline(lines, line);) {
    loginsdk::Data bytes;
    // Two digits make one byte, so "0a1b" becomes 0x0a and 0x1b.
    for (size_t i = 0; i + 1 < line.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    secrets.push_back(bytes);
  }
  // Guards against a search that passes because there was little to look for. The sign-in phase
  // writes six lines, which with the password makes seven secrets.
  ASSERT_GE(secrets.size(), 5u) << "the password, ksid, sealing key, ST and TGT keys";

  // Only the logs and the sandbox are searched. The files that carry secrets between the phases
  // lie in the folder above the sandbox and are left out on purpose.
  std::vector<fs::path> files = {folder / "log-signin.txt", folder / "log-auto.txt"};
  for (const auto& entry : fs::recursive_directory_iterator(folder / "sandbox")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // More than the two logs means that the sandbox really gave files to search.
  ASSERT_GT(files.size(), 2u) << "the sandbox holds the login log and the server list";
  for (const auto& file : files) {
    const std::string text = readText(file);
    for (const auto& secret : secrets) {
      for (const auto& form : formsOf(secret)) {
        EXPECT_EQ(text.find(form), std::string::npos) << file << " holds a secret";
      }
    }
  }
}

TEST(LoginKeyringTest, ChildPhase) {
  const char* phase = std::getenv(kPhase);
  if (!phase) GTEST_SKIP() << "run by SecretsSurviveARestartAndAppearInNoFileOrLog";
  const fs::path folder = std::getenv(kFolder);
  // Both phases use the same root, set before the SDK is created, so the second process finds the
  // files of the first as a restarted app would.
  platform::Sandbox::setRoot(folder / "sandbox");
  // Logging is turned up so that the search covers as much output as possible.
  platform::setLogLevel(platform::LogLevel::Debug);
  loginsdk::setQuvokLogLevel(9);
  pointSettingsAt(static_cast<uint16_t>(std::atoi(std::getenv(kPort))));
  // With a store that forgets at exit, the second phase could not find the ksid or the sealing key
  // again.
  ASSERT_TRUE(platform::SecretStore::system()->isPersistent());

  RecordingDelegate delegate;
  platform::RunLoop& loop = platform::RunLoop::main();
  // No store is passed in, unlike in the other login tests, so the secrets go to the system's own.
  loginsdk::QuvokSdk sdk("4.0.0.0", 1, &delegate);
  // Waits for the first ping to finish, so that the login starts from a settled state.
  ASSERT_TRUE(loop.runUntil([&] { return sdk.loginProcess().quvokProtocol().cPingRst() == 2; }, 10.0));
  loop.runUntilIdle();
  if (std::string(phase) == "signin") {
    ASSERT_EQ(sdk.loginWithPasswd("10001", kMapAppid, password(kPassword), 0, loginsdk::QuvokLoginClearPasswordRemembered), 0);
    ASSERT_TRUE(loop.runUntil([&] { return !delegate.events.empty(); }, 10.0));
    ASSERT_EQ(delegate.events.front(), "success ST");
    ASSERT_TRUE(delegate.sealedTicket);
    // The sealed ticket is all the next process gets to sign in with; it is kept as raw bytes.
    writeText(folder / "sealed.bin", std::string(delegate.sealedTicket->begin(), delegate.sealedTicket->end()));
    loginsdk::SafeSingleItemWrapper keychain("Ksid", "");
    // One keychain item holds both secrets: the ksid as its data and the 16-byte sealing key under
    // the account attribute.
    const auto ksid = keychain.safeObjectForKey(platform::kSecValueData);
    const auto key = keychain.safeObjectForKey(platform::kSecAttrAccount);
    ASSERT_TRUE(ksid.isData());
    ASSERT_EQ(key.asData().size(), 16u);
    auto cache = sdk.sdkSigDictionary().at("10001");
    std::string lines = loginsdk::hex_string(ksid.asData()) + "\n" + loginsdk::hex_string(key.asData()) + "\n";
    // Each ticket adds two lines, the ticket and its key, after the two lines for the ksid and the
    // sealing key.
    for (const char* name : {"ST", "TGT"}) {
      auto sig = cache->sigByAppid(kMapAppid, name);
      ASSERT_TRUE(sig);
      lines += loginsdk::hex_string(sig->sig) + "\n" + loginsdk::hex_string(sig->sigKey) + "\n";
    }
    writeText(folder / "secrets.txt", lines);
    writeText(folder / "ksid.txt", loginsdk::hex_string(ksid.asData()));
    // Let the login log go up before the process ends.
    loop.runFor(0.3);
  } else {
    const std::string sealed = readText(folder / "sealed.bin");
    // The ticket takes the place of the password, and the flag tells the SDK to treat it as
    // sealed. Opening it needs the key that the first process left in the keychain.
    ASSERT_EQ(sdk.loginWithPasswd("10001", kMapAppid, loginsdk::Data(sealed.begin(), sealed.end()), 0,
                                  loginsdk::QuvokLoginSealedTicket),
              0);
    ASSERT_TRUE(loop.runUntil([&] { return !delegate.events.empty(); }, 10.0));
    EXPECT_EQ(delegate.events.front(), "success ST");
    loginsdk::SafeSingleItemWrapper keychain("Ksid", "");
    // Compares with the ksid noted by the first process; a newly issued one would differ.
    EXPECT_EQ(loginsdk::hex_string(keychain.safeObjectForKey(platform::kSecValueData).asData()), readText(folder / "ksid.txt"))
        << "the ksid came back from the keychain and was kept";
  }
}

}  // namespace
