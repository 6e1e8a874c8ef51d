#pragma once
// Turns the main thread's visible-tile requests into OpenGL textures on the textures thread:
// vector tiles rendered in software by the vector renderer into RGB565 and uploaded; satellite
// tiles read from the disk cache (or downloaded) with the vector drawing over them; and textures
// for the labels the renderer places. Owns the renderer (it is the engine's only caller of it),
// the tile and label texture caches and the download queue, and stores downloaded satellite
// tiles and map blocks.
//
// Threads and locks. The main thread appends requests, asks for textures and queries labels and
// buildings; the textures thread alone runs texturesStep (rendering and uploading, with its own
// context of the view's share group current); downloads arrive on the download threads. Three
// mutexes, never two held at once:
//   queueMutex_    the request queue and the labels waiting for a texture;
//   cacheMutex_    both texture caches and discardNew_;
//   rendererMutex_ every call into the renderer: the engine data lock. The main thread only
//                  tries it (labels, buildings), so it never waits for a render.
// Uploads take the GL driver lock (platform/gl/gl_driver_lock.hpp) with none of the three held:
// the main thread holds that lock through a frame, and may wait for the caches or the queue in it.
// A texture enters its cache only after rendererMutex_ has been let go. The one nesting: a render
// queues the blocks it missed while it holds rendererMutex_ (the download queue's own lock inside
// it), and an arrived block is added to the renderer before its download ends, so no block is
// fetched twice.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "map/engine/gl_map_download_queue.hpp"
#include "map/engine/gl_map_label.hpp"
#include "map/engine/gl_map_label_painter.hpp"
#include "map/engine/gl_map_platform_callbacks.hpp"
#include "map/engine/gl_map_texture_cache.hpp"
#include "map/engine/gl_map_tile_manager_world.hpp"
#include "map/engine/gl_map_tile_request.hpp"
#include "map/render/building_layer.hpp"
#include "map/render/label_record.hpp"
#include "map/render/map_config.hpp"
#include "map/render/ptr_list.hpp"

struct MapRenderer;

class GLMapTileManager {
 public:
  // Request and tile-key modes.
  enum TileMode : int32_t { TileModeStandard = 1, TileModeSatellite = 2, TileModeNavigation = 3 };
  // Renderer modes (setMapMode).
  enum RendererMode : int32_t { RendererStandard = 0, RendererNavigation = 1, RendererSatellite = 2 };
  static constexpr int kMaxRequests = 3;
  static constexpr int kLabelsPerStep = 15;
  static constexpr int kLabelBacklog = 40;
  static constexpr int kMissingBlocksPerTile = 6;
  static constexpr int kSatelliteMaxLevel = 17;
  static constexpr uint32_t kMiB = 1048576;

  // retina: a 2× screen (tiles of twice the pixels, text at density 2, larger budgets).
  GLMapTileManager(GLMapTileManagerWorld& world, bool retina,
                   GLMapTextureDeleter& deleter = GLMapTextureDeleter::gles());
  ~GLMapTileManager();
  GLMapTileManager(const GLMapTileManager&) = delete;
  GLMapTileManager& operator=(const GLMapTileManager&) = delete;

  // Creates the renderer over the data root (holding "data/v2/" and "resource/"); the renderer's
  // creation result (0, or its error code). Main thread, once.
  int init(const std::string& rootDirectory, int tileSize);
  void setCallbacks(const GLMapPlatformCallbacks& callbacks);

  void appendRequest(const GLMapTileRequest& request);
  bool allTilesReady(const GLMapTileRequest& request);
  uint32_t textureForTile(const GLMapTileKey& key);
  // One step of work on the textures thread; true when something was done.
  bool texturesStep();
  // Whether a tile or label is waiting for the textures thread or being made now (for tests that
  // wait for a complete frame). Any thread.
  bool hasTextureWork();
  // Whether a label waits for its texture. Any thread.
  bool hasPendingLabels();

  // Fills up to *count labels of the view; writes the count back. False while some label has no
  // valid texture yet (they are queued for the textures thread).
  bool queryLabels(int level, int rotationDegrees, const MapRect& mapRect, const MapRect& screenRect,
                   GLMapLabel* out, int* count);
  void queryBuildings(int level, const MapRect& mapRect, PtrList<BuildingOutlineRef>& out);

