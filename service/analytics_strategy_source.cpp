/*
 * Answers the analytics SDK's strategy queries from a JSON settings file or from built-in
 * defaults. For a known command the settings are read, turned into strategy records, serialized to
 * bytes and placed in a reply whose number tells the SDK which record it holds. The settings are
 * read anew for each query, so an edited file takes effect with the next one. The speed targets
 * come from the caller, not from the file.
 */
#include "service/analytics_strategy_source.hpp"

#include <filesystem>

#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/speed/wire/speed_records.hpp"
#include "analytics/strategy/strategy_records.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"

namespace {

// Holds only the modules; the other values come from the fallbacks in the functions that build the
// records.
platform::Value builtInSettings() {
  platform::Value modules = platform::Value::array();
  for (int key : {1, 2, 3}) modules.push(platform::Value::dictionary({{"key", key}, {"uploadUrl", ""}, {"needDetail", true}}));
  return platform::Value::dictionary({{"modules", modules}});
}

std::variant<platform::Value, std::string> readSettings(const std::string& file) {
  // No file name and a missing file both mean the defaults, while a file that exists but cannot be
  // used is an error. A file replaces the defaults as a whole: one without "modules" yields a
  // strategy with no modules.
  if (file.empty() || !std::filesystem::exists(file)) return builtInSettings();
  const auto bytes = platform::readFile(file);
  if (!bytes.ok()) return "cannot read the analytics strategy settings: " + bytes.error().description;
  auto parsed = platform::parseJSON(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed.ok() || !parsed->isDictionary()) return std::string("the analytics strategy settings are no JSON object");
  return std::move(parsed).value();
}

template <class Record>
platform::Data bytesOf(const Record& record) {
  std::vector<char> bytes;
  analyticsrul::structToBytes(record, bytes);
  return platform::Data(bytes.begin(), bytes.end());
}

// The fallback is what a query gets when the settings leave the key out, so the defaults of the
// numbers stand at the calls.
int intOf(const platform::Value& v, std::string_view key, int fallback) {
  return static_cast<int>(v[key].asInt(fallback));
}

strategy::CommonStrategy commonStrategy(const platform::Value& s) {
  strategy::CommonStrategy record;
  for (const auto& module : s["modules"].asArray()) {
    strategy::ModuleStrategy entry;
    entry.moduleKey = intOf(module, "key", 0);
    entry.uploadUrl = module["uploadUrl"].asString();
    entry.needDetail = module["needDetail"].asBool(true);
    record.moduleStrategy.push_back(entry);
  }
  // The two keys come from the wire settings and cannot be changed by the file, unlike the
  // algorithms below.
  record.security.encKey = analyticsDefaultBodyKey();
  record.security.encPubKey = analyticsDefaultReplyKey();
  record.security.encAlg = intOf(s, "encAlg", 1);
  record.security.zipAlg = intOf(s, "zipAlg", 2);
  record.uploadStrategy = intOf(s, "uploadStrategy", 3);
  record.queryInterval = intOf(s, "queryInterval", 6);
  record.url = s["url"].asString();
  record.enforceQuery = s["enforceQuery"].asBool(true);
  record.useServer = s["useServer"].asBool(true);
  return record;
}

strategy::EventStrategy eventStrategy(const platform::Value& s) {
  strategy::EventStrategy record;
  // These values are looked up in the nested "event" object; the same names at the top level of
  // the file have no effect.
  record.maxSize = intOf(s["event"], "maxSize", 50);
  record.realDelay = intOf(s["event"], "realDelay", 1);
  record.realMax = intOf(s["event"], "realMax", 10);
  return record;
}

strategy::CrashStrategy crashStrategy(const platform::Value& s) {
  strategy::CrashStrategy record;
  record.isMerge = s["crash"]["isMerge"].asBool(true);
  record.useAssert = s["crash"]["useAssert"].asBool(true);
  record.assertUploadTime = intOf(s["crash"], "assertUploadTime", 0);
  record.assertUploadCount = intOf(s["crash"], "assertUploadCount", 0);
  return record;
}

// The mixed body: a map from reply type to that strategy's bytes.
platform::Data mixedBody(const std::map<int, platform::Data>& entries) {
  std::map<int, std::vector<char>> map;
  // The wire map holds vectors of char, so the bytes are copied into that type here and back into
  // platform::Data at the end.
  for (const auto& [type, bytes] : entries) map[type] = std::vector<char>(bytes.begin(), bytes.end());
  common::OutStream out;
  // Written under tag 0, the tag from which the upload logs read their mixed maps.
  out.write(map, 0);
  const std::vector<char> bytes = out.release();
  return platform::Data(bytes.begin(), bytes.end());
}

}  // namespace

// The result has three forms: monostate for a command that is not a strategy query, a string
// saying why the settings could not be used, or the reply.
AnalyticsStrategyAnswer answerAnalyticsStrategy(int command, const std::string& settingsFile,
                                                const strategy::SpeedMonitorSource& speedTargets) {
  if (command != 200 && command != 201 && command != 202 && command != 203 && command != 204) return std::monostate();
  auto read = readSettings(settingsFile);
  if (const auto* why = std::get_if<std::string>(&read)) return *why;
  // Refers into read, which therefore has to live until the reply is complete.
  const platform::Value& settings = std::get<platform::Value>(read);
  AnaUploadReply reply;
  reply.result = static_cast<char>(intOf(settings, "result", 0));
  // A nonzero result in the settings imitates a refusal: the reply goes out with neither command
  // nor body set here.
  if (reply.result != 0) return reply;
  switch (command) {
    case 200:
      // The common query can be answered in two ways: alone as 300, or as 305 with the common,
      // event and crash strategies together, each filed under the number it would have as a single
      // reply.
      if (settings["mixedReply"].asBool(false)) {
        reply.cmd = 305;
        reply.body = mixedBody({{300, bytesOf(commonStrategy(settings))},
                                {301, bytesOf(eventStrategy(settings))},
                                {302, bytesOf(crashStrategy(settings))}});
      } else {
        reply.cmd = 300;
        reply.body = bytesOf(commonStrategy(settings));
      }
      break;
    // A single strategy is answered with the command plus 100: 201 gives 301, 202 gives 302 and
    // 203 gives 303.
    case 201:
      reply.cmd = 301;
      reply.body = bytesOf(eventStrategy(settings));
      break;
    case 202:
      reply.cmd = 302;
      reply.body = bytesOf(crashStrategy(settings));
      break;
    case 203:
      reply.cmd = 303;
      reply.body = bytesOf(speedTargets);
      break;
    // Only 204 gets here, because the check at the top lets no other command through. A command
    // added to that check needs a case of its own, or it would receive this mix of event strategy
    // and speed targets.
    default:
      reply.cmd = 304;
      reply.body = mixedBody({{301, bytesOf(eventStrategy(settings))}, {303, bytesOf(speedTargets)}});
      break;
  }
  return reply;
}
