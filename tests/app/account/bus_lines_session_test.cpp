// A headless session of the whole application against the real vurnmap-service, on the real
// clock (the sign-in goes over TCP, and the service moves the shuttle buses by its clock): "1路"
// searched, a line of the list on the map with its course and stops, its detail, the other
// direction and a chosen stop; then the staff account signed in on the me page, the shuttle
// company and line chosen, and the buses on the map at two moments, one poll apart. What must be
// there is read from the screens while the session runs; each tap waits until its screen shows,
// since answers and the sign-in take real time, which a loaded machine stretches. Two pictures
// taken as frames are drawn show the bus icons where the markers are, before and after a poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "account/login/kx_login_manager.hpp"
#include "app/account/account_screens.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/shell/headless_runner.hpp"
#include "platform/shell/screen_snapshot.hpp"
#include "platform/shell/screen_text.hpp"
#include "platform/shell/session_script.hpp"
#include "search/busline/busline_detail_view_controller.hpp"
#include "search/busline/busline_overlay.hpp"
#include "search/busline/busline_screens.hpp"
#include "search/results/poi_search_result_list_controller.hpp"
#include "search/results/poi_search_result_screens.hpp"
#include "search/shuttle/zg_shuttle_plug.hpp"
#include "search/shuttle/zg_shuttle_screens.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

using SessionDelegate = shelltest::SettledFramesDelegate;

// The bus icon's orange (the place markers' orange dots share it; they stay where they are).
bool orange(const uint8_t* pixel) { return pixel[0] > 220 && pixel[1] > 120 && pixel[1] < 160 && pixel[2] < 60; }

// Orange pixels of a picture within `radius` window points of a point.
int orangeNear(const Image& image, Point at, double radius) {
  const double scale = image.pixelWidth() / 320.0;
  const Data pixels = image.rgbaPixels(true);
  int count = 0;
  for (int y = std::max(0, int((at.y - radius) * scale)); y < std::min(image.pixelHeight(), int((at.y + radius) * scale)); ++y) {
    for (int x = std::max(0, int((at.x - radius) * scale)); x < std::min(image.pixelWidth(), int((at.x + radius) * scale)); ++x) {
      count += orange(&pixels[(size_t(y) * image.pixelWidth() + x) * 4]);
    }
  }
  return count;
}

// The centre of the orange around a point: of the pixels within 20 points, then within 9 points
// of their centre (the icon is 14 points wide; a place's dot nearby pulls the first mean only).
Point iconAround(const Image& image, Point at) {
  const double scale = image.pixelWidth() / 320.0;
  const Data pixels = image.rgbaPixels(true);
  const auto meanWithin = [&](Point centre, double radius) {
    double x = 0, y = 0;
    int count = 0;
    for (int py = 0; py < image.pixelHeight(); ++py) {
      for (int px = 0; px < image.pixelWidth(); ++px) {
        if (std::hypot(px / scale - centre.x, py / scale - centre.y) < radius &&
            orange(&pixels[(size_t(py) * image.pixelWidth() + px) * 4])) {
          x += px / scale;
          y += py / scale;
          ++count;
        }
      }
    }
    return count ? Point{x / count, y / count} : centre;
  };
  return meanWithin(meanWithin(at, 20), 9);
}

// The map's part of the screen, below the search bar and above the tab bar (window points).
bool onTheMap(Point point) { return point.x > 16 && point.x < 304 && point.y > 76 && point.y < 480; }

// A picture of the screen and where the bus markers were when it was drawn (window points).
struct BusPicture {
  ImageRef image;
  std::map<int32_t, Point> buses;
};

