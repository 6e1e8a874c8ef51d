#pragma once

// Plays the street-view view's part for the panorama engine without any window: an offscreen
// GL ES 1.1 framebuffer, the platform's image decoder, the fixed engine images (arrows, road,
// loading scene), requests sent synchronously to the service on 127.0.0.1 and answered with
// message 1, label and road-name bitmaps answered with messages 14 and 15, and one frame per
// step (message 12, the task, message 13, a draw when the engine asks for one).
//
// Every task and every answered request is written to the log in order, so a run can be
// compared with the order the engine promises. Main thread only; one driver at a time (the
// image decoder is process-wide).

#include <memory>
#include <string>
#include <vector>

#include "platform/gl/gl_context.hpp"
#include "platform/gl/gl_framebuffer.hpp"
#include "platform/graphics/image.hpp"
#include "streetview/engine/road_overlay.hpp"
#include "streetview/engine/sv_world.hpp"

struct SVHeadlessOptions {
  std::string serviceBase;  // "http://127.0.0.1:PORT/"
  std::string cacheDirectory;  // ends with "/"
  int width = 320;
  int height = 568;
  bool retina = false;
};

class SVHeadlessDriver {
 public:
  static std::unique_ptr<SVHeadlessDriver> create(const SVHeadlessOptions& options, std::string* error);
  ~SVHeadlessDriver();
  SVHeadlessDriver(const SVHeadlessDriver&) = delete;
  SVHeadlessDriver& operator=(const SVHeadlessDriver&) = delete;

  World* world() const { return world_; }
  // Points the engine at another service address (a restarted service).
  void setServiceBase(const std::string& base);

  void start(const std::string& svid);
  // One display frame; the engine's draw only when it asked for one.
  void stepFrame();
  void stepFrames(int count);
  // Steps until a frame queues no task, nothing animates and no redraw is due; false when
  // maxFrames pass first.
  bool settle(int maxFrames = 1200);
  // Draws a frame now, whatever the redraw flag says.
  void drawNow();

  // The direction of the arrow at the index (in the arrow overlay's order); false when none.
  bool arrowDirection(int index, double* direction) const;
  // Turns the camera (message 4) and lets the frame settle.
  void look(float pitch, float yaw);
  // The centre of the first arrow pointing within 45 degrees of the bearing, in view points from
  // the top left; false when none is on screen.
  bool arrowScreenPoint(double bearing, float* x, float* y);

  const std::vector<std::string>& log() const { return log_; }
  void clearLog() { log_.clear(); }
  std::shared_ptr<const platform::Image> snapshot() const;
  // The engine's own snapshot (message 8): the view without its top 20 points.
  std::shared_ptr<const platform::Image> engineSnapshot();

 private:
  SVHeadlessDriver() = default;
  void installImages();
  void handleTask(const _LibToAppTaskInfo& task);
  void answerRequest(const SVRequestRecord& request);
  void answerLabel(const SVLabelTextureRecord& record);
  void answerRoadName(const SVRoadNameRecord& record);

  SVHeadlessOptions options_;
  std::shared_ptr<platform::GLContext> context_;
  std::unique_ptr<platform::GLFramebuffer> framebuffer_;
  World* world_ = nullptr;
  std::string endpointBase_;
  std::vector<std::string> log_;
  double frameTime_ = 0;
};

// The direction of the arrow at the index (in the arrow overlay's order); false when none.
bool SVArrowDirection(World* world, int index, double* direction);
// The centre of the first arrow pointing within 45 degrees of the bearing, in view points from
// the top left (2 pixels a point when retina), as the last frame drew it; false when none is on
// screen.
bool SVArrowScreenPoint(World* world, double bearing, bool retina, float* x, float* y);

// The view layer's decoder: RGBA, premultiplied, top row first, malloc'd.
uint8_t* SVPlatformImageDecoder(const uint8_t* bytes, size_t length, int* width, int* height);
