// vurnmap-login-server: the login server of the local service on its own.
//   vurnmap-login-server --data DIR [--port N] [--redirect HOST:PORT]
//   vurnmap-login-server --data DIR --add-account UIN NAME   (the password on standard input)
// The password is read from standard input, never from the command line (which other users can
// see); only its derived key is written to DIR/login_accounts.json.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "service/login/login_server.hpp"

namespace {

// A signal handler may portably write little more than a volatile sig_atomic_t, so it only sets
// this flag and main does the stopping.
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

int usage() {
  std::fprintf(stderr,
               "usage: vurnmap-login-server --data DIR [--port N] [--redirect HOST:PORT]\n"
               "       vurnmap-login-server --data DIR --add-account UIN NAME < password\n");
  return 2;
}

// Reads one line from standard input as the password and returns the exit code of the process: 2
// for unusable input, 1 when the list cannot be saved.
int addAccount(const std::string& data, const std::vector<std::string>& fields) {
  auto accounts = loginservice::LoginAccounts::load(data);
  loginservice::LoginAccounts list = accounts.ok() ? accounts.value() : loginservice::LoginAccounts();
  const unsigned long uin = std::strtoul(fields[0].c_str(), nullptr, 10);
  // Text without a leading number parses as 0 and is refused with it. The upper bound keeps the
  // cast below from wrapping: 4294967296 would become 0.
  if (uin == 0 || uin > UINT32_MAX) return usage();
  loginservice::LoginAccount account;
  account.uin = static_cast<uint32_t>(uin);
  account.name = fields[1];
  char line[512];
  if (!std::fgets(line, sizeof line, stdin)) return usage();
  // The line end has to go before the key is derived, or it would count as part of the password;
  // spaces are kept.
  std::string password = line;
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
  account.passwordKey = loginservice::LoginAccounts::passwordKeyFor(account.uin, password);
  list.put(account);
  if (auto saved = list.save(data); !saved.ok()) {
    std::fprintf(stderr, "cannot write the accounts: %s\n", saved.error().description.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Reads the options, then either adds an account and exits or serves until SIGINT or SIGTERM. Exit
// codes are 2 for bad usage, 1 for a failure and 0 for a normal end.
int main(int argc, char** argv) {
  std::string data;
  int port = 0;
  std::optional<loginservice::LoginRedirect> redirect;
  std::vector<std::string> newAccount;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Takes the argument after the option and moves i past it, so the loop does not read it as an
    // option; null when the option came last.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (option == "--data") {
      const char* v = value();
      if (!v) return usage();
      data = v;
    } else if (option == "--port") {
      const char* v = value();
      if (!v) return usage();
      port = std::atoi(v);
    } else if (option == "--redirect") {
      const char* v = value();
      const std::string text = v ? v : "";
      // The last colon splits the text, so "localhost:8000" gives the host "localhost" and port
      // 8000; text without a colon, or a missing value, is a usage error.
      const auto colon = text.rfind(':');
      if (colon == std::string::npos) return usage();
      redirect = loginservice::LoginRedirect{text.substr(0, colon),
                                             static_cast<uint16_t>(std::atoi(text.c_str() + colon + 1))};
    } else if (option == "--add-account" && i + 2 < argc) {
      // Only kept here, as --data may still follow; the account is added once all options are
      // read.
      newAccount = {argv[i + 1], argv[i + 2]};
      i += 2;
    } else {
      return usage();
    }
  }
  // Port 0 passes, as it asks for any free port; the range check keeps the cast to 16 bits below
  // exact.
  if (data.empty() || port < 0 || port > 65535) return usage();
  if (!newAccount.empty()) return addAccount(data, newAccount);

  auto accounts = loginservice::LoginAccounts::load(data);
  if (!accounts.ok()) {
    std::fprintf(stderr, "cannot read the accounts: %s\n", accounts.error().description.c_str());
    return 1;
  }
  auto handler = std::make_shared<loginservice::LoginRequestHandler>(accounts.value());
  handler->setRedirect(redirect);
  loginservice::LoginServer server(handler);
  if (auto started = server.start(static_cast<uint16_t>(port)); !started.ok()) {
    std::fprintf(stderr, "%s\n", started.error().description.c_str());
    return 1;
  }
  // Prints the port actually bound, which differs from the option when that was 0. The flush
  // matters when the output is a pipe, where the line would otherwise sit in the buffer.
  std::printf("listening on 127.0.0.1:%u\n", server.port());
  std::fflush(stdout);
  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);
  while (!stopRequested) pause();
  server.stop();
  return 0;
}
