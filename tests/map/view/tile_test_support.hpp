#pragma once
// Shared pieces of the tile manager tests: a world that counts redraws, a copy of the sample data,
// the local map service in-process, the downloader wired to a tile manager, textures read back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/server_addresses.hpp"
#include "map/engine/gl_map_tile_manager.hpp"
#include "map/render/map_render.hpp"
#include "map/render/rgba_image.hpp"
#include "map/view/gl_map_graphics_impl.hpp"
#include "map/view/gl_map_platform_bridge.hpp"
#include "map/view/gl_map_tile_downloader.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/value.hpp"
#include "platform/gl/gles.hpp"
#include "platform/net/url_connection.hpp"
#include "service/http_service.hpp"
#include "service/map_service.hpp"
#include "tests/support/temporary_folder.hpp"

namespace tiletest {

inline std::string sampleRoot() { return std::string(VURN_SOURCE_DIR) + "/resources/map/"; }

// A world that counts the redraws asked for and projects map points around a centre at a level.
class CountingWorld : public GLMapTileManagerWorld {
 public:
  void setNeedsRedraw() override { ++redraws; }
  void projectToScreen(const BlockMapPoint& point, CanvasPoint& screen) override {
    const int shift = 20 - level;
    screen.x = ((point.x - centreX) >> shift) + viewWidth / 2;
    screen.y = ((point.y - centreY) >> shift) + viewHeight / 2;
  }
  std::atomic<int> redraws{0};
  int32_t centreX = 0, centreY = 0;
  int level = 15, viewWidth = 640, viewHeight = 1136;
};

// The sample data copied into a fresh folder; without the city file when asked, so every block
// has to be downloaded.
inline void copySampleData(const std::filesystem::path& root, bool withCityFile) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "data/v2");
  fs::create_directories(root / "resource");
  for (const auto& entry : fs::directory_iterator(sampleRoot() + "data/v2")) {
    if (!withCityFile && entry.path().filename() != "mapconfig.dat" && entry.path().filename() != "rttcfg.dat") continue;
    fs::copy_file(entry.path(), root / "data/v2" / entry.path().filename());
  }
  fs::copy_file(sampleRoot() + "resource/poi_icon", root / "resource/poi_icon");
}

// The centre of the sample city in map units.
inline BlockMapPoint sampleCentre() {
  static const BlockMapPoint centre = [] {
    MapRenderer* renderer = nullptr;
    MapRenderCreate(sampleRoot().c_str(), 256, 256, &renderer, 1, 1.0f, 1, nullptr, nullptr);
    const MapRect r = MapRenderMapConfig(renderer)->cities.at(0).rect;
    MapRenderDestroy(renderer);
    return BlockMapPoint{static_cast<int32_t>((int64_t{r.minX} + r.maxX) / 2),
                         static_cast<int32_t>((int64_t{r.minY} + r.maxY) / 2)};
  }();
  return centre;
}

// The tiles of a view of width × height points around a centre (tile size 256 points).
inline GLMapTileRequest viewRequest(int mode, int level, BlockMapPoint centre, int width, int height) {
  GLMapTileRequest request;
  request.mode = mode;
  request.level = level;
  const int shift = 20 - level;
  const int32_t x0 = ((centre.x >> shift) - width / 2) / 256, x1 = ((centre.x >> shift) + width / 2 - 1) / 256;
  const int32_t y0 = ((centre.y >> shift) - height / 2) / 256, y1 = ((centre.y >> shift) + height / 2 - 1) / 256;
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) request.append(x, y);
  }
  return request;
}

