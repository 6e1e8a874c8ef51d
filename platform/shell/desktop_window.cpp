#include "platform/shell/desktop_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/display_link.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/sdl/sdl_library.hpp"
#include "platform/shell/screen_snapshot.hpp"
#include "platform/shell/display_loss.hpp"
#include "platform/shell/script_player.hpp"
#include "platform/shell/stop_signals.hpp"
#include "platform/shell/window_input.hpp"
#include "platform/shell/window_placement.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/pasteboard.hpp"
#include "platform/ui/screen.hpp"

namespace platform {
namespace {

// SDL, once startVideo has opened it.
const SDLLibrary& windowSDL() { return SDLLibrary::opened(); }

// Starts SDL's video on a driver that shows windows on the environment's display, or says why not.
bool startVideo(std::string* reason) {
  if (!SDLLibrary::open()) {
    *reason = "the SDL library cannot be opened";
    return false;
  }
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const bool userChose = chosen != nullptr && *chosen != '\0';
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!userChose) {
    const std::string drivers = videoDriversForDisplays(x11, wayland);
    if (drivers.empty()) {
      *reason = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
      return false;
    }
    windowSDL().SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  const std::string where = userChose ? std::string("SDL_VIDEODRIVER=") + chosen
                            : (x11 && *x11) ? std::string("DISPLAY=") + x11
                                            : std::string("WAYLAND_DISPLAY=") + wayland;
  if (windowSDL().InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *reason = "no display answers on " + where + " (" + windowSDL().GetError() + ")";
    return false;
  }
  const char* driver = windowSDL().GetCurrentVideoDriver();
  if (!userChose && !isWindowingVideoDriver(driver ? driver : "")) {
    windowSDL().QuitSubSystem(SDL_INIT_VIDEO);
    *reason = std::string("SDL offered only its \"") + (driver ? driver : "") + "\" driver on " + where;
    return false;
  }
  return true;
}

// The display went away under a running application: it terminates as on a quit (its map
// position and settings saved) before the process ends.
void terminateOnDisplayLoss() {
  log(LogLevel::Error, "shell", "the display went away; the application saves and quits");
  Application::sharedApplication().terminate();
}

struct SDLVideo {
  bool ready = false;
  std::string reason;
  SDLVideo() {
    ready = startVideo(&reason);
    // Text and URLs put on the general pasteboard reach the desktop's clipboard too.
    if (ready) Pasteboard::setDesktopClipboard([](const std::string& text) { windowSDL().SetClipboardText(text.c_str()); });
  }
  ~SDLVideo() {
    if (!ready) return;
    Pasteboard::setDesktopClipboard({});
    windowSDL().QuitSubSystem(SDL_INIT_VIDEO);
  }
};
struct WindowDeleter {
  void operator()(SDL_Window* w) const { windowSDL().DestroyWindow(w); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { windowSDL().DestroyRenderer(r); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { windowSDL().DestroyTexture(t); }
};

}  // namespace

struct DesktopWindow::Impl {
  Settings settings;
  SDLVideo video;
  std::unique_ptr<SDL_Window, WindowDeleter> window;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture;
  std::shared_ptr<DisplayLink> frames;
  std::unique_ptr<WindowInput> input;
  double pixelsPerPoint = 2;
  int pixelWidth = 0, pixelHeight = 0;
  double zoom = 1;  // window pixels per screen pixel
  bool quit = false;
  bool terminated = false;
  bool snapshotTaken = false;
  ImageRef lastShown;
  int status = 0;
  double startTime = 0;

  void finish() {
    quit = true;
    RunLoop::main().stop();
  }

  void frame() {
    if (const int signal = receivedStopSignal()) {
      log(LogLevel::Info, "shell", "stopped by signal " + std::to_string(signal) + "; quitting");
      finish();
      return;
    }
    SDL_Event e;
    while (!quit && windowSDL().PollEvent(&e)) {
      if (!input->handle(e, windowSDL().GetModState())) finish();
    }
    if (quit) return;
    // A minimised window shows nothing; the application is in the background then.
    if (Application::sharedApplication().applicationState() == ApplicationState::Background) return;
    ImageRef screen = captureScreen(pixelsPerPoint);
    if (!screen) return;
    const Data pixels = screen->rgbaPixels(false);
    windowSDL().UpdateTexture(texture.get(), nullptr, pixels.data(), screen->pixelWidth() * 4);
    windowSDL().RenderClear(renderer.get());
    windowSDL().RenderCopy(renderer.get(), texture.get(), nullptr, nullptr);
    windowSDL().RenderPresent(renderer.get());
    lastShown = screen;
    if (!snapshotTaken && frames->timestamp() - startTime + 1e-9 >= settings.snapshotAtSeconds) writeSnapshot();
  }

