/*
 * Answers three kinds of request: an update check, a package download and an analytics upload. The
 * first two go through answer() and read the packages folder anew for each request, so they share
 * no changing state. Uploads go to answerReport(), which deciphers, unpacks and parses the body,
 * keeps its events under the mutex and enciphers a reply. An update check leads to a download: the
 * URL it offers joins the base address, the package prefix and a file name, which answerPackage()
 * later resolves in the same folder.
 */
#include "service/openplatform_service.hpp"

#include <cstdlib>
#include <system_error>

#include "core/base/zlib_stream.hpp"
#include "openplatform/jsupdate/script_package_archive.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/settings.hpp"

namespace {

// 16 MiB, or 16777216 bytes: the most a compressed report may claim as its unpacked length.
constexpr size_t kMaximumReportBytes = 16u << 20;
// Once this many events are held, the earliest stay and later ones are not stored.
constexpr size_t kMaximumKeptEvents = 10000;

struct OfferedPackage {
  std::string name;
  double version = 0;
};

// The newest readable package of the folder, by the version in its config.json.
std::optional<OfferedPackage> newestPackage(const std::filesystem::path& folder) {
  // Stays empty when no package can be read; the caller then answers that there is no update.
  std::optional<OfferedPackage> newest;
  // With the error code passed in, a folder that cannot be opened gives an empty iteration instead
  // of an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".zip") continue;
    auto bytes = platform::readFile(entry.path());
    // A file that cannot be read, unpacked or parsed, or whose version is not a number, is passed
    // over, so one bad package does not hide the others.
    if (!bytes.ok()) continue;
    auto contents = script_package::read(bytes.value());
    if (!contents.ok()) continue;
    auto config = platform::parseJSON(platform::ByteView(contents.value().config));
    if (!config.ok() || !config.value()["version"].isNumber()) continue;
    const double version = config.value()["version"].asDouble();
    // Strictly greater: of two packages with the same version the first one met stays, and
    // directory order is unspecified.
    if (!newest || version > newest->version) newest = OfferedPackage{entry.path().filename().string(), version};
  }
  return newest;
}

ServiceAnswer jsonOk(const platform::Value& value) {
  const std::string text = platform::writeJSON(value).valueOr(std::string("{}"));
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

OpenPlatformService::OpenPlatformService(std::filesystem::path packagesFolder, std::string baseAddress)
    : packagesFolder_(std::move(packagesFolder)), baseAddress_(std::move(baseAddress)) {
  // Ends a non-empty address with exactly one added slash if it lacks one, since answerCheck()
  // appends the path directly. An empty address stays empty, which makes the offered URL a
  // relative path.
  if (!baseAddress_.empty() && baseAddress_.back() != '/') baseAddress_ += '/';
}

bool OpenPlatformService::handlesPath(const std::string& path) {
  return path == kCheckPath || path.starts_with(kPackagePrefix) || path == kReportPath;
}

// Covers the two GET paths only. handlesPath() also accepts the report path, but that needs a body
// and belongs to answerReport(); sent here it gets a 404.
ServiceAnswer OpenPlatformService::answer(const ServiceRequest& request) const {
  if (request.path == kCheckPath) return answerCheck(request);
  if (request.path.starts_with(kPackagePrefix)) return answerPackage(request.path.substr(kPackagePrefix.size()));
  return ServiceAnswer::notFound("no open-platform endpoint here");
}

ServiceAnswer OpenPlatformService::answerCheck(const ServiceRequest& request) const {
  const std::string* installed = request.value("hver");
  const std::string* business = request.value("biz");
  if (!installed || !business) return ServiceAnswer::badRequest("hver and biz are needed");
  char* end = nullptr;
  const double installedVersion = std::strtod(installed->c_str(), &end);
  // strtod stops at the first character it cannot use, so "3.2x" is refused because end points at
  // "x". The empty text needs its own test: end would point at its terminator and it would pass as
  // 0.
  if (installed->empty() || *end != '\0') return ServiceAnswer::badRequest("hver is no number");
  // For any other business code the folder is not read and the answer is type 0.
  const auto newest = *business == kBusinessCode ? newestPackage(packagesFolder_) : std::nullopt;
  // An equal version is no update: with 3.2 as the newest package, hver=3.2 gets type 0 and
  // hver=3.1 gets the offer.
  if (!newest || newest->version <= installedVersion) return jsonOk(platform::Value::dictionary({{"type", 0}}));
  return jsonOk(platform::Value::dictionary({
      {"type", 1},
      {"url", baseAddress_ + std::string(kPackagePrefix) + newest->name},
      {"version", newest->version},
  }));
}

ServiceAnswer OpenPlatformService::answerPackage(const std::string& name) const {
  // The name comes from the request path and is joined to the folder below, so it must be a single
  // file name: no slash, no leading dot, and the .zip ending. A refused name gets the same 404 as
  // an absent file.
  if (name.empty() || name.find('/') != std::string::npos || name.starts_with(".") || !name.ends_with(".zip")) {
    return ServiceAnswer::notFound("no such package");
  }
  auto bytes = platform::readFile(packagesFolder_ / name);
  if (!bytes.ok()) return ServiceAnswer::notFound("no such package");
  return ServiceAnswer::ok("application/zip", std::move(bytes.value()));
}

void OpenPlatformService::rc4(std::vector<uint8_t>& bytes) {
  const std::string key = platform::Settings::shared().string("OpenPlatformStatsCipherKey");
  // Without a key the bytes pass unchanged; this return also keeps the key.size() remainder below
  // from dividing by zero.
  if (key.empty()) return;
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  // The key repeats over the 256 steps: with a 16-byte key, step 16 uses byte 0 again.
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<uint8_t>(key[static_cast<size_t>(i) % key.size()])) & 0xff;
    std::swap(s[i], s[j]);
  }
  // The state is rebuilt on every call, so each message starts at the beginning of the keystream.
  // As the keystream is only XORed in, the same call enciphers and deciphers.
  int i = 0, j = 0;
  for (uint8_t& byte : bytes) {
    i = (i + 1) & 0xff;
    j = (j + s[i]) & 0xff;
    std::swap(s[i], s[j]);
    byte ^= s[(s[i] + s[j]) & 0xff];
  }
}

