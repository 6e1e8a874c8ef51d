#pragma once
// What every played app needs: its settings, the URL it was opened with taken apart, the
// pasteboard dictionaries (keyed archives), the sign-in against the service's accounts, opening
// the caller's URL through the desktop's scheme handlers, and the log of what it did.
//
// One process per opened URL; single thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"

namespace partner {

// How the played app answers, from the settings file ("behaviour"):
//   "answer"  signs in and answers (the default)
//   "cancel"  answers that the user cancelled
//   "silent"  reads the request and never answers
//   "damage"  answers with bytes that are no archive
//   "refuse"  declines an app-to-app request it receives
enum class Behaviour { Answer, Cancel, Silent, Damage, Refuse };

// The settings: a JSON file, by default $XDG_CONFIG_HOME/vurnmap-partner/partner.json (mode 0600,
// it holds the account's password):
//   {"service": "http://127.0.0.1:PORT/", "account": "sample", "password": "…",
//    "behaviour": "answer", "log": "/path/to/partner.log", "bundleId": "…"}
struct Settings {
  std::string service;
  std::string account;
  std::string password;
  Behaviour behaviour = Behaviour::Answer;
  std::filesystem::path log;
  std::string bundleId;  // the played app's bundle identifier (app-to-app requests)
};

std::optional<Settings> loadSettings(const std::filesystem::path& file, std::string* why);
std::filesystem::path defaultSettingsFile();

struct OpenedURL {
  std::string scheme;  // as written
  std::string host;
  std::vector<std::string> path;  // the components after the root, percent escapes undone
  platform::Value query;          // dictionary, escapes undone
};
std::optional<OpenedURL> parseOpenedURL(const std::string& url);

// A dictionary archived on a pasteboard: on the general pasteboard under `type`, or on the named
// pasteboard under "mrappDataType".
std::optional<platform::Value> readDictionary(bool general, const std::string& nameOrType);
bool writeDictionary(bool general, const std::string& nameOrType, const platform::Value& dictionary);
bool writeDamaged(bool general, const std::string& nameOrType);

struct Grant {
  std::string accessToken;
  std::string openId;
  int64_t expiresIn = 0;
};
// Signs the settings' account in to the app id through the service; nothing when it refuses.
std::optional<Grant> signIn(const Settings& settings, const std::string& appId, const std::string& scope);

// Opens a URL through the desktop's handler of its scheme (as the played app would).
bool openURL(const std::string& url);

// Appends one line to the log named in the settings (no secret ever goes there).
void note(const Settings& settings, const std::string& line);

}  // namespace partner
