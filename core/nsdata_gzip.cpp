/*
 * Fixes the container format and the empty-input result for the shared zlib helpers.
 */
#include "core/nsdata_gzip.hpp"

#include "core/base/zlib_stream.hpp"

std::optional<platform::Data> inflateValue(std::span<const uint8_t> bytes, size_t maxOutputBytes) {
  return inflateAll(bytes, ZlibFormat::Zlib, maxOutputBytes);
}

// Compressing nothing would still produce a header and trailer, so empty input returns early.
std::optional<platform::Data> deflateValue(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return platform::Data();
  return deflateAll(bytes, ZlibFormat::Zlib);
}

std::optional<platform::Data> deflateValue2(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return platform::Data();
  return deflateAll(bytes, ZlibFormat::Gzip);
}
