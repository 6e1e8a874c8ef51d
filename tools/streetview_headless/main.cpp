// streetview_headless --service http://127.0.0.1:PORT/ [--svid S] [--out DIR] [--cache DIR]
//                     [--width W --height H]
// Starts the panorama engine at a panorama of the local service, turns, walks along the first
// arrow and writes a snapshot after each step (start.png, turned.png, walked.png) and the
// engine's tasks, one per line, to standard output. Exit status 1 when a step fails.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/streetview_headless/sv_headless_driver.hpp"

namespace {

bool writeSnapshot(SVHeadlessDriver& driver, const std::filesystem::path& file) {
  const auto image = driver.snapshot();
  const auto png = image ? image->pngData() : std::nullopt;
  if (!png) return false;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  std::printf("snapshot %s\n", file.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SVHeadlessOptions options;
  std::string svid = "0100HF0004";
  std::filesystem::path out = ".";
  options.cacheDirectory = (std::filesystem::temp_directory_path() / "streetview_headless_cache/").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--service") options.serviceBase = value;
    else if (key == "--svid") svid = value;
    else if (key == "--out") out = value;
    else if (key == "--cache") options.cacheDirectory = value.ends_with("/") ? value : value + "/";
    else if (key == "--width") options.width = std::atoi(value.c_str());
    else if (key == "--height") options.height = std::atoi(value.c_str());
    else {
      std::fprintf(stderr, "unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (options.serviceBase.empty() || options.width <= 0 || options.height <= 0) {
    std::fprintf(stderr, "usage: streetview_headless --service http://127.0.0.1:PORT/ [--svid S] [--out DIR]\n");
    return 2;
  }
  if (!options.serviceBase.ends_with("/")) options.serviceBase += "/";
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(options.cacheDirectory);
  std::string error;
  auto driver = SVHeadlessDriver::create(options, &error);
  if (!driver) {
    std::fprintf(stderr, "no GL ES 1.1 context: %s\n", error.c_str());
    return 1;
  }
  driver->start(svid);
  bool ok = driver->settle() && writeSnapshot(*driver, out / "start.png");
  SVWorldDrag(driver->world(), -60, 0);
  ok = ok && driver->settle() && writeSnapshot(*driver, out / "turned.png");
  // Face the first arrow, as a person would before tapping it.
  float x = 0, y = 0;
  double ahead = 0;
  if (ok && driver->arrowDirection(0, &ahead)) driver->look(0, static_cast<float>(ahead));
  const bool onScreen = ok && driver->arrowScreenPoint(ahead, &x, &y);
  if (onScreen && SVWorldTap(driver->world(), x, y)) {
    ok = driver->settle() && writeSnapshot(*driver, out / "walked.png");
  } else {
    std::fprintf(stderr, "no arrow ahead to walk along\n");
    ok = false;
  }
  for (const std::string& line : driver->log()) std::printf("%s\n", line.c_str());
  return ok ? 0 : 1;
}
