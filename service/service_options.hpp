#pragma once
// The command line of vurnmap-service:
//   --port N            the port on 127.0.0.1 (0: any free port; default 8620, the port the
//                       app's default server settings name)
//   --data DIR          the data folder holding "data/v2/" (default: the repository's sample city)
//   --speech-port N     the speech server's port on 127.0.0.1 (0: any free port; default 8621)
//   --settings-env FILE once listening, write there one "VURN_SETTING_<key>=<address>" line per
//                       server address setting, pointing the app at this service
#include <optional>
#include <string>
#include <vector>

struct ServiceOptions {
  static constexpr int kDefaultPort = 8620;
  static constexpr int kDefaultSpeechPort = 8621;

  int port = kDefaultPort;
  int speechPort = kDefaultSpeechPort;
  std::string dataRoot;
  std::string settingsEnvironmentFile;
};

// Nothing, with the reason, for an unknown option, a missing value or a bad port.
std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string>& arguments,
                                                  const std::string& defaultDataRoot, std::string& error);

// The lines of the settings file for a service at 127.0.0.1:port.
std::string serverSettingsEnvironment(int port);
// The line of the settings file for the speech server at 127.0.0.1:speechPort.
std::string speechSettingsEnvironment(int speechPort);
