/*
 * Connects the played apps with the world around them: it reads the JSON settings, takes an opened
 * URL apart, moves archived dictionaries on and off pasteboards, signs in over HTTP, opens URLs
 * and appends to the log. It keeps no state of its own between calls; the settings are loaded
 * first and then passed to each function that needs them. Reading and writing share one addressing
 * rule, in which the same string is a type on the general pasteboard or the name of a separate
 * one.
 */
#include "tools/partner/partner_support.hpp"

#include <cstdlib>
#include <fstream>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/keyed_archive.hpp"
#include "platform/foundation/percent_escape.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/pasteboard.hpp"
#include "platform/ui/url_scheme_registry.hpp"

namespace partner {
namespace {

constexpr std::string_view kNamedPasteboardType = "mrappDataType";

// Text whose escapes cannot be undone is kept as written, so one bad escape does not make the
// whole URL fail.
std::string unescaped(std::string_view text) { return platform::replacingPercentEscapes(text).value_or(std::string(text)); }

}  // namespace

std::filesystem::path defaultSettingsFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // Only an absolute path counts. When the variable is unset, empty or relative, the file is
  // looked for under $HOME/.config, and without HOME under /.config.
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : "/") / ".config";
  }
  return base / "vurnmap-partner" / "partner.json";
}

// `why` must point to a string: it is set on each failure and left alone on success.
std::optional<Settings> loadSettings(const std::filesystem::path& file, std::string* why) {
  auto bytes = platform::readFile(file);
  if (!bytes.ok()) {
    *why = "no settings at " + file.string();
    return std::nullopt;
  }
  auto json = platform::parseJSON(platform::stringView(*bytes));
  if (!json.ok() || !json->isDictionary()) {
    *why = "the settings are no JSON object";
    return std::nullopt;
  }
  Settings settings;
  settings.service = (*json)["service"].asString();
  settings.account = (*json)["account"].asString();
  settings.password = (*json)["password"].asString();
  settings.log = (*json)["log"].asString();
  settings.bundleId = (*json)["bundleId"].asString();
  // A file without this key gets "answer", but an unknown word is an error, so that a misspelt
  // behaviour does not pass for the default.
  const std::string behaviour = (*json)["behaviour"].asString("answer");
  if (behaviour == "answer") settings.behaviour = Behaviour::Answer;
  else if (behaviour == "cancel") settings.behaviour = Behaviour::Cancel;
  else if (behaviour == "silent") settings.behaviour = Behaviour::Silent;
  else if (behaviour == "damage") settings.behaviour = Behaviour::Damage;
  else if (behaviour == "refuse") settings.behaviour = Behaviour::Refuse;
  else {
    *why = "unknown behaviour " + behaviour;
    return std::nullopt;
  }
  if (!settings.service.empty() && settings.service.back() != '/') settings.service += '/';
  return settings;
}

std::optional<OpenedURL> parseOpenedURL(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  OpenedURL opened;
  opened.scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 3);
  std::string query;
  // The query is cut off before the path is split, so a slash inside a query value does not add a
  // path component.
  if (size_t mark = rest.find('?'); mark != std::string::npos) {
    query = rest.substr(mark + 1);
    rest.resize(mark);
  }
  const size_t slash = rest.find('/');
  opened.host = rest.substr(0, slash);
  if (slash != std::string::npos) {
    std::string path = rest.substr(slash + 1);
    size_t start = 0;
    // Each round moves `start` past the separator it found; at the last component `end` is the
    // size, so `start` passes it and the loop ends. Empty components are dropped: "me//board/"
    // gives two.
    while (start <= path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      // Unescaping comes after splitting, so an escaped slash ("%2F") stays inside its component.
      if (end > start) opened.path.push_back(unescaped(path.substr(start, end - start)));
      start = end + 1;
    }
  }
  opened.query = platform::Value::dictionary();
  size_t start = 0;
  while (start < query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(start, end - start);
    // Only the first equals sign separates, so "a=b=c" sets a to "b=c"; a piece without one is
    // dropped.
    if (size_t equals = piece.find('='); equals != std::string::npos) {
      opened.query.set(unescaped(piece.substr(0, equals)), unescaped(piece.substr(equals + 1)));
    }
    start = end + 1;
  }
  return opened;
}

