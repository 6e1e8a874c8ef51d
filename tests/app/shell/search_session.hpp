#pragma once
// A scripted session of the main screen's search against the real vurnmap-service: the place and
// location searches pointed at the service, the map opened at level 16 over the sample city's
// centre, the search history, the commonly-used list and the last search the session's own. The
// main screen draws only settled frames; before each the session gives the answers under way real
// time to arrive and then hands the frame to `sampleFrame`. An alert left open (an empty answer's)
// is dismissed when the test ends: it would take the next session's taps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/gv_connection_pool.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image.hpp"
#include "platform/ui/alert_view.hpp"
#include "platform/ui/panel_presenter.hpp"
#include "search/bar/gv_common_data_source.hpp"
#include "search/bar/history_data_manager.hpp"
#include "search/bar/poi_search_controller.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/scripted_session.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/service_process.hpp"

namespace shelltest {

class SearchSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!platform::GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
    session.emplace();
    service.emplace(serviceOptions());
    for (std::string_view key : {kRouteServiceServerSetting, kLocationServiceServerSetting}) {
      platform::Settings::shared().setOverrideForTesting(key, platform::Value(service->address()));
    }
    ASSERT_NO_FATAL_FAILURE(beforeLaunch());
    ASSERT_TRUE(session->startAtSampleCentre(16));
    app = std::make_shared<SettledFramesDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
    app->eachFrame = [this] {
      // The session's clock is driven by hand: while an answer is on its way each frame gives the
      // loopback answer real time to arrive, as the tiles are waited for.
      for (int i = 0; i < 40 && answersUnderWay(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sampleFrame(*app->baseViewController());
    };
    session->launch(app);
    // The history, the commonly-used list and the last search are the process's: each session
    // starts without them, its history in its own sandbox.
    HistoryDataManager::defaultManager()->setFile(session->sandbox.root() / "history.dat");
    GVCommonDataSource::defaultDataSource()->clear();
    POISearchDataManager::defaultManager()->clear();
  }
  void TearDown() override {
    for (const auto& panel : platform::PanelPresenter::openPanels()) {
      if (auto alert = std::dynamic_pointer_cast<platform::AlertView>(panel)) {
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
      }
    }
    app.reset();
    session.reset();  // lets the delegate go, then puts back what the test changed
  }

  // Options of the service after its ports.
  virtual std::vector<std::string> serviceOptions() { return {}; }
  // Runs after the servers are set and before the launch; undo what it changes with session->atEnd.
  virtual void beforeLaunch() {}
  virtual bool answersUnderWay() { return !GVConnectionPool::defaultConnectionPool().tasks().empty(); }
  // What the test notes of each settled frame of the main screen.
  virtual void sampleFrame(BaseViewController& screen) = 0;

  int play(const std::string& script) { return session->playText(script); }
  POISearchController& bar() { return app->baseViewController()->searchController(); }
  platform::ImageRef shot(const std::string& name) { return platform::Image::fromFile(session->folder() / name); }

  std::optional<testsupport::ServiceProcess> service;
  std::optional<ScriptedSession> session;
  std::shared_ptr<SettledFramesDelegate> app;
};

}  // namespace shelltest
