/*
 * Draws map tiles and labels into memory, uploads them as textures and keeps them in two caches
 * that the main thread reads. A request enters through appendRequest, texturesStep takes the
 * newest one and makeTile draws it; labels without a texture are queued by queryLabels and painted
 * only when no request waits. Absent blocks or images go to the download queue, and dataArrived
 * stores them, marks tiles stale and asks for a redraw. A change of style or traffic goes to the
 * renderer first and then to the caches, where discardNew_ rejects textures drawn before it.
 */
#include "map/engine/gl_map_tile_manager.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/server_addresses.hpp"
#include "map/engine/geometry.hpp"
#include "map/render/map_render.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/gl/gl_driver_lock.hpp"
#include "platform/gl/gl_texture.hpp"
#include "platform/gl/gles.hpp"

namespace {

// The sample data order their style tables standard, satellite, navigation, night; the renderer
// modes count standard, navigation, satellite.
int styleTableOfRendererMode(int rendererMode) {
  // An unknown mode falls back to the standard table; the night table is not chosen here.
  switch (rendererMode) {
    case GLMapTileManager::RendererNavigation: return 2;
    case GLMapTileManager::RendererSatellite: return 1;
    default: return 0;
  }
}

// Takes the GL driver lock: a write to a texture must not overlap the main thread's frame. The
// callers hold none of the engine's locks here, which the main thread may wait for in a frame.
// The texture is a new one, so the frames still being rasterised are not waited for: the main
// thread's next frame would wait behind that wait.
uint32_t uploadTexture(GLenum format, GLenum type, int width, int height, const void* pixels) {
  platform::GLDriverLock driver{platform::GLDriverLock::NewTexturesOnly{}};
  const GLuint texture = platform::genLinearClampedTexture();
  // RGB565 rows hold two bytes a pixel, so an odd width ends off a 4-byte boundary; with GL's
  // default alignment of 4 the rows after it would be read shifted.
  glPixelStorei(GL_UNPACK_ALIGNMENT, format == GL_RGBA ? 4 : 2);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, type, pixels);
  // The texture is drawn from another context of the share group, so its upload must be handed to
  // GL before the name is passed on.
  glFlush();
  return texture;
}

