#include "service/service_options.hpp"

#include "core/server_addresses.hpp"
#include "voice/speech_settings.hpp"
#include "service/service_request.hpp"

std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string>& arguments,
                                                  const std::string& defaultDataRoot, std::string& error,
                                                  const std::string& defaultPackagesRoot) {
  ServiceOptions options;
  options.dataRoot = defaultDataRoot;
  options.packagesRoot = defaultPackagesRoot;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option == "--ignore-range" || option == "--wrong-content-range") {
      (option == "--ignore-range" ? options.packageFaults.ignoreRange : options.packageFaults.wrongContentRange) = true;
      continue;
    }
    if (option != "--port" && option != "--speech-port" && option != "--data" && option != "--settings-env" &&
        option != "--packages" && option != "--drop-after" && option != "--package-port" &&
        option != "--login-port" && option != "--login-data" && option != "--stats-log" &&
        option != "--print-stats") {
      error = "unknown option " + option;
      return std::nullopt;
    }
    if (i + 1 >= arguments.size()) {
      error = option + " needs a value";
      return std::nullopt;
    }
    const std::string& value = arguments[++i];
    if (option == "--port" || option == "--speech-port" || option == "--package-port") {
      const auto port = parseDecimal(value, 0, 65535);
      if (!port) {
        error = option + " takes a number from 0 to 65535";
        return std::nullopt;
      }
      (option == "--port" ? options.port : option == "--speech-port" ? options.speechPort : options.packagePort) =
          static_cast<int>(*port);
    } else if (option == "--login-port") {
      const auto port = parseDecimal(value, 0, 65535);
      if (!port) {
        error = "--login-port takes a number from 0 to 65535";
        return std::nullopt;
      }
      options.loginPort = static_cast<int>(*port);
    } else if (option == "--login-data") {
      options.loginDataRoot = value;
    } else if (option == "--data") {
      options.dataRoot = value;
    } else if (option == "--stats-log") {
      options.statisticsLog = value;
    } else if (option == "--print-stats") {
      options.printStatisticsLog = value;
    } else if (option == "--packages") {
      options.packagesRoot = value;
    } else if (option == "--drop-after") {
      const auto bytes = parseDecimal(value, 0, INT64_MAX);
      if (!bytes) {
        error = "--drop-after takes a number of bytes";
        return std::nullopt;
      }
      options.packageFaults.dropAfterBytes = *bytes;
    } else {
      options.settingsEnvironmentFile = value;
    }
  }
  return options;
}

std::string serverSettingsEnvironment(int port, int packagePort) {
  std::string lines;
  for (const std::string_view key : kServerAddressSettings) {
    const bool packageHost = key == kOfflinePackageServerSetting || key == kOfflinePackageMirrorServerSetting;
    const int keyPort = packageHost && packagePort >= 0 ? packagePort : port;
    lines += "VURN_SETTING_" + std::string(key) + "=http://127.0.0.1:" + std::to_string(keyPort) + "/\n";
  }
  return lines;
}

std::string loginSettingsEnvironment(int port) {
  std::string lines;
  for (const char* key : {"QuvokLoginHostA", "QuvokLoginHostB", "QuvokDefaultLoginHost"}) {
    lines += "VURN_SETTING_" + std::string(key) + "=127.0.0.1\n";
  }
  for (const char* key : {"QuvokLoginPort", "QuvokTransportPort"}) {
    lines += "VURN_SETTING_" + std::string(key) + "=" + std::to_string(port) + "\n";
  }
  return lines;
}

std::string speechSettingsEnvironment(int speechPort) {
  return "VURN_SETTING_" + std::string(kSpeechServerSetting) + "=http://127.0.0.1:" + std::to_string(speechPort) + "/\n";
}
