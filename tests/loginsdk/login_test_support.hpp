/*
 * Gives the login tests a server, a secret store and a delegate they can steer and inspect. A test
 * starts TestLoginServer, passes its port to pointSettingsAt, and only then creates the SDK, which
 * finds the server through the settings. Results come back through RecordingDelegate, and the
 * server's handler shows what arrived. The settings and the forced link status are shared by the
 * whole process, so clearSettings has to follow each test.
 */
#pragma once
// A login server on 127.0.0.1 with three accounts, the settings that point the SDK at it, a
// secret store of the test's own, and a delegate that records what the facade reports, in order.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loginsdk/quvok_sdk.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/security/secret_store.hpp"
#include "service/login/login_server.hpp"
#include "tests/support/temporary_folder.hpp"

namespace logintest {

// The appid the tests sign in for.
inline constexpr uint32_t kMapAppid = 17;

// Items in a map of this test; writes fail on demand.
class TestSecretStore : public platform::SecretStore {
 public:
  // Keeps three outcomes apart: an error when reads are refused, an empty optional for an item
  // that is not there, and otherwise a copy of it.
  platform::Result<std::optional<platform::Data>> load(const platform::SecretItemName& name) override {
    if (failReads) return platform::Error{"test", 1, "read refused", {}};
    auto found = items.find(name);
    if (found == items.end()) return std::optional<platform::Data>();
    return std::optional<platform::Data>(found->second);
  }
  platform::Status save(const platform::SecretItemName& name, platform::ByteView payload) override {
    // A refused write leaves `items` untouched, so a test can check that nothing was stored.
    if (failWrites) return platform::Error{"test", 2, "write refused", {}};
    items[name] = platform::Data(payload.begin(), payload.end());
    return {};
  }
  platform::Status remove(const platform::SecretItemName& name) override {
    items.erase(name);
    return {};
  }
  // True because the map can outlive a facade, as in the restart test.
  bool isPersistent() const override { return true; }

  std::map<platform::SecretItemName, platform::Data> items;
  bool failReads = false;
  bool failWrites = false;
};

class RecordingDelegate : public loginsdk::QuvokCallbackProtocol {
 public:
  // `sigs` and `info` must not be null; only `passwdSig` may be. Everything is copied, so tests
  // can read it after the callback has returned. Two tickets give an event such as "success
  // ST,SKEY".
  void loginSuccessSig(const loginsdk::MemSigList* sigs, const loginsdk::QuvokUserInfo* info,
                       const loginsdk::Data* passwdSig) override {
    std::string names;
    for (const auto& sig : *sigs) names += (names.empty() ? "" : ",") + sig->sigName;
    events.push_back("success " + names);
    tickets = *sigs;
    profile = *info;
    // A success without a sealed ticket clears the earlier one, so a stale ticket cannot satisfy a
    // check.
    sealedTicket = passwdSig ? std::optional<loginsdk::Data>(*passwdSig) : std::nullopt;
  }
  void loginFailed(int type, const std::optional<std::string>& message) override {
    events.push_back("failed " + std::to_string(type) + " " + message.value_or("(none)"));
  }
  void showPicture(const loginsdk::Data* picture) override {
    events.push_back("picture");
    this->picture = *picture;
  }

  std::vector<std::string> events;
  loginsdk::MemSigList tickets;
  loginsdk::QuvokUserInfo profile;
  std::optional<loginsdk::Data> sealedTicket;
  loginsdk::Data picture;
};

// Alice signs in plainly, bobby is locked, and carol's non-empty verify code makes her login ask
// for a picture. Tests read the code from the picture, since it is drawn afresh.
inline loginservice::LoginAccounts testAccounts() {
  loginservice::LoginAccounts accounts;
  auto add = [&](uint32_t uin, std::string name, std::string password, bool locked, std::string verifyCode) {
    loginservice::LoginAccount account;
    account.uin = uin;
    account.name = std::move(name);
    // Uses account.name because `name` has been moved from by now.
    account.nick = "nick of " + account.name;
    account.age = 30;
    account.passwordKey = loginservice::LoginAccounts::passwordKeyFor(uin, password);
    account.locked = locked;
    account.verifyCode = std::move(verifyCode);
    accounts.put(account);
  };
  add(10001, "alice", "secret", false, "");
  add(10002, "bobby", "secret", true, "");
  add(10003, "carol", "secret", false, "4321");
  return accounts;
}

struct TestLoginServer {
  explicit TestLoginServer(loginservice::LoginAccounts accounts = testAccounts())
      : handler(std::make_shared<loginservice::LoginRequestHandler>(std::move(accounts))), server(handler) {
    // Port 0 leaves the choice to the system, so several servers can run at once. A constructor
    // cannot use ASSERT, hence the exception.
    if (!server.start(0).ok()) throw std::runtime_error("no login server");
  }
  // Has to stay above `server`, which is constructed from it. Tests use it to set redirects and to
  // read requests and deliveries.
  std::shared_ptr<loginservice::LoginRequestHandler> handler;
  loginservice::LoginServer server;
};

inline loginsdk::Data password(const std::string& text) { return loginsdk::Data(text.begin(), text.end()); }

// Points the SDK's built-in hosts and the transport at `port` on 127.0.0.1, on a Wi-Fi link.
inline void pointSettingsAt(uint16_t port) {
  auto& settings = platform::Settings::shared();
  // All hosts lead to the same address, so a retry on the "next" server reaches this one again.
  settings.setOverrideForTesting("QuvokLoginHostA", "127.0.0.1");
  settings.setOverrideForTesting("QuvokLoginHostB", "127.0.0.1");
  settings.setOverrideForTesting("QuvokDefaultLoginHost", "127.0.0.1");
  settings.setOverrideForTesting("QuvokLoginPort", static_cast<int64_t>(port));
  settings.setOverrideForTesting("QuvokTransportPort", static_cast<int64_t>(port));
  // Forcing Wi-Fi also settles which cached list is used: ServerSetForWifi.
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
}

inline void clearSettings() {
  platform::Settings::shared().clearOverridesForTesting();
  platform::NetworkReachability::setForcedStatus(std::nullopt);
}

}  // namespace logintest