TEST(BusLinesSession, ALineFromTheSearchThenAShuttleLineWhoseBusesMove) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  testsupport::TemporaryFolder cloud;
  testsupport::ServiceProcess service({"--user-data", cloud.path().string()});
  const std::string logins = service.process().readLine(20000);
  ASSERT_EQ(logins.rfind("logins on 127.0.0.1:", 0), 0u) << logins;
  const int64_t loginPort = std::stoll(logins.substr(logins.rfind(':') + 1));
  auto& settings = Settings::shared();
  shelltest::pointServersAt(service.address());
  for (const char* key : {"QuvokLoginHostA", "QuvokLoginHostB", "QuvokDefaultLoginHost"}) {
    settings.setOverrideForTesting(key, "127.0.0.1");
  }
  settings.setOverrideForTesting("QuvokLoginPort", loginPort);
  settings.setOverrideForTesting("QuvokTransportPort", loginPort);
  NetworkReachability::setForcedStatus(ReachableViaWiFi);

  const auto archive = sandbox.root() / "startup2.dat";
  ASSERT_TRUE(shelltest::writeArchiveAtSampleCentre(archive, 16));
  plugAccountScreens();
  registerPOISearchResultScreens();
  plugBusLineScreens();
  plugShuttleScreens();
  auto app = std::make_shared<SessionDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(archive);
  application.setDelegate(app);

  auto lines = BuslsDataManager::defaultManager();
  auto shuttles = ZGShuttleMgr::sharedZGShuttleMgr();
  std::set<std::string> facts;
  std::map<int32_t, std::set<std::pair<int32_t, int32_t>>> busPositions;
  // The markers' points at the previous frame: the frame drawn last shows them. A picture is taken
  // once they held still for a frame (the map centring on the first bus has ended) and nothing on
  // the screen moves (the line's page has slid away); the second once a poll has moved every bus
  // of the first.
  std::map<int32_t, Point> drawnBuses;
  std::vector<BusPicture> busPictures;
  app->eachFrame = [&] {
    ViewController* top = app->frameController()->topViewController();
    BaseViewController* screen = app->baseViewController();
    if (auto* list = dynamic_cast<POISearchResultListController*>(top)) {
      if (list->isViewLoaded() && list->tableViewNumberOfRowsInSection(*list->resultView(), 0) == 2) facts.insert("two line rows");
    }
    if (const auto& line = lines->selectedBusline(); line && top == screen && screen->busLineOverlay()) {
      if (screen->busLineOverlay()->annotationSet().size() == 17 && line->name() == "1路") facts.insert("line on the map");
      if (line->uid() == "line1-r") facts.insert("other direction");
    }
    if (auto* detail = dynamic_cast<BuslineDetailViewController*>(top); detail && detail->isViewLoaded()) {
      if (detail->nameLabel()->text() == "1路" &&
          detail->tableViewNumberOfRowsInSection(*detail->lineStopTableView(), 0) == 17) {
        facts.insert("detail");
      }
    }
    if (KXLoginManager::defaultLoginManager()->kxType() == 1) facts.insert("staff");
    if (auto* companies = dynamic_cast<ZGShuttleViewController*>(top); companies && companies->isViewLoaded()) {
      if (companies->tableViewNumberOfRowsInSection(*companies->tableView(), 0) == 1) facts.insert("companies");
    }
    if (auto* choice = dynamic_cast<ZGShuttleLineViewController*>(top); choice && choice->isViewLoaded()) {
      if (choice->tableViewNumberOfRowsInSection(*choice->tableView(), 0) == 2) facts.insert("shuttle lines");
    }
    std::map<int32_t, Point> buses;
    if (top == screen && shuttles->isPolling() && !shuttles->shuttleOverlay()->hidden()) {
      for (const auto& marker : shuttles->shuttleOverlay()->annotationSet()) {
        const auto* bus = dynamic_cast<const ZGShuttleAnnotation*>(marker.get());
        if (!bus) continue;
        busPositions[bus->busID].insert({bus->coordinate().x, bus->coordinate().y});
        // A marker's point is in the map view's superview, below the status bar; the pictures
        // are of the window.
        GVMapView* map = screen->mapView();
        buses[bus->busID] = map->superview()->convertPointToView(map->geoToDev(bus->coordinate()), nullptr);
      }
    }
    const auto visible = [](const std::map<int32_t, Point>& points) {
      return std::any_of(points.begin(), points.end(), [](const auto& bus) { return onTheMap(bus.second); });
    };
    const auto allMoved = [&](const std::map<int32_t, Point>& from) {
      return std::all_of(from.begin(), from.end(), [&](const auto& bus) {
        const auto now = buses.find(bus.first);
        return now != buses.end() && std::hypot(now->second.x - bus.second.x, now->second.y - bus.second.y) > 2;
      });
    };
    if (busPictures.size() < 2 && visible(buses) && buses == drawnBuses && screenIsSettled() &&
        (busPictures.empty() || allMoved(busPictures.front().buses))) {
      busPictures.push_back({captureScreen(), buses});
    }
    drawnBuses = std::move(buses);
  };

  const auto folder = sandbox.root() / "shots";
  std::filesystem::create_directories(folder);
  auto script = parseSessionScript(
      "1.0 tap 120 40\n"             // the search field
      "1.5 type 1路\n"
      "2.0 return\n"
      "2.1 wait-for 60 科学大道站 - 休宁路站\n"
      "2.2 wait-settled 20\n"
      "2.3 snapshot list.png\n"
      "2.5 tap 160 100\n"            // the first line
      "2.6 wait-for 60 列表\n"
      "2.7 wait-settled 20\n"
      "2.8 snapshot line.png\n"
      "3.0 tap 285 42\n"             // "列表": the line's detail
      "3.1 wait-for 60 反向线路\n"
      "3.2 wait-settled 20\n"
      "3.5 tap 265 88\n"             // "反向线路"
      "3.6 wait-for 60 休宁路站 - 科学大道站\n"
      "3.7 wait-settled 20\n"
      "4.0 tap 160 250\n"            // a station row
      "4.1 wait-for 60 列表\n"
      "4.2 wait-settled 20\n"
      "4.5 tap 30 40\n"              // the bar's back
      "4.6 wait-settled 20\n"
      "5.0 tap 280 545\n"            // the me tab
      "5.1 wait-settled 20\n"
      "5.5 tap 160 110\n"            // the account row: "KX登录"
      "5.6 wait-for 60 KX登录\n"
      "5.7 wait-settled 20\n"
      "6.0 tap 160 470\n"
      "6.1 wait-settled 20\n"
      "6.5 tap 160 110\n"
      "7.0 type 20002\n"
      "7.5 tap 160 155\n"
      "8.0 type map2024\n"
      "8.5 tap 160 250\n"            // "登录"
      "8.6 wait-for 60 班车线路\n"
      "8.7 wait-settled 20\n"
      "9.0 tap 160 200\n"            // "班车线路"
      "9.1 wait-for 60 选择城市\n"
      "9.2 wait-settled 20\n"
      "9.5 tap 160 80\n"             // the company
      "9.6 wait-for 60 选择班车线路\n"
      "9.7 wait-settled 20\n"
      "10.0 tap 160 80\n"            // the first line: the confirmation
      "10.1 wait-for 60 确定\n"
      "10.2 wait-settled 20\n"
      "10.5 tap 160 477\n"           // "确定": a poll at once, then every 5 s
      "10.6 wait-settled 20\n"
      "11.0 snapshot buses-1.png\n"
      "16.0 snapshot buses-2.png\n"
      "21.0 snapshot buses-3.png\n");
  ASSERT_TRUE(script.ok());
  HeadlessRunner::Settings run;
  run.script = *script;
  run.snapshotFolder = folder;
  run.manualClock = false;
  HeadlessRunner runner(run);
  EXPECT_EQ(runner.run(), 0);
  for (const char* fact : {"two line rows", "line on the map", "detail", "other direction", "staff", "companies",
                           "shuttle lines"}) {
    EXPECT_TRUE(facts.count(fact)) << fact;
  }
  ASSERT_TRUE(shuttles->shuttleLineInfo());
  EXPECT_EQ(shuttles->shuttleLineInfo()->name, "班车1号线");
  EXPECT_TRUE(std::filesystem::exists(sandbox.root() / "Documents" / "shuttleLineInfo"));
  int moved = 0;
  for (const auto& [id, positions] : busPositions) moved += positions.size() >= 2;
  EXPECT_GE(moved, 3) << "the buses of a direction moved from poll to poll";

  // Each picture shows a bus icon at every marker on the map, and each icon moved as far as its
  // marker between the pictures.
  ASSERT_EQ(busPictures.size(), 2u) << "the buses on the map, then moved by a poll";
  for (size_t i = 0; i < busPictures.size(); ++i) {
    ASSERT_TRUE(busPictures[i].image);
    for (const auto& [id, at] : busPictures[i].buses) {
      if (onTheMap(at)) {
        EXPECT_GT(orangeNear(*busPictures[i].image, at, 20), 40) << "picture " << i << ", bus " << id;
        // The icon's orange lies a little low of its middle (its window is white).
        const Point icon = iconAround(*busPictures[i].image, at);
        EXPECT_LT(std::hypot(icon.x - at.x, icon.y - at.y), 3) << "picture " << i << ", bus " << id << ": the icon stands on its marker";
      }
    }
  }
  // Where another bus is near (the two directions' buses pass each other), its icon pulls the
  // measured centre: those are left out.
  const auto alone = [](const std::map<int32_t, Point>& buses, int32_t id) {
    const Point at = buses.at(id);
    return std::none_of(buses.begin(), buses.end(), [&](const auto& other) {
      return other.first != id && std::hypot(other.second.x - at.x, other.second.y - at.y) < 34;
    });
  };
  for (const auto& [id, was] : busPictures[0].buses) {
    const Point now = busPictures[1].buses.at(id);
    if (!onTheMap(was) || !onTheMap(now)) continue;
    if (!alone(busPictures[0].buses, id) || !alone(busPictures[1].buses, id)) continue;
    const Point iconWas = iconAround(*busPictures[0].image, was), iconNow = iconAround(*busPictures[1].image, now);
    EXPECT_NEAR(iconNow.x - iconWas.x, now.x - was.x, 1.5) << "bus " << id << ": its icon moved with it";
    EXPECT_NEAR(iconNow.y - iconWas.y, now.y - was.y, 1.5) << "bus " << id;
  }

  shuttles->exitZGShuttle();
  shuttles->setShuttleLineInfo(nullptr);
  lines->clear();
  POISearchResultScreens::setBuilder({});
  Settings::shared().clearOverridesForTesting();
  NetworkReachability::setForcedStatus(std::nullopt);
}

}  // namespace
