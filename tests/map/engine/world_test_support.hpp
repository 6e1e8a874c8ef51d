#pragma once
// A map world without a GL context: the viewport writes and texture deletions go nowhere, icons
// are bitmaps of known sizes with made-up texture ids, so camera, hit tests and overlays run as
// plain arithmetic.
#include <map>
#include <memory>
#include <string>

#include "map/engine/gl_map_set_viewport.hpp"
#include "map/engine/gl_map_world.hpp"

namespace worldtest {

class NullViewportGL : public GLMapViewportGL {
 public:
  void applyFixedState() override {}
  void setViewport(int32_t, int32_t, int32_t, int32_t) override {}
  void loadFrustum(float, float, float, float, float, float) override {}
};

class NullDeleter : public GLMapTextureDeleter {
 public:
  void deleteTexture(uint32_t) override {}
};

// Image sizes in pixels by name; names not listed load as 40 × 40, "missing.png" not at all.
struct Images {
  std::map<std::string, std::pair<int, int>> sizes;
};

inline ZGBitmap* loadImage(void* context, const char* name, int) {
  auto* images = static_cast<Images*>(context);
  if (std::string(name) == "missing.png") return nullptr;
  int w = 40, h = 40;
  if (auto found = images->sizes.find(name); found != images->sizes.end()) std::tie(w, h) = found->second;
  return ZGBitmap::create(nullptr, ZGPixelType32, w, h).release();
}

struct TestWorld {
  explicit TestWorld(float density = 1.0f, int width = 640, int height = 960) {
    GLMapWorldSettings settings;
    settings.density = density;
    settings.retina = density >= 2.0f;
    settings.es2 = true;
    world = std::make_unique<GLMapWorld>(settings, deleter, graphics);
    world->setIconTextureMaker([this](const ZGBitmap& bitmap, bool, int32_t* w, int32_t* h) {
      *w = bitmap.width;
      *h = bitmap.height;
      return ++lastTexture;
    });
    GLMapPlatformCallbacks callbacks;
    callbacks.loadImage = loadImage;
    callbacks.context = &images;
    world->setPlatformCallbacks(callbacks);
    GLMapSetViewport(*world, 0, 0, width, height, nullptr);
  }
  GLMapWorld& operator*() { return *world; }
  GLMapWorld* operator->() { return world.get(); }

  NullViewportGL graphics;
  NullDeleter deleter;
  Images images;
  uint32_t lastTexture = 0;
  std::unique_ptr<GLMapWorld> world;
};

}  // namespace worldtest
