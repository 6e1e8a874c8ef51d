/*
 * Stores textures in a list ordered by use and finds them through a hash index that points into
 * the list's nodes. A put removes the old entry of its key, trims to the budget, makes sure the
 * index has room, and only then links the new node into both. Every removal goes through one
 * routine that keeps the byte count, index, list and GL texture in step. Calls with the wrong kind
 * of key do nothing.
 */
#include "map/engine/gl_map_texture_cache.hpp"

#include <algorithm>
#include <utility>

namespace {

uint32_t namedHash(const GLMapTextureEntry& key) { return static_cast<uint32_t>(key.hash1); }

int namedDiffer(const GLMapTextureEntry& stored, const GLMapTextureEntry& probe) {
  return stored.nameKey() == probe.nameKey() ? 0 : 1;
}

// x = 5, y = 3 gives 5 + 3 × 65536 = 196613. Mode and level aren't hashed, so equal x and y on
// different levels collide and tileDiffer has to tell them apart.
uint32_t tileHash(const GLMapTextureEntry& key) {
  return (static_cast<uint32_t>(key.x) & 0xffffu) | (static_cast<uint32_t>(key.y) << 16);
}

int tileDiffer(const GLMapTextureEntry& stored, const GLMapTextureEntry& probe) {
  return stored.tileKey() == probe.tileKey() ? 0 : 1;
}

GLMapTextureEntry tileProbe(const GLMapTileKey& key) {
  GLMapTextureEntry probe;
  probe.mode = key.mode;
  probe.level = key.level;
  probe.x = key.x;
  probe.y = key.y;
  return probe;
}

GLMapTextureEntry nameProbe(const GLMapTextureNameKey& key) {
  GLMapTextureEntry probe;
  probe.hash1 = key.hash1;
  probe.hash2 = key.hash2;
  probe.word = key.word;
  return probe;
}

// The index never grows by itself and a full one stores nothing, so the cache rebuilds it before
// it gets crowded by entries or by the tombstones that removals leave.
bool crowded(uint32_t occupied, uint32_t slotCount) { return occupied * 4 >= slotCount * 3; }

}  // namespace

GLMapTextureCache::GLMapTextureCache(GLMapTextureDeleter& deleter)
    : deleter_(deleter), index_(makeIndex(KeyKind::Named)) {
  index_.allocate(Index::kFirstUseSlotCount);
}

GLMapTextureCache::~GLMapTextureCache() { clear(); }

GLMapTextureCache::Index GLMapTextureCache::makeIndex(KeyKind kind) {
  if (kind == KeyKind::Tile) return Index(tileHash, tileDiffer);
  return Index(namedHash, namedDiffer);
}

void GLMapTextureCache::useTileKeys() {
  kind_ = KeyKind::Tile;
  rebuildIndex(index_.slotCount());
}

// Starts an empty index and inserts every listed entry again, which also clears out the
// tombstones. The list itself doesn't move, so entry pointers held by callers stay good.
void GLMapTextureCache::rebuildIndex(uint32_t slotCount) {
  index_ = makeIndex(kind_);
  index_.allocate(slotCount);
  for (auto& cached : lru_) index_.insert(&cached.entry, &cached);
  removalsSinceRebuild_ = 0;
}

GLMapTextureCache::CachedTexture* GLMapTextureCache::lookUp(const GLMapTextureEntry& probe) const {
  return index_.find(probe);
}

GLMapTextureEntry* GLMapTextureCache::touch(CachedTexture* cached) {
  if (!cached) return nullptr;
  // Splicing relinks the node without copying it, so the index's pointers and the stored position
  // remain valid.
  lru_.splice(lru_.begin(), lru_, cached->position);
  return &cached->entry;
}

GLMapTextureEntry* GLMapTextureCache::find(const GLMapTileKey& key) {
  if (kind_ != KeyKind::Tile) return nullptr;
  return touch(lookUp(tileProbe(key)));
}

