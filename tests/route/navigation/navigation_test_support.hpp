#pragma once
// Shared by the navigation tests: one sandbox for the whole program (the file manager reads its
// folders once), and the sample city's navigation answers computed by the service in process.
#include <gtest/gtest.h>

#include <string>

#include "core/nsdata_gzip.hpp"
#include "service/map_service.hpp"
#include "tests/support/temporary_folder.hpp"

namespace navtest {

inline void useProgramSandbox() {
  static testsupport::TemporarySandbox sandbox;  // for the whole program
  (void)sandbox;
}

inline MapService& sampleService() {
  static std::unique_ptr<MapService> service = [] {
    std::string error;
    auto loaded = MapService::load(std::string(VURN_SOURCE_DIR) + "/resources/map/", error);
    if (!loaded) ADD_FAILURE() << error;
    loaded->setBaseAddress("http://127.0.0.1:9/");
    return loaded;
  }();
  return *service;
}

// "合肥站" to "大蜀山国家森林公园" by car; `extra` is appended to the query ("&mt=2" asks the route search).
inline std::string sampleAnswer(const std::string& extra = {}) {
  const std::string target =
      "/?qt=carnav&s=2&fm=1&start=2$$$$$$%E5%90%88%E8%82%A5%E7%AB%99&dest=2$$$$$$"
      "%E5%A4%A7%E8%9C%80%E5%B1%B1%E5%9B%BD%E5%AE%B6%E6%A3%AE%E6%9E%97%E5%85%AC%E5%9B%AD" + extra;
  const ServiceAnswer answer = sampleService().answer(target, 1797207300);
  EXPECT_EQ(answer.status, 200) << answer.error;
  const auto text = inflateValue(answer.body);
  EXPECT_TRUE(text);
  return text ? std::string(text->begin(), text->end()) : std::string();
}

}  // namespace navtest
