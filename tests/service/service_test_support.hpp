#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "service/map_service.hpp"

inline std::string sampleDataRoot() { return std::string(VURN_SOURCE_DIR) + "/resources/map/"; }

// One service over the sample city for the whole test program (loading reads every block once).
inline MapService& sampleService() {
  static std::unique_ptr<MapService> service = [] {
    std::string error;
    auto loaded = MapService::load(sampleDataRoot(), error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return *service;
}

inline std::string blockTarget(int64_t city, int64_t level, int64_t block) {
  return "/mobile_map?df=1&idx=" + std::to_string(city) + "&lv=" + std::to_string(level) + "&bn=" + std::to_string(block);
}

// A time in the morning rush hour of the sample city (2026-12-14 08:15 China time).
inline constexpr int64_t kMorningRush = 1797207300;