// The local map service over the sample city on 127.0.0.1, with the server settings pointing at it.
class RunningService {
 public:
  RunningService() {
    std::string error;
    service_ = MapService::load(sampleRoot(), error);
    if (!service_) {
      ADD_FAILURE() << error;
      return;
    }
    http_ = std::make_unique<HttpService>(*service_, [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      log_.emplace_back(line);
    });
    port_ = http_->bind(0);
    thread_ = std::thread([this] { http_->serve(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port_) + "/";
    platform::Settings::shared().setOverrideForTesting(kVectorMapServerSetting, platform::Value(base));
    platform::Settings::shared().setOverrideForTesting(kSatelliteTileServerSetting, platform::Value(base));
  }
  ~RunningService() {
    // Kept-alive connections would hold the server's workers until their read time-out.
    platform::URLConnection::closeIdleConnections();
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  std::unique_ptr<MapService> service_;
  std::unique_ptr<HttpService> http_;
  std::thread thread_;
  int port_ = -1;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

// The map view's wiring: graphics and downloader serve the callbacks, finished downloads go to the
// tile manager. Counts the starts of every URL and the most downloads seen running at once.
class WiredTileManager : public TileDownloadOperationDelegate {
 public:
  WiredTileManager(const std::string& root, bool retina) : manager(world, retina), bridge(&graphics, &downloader) {
    manager.init(root, 256);
    GLMapPlatformCallbacks callbacks = bridge.callbacks();
    callbacks.context = this;
    callbacks.drawString = [](void* c, ZGTextBitmap* b, const uint16_t* t, int n, int f, float d) {
      static_cast<WiredTileManager*>(c)->graphics.drawString(*b, t, n, f, d);
    };
    callbacks.measureText = [](void* c, const uint16_t* t, int n, int f) {
      return static_cast<WiredTileManager*>(c)->graphics.calcTextSize(t, n, f);
    };
    callbacks.loadImage = [](void* c, const char* name, int code) -> ZGBitmap* {
      return static_cast<WiredTileManager*>(c)->graphics.loadImage(name, code).release();
    };
    callbacks.startDownload = [](void* c, const char* url) {
      auto* self = static_cast<WiredTileManager*>(c);
      {
        std::lock_guard lock(self->mutex_);
        self->started_.insert(url);
        // Asking again after a failed download is a retry; asking for a tile still on its way or
        // already delivered is the fault.
        if (!self->inFlight_.insert(url).second || self->delivered_.count(url)) {
          ++self->duplicateStarts;
          self->duplicateURLs += std::string(url) + "\n";
        }
        self->mostRunning = std::max(self->mostRunning, static_cast<int>(self->manager.downloads().runningCount()));
      }
      self->downloader.startDownload(url);
    };
    manager.setCallbacks(callbacks);
    downloader.setDelegate(this);
  }
  ~WiredTileManager() override { downloader.setDelegate(nullptr); }

  void operationDidFinishWithData(TileDownloadOperation& operation, const platform::Data* data) override {
    {
      // Booked before the manager hears of it: it may ask again at once after a failure.
      std::lock_guard lock(mutex_);
      inFlight_.erase(operation.urlString());
      if (data) delivered_.insert(operation.urlString());
    }
    manager.dataArrived(operation.urlString().c_str(), data ? data->data() : nullptr, data ? data->size() : 0);
    std::lock_guard lock(mutex_);
    ++arrivals;
    if (data) ++arrivalsWithData;
    arrived_.notify_all();
  }

  // Steps the textures work as the textures thread would, asking for the request each round,
  // until every tile has a valid texture; false after the time limit.
  bool produce(const GLMapTileRequest& request, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (manager.allTilesReady(request)) return true;
      manager.appendRequest(request);
      while (manager.texturesStep()) {
      }
      if (!manager.allTilesReady(request)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return manager.allTilesReady(request);
  }

  bool waitForArrivals(int count, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return arrivals >= count; });
  }
  std::set<std::string> startedURLs() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  // Declared first, so they outlive the downloader, whose destructor waits for running downloads
  // that may still report here.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::set<std::string> started_;
  std::set<std::string> inFlight_;
  std::set<std::string> delivered_;
  int duplicateStarts = 0;
  std::string duplicateURLs;
  int mostRunning = 0;
  int arrivals = 0;
  int arrivalsWithData = 0;

  CountingWorld world;
  GLMapTileManager manager;
  GLMapGraphicsImpl graphics;
  GLMapTileDownloader downloader;
  GLMapPlatformBridge bridge;
};

// A texture's pixels as RGBA, read back through a framebuffer; empty when it cannot be read.
inline RgbaImage readTexture(uint32_t texture, int width, int height) {
  RgbaImage image;
  GLuint framebuffer = 0;
  glGenFramebuffersOES(1, &framebuffer);
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
  glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES) {
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t{4} * width * height);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  }
  glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
  glDeleteFramebuffersOES(1, &framebuffer);
  return image;
}

// The textures of a request laid out as the view sees them (columns and rows of the request).
inline RgbaImage mosaic(GLMapTileManager& manager, const GLMapTileRequest& request, int pixels) {
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (int i = 0; i < request.count; ++i) {
    x0 = std::min(x0, request.tiles[i].x), x1 = std::max(x1, request.tiles[i].x);
    y0 = std::min(y0, request.tiles[i].y), y1 = std::max(y1, request.tiles[i].y);
  }
  RgbaImage out;
  out.width = (x1 - x0 + 1) * pixels;
  out.height = (y1 - y0 + 1) * pixels;
  out.pixels.assign(size_t{4} * out.width * out.height, 0);
  for (int i = 0; i < request.count; ++i) {
    const auto& tile = request.tiles[i];
    const uint32_t texture =
        manager.textureForTile(GLMapTileManager::tileKey(request.mode, request.level, tile.x, tile.y));
    const RgbaImage part = readTexture(texture, pixels, pixels);
    if (part.pixels.empty()) continue;
    for (int row = 0; row < pixels; ++row) {
      std::copy_n(part.pixels.data() + size_t{4} * row * pixels, size_t{4} * pixels,
                  out.pixels.data() + size_t{4} * ((tile.y - y0) * pixels + row) * out.width +
                      size_t{4} * (tile.x - x0) * pixels);
    }
  }
  return out;
}

}  // namespace tiletest
