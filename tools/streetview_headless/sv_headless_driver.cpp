/*
 * Runs a street-view world without an application around it and plays the application's part in
 * its message exchange. Each frame advances a simulated clock, takes at most one task from the
 * engine, answers it on the spot and then draws if something changed. Requests go over the network
 * synchronously, while labels, road names and the fixed images are painted as simple shapes.
 * Handled tasks and replies go into a log in the order they happen. The GL context has to be
 * current before the world is created and while it is destroyed. The free functions at the end
 * find arrows in a world, with or without the driver.
 */
#include "tools/streetview_headless/sv_headless_driver.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/zlib_stream.hpp"
#include "map/engine/matrix4.hpp"
#include "platform/gl/gles.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/net/url_request.hpp"
#include "streetview/engine/animation.hpp"
#include "streetview/engine/arrow_overlay.hpp"
#include "streetview/engine/foothold_mgr.hpp"
#include "streetview/engine/image_loading.hpp"
#include "streetview/engine/road_overlay.hpp"
#include "streetview/engine/sv_projection.hpp"
#include "streetview/engine/tile.hpp"

namespace {

// Caps both the downloaded body and its inflated form, at 16 MiB each.
constexpr size_t kMaxReplyBytes = 16u << 20;

// Straight RGBA of one colour with a shape: the engine's fixed images, drawn simply.
std::vector<uint8_t> paint(int width, int height, auto inside) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A pixel the shape function leaves alone stays fully transparent.
      uint8_t rgba[4] = {0, 0, 0, 0};
      inside(x, y, rgba);
      // Premultiplied, as the view's bitmaps are.
      uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      // Integer division rounds down: colour 250 at alpha 230 is stored as 225.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rgba[c] * rgba[3] / 255);
      p[3] = rgba[3];
    }
  }
  return pixels;
}

// Hands the engine a malloc copy that is not released here, so the caller can pass the same vector
// for several slots.
void setSlot(World* world, int slot, int width, int height, const std::vector<uint8_t>& pixels) {
  SVIconRecord icon;
  icon.iconId = slot;
  icon.width = width;
  icon.height = height;
  icon.pixels = static_cast<uint8_t*>(std::malloc(pixels.size()));
  std::memcpy(icon.pixels, pixels.data(), pixels.size());
  SVWorldSendMessage(world, 2, &icon, sizeof(icon));
}

std::string pathOf(const std::string& url) {
  size_t slashes = 0, i = 0;
  for (; i < url.size() && slashes < 3; ++i) slashes += url[i] == '/';
  return url.substr(i);
}

}  // namespace

// The returned pixels are a malloc copy that outlives the decoded image. On failure the result is
// null and width and height are left untouched.
uint8_t* SVPlatformImageDecoder(const uint8_t* bytes, size_t length, int* width, int* height) {
  const auto image = platform::Image::fromData(platform::ByteView(bytes, length));
  if (!image) return nullptr;
  const platform::Data pixels = image->rgbaPixels(true);
  auto* copy = static_cast<uint8_t*>(std::malloc(pixels.size()));
  if (!copy) return nullptr;
  std::memcpy(copy, pixels.data(), pixels.size());
  *width = image->pixelWidth();
  *height = image->pixelHeight();
  return copy;
}

std::unique_ptr<SVHeadlessDriver> SVHeadlessDriver::create(const SVHeadlessOptions& options, std::string* error) {
  std::unique_ptr<SVHeadlessDriver> driver(new SVHeadlessDriver);
  driver->options_ = options;
  driver->context_ = platform::GLContext::create(error);
  // The context must be current before the framebuffer and the world, whose GL calls act on the
  // current context.
  if (!driver->context_ || !driver->context_->makeCurrent()) return nullptr;
  driver->framebuffer_ = platform::GLFramebuffer::create(options.width, options.height, true, error);
  if (!driver->framebuffer_) return nullptr;
  // The decoder is set without naming a world, so it is shared state; the destructor clears it
  // again.
  SVSetImageDecoder(SVPlatformImageDecoder);
  // Textures of any size: the thumbnail strip (6 x 128 pixels wide) is not a power of two.
  driver->world_ = SVWorldCreate(options.retina, true);
  SVWorldSetCacheDirectory(driver->world_, options.cacheDirectory.c_str());
  driver->setServiceBase(options.serviceBase);
  SVWorldSetViewport(driver->world_, 0, 0, options.width, options.height);
  driver->installImages();
  // Sent last, once the cache directory, endpoints, viewport and images are in place.
  SVWorldSendMessage(driver->world_, 0, nullptr, 0);
  return driver;
}

