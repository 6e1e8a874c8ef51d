// login_probe: signs an account in against a login server and prints what happens, step by step.
//
//   login_probe --host HOST --port N --account ACCOUNT [--appid 17] [--picture FILE] [--sandbox DIR]
//
// The password is read from the first line of standard input (never from the command line). When
// the server asks for a verify picture it is written to FILE (default "verify-picture.pgm") and the
// code is read from the next line of standard input. Tickets are shown by name and size only.
//
// Every request, the start-up ping included, goes to HOST:N and nowhere else: the server lists a
// sandbox may cache and the redirects of ping answers are bypassed. The files of the login go to a
// fresh folder that is removed at exit, or to DIR when given; secrets stay in the process's memory,
// never in the desktop's keyring.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "loginsdk/quvok_log.hpp"
#include "loginsdk/quvok_sdk.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/security/secret_store.hpp"

namespace {

struct Options {
  std::string host, account, picture = "verify-picture.pgm", sandbox;
  std::string port;
  uint32_t appid = 17;
};

// A folder of its own under the temporary directory, removed with everything in it at the end.
class FreshSandbox {
 public:
  FreshSandbox() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "login_probe-XXXXXX").string();
    if (!error && mkdtemp(pattern.data())) path_ = pattern;
  }
  ~FreshSandbox() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  FreshSandbox(const FreshSandbox&) = delete;
  FreshSandbox& operator=(const FreshSandbox&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::optional<uint16_t> portNumber(const std::string& text) {
  char* end = nullptr;
  const unsigned long port = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || port == 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

class Printer : public loginsdk::QuvokCallbackProtocol {
 public:
  void loginSuccessSig(const loginsdk::MemSigList* sigs, const loginsdk::QuvokUserInfo* info,
                       const loginsdk::Data* passwdSig) override {
    std::printf("signed in: uin %u, account \"%s\", nick \"%s\"\n", info->dwUserUin, info->sUserMainAccount.c_str(),
                info->sNickName.c_str());
    for (const auto& sig : *sigs) std::printf("  ticket %s\n", sig->description().c_str());
    std::printf("  sealed password ticket: %s\n", passwdSig ? (std::to_string(passwdSig->size()) + " bytes").c_str() : "none");
    done = true;
  }
  void loginFailed(int type, const std::optional<std::string>& message) override {
    std::printf("refused: type %d, \"%s\"\n", type, message.value_or("").c_str());
    done = true;
    failed = true;
  }
  void showPicture(const loginsdk::Data* picture) override {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(picture->data()),
                                                static_cast<std::streamsize>(picture->size()));
    std::printf("verify picture written to %s; type its code:\n", file.c_str());
    std::fflush(stdout);
    pictureShown = true;
  }
  std::string file;
  bool done = false, failed = false, pictureShown = false;
};

std::string readLine() {
  char line[512];
  if (!std::fgets(line, sizeof line, stdin)) return {};
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

int usage() {
  std::fprintf(stderr, "usage: login_probe --host HOST --port N --account ACCOUNT [--appid 17] [--picture FILE] "
                       "[--sandbox DIR] < password\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--host") options.host = value;
    else if (option == "--port") options.port = value;
    else if (option == "--account") options.account = value;
    else if (option == "--appid") options.appid = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    else if (option == "--picture") options.picture = value;
    else if (option == "--sandbox") options.sandbox = value;
    else return usage();
  }
  if (argc % 2 == 0 || options.host.empty() || options.port.empty() || options.account.empty()) return usage();
  const std::optional<uint16_t> port = portNumber(options.port);
  if (!port || options.host.size() > loginsdk::QuvokServerEntry::kMaximumHostLength) return usage();
  std::optional<FreshSandbox> fresh;
  if (options.sandbox.empty()) {
    fresh.emplace();
    if (fresh->path().empty()) {
      std::fprintf(stderr, "login_probe: no temporary folder for the sandbox\n");
      return 1;
    }
    platform::Sandbox::setRoot(fresh->path());
  } else {
    platform::Sandbox::setRoot(options.sandbox);
  }

  const std::string password = readLine();
  Printer printer;
  printer.file = options.picture;
  platform::RunLoop& loop = platform::RunLoop::main();
  loginsdk::QuvokSdk sdk("4.0.0.0", 1, &printer, platform::SecretStore::memoryOnly(),
                         loginsdk::QuvokServerChoice{options.host, *port, 0});
  std::printf("pinging %s:%s\n", options.host.c_str(), options.port.c_str());
  const int started = sdk.loginWithPasswd(options.account, options.appid,
                                          loginsdk::Data(password.begin(), password.end()), 0,
                                          loginsdk::QuvokLoginClearPasswordRemembered);
  std::printf("login of %s for appid %u: start result %d\n", options.account.c_str(), options.appid, started);
  if (started != 0) return 1;
  while (!printer.done) {
    if (!loop.runUntil([&] { return printer.done || printer.pictureShown; }, 30.0)) {
      std::printf("no answer within 30 s\n");
      return 1;
    }
    if (printer.pictureShown) {
      printer.pictureShown = false;
      const int checked = sdk.checkPictureAndLogin(options.account, readLine());
      std::printf("verify code sent: start result %d\n", checked);
      if (checked != 0) return 1;
    }
  }
  // The log as it stands before its upload clears the entries sent.
  auto steps = platform::writeJSON(sdk.loginProcess().loginArray(), platform::JSONStyle::Pretty);
  if (steps.ok()) std::printf("steps:\n%s\n", steps.value().c_str());
  loop.runFor(0.2);  // lets the login log go up
  return printer.failed ? 1 : 0;
}