ServiceAnswer OpenPlatformService::answerReport(const std::vector<uint8_t>& body) {
  std::vector<uint8_t> plain = body;
  rc4(plain);
  // A plain array starts with "["; a compressed one with its length, then gzip.
  if (!plain.empty() && plain[0] != '[') {
    if (plain.size() < 5) return ServiceAnswer::badRequest("report too short");
    // Big-endian: 00 01 00 00 means 65536 bytes. The "[" test cannot mistake a valid length for an
    // array, because a first byte of 0x5B would mean over 1.5 billion bytes, far beyond the limit.
    const uint32_t length = (uint32_t(plain[0]) << 24) | (uint32_t(plain[1]) << 16) | (uint32_t(plain[2]) << 8) | plain[3];
    if (length > kMaximumReportBytes) return ServiceAnswer::badRequest("report too large");
    auto inflated = inflateAll(std::span<const uint8_t>(plain).subspan(4), ZlibFormat::Gzip, length);
    // The prefix must match the unpacked size exactly, so a truncated report is refused before it
    // is parsed.
    if (!inflated || inflated->size() != length) return ServiceAnswer::badRequest("report does not unpack to its length");
    plain = std::move(*inflated);
  }
  auto events = platform::parseJSON(platform::ByteView(plain));
  if (!events.ok() || !events.value().isArray()) return ServiceAnswer::badRequest("report is no JSON array");

  bool clientNeedsConfig = false;
  {
    std::lock_guard lock(mutex_);
    for (const auto& event : events.value().asArray()) {
      // One such event is enough for the whole upload to get the configuration, and it counts even
      // when the event itself is no longer stored.
      if (event["et"].asInt() == 2 && event["cfg"]["1"]["v"].asInt(0) < kSdkConfigVersion) clientNeedsConfig = true;
      if (events_.size() < kMaximumKeptEvents) events_.push_back(event);
    }
  }
  // Counts the events in the upload, including those beyond the storage limit.
  platform::Value reply = platform::Value::dictionary({{"accepted", static_cast<int64_t>(events.value().size())}});
  if (clientNeedsConfig) {
    const platform::Value content = platform::Value::dictionary({{"rs", 5}});
    // The content is serialised separately because "m" carries the length of its JSON text, as a
    // string.
    const std::string contentText = platform::writeJSON(content).valueOr(std::string("{}"));
    reply.set("cfg", platform::Value::dictionary({{"1", platform::Value::dictionary({
                                                            {"c", content},
                                                            {"v", kSdkConfigVersion},
                                                            {"m", std::to_string(contentText.size())},
                                                        })}}));
  }
  const std::string text = platform::writeJSON(reply).valueOr(std::string("{}"));
  std::vector<uint8_t> enciphered(text.begin(), text.end());
  rc4(enciphered);
  ServiceAnswer answer = ServiceAnswer::ok("json", std::move(enciphered));
  answer.contentEncoding = "rc4";
  return answer;
}

std::vector<platform::Value> OpenPlatformService::reportedEvents() const {
  // The copy is made under the lock, so the caller can walk it while new reports arrive.
  std::lock_guard lock(mutex_);
  return events_;
}
