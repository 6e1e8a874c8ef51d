/*
 * Collects the device facts that go into events, keeps the cached user record current, and holds
 * the byte transforms and the hardware address lookup. Facts come from gather, enter through the
 * constructor and stay fixed; getUser takes the app version from them, loads the row through the
 * store, passes it through updatedUser and queues a write only when that reports a change. The
 * transforms are static and keep no state between calls, and GZip and GUnzip leave `out` untouched
 * on failure.
 */
#include "openplatform/lightstats/brq4xn_helper.hpp"

#include <net/if.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "core/base/zlib_stream.hpp"
#include "core/gv_device.hpp"
#include "openplatform/lightstats/brq4xn_store.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/system_info.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/ui/screen.hpp"

namespace {

constexpr size_t kGzipOutputStep = 8192;
constexpr uint64_t kMaximumUnzippedBytes = 64ull << 20;

std::string timeZoneName() {
  // POSIX allows a leading colon in TZ, so ":Europe/Berlin" is returned as "Europe/Berlin".
  if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? tz + 1 : tz;
  std::error_code error;
  const auto target = std::filesystem::read_symlink("/etc/localtime", error).string();
  const size_t at = target.find("zoneinfo/");
  // "zoneinfo/" is 9 characters: in "/usr/share/zoneinfo/Europe/Berlin" it is found at 11, and the
  // text from 20 on is "Europe/Berlin".
  if (!error && at != std::string::npos) return target.substr(at + 9);
  return "UTC";
}

int dayOfYear(uint64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  return local.tm_yday;
}

std::string appVersion() {
  const auto& info = platform::Bundle::main().infoDictionary();
  for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
    if (info[key].isString() && !info[key].asStringView().empty()) return info[key].asString();
  }
  return "unknown";
}

std::string linkAddress(const std::string& interface) {
  auto bytes = platform::readFile("/sys/class/net/" + interface + "/address");
  if (!bytes.ok()) return {};
  std::string text(bytes.value().begin(), bytes.value().end());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Six pairs of hex digits and five colons make 17 characters; an address of another length
  // counts as none.
  return text.size() == 17 ? text : std::string();
}

}  // namespace

BRQ4XNEnv BRQ4XNEnv::gather() {
  BRQ4XNEnv env;
  env.platform = "Linux";
  const auto device = GVDevice::currentDevice();
  env.ifv = device->identifierForVendor();
  env.devicename = platform::machineHardwareName();
  env.modulename = device->model();
  env.os_version = device->systemVersion();
  env.jailbroken = platform::fileExists("/Applications/Cydia.app") || platform::fileExists("/private/var/lib/apt/");
  env.timezone = timeZoneName();
  const auto& screen = platform::Screen::mainScreen();
  char resolution[64];
  // "%.f" prints no decimals: bounds of 375 by 667 at scale 2 give "750x1334".
  std::snprintf(resolution, sizeof resolution, "%.fx%.f", screen.bounds().width() * screen.scale(),
                screen.bounds().height() * screen.scale());
  env.resolution = resolution;
  env.deviceid = device->identifierForVendor();
  const auto languages = platform::UserDefaults::standard().arrayForKey("AppleLanguages");
  if (languages && languages->size() > 0) env.language = (*languages)[0].asString();
  env.app_version = appVersion();
  return env;
}

BRQ4XNHelper::BRQ4XNHelper(BRQ4XNEnv env) : env_(std::move(env)) {}

BRQ4XNUser BRQ4XNHelper::updatedUser(BRQ4XNUser user, const std::string& currentAppVersion, uint64_t now,
                                     bool* changed) {
  // `t` is the type to compare with at the end. From type 0, a later day alone gives type 2 with t
  // = 1; a new version alone gives 2 with t = 0; both give t = 1 and then 1 | 2 = 3. Each of these
  // differs from t, so tagTime moves to now.
  int64_t t = user.userType;
  if (user.tagTime < now && dayOfYear(user.tagTime) != dayOfYear(now)) {
    user.userType |= 2;
    t = 1;
  }
  if (user.appVer != currentAppVersion) {
    user.userType = t | 2;
    user.appVer = currentAppVersion;
  }
  const bool differs = user.userType != t;
  if (differs) user.tagTime = now;
  if (changed) *changed = differs;
  return user;
}

