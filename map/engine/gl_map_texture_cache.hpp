#pragma once
// OpenGL textures under a byte budget, most recently used first, with a hash index for look-ups.
// Every find and put places the entry first; trimming drops from the least recently used end and
// deletes the dropped textures. A stale entry (valid 0) is still found and drawn until a new put
// of its key replaces it. Keys are named (the default) or tile keys (useTileKeys, chosen right
// after construction); a look-up with the other kind of key finds nothing.
//
// No locking of its own: the tile manager guards its caches with its cache mutex; the world's
// icon cache is used on the main thread only.
#include <cstdint>
#include <list>

#include "core/base/open_hash_table.hpp"
#include "map/engine/gl_map_texture_deleter.hpp"
#include "map/engine/gl_map_texture_entry.hpp"

class GLMapTextureCache {
 public:
  static constexpr uint32_t kInitialBudget = 60;

  explicit GLMapTextureCache(GLMapTextureDeleter& deleter = GLMapTextureDeleter::gles());
  ~GLMapTextureCache();
  GLMapTextureCache(const GLMapTextureCache&) = delete;
  GLMapTextureCache& operator=(const GLMapTextureCache&) = delete;

  void useTileKeys();
  bool usesTileKeys() const { return kind_ == KeyKind::Tile; }

  // The entry, moved to the head, or null. The pointer stays good until the entry is dropped.
  GLMapTextureEntry* find(const GLMapTileKey& key);
  GLMapTextureEntry* find(const GLMapTextureNameKey& key);

  // Replaces an entry of the same key, then trims to make room. A texture larger than the whole
  // budget trims nothing (the limit wraps below zero): it is added over budget, and a later put
  // trims it.
  void putTile(const GLMapTileKey& key, uint32_t texture, int32_t bytes);
  // The name key, size, anchor and texture come from the record.
  void putNamed(const GLMapTextureEntry& record, int32_t bytes);

  void remove(const GLMapTileKey& key);
  void remove(const GLMapTextureNameKey& key);
  // Drops least recently used entries while usedBytes is above limit.
  void trim(uint32_t limitBytes);
  // Marks one entry stale, keeping its place; nothing when absent.
  void markStale(const GLMapTileKey& key);
  void markAllStale();
  void clear();

  void setBudget(uint32_t bytes) { budget_ = bytes; }
  uint32_t budget() const { return budget_; }
  int32_t usedBytes() const { return usedBytes_; }
  int32_t count() const { return static_cast<int32_t>(lru_.size()); }
  // The entries from the most to the least recently used (for inspection and tests).
  template <typename Visitor>
  void forEachEntry(Visitor&& visit) const {
    for (const auto& cached : lru_) visit(cached.entry);
  }

 private:
  enum class KeyKind { Named, Tile };
  struct CachedTexture;
  using Lru = std::list<CachedTexture>;
  struct CachedTexture {
    GLMapTextureEntry entry;
    Lru::iterator position;
  };
  using Index = OpenHashTable<GLMapTextureEntry, CachedTexture>;

  static Index makeIndex(KeyKind kind);
  CachedTexture* lookUp(const GLMapTextureEntry& probe) const;
  GLMapTextureEntry* touch(CachedTexture* cached);
  void put(GLMapTextureEntry entry);
  void drop(CachedTexture* cached);
  void rebuildIndex(uint32_t slotCount);

  GLMapTextureDeleter& deleter_;
  KeyKind kind_ = KeyKind::Named;
  Lru lru_;
  Index index_;
  uint32_t removalsSinceRebuild_ = 0;
  int32_t usedBytes_ = 0;
  uint32_t budget_ = kInitialBudget;
};
