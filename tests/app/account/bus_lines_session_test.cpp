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
#include <memory>
#include <set>
#include <vector>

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

// Which pixels of an image are orange, row by row; opaque ones only where `opaqueOnly`.
std::vector<bool> orangePixels(const Image& image, bool opaqueOnly) {
  const Data pixels = image.rgbaPixels(false);
  std::vector<bool> flags(size_t(image.pixelWidth()) * image.pixelHeight());
  for (size_t i = 0; i < flags.size(); ++i) flags[i] = orange(&pixels[i * 4]) && (!opaqueOnly || pixels[i * 4 + 3] > 200);
  return flags;
}

// A bus icon found in a picture: its middle (window points) and the share of the icon's orange
// that is orange there.
struct FoundIcon {
  Point centre;
  double covered = 0;
};

// Finds the bus icon near a point by laying the icon's own orange over the picture at every pixel
// within `reach` points and keeping the place where most pixels agree (orange on both or on
// neither). Its shape, not a mean of nearby orange, decides: a place's orange dot beside the icon
// agrees better nowhere than the icon itself does.
class BusIconFinder {
 public:
  explicit BusIconFinder(const Image& picture)
      : icon_(Image::fromFile(std::string(VURN_SOURCE_DIR) + "/resources/images/icon_shuttle@2x.png")),
        width_(picture.pixelWidth()), height_(picture.pixelHeight()), scale_(picture.pixelWidth() / 320.0),
        picture_(orangePixels(picture, false)) {
    if (icon_) iconOrange_ = orangePixels(*icon_, true);
  }

  FoundIcon near(Point at, double reach = 8) const {
    FoundIcon best;
    if (!icon_ || icon_->scale() != scale_) return best;
    const int w = icon_->pixelWidth(), h = icon_->pixelHeight();
    // The marker's anchor is the icon's middle.
    const int left = int(std::lround((at.x - icon_->size().width / 2) * scale_));
    const int top = int(std::lround((at.y - icon_->size().height / 2) * scale_));
    const int steps = int(reach * scale_);
    const size_t iconOrange = size_t(std::count(iconOrange_.begin(), iconOrange_.end(), true));
    int bestAgreeing = -1;
    for (int dy = -steps; dy <= steps; ++dy) {
      for (int dx = -steps; dx <= steps; ++dx) {
        int agreeing = 0, covered = 0;
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            const int px = left + dx + x, py = top + dy + y;
            const bool there = px >= 0 && py >= 0 && px < width_ && py < height_ && picture_[size_t(py) * width_ + px];
            const bool wanted = iconOrange_[size_t(y) * w + x];
            agreeing += there == wanted;
            covered += there && wanted;
          }
        }
        if (agreeing > bestAgreeing) {
          bestAgreeing = agreeing;
          best.centre = {(left + dx) / scale_ + icon_->size().width / 2, (top + dy) / scale_ + icon_->size().height / 2};
          best.covered = iconOrange ? double(covered) / iconOrange : 0;
        }
      }
    }
    return best;
  }

 private:
  std::shared_ptr<const Image> icon_;
  int width_, height_;
  double scale_;
  std::vector<bool> picture_, iconOrange_;
};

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
  const std::string logins = service.process().readNextLine();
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

  // Each picture shows a bus icon on every marker on the map, and each icon moved as far as its
  // marker between the pictures. Where another bus is near (the two directions' buses pass each
  // other), one icon covers part of the other: such buses are only looked for.
  ASSERT_EQ(busPictures.size(), 2u) << "the buses on the map, then moved by a poll";
  const auto alone = [](const std::map<int32_t, Point>& buses, int32_t id) {
    const Point at = buses.at(id);
    return std::none_of(buses.begin(), buses.end(), [&](const auto& other) {
      return other.first != id && std::hypot(other.second.x - at.x, other.second.y - at.y) < 34;
    });
  };
  std::map<int32_t, Point> icons[2];
  for (size_t i = 0; i < busPictures.size(); ++i) {
    ASSERT_TRUE(busPictures[i].image);
    const BusIconFinder finder(*busPictures[i].image);
    for (const auto& [id, at] : busPictures[i].buses) {
      if (!onTheMap(at)) continue;
      if (!alone(busPictures[i].buses, id)) {
        // The icon drawn over it hides part of it under its white rim.
        EXPECT_GT(finder.near(at, 0).covered, 0.3) << "picture " << i << ", bus " << id << ": its icon is on the map";
        continue;
      }
      const FoundIcon icon = finder.near(at);
      // Drawn between pixels, the icon's edges are blended: most of its orange, not all.
      EXPECT_GT(icon.covered, 0.7) << "picture " << i << ", bus " << id << ": its icon is on the map";
      EXPECT_LT(std::hypot(icon.centre.x - at.x, icon.centre.y - at.y), 1.5)
          << "picture " << i << ", bus " << id << ": its icon stands on its marker";
      icons[i][id] = icon.centre;
    }
  }
  for (const auto& [id, iconWas] : icons[0]) {
    const auto iconNow = icons[1].find(id);
    if (iconNow == icons[1].end()) continue;
    const Point was = busPictures[0].buses.at(id), now = busPictures[1].buses.at(id);
    EXPECT_NEAR(iconNow->second.x - iconWas.x, now.x - was.x, 1.5) << "bus " << id << ": its icon moved with it";
    EXPECT_NEAR(iconNow->second.y - iconWas.y, now.y - was.y, 1.5) << "bus " << id;
  }

  shuttles->exitZGShuttle();
  shuttles->setShuttleLineInfo(nullptr);
  lines->clear();
  POISearchResultScreens::setBuilder({});
  Settings::shared().clearOverridesForTesting();
  NetworkReachability::setForcedStatus(std::nullopt);
}

}  // namespace
