#pragma once
// UTF-16 helpers of the renderer: names in the block data are UTF-16 units, city and region
// names in the configuration are GBK.
// Stateless; any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Units before the first zero unit.
size_t utf16_length(const uint16_t* text);

// Converts unit by unit to GBK; a unit the encoder rejects becomes "?". Stops at the first zero
// unit or when the next character would not fit before the terminator; always terminates.
// Returns -1 for a missing destination or text or a size below 1, else the encoder's result
// for the last unit converted (0 for an empty text).
int utf16_to_gbk(char* destination, const uint16_t* text, size_t size);

// GBK bytes to UTF-8 (for logs, tests and the builder); undecodable bytes become U+FFFD.
std::string gbk_to_utf8(std::string_view gbk);
// UTF-8 to GBK; characters outside GBK become "?".
std::string utf8_to_gbk(std::string_view utf8);
