#pragma once
// For tests where the stand-in partner program plays other apps: a user of their own in private XDG
// folders inside `home` (data, config, and a 0700 runtime folder for the launch-URL socket), with
// desktop entries for the partner (VURN_PARTNER_PROGRAM) and for our launch-URL forwarder
// (VURN_LAUNCH_URL_FORWARDER). The XDG variables are restored when this object goes.
//
//   testsupport::TemporaryFolder home_;
//   testsupport::PartnerApps partner_{home_.path()};
//   void SetUp() override { ASSERT_NO_FATAL_FAILURE(partner_.setUp()); }
//   ... partner_.routeSchemes({"their-scheme"}, {"our-scheme"});
//   ... partner_.writeSettings(service.address(), "map2024", "answer");
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class PartnerApps {
 public:
  explicit PartnerApps(std::filesystem::path home) : home_(std::move(home)) {}
  PartnerApps(const PartnerApps&) = delete;
  PartnerApps& operator=(const PartnerApps&) = delete;
  ~PartnerApps() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // Makes the folders, points this process's XDG variables at them and writes both desktop entries.
  void setUp() {
    std::filesystem::create_directories(home_ / "data/applications");
    std::filesystem::create_directories(home_ / "config/vurnmap-partner");
    ASSERT_EQ(mkdir(runFolder().c_str(), 0700), 0);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runFolder().c_str(), 1);
    std::ofstream(home_ / "data/applications/partner.desktop")
        << "[Desktop Entry]\nType=Application\nName=Partner\nExec=\"" << VURN_PARTNER_PROGRAM << "\" %u\n";
    std::ofstream(home_ / "data/applications/vurnmap.desktop")
        << "[Desktop Entry]\nType=Application\nName=Map\nExec=\"" << VURN_LAUNCH_URL_FORWARDER << "\" %u\n";
  }

  // The partner handles `partnerSchemes`; `ourSchemes` go to the forwarder. Replaces earlier routes.
  void routeSchemes(const std::vector<std::string>& partnerSchemes, const std::vector<std::string>& ourSchemes) {
    std::ofstream list(home_ / "config/mimeapps.list", std::ios::trunc);
    list << "[Default Applications]\n";
    for (const auto& scheme : partnerSchemes) list << "x-scheme-handler/" << scheme << "=partner.desktop\n";
    for (const auto& scheme : ourSchemes) list << "x-scheme-handler/" << scheme << "=vurnmap.desktop\n";
  }

  // The partner's settings: the service it signs in at, the password it types, how it behaves, and
  // the bundle id it claims to be when one is given. Readable by this user only, as it requires.
  void writeSettings(const std::string& service, const std::string& password, const std::string& behaviour,
                     const std::optional<std::string>& bundleId = std::nullopt) {
    const auto file = home_ / "config/vurnmap-partner/partner.json";
    std::ofstream out(file, std::ios::trunc);
    out << "{\"service\":\"" << service << "\",\"account\":\"sample\",\"password\":\"" << password
        << "\",\"behaviour\":\"" << behaviour << "\",\"log\":\"" << logFile().string() << "\"";
    if (bundleId) out << ",\"bundleId\":\"" << *bundleId << "\"";
    out << "}";
    out.close();
    ::chmod(file.c_str(), 0600);
  }

  // What the partner wrote to its log so far.
  std::string log() const {
    std::ifstream in(logFile());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path logFile() const { return home_ / "partner.log"; }
  std::filesystem::path runFolder() const { return home_ / "run"; }

 private:
  std::filesystem::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testsupport
