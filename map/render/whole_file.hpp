#pragma once
// Reads a whole data file through the map file layer. False when it cannot be opened or read,
// or is larger than the limit (configuration files are small; a huge one is not ours).
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint64_t kMaxWholeFileBytes = 64u << 20;
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit = kMaxWholeFileBytes);
