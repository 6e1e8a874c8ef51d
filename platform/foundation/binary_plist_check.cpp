/*
 * Checks a binary property list without building any values from it. The trailer gives the integer
 * widths, the object count and the place of the offset table; once these are shown to fit, one
 * pass looks at each object's offset and at texts, and a depth-first walk from the top object then
 * follows the containers' references. The first problem found ends the check and is returned as
 * text. The order matters: later steps index the bytes relying on limits that earlier steps have
 * established.
 */
#include "platform/foundation/binary_plist_check.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::detail {
namespace {

constexpr size_t kHeaderSize = 8;   // "bplist00"
constexpr size_t kTrailerSize = 32;

// Tests no bounds: the caller must have shown that at + width lies inside the bytes, with a width
// of at most 8. The bytes 01 2C with width 2 give 300.
uint64_t readBigEndian(ByteView bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

struct Layout {
  size_t offsetSize;
  size_t referenceSize;
  uint64_t objectCount;
  uint64_t topObject;
  uint64_t offsetTable;
};

struct Container {
  size_t firstReference;  // byte offset of its reference list
  uint64_t referenceCount;
};

}  // namespace

std::optional<std::string> checkBinaryPropertyListStructure(ByteView bytes, int maximumDepth) {
  if (bytes.size() < kHeaderSize + kTrailerSize) return "binary property list too short";
  size_t trailer = bytes.size() - kTrailerSize;
  Layout layout{bytes[trailer + 6], bytes[trailer + 7], readBigEndian(bytes, trailer + 8, 8),
                readBigEndian(bytes, trailer + 16, 8), readBigEndian(bytes, trailer + 24, 8)};
  auto validWidth = [](size_t width) { return width >= 1 && width <= 8; };
  if (!validWidth(layout.offsetSize) || !validWidth(layout.referenceSize)) return "bad integer sizes in the trailer";
  // This also guarantees that the top object has an entry in the offset table, which the walk
  // reads first.
  if (layout.objectCount == 0 || layout.topObject >= layout.objectCount) return "bad object count in the trailer";
  // Dividing the room instead of multiplying the count keeps a huge count from overflowing. With
  // the table at 60, the trailer at 100 and 2-byte offsets, at most 20 objects fit. The position
  // is tested first so that the subtraction cannot wrap.
  if (layout.offsetTable < kHeaderSize || layout.offsetTable > trailer ||
      layout.objectCount > (trailer - layout.offsetTable) / layout.offsetSize) {
    return "offset table outside the data";
  }

  // Where each object's reference list lies, for the containers; other objects have none.
  auto containerAt = [&](uint64_t object) -> std::optional<Container> {
    uint64_t offset = readBigEndian(bytes, layout.offsetTable + object * layout.offsetSize, layout.offsetSize);
    // The largest count marks a malformed object, which enter turns into an error. No real
    // container can have it, because the bytes limit the count below.
    if (offset < kHeaderSize || offset >= layout.offsetTable) return Container{0, UINT64_MAX};  // invalid
    uint8_t marker = bytes[offset];
    uint8_t kind = marker >> 4;
    if (kind != 0xA && kind != 0xC && kind != 0xD) return std::nullopt;
    uint64_t count = marker & 0x0F;
    size_t position = offset + 1;
    // A low half of 15 means the count follows as an integer of 1, 2, 4 or 8 bytes. AF 11 01 00 is
    // an array of 256 references whose list starts 4 bytes after the marker.
    if (count == 0x0F) {
      if (position >= layout.offsetTable || (bytes[position] >> 4) != 0x1) return Container{0, UINT64_MAX};
      size_t width = size_t{1} << (bytes[position] & 0x0F);
      if (width > 8 || position + 1 + width > layout.offsetTable) return Container{0, UINT64_MAX};
      count = readBigEndian(bytes, position + 1, width);
      position += 1 + width;
    }
    // The doubling may wrap for a huge count; the next test refuses such a count before the result
    // is used.
    uint64_t references = kind == 0xD ? count * 2 : count;  // a dictionary lists its keys, then its values
    // One object may be listed many times, so only the bytes bound the count.
    if (count > UINT64_MAX / 2 || references > (layout.offsetTable - position) / layout.referenceSize) {
      return Container{0, UINT64_MAX};
    }
    return Container{position, references};
  };

  // Text objects: within the data, and without NUL characters (the reader cannot hold them).
  for (uint64_t object = 0; object < layout.objectCount; ++object) {
    uint64_t offset = readBigEndian(bytes, layout.offsetTable + object * layout.offsetSize, layout.offsetSize);
    if (offset < kHeaderSize || offset >= layout.offsetTable) return "object outside the data";
    uint8_t kind = bytes[offset] >> 4;
    if (kind != 0x5 && kind != 0x6) continue;
    uint64_t count = bytes[offset] & 0x0F;
    size_t position = offset + 1;
    if (count == 0x0F) {
      if (position >= layout.offsetTable || (bytes[position] >> 4) != 0x1) return "malformed text length";
      size_t width = size_t{1} << (bytes[position] & 0x0F);
      if (width > 8 || position + 1 + width > layout.offsetTable) return "malformed text length";
      count = readBigEndian(bytes, position + 1, width);
      position += 1 + width;
    }
    // Kind 6 has two bytes per unit, and one of them may rightly be zero, as in U+0100; only a
    // pair of zeros is a NUL.
    size_t unit = kind == 0x6 ? 2 : 1;
    if (count > (layout.offsetTable - position) / unit) return "text outside the data";
    for (uint64_t i = 0; i < count; ++i) {
      bool nul = unit == 1 ? bytes[position + i] == 0 : (bytes[position + 2 * i] == 0 && bytes[position + 2 * i + 1] == 0);
      if (nul) return "text with a NUL character in binary property list";
    }
  }

  // Heights by an iterative depth-first walk, each object once; 0 = not yet seen, -1 = on the path.
  std::vector<int> height(layout.objectCount, 0);
  struct Frame {
    uint64_t object;
    Container container;
    uint64_t next;
    int tallest;
  };
  std::vector<Frame> path;
  // A leaf is finished at once, while a container goes on the path with its height still open. The
  // path length is tested before the push, so with a maximum of 2 a third nested container is
  // refused.
  auto enter = [&](uint64_t object) -> std::optional<std::string> {
    std::optional<Container> container = containerAt(object);
    if (!container) {
      height[object] = 1;
      return std::nullopt;
    }
    if (container->referenceCount == UINT64_MAX) return "malformed object in binary property list";
    if (static_cast<int>(path.size()) >= maximumDepth) return "binary property list nested too deeply";
    height[object] = -1;
    path.push_back(Frame{object, *container, 0, 0});
    return std::nullopt;
  };
  if (auto problem = enter(layout.topObject)) return problem;
  while (!path.empty()) {
    Frame& frame = path.back();
    // All references are done: the container's height is now known and is handed up to its parent,
    // if there is one.
    if (frame.next == frame.container.referenceCount) {
      height[frame.object] = frame.tallest + 1;
      int finished = height[frame.object];
      path.pop_back();
      if (!path.empty()) path.back().tallest = std::max(path.back().tallest, finished);
      continue;
    }
    uint64_t child = readBigEndian(bytes, frame.container.firstReference + frame.next * layout.referenceSize,
                                   layout.referenceSize);
    // Advance before entering the child, since the push in enter may move the frames and leave
    // this reference dangling.
    ++frame.next;
    if (child >= layout.objectCount) return "reference to a missing object in binary property list";
    if (height[child] == -1) return "reference cycle in binary property list";
    if (height[child] > 0) {
      // A shared object can hang deeper here than where it was first met, so its known height is
      // added to the current path. With a maximum of 3, a path of 3 and a child of height 2 make
      // 5, above the limit of 4.
      if (static_cast<int>(path.size()) + height[child] > maximumDepth + 1) return "binary property list nested too deeply";
      frame.tallest = std::max(frame.tallest, height[child]);
      continue;
    }
    if (auto problem = enter(child)) return problem;
    // A positive height means the child was a leaf and nothing was pushed, so frame is still
    // valid. For a container the height is -1 and frame must not be touched; its height arrives
    // when it is popped.
    if (height[child] > 0) frame.tallest = std::max(frame.tallest, height[child]);
  }
  return std::nullopt;
}

}  // namespace platform::detail