  void setMapMode(int rendererMode);
  int mapMode() const { return mapMode_.load(); }
  // Style colours 252 (walls), 253 (roofs) and 255 (background; also any other key). A style whose
  // background is see-through (satellite) gives the standard map's background instead.
  uint32_t styleColour(int key);
  void cityAt(int32_t x, int32_t y, char* buffer, size_t size);
  void setTrafficData(const uint8_t* bytes, size_t length, const char* city, bool full);
  void clearTrafficData();
  bool cityHasTraffic(const char* city);

  // A finished download (no bytes on failure): stores a satellite tile or a map block and marks
  // the textures it changes stale. A download thread.
  void dataArrived(const char* url, const uint8_t* bytes, size_t length);

  // The engine data lock.
  void lock() { rendererMutex_.lock(); }
  void unlock() { rendererMutex_.unlock(); }

  // 1 (memory warning): trims the caches; 0 (background): drops every tile texture. Only after the
  // textures thread has stopped for 0.
  void hibernate(int trim);
  void resetContext();
  void clearRendererCache();
  void destroyRenderer();
  void queueDownload(const GLMapDownloadRequest& request) { downloads_.add(request); }

  GLMapDownloadQueue& downloads() { return downloads_; }
  int tilePixels() const { return retina_ ? 2 * tileSize_ : tileSize_; }
  const std::string& satelliteDirectory() const { return satelliteDirectory_; }
  // The cache file of a satellite tile (rows from the south).
  std::string satelliteFileName(int level, int x, int ySouth, int pixels) const;
  // The key a tile's texture is kept under: satellite tiles beyond level 17 use their level-17
  // tile.
  static GLMapTileKey tileKey(int mode, int level, int x, int y);
  // For tests: the textures cached, most recently used first.
  template <typename Visitor>
  void forEachTileTexture(Visitor&& visit) {
    std::lock_guard lock(cacheMutex_);
    tileTextures_.forEachEntry(visit);
  }

 private:
  void makeTile(int mode, int level, int x, int y);
  void queueSatelliteDownload(int level, int x, int ySouth, int pixels);
  void queueBlockDownloads(int count, const uint16_t* cities, const uint16_t* levels, const int32_t* blocks,
                           bool centreEmpty);
  void makeLabelTextures(std::vector<LabelRecordRef>& labels);
  void readStyleColours();
  void invalidateTiles();
  void markBlockTilesStale(const uint8_t displayLevels[3], const int32_t rect[4]);
  static GLMapTextureNameKey labelKey(const LabelRecord& label);
  static void project(void* context, const BlockMapPoint* mapPoint, CanvasPoint* screenPoint, int labelIndex);
  uint8_t* tileMemory(size_t bytes);

  GLMapTileManagerWorld& world_;
  const bool retina_;
  const int density_;

  std::mutex queueMutex_;
  std::vector<GLMapTileRequest> requests_;
  std::vector<LabelRecordRef> pendingLabels_;
  bool stepping_ = false;  // a step took work and has not finished it

  std::mutex cacheMutex_;
  GLMapTextureCache tileTextures_;
  GLMapTextureCache labelTextures_;
  bool discardNew_ = false;

  std::mutex rendererMutex_;
  MapRenderer* renderer_ = nullptr;
  int labelLevel_ = INT32_MAX;
  PtrList<LabelRecordRef> labels_;
  PtrList<BuildingOutlineRef> buildings_;
  // Read under rendererMutex_ when the styles change; read by the main thread without it.
  std::atomic<uint32_t> backgroundColour_{0}, roofColour_{0}, wallColour_{0};
  uint32_t standardBackground_ = 0;

  std::atomic<int> mapMode_{RendererStandard};
  int tileSize_ = 256;
  std::string satelliteDirectory_;
  GLMapPlatformCallbacks callbacks_;
  GLMapDownloadQueue downloads_;

  // Textures thread only.
  std::vector<uint8_t> tileBuffer_;
  GLMapLabelPainter painter_;
};
