#pragma once
// The share SDK tests' surroundings: a private pasteboard store and sandbox, the registered
// values forgotten, and URL schemes the "system" can open recorded.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/sandbox.hpp"
#include "platform/ui/pasteboard.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "share/sdk/kx/kx_api_datastore.hpp"
#include "share/sdk/kx/kx_api_log.hpp"
#include "tests/support/temporary_folder.hpp"

namespace kxtest {

class KXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Pasteboard::setStoreDirectory(folder_ / "pasteboards");
    platform::Sandbox::setRoot(folder_ / "sandbox");
    KXApiDatastore::instance().resetForTesting();
    KXApiLogResetForTesting();
  }
  void TearDown() override {
    for (const auto& scheme : schemes_) platform::URLSchemeRegistry::shared().unregisterScheme(scheme);
    KXApiLogResetForTesting();
    KXApiDatastore::instance().resetForTesting();
    platform::Sandbox::resetRoot();
    platform::Pasteboard::setStoreDirectory({});
  }
  // The scheme opens (recording the URL) when `opens`, else it is known but refuses.
  void handleScheme(const std::string& scheme, bool opens = true) {
    schemes_.push_back(scheme);
    platform::URLSchemeRegistry::shared().registerScheme(scheme, [this, opens](const std::string& url) {
      opened_.push_back(url);
      return opens;
    });
  }
  std::string logText() const {
    std::ifstream in(platform::Sandbox::documentsDirectory() / "KXApi.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  testsupport::TemporaryFolder folder_;
  std::vector<std::string> schemes_;
  std::vector<std::string> opened_;
};

}  // namespace kxtest
