#pragma once
// Shared pieces of the web view tests: a delegate that records what it hears, in order, and
// waiting on the real main loop (the engine runs in other processes, on real time).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/web/web_view.hpp"

namespace webtest {

class RecordingDelegate : public platform::WebViewDelegate {
 public:
  struct Asked {
    std::string url;
    platform::WebNavigationType type;
  };
  std::vector<Asked> asked;
  std::vector<std::string> events;  // "start", "finish", "fail <code>"
  std::function<bool(const std::string&)> allow = [](const std::string&) { return true; };
  int finishes = 0;
  int failures = 0;
  platform::Error lastError;

  bool webViewShouldStartLoadWithRequest(platform::WebView&, const std::string& url,
                                         platform::WebNavigationType type) override {
    asked.push_back({url, type});
    return allow(url);
  }
  void webViewDidStartLoad(platform::WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(platform::WebView&) override {
    events.push_back("finish");
    ++finishes;
  }
  void webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) override {
    events.push_back("fail " + std::to_string(error.code));
    lastError = error;
    ++failures;
  }
};

inline bool waitFor(const std::function<bool()>& predicate, double seconds = 30) {
  return platform::RunLoop::main().runUntil(predicate, seconds);
}

// Lets the loop run for a while of real time.
inline void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }

}  // namespace webtest
