#pragma once

#include <cstddef>

#include "streetview/engine/street_info.hpp"

// Reads the street information document (root "kxsv") and the park photo document (root
// "photos") into a StreetInfo. Children are taken by name in any order and any number; other
// names are skipped. A missing or non-numeric attribute leaves the field's default; text is cut
// at its field's size. Stateless: made for one parse and dropped after it. Any thread.
class StreetInfoParser {
 public:
  virtual ~StreetInfoParser() = default;

  // True when the root element exists (also with no children). On false the records stay as far
  // as they were filled; callers discard the StreetInfo.
  bool Parse(StreetInfo* info, const char* data, size_t length);
  // Appends the scenes to info's photos; the caller empties the list first.
  bool ParsePhotos(StreetInfo* info, const char* data, size_t length);
};