std::optional<BRQ4XNUser> BRQ4XNHelper::getUser(BRQ4XNStore& store) {
  std::lock_guard lock(mutex_);
  if (!userLoaded_) {
    // Set before loading, so a store that returns nothing is not asked again by this helper. The
    // lock is held throughout, and a second caller waits for the finished record.
    userLoaded_ = true;
    // One reading of the clock: a row made now must not look a day old when checked a moment later.
    const auto now = static_cast<uint64_t>(platform::Clock::current()->wallTime());
    user_ = store.loadUser(now);
    if (user_) {
      bool changed = false;
      user_ = updatedUser(*user_, env_.app_version, now, &changed);
      if (changed) store.storeUser(*user_);
    }
  }
  return user_;
}

void BRQ4XNHelper::ChiperRC4(platform::Data& bytes) {
  const std::string key = platform::Settings::shared().string(kCipherKeySetting);
  // The key's length is the divisor in the key schedule below, so an empty key must return first;
  // the bytes then stay as they were.
  if (key.empty()) return;
  uint8_t state[256];
  for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + state[i] + static_cast<uint8_t>(key[i % key.size()]));
    std::swap(state[i], state[j]);
  }
  uint8_t i = 0;
  j = 0;
  // XOR with the same key stream undoes itself, so a second call restores the bytes. The stream
  // restarts on each call, so data must be passed whole and not in pieces.
  for (uint8_t& byte : bytes) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + state[i]);
    std::swap(state[i], state[j]);
    byte ^= state[static_cast<uint8_t>(state[i] + state[j])];
  }
}

int BRQ4XNHelper::GZip(platform::ByteView bytes, platform::Data& out) {
  if (bytes.empty()) return -1;
  ZlibStream deflater = ZlibStream::deflater(ZlibFormat::Gzip);
  if (!deflater.ok()) return -1;
  platform::Data buffer(kGzipOutputStep);
  size_t produced = 0;
  std::span<const uint8_t> input = bytes;
  while (true) {
    std::span<uint8_t> room(buffer.data() + produced, buffer.size() - produced);
    const size_t before = room.size();
    const ZlibResult status = deflater.process(input, room, true);
    produced += before - room.size();
    if (status == ZlibResult::End) break;
    if (status == ZlibResult::Error) return -1;
    // Neither finished nor failed: add 8192 bytes and go on behind what was produced. An output of
    // 20000 bytes needs a buffer of 24576, which is cut back to 20000 at the end.
    buffer.resize(buffer.size() + kGzipOutputStep);
  }
  buffer.resize(produced);
  out = std::move(buffer);
  return 0;
}

int BRQ4XNHelper::GUnzip(platform::ByteView bytes, platform::Data& out) {
  if (bytes.empty()) return -1;
  for (ZlibFormat format : {ZlibFormat::Gzip, ZlibFormat::Zlib}) {
    if (auto inflated = inflateAll(bytes, format, kMaximumUnzippedBytes)) {
      out = std::move(*inflated);
      return 0;
    }
  }
  return -1;
}

std::string BRQ4XNHelper::getMacAddress() {
  if (if_nametoindex("en0") != 0) {
    const std::string address = linkAddress("en0");
    // An "en0" without a readable address ends the search here; other interfaces are tried only
    // when "en0" does not exist.
    return address.empty() ? "sysctl msgBuffer failure" : address;
  }
  // Desktop interfaces have other names: the first one that is not loopback stands for it.
  struct if_nameindex* names = if_nameindex();
  if (!names) return "if_nametoindex failure";
  std::string address;
  for (struct if_nameindex* name = names; name->if_index != 0 && name->if_name; ++name) {
    if (std::string(name->if_name) == "lo") continue;
    address = linkAddress(name->if_name);
    if (!address.empty() && address != "00:00:00:00:00:00") break;
    // Cleared so that an all-zero address from the last interface does not pass for a result after
    // the loop.
    address.clear();
  }
  if_freenameindex(names);
  return address.empty() ? "if_nametoindex failure" : address;
}
