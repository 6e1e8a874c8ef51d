#pragma once
// The loaded objects of the process, listed before any crash so that the crash handler can name
// the image of an address without asking the dynamic linker (which locks). Each entry: the
// path, the name after the last "/", the base (the address of the first loaded segment), the
// extent of the executable segments, the build id's first 16 bytes as the image's UUID, and the
// architecture.
//
// refresh() (any thread, not in a signal handler) rebuilds the list from dl_iterate_phdr into
// the spare of two fixed tables and then publishes it; the handler reads the published one with
// current() and never blocks. Images beyond kMaxImages are left out.
#include <cstddef>
#include <cstdint>

struct MachImageInfo {
  char path[512];
  const char* name;  // into path
  uint64_t baseAddress;
  uint64_t textSize;
  uint64_t loadBias;  // what the object's own addresses are shifted by
  uint8_t uuid[16];
  char arch[12];
  uint32_t imageIndex;
};

struct MachImageTable {
  static constexpr size_t kMaxImages = 512;
  MachImageInfo images[kMaxImages];
  size_t count;
  char executablePath[512];
};

class CrashImages {
 public:
  static void refresh();
  // The published table; nullptr before the first refresh. Async-signal-safe.
  static const MachImageTable* current();
  // The image that holds the address (the last one when several do), or nullptr.
  static const MachImageInfo* imageOfAddress(const MachImageTable& table, uint64_t address);
  // 32 lower-case hexadecimal digits into out[33].
  static void uuidText(const MachImageInfo& image, char out[33]);
};