// The context is made current first so that GL objects are released in the context that owns them,
// and it is let go only after the framebuffer. It can be null when create gave up early.
SVHeadlessDriver::~SVHeadlessDriver() {
  if (context_) context_->makeCurrent();
  SVWorldDestroy(world_);
  SVSetImageDecoder(nullptr);
  framebuffer_.reset();
  platform::GLContext::clearCurrent();
}

// One base address serves all three engine endpoints.
void SVHeadlessDriver::setServiceBase(const std::string& base) {
  endpointBase_ = base;
  SVWorldSetEndpoints(world_, base.c_str(), base.c_str(), base.c_str());
}

void SVHeadlessDriver::installImages() {
  // Arrows (slots 4 to 11): a white chevron with a dark rim pointing up the image (ahead).
  const auto arrow = paint(64, 64, [](int x, int y, uint8_t* p) {
    const int dx = std::abs(x - 32);
    // The band of allowed distances from the middle column moves outwards going down, which forms
    // the two arms: row 8 covers distances 0 to 7, row 28 covers 3 to 17, row 55 covers 16 to 30.
    const bool body = y >= 8 && y < 56 && dx < 8 + (y - 8) / 2 && dx > (y - 8) / 2 - 8;
    // The same band, three pixels wider on each side and two rows longer at each end. Body is
    // tested first, so the rim shows only around it.
    const bool rim = y >= 6 && y < 58 && dx < 11 + (y - 6) / 2 && dx > (y - 6) / 2 - 11;
    if (body) p[0] = p[1] = p[2] = 250, p[3] = 230;
    else if (rim) p[0] = 30, p[1] = 60, p[2] = 110, p[3] = 200;
  });
  for (int slot = 4; slot <= 11; ++slot) setSlot(world_, slot, 64, 64, arrow);
  // The loading scene: a pale dome with a horizon band, and a tiled floor.
  const auto dome = paint(64, 64, [](int, int y, uint8_t* p) {
    // The gradient stays within a byte: the last row, 63, gives 213 and 233.
    p[0] = static_cast<uint8_t>(150 + y), p[1] = static_cast<uint8_t>(170 + y), p[2] = 210, p[3] = 255;
  });
  setSlot(world_, 13, 64, 64, dome);
  const auto floor = paint(64, 64, [](int x, int y, uint8_t* p) {
    // Only the left and top edges carry the line, so copies laid side by side form a grid with
    // lines two pixels wide, not four.
    const bool line = x < 2 || y < 2;
    p[0] = p[1] = p[2] = line ? 90 : 140, p[3] = 255;
  });
  setSlot(world_, 46, 64, 64, floor);
  // The road strip: translucent white with edge lines.
  const auto road = paint(32, 32, [](int x, int, uint8_t* p) {
    // Three columns on each side, 0 to 2 and 29 to 31.
    const bool edge = x < 3 || x > 28;
    p[0] = p[1] = p[2] = 255, p[3] = edge ? 220 : 70;
  });
  setSlot(world_, RoadModel::kSlot, 32, 32, road);
}

void SVHeadlessDriver::start(const std::string& svid) { SVWorldStartBySvid(world_, svid.c_str(), 0, 0); }

