#pragma once
// A user of their own for the sign-in tests: private XDG folders where the stand-in partner plays
// the maker's apps (for the schemes a case names) and our own schemes go to the launch-URL
// forwarder, whose URLs reach this process's listener and from there the facade; the real
// service on 127.0.0.1; a memory secret store; the sign-in server setting pointed at the service.
#include <gtest/gtest.h>

#include <regex>

#include "app/urls/single_instance.hpp"
#include "openplatform/oauth/corvath_oauth.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/security/secret_store.hpp"
#include "platform/ui/pasteboard.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "tests/support/partner_apps_fixture.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

namespace signintest {

inline constexpr const char* kAppId = "100378214";
inline constexpr const char* kOurScheme = "corvath100378214";
inline constexpr const char* kOurApiScheme = "corvathapi.vurnmap.reqContent";

// Records what the session delegate hears.
class RecordingSession : public CorvathSessionDelegate {
 public:
  std::vector<std::string> heard;
  std::vector<platform::Value> responses;
  bool acceptRequests = true;
  std::vector<int> requestSeqs;
  void corvathDidLogin() override { heard.push_back("didLogin"); }
  void corvathDidNotLogin(bool cancelled) override { heard.push_back(cancelled ? "didNotLogin cancelled" : "didNotLogin"); }
  void corvathDidNotNetWork() override { heard.push_back("didNotNetWork"); }
  bool sendStoryResponse(const CorvathResponse& response) override {
    heard.push_back("sendStoryResponse");
    responses.push_back(response);
    return true;
  }
  bool responseDidReceived(const CorvathResponse& response, const std::string& message) override {
    heard.push_back("responseDidReceived " + message);
    responses.push_back(response);
    return true;
  }
  bool onCorvathReq(const std::shared_ptr<CorvathApiReq>& request) override {
    heard.push_back("onCorvathReq");
    requestSeqs.push_back(request->nSeq());
    return acceptRequests;
  }
};

class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(partner_.setUp());
    platform::Settings::shared().setOverrideForTesting("OpenPlatformAuthServer", service_.address());
    platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
    auto socketPath = singleInstanceSocketPath(partner_.runFolder().c_str());
    ASSERT_TRUE(socketPath.ok());
    auto listener = LaunchURLListener::listen(*socketPath, loop(), [this](const std::string& url) {
      returned.push_back(url);
      return CorvathOAuth::HandleOpenURL(url);
    });
    ASSERT_TRUE(listener.ok()) << listener.error().description;
    listener_ = std::move(*listener);
  }

  void TearDown() override {
    setCorvathWebWindowFactory({});
    platform::URLSchemeRegistry::shared().unregisterScheme("http");
    platform::NetworkReachability::setForcedStatus(std::nullopt);
    platform::Settings::shared().clearOverridesForTesting();
    platform::Clock::setCurrent(nullptr);
  }

  static platform::RunLoop& loop() { return platform::RunLoop::main(); }

  // The partner plays the apps of these schemes; our schemes go to the forwarder.
  void installPartner(const std::vector<std::string>& schemes, const std::string& behaviour, const std::string& bundleId = "com.corvath.marfo") {
    partner_.routeSchemes(schemes, {kOurScheme, kOurApiScheme});
    partner_.writeSettings(service_.address(), "map2024", behaviour, bundleId);
  }

  std::string partnerLog() const { return partner_.log(); }

  // The facade's seams here: the memory secret store, the rest as in the app.
  CorvathOAuth::Seams seams() const {
    CorvathOAuth::Seams memoryStore;
    memoryStore.secretStore = secrets_;
    return memoryStore;
  }

  bool waitFor(const std::function<bool()>& done) { return loop().runUntil(done, 30); }

  // The open id the service gives for a token, through its own m_me.
  std::string openIdOfToken(const std::string& token) {
    auto me = platform::URLConnection::sendSynchronousRequest(platform::URLRequest(service_.address() + "oauth2.0/m_me?access_token=" + token));
    if (!me.ok()) return {};
    std::string text(me->data.begin(), me->data.end());
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("\"openid\":\"([0-9A-F]+)\""))) return {};
    return match[1];
  }

  testsupport::TemporaryFolder home_;
  testsupport::PartnerApps partner_{home_.path()};
  testsupport::ServiceProcess service_;
  std::unique_ptr<LaunchURLListener> listener_;
  std::vector<std::string> returned;
  std::shared_ptr<platform::SecretStore> secrets_ = platform::SecretStore::memoryOnly();
};

// What a user does in a sign-in page: reads the form's hidden fields, types the account and the
// password, submits, and the window follows the answer's redirect (or the user taps cancel).
inline std::string htmlUnescape(std::string text) {
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{{"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  }
  return text;
}

// The answer to submitting the page at `pageURL` with a password: the redirect's Location, or the
// cancel link when `cancel`.
inline std::string submitSignInPage(const std::string& pageURL, const std::string& password, bool cancel) {
  auto page = platform::URLConnection::sendSynchronousRequest(platform::URLRequest(pageURL));
  if (!page.ok() || page->response.statusCode() != 200) return {};
  const std::string html(page->data.begin(), page->data.end());
  std::smatch match;
  if (cancel) {
    if (!std::regex_search(html, match, std::regex("id=\"cancel\" href=\"([^\"]+)\""))) return {};
    return htmlUnescape(match[1]);
  }
  std::string form = "account=sample&password=" + password;
  const std::regex hidden("<input type=\"hidden\" name=\"([^\"]+)\" value=\"([^\"]*)\">");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), hidden); it != std::sregex_iterator(); ++it) {
    form += "&" + (*it)[1].str() + "=" + platform::escapeURLArgument(htmlUnescape((*it)[2].str()));
  }
  const size_t query = pageURL.find('?');
  platform::URLRequest post(pageURL.substr(0, query));
  post.setHTTPBody(platform::Data(form.begin(), form.end()));
  post.setValue("application/x-www-form-urlencoded", "Content-Type");
  auto answer = platform::URLConnection::sendSynchronousRequest(post);
  if (!answer.ok() || answer->response.statusCode() != 302) return {};
  return answer->response.valueForHTTPHeaderField("Location").value_or("");
}

// The in-app sign-in window: walks the page over HTTP as a user would.
class WalkingWindow : public CorvathWebWindow {
 public:
  explicit WalkingWindow(bool cancel, std::string password = "map2024") : cancel_(cancel), password_(std::move(password)) {}
  void load(const std::string& url, const std::string&, CorvathWebWindowDelegate* delegate) override {
    open_ = true;
    delegate_ = delegate;
    loaded.push_back(url);
    if (!delegate->webWindowShouldStartLoad(url)) return;
    platform::MainQueue::async([this, url] {
      if (!open_) return;
      const std::string next = submitSignInPage(url, password_, cancel_);
      if (next.empty()) {
        delegate_->webWindowDidLoadWithNetworkError(platform::Error{"test", -1, "the page did not answer", {}});
        return;
      }
      loaded.push_back(next);
      if (delegate_->webWindowShouldStartLoad(next)) delegate_->webWindowDidFinish(std::nullopt);
    });
  }
  void close() override {
    if (!open_) return;
    open_ = false;
    delegate_->webWindowDidFinish(std::nullopt);
  }
  bool isOpen() const override { return open_; }
  void evaluateScript(const std::string&) override {}
  std::vector<std::string> loaded;

 private:
  bool cancel_;
  std::string password_;
  bool open_ = false;
  CorvathWebWindowDelegate* delegate_ = nullptr;
};

}  // namespace signintest
