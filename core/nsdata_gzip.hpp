#pragma once
// The zlib-format inflate and deflate of the server protocols' compressed payloads, and a
// gzip-format deflate. An empty input comes back empty; a failure gives nothing, never a partial
// buffer. Any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/foundation/data.hpp"

// Payloads are answers and uploads of a few megabytes; anything inflating past this is refused.
inline constexpr size_t kInflateValueDefaultMaxBytes = size_t(256) << 20;

// zlib format (header and Adler-32 trailer).
std::optional<platform::Data> inflateValue(std::span<const uint8_t> bytes,
                                           size_t maxOutputBytes = kInflateValueDefaultMaxBytes);
// zlib format at zlib's default level.
std::optional<platform::Data> deflateValue(std::span<const uint8_t> bytes);
// gzip format (gzip header and CRC-32 trailer).
std::optional<platform::Data> deflateValue2(std::span<const uint8_t> bytes);
