#pragma once
// A position in a sectioned list: the section and the row in it (a picker's column is the
// section). Ordered section first, then row.
#include <compare>
#include <vector>

namespace platform {

struct IndexPath {
  int section = 0;
  int row = 0;

  static IndexPath forRow(int row, int section) { return IndexPath{section, row}; }
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

using IndexPaths = std::vector<IndexPath>;

}  // namespace platform