void SVHeadlessDriver::stepFrame() {
  // Simulated time moves a fixed sixtieth of a second per call, however long the frame really
  // takes.
  frameTime_ += 1.0 / 60;
  _LibToAppTaskInfo* task = SVWorldSendMessage(world_, 12, &frameTime_, sizeof(frameTime_));
  if (task) {
    // The task header is copied because handling it sends further messages to the engine while its
    // fields are still being read.
    const _LibToAppTaskInfo copy = *task;
    // The payload stays valid until message 13.
    handleTask(copy);
    SVWorldSendMessage(world_, 13, nullptr, 0);
  }
  // Checked after the task is answered, so a change caused by the reply can be drawn in this same
  // frame.
  if (SVWorldNeedsRedraw(world_) || world_->State() != 0 || world_->HasFling() || world_->HasZoomTween()) drawNow();
}

void SVHeadlessDriver::drawNow() {
  // Cleared before drawing, so that a redraw requested during the draw is kept for the next frame.
  SVWorldSetNeedsRedraw(world_, false);
  SVWorldDraw(world_, nullptr);
}

void SVHeadlessDriver::stepFrames(int count) {
  for (int i = 0; i < count; ++i) stepFrame();
}

bool SVHeadlessDriver::settle(int maxFrames) {
  int quiet = 0;
  for (int i = 0; i < maxFrames; ++i) {
    // Sampled before the step, so work that the step itself creates is noticed on the next pass.
    // If frame 5 is the last busy one, frames 6, 7 and 8 count as quiet and the call returns after
    // frame 8.
    const bool busy = world_->TaskCount() > 0 || SVWorldNeedsRedraw(world_) || world_->State() != 0 ||
                      world_->HasFling() || world_->HasZoomTween() || world_->GetAnimationManager().Count() > 0;
    stepFrame();
    quiet = busy ? 0 : quiet + 1;
    // A few quiet frames in a row: the deferred callbacks and notifications are delivered too.
    if (quiet >= 3) return true;
  }
  // The frame limit ran out first; a limit below three always ends here.
  return false;
}

// Tasks that need an answer write their log line before answering, so a request is listed ahead of
// its reply. A record shorter than its struct is neither read nor answered; only the bare task
// code is logged.
void SVHeadlessDriver::handleTask(const _LibToAppTaskInfo& task) {
  std::string line = "task " + std::to_string(task.code);
  switch (task.code) {
    case SVTaskRequest: {
      SVRequestRecord request;
      if (task.length < static_cast<int32_t>(sizeof(request))) break;
      // Copied into a local record, so the payload needs no particular alignment.
      std::memcpy(&request, task.data, sizeof(request));
      log_.push_back(line + " " + pathOf(request.url));
      answerRequest(request);
      return;
    }
    case SVTaskEvent: {
      SVEventRecord event;
      if (task.length >= static_cast<int32_t>(sizeof(event))) {
        std::memcpy(&event, task.data, sizeof(event));
        // The value is logged for event 7 only; other events show just their number.
        line += " {" + std::to_string(event.event) + (event.event == 7 ? "," + std::to_string(event.value) : "") + "}";
      }
      break;
    }
    case SVTaskTitle:
      // A task without data logs an empty title, since the length is then taken as zero.
      line += " \"" + std::string(reinterpret_cast<const char*>(task.data), task.hasData ? static_cast<size_t>(task.length) : 0) + "\"";
      break;
    case SVTaskLabelBitmap: {
      SVLabelTextureRecord record;
      if (task.length < static_cast<int32_t>(sizeof(record))) break;
      std::memcpy(&record, task.data, sizeof(record));
      log_.push_back(line + " kind " + std::to_string(record.kind));
      answerLabel(record);
      return;
    }
    case SVTaskRoadNameBitmap: {
      SVRoadNameRecord record;
      if (task.length < static_cast<int32_t>(sizeof(record))) break;
      std::memcpy(&record, task.data, sizeof(record));
      log_.push_back(line + " " + record.name);
      answerRoadName(record);
      return;
    }
    case SVTaskNetworkTypeWanted:
      log_.push_back(line);
      SVWorldSendMessage(world_, 17, nullptr, 0);  // Wi-Fi
      return;
    case SVTaskShowLoadingWanted:
      log_.push_back(line);
      SVWorldSendMessage(world_, 16, nullptr, 0);
      return;
    default: break;
  }
  log_.push_back(line);
}

