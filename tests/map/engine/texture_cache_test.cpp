/*
 * Drives the texture cache through puts, finds and trims, with a deleter that records texture
 * numbers instead of freeing anything, so the tests can read which textures went and in what
 * order. Records and lookups build their key from the same string, which is how a put is found
 * again. A find counts as a use and moves the entry to the front, a put first trims old entries to
 * make room, and a cache takes either named or tile keys, as chosen by useTileKeys before its
 * first put.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/engine/geometry.hpp"
#include "map/engine/gl_map_texture_cache.hpp"

namespace {

class RecordingDeleter : public GLMapTextureDeleter {
 public:
  void deleteTexture(uint32_t texture) override { deleted.push_back(texture); }
  std::vector<uint32_t> deleted;
};

// The key holds two hashes of the name's bytes and the word, not the name itself, so a lookup must
// hash exactly the same bytes. The terminating zero is left out, since name.size() does not count
// it.
GLMapTextureNameKey nameKey(const std::string& name, int32_t word = 0) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  return {NameHash1(bytes, name.size()), NameHash2(bytes, name.size()), word};
}

// The byte count is not set here: it goes in as the second argument of putNamed. The anchor is the
// middle of the 32 × 16 texture.
GLMapTextureEntry namedRecord(const std::string& name, uint32_t texture) {
  GLMapTextureEntry record;
  const GLMapTextureNameKey key = nameKey(name);
  record.hash1 = key.hash1;
  record.hash2 = key.hash2;
  record.word = key.word;
  record.texture = texture;
  record.width = 32;
  record.height = 16;
  record.anchorX = 16;
  record.anchorY = 8;
  return record;
}

// Lists from the most to the least recently used, the reverse of the order in which trim deletes.
// Listing does not count as a use.
std::vector<uint32_t> texturesInOrder(const GLMapTextureCache& cache) {
  std::vector<uint32_t> textures;
  cache.forEachEntry([&](const GLMapTextureEntry& entry) { textures.push_back(entry.texture); });
  return textures;
}

class GLMapTextureCacheTest : public ::testing::Test {
 protected:
  // Must stay above cache: members are destroyed in reverse order, and the cache still calls the
  // deleter from its destructor.
  RecordingDeleter deleter;
  GLMapTextureCache cache{deleter};
};

TEST_F(GLMapTextureCacheTest, StartsEmptyWithASmallBudget) {
  EXPECT_EQ(cache.budget(), 60u);
  EXPECT_EQ(cache.usedBytes(), 0);
  EXPECT_EQ(cache.find(nameKey("compass.png")), nullptr);
}

TEST_F(GLMapTextureCacheTest, NamedPutKeepsSizeAndAnchor) {
  cache.setBudget(1000);
  cache.putNamed(namedRecord("compass.png", 7), 512);
  GLMapTextureEntry* entry = cache.find(nameKey("compass.png"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->texture, 7u);
  EXPECT_EQ(entry->valid, 1);
  EXPECT_EQ(entry->bytes, 512);
  EXPECT_EQ(entry->width, 32);
  EXPECT_EQ(entry->height, 16);
  EXPECT_EQ(entry->anchorX, 16);
  EXPECT_EQ(entry->anchorY, 8);
  // The kind word is part of the key.
  EXPECT_EQ(cache.find(nameKey("compass.png", 1)), nullptr);
}

TEST_F(GLMapTextureCacheTest, PuttingAPresentKeyReplacesIt) {
  cache.setBudget(1000);
  cache.putNamed(namedRecord("a", 1), 300);
  cache.putNamed(namedRecord("a", 2), 100);
  // The old texture is deleted and its 300 bytes are given back, so the total is 100 and not 400.
  EXPECT_EQ(deleter.deleted, std::vector<uint32_t>{1});
  EXPECT_EQ(cache.usedBytes(), 100);
  EXPECT_EQ(cache.count(), 1);
  EXPECT_EQ(cache.find(nameKey("a"))->texture, 2u);
}

TEST_F(GLMapTextureCacheTest, OverBudgetPutIsAddedAndTrimmedByTheNextPut) {
  cache.setBudget(100);
  cache.putNamed(namedRecord("small", 1), 60);
  cache.putNamed(namedRecord("huge", 2), 200);  // the limit wraps below zero: nothing trimmed
  EXPECT_TRUE(deleter.deleted.empty());
  EXPECT_EQ(cache.usedBytes(), 260);
  EXPECT_EQ(cache.count(), 2);

  cache.putNamed(namedRecord("next", 3), 10);  // trims to 90, oldest first
  // Dropping texture 1 takes 260 to 200, still above 90, so texture 2 goes as well and leaves 0
  // before the new 10 are added.
  EXPECT_EQ(deleter.deleted, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(cache.usedBytes(), 10);
  EXPECT_EQ(texturesInOrder(cache), std::vector<uint32_t>{3});
}

TEST_F(GLMapTextureCacheTest, TrimTakesTheLeastRecentlyUsed) {
  cache.setBudget(1000);
  cache.putNamed(namedRecord("a", 1), 100);
  cache.putNamed(namedRecord("b", 2), 100);
  cache.putNamed(namedRecord("c", 3), 100);
  ASSERT_NE(cache.find(nameKey("a")), nullptr);  // a becomes the most recent
  EXPECT_EQ(texturesInOrder(cache), (std::vector<uint32_t>{1, 3, 2}));

  cache.trim(300);  // at the limit: nothing
  EXPECT_TRUE(deleter.deleted.empty());
  // Dropping 2 leaves 200 and dropping 3 leaves 100, which is within 150, so texture 1 survives.
  cache.trim(150);
  EXPECT_EQ(deleter.deleted, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(cache.find(nameKey("b")), nullptr);
  cache.trim(0);
  EXPECT_EQ(deleter.deleted, (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(cache.usedBytes(), 0);
  EXPECT_EQ(cache.count(), 0);
}

TEST_F(GLMapTextureCacheTest, StaleEntriesAreStillFoundUntilReplaced) {
  cache.useTileKeys();
  cache.setBudget(1 << 20);
  const GLMapTileKey a{1, 12, 3370, 1552}, b{1, 12, 3371, 1552};
  cache.putTile(a, 1, 1000);
  cache.putTile(b, 2, 1000);
  cache.markAllStale();
  // A stale entry still hands out its old texture number, so a caller has to look at valid to know
  // that it needs replacing.
  for (const GLMapTileKey& key : {a, b}) {
    GLMapTextureEntry* entry = cache.find(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->valid, 0);
  }
  EXPECT_TRUE(deleter.deleted.empty());
  cache.putTile(a, 3, 1000);
  EXPECT_EQ(cache.find(a)->valid, 1);
  EXPECT_EQ(cache.find(a)->texture, 3u);
  EXPECT_EQ(deleter.deleted, std::vector<uint32_t>{1});

  cache.markStale(a);
  EXPECT_EQ(cache.find(a)->valid, 0);
  cache.markStale(GLMapTileKey{1, 13, 0, 0});  // absent: nothing
  EXPECT_EQ(cache.count(), 2);
}

TEST_F(GLMapTextureCacheTest, TileKeysCompareAllFourFields) {
  cache.useTileKeys();
  cache.setBudget(1 << 20);
  // The second to fifth keys differ from the first in one field each; a comparison that skipped a
  // field would merge two of them and the count would fall below 6.
  const GLMapTileKey keys[] = {{1, 12, 5, 9}, {2, 12, 5, 9}, {1, 13, 5, 9}, {1, 12, 6, 9}, {1, 12, 5, 10},
                               {1, 12, 5 + 0x10000, 9}};  // the last shares the hash of the first
  uint32_t texture = 1;
  for (const GLMapTileKey& key : keys) cache.putTile(key, texture++, 10);
  EXPECT_EQ(cache.count(), 6);
  texture = 1;
  for (const GLMapTileKey& key : keys) {
    GLMapTextureEntry* entry = cache.find(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texture, texture++);
  }
  cache.remove(keys[0]);
  EXPECT_EQ(cache.find(keys[0]), nullptr);
  // If removal simply emptied the slot of keys[0], a search for keys[5] would stop there and miss
  // it.
  EXPECT_EQ(cache.find(keys[5])->texture, 6u);  // past the removed one on the probe path
  EXPECT_EQ(cache.usedBytes(), 50);
}

TEST_F(GLMapTextureCacheTest, KeysOfTheOtherKindFindNothing) {
  cache.setBudget(1000);
  cache.putNamed(namedRecord("a", 1), 10);
  cache.putTile(GLMapTileKey{1, 1, 1, 1}, 2, 10);  // a named cache takes no tiles
  EXPECT_EQ(cache.find(GLMapTileKey{}), nullptr);
  EXPECT_EQ(cache.count(), 1);

  RecordingDeleter tileDeleter;
  GLMapTextureCache tiles(tileDeleter);
  tiles.useTileKeys();
  tiles.putNamed(namedRecord("a", 1), 10);
  EXPECT_EQ(tiles.count(), 0);
  EXPECT_EQ(tiles.find(nameKey("a")), nullptr);
}

TEST_F(GLMapTextureCacheTest, ManySmallTexturesStayFindable) {
  // More entries than the index starts with, and steady replacement after that.
  cache.setBudget(1u << 30);
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) cache.putNamed(namedRecord("label " + std::to_string(i), i + 1), 16);
  for (int round = 0; round < 3; ++round) {
    // Each round replaces the 1500 even labels under their old texture numbers, so the lookup
    // below can expect i + 1 for replaced and untouched entries alike.
    for (int i = 0; i < kCount; i += 2) cache.putNamed(namedRecord("label " + std::to_string(i), i + 1), 16);
  }
  EXPECT_EQ(cache.count(), kCount);
  for (int i = 0; i < kCount; ++i) {
    GLMapTextureEntry* entry = cache.find(nameKey("label " + std::to_string(i)));
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(entry->texture, static_cast<uint32_t>(i + 1));
  }
  cache.setBudget(16 * 10);
  cache.putNamed(namedRecord("last", 99999), 16);
  // The put trims to 160 - 16 = 144 bytes, which is nine entries, and adds itself as the tenth.
  EXPECT_EQ(cache.count(), 10);
  // Replacement deleted 3 × 1500 = 4500 textures and the trim 3001 - 10 = 2991, together 7491.
  EXPECT_EQ(deleter.deleted.size(), static_cast<size_t>(kCount + 3 * kCount / 2 + 1 - 10));
}

TEST_F(GLMapTextureCacheTest, ClearAndDestructionDeleteEveryTexture) {
  cache.setBudget(1000);
  cache.putNamed(namedRecord("a", 1), 10);
  cache.putNamed(namedRecord("b", 2), 10);
  cache.clear();
  // Clear deletes from the most recent to the oldest, the opposite of trim.
  EXPECT_EQ(deleter.deleted, (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(cache.usedBytes(), 0);
  EXPECT_EQ(cache.find(nameKey("a")), nullptr);

  RecordingDeleter other;
  {
    GLMapTextureCache scoped(other);
    scoped.setBudget(100);
    scoped.putNamed(namedRecord("c", 3), 10);
  }
  EXPECT_EQ(other.deleted, std::vector<uint32_t>{3});
}

}  // namespace
