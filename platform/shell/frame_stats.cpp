/*
 * Turns the main loop's running total of busy seconds into one figure per display refresh, and
 * those figures into a text report. start() hooks a display link whose callback feeds addFrame();
 * summary() and write() read what has piled up, which neither stop() nor a second start() clears.
 * gl_ runs parallel to milliseconds_, while glMilliseconds_ repeats the marked refreshes so that
 * one percentile routine serves both.
 */
#include "platform/shell/frame_stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/opengl_view.hpp"

namespace platform {
namespace {

std::string milliseconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

FrameStats::FrameStats(std::filesystem::path file) : file_(std::move(file)) {}

FrameStats::~FrameStats() { stop(); }

void FrameStats::start() {
  stop();
  // Negative means no earlier reading, so work done between a stop and the next start is not
  // booked as a frame.
  lastBusy_ = -1;
  link_ = DisplayLink::create([this](DisplayLink&) {
    const double busy = RunLoop::main().busySeconds();
    const uint64_t presented = OpenGLView::presentedFrameCount();
    const bool drawn = Application::sharedApplication().applicationState() != ApplicationState::Background;
    // The first refresh only sets the marks: the work before it was the launch, not a frame.
    if (lastBusy_ >= 0 && drawn) addFrame(busy - lastBusy_, presented != lastPresented_);
    // The marks move on in the background too; otherwise the first refresh back in front would be
    // charged with all the work since.
    lastBusy_ = busy;
    lastPresented_ = presented;
  });
  link_->addToRunLoop(RunLoop::main());
}

void FrameStats::stop() {
  // The link's callback holds a bare `this`, so the link must be invalidated before the object
  // goes.
  if (link_) link_->invalidate();
  link_.reset();
}

void FrameStats::addFrame(double seconds, bool gl) {
  const double ms = std::max(0.0, seconds) * 1000.0;
  milliseconds_.push_back(ms);
  gl_.push_back(gl);
  if (gl) glMilliseconds_.push_back(ms);
}

double FrameStats::percentileOf(const std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  // Ranks count from 1: p 50 of 5 values gives ceil(2.5) = 3, so index 2. The clamp lifts p 0 to
  // rank 1, the smallest value.
  const double rank = std::ceil(p / 100.0 * static_cast<double>(sorted.size()));
  const size_t index = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(sorted.size()))) - 1;
  return sorted[index];
}

std::string FrameStats::summary() const {
  return "frames " + std::to_string(frames()) + " p50 " + milliseconds(percentile(50)) + " p99 " +
         milliseconds(percentile(99)) + " max " + milliseconds(percentile(100)) + " gl " +
         std::to_string(glFrames()) + " p50 " + milliseconds(glPercentile(50)) + " p99 " +
         milliseconds(glPercentile(99)) + " max " + milliseconds(glPercentile(100));
}

Status FrameStats::write() const {
  std::string text = "# vurnmap frame times: milliseconds of main-loop work per screen refresh\n";
  text.reserve(text.size() + milliseconds_.size() * 8 + 64);
  for (size_t i = 0; i < milliseconds_.size(); ++i) text += milliseconds(milliseconds_[i]) + (gl_[i] ? " gl\n" : "\n");
  text += "# " + summary() + "\n";
  std::error_code ignored;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ignored);
  return writeFileAtomically(file_, std::string_view(text));
}

}  // namespace platform
