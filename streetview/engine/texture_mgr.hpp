#pragma once

#include <cstdint>
#include <mutex>

#include "map/engine/cq_array.hpp"

// Every GL texture name the engine generates, so that one can be deleted by name and all at
// once, and the 50 numbered slots of the engine's fixed images (arrows 4 to 11, loading tiles
// 13 to 44, loading ground 46, road strip 47).
//
// Generate and Delete run on the main thread and on the request thread (each in its own context
// of one share group): the name list has its own mutex. The slots are main thread only.
class TextureMgr {
 public:
  static constexpr int kSlotCount = 50;

  TextureMgr();
  TextureMgr(const TextureMgr&) = delete;
  TextureMgr& operator=(const TextureMgr&) = delete;
  virtual ~TextureMgr();

  int Generate();
  // Nothing for a name that is not in the list (-1 included), so a shared texture goes once.
  void Delete(int name);
  void DeleteAll();
  void SetSlot(int index, int texture, int width, int height);
  int SlotTexture(int index) const;
  int SlotWidth(int index) const;
  int SlotHeight(int index) const;
  int GeneratedCount();

 private:
  struct Slot {
    int texture = -1;
    int width = 0;
    int height = 0;
  };
  Slot slots_[kSlotCount];
  CQArray<uint32_t*> generated_;
  std::mutex generatedLock_;
};

// Uploads RGBA (rgbFormat 0) or RGB pixels to the texture: linear filters, clamped edges. Without
// nonPowerOfTwo the texture is the next powers of two in size and the image fills its first
// width x height texels. 1 on success, 0 on a GL error.
int UploadTexture(int name, const uint8_t* pixels, int width, int height, int nonPowerOfTwo, int rgbFormat);
