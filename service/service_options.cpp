/*
 * Reads the service's command line into a ServiceOptions, and writes the setting lines that point
 * server addresses at ports on 127.0.0.1. The parser stops at the first bad argument, fills error
 * and returns nothing; on success it leaves error alone. The three writers don't use the parsed
 * options: they take port numbers and return one "VURN_SETTING_<key>=<value>" line per key, each
 * ended by a newline.
 */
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
  // Arguments are taken from left to right, so a repeated option keeps its last value. None is
  // required: an empty list returns the defaults.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // These two are switches without a value, so they must be handled before the code below takes
    // the next argument.
    if (option == "--ignore-range" || option == "--wrong-content-range") {
      (option == "--ignore-range" ? options.packageFaults.ignoreRange : options.packageFaults.wrongContentRange) = true;
      continue;
    }
    // An option that takes a value must be named here and also have a branch below. Without the
    // name it is refused as unknown; without the branch it falls to the last else and overwrites
    // settingsEnvironmentFile.
    if (option != "--port" && option != "--speech-port" && option != "--data" && option != "--settings-env" &&
        option != "--packages" && option != "--drop-after" && option != "--package-port" &&
        option != "--login-port" && option != "--login-data" && option != "--stats-log" &&
        option != "--print-stats" && option != "--analytics-strategy" && option != "--stats-versions" && option != "--feedback-dir" && option != "--crash-dir" && option != "--user-data" &&
        option != "--package-rate" && option != "--locshare-peer" && option != "--locshare-peer-stop" &&
        option != "--locshare-peer-start" &&
        option != "--sms-inbox" && option != "--sms-code-seed") {

      error = "unknown option " + option;
      return std::nullopt;
    }
    if (i + 1 >= arguments.size()) {
      error = option + " needs a value";
      return std::nullopt;
    }
    // The next argument is the value whatever it looks like: "--data --port" makes "--port" the
    // data root. The extra step of i keeps the loop from reading the value as an option.
    const std::string& value = arguments[++i];
    if (option == "--port" || option == "--speech-port" || option == "--package-port") {
      // The range check comes before the cast, so the port always fits an int. 0 is accepted.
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
    } else if (option == "--analytics-strategy") {
      options.analyticsStrategyFile = value;
    } else if (option == "--stats-versions") {
      options.statisticsVersionsFile = value;
    } else if (option == "--feedback-dir") {
      options.feedbackFolder = value;
    } else if (option == "--crash-dir") {
      options.crashFolder = value;
    } else if (option == "--sms-inbox") {
      options.smsInboxFolder = value;
    } else if (option == "--sms-code-seed") {
      // The seed is read as a signed number and can't be negative, so the cast to uint64_t keeps
      // its value; the upper half of the unsigned range can't be given.
      const auto seed = parseDecimal(value, 0, INT64_MAX);
      if (!seed) {
        error = "--sms-code-seed takes a number";
        return std::nullopt;
      }
      options.smsCodeSeed = static_cast<uint64_t>(*seed);
    } else if (option == "--user-data") {
      options.mapUserFolder = value;
    } else if (option == "--locshare-peer") {
      // The number stays text, so a leading zero survives. The length check also refuses an empty
      // value, which the digit search alone would let through.
      if (value.size() != 11 || value.find_first_not_of("0123456789") != std::string::npos) {
        error = "--locshare-peer takes an 11-digit mobile number";
        return std::nullopt;
      }
      options.locationSharePeerPhone = value;
    } else if (option == "--locshare-peer-stop") {
      // From one second to one day (86,400 seconds); 0 is refused.
      const auto seconds = parseDecimal(value, 1, 86'400);
      if (!seconds) {
        error = "--locshare-peer-stop takes a number of seconds";
        return std::nullopt;
      }
      options.locationSharePeerStopSeconds = double(*seconds);
    } else if (option == "--locshare-peer-start") {
      const auto meters = parseDecimal(value, 10, 100'000);
      if (!meters) {
        error = "--locshare-peer-start takes a number of metres from 10 to 100000";
        return std::nullopt;
      }
      options.locationSharePeerStartMeters = double(*meters);
    } else if (option == "--package-rate") {
      // The least rate is 1, so a rate of 0 can't be set from the command line.
      const auto rate = parseDecimal(value, 1, INT64_MAX);
      if (!rate) {
        error = "--package-rate takes a number of bytes a second";
        return std::nullopt;
      }
      options.packageFaults.bytesPerSecond = *rate;
    } else if (option == "--print-stats") {
      options.printStatisticsLog = value;
    } else if (option == "--packages") {
      options.packagesRoot = value;
    } else if (option == "--drop-after") {
      // Unlike the rate, 0 is accepted here.
      const auto bytes = parseDecimal(value, 0, INT64_MAX);
      if (!bytes) {
        error = "--drop-after takes a number of bytes";
        return std::nullopt;
      }
      options.packageFaults.dropAfterBytes = *bytes;
    } else {
      // Only "--settings-env" is left by now, since the list above has refused every unknown name.
      options.settingsEnvironmentFile = value;
    }
  }
  return options;
}

std::string serverSettingsEnvironment(int port, int packagePort) {
  std::string lines;
  for (const std::string_view key : kServerAddressSettings) {
    const bool packageHost = key == kOfflinePackageServerSetting || key == kOfflinePackageMirrorServerSetting;
    // A negative packagePort means that packages have no port of their own. With port 8080 and
    // packagePort 8081, the two package keys get 8081 and the rest 8080; with packagePort -1, all
    // get 8080.
    const int keyPort = packageHost && packagePort >= 0 ? packagePort : port;
    lines += "VURN_SETTING_" + std::string(key) + "=http://127.0.0.1:" + std::to_string(keyPort) + "/\n";
  }
  for (const char* key : {"OpenPlatformUpdateServer", "OpenPlatformReportServer", "OpenPlatformApiServer",
                          "OpenPlatformCgiServer", "OpenPlatformMicroblogServer", "OpenPlatformGraphServer",
                          "OpenPlatformDataReportServer", "OpenPlatformAuthServer", "OpenPlatformSocialWebServer",
                          "ShortLinkServer"}) {

    // These keys take the main port even when packages have their own.
    lines += "VURN_SETTING_" + std::string(key) + "=http://127.0.0.1:" + std::to_string(port) + "/\n";
  }
  return lines;
}

std::string loginSettingsEnvironment(int port) {
  std::string lines;
  for (const char* key : {"QuvokLoginHostA", "QuvokLoginHostB", "QuvokDefaultLoginHost"}) {
    // The login hosts are bare addresses with no scheme, port or closing slash; the port goes into
    // separate keys below.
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
