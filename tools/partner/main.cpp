// vurnmap-partner [--settings FILE] URL
// vurnmap-partner [--settings FILE] --send-request SCHEME [--platform 0|1]
// Plays the app whose scheme the URL carries (partner_apps.cpp), or sends an app-to-app request
// to the app of SCHEME. docs/partner.md tells how tests register it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/security/crypto_library.hpp"
#include "tools/partner/partner_apps.hpp"

int main(int argc, char** argv) {
  platform::keepCryptoLibraryForTheProcess();
  std::filesystem::path settingsFile = partner::defaultSettingsFile();
  std::string url, requestScheme;
  int platform = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--settings" && i + 1 < argc) {
      settingsFile = argv[++i];
    } else if (argument == "--send-request" && i + 1 < argc) {
      requestScheme = argv[++i];
    } else if (argument == "--platform" && i + 1 < argc) {
      platform = std::atoi(argv[++i]);
    } else if (url.empty() && argument.find("://") != std::string::npos) {
      url = argument;
    } else {
      std::fprintf(stderr, "usage: vurnmap-partner [--settings FILE] URL | --send-request SCHEME [--platform 0|1]\n");
      return 64;
    }
  }
  std::string why;
  auto settings = partner::loadSettings(settingsFile, &why);
  if (!settings) {
    std::fprintf(stderr, "vurnmap-partner: %s\n", why.c_str());
    return 78;
  }
  if (!requestScheme.empty()) return partner::sendAppRequest(*settings, requestScheme, platform);
  auto opened = partner::parseOpenedURL(url);
  if (!opened) {
    std::fprintf(stderr, "vurnmap-partner: not a URL an app is opened with\n");
    return 64;
  }
  const partner::PlayedApp* app = partner::appForScheme(opened->scheme);
  if (!app) {
    partner::note(*settings, "no played app for the scheme " + opened->scheme);
    return 2;
  }
  return app->handle(*settings, *opened);
}