// Blocks until the load ends or times out, so the reply reaches the engine within the frame that
// asked for it. A failed load is answered too, with the failure status and without a body.
void SVHeadlessDriver::answerRequest(const SVRequestRecord& request) {
  platform::URLRequest urlRequest{std::string(request.url)};
  urlRequest.setTimeoutInterval(10);
  const auto result = platform::URLConnection::sendSynchronousRequest(urlRequest, {}, kMaxReplyBytes);
  SVReplyRecord reply;
  reply.url = request.url;
  reply.reply = request.reply;
  reply.context = request.context;
  // Failure is the starting point; only status 200, and a successful inflate where one is asked
  // for, ends as success.
  reply.status = SVReplyFailure;
  std::vector<uint8_t> body;
  if (result.ok() && result.value().response.statusCode() == 200) {
    body = result.value().data;
    reply.status = SVReplySuccess;
    if (request.zipFlag == 1) {
      auto inflated = inflateAll(body, ZlibFormat::Zlib, kMaxReplyBytes);
      if (inflated) {
        body = std::move(*inflated);
      } else {
        reply.status = SVReplyFailure;
      }
    }
  }
  if (reply.status == SVReplySuccess) {
    // Taken only after inflating, because that replaces the body's buffer. The pointer refers to a
    // local vector and is valid only until this function returns.
    reply.data = body.data();
    reply.length = static_cast<int32_t>(body.size());
  }
  log_.push_back(std::string("reply ") + (reply.status == SVReplySuccess ? "ok " : "failed ") + pathOf(request.url));
  SVWorldSendMessage(world_, 1, &reply, sizeof(reply));
}

void SVHeadlessDriver::answerLabel(const SVLabelTextureRecord& record) {
  // Starting from the request's record returns its other fields unchanged, with only the bitmap
  // filled in.
  SVLabelTextureRecord answer = record;
  // The width grows with the text and stops at 24 units: length 5 gives 56 pixels, length 24 or
  // more gives 208.
  const int width = 16 + 8 * std::min(record.textLength, 24), height = 28;
  // The kind picks the red level, so labels of kind 0, kind 2 and the rest can be told apart in a
  // snapshot.
  const uint8_t shade = record.kind == 0 ? 200 : (record.kind == 2 ? 60 : 120);
  const auto pixels = paint(width, height, [&](int x, int y, uint8_t* p) {
    const bool border = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
    p[0] = border ? 255 : shade, p[1] = border ? 255 : 90, p[2] = border ? 255 : 40, p[3] = 235;
  });
  // The bitmap lives in a local vector, so it exists only for the duration of the message below.
  answer.pixels = const_cast<uint8_t*>(pixels.data());
  answer.width = width;
  answer.height = height;
  SVWorldSendMessage(world_, 14, &answer, sizeof(answer));
}

void SVHeadlessDriver::answerRoadName(const SVRoadNameRecord& record) {
  SVRoadNameRecord answer = record;
  const int width = 64, height = 40;
  auto pixels = paint(width, height, [](int x, int y, uint8_t* p) {
    // Draws three solid bars in place of lettering, at rows 4 to 7, 16 to 19 and 28 to 31.
    const bool stroke = (y / 4) % 3 == 1 && x > 6 && x < 58;
    p[0] = p[1] = p[2] = 255, p[3] = stroke ? 255 : 60;
  });
  answer.pixels = pixels.data();
  answer.bitmapWidth = width;
  answer.bitmapHeight = height;
  SVWorldSendMessage(world_, 15, &answer, sizeof(answer));
}

// Gives false for a null world, a missing overlay or an index out of range, and leaves the
// direction untouched then.
bool SVArrowDirection(World* world, int index, double* direction) {
  ArrowOverlay* arrows = world ? world->GetFootholdMgr().GetArrowOverlay() : nullptr;
  if (!arrows || index < 0 || index >= arrows->ItemCount()) return false;
  *direction = static_cast<const ArrowModel*>(arrows->Item(index))->Direction();
  return true;
}

