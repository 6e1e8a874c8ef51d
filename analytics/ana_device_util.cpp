/*
 * Reads device, system and process facts straight from uname, statvfs, sysconf, /proc and /sys at
 * each call. The small helpers at the top do the reading and turn a failure into an empty string,
 * nothing or -1, which the public methods pass on. The configured system version comes from the
 * settings instead, and the time from the platform clock. State is kept between calls only for the
 * processor usage, which is measured against the previous sample.
 */
#include "analytics/ana_device_util.hpp"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "analytics/ana_bundle_util.hpp"
#include "analytics/ana_log.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/date_format.hpp"
#include "platform/foundation/settings.hpp"

namespace {

// The struct starts zeroed, so if uname fails every field reads as an empty string.
utsname systemName() {
  utsname name{};
  uname(&name);
  return name;
}

// A file that cannot be opened or holds no bytes gives nothing, while one whose first line is
// blank gives an empty string, so callers have to test for both.
std::optional<std::string> firstLineOf(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

float freeBytesOf(const char* path) {
  struct statvfs info {};
  if (statvfs(path, &info) != 0) return -1;
  return static_cast<float>(info.f_bsize) * static_cast<float>(info.f_bfree);
}

// The kernel cuts comm to 15 characters, so a longer program name comes back shortened.
std::optional<std::string> processName(pid_t pid) {
  auto name = firstLineOf("/proc/" + std::to_string(pid) + "/comm");
  if (!name || name->empty()) return std::nullopt;
  return name;
}

}  // namespace

std::string AnaDeviceUtil::model() { return systemName().machine; }

std::string AnaDeviceUtil::getDeviceName() {
  char name[256] = {};
  // Passing one byte less than the buffer keeps the last zero in place, because gethostname may
  // leave a truncated name unterminated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string AnaDeviceUtil::getDeviceModel() { return systemName().sysname; }
std::string AnaDeviceUtil::getOSName() { return systemName().sysname; }
std::string AnaDeviceUtil::getOSModel() { return systemName().sysname; }
std::string AnaDeviceUtil::get_sys_buildver() { return systemName().release; }

// With the setting at "7.0" and kernel release "6.1.0" this gives "7.0(6.1.0)".
std::string AnaDeviceUtil::getOSVersion() {
  std::string version = platform::Settings::shared().string(platform::Settings::kSystemVersion, "7.0");
  const std::string build = get_sys_buildver();
  if (!build.empty()) version += "(" + build + ")";
  return version;
}

float AnaDeviceUtil::getOSVersionNumber() {
  const std::string version = platform::Settings::shared().string(platform::Settings::kSystemVersion, "7.0");
  // Major and minor parts only, as "7.0.4" reads 7.0.
  std::istringstream in(version);
  std::string major, minor;
  std::getline(in, major, '.');
  std::getline(in, minor, '.');
  // A version without a dot leaves minor empty, so "12" is parsed as "12.0". Text that does not
  // start with a number gives 0.
  return std::strtof((major + "." + (minor.empty() ? "0" : minor)).c_str(), nullptr);
}

double AnaDeviceUtil::getTime() { return platform::Clock::current()->wallTime(); }

std::string AnaDeviceUtil::getCurrentTime() {
  return platform::formatDate(platform::Clock::current()->date(), "yyyy-MM-dd hh:mm:ss");
}

float AnaDeviceUtil::getFreeSpace() { return freeBytesOf("/"); }
float AnaDeviceUtil::getFreeSDCard() { return freeBytesOf("/User"); }

float AnaDeviceUtil::getTotalSpace() {
  struct statvfs info {};
  if (statvfs(AnaBundleUtil::getBundleUserDoucmentPath().c_str(), &info) != 0) return -1;
  // f_blocks is counted in units of f_frsize: 4096 * 26214400 gives 107374182400 bytes, or 100
  // GiB. Both factors become floats first, so the product cannot overflow an integer, at the price
  // of about seven significant digits.
  return static_cast<float>(info.f_frsize) * static_cast<float>(info.f_blocks);
}

float AnaDeviceUtil::getFreeMemory() {
  const long page = sysconf(_SC_PAGESIZE), pages = sysconf(_SC_AVPHYS_PAGES);
  // Zero available pages is a valid answer, whereas a page size of zero is not; sysconf reports an
  // unsupported query as -1.
  if (page <= 0 || pages < 0) return -1;
  return static_cast<float>(page) * static_cast<float>(pages);
}

float AnaDeviceUtil::getToalMem() {
  const long page = sysconf(_SC_PAGESIZE), pages = sysconf(_SC_PHYS_PAGES);
  if (page <= 0 || pages < 0) return -1;
  return static_cast<float>(page) * static_cast<float>(pages);
}

int AnaDeviceUtil::getCpuType() { return -1; }
int AnaDeviceUtil::getCpuSubType() { return -1; }

std::optional<std::string> AnaDeviceUtil::getCpuTypeStr() {
  const int type = getCpuType(), subType = getCpuSubType();
  // Both getters answer -1 here, so the result is nothing. Real numbers such as 12 and 9 would
  // give "12-9".
  if (type == -1 || subType == -1) return std::nullopt;
  return std::to_string(type) + "-" + std::to_string(subType);
}

std::string AnaDeviceUtil::getCPUArchName() { return systemName().machine; }

float AnaDeviceUtil::getCpuUsage() {
  static std::mutex mutex;
  // One previous sample serves all callers, so two pollers shorten each other's interval. The
  // first call compares with zero and therefore gives the average since boot.
  static unsigned long long lastBusy = 0, lastTotal = 0;
  std::ifstream in("/proc/stat");
  std::string cpu;
  unsigned long long user = 0, nice = 0, system = 0, idle = 0;
  // The first line of /proc/stat sums all processors and is labelled exactly "cpu"; the per-core
  // lines are "cpu0" and so on.
  if (!(in >> cpu >> user >> nice >> system >> idle) || cpu != "cpu") {
    AnaLog::line("ERROR: Failed to fetch vm statistics");
    return -1;
  }
  std::lock_guard lock(mutex);
  // Time spent in niced processes counts towards the total but not as busy. If busy grows from 400
  // to 450 while the total grows from 1000 to 1200, the answer is 50 / 200, or 25 percent.
  const unsigned long long busy = user + system, total = user + system + idle + nice;
  const unsigned long long busyGrowth = busy - lastBusy, totalGrowth = total - lastTotal;
  lastBusy = busy;
  lastTotal = total;
  // Two calls within one kernel tick see no growth, and this avoids dividing zero by zero.
  if (totalGrowth == 0) return 0;
  return static_cast<float>(busyGrowth) / static_cast<float>(totalGrowth) * 100.0f;
}

int AnaDeviceUtil::getBatteryLevel() {
  std::error_code ignored;
  // With the error code given, a missing directory yields an empty iteration and the answer is
  // -100. A battery without a readable capacity file is passed over for the next one.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/power_supply", ignored)) {
    if (!entry.path().filename().string().starts_with("BAT")) continue;
    if (auto capacity = firstLineOf(entry.path() / "capacity")) return std::atoi(capacity->c_str());
  }
  return -100;
}

// Either path is enough for true. The error-code overloads do not throw, and a path that cannot be
// examined counts as absent.
bool AnaDeviceUtil::isReet() {
  std::error_code ignored;
  return std::filesystem::exists("/Applications/Cydia.app", ignored) ||
         std::filesystem::exists("/private/var/lib/apt/", ignored);
}

std::optional<std::string> AnaDeviceUtil::getProcessName() { return processName(getpid()); }
std::optional<std::string> AnaDeviceUtil::getParentProcessName() { return processName(getppid()); }
long AnaDeviceUtil::getProcessId() { return getpid(); }
// When the parent exits, the kernel gives this process another parent, so this id and the parent's
// name can change between calls.
long AnaDeviceUtil::getParentProcessId() { return getppid(); }