// Text longer than the buffer is cut to kURLBytes - 1 characters by snprintf, not overrun.
std::string formatted(const char* format, auto... values) {
  char text[GLMapDownloadRequest::kURLBytes];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

GLMapTileManager::GLMapTileManager(GLMapTileManagerWorld& world, bool retina, GLMapTextureDeleter& deleter)
    : world_(world),
      retina_(retina),
      density_(retina ? 2 : 1),
      tileTextures_(deleter),
      labelTextures_(deleter),
      painter_(retina ? 2 : 1) {
  tileTextures_.useTileKeys();
  // With 256-point tiles a retina tile takes 2 * 512 * 512 = 524288 bytes, so 25 MiB holds 50 of
  // them; a plain tile takes 131072 bytes, so 15 MiB holds 120.
  tileTextures_.setBudget((retina ? 25 : 15) * kMiB);
  labelTextures_.setBudget((retina ? 4 : 1) * kMiB);
}

// hibernate(0) only trims the labels to 1 MiB, so the rest are cleared here. It also uses the
// renderer, so it must come before destroyRenderer, and the textures thread must have stopped.
GLMapTileManager::~GLMapTileManager() {
  hibernate(0);
  destroyRenderer();
  std::lock_guard lock(cacheMutex_);
  labelTextures_.clear();
}

int GLMapTileManager::init(const std::string& rootDirectory, int tileSize) {
  tileSize_ = tileSize > 0 ? tileSize : 256;
  // The path is joined without a separator, so rootDirectory must end in a slash.
  satelliteDirectory_ = rootDirectory + "data/sat/";
  std::lock_guard lock(rendererMutex_);
  MapRenderDestroy(renderer_);
  renderer_ = nullptr;
  const int result = MapRenderCreate(rootDirectory.c_str(), tilePixels(), tilePixels(), &renderer_, density_, 1.0f, 1,
                                     &GLMapTileManager::project, this);
  // The standard map's paper, kept for the modes whose own background is see-through.
  MapRenderSetStyleMode(renderer_, styleTableOfRendererMode(RendererStandard));
  // Must be read while the standard style is selected and before readStyleColours, which falls
  // back on it. The style of the current mode is selected again just after.
  standardBackground_ = MapRenderGetStyleColor(renderer_, 255);
  MapRenderSetStyleMode(renderer_, styleTableOfRendererMode(mapMode_.load()));
  readStyleColours();
  return result;
}

// The renderer hands back the context given in init, which is this manager. With any null pointer
// the screen point is left as it was.
void GLMapTileManager::project(void* context, const BlockMapPoint* mapPoint, CanvasPoint* screenPoint, int) {
  if (context && mapPoint && screenPoint) static_cast<GLMapTileManager*>(context)->world_.projectToScreen(*mapPoint, *screenPoint);
}

// callbacks_ has no lock of its own, and the textures thread reads it while it makes tiles and
// labels, so it must be set before that thread works.
void GLMapTileManager::setCallbacks(const GLMapPlatformCallbacks& callbacks) {
  callbacks_ = callbacks;
  downloads_.setStartFunction(callbacks.startDownload, callbacks.context);
}

// ---- Requests and tile textures -----------------------------------------------------------

GLMapTileKey GLMapTileManager::tileKey(int mode, int level, int x, int y) {
  // Each level halves the tile coordinates, so a level-19 tile at x 13, y 6 is shifted by 2 and
  // shares the level-17 tile at x 3, y 1.
  if (mode == TileModeSatellite && level > kSatelliteMaxLevel) {
    const int shift = level - kSatelliteMaxLevel;
    return {mode, kSatelliteMaxLevel, x >> shift, y >> shift};
  }
  return {mode, level, x, y};
}

void GLMapTileManager::appendRequest(const GLMapTileRequest& request) {
  std::lock_guard lock(queueMutex_);
  // When the list is full the oldest request gives way, as it is the likeliest to show a view
  // already left.
  if (requests_.size() >= kMaxRequests) requests_.erase(requests_.begin());
  requests_.push_back(request);
}

bool GLMapTileManager::allTilesReady(const GLMapTileRequest& request) {
  std::lock_guard lock(cacheMutex_);
  for (int i = 0; i < std::min(request.count, GLMapTileRequest::kMaxTiles); ++i) {
    const auto& tile = request.tiles[i];
    const GLMapTextureEntry* entry = tileTextures_.find(tileKey(request.mode, request.level, tile.x, tile.y));
    // A stale texture counts as not ready here although textureForTile still returns it, so the
    // old picture stays on screen while the new one is requested.
    if (entry == nullptr || entry->valid == 0) return false;
  }
  return true;
}

// The key is looked up as given: a satellite tile beyond level 17 must already have gone through
// tileKey. The result is 0 when nothing is cached.
uint32_t GLMapTileManager::textureForTile(const GLMapTileKey& key) {
  std::lock_guard lock(cacheMutex_);
  const GLMapTextureEntry* entry = tileTextures_.find(key);
  return entry ? entry->texture : 0;
}

bool GLMapTileManager::texturesStep() {
  {
    std::lock_guard lock(cacheMutex_);
    // Cleared before any work is taken: a change made from here on sets it again and so rejects
    // what this step draws, while earlier changes are already in the renderer.
    discardNew_ = false;
  }
  GLMapTileRequest request;
  std::vector<LabelRecordRef> labels;
  {
    std::lock_guard lock(queueMutex_);
    if (!requests_.empty()) {
      // The newest request goes first, since it is the closest to the present view; older ones
      // wait for later steps.
      request = requests_.back();
      requests_.pop_back();
    } else {
      const size_t take = std::min<size_t>(kLabelsPerStep, pendingLabels_.size());
      labels.assign(pendingLabels_.end() - static_cast<std::ptrdiff_t>(take), pendingLabels_.end());
      std::reverse(labels.begin(), labels.end());  // newest first
      pendingLabels_.resize(pendingLabels_.size() - take);
      // With 70 labels waiting, 15 are taken and the other 55 exceed the backlog of 40, so they
      // are dropped; with 50, the remaining 35 stay. A dropped label still in view is queued again
      // by a later queryLabels.
      if (pendingLabels_.size() > kLabelBacklog) pendingLabels_.clear();
      if (labels.empty()) return false;
    }
    // Set under the same lock that took the work, so hasTextureWork never sees an empty queue
    // while the work is still in hand.
    stepping_ = true;
  }
  if (labels.empty()) {
    for (int i = 0; i < std::min(request.count, GLMapTileRequest::kMaxTiles); ++i) {
      makeTile(request.mode, request.level, request.tiles[i].x, request.tiles[i].y);
    }
  } else {
    makeLabelTextures(labels);
  }
  std::lock_guard lock(queueMutex_);
  // Cleared only after the textures were put into their caches or given up, so hasTextureWork does
  // not report the end too early.
  stepping_ = false;
  return true;
}

bool GLMapTileManager::hasTextureWork() {
  std::lock_guard lock(queueMutex_);
  return stepping_ || !requests_.empty() || !pendingLabels_.empty();
}

bool GLMapTileManager::hasPendingLabels() {
  std::lock_guard lock(queueMutex_);
  return !pendingLabels_.empty();
}

// The buffer only grows here and is reused from tile to tile, so its old pixels remain and a
// pointer from an earlier call may dangle after a larger one.
uint8_t* GLMapTileManager::tileMemory(size_t bytes) {
  if (tileBuffer_.size() < bytes) tileBuffer_.resize(bytes);
  return tileBuffer_.data();
}

// Draws one tile in memory, then uploads and caches it. It can leave without a texture at several
// points; the tile then stays absent or stale, so allTilesReady keeps answering false for it.
void GLMapTileManager::makeTile(int mode, int level, int x, int y) {
  const GLMapTileKey key = tileKey(mode, level, x, y);
  {
    std::lock_guard lock(cacheMutex_);
    const GLMapTextureEntry* entry = tileTextures_.find(key);
    // Several requested satellite tiles beyond level 17 may share this key; once the first is
    // made, the others end here.
    if (entry && entry->valid) return;
  }
  const int pixels = tilePixels();
  auto canvas = RasterCanvas::create(tileMemory(size_t{2} * pixels * pixels), ZGPixelType565, pixels, pixels);
  if (!canvas) return;
  if (mode == TileModeSatellite) {
    // Image files and server paths count rows from the south, tile keys from the north: at level
    // 3, y 2 becomes 8 - 2 - 1 = 5.
    const int ySouth = (1 << key.level) - key.y - 1;
    std::unique_ptr<ZGBitmap> image;
    if (callbacks_.loadImage) {
      image.reset(callbacks_.loadImage(callbacks_.context,
                                       satelliteFileName(key.level, key.x, ySouth, pixels).c_str(), 1));
    }
    if (!image) {
      // Nothing is drawn without the imagery. When the download ends, dataArrived asks for a
      // redraw, through which the tile can be requested again.
      queueSatelliteDownload(key.level, key.x, ySouth, pixels);
      return;
    }
    canvas->fillAll(0xFF000000);
    canvas->drawBitmap(*image, 0, 0);
  }

  uint16_t cities[kMissingBlocksPerTile], levels[kMissingBlocksPerTile];
  int32_t blocks[kMissingBlocksPerTile];
  int missing = 0;
  bool centreEmpty = false;
  uint32_t texture = 0;
  {
    std::lock_guard lock(rendererMutex_);
    if (!renderer_) return;
    // Uses the folded key, not the arguments, so that beyond level 17 the vector drawing covers
    // the same ground as the image.
    MapRenderSetTile(renderer_, key.x, key.y, key.level);
    if (mode == TileModeSatellite) {
      // The overlay needs an alpha channel, which RGB565 lacks: its see-through background lets
      // the imagery show when it is drawn over the canvas.
      auto overlay = RasterCanvas::create(nullptr, ZGPixelType32, pixels, pixels);
      if (!overlay) return;
      MapRenderDrawTile(renderer_, overlay.get(), &centreEmpty);
      canvas->drawBitmap(overlay->bitmap(), 0, 0);
    } else {
      MapRenderDrawTile(renderer_, canvas.get(), &centreEmpty);
    }
    missing = MapRenderTakeMissingBlocks(renderer_, kMissingBlocksPerTile, cities, levels, blocks);
    // Queued while the renderer is still held: a block arriving meanwhile is added to the
    // renderer before its download ends, so it is either drawn here or still running and the
    // queue knows it; never fetched twice.
    queueBlockDownloads(missing, cities, levels, blocks, centreEmpty);
  }
  // A tile drawn without some of its blocks is not kept: it is drawn again once they arrive,
  // and meanwhile coarser or finer textures stand in. The pixels are this thread's own buffer,
  // uploaded once the renderer is let go (the upload waits for the main thread's frame, which
  // may be waiting for the renderer).
  if (missing == 0) texture = uploadTexture(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels, pixels, canvas->bitmap().pixels);
  if (texture != 0) {
    {
      std::lock_guard lock(cacheMutex_);
      // The style or the data changed while this tile was being drawn. Caching it would make an
      // outdated picture valid, so its texture is deleted, here where a context is current.
      if (discardNew_) {
        glDeleteTextures(1, &texture);
      } else {
        tileTextures_.putTile(key, texture, 2 * pixels * pixels);
      }
    }
    world_.setNeedsRedraw();
  }
}

std::string GLMapTileManager::satelliteFileName(int level, int x, int ySouth, int pixels) const {
  // The directory part groups tiles by 16: level 17, x 100, ySouth 50 gives "17-6-3-100_50.jpg",
  // with "@2x" before the extension for larger tiles. Reading in makeTile and writing in
  // dataArrived both use this name, so they must agree on the pixels.
  return satelliteDirectory_ + formatted(pixels > 256 ? "%d-%d-%d-%d_%d@2x.jpg" : "%d-%d-%d-%d_%d.jpg", level,
                                         x / 16, ySouth / 16, x, ySouth);
}

void GLMapTileManager::queueSatelliteDownload(int level, int x, int ySouth, int pixels) {
  std::string path;
  if (pixels > 256) {
    // A larger tile is asked for as its four children one level deeper: level 10, x 5, ySouth 7
    // becomes level 11 with x 10 and 11, ySouth 14 and 15. The first part reads "11/0/0/10_14".
    auto quarter = [&](int qx, int qy) {
      return formatted("%d/%d/%d/%d_%d", level + 1, qx / 16, qy / 16, qx, qy);
    };
    const int X = 2 * x, Y = 2 * ySouth;
    path = "sate?dt=tile&rt=m256&c=" + quarter(X, Y) + "," + quarter(X + 1, Y) + "," + quarter(X, Y + 1) + "," +
           quarter(X + 1, Y + 1);
  } else {
    path = formatted("sateTiles/%d/%d/%d/%d_%d.jpg", level, x / 16, ySouth / 16, x, ySouth);
  }
  GLMapDownloadRequest request;
  request.kind = GLMapDownloadRequest::KindSatelliteTile;
  // dataArrived reads these four values back in this order to name the file and find the texture
  // key.
  request.values[0] = level;
  request.values[1] = x;
  request.values[2] = ySouth;
  request.values[3] = pixels;
  if (request.setURL(serverURL(kSatelliteTileServerSetting, path).c_str())) downloads_.add(request);
}

// Called with rendererMutex_ held, so it must not take that lock or call anything that does. A
// block whose address setURL refuses is skipped.
void GLMapTileManager::queueBlockDownloads(int count, const uint16_t* cities, const uint16_t* levels,
                                           const int32_t* blocks, bool centreEmpty) {
  for (int i = 0; i < count; ++i) {
    GLMapDownloadRequest request;
    request.kind = GLMapDownloadRequest::KindMapBlock;
    request.values[0] = cities[i];
    request.values[1] = levels[i];
    request.values[2] = blocks[i];
    request.values[3] = centreEmpty ? 1 : 0;
    const std::string path = formatted("mobile_map?df=1&idx=%d&lv=%d&bn=%d", cities[i], levels[i], blocks[i]);
    if (request.setURL(serverURL(kVectorMapServerSetting, path).c_str())) downloads_.add(request);
  }
}

// ---- Labels --------------------------------------------------------------------------------

GLMapTextureNameKey GLMapTileManager::labelKey(const LabelRecord& label) {
  // Such a point of interest is keyed as if it had no name, so labels that differ only in their
  // names share one texture.
  const bool emptyName = label.kind == LabelRecord::KindPointOfInterest &&
                         ((label.styleWord & 0xF) != 0 || label.fontSize == 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(label.name.data());
  // The hashes take bytes, and a name unit is two bytes.
  const size_t length = emptyName ? 0 : label.name.size() * 2;
  uint32_t extra = 0;
  if (label.kind == LabelRecord::KindPointOfInterest) {
    // Bits 0 to 11 hold the icon, 12 and 13 the side, and 14 the lowest bit of the style word:
    // icon 5, side 1 and style word 1 give 0x5005.
    extra = ((uint32_t{label.side} << 12) & 0x3fff) | (label.angleOrIcon & 0xfffu) |
            ((uint32_t{label.styleWord} << 14) & 0x7fff);
  } else {
    // The angle is left out, so one road name needs a single texture however the road turns;
    // queryLabels passes the angle on separately.
    extra = (uint32_t{label.side} << 12) & 0x3000;
  }
  // The kind fills the two top bits, the text flags bits 24 to 29 and the font size bits 16 to 21;
  // a font size of 12 adds 0x000C0000.
  const uint32_t word = uint32_t{label.kind} << 30 | uint32_t{label.textFlags & 0x3fu} << 24 |
                        uint32_t{label.fontSize & 0x3fu} << 16 | extra;
  return {NameHash1(bytes, length), NameHash2(bytes, length), static_cast<int32_t>(word)};
}

bool GLMapTileManager::queryLabels(int level, int rotationDegrees, const MapRect& mapRect, const MapRect& screenRect,
                                   GLMapLabel* out, int* count) {
  // count carries the capacity in and the result out, so it is read before it is zeroed below.
  // Without out or count the capacity is 0, but missing labels are still queued.
  const int capacity = (out && count) ? *count : 0;
  // If a render holds the lock, the list of the last successful query is used again, so the labels
  // may lag behind the view for a moment.
  if (rendererMutex_.try_lock()) {
    // When zooming out, say from level 12 to 11, the deeper level's labels are freed before the
    // query rather than carried over.
    if (level < labelLevel_) MapRenderFreeLabels(renderer_, &labels_);
    labelLevel_ = level;
    MapRenderQueryLabels(renderer_, level, rotationDegrees, mapRect.minX, mapRect.minY, mapRect.maxX, mapRect.maxY,
                         screenRect.minX, screenRect.minY, screenRect.maxX, screenRect.maxY, &labels_);
    rendererMutex_.unlock();
  }
  if (count) *count = 0;
  // Labels of a deeper level that were not replaced are not shown.
  if (level < labelLevel_ || labels_.empty()) return true;
  bool ready = true;
  int filled = 0;
  std::vector<LabelRecordRef> missing;
  for (const LabelRecordRef& label : labels_) {
    if (label->kind < LabelRecord::KindPointOfInterest || label->kind > LabelRecord::KindRoadSign) continue;
    const GLMapTextureNameKey key = labelKey(*label);
    GLMapTextureEntry found;
    bool present = false;
    {
      std::lock_guard lock(cacheMutex_);
      if (const GLMapTextureEntry* entry = labelTextures_.find(key)) {
        // Copied while locked: once the lock is gone, the textures thread may replace or evict the
        // entry behind the pointer.
        found = *entry;
        present = true;
      }
    }
    // A stale texture is still shown, and a label beyond the capacity is left out of the result
    // but is queued below if it needs painting.
    if (present && filled < capacity) {
      GLMapLabel& shown = out[filled++];
      shown = GLMapLabel{};
      shown.kind = label->kind;
      shown.texture = static_cast<int32_t>(found.texture);
      shown.width = found.width;
      shown.height = found.height;
      shown.offsetX = found.anchorX;
      shown.offsetY = found.anchorY;
      shown.visible = label->kind == LabelRecord::KindPointOfInterest ? 1 : 0;
      if (label->kind == LabelRecord::KindRoadName) {
        shown.vertical = label->side == 1 ? 1 : 0;
        // The angle counts 256ths of a turn, so 64 gives 90 degrees. The division is in integers,
        // which drops fractions: 1 gives 1 degree, not 1.4.
        shown.angle = static_cast<float>(label->angleOrIcon * 360 / 256);
      }
      shown.x = label->position.x;
      shown.y = label->position.y;
      // A longer name is cut to the array's size; nameLength tells how many units are filled.
      shown.nameLength = static_cast<int32_t>(std::min<size_t>(label->name.size(), GLMapLabel::kNameUnits));
      std::copy_n(label->name.begin(), shown.nameLength, shown.name);
    }
    if (!present || found.valid == 0) {
      // The textures thread gets a copy of its own, so a later query can free or refill labels_
      // without touching the record being painted.
      missing.push_back(std::make_shared<LabelRecord>(*label));
      ready = false;
    }
  }
  if (!missing.empty()) {
    std::lock_guard lock(queueMutex_);
    // Each query appends its missing labels again, so the queue may hold duplicates;
    // makeLabelTextures skips them. The newest are at the end, where texturesStep takes them.
    pendingLabels_.insert(pendingLabels_.end(), missing.begin(), missing.end());
  }
  if (count) *count = filled;
  return ready;
}

void GLMapTileManager::makeLabelTextures(std::vector<LabelRecordRef>& labels) {
  if (!callbacks_.drawString || !callbacks_.measureText) return;
  // Read once, so that all labels of a step are painted for the same mode.
  const int mode = mapMode_.load();
  std::vector<GLMapTextureEntry> made;
  // Each label is painted into a bitmap of its own, and all of them are uploaded together: an
  // upload waits for the main thread's frame, once a step rather than once a label.
  std::vector<std::vector<uint8_t>> bitmaps;
  for (const LabelRecordRef& label : labels) {
    const GLMapTextureNameKey key = labelKey(*label);
    {
      std::lock_guard lock(cacheMutex_);
      const GLMapTextureEntry* entry = labelTextures_.find(key);
      if (entry && entry->valid) continue;
    }
    // Duplicates within the step are not in the cache yet, so they are looked for among the labels
    // just painted.
    if (std::any_of(made.begin(), made.end(), [&](const auto& e) { return e.nameKey() == key; })) continue;
    std::vector<uint8_t> pixels;
    const GLMapLabelBitmap bitmap =
        painter_.draw(*label, callbacks_, mode == RendererSatellite, mode == RendererNavigation, pixels);
    GLMapTextureEntry record;
    record.hash1 = key.hash1;
    record.hash2 = key.hash2;
    record.word = key.word;
    record.width = bitmap.width;
    record.height = bitmap.height;
    record.anchorX = bitmap.anchorX;
    record.anchorY = bitmap.anchorY;
    made.push_back(record);
    // Must stay in step with made: the upload below pairs the two by index.
    bitmaps.push_back(std::move(pixels));
  }
  if (made.empty()) return;
  {
    platform::GLDriverLock driver{platform::GLDriverLock::NewTexturesOnly{}};
    for (size_t i = 0; i < made.size(); ++i) {
      // An empty bitmap is kept without a texture, so the label is not asked for again.
      GLMapTextureEntry& record = made[i];
      if (record.width > 0 && record.height > 0) {
        record.texture = uploadTexture(GL_RGBA, GL_UNSIGNED_BYTE, record.width, record.height, bitmaps[i].data());
      }
    }
  }
  {
    std::lock_guard lock(cacheMutex_);
    for (const GLMapTextureEntry& record : made) {
      // A mode or traffic change came while these were painted. They are deleted rather than
      // cached, and the next query finds the labels missing and queues them again.
      if (discardNew_) {
        if (record.texture != 0) glDeleteTextures(1, &record.texture);
      } else {
        // RGBA takes four bytes a pixel, so a 100 by 20 label is charged 8000 bytes; an empty one
        // is charged nothing.
        labelTextures_.putNamed(record, record.width * record.height * 4);
      }
    }
  }
  world_.setNeedsRedraw();
}

// Like queryLabels, falls back on the last list when the renderer is busy. The outlines are added
// to out, which is not emptied first.
void GLMapTileManager::queryBuildings(int level, const MapRect& mapRect, PtrList<BuildingOutlineRef>& out) {
  if (rendererMutex_.try_lock()) {
    MapRenderFreeBuildings(renderer_, &buildings_);
    MapRenderQueryBuildings(renderer_, level, mapRect.minX, mapRect.minY, mapRect.maxX, mapRect.maxY, &buildings_);
    rendererMutex_.unlock();
  }
  for (const BuildingOutlineRef& building : buildings_) out.append(building);
}

// ---- Modes, styles, traffic ----------------------------------------------------------------

void GLMapTileManager::readStyleColours() {
  // Satellite tiles leave their background transparent so that the imagery shows through; the
  // screen under imagery still on its way shows the standard map's paper, not black.
  const uint32_t background = MapRenderGetStyleColor(renderer_, 255);
  // The top byte is the alpha: 0x00FFFFFF gives way to the standard paper, 0xFFF0F0F0 is used as
  // it is. The caller holds rendererMutex_.
  backgroundColour_ = (background >> 24) != 0 ? background : standardBackground_;
  roofColour_ = MapRenderGetStyleColor(renderer_, 253);
  wallColour_ = MapRenderGetStyleColor(renderer_, 252);
}

// The renderer must change before the caches are marked. In the reverse order a step could start
// in between, clear discardNew_, draw in the old style and leave that tile valid. Unlike the
// queries, this waits for a render in progress.
void GLMapTileManager::setMapMode(int rendererMode) {
  mapMode_ = rendererMode;
  {
    std::lock_guard lock(rendererMutex_);
    MapRenderSetStyleMode(renderer_, styleTableOfRendererMode(rendererMode));
    readStyleColours();
  }
  {
    std::lock_guard lock(cacheMutex_);
    discardNew_ = true;
    tileTextures_.markAllStale();
    labelTextures_.clear();
  }
  {
    std::lock_guard lock(rendererMutex_);
    // Taken in a second turn, since cacheMutex_ and rendererMutex_ are not held together. Without
    // this, a query that finds the renderer busy would go on with the old mode's labels.
    MapRenderFreeLabels(renderer_, &labels_);
  }
  world_.setNeedsRedraw();
}

uint32_t GLMapTileManager::styleColour(int key) {
  switch (key) {
    case 252: return wallColour_.load();
    case 253: return roofColour_.load();
    default: return backgroundColour_.load();
  }
}

void GLMapTileManager::cityAt(int32_t x, int32_t y, char* buffer, size_t size) {
  std::lock_guard lock(rendererMutex_);
  // Emptied first, so the buffer holds a string even if the lookup writes nothing.
  if (buffer && size > 0) buffer[0] = '\0';
  MapRenderGetCityByPos(renderer_, x, y, buffer, size);
}

// Call it after the renderer has the new data and with rendererMutex_ released; otherwise a tile
// drawn from the old data could be cached as valid.
void GLMapTileManager::invalidateTiles() {
  std::lock_guard lock(cacheMutex_);
  discardNew_ = true;
  tileTextures_.markAllStale();
}

void GLMapTileManager::setTrafficData(const uint8_t* bytes, size_t length, const char* city, bool full) {
  {
    std::lock_guard lock(rendererMutex_);
    MapRenderSetTrafficData(renderer_, bytes, length, 1, city, full ? 1 : 0);
  }
  invalidateTiles();
  world_.setNeedsRedraw();
}

void GLMapTileManager::clearTrafficData() {
  {
    std::lock_guard lock(rendererMutex_);
    MapRenderSetTrafficData(renderer_, nullptr, 0, 0, "", 1);
  }
  invalidateTiles();
  world_.setNeedsRedraw();
}

bool GLMapTileManager::cityHasTraffic(const char* city) {
  std::lock_guard lock(rendererMutex_);
  return MapRenderCityHasTraffic(renderer_, city) != 0;
}

// ---- Downloads -----------------------------------------------------------------------------

void GLMapTileManager::dataArrived(const char* url, const uint8_t* bytes, size_t length) {
  GLMapDownloadRequest request;
  // An address that is not among the running downloads is ignored, whatever came with it.
  if (!downloads_.findRunning(url, &request)) return;
  // The download ends only once its data is in place (see makeTile).
  struct FinishAtEnd {
    GLMapDownloadQueue& downloads;
    const char* url;
    // As a destructor it runs on each way out of the function, after the redraw request at the
    // end.
    ~FinishAtEnd() { downloads.finish(url, nullptr); }
  } finishAtEnd{downloads_, url};
  // An empty answer is treated like a failed download, so no empty file is written and the
  // renderer is not given an empty block.
  if (bytes != nullptr && length == 0) bytes = nullptr;
  if (request.kind == GLMapDownloadRequest::KindSatelliteTile) {
    const int level = request.values[0], x = request.values[1], ySouth = request.values[2];
    if (bytes) {
      // A file that cannot be written is let go: the tile is asked for again later.
      const std::filesystem::path file = satelliteFileName(level, x, ySouth, request.values[3]);
      std::error_code ignored;
      std::filesystem::create_directories(file.parent_path(), ignored);
      (void)platform::writeFileAtomically(file, platform::ByteView(bytes, length));
    }
    // Reached on failure too, so that the tile is drawn again. The row is turned back to counting
    // from the north: at level 3, ySouth 5 gives 8 - 5 - 1 = 2.
    std::lock_guard lock(cacheMutex_);
    tileTextures_.markStale({TileModeSatellite, level, x, (1 << level) - ySouth - 1});
  } else if (request.kind == GLMapDownloadRequest::KindMapBlock && bytes) {
    uint8_t displayLevels[3] = {};
    int32_t rect[4] = {};
    int status = -1;
    {
      std::lock_guard lock(rendererMutex_);
      // The renderer fills in the levels and the rectangle that the block covers; they are used
      // after its lock is released, since marking takes cacheMutex_.
      status = MapRenderAddBlockData(renderer_, bytes, length, displayLevels, rect);
    }
    if (status == 0 || status == 1) markBlockTilesStale(displayLevels, rect);
  }
  world_.setNeedsRedraw();
}

// Turns the block's rectangle into tile ranges for up to three levels and marks those tiles stale.
// A tile that is not cached needs no mark, since it will be drawn from the new data anyway.
void GLMapTileManager::markBlockTilesStale(const uint8_t displayLevels[3], const int32_t rect[4]) {
  constexpr int kMaxSpan = 64;  // a block covers a few tiles of its levels
  std::lock_guard lock(cacheMutex_);
  for (int i = 0; i < 3; ++i) {
    const int n = displayLevels[i];
    if (n < 1 || n > 21) continue;
    const int shift = 21 - n;
    // The rectangle is in level-21 pixels and is widened by one pixel, so tiles that touch the
    // block's edge are marked too. With n 18 and 256-pixel tiles, a left edge of 819200 becomes
    // 102400, and 102399 / 256 gives tile 399 instead of 400.
    const int32_t x0 = ((rect[0] >> shift) - 1) / tileSize_, y0 = ((rect[1] >> shift) - 1) / tileSize_;
    const int32_t x1 = ((rect[2] >> shift) + 1) / tileSize_, y1 = ((rect[3] >> shift) + 1) / tileSize_;
    // The span limit keeps a huge rectangle from holding the cache lock for long: at most 65 rows
    // and 65 columns are visited per level.
    for (int32_t y = y0; y <= std::min(y1, y0 + kMaxSpan); ++y) {
      for (int32_t x = x0; x <= std::min(x1, x0 + kMaxSpan); ++x) {
        // Navigation tiles draw the same data as the standard ones.
        for (int mode : {TileModeStandard, TileModeSatellite, TileModeNavigation}) {
          // Display level n is tile level n - 1: the n 18 of the block is level 17 in the keys.
          tileTextures_.markStale({mode, n - 1, x, y});
        }
      }
    }
  }
}

// ---- Memory --------------------------------------------------------------------------------

void GLMapTileManager::hibernate(int trim) {
  {
    std::lock_guard lock(cacheMutex_);
    if (trim == 1) {
      tileTextures_.trim(9 * kMiB);
      labelTextures_.trim(2 * kMiB);
    } else {
      tileTextures_.clear();
      labelTextures_.trim(1 * kMiB);
    }
  }
  {
    std::lock_guard lock(queueMutex_);
    // Waiting work would fill the caches again right after they were emptied; what is still in
    // view can be requested anew.
    requests_.clear();
    pendingLabels_.clear();
  }
  {
    std::lock_guard lock(rendererMutex_);
    MapRenderFreeBuildings(renderer_, &buildings_);
    buildings_.clear();
    MapRenderReleaseCache(renderer_);
  }
  // A memory warning comes while the textures thread may be drawing in the tile buffer: only
  // the background hibernation, after that thread stopped, lets it go.
  if (trim == 0) {
    tileBuffer_ = {};
    painter_.releaseIconAtlas();
  }
}

// Empties both caches but leaves the renderer and the queues alone, so the textures can be made
// again from data already loaded.
void GLMapTileManager::resetContext() {
  std::lock_guard lock(cacheMutex_);
  tileTextures_.clear();
  labelTextures_.clear();
}

void GLMapTileManager::clearRendererCache() {
  std::lock_guard lock(rendererMutex_);
  MapRenderClearCache(renderer_);
}

void GLMapTileManager::destroyRenderer() {
  std::lock_guard lock(rendererMutex_);
  // Labels and buildings are released through the renderer, so this must happen before it is
  // destroyed.
  MapRenderFreeLabels(renderer_, &labels_);
  MapRenderFreeBuildings(renderer_, &buildings_);
  MapRenderDestroy(renderer_);
  // makeTile checks this pointer under the same lock and leaves without drawing when it is null.
  renderer_ = nullptr;
}
