/*
 * Answers binary statistics packets, which are either usage uploads or configuration checks, and
 * serves the splash pictures that upload replies point to. answer() decodes the packet and its
 * head, then picks the handler by protocol number and command. An upload becomes one JSON line in
 * a log of bounded size, which printStatisticsLog() can turn into readable text; a check compares
 * version numbers item by item. What is announced comes from a versions file read afresh for each
 * request. The file paths and the base address are shared under a mutex.
 */
#include "service/statistics_handler.hpp"

#include <ctime>
#include <fstream>
#include <sstream>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/text_encoding.hpp"
#include "platform/graphics/bitmap_context.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "service/nearby_category_document.hpp"
#include "service/offline_package_handler.hpp"
#include "service/offline_package_store.hpp"
#include "service/place_catalog.hpp"
#include "service/streetview/street_view_recommendations.hpp"
#include "stats/protocol/userop_packets.hpp"

namespace {

// The configuration whose document the service makes from the place catalogue.
constexpr std::string_view kNearbyCategories = "circum_category";
// The configuration whose document the service makes from the panoramas.
constexpr std::string_view kStreetViewRecommendations = "street_view";

// The limit for a usage line after inflating, since a small upload can expand to a great deal of
// text.
constexpr size_t kMaxUsageLineBytes = size_t(1) << 20;
constexpr size_t kMaxPictureNameLength = 64;

// Gives a view without copying, good only while the vector lives unchanged.
std::span<const char> asChars(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A missing or damaged file gives an empty dictionary, and the handlers then fall back on their
// defaults: "counting" is 1 and no splash is offered.
platform::Value readVersions(const std::filesystem::path& file) {
  const auto bytes = platform::readFile(file);
  if (!bytes.ok()) return platform::Value::dictionary();
  auto parsed = platform::parseJSON(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return parsed.ok() && parsed->isDictionary() ? std::move(parsed).value() : platform::Value::dictionary();
}

std::string utcTime(int64_t unixSeconds) {
  const std::time_t time = static_cast<std::time_t>(unixSeconds);
  std::tm parts{};
  // gmtime_r fills the caller's own struct, so workers do not share a static buffer. Time 0 comes
  // out as "1970-01-01T00:00:00Z".
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Text from the client as the log keeps it: UTF-8 as it came, anything else described.
std::string printable(std::span<const uint8_t> bytes) {
  // Three bytes that are not UTF-8 are logged as "<3 bytes that are not UTF-8>", so the upload is
  // kept although its text is not.
  auto text = platform::decodeText(bytes, platform::TextEncoding::UTF8);
  if (text.ok()) return std::move(text).value();
  return "<" + std::to_string(bytes.size()) + " bytes that are not UTF-8>";
}
std::string printable(const std::string& text) {
  return printable(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Neither a dot nor a slash passes, so a name stays a single path segment in the picture's
// address. The same test is used for announcing and for serving, so each announced name can also
// be requested.
bool isPictureName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPictureNameLength) return false;
  return name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") == std::string_view::npos;
}

// The configuration's data as the server holds them, before any wire compression.
std::optional<std::vector<char>> configurationData(const std::string& name, const platform::Value& entry) {
  // A string is taken as it is and a dictionary or array is written as JSON. Null leaves the text
  // empty, which is a valid empty document, not a failure.
  std::string text;
  const platform::Value& data = entry["data"];
  if (data.isString()) {
    text = data.asString();
  } else if (data.isDictionary() || data.isArray()) {
    auto json = platform::writeJSON(data);
    if (!json.ok()) return std::nullopt;
    text = *json;
  }
  platform::Data bytes(text.begin(), text.end());
  // The encoding has to change before the compression below, which works on the final bytes.
  if (name == "soft_ver") {
    auto encoded = platform::encodeText(text, platform::TextEncoding::GB18030);
    if (!encoded.ok()) return std::nullopt;
    bytes = std::move(encoded).value();
  }
  // This compression is part of the document itself. The "compressed" flag in answerItem() is
  // separate and concerns only the reply, so an entry with both flags is deflated twice and has to
  // be inflated twice.
  if (entry["zlib"].asBool()) {
    auto packed = deflateValue(bytes);
    if (!packed) return std::nullopt;
    bytes = std::move(*packed);
  }
  return std::vector<char>(bytes.begin(), bytes.end());
}

// The offline packages' update information as a configuration entry: version and zlib stream.
std::optional<std::pair<int64_t, std::vector<char>>> packageCityData(const OfflinePackageStore& store) {
  // Asks the package handler as a client that has version 0 would. Its answer is a line of text
  // followed by the data, so the data start just after the first newline.
  const auto request = ServiceRequest::parse("/city_data_ver?ver=0");
  const ServiceAnswer answer = answerCityDataVersion(store, *request);
  const auto newline = std::find(answer.body.begin(), answer.body.end(), uint8_t('\n'));
  if (answer.status != 200 || newline == answer.body.end()) return std::nullopt;
  return std::pair{store.version(), std::vector<char>(newline + 1, answer.body.end())};
}

// The pointers are borrowed and may be null; a null one means that the source is absent and its
// branch in answerItem() is passed over.
struct ConfigurationSources {
  const OfflinePackageStore* packages = nullptr;
  const PlaceCatalog* places = nullptr;
  const PanoramaSites* panoramas = nullptr;
  std::string baseAddress;
};

// Builds the reply to one item: iResult stays 0 for success, whether or not there is news, and
// becomes 1 or 2 on failure. An entry in the versions file goes before the offline packages, which
// are asked only when the file has no entry for the name.
userop::ConfData answerItem(const userop::ConfCheckItem& item, const platform::Value& configurations,
                            const ConfigurationSources& sources) {
  const OfflinePackageStore* packages = sources.packages;
  const PlaceCatalog* places = sources.places;
  userop::ConfData reply;
  reply.strName = item.strName;
  const platform::Value& entry = configurations[item.strName];
  int64_t version = 0;
  // Unset means that the data could not be made; an empty vector is a valid document of no bytes.
  std::optional<std::vector<char>> data;
  bool compressed = false;
  // A null "data" in the file is the sign to generate the document. If the catalogue is absent,
  // the entry falls through to the plain branch below and yields an empty document.
  if (entry.isDictionary() && item.strName == kNearbyCategories && entry["data"].isNull() && places) {
    // The nearby categories are the sample city's own; the file gives only their version.
    version = entry["version"].asInt();
    compressed = entry["compressed"].asBool();
    const std::string document = nearbyCategoryDocument(*places, version);
    // An empty document leaves data unset, so the item is answered with result 2 and not as an
    // empty update.
    if (!document.empty()) data = std::vector<char>(document.begin(), document.end());
  } else if (entry.isDictionary() && item.strName == kStreetViewRecommendations && entry["data"].isNull() &&
             sources.panoramas) {
    // The recommendations are the sample panoramas'; the file gives only their version.
    version = entry["version"].asInt();
    compressed = entry["compressed"].asBool();
    const std::string document = streetViewRecommendationDocument(*sources.panoramas, sources.baseAddress, static_cast<int>(version));
    auto encoded = platform::encodeText(document, platform::TextEncoding::GB18030);
    // The document is sent in GB18030; if it is empty or cannot be encoded, data stays unset and
    // the item gets result 2.
    if (!document.empty() && encoded.ok()) data = std::vector<char>(encoded->begin(), encoded->end());
  } else if (entry.isDictionary()) {
    version = entry["version"].asInt();
    compressed = entry["compressed"].asBool();
    data = configurationData(item.strName, entry);
  } else if (item.strName == "city_data_ver" && packages) {
    if (auto fromPackages = packageCityData(*packages)) {
      version = fromPackages->first;
      data = std::move(fromPackages->second);
    }
  } else {
    reply.iResult = 1;  // no such configuration here
    return reply;
  }
  // Tested before the versions are compared, so damaged data are reported even to a client that is
  // up to date or did not ask for them.
  if (!data) {
    reply.iResult = 2;  // the configuration's data are damaged
    return reply;
  }
  // With version 5 here, a client holding 5 gets no update, and one holding 4 gets update 1 and
  // version 5.
  if (version <= item.iVersion) return reply;  // nothing newer: update 0, version 0, no data
  reply.iUpdate = 1;
  reply.iVersion = static_cast<int>(version);
  // A client can ask for the version alone; it learns of the update but receives no data.
  if (item.iNeedData != 1) return reply;
  if (compressed) {
    const auto packed = deflateValue(std::span(reinterpret_cast<const uint8_t*>(data->data()), data->size()));
    if (!packed) {
      // The update flag and version are already set by now. The reset takes them back so that a
      // failure does not announce an update, and the name has to be filled in again.
      reply = {};
      reply.strName = item.strName;
      reply.iResult = 2;
      return reply;
    }
    data = std::vector<char>(packed->begin(), packed->end());
    reply.iCompressed = 1;
  }
  reply.vData = std::move(*data);
  return reply;
}

std::vector<uint8_t> asBytes(const std::vector<char>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

// The versions path is built from the member because the parameter has been moved from by then.
// This depends on dataRoot_ being declared before versionsFile_.
StatisticsService::StatisticsService(std::filesystem::path dataRoot)
    : dataRoot_(std::move(dataRoot)), versionsFile_(dataRoot_ / "stats" / "versions.json") {}

void StatisticsService::setVersionsFile(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  versionsFile_ = std::move(path);
}

// Only the path is copied under the lock; the file is read after it is released, so a slow disk
// does not hold up the setters or the log. The caller must not hold mutex_ itself.
platform::Value StatisticsService::announcements() {
  std::filesystem::path file;
  {
    std::lock_guard lock(mutex_);
    file = versionsFile_;
  }
  return readVersions(file);
}

// An empty path turns logging off: uploads are then answered but not written down.
void StatisticsService::setLogPath(std::filesystem::path path, uintmax_t maximumBytes) {
  std::lock_guard lock(mutex_);
  logPath_ = std::move(path);
  maximumLogBytes_ = maximumBytes;
}

void StatisticsService::setBaseAddress(std::string address) {
  std::lock_guard lock(mutex_);
  baseAddress_ = std::move(address);
}

// Looks at the protocol number only. answer() also checks the command and the head, so a packet
// accepted here can still be answered as a bad request.
bool StatisticsService::handles(const std::vector<uint8_t>& body) {
  Package package;
  const int protocol = userop::parsePacketData(asChars(body), package);
  return protocol == PackageProtocolUserAction || protocol == PackageProtocolConfigCheck;
}

ServiceAnswer StatisticsService::answer(const std::vector<uint8_t>& body, const std::string& clientAddress,
                                        int64_t unixSeconds, const OfflinePackageStore* packages) {
  Package package;
  const int protocol = userop::parsePacketData(asChars(body), package);
  PackageHead head;
  // The head must decode for both kinds of packet, though only the upload uses something from it:
  // its time, logged as "period".
  if (!userop::decodeRecord(head, package.vHead)) return ServiceAnswer::badRequest("the packet head does not decode");
  if (protocol == PackageProtocolUserAction && package.strCmd == userop::kUserActionCommand) {
    return answerUpload(package.vBody, package.strUserId, head.lTime, clientAddress, unixSeconds);
  }
  if (protocol == PackageProtocolConfigCheck && package.strCmd == userop::kConfCheckCommand) {
    return answerConfCheck(package.vBody, unixSeconds, packages);
  }
  return ServiceAnswer::badRequest("not a statistics packet");
}

ServiceAnswer StatisticsService::answerUpload(const std::vector<char>& body, const std::string& userId,
                                              long long periodSeconds, const std::string& clientAddress,
                                              int64_t unixSeconds) {
  userop::UserActionRequest request;
  if (!userop::decodeRecord(request, body)) return ServiceAnswer::badRequest("the upload does not decode");
  std::string usageLine;
  // An upload without a usage line is normal and is logged with an empty "ua"; one that does not
  // inflate within the limit is refused before anything is logged.
  if (!request.vUaLog.empty()) {
    const auto inflated = inflateValue(
        std::span(reinterpret_cast<const uint8_t*>(request.vUaLog.data()), request.vUaLog.size()), kMaxUsageLineBytes);
    if (!inflated) return ServiceAnswer::badRequest("the usage line does not inflate");
    usageLine = printable(*inflated);
  }
  // Read before the lock further down is taken, because announcements() locks the same mutex.
  const platform::Value versions = announcements();
  auto entry = platform::Value::dictionary({
      {"time", utcTime(unixSeconds)},
      {"from", clientAddress},
      {"account", printable(userId)},
      {"period", static_cast<int64_t>(periodSeconds)},
      {"counting", request.iCanWrite},
      {"version", printable(request.strAppVersion)},
      {"city", printable(request.stCity.strCityName)},
      {"areaCode", printable(request.stCity.strAreaCode)},
      {"cityId", printable(request.stCity.strCityId)},
      {"model", printable(request.strModel)},
      {"screen", printable(request.strScreen)},
      {"splashVersion", static_cast<int64_t>(request.uAdvSplashVersion)},
      {"uv", printable(request.strUvLog)},
      {"ua", usageLine},
  });
  const auto line = platform::writeJSON(entry);
  if (!line.ok()) return ServiceAnswer::dataError("the upload cannot be logged");

  userop::UserActionResponse response;
  response.iResult = 0;
  // Without a "counting" value in the versions file the client is told 1.
  response.iCanWrite = static_cast<int>(versions["counting"].asInt(1));
  const platform::Value& splash = versions["splash"];
  const int64_t splashVersion = splash["version"].asInt();
  std::string base;
  {
    // One lock covers the size check, the rotation and the append, so that two uploads cannot both
    // rotate the log or mix their lines.
    std::lock_guard lock(mutex_);
    base = baseAddress_;
    if (!logPath_.empty()) {
      // The log keeps the latest uploads: past its bound it becomes "<log>.1" (replacing the
      // older one) and a new log begins, so the two together never pass twice the bound.
      std::error_code error;
      const auto size = std::filesystem::file_size(logPath_, error);
      // The 1 is the newline. With a bound of 1000 and a log of 950 bytes, a line of 49 still fits
      // exactly, while a line of 60 makes 1011 and starts a new log. If there is no log yet,
      // file_size reports an error and the rotation is skipped.
      if (!error && size + line->size() + 1 > maximumLogBytes_) {
        std::filesystem::rename(logPath_, std::filesystem::path(logPath_.string() + ".1"), error);
        if (error) return ServiceAnswer::dataError("the statistics log cannot be rotated");
      }
      std::ofstream log(logPath_, std::ios::app | std::ios::binary);
      log << *line << '\n';
      // Flushing here brings a failed write to light while the client can still be told of it,
      // instead of losing it when the stream closes.
      if (!log.flush()) return ServiceAnswer::dataError("the statistics log cannot be written");
    }
  }
  // A splash is offered only if its version is higher than the client's: with 3 here, a client at
  // 2 gets the pictures and a client at 3 does not.
  if (splash.isDictionary() && splashVersion > static_cast<int64_t>(request.uAdvSplashVersion)) {
    response.iHasSplash = 1;
    response.uAdvSplashVersion = static_cast<uint32_t>(splashVersion);
    for (const auto& picture : splash["pictures"].asArray()) {
      const std::string name = picture["name"].asString();
      if (!isPictureName(name)) continue;
      userop::AdvSplashInfo info;
      // Nothing is put between the base address and "splash/", so the address has to end with its
      // own slash. answerSplashPicture() takes this path apart again.
      info.strPicUrl = base + "splash/" + name + ".png";
      info.lStartHour = picture["start"].asInt();
      info.lEndHour = picture["end"].asInt();
      response.vSplash.push_back(std::move(info));
    }
  }
  std::vector<char> reply;
  rul::structToBytes(response, reply, rul::VsxErrorPolicy::Catch);
  return ServiceAnswer::ok("application/octet-stream",
                           asBytes(userop::encodeReplyPacket(PackageProtocolUserAction, userop::kUserActionCommand,
                                                             unixSeconds, reply)));
}

ServiceAnswer StatisticsService::answerConfCheck(const std::vector<char>& body, int64_t unixSeconds,
                                                 const OfflinePackageStore* packages) {
  userop::ConfCheckRequest request;
  if (!userop::decodeRecord(request, body)) return ServiceAnswer::badRequest("the configuration check does not decode");
  const platform::Value versions = announcements();
  userop::ConfCheckResponse response;
  // The base address is filled in under the lock below; the package store, catalogue and panoramas
  // are passed as pointers.
  ConfigurationSources sources{packages, places_, sites_, {}};
  {
    std::lock_guard lock(mutex_);
    sources.baseAddress = baseAddress_;
  }
  // There is one reply for each item, in the order asked, including items that failed.
  for (const auto& item : request.vItems) response.vData.push_back(answerItem(item, versions["configurations"], sources));
  std::vector<char> reply;
  rul::structToBytes(response, reply, rul::VsxErrorPolicy::Catch);
  return ServiceAnswer::ok("application/octet-stream",
                           asBytes(userop::encodeReplyPacket(PackageProtocolConfigCheck, userop::kConfCheckCommand,
                                                             unixSeconds, reply)));
}

ServiceAnswer StatisticsService::answerSplashPicture(const ServiceRequest& request) {
  // The path must start with "splash/". For a path shorter than those seven characters substr
  // would throw, so the caller has to route only matching requests here.
  const std::string file = request.path.substr(std::string_view("splash/").size());
  if (!file.ends_with(".png")) return ServiceAnswer::notFound("no such splash picture");
  const std::string name = file.substr(0, file.size() - 4);
  if (!isPictureName(name)) return ServiceAnswer::notFound("no such splash picture");
  const platform::Value versions = announcements();
  // A picture is served only while the versions file lists it; a well-formed name that is not
  // listed is not found.
  for (const auto& picture : versions["splash"]["pictures"].asArray()) {
    if (picture["name"].asString() != name) continue;
    // An entry of this kind gets a successful reply labelled image/png whose body is plain text,
    // so the client receives data that do not decode as a picture.
    if (picture["kind"].asString() == "text") {
      const std::string text = "this splash is not a picture\n";
      return ServiceAnswer::ok("image/png", std::vector<uint8_t>(text.begin(), text.end()));
    }
    // A portrait card in a colour of its own name, with the name written across it.
    auto context = platform::BitmapContext::create({320, 568}, 2.0);
    if (!context) return ServiceAnswer::dataError("the splash picture cannot be drawn");
    // The same name gives the same colour throughout a run; std::hash promises no more than that.
    // Red stays within 60 to 209, green 90 to 209 and blue 120 to 229. A hash of 1000 gives 160,
    // 93 and 120, because 1000 >> 8 is 3 and 1000 >> 16 is 0.
    const size_t hash = std::hash<std::string>{}(name);
    context->setFillColor(platform::Color::rgb255(60 + hash % 150, 90 + (hash >> 8) % 120, 120 + (hash >> 16) % 110));
    context->fillRect({0, 0, 320, 568});
    context->setFillColor(platform::Color::white(1, 0.35));
    context->fillEllipse({40, 140, 240, 240});
    context->setFillColor(platform::Color::white(1));
    platform::drawText(*context, name, platform::Point{40, 420}, *platform::Font::boldSystemFont(28));
    const auto png = context->makeImage()->pngData();
    if (!png) return ServiceAnswer::dataError("the splash picture cannot be encoded");
    return ServiceAnswer::ok("image/png", *png);
  }
  return ServiceAnswer::notFound("no such splash picture");
}

// Goes through the log line by line. A line that does not parse is noted and passed over without
// using up a number, so the numbers count the uploads actually shown.
std::string printStatisticsLog(const std::string& logText) {
  std::ostringstream out;
  std::istringstream lines(logText);
  std::string line;
  int number = 0;
  // The labels belong to fields by position. In the user line's table an empty label marks a field
  // that is left out of the print.
  static const char* const kHeadFields[9] = {"day",      "app version", "device",     "device again", "system",
                                             "platform", "account",     "last city", "last place"};
  static const char* const kUserFields[9] = {"app version", "device", "channel",  "device again", "",
                                             "",            "account", "product", "kind"};
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const auto parsed = platform::parseJSON(line);
    if (!parsed.ok() || !parsed->isDictionary()) {
      out << "(a line that is not an upload)\n";
      continue;
    }
    const platform::Value& upload = *parsed;
    out << "upload " << ++number << " at " << upload["time"].asString() << " from " << upload["from"].asString() << "\n";
    for (const char* key : {"account", "period", "counting", "version", "city", "areaCode", "cityId", "model", "screen",
                            "splashVersion"}) {
      out << "  " << key << ": " << upload[key].asString() << "\n";
    }
    // Empty fields are kept so that the later ones stay in line with their labels: "a||b" gives
    // three fields, and an empty text gives one empty field.
    const auto split = [](const std::string& text) {
      std::vector<std::string> fields;
      size_t start = 0;
      for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1) {
        fields.push_back(text.substr(start, bar - start));
      }
      fields.push_back(text.substr(start));
      return fields;
    };
    const auto uv = split(upload["uv"].asString());
    out << "  user line:\n";
    // A short line prints the fields it has, and anything past the ninth is ignored.
    for (size_t i = 0; i < uv.size() && i < 9; ++i) {
      if (*kUserFields[i]) out << "    " << kUserFields[i] << ": " << uv[i] << "\n";
    }
    const std::string ua = upload["ua"].asString();
    if (ua.empty()) {
      out << "  usage line: none\n";
      continue;
    }
    const auto fields = split(ua);
    out << "  usage line:\n";
    // The first nine fields are labelled by position and the rest are taken as pairs: "x=3" prints
    // as "x = 3", and a field without "=" prints as a name with an empty value.
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i < 9) {
        out << "    " << kHeadFields[i] << ": " << fields[i] << "\n";
      } else {
        const size_t equals = fields[i].find('=');
        out << "    " << fields[i].substr(0, equals) << " = "
            << (equals == std::string::npos ? "" : fields[i].substr(equals + 1)) << "\n";
      }
    }
  }
  return out.str();
}
