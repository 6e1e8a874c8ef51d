#include "service/service_options.hpp"

#include "core/server_addresses.hpp"
#include "voice/speech_settings.hpp"
#include "service/service_request.hpp"

std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string>& arguments,
                                                  const std::string& defaultDataRoot, std::string& error) {
  ServiceOptions options;
  options.dataRoot = defaultDataRoot;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (option != "--port" && option != "--speech-port" && option != "--data" && option != "--settings-env") {
      error = "unknown option " + option;
      return std::nullopt;
    }
    if (i + 1 >= arguments.size()) {
      error = option + " needs a value";
      return std::nullopt;
    }
    const std::string& value = arguments[++i];
    if (option == "--port" || option == "--speech-port") {
      const auto port = parseDecimal(value, 0, 65535);
      if (!port) {
        error = option + " takes a number from 0 to 65535";
        return std::nullopt;
      }
      (option == "--port" ? options.port : options.speechPort) = static_cast<int>(*port);
    } else if (option == "--data") {
      options.dataRoot = value;
    } else {
      options.settingsEnvironmentFile = value;
    }
  }
  return options;
}

std::string serverSettingsEnvironment(int port) {
  std::string lines;
  for (const std::string_view key : kServerAddressSettings) {
    lines += "VURN_SETTING_" + std::string(key) + "=http://127.0.0.1:" + std::to_string(port) + "/\n";
  }
  return lines;
}

std::string speechSettingsEnvironment(int speechPort) {
  return "VURN_SETTING_" + std::string(kSpeechServerSetting) + "=http://127.0.0.1:" + std::to_string(speechPort) + "/\n";
}
