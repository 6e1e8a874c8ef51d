#pragma once
// Shared pieces of the open API tests: a signed-in session that records what the API asks of the
// application (pages, commands, alerts, head pictures), a delegate and a request callback that
// record the answers, and a fixture with a fresh sandbox whose settings' overrides, standard
// settings and configuration manager are put back when the test ends.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "openplatform/api/config_manager.hpp"
#include "openplatform/api/corvath_open_api.hpp"
#include "openplatform/api/pz_api_request.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "tests/support/temporary_folder.hpp"

namespace opentest {

// A session of app "222" signed in as token "T", open id "O", level 0 and no digest unless a test
// says otherwise; `valid` false, or an empty token or open id, makes it signed out.
class StandInSession : public CorvathApiSession {
 public:
  bool isSessionValid() const override { return valid && !token.empty(); }
  bool isOpenIdValid() const override { return valid && !openid.empty(); }
  std::string accessToken() const override { return token; }
  std::string openId() const override { return openid; }
  std::string appId() const override { return "222"; }
  int marfoVersion() const override { return level; }
  std::string encryToken() const override { return digest; }
  void shareWithMarfo(const platform::Value& params) override { commands.emplace_back("share", params); }
  void sendCommandToMarfo(const std::string& command, const platform::Value& params) override {
    commands.emplace_back(command, params);
  }
  void popStoryWindow(const std::string& url, const std::string& title) override { pages.emplace_back(url, title); }
  void closeStoryWindow() override { ++closed; }
  void showAlert(const std::string& title, const std::string& message, const std::string&) override {
    alerts.emplace_back(title, message);
  }
  void popSetHeadImageView(std::shared_ptr<const platform::Image>, const std::string&, const std::string&) override {
    ++headPicturesShown;
  }
  void setHeadImageViewResponse(const APIResponse& response) override { headResponse = response; }

  bool valid = true;
  std::string token = "T";
  std::string openid = "O";
  std::string digest;
  int level = 0;
  int closed = 0;
  int headPicturesShown = 0;
  std::vector<std::pair<std::string, platform::Value>> commands;
  std::vector<std::pair<std::string, std::string>> pages;
  std::vector<std::pair<std::string, std::string>> alerts;
  std::optional<APIResponse> headResponse;
};

// Answers the selectors it is given (every one when `selectors` is nullopt) and records each answer
// under its selector or message, in order.
class RecordingApiDelegate : public CorvathApiDelegate {
 public:
  RecordingApiDelegate() = default;
  explicit RecordingApiDelegate(std::set<std::string> answered) : selectors(std::move(answered)) {}
  bool respondsToSelector(const std::string& selector) const override {
    return !selectors || selectors->count(selector) > 0;
  }
  void performSelector(const std::string& selector, const APIResponse& response) override {
    answers.emplace_back(selector, response);
    performed_.push_back(true);
  }
  void responseDidReceivedForMessage(const APIResponse& response, const std::string& message) override {
    answers.emplace_back(message, response);
    performed_.push_back(false);
  }
  // The last answer performed as `selector` (not one received for a message of that name).
  std::optional<APIResponse> answerFor(const std::string& selector) const {
    for (size_t i = answers.size(); i-- > 0;) {
      if (performed_[i] && answers[i].first == selector) return answers[i].second;
    }
    return std::nullopt;
  }
  void clear() {
    answers.clear();
    performed_.clear();
  }

  std::optional<std::set<std::string>> selectors;
  std::vector<std::pair<std::string, APIResponse>> answers;

 private:
  std::vector<bool> performed_;  // beside each answer: performed as a selector, or received for a message
};

// Records a request's answers; answers the question before an upload only when `allowUpload` is set.
class RecordingCallback : public PZAPIRequestDelegate {
 public:
  void cgiRequestDidResponse(PZAPIRequest&, const APIResponse& response) override { answers.push_back(response); }
  std::optional<bool> cgiUploadRequestShouldBeginUploadingStorageRequest(PZAPIRequest&,
                                                                         const platform::URLRequest&) override {
    return allowUpload;
  }
  bool answered() const { return !answers.empty(); }
  APIResponse lastAnswer() const { return answers.empty() ? APIResponse{} : answers.back(); }

  std::optional<bool> allowUpload;
  std::vector<APIResponse> answers;
};

class OpenApiTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::UserDefaults::resetStandardForTesting(); }
  void TearDown() override {
    ConfigManager::resetForTesting();
    platform::Settings::shared().clearOverridesForTesting();
    platform::UserDefaults::resetStandardForTesting();
  }

  testsupport::TemporarySandbox sandbox_;
};

}  // namespace opentest