bool SVHeadlessDriver::arrowDirection(int index, double* direction) const { return SVArrowDirection(world_, index, direction); }

void SVHeadlessDriver::look(float pitch, float yaw) {
  // Pitch comes first in the message, then yaw.
  const float angles[2] = {pitch, yaw};
  SVWorldSendMessage(world_, 4, angles, sizeof(angles));
  SVWorldSetNeedsRedraw(world_, true);
  // The result is dropped, so a return does not prove that the view came to rest.
  settle();
}

// Takes the first arrow in overlay order that lies within 45 degrees of the bearing and lands
// inside the viewport, which need not be the closest match. The outputs mean something only when
// the result is true, since a rejected arrow may already have written them.
bool SVArrowScreenPoint(World* world, double bearing, bool retina, float* x, float* y) {
  ArrowOverlay* arrows = world ? world->GetFootholdMgr().GetArrowOverlay() : nullptr;
  if (!arrows) return false;
  for (int32_t i = 0; i < arrows->ItemCount(); ++i) {
    const auto* arrow = static_cast<const ArrowModel*>(arrows->Item(i));
    // Smallest angle between the two directions, across north as well: arrow 350 and bearing 10
    // give 880, then 160, then -20, so 20 degrees.
    double difference = std::fabs(std::fmod(arrow->Direction() - bearing + 540.0, 360.0) - 180.0);
    if (difference > 45) continue;
    float m[16], modelView[16], e[16], projection[16], window[3] = {0, 0, 0};
    int32_t viewport[4];
    arrow->PlacementMatrix(m);
    // The view, viewport and projection come from Camera's static state, not from the world passed
    // in.
    Camera::GetModelViewMatrix(modelView);
    Matrix4Multiply(modelView, m, e);
    Camera::GetViewport(viewport);
    Camera::GetProjectionMatrix(projection);
    // The centroid of the quad's second triangle: inside the arrow, off the shared edge.
    SVProject(e, viewport, projection, 0.5f, 0, -1.0f, window);
    // Window coordinates count pixels from the bottom, touch points count from the top. On a
    // retina viewport 1136 high, a window y of 136 becomes (1136 - 136) / 2 = 500.
    const float scale = retina ? 2.0f : 1.0f;
    *x = window[0] / scale;
    *y = (static_cast<float>(viewport[3]) - window[1]) / scale;
    // An arrow outside the viewport cannot be tapped, so the search goes on to the next one.
    if (*x < 0 || *y < 0 || *x > static_cast<float>(viewport[2]) / scale || *y > static_cast<float>(viewport[3]) / scale) continue;
    return true;
  }
  return false;
}

bool SVHeadlessDriver::arrowScreenPoint(double bearing, float* x, float* y) {
  return SVArrowScreenPoint(world_, bearing, options_.retina, x, y);
}

std::shared_ptr<const platform::Image> SVHeadlessDriver::snapshot() const { return framebuffer_->readImage(); }

// Asks the engine itself for the picture, where snapshot reads the framebuffer directly. Null when
// the engine has none ready.
std::shared_ptr<const platform::Image> SVHeadlessDriver::engineSnapshot() {
  SVSnapshotRecord record;
  SVWorldSendMessage(world_, 8, &record, sizeof(record));
  if (!record.ready) return nullptr;
  // The engine reads from the bottom left: turn the rows over for an image.
  std::vector<uint8_t> rows(static_cast<size_t>(record.byteSize));
  const size_t stride = static_cast<size_t>(record.width) * 4;
  for (int row = 0; row < record.height; ++row) {
    // With three rows, source row 0 goes to row 2, row 1 stays and row 2 goes to row 0.
    std::memcpy(&rows[static_cast<size_t>(record.height - 1 - row) * stride], record.pixels + static_cast<size_t>(row) * stride, stride);
  }
  // The engine's buffer is released here with free, once its rows have been copied.
  std::free(record.pixels);
  return platform::Image::fromRgba(record.width, record.height, platform::ByteView(rows.data(), rows.size()), true);
}
