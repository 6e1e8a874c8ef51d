/*
 * Lists the ELF objects loaded in the process ahead of a crash and finds the one that holds an
 * address. refresh() fills the unpublished table by walking the program headers through addImage,
 * which takes the extents from the load segments and the UUID from the build id note, then swaps
 * the published pointer. Refreshes exclude one another by a lock while readers only load the
 * pointer, so a table must be complete before it is published. A table from current() may be
 * overwritten once two more refreshes have begun, so it must not be kept.
 */
#include "analytics/crash/crash_images.hpp"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "analytics/ana_log.hpp"
#include "analytics/crash/signal_safe_text.hpp"

namespace {

MachImageTable gTables[2];
std::atomic<MachImageTable*> gPublished{nullptr};
std::mutex gRefreshLock;

const char* architectureName() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

// The build id note of the object, or false.
bool findBuildId(const dl_phdr_info& info, uint8_t uuid[16]) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info.dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    const auto* cursor = reinterpret_cast<const uint8_t*>(info.dlpi_addr + header.p_vaddr);
    const uint8_t* end = cursor + header.p_memsz;
    while (cursor + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(cursor);
      const uint8_t* name = cursor + sizeof(ElfW(Nhdr));
      const uint8_t* desc = name + ((note->n_namesz + 3) & ~3u);
      // Sizes that run past the segment end the search here only; a later PT_NOTE segment is still
      // tried.
      if (desc + note->n_descsz > end) break;
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
          note->n_descsz > 0) {
        std::memset(uuid, 0, 16);
        std::memcpy(uuid, desc, note->n_descsz < 16 ? note->n_descsz : 16);
        return true;
      }
      // Note fields are padded to four bytes: a 5-byte descriptor moves the cursor by 8.
      cursor = desc + ((note->n_descsz + 3) & ~3u);
    }
  }
  return false;
}

int addImage(dl_phdr_info* info, size_t, void* data) {
  auto* table = static_cast<MachImageTable*>(data);
  // A nonzero return makes dl_iterate_phdr stop, so a full table ends the walk.
  if (table->count >= MachImageTable::kMaxImages) return 1;
  const uint32_t index = static_cast<uint32_t>(table->count);
  MachImageInfo& image = table->images[table->count];
  std::memset(&image, 0, sizeof image);
  const char* path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : nullptr;
  // The main program is reported without a name; it takes the path that refresh() read beforehand.
  if (!path && index == 0) path = table->executablePath;
  if (!path) return 0;  // the vdso and other nameless objects
  signalSafeCopy(image.path, sizeof image.path, path);
  const char* slash = std::strrchr(image.path, '/');
  image.name = slash ? slash + 1 : image.path;

  uint64_t lowest = UINT64_MAX;
  uint64_t textEnd = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    // Rounded down to the segment's alignment: p_vaddr 0x3de8 with alignment 0x1000 starts at
    // 0x3000. An alignment of 0 leaves the address as it is.
    const uint64_t start = info->dlpi_addr + (header.p_vaddr & ~static_cast<uint64_t>(header.p_align ? header.p_align - 1 : 0));
    if (start < lowest) lowest = start;
    if (header.p_flags & PF_X) {
      const uint64_t end = info->dlpi_addr + header.p_vaddr + header.p_memsz;
      if (end > textEnd) textEnd = end;
    }
  }
  if (lowest == UINT64_MAX || textEnd <= lowest || !findBuildId(*info, image.uuid)) {
    AnaLog::line(std::string("WARN: GetImageInfo failed with name ") + image.name);
    return 0;
  }
  image.baseAddress = lowest;
  image.textSize = textEnd - lowest;
  image.loadBias = info->dlpi_addr;
  signalSafeCopy(image.arch, sizeof image.arch, architectureName());
  image.imageIndex = index;
  // Counted only now, so the slot of a rejected object is cleared and reused by the next one.
  ++table->count;
  return 0;
}

}  // namespace

void CrashImages::refresh() {
  std::lock_guard lock(gRefreshLock);
  // Before the first refresh nothing is published and the first table is chosen.
  MachImageTable* spare = gPublished.load() == &gTables[0] ? &gTables[1] : &gTables[0];
  spare->count = 0;
  const ssize_t length = ::readlink("/proc/self/exe", spare->executablePath, sizeof spare->executablePath - 1);
  // readlink does not terminate its result; on failure the path becomes empty.
  spare->executablePath[length > 0 ? length : 0] = '\0';
  dl_iterate_phdr(addImage, spare);
  gPublished.store(spare, std::memory_order_release);
}

const MachImageTable* CrashImages::current() { return gPublished.load(std::memory_order_acquire); }

const MachImageInfo* CrashImages::imageOfAddress(const MachImageTable& table, uint64_t address) {
  const MachImageInfo* found = nullptr;
  for (size_t i = 0; i < table.count; ++i) {
    const MachImageInfo& image = table.images[i];
    if (image.baseAddress <= address && address <= image.baseAddress + image.textSize) found = &image;
  }
  return found;
}

void CrashImages::uuidText(const MachImageInfo& image, char out[33]) {
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = "0123456789abcdef"[image.uuid[i] >> 4];
    out[2 * i + 1] = "0123456789abcdef"[image.uuid[i] & 0xf];
  }
  out[32] = '\0';
}
