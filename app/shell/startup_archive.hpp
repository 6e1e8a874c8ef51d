#pragma once
// The main screen's archive "startup2.dat" in the user directory: UTF-8 JSON text of one object
// whose entries belong to the map view ("MAP1") and the badge chains ("BadgeChainManager"). It is
// read once at launch and written whole whenever the application leaves the foreground or ends.
//
// Writes are atomic: a kill or a full disk at any step leaves the previous file or the new one.
// A file that is not a JSON object is set aside as "startup2.dat.damaged" (replacing an older
// one) with a logged error, and the application starts with the defaults.
//
// Any thread, one caller at a time per file (the main screen, on the main thread).
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/error.hpp"
#include "platform/foundation/value.hpp"

inline constexpr std::string_view kStartupArchiveName = "startup2.dat";
inline constexpr std::string_view kDamagedArchiveSuffix = ".damaged";

std::filesystem::path startupArchivePath();

// The archive's object; nothing when there is no file or it was damaged.
std::optional<platform::Value> readStartupArchive(const std::filesystem::path& path);
// Writes `dictionary` (a dictionary) as JSON, atomically.
platform::Status writeStartupArchive(const std::filesystem::path& path, const platform::Value& dictionary);
