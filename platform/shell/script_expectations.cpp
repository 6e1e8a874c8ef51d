/*
 * Checks one expectation of a script against the running application and returns an empty string
 * when it is met, or else a text saying what was found instead. unmetExpectation() picks the check
 * by kind: the chain of view controllers, the text on the screen, a pixel of a fresh capture, the
 * counts GL views report, or the log lines gathered so far. LogLines does that gathering, so it
 * has to exist before the lines it is asked about are logged.
 */
#include "platform/shell/script_expectations.hpp"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/foundation/log.hpp"
#include "platform/shell/gl_views_in_sight.hpp"
#include "platform/shell/screen_snapshot.hpp"
#include "platform/shell/screen_text.hpp"
#include "platform/ui/opengl_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"

namespace platform {
namespace {

constexpr double kUnseenAlpha = 0.01;

using Kind = ScriptAction::Kind;

// A class as its source names it, without its namespaces.
std::string className(const std::type_info& type) {
  const char* mangled = type.name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // Falls back to the raw name when demangling fails, so a message still names something.
  std::string name = status == 0 && demangled ? demangled : mangled;
  // The demangler allocates its result with malloc, so it is freed here; free() accepts the null
  // of a failure.
  std::free(demangled);
  if (const size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

// In a window, and neither it nor anything above it hidden or transparent.
bool inSight(const View& view) {
  if (!view.window()) return false;
  for (const View* v = &view; v; v = v->superview()) {
    if (v->isHidden() || v->alpha() <= kUnseenAlpha) return false;
  }
  return true;
}

const ViewController* topController() {
  const auto windows = Window::allWindows();
  // Goes through the list from its end, so the last window that is not hidden and has a root
  // controller wins.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (*it && !(*it)->isHidden() && (*it)->rootViewController()) return (*it)->rootViewController();
  }
  return nullptr;
}

// Lists the controllers from the root down to the one on top. A presented controller takes
// precedence over children; among children, the last one in sight is followed.
std::vector<const ViewController*> chainFromTop() {
  std::vector<const ViewController*> chain;
  for (const ViewController* c = topController(); c;) {
    chain.push_back(c);
    if (c->presentedViewController()) {
      c = c->presentedViewController();
      continue;
    }
    const ViewController* next = nullptr;
    const auto& children = c->childViewControllers();
    for (auto it = children.rbegin(); it != children.rend() && !next; ++it) {
      // isViewLoaded() comes first so that view() is asked only of controllers that already have
      // one.
      if ((*it)->isViewLoaded() && inSight(*const_cast<ViewController&>(**it).view())) next = it->get();
    }
    c = next;
  }
  return chain;
}

std::string nameOf(const ViewController& controller) {
  std::string name = className(typeid(controller));
  if (!controller.title().empty()) name += " \"" + controller.title() + "\"";
  return name;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

std::string hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", rgb & 0xffffff);
  return text;
}

std::string screenOnTop(const std::string& expected) {
  const auto chain = chainFromTop();
  // Only the deepest controller is compared, by class name or by title; naming a container further
  // up does not meet the expectation.
  if (!chain.empty() && (className(typeid(*chain.back())) == expected || chain.back()->title() == expected)) return "";
  std::vector<std::string> names;
  for (const ViewController* c : chain) names.push_back(nameOf(*c));
  return names.empty() ? "no screen" : "on top: " + names.back() + " (" + joined(names, " > ") + ")";
}

std::string colourAt(const ScriptAction& expectation) {
  ImageRef screen = captureScreen(0);
  if (!screen) return "the screen is empty";
  // Pixels per point: 640 pixels across 320 points give 2, and the point (10.3,5) then falls on
  // pixel (20,10).
  const double scale = screen->pixelWidth() / screen->size().width;
  const int x = static_cast<int>(std::floor(expectation.point.x * scale));
  const int y = static_cast<int>(std::floor(expectation.point.y * scale));
  if (x < 0 || y < 0 || x >= screen->pixelWidth() || y >= screen->pixelHeight()) return "the point is off the screen";
  const Data pixels = screen->rgbaPixels(false);
  // Rows follow one another at four bytes a pixel: in a picture 640 wide, pixel (20,10) starts at
  // (10 * 640 + 20) * 4 = 25680.
  const size_t at = (static_cast<size_t>(y) * screen->pixelWidth() + x) * 4;
  const uint32_t rgb = uint32_t{pixels[at]} << 16 | uint32_t{pixels[at + 1]} << 8 | pixels[at + 2];
  for (uint32_t wanted : expectation.colours) {
    // The match is exact, without tolerance; any one of the listed colours will do.
    if (wanted == rgb) return "";
  }
  return "there: " + hex(rgb);
}

std::string drawnAtLeast(const std::string& kind, int least) {
  std::vector<std::string> found;
  for (const OpenGLView* view : glViewsInSight()) {
    std::string counts;
    for (const auto& drawn : view->drawnCounts()) {
      // One view has to reach the number alone: two that drew 12 and 30 do not meet a least of 40.
      if (drawn.kind == kind && drawn.count >= least) return "";
      counts.append(" ").append(std::to_string(drawn.count)).append(" ").append(drawn.kind);
    }
    const Rect r = view->convertRectToView(view->bounds(), nullptr);
    char where[64];
    std::snprintf(where, sizeof where, " at (%g,%g %gx%g):", r.origin.x, r.origin.y, r.size.width, r.size.height);
    found.push_back(className(typeid(*view)) + where + (counts.empty() ? " counts nothing" : counts));
  }
  return found.empty() ? "no GL view in sight" : "drawn: " + joined(found, "; ");
}

}  // namespace

LogLines::LogLines() : shared_(std::make_shared<Shared>()) {
  // The listener owns a share of the lines and their mutex instead of pointing at this object, so
  // a call still under way when the object goes has valid memory to write to.
  setLogListener([shared = shared_](LogLevel, std::string_view tag, std::string_view message) {
    std::lock_guard lock(shared->mutex);
    shared->lines.push_back(std::string(tag) + ": " + std::string(message));
  });
}

LogLines::~LogLines() { setLogListener(nullptr); }

bool LogLines::holds(std::string_view text) const {
  std::lock_guard lock(shared_->mutex);
  for (const auto& line : shared_->lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

size_t LogLines::count() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines.size();
}

std::string unmetExpectation(const ScriptAction& expectation, const LogLines* log) {
  switch (expectation.kind) {
    case Kind::ExpectScreen: return screenOnTop(expectation.text);
    case Kind::ExpectText:
      return screenShowsText(expectation.text) ? "" : "not in sight:" + whyTextDoesNotShow(expectation.text);
    case Kind::ExpectNoText:
      return screenShowsText(expectation.text) ? "in sight:" + whyTextDoesNotShow(expectation.text) : "";
    case Kind::ExpectColour: return colourAt(expectation);
    case Kind::ExpectDrawn: return drawnAtLeast(expectation.text, static_cast<int>(expectation.fromValue));
    case Kind::ExpectLog:
      // Without a log the expectation is unmet, and the message speaks of 0 lines.
      if (log && log->holds(expectation.text)) return "";
      return "none of the " + std::to_string(log ? log->count() : 0) + " lines logged (info or above) holds it";
    // Kinds that are not expectations count as met.
    default: return "";
  }
}

}  // namespace platform
