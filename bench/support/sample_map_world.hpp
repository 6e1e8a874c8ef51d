#pragma once
// The map world of the frame benchmarks: the sample city's engine on a real OpenGL ES context (Mesa's
// llvmpipe here) drawing into a 640 × 1136-pixel framebuffer, centred on the city at a level, and
// settling until every visible tile's textures are made and drawn, so the timed frames only draw.
#include <cstdint>
#include <memory>
#include <string>

#include "map/engine/gl_map.hpp"
#include "map/render/map_render.hpp"
#include "map/view/gl_map_graphics_impl.hpp"
#include "map/view/gl_map_platform_bridge.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/gl/gl_framebuffer.hpp"

namespace benchsupport {

inline const std::string& sampleMapRoot() {
  static const std::string root = std::string(VURN_SOURCE_DIR) + "/resources/map/";
  return root;
}

// The centre of the sample city's first city rectangle, in client units.
inline _ZGMapPoint sampleCentre() {
  MapRenderer* renderer = nullptr;
  MapRenderCreate(sampleMapRoot().c_str(), 256, 256, &renderer, 1, 1.0f, 1, nullptr, nullptr);
  const MapRect r = MapRenderMapConfig(renderer)->cities.at(0).rect;
  MapRenderDestroy(renderer);
  return {static_cast<int32_t>((int64_t{r.minX} + r.maxX) / 2), static_cast<int32_t>((int64_t{r.minY} + r.maxY) / 2)};
}

class SampleMapWorld {
 public:
  explicit SampleMapWorld(int level, platform::GLDrawableDepth depth = platform::GLDrawableDepth::Depth24Stencil8)
      : context_(platform::GLContext::create()) {
    if (!context_ || !context_->makeCurrent()) return;
    framebuffer_ = platform::GLFramebuffer::create(640, 1136, depth);
    map_ = GLMapCreate(sampleMapRoot().c_str(), 1.0f, 256, false, true);
    const GLMapPlatformCallbacks callbacks = bridge_.callbacks();
    GLMapSetPlatformCallbacks(map_, callbacks.drawString, callbacks.measureText, nullptr, callbacks.loadImage,
                              callbacks.context);
    GLMapSetViewport(map_, 0, 0, 640, 1136, nullptr);
    centre_ = sampleCentre();
    GLMapSetCenter(map_, centre_, 0, nullptr, nullptr);
    GLMapSetScaleLevel(map_, level, 0);
  }
  SampleMapWorld(const SampleMapWorld&) = delete;
  SampleMapWorld& operator=(const SampleMapWorld&) = delete;
  ~SampleMapWorld() {
    if (map_) GLMapDestroy(map_);
    framebuffer_.reset();
    if (context_) platform::GLContext::clearCurrent();
  }

  // False without an OpenGL ES context.
  bool ok() const { return map_ != nullptr; }
  GLMapHandle map() const { return map_; }
  _ZGMapPoint centre() const { return centre_; }

  // Draws frames (at most 600) until the visible tiles are requested, their textures made and
  // nothing asks for a redraw.
  void settle() {
    double time = 0;
    for (int round = 0; round < 600; ++round) {
      GLMapStepAnimations(map_, time += 1.0 / 60);
      GLMapSetNeedsRedraw(map_, false);
      GLMapDrawFrame(map_, false);
      bool worked = false;
      while (GLMapTexturesStep(map_)) worked = true;
      if (!worked && GLMapRequestVisibleTiles(map_) == 1 && !GLMapNeedsRedraw(map_)) break;
    }
    // The driver rasterises queued frames and uploads behind the calls; without waiting here the
    // first timed frame would pay for the whole settling (seconds on llvmpipe).
    glFinish();
  }

 private:
  std::shared_ptr<platform::GLContext> context_;
  std::unique_ptr<platform::GLFramebuffer> framebuffer_;
  GLMapGraphicsImpl graphics_;
  GLMapPlatformBridge bridge_{&graphics_, nullptr};
  GLMapHandle map_ = nullptr;
  _ZGMapPoint centre_{};
};

}  // namespace benchsupport
