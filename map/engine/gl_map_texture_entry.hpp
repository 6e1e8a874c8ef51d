#pragma once
// The records of the texture caches: the key of a named texture and a cached texture. Plain
// values, guarded with the cache that holds them.
#include <cstdint>

#include "map/engine/gl_map_tile_key.hpp"

// The key of a named texture (icons, labels): two hashes of the name (NameHash1, NameHash2) and a
// kind word (0 for icons, the packed label word for labels).
struct GLMapTextureNameKey {
  int32_t hash1 = 0;
  int32_t hash2 = 0;
  int32_t word = 0;

  friend bool operator==(const GLMapTextureNameKey&, const GLMapTextureNameKey&) = default;
};

// One cached texture, and the record a texture is made in before it is put into a cache.
struct GLMapTextureEntry {
  int32_t mode = 0;  // tile key; not set for named textures
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  int valid = 0;         // 1 when put; 0 once marked stale (still found and drawn)
  int32_t bytes = 0;     // memory charged to the budget
  uint32_t texture = 0;  // OpenGL texture name, deleted with the entry
  int32_t hash1 = 0;     // name key
  int32_t hash2 = 0;
  int32_t word = 0;
  int32_t width = 0;  // texture size in pixels
  int32_t height = 0;
  int32_t anchorX = 0;  // default anchor in pixels
  int32_t anchorY = 0;

  GLMapTileKey tileKey() const { return {mode, level, x, y}; }
  GLMapTextureNameKey nameKey() const { return {hash1, hash2, word}; }
};
