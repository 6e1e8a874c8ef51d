/*
 * Guards the way from encoded bytes to pixels: an installed decoder is called through a pointer,
 * and its result is passed on only after its size has been checked. The byte functions and the
 * file loader end in the same check. Width and height are written only on success, so callers test
 * the returned pointer first.
 */
#include "streetview/engine/image_loading.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "streetview/engine/sv_file.hpp"
#include "streetview/engine/sv_string.hpp"

namespace {

std::atomic<SVImageDecoder> installedDecoder{nullptr};

// Textures larger than this are refused before any pixel is allocated: no GL ES 1 device takes
// them, and a hostile header must not make the engine allocate gigabytes.
constexpr int kMaximumSide = 8192;

}  // namespace

void SVSetImageDecoder(SVImageDecoder decoder) { installedDecoder.store(decoder); }

uint8_t* SVDecodeImage(const uint8_t* bytes, size_t length, int* width, int* height) {
  const SVImageDecoder decoder = installedDecoder.load();
  if (!decoder || !bytes || length == 0) return nullptr;
  int w = 0, h = 0;
  uint8_t* pixels = decoder(bytes, length, &w, &h);
  if (!pixels) return nullptr;
  if (w <= 0 || h <= 0 || w > kMaximumSide || h > kMaximumSide) {
    // The pixels came from malloc and have not been handed out yet, so a refused size, such as
    // 8193 by 10, frees them here.
    std::free(pixels);
    return nullptr;
  }
  *width = w;
  *height = h;
  return pixels;
}

uint8_t* LoadImageFile(const char* path, int* width, int* height) {
  if (!path) return nullptr;
  char copied[257];
  SVStrlcpy(copied, path, sizeof(copied));
  const std::string name(copied);
  const std::vector<uint8_t> bytes = SVReadFile(name);
  if (bytes.empty()) return nullptr;
  if (name.find(".png") == std::string::npos && name.find(".jpg") == std::string::npos) return nullptr;
  return SVDecodeImage(bytes.data(), bytes.size(), width, height);
}

uint8_t* DecodeImage(const uint8_t* bytes, size_t length, int* width, int* height) {
  return SVDecodeImage(bytes, length, width, height);
}
