#pragma once
// Frames of the whole map world drawn into an offscreen framebuffer on a real OpenGL ES 1.1
// context (Mesa's llvmpipe where there is no GPU), over the sample city, with the map view's
// graphics serving text and images. The textures work runs in-line on the same context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "map/engine/gl_map.hpp"
#include "map/render/rgba_image.hpp"
#include "map/view/gl_map_graphics_impl.hpp"
#include "map/view/gl_map_platform_bridge.hpp"
#include "map/view/gl_map_tile_downloader.hpp"
#include "platform/gl/gl_framebuffer.hpp"
#include "tests/map/view/tile_test_support.hpp"
#include "tools/render_tiles/png_file.hpp"

namespace worldframe {

class FrameWorld {
 public:
  // A view of width × height pixels at the given density, over the sample city; its framebuffer
  // keeps what the map view's does unless told otherwise.
  FrameWorld(int width, int height, float density,
             platform::GLDrawableDepth depth = platform::GLDrawableDepth::Depth24Stencil8)
      : width_(width), height_(height), bridge_(&graphics_, &downloader_) {
    framebuffer_ = platform::GLFramebuffer::create(width, height, depth);
    map = GLMapCreate(tiletest::sampleRoot().c_str(), density, 256, density >= 2.0f, true);
    const GLMapPlatformCallbacks callbacks = bridge_.callbacks();
    GLMapSetPlatformCallbacks(map, callbacks.drawString, callbacks.measureText, callbacks.startDownload,
                              callbacks.loadImage, callbacks.context);
    GLMapSetViewport(map, 0, 0, width, height, nullptr);
    GLMapSetCenter(map, {tiletest::sampleCentre().x, tiletest::sampleCentre().y}, 0, nullptr, nullptr);
  }
  ~FrameWorld() { GLMapDestroy(map); }
  bool ready() const { return framebuffer_ != nullptr && map != nullptr; }

  // Draws until every tile and label has its texture and nothing asks for another frame (or
  // the round limit), stepping animations on a clock of 1/60 s a frame.
  void settle(int rounds = 400) {
    for (int i = 0; i < rounds; ++i) {
      frame();
      bool worked = false;
      while (GLMapTexturesStep(map)) worked = true;
      if (!worked && GLMapRequestVisibleTiles(map) == 1 && !GLMapNeedsRedraw(map)) return;
    }
  }
  void frame() {
    time_ += 1.0 / 60.0;
    GLMapStepAnimations(map, time_);
    GLMapSetNeedsRedraw(map, false);
    GLMapDrawFrame(map, false);
  }
  RgbaImage read() {
    RgbaImage image;
    image.width = width_;
    image.height = height_;
    image.pixels.resize(size_t{4} * width_ * height_);
    GLMapReadPixels(map, image.pixels.data(), width_, height_);
    // Rows come bottom first; opaque, as the screen shows them.
    RgbaImage flipped = image;
    for (int row = 0; row < height_; ++row) {
      std::copy_n(image.pixels.data() + size_t{4} * (height_ - 1 - row) * width_, size_t{4} * width_,
                  flipped.pixels.data() + size_t{4} * row * width_);
    }
    for (size_t i = 3; i < flipped.pixels.size(); i += 4) flipped.pixels[i] = 255;
    return flipped;
  }

  GLMapHandle map = nullptr;

 private:
  int width_, height_;
  double time_ = 0;
  GLMapGraphicsImpl graphics_;
  GLMapTileDownloader downloader_;
  GLMapPlatformBridge bridge_;
  std::unique_ptr<platform::GLFramebuffer> framebuffer_;
};

inline std::string goldenPath(const std::string& name) {
  return std::string(VURN_SOURCE_DIR) + "/tests/fixtures/map/engine/" + name + ".png";
}

// At most `share` of the pixels may differ by more than `tolerance` in a channel.
// The pixels of two pictures of one size whose colours differ by more than `tolerance` levels in
// a channel.
inline size_t pixelsApart(const RgbaImage& a, const RgbaImage& b, int tolerance) {
  size_t apart = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > tolerance) {
        ++apart;
        break;
      }
    }
  }
  return apart;
}

inline void expectMatchesGolden(const RgbaImage& actual, const std::string& name, int tolerance, double share) {
  const std::string path = goldenPath(name);
  if (const char* update = std::getenv("VURN_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(writePng(path, actual)) << path;
    return;
  }
  RgbaImage golden;
  ASSERT_TRUE(readPng(path, golden)) << "missing golden " << path << " (run with VURN_UPDATE_GOLDENS=1)";
  bool same = golden.width == actual.width && golden.height == actual.height;
  const size_t different = same ? pixelsApart(actual, golden, tolerance) : 0;
  if (same) same = different <= static_cast<size_t>(share * actual.width * actual.height);
  if (!same) {
    std::filesystem::create_directories("render_failures");
    const std::string written = "render_failures/" + name + ".png";
    writePng(written, actual);
    ADD_FAILURE() << name << ": " << different << " pixels differ from " << path << "; frame written to "
                  << std::filesystem::absolute(written).string();
  }
}

}  // namespace worldframe
