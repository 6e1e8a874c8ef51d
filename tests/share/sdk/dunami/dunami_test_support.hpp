/*
 * Prepares the process-wide state of the SDK in a constructor and takes it back in the destructor.
 * A test therefore declares its DunamiSandbox before it touches any SDK class, and has only one
 * alive at a time. Opened URLs end up in its opened list, in the order they came.
 */
#pragma once
// What the messaging-app SDK tests share: a private pasteboard folder, the messaging app's
// schemes caught (every opened URL noted), a registered app id, and a chosen system version.
#include <string>
#include <vector>

#include "platform/foundation/settings.hpp"
#include "platform/ui/pasteboard.hpp"
#include "platform/ui/url_scheme_registry.hpp"
#include "share/sdk/dunami/hj_api.hpp"
#include "share/sdk/dunami/pelory_api_util.hpp"
#include "tests/support/temporary_folder.hpp"

inline constexpr const char* kTestAppId = "hj5c0e2a9d41f7b386";

class DunamiSandbox {
 public:
  explicit DunamiSandbox(const std::string& systemVersion = "7.0") {
    platform::Pasteboard::setStoreDirectory(folder_ / "pasteboards");
    platform::Settings::shared().setOverrideForTesting(platform::Settings::kSystemVersion, systemVersion);
    // Comes after the version override, so nothing cached under an earlier sandbox's version is
    // used with this one.
    PeloryApiUtil::resetCachesForTesting();
    HJApi::resetForTesting();
    for (const char* scheme : {"dunami", "pelory"}) {
      // The handler holds this sandbox's address, so the destructor has to unregister both schemes
      // before the object is gone.
      platform::URLSchemeRegistry::shared().registerScheme(scheme, [this](const std::string& url) {
        opened.push_back(url);
        return true;
      });
    }
  }
  ~DunamiSandbox() {
    platform::URLSchemeRegistry::shared().unregisterScheme("dunami");
    platform::URLSchemeRegistry::shared().unregisterScheme("pelory");
    platform::Settings::shared().setOverrideForTesting(platform::Settings::kSystemVersion, platform::Value());
    PeloryApiUtil::resetCachesForTesting();
    HJApi::resetForTesting();
    // folder_ is destroyed only after this body, so the pasteboards stop using the directory
    // before it disappears.
    platform::Pasteboard::setStoreDirectory({});
  }
  const std::filesystem::path& path() const { return folder_.path(); }

  std::vector<std::string> opened;

 private:
  testsupport::TemporaryFolder folder_;
};