// A missing pasteboard, missing data, bytes that do not unarchive and an archive of something
// other than a dictionary all give nothing; callers cannot tell these apart.
std::optional<platform::Value> readDictionary(bool general, const std::string& nameOrType) {
  std::optional<platform::Data> data;
  if (general) {
    data = platform::Pasteboard::generalPasteboard()->dataForPasteboardType(nameOrType);
  } else if (auto pasteboard = platform::Pasteboard::pasteboardWithName(nameOrType, false)) {
    data = pasteboard->dataForPasteboardType(kNamedPasteboardType);
  }
  if (!data) return std::nullopt;
  auto value = platform::unarchiveObjectWithData(*data, {});
  if (!value.ok() || !value->isDictionary()) return std::nullopt;
  return std::move(value).value();
}

namespace {
// Has to address the pasteboard just as readDictionary does, or the two sides would miss each
// other's data.
bool writeBytes(bool general, const std::string& nameOrType, const platform::Data& bytes) {
  if (general) return platform::Pasteboard::generalPasteboard()->setDataForPasteboardType(bytes, nameOrType).ok();
  auto pasteboard = platform::Pasteboard::pasteboardWithName(nameOrType, true);
  return pasteboard && pasteboard->setDataForPasteboardType(bytes, kNamedPasteboardType).ok();
}
}  // namespace

bool writeDictionary(bool general, const std::string& nameOrType, const platform::Value& dictionary) {
  auto archive = platform::archivedDataWithRootObject(dictionary);
  return archive.ok() && writeBytes(general, nameOrType, *archive);
}

bool writeDamaged(bool general, const std::string& nameOrType) {
  // Begins with the marker of a binary property list, so a check of the first bytes alone passes
  // and the failure comes in the decoding.
  const std::string garbage = "bplist00 this is no archive";
  return writeBytes(general, nameOrType, platform::Data(garbage.begin(), garbage.end()));
}

// Each variable field is escaped, so an "&" or "=" in the password cannot split the form. A
// missing service, a failed load, a status other than 200 and a reply without a text access_token
// all count as a refusal; openid and expires_in are not checked.
std::optional<Grant> signIn(const Settings& settings, const std::string& appId, const std::string& scope) {
  if (settings.service.empty()) return std::nullopt;
  platform::URLRequest request(settings.service + "oauth2.0/m_authorize");
  std::string form = "format=json&response_type=token&client_id=" + platform::escapeURLArgument(appId) +
                     "&redirect_uri=" + platform::escapeURLArgument("auth://partner") +
                     "&scope=" + platform::escapeURLArgument(scope) + "&account=" + platform::escapeURLArgument(settings.account) +
                     "&password=" + platform::escapeURLArgument(settings.password);
  request.setHTTPBody(platform::Data(form.begin(), form.end()));
  request.setValue("application/x-www-form-urlencoded", "Content-Type");
  auto loaded = platform::URLConnection::sendSynchronousRequest(request);
  if (!loaded.ok() || loaded->response.statusCode() != 200) return std::nullopt;
  auto json = platform::parseJSON(platform::stringView(loaded->data));
  if (!json.ok() || !(*json)["access_token"].isString()) return std::nullopt;
  return Grant{(*json)["access_token"].asString(), (*json)["openid"].asString(), (*json)["expires_in"].asInt()};
}

bool openURL(const std::string& url) { return platform::URLSchemeRegistry::shared().openURL(url); }

void note(const Settings& settings, const std::string& line) {
  if (settings.log.empty()) return;
  // Opened and closed for each line, so the line is handed to the system before the caller goes on
  // to open a URL.
  std::ofstream log(settings.log, std::ios::app);
  log << line << "\n";
}

}  // namespace partner