  // Saves the frame last shown (not a new rendering), or the screen as it is when none was.
  void writeSnapshot() {
    if (!settings.snapshotFile || snapshotTaken) return;
    snapshotTaken = true;
    ImageRef screen = lastShown ? lastShown : captureScreen(pixelsPerPoint);
    std::error_code ignored;
    if (settings.snapshotFile->has_parent_path()) {
      std::filesystem::create_directories(settings.snapshotFile->parent_path(), ignored);
    }
    auto png = screen ? screen->pngData() : std::nullopt;
    Status written = png ? writeFileAtomically(*settings.snapshotFile, *png)
                         : Status(Error{"DesktopWindow", 2, "cannot encode the screen", Value()});
    if (!written.ok()) {
      log(LogLevel::Error, "shell", settings.snapshotFile->string() + ": " + written.error().description);
      status = 1;
    }
  }
};

DesktopWindow::DesktopWindow(Settings settings) : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
}

DesktopWindow::~DesktopWindow() = default;

bool DesktopWindow::open(std::string* reason) {
  Impl& d = *impl_;
  if (d.texture) return true;
  auto fail = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  if (!d.video.ready) return fail(d.video.reason);
  const Screen& screen = Screen::mainScreen();
  d.pixelsPerPoint = screen.scale();
  d.pixelWidth = static_cast<int>(std::lround(screen.bounds().width() * d.pixelsPerPoint));
  d.pixelHeight = static_cast<int>(std::lround(screen.bounds().height() * d.pixelsPerPoint));
  SDL_Rect usable{};
  const Size usablePixels =
      windowSDL().GetDisplayUsableBounds(0, &usable) == 0 ? Size{double(usable.w), double(usable.h)} : Size{};
  const Size screenPixels{double(d.pixelWidth), double(d.pixelHeight)};
  if (d.settings.zoom) {
    // A zoom the screen has no room for would put the window partly off it.
    d.zoom = clampedWindowZoom(*d.settings.zoom, screenPixels, usablePixels);
    if (d.zoom < *d.settings.zoom) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "--window-zoom %g makes a window larger than the screen's %d x %d pixels; zooming %.3g instead",
                    *d.settings.zoom, usable.w, usable.h, d.zoom);
      log(LogLevel::Warning, "shell", text);
    }
  } else {
    d.zoom = fittingWindowZoom(screenPixels, usablePixels);
  }
  const int windowWidth = std::max(1, static_cast<int>(std::lround(d.pixelWidth * d.zoom)));
  const int windowHeight = std::max(1, static_cast<int>(std::lround(d.pixelHeight * d.zoom)));
  d.window.reset(windowSDL().CreateWindow(d.settings.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  windowWidth, windowHeight, SDL_WINDOW_SHOWN));
  if (!d.window) return fail(windowSDL().GetError());
  // The frame is composed in software; the renderer only copies it to the window. SDL would
  // otherwise back the window with a GL context of its own, which takes the thread's current
  // context from under the application's GL views.
  windowSDL().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  windowSDL().SetHint(SDL_HINT_RENDER_DRIVER, "software");
  windowSDL().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");  // a zoomed window is filtered, not sampled
  d.renderer.reset(windowSDL().CreateRenderer(d.window.get(), -1, SDL_RENDERER_SOFTWARE));
  if (d.renderer) {
    d.texture.reset(windowSDL().CreateTexture(d.renderer.get(), SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                      d.pixelWidth, d.pixelHeight));
  }
  if (!d.texture) {
    const std::string why = std::string("cannot draw into the window: ") + windowSDL().GetError();
    d.renderer.reset();
    d.window.reset();
    return fail(why);
  }
  return true;
}

int DesktopWindow::run() {
  Impl& d = *impl_;
  if (std::string reason; !open(&reason)) {
    log(LogLevel::Error, "shell", "cannot open a window: " + reason);
    return 1;
  }
  const Screen& screen = Screen::mainScreen();
  const double zoom = d.zoom;
  // The mouse moves over the zoomed window: its pixels are the screen's pixels times the zoom.
  d.input = std::make_unique<WindowInput>(Point{screen.bounds().width() / 2, screen.bounds().height() / 2},
                                          d.pixelsPerPoint * zoom);
  windowSDL().StartTextInput();

  // Made before the launch, so it hears the whole log.
  ScriptPlayer player(d.settings.script, d.settings.snapshotFolder, {[&d] { d.finish(); }, nullptr});
  Application& app = Application::sharedApplication();
  if (!app.launch(d.settings.launchOptions)) {
    log(LogLevel::Error, "shell", "the application did not finish launching");
    return 1;
  }
  const char* driver = windowSDL().GetCurrentVideoDriver();
  const bool x11 = driver && std::string_view(driver) == "x11";
  if (x11) setDisplayLossHandler(terminateOnDisplayLoss);
  if (d.settings.launched) d.settings.launched();
  player.start();
  d.startTime = Clock::current()->monotonicTime();
  d.frames = DisplayLink::create([&d](DisplayLink&) { d.frame(); });
  d.frames->addToRunLoop(RunLoop::main());
  int marker = 0;
  // A run that ends before the snapshot's time (a loaded machine's frames came late) still saves
  // its last frame.
  if (d.settings.durationSeconds) {
    RunLoop::main().performAfterDelay(&marker, *d.settings.durationSeconds, [&d] {
      d.writeSnapshot();
      d.finish();
    });
  }
  while (!d.quit) RunLoop::main().run();

  RunLoop::main().cancelPerforms(&marker);
  player.cancel();
  d.frames->invalidate();
  windowSDL().StopTextInput();
  if (x11) setDisplayLossHandler(nullptr);
  app.terminate();
  RunLoop::main().runUntilIdle();
  for (const auto& failure : player.failures()) {
    log(LogLevel::Error, "shell", failure);
    d.status = 1;
  }
  return d.status;
}

}  // namespace platform
