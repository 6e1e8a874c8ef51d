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
//   --feedback-dir DIR  where accepted feedback records are kept, a file each (default:
//                       vurnmap-service-feedback in the build folder)
//   --crash-dir DIR     where uploaded analytics crash reports are kept, a file each, the newest
//                       200 (default: vurnmap-service-crashes in the build folder)
//   --sms-inbox DIR     where text messages to phones land, a file per number (default:
//                       vurnmap-service-sms in the build folder); taxi verification codes go there
//   --sms-code-seed N   for scripted sessions: verification codes from a repeatable sequence
//   --package-rate N    send package bodies at N bytes a second (default: at once), so that a
//                       session shows a download's progress
//   --print-stats FILE  print the uploads of a statistics log, decoded field by field, and exit
//   --stats-versions FILE
//                       what the statistics server announces (configurations, splash pictures),
//                       read afresh per request (default: "stats/versions.json" of the data folder)
//   --analytics-strategy FILE
//                       the analytics strategy settings, read afresh per query (default:
//                       "analytics/strategy.json" of the data folder; built-in without it)
//   --locshare-peer PHONE
//                       a test peer plays the friend invited at this number: it accepts a few
//                       seconds after the invitation and walks towards the inviter
//   --locshare-peer-stop N
//                       the test peer closes the session N seconds after accepting
//   --locshare-peer-start M
//                       the test peer starts M metres from the inviter (default 600)
//   --drop-after N, --ignore-range, --wrong-content-range
//                       for tests: package answers that break off after N body bytes, answer
//                       ranges with the whole package, or name another range than they send
#include <cstdint>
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
  std::string analyticsStrategyFile;  // empty: "analytics/strategy.json" of the data folder
  std::string statisticsVersionsFile;  // empty: "stats/versions.json" of the data folder
  std::string feedbackFolder;      // empty: the default
  std::string crashFolder;         // empty: the default
  std::string smsInboxFolder;      // empty: the default
  std::optional<uint64_t> smsCodeSeed;
  std::string mapUserFolder;       // the map user server's cloud favourites; empty: the default
  std::string locationSharePeerPhone;  // empty: no test peer
  double locationSharePeerStopSeconds = 0;
  double locationSharePeerStartMeters = 600;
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