GLMapTextureEntry* GLMapTextureCache::find(const GLMapTextureNameKey& key) {
  if (kind_ != KeyKind::Named) return nullptr;
  return touch(lookUp(nameProbe(key)));
}

void GLMapTextureCache::putTile(const GLMapTileKey& key, uint32_t texture, int32_t bytes) {
  if (kind_ != KeyKind::Tile) return;
  remove(key);
  GLMapTextureEntry entry = tileProbe(key);
  entry.texture = texture;
  entry.bytes = bytes;
  put(entry);
}

// The record must not be an entry of this cache, since remove could free it before its fields are
// read.
void GLMapTextureCache::putNamed(const GLMapTextureEntry& record, int32_t bytes) {
  if (kind_ != KeyKind::Named) return;
  remove(record.nameKey());
  GLMapTextureEntry entry = nameProbe(record.nameKey());
  entry.texture = record.texture;
  entry.bytes = bytes;
  entry.width = record.width;
  entry.height = record.height;
  entry.anchorX = record.anchorX;
  entry.anchorY = record.anchorY;
  put(entry);
}

void GLMapTextureCache::put(GLMapTextureEntry entry) {
  trim(budget_ - static_cast<uint32_t>(entry.bytes));
  entry.valid = 1;
  const uint32_t slots = index_.slotCount();
  // With 15 slots, 11 entries still fit (44 < 45), but the twelfth makes 48 and the index grows to
  // 31 slots.
  if (crowded(index_.usedCount() + 1, slots)) {
    rebuildIndex(std::max<uint32_t>(2 * slots + 1, Index::kFirstUseSlotCount));
  } else if (crowded(index_.usedCount() + removalsSinceRebuild_ + 1, slots)) {
    // Few live entries but many removals: the same size is enough once the tombstones are gone.
    rebuildIndex(slots);
  }
  lru_.push_front(CachedTexture{entry, {}});
  CachedTexture& cached = lru_.front();
  // The iterator exists only after the push, so the position is filled in afterwards; drop and
  // touch rely on it.
  cached.position = lru_.begin();
  index_.insert(&cached.entry, &cached);
  usedBytes_ += entry.bytes;
}

void GLMapTextureCache::remove(const GLMapTileKey& key) {
  if (kind_ != KeyKind::Tile) return;
  if (CachedTexture* cached = lookUp(tileProbe(key))) drop(cached);
}

void GLMapTextureCache::remove(const GLMapTextureNameKey& key) {
  if (kind_ != KeyKind::Named) return;
  if (CachedTexture* cached = lookUp(nameProbe(key))) drop(cached);
}

// The index entry must go before the list node it points to, and the texture name is copied out
// because the erase frees it.
void GLMapTextureCache::drop(CachedTexture* cached) {
  usedBytes_ -= cached->entry.bytes;
  index_.remove(cached->entry);
  ++removalsSinceRebuild_;
  const uint32_t texture = cached->entry.texture;
  lru_.erase(cached->position);
  deleter_.deleteTexture(texture);
}

void GLMapTextureCache::trim(uint32_t limitBytes) {
  while (static_cast<uint32_t>(usedBytes_) > limitBytes && !lru_.empty()) drop(&lru_.back());
}

void GLMapTextureCache::markStale(const GLMapTileKey& key) {
  if (kind_ != KeyKind::Tile) return;
  // Uses lookUp, not find, because find would move the entry to the head.
  if (CachedTexture* cached = lookUp(tileProbe(key))) cached->entry.valid = 0;
}

void GLMapTextureCache::markAllStale() {
  for (auto& cached : lru_) cached.entry.valid = 0;
}

void GLMapTextureCache::clear() {
  while (!lru_.empty()) drop(&lru_.front());
  usedBytes_ = 0;
  index_.clear();
  removalsSinceRebuild_ = 0;
}
