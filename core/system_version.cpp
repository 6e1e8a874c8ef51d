/*
 * Maps the configured system version to a Foundation version number: the text is parsed into a
 * major and minor pair, which is then looked up in a table of releases.
 */
#include "core/system_version.hpp"

#include <charconv>
#include <optional>
#include <utility>

#include "platform/foundation/settings.hpp"

namespace {

struct Release {
  int major;
  int minor;
  double foundationVersion;
};

// Must stay in ascending order, because the lookup keeps the last row that is not above the
// requested version.
constexpr Release kReleases[] = {
    {4, 0, 751.32}, {4, 3, 751.49}, {5, 0, 881.00}, {5, 1, 890.10}, {6, 0, 993.00},
    {7, 0, 1047.20}, {7, 1, 1047.25}, {8, 0, 1140.11}, {8, 3, 1144.17}, {9, 0, 1240.1},
};

std::optional<std::pair<int, int>> parseVersion(std::string_view text) {
  int major = 0, minor = 0;
  const char* end = text.data() + text.size();
  auto [next, error] = std::from_chars(text.data(), end, major);
  if (error != std::errc() || next == text.data()) return std::nullopt;
  if (next != end && *next == '.') {
    auto [after, minorError] = std::from_chars(next + 1, end, minor);
    // "7." counts as 7.0, and whatever follows the minor number is ignored, so "7.1.2" gives 7.1.
    if (minorError != std::errc()) minor = 0;
    (void)after;
  }
  return std::make_pair(major, minor);
}

}  // namespace

std::string currentSystemVersion() {
  return platform::Settings::shared().string(platform::Settings::kSystemVersion, kDefaultSystemVersion);
}

double NSFoundationVersionNumber() { return foundationVersionNumberForSystemVersion(currentSystemVersion()); }

double foundationVersionNumberForSystemVersion(std::string_view version) {
  auto parsed = parseVersion(version);
  if (!parsed) parsed = parseVersion(kDefaultSystemVersion);
  double number = kReleases[0].foundationVersion;
  for (const Release& release : kReleases) {
    // Pairs compare the major number first: 6.1 reaches (6, 0) but not (7, 0), giving 993.00.
    // Versions below 4.0 keep the first row's number.
    if (std::make_pair(release.major, release.minor) <= *parsed) number = release.foundationVersion;
  }
  return number;
}
