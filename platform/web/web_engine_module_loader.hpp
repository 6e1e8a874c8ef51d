#pragma once
// Opens the web engine module (web_engine_module.hpp) the first time a web view needs an engine.
// Main thread only.
#include <filesystem>

#include "platform/foundation/error.hpp"
#include "platform/web/web_engine_module.hpp"

namespace platform {

// The module's file: the environment variable VURN_WEB_ENGINE_MODULE when it is set (the tests
// point it into their build), else "vurn-web-engine.so" beside the program's executable.
std::filesystem::path webEngineModulePath();

// The entry of the module at `path`, or why it could not be opened.
Result<WebEngineModuleEntry> openWebEngineModule(const std::filesystem::path& path);

// What the program lends the module: the main run loop, the log, the URL-scheme registry.
WebEngineHost& programWebEngineHost();

}  // namespace platform
