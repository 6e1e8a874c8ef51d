#pragma once
// The command line of vurnmap-service:
//   --port N            the port on 127.0.0.1 (0: any free port; default 8620, the port the
//                       app's default server settings name)
//   --data DIR          the data folder holding "data/v2/" (default: the repository's sample city)
//   --speech-port N     the speech server's port on 127.0.0.1 (0: any free port; default 8621)
//   --settings-env FILE once listening, write there one "VURN_SETTING_<key>=<address>" line per
//                       server address setting, pointing the app at this service
//   --login-port N      also run the login server on 127.0.0.1:N (0: any free port; off without it)
//   --login-data DIR    the folder of the login server's "login_accounts.json" (default: --data)
//   --packages DIR      the offline city packages (default: the ones the build makes)
//   --package-port N    the port of the package host on 127.0.0.1 (0: any free port; default
//                       8621, the port the app's default package server settings name, or any
//                       free port when --port is 0)
//   --stats-log FILE    where accepted statistics uploads are appended, one JSON line each
//                       (default: vurnmap-service-statistics.log in the build folder)
//   --print-stats FILE  print the uploads of a statistics log, decoded field by field, and exit
//   --drop-after N, --ignore-range, --wrong-content-range
//                       for tests: package answers that break off after N body bytes, answer
//                       ranges with the whole package, or name another range than they send
#include <optional>
#include <string>
#include <vector>

#include "service/offline_package_handler.hpp"

struct ServiceOptions {
  static constexpr int kDefaultPort = 8620;
  static constexpr int kDefaultSpeechPort = 8621;
  static constexpr int kDefaultPackagePort = 8622;

  int port = kDefaultPort;
  int speechPort = kDefaultSpeechPort;
  std::string dataRoot;
  std::string settingsEnvironmentFile;
  std::optional<int> loginPort;  // no login server without one
  std::string loginDataRoot;     // empty: dataRoot
  std::string packagesRoot;
  int packagePort = -1;  // not given
  PackageFaults packageFaults;
  std::string statisticsLog;       // empty: the default
  std::string printStatisticsLog;  // not empty: print this log and exit
};

// Nothing, with the reason, for an unknown option, a missing value or a bad port.
std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string>& arguments,
                                                  const std::string& defaultDataRoot, std::string& error,
                                                  const std::string& defaultPackagesRoot = {});

// The lines that point the login SDK at a login server at 127.0.0.1:port (logins and transfers).
std::string loginSettingsEnvironment(int port);
// The lines of the settings file for a service at 127.0.0.1:port whose package host listens on
// packagePort (the package servers' settings name it; without one they name port too).
std::string serverSettingsEnvironment(int port, int packagePort = -1);
// The line of the settings file for the speech server at 127.0.0.1:speechPort.
std::string speechSettingsEnvironment(int speechPort);
