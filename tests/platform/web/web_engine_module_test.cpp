// The WebKit engine is a module the program opens with its first web view: nothing of WebKit is
// loaded before, and a module that cannot be opened fails each load the way an unreachable page
// does, with the reason, instead of crashing the screen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "platform/net/url_error.hpp"
#include "platform/web/web_engine_module_loader.hpp"
#include "tests/platform/web/web_test_support.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;
using webtest::RecordingDelegate;
using webtest::waitFor;

namespace {

bool webKitIsMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("libWPEWebKit") != std::string::npos) return true;
  }
  return false;
}

// Taken while the process starts, after its own libraries are loaded and before any test runs.
const bool webKitMappedAtStart = webKitIsMapped();

// Points the web views made meanwhile at another module.
class ModulePathOverride {
 public:
  explicit ModulePathOverride(const std::string& path) {
    if (const char* now = getenv("VURN_WEB_ENGINE_MODULE")) previous_ = now;
    setenv("VURN_WEB_ENGINE_MODULE", path.c_str(), 1);
  }
  ~ModulePathOverride() { setenv("VURN_WEB_ENGINE_MODULE", previous_.c_str(), 1); }

 private:
  std::string previous_;
};

std::string libraryOf(const void* symbol) {
  Dl_info info{};
  return dladdr(symbol, &info) && info.dli_fname ? info.dli_fname : "";
}

TEST(WebEngineModule, WebKitLoadsWithTheFirstWebViewAndNotBefore) {
  EXPECT_FALSE(webKitMappedAtStart) << "the program links WebKit instead of opening it with its first web view";
  auto webView = std::make_shared<WebView>(Rect(0, 0, 320, 480));
  EXPECT_TRUE(webKitIsMapped());
  auto delegate = std::make_shared<RecordingDelegate>();
  webView->setDelegate(delegate);
  webView->loadHTMLString("<html><body>一</body></html>", "");
  ASSERT_TRUE(waitFor([&] { return delegate->finishes + delegate->failures > 0; }));
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
}

TEST(WebEngineModule, AModuleThatCannotBeOpenedFailsEveryLoadWithTheReason) {
  testsupport::TemporaryFolder folder;
  const std::string notALibrary = (folder.path() / "vurn-web-engine.so").string();
  std::ofstream(notALibrary) << "not a shared object";
  const struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", (folder.path() / "missing" / "vurn-web-engine.so").string()},
      {"not a library", notALibrary},
      {"a library without the entry", libraryOf(reinterpret_cast<const void*>(&dlopen))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.path.empty());
    EXPECT_FALSE(openWebEngineModule(c.path).ok());
    const ModulePathOverride override(c.path);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto webView = std::make_shared<WebView>(Rect(0, 0, 320, 480));
    webView->setDelegate(delegate);
    webView->loadRequest("http://127.0.0.1:9/page");
    ASSERT_TRUE(waitFor([&] { return delegate->failures == 1; }, 5));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail -1008"}));
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_EQ(delegate->asked[0].url, "http://127.0.0.1:9/page");
    EXPECT_EQ(delegate->lastError.domain, kURLErrorDomain);
    EXPECT_NE(delegate->lastError.description.find(c.path), std::string::npos) << delegate->lastError.description;
    EXPECT_FALSE(webView->isLoading());
    // Scripts answer nothing, at once; a reload fails again; a declined load is not started.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("1 + 1", 5), "");
    webView->reload();
    ASSERT_TRUE(waitFor([&] { return delegate->failures == 2; }, 5));
    delegate->allow = [](const std::string& url) { return url.find("declined") == std::string::npos; };
    webView->loadRequest("http://127.0.0.1:9/declined");
    ASSERT_TRUE(waitFor([&] { return delegate->asked.size() == 3; }, 5));
    webView->loadRequest("http://127.0.0.1:9/after");
    ASSERT_TRUE(waitFor([&] { return delegate->failures == 3; }, 5));
    EXPECT_EQ(delegate->events.size(), 6u);
    EXPECT_EQ(delegate->asked.back().url, "http://127.0.0.1:9/after");
  }
}

}  // namespace
