/*
 * Measures a launch against the start of the process and writes the moments reached to a file. The
 * start is fixed at construction; markMain and launched stamp their own moments, and from launched
 * on a display link feeds addRefresh, which finds the first picture, the first tiles and the
 * settled frame. The moments are kept as wall-clock times and become differences from the start
 * only in reached, which both summary and write use.
 */
#include "platform/shell/start_times.hpp"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/shell/gl_views_in_sight.hpp"

namespace platform {
namespace {

// "1734480000.123456" (a locale may have written a comma).
std::optional<double> secondsFromText(std::string text) {
  // The text is a copy, so it can be changed in place.
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "12x" stops at the x. Written as !(value > 0), the test
  // refuses NaN along with zero and negatives.
  if (text.empty() || *end != '\0' || !(value > 0)) return std::nullopt;
  return value;
}

// The kernel's start of this process, as seconds before now.
std::optional<double> secondsSinceKernelStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The command's name, in parentheses, may hold spaces: the fields are counted after it.
  const size_t close = line.rfind(')');
  // The search ran from the end, so a name that itself holds a ')' doesn't cut the line too early.
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // The state is the third field; the start time the twenty-second.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  timespec boot{};
  const long ticks = ::sysconf(_SC_CLK_TCK);
  // `fields` has failed if the line ended before the twenty-second field. The kernel counts the
  // start from boot with suspended time included, as CLOCK_BOOTTIME does.
  if (!fields || ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return std::nullopt;
  // At 100 ticks a second, 12345 means 123.45 s after boot; with the boot clock at 125.00 the
  // process is 1.55 s old.
  const double startedAfterBoot = std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks);
  return static_cast<double>(boot.tv_sec) + boot.tv_nsec * 1e-9 - startedAfterBoot;
}

std::string milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds * 1000.0);
  return text;
}

}  // namespace

StartTimes::StartTimes(std::filesystem::path file) : file_(std::move(file)), start_(processStart()) {}

// The link's callback holds `this`, so the link must be ended before the object goes.
StartTimes::~StartTimes() { stop(); }

std::optional<double> StartTimes::processStart() {
  // A value that can't be read falls through to the kernel's time.
  if (const char* given = std::getenv("VURN_STARTED_AT"); given && *given) {
    if (auto seconds = secondsFromText(given)) return seconds;
  }
  if (auto before = secondsSinceKernelStart()) return now() - *before;
  return std::nullopt;
}

double StartTimes::now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void StartTimes::launched() {
  // A second call would otherwise leave two links sampling.
  stop();
  launched_ = now();
  // Frames presented before this point don't count as new at the first refresh.
  lastPresented_ = OpenGLView::presentedFrameCount();
  link_ = DisplayLink::create([this](DisplayLink&) {
    addRefresh(now(), mostDrawnInSight("tiles"), mostDrawnInSight("labels"), OpenGLView::presentedFrameCount());
  });
  link_->addToRunLoop(RunLoop::main());
}

void StartTimes::stop() {
  // The link is shared, so dropping this pointer alone need not end it.
  if (link_) link_->invalidate();
  link_.reset();
}

void StartTimes::addRefresh(double at, int tiles, int labels, uint64_t presented) {
  if (!picture_) picture_ = at;
  // Must come before the settled test below, so that a refresh with a new frame restarts the quiet
  // time.
  if (presented != lastPresented_) {
    lastPresented_ = presented;
    lastPresentAt_ = at;
  }
  if (!tiles_ && tiles > 0) tiles_ = at;
  if (labels > 0) labelsDrawn_ = true;
  // Records the last frame, not the end of the wait: with that frame at 10.0, the first refresh at
  // 10.5 or later sets 10.0. Once set it stays, whatever is drawn afterwards.
  if (tiles_ && labelsDrawn_ && !settled_ && at - lastPresentAt_ >= kSettledQuietSeconds) settled_ = lastPresentAt_;
}

std::vector<std::pair<std::string, double>> StartTimes::reached() const {
  std::vector<std::pair<std::string, double>> out;
  if (!start_) return out;
  // The order here is the order in the summary and the file.
  const std::pair<const char*, const std::optional<double>*> moments[] = {
      {"main", &main_}, {"launched", &launched_}, {"picture", &picture_}, {"tiles", &tiles_}, {"settled", &settled_}};
  for (const auto& [name, moment] : moments) {
    if (*moment) out.emplace_back(name, **moment - *start_);
  }
  return out;
}

std::string StartTimes::summary() const {
  std::string text;
  for (const auto& [name, seconds] : reached()) text += (text.empty() ? "" : " ") + name + ' ' + milliseconds(seconds);
  return text.empty() ? "no moment reached" : text;
}

Status StartTimes::write() const {
  std::string text = "# vurnmap start times: milliseconds from the process's start\n";
  for (const auto& [name, seconds] : reached()) text += name + ' ' + milliseconds(seconds) + '\n';
  // A failure here is left to the write, whose status is returned.
  std::error_code ignored;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ignored);
  return writeFileAtomically(file_, std::string_view(text));
}

}  // namespace platform
