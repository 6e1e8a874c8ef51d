// A headless session of the whole application against the real vurnmap-service: the user taps a
// map label, whose mini card slides up with the place's name (and, once the label's place is
// looked up, its rating, price, kind and distance), opens it to half and to the full detail card,
// opens the comments and comes back; then the cards of a bus stop, a subway station and a place
// with a street view show the rows of their kinds. At each step a table of what must be there is
// checked (state, visibility, texts, rows), and the pictures are compared with
// tests/fixtures/app/place_card_*.png.
#include <gtest/gtest.h>

#include <ctime>
#include <map>

#include "app/shell/ri_zar_app_delegate.hpp"
#include "core/server_addresses.hpp"
#include "platform/foundation/clock.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/gl/gl_context.hpp"
#include "platform/graphics/image.hpp"
#include "platform/net/url_connection.hpp"
#include "search/bus_stop.hpp"
#include "search/cards/poi_comments_controller.hpp"
#include "search/cards/poi_detail_card_controller.hpp"
#include "search/cards/poi_detail_container_controller.hpp"
#include "search/cards/poi_mini_card_view_controller.hpp"
#include "search/subway_stop.hpp"
#include "tests/app/shell/repeat_launch.hpp"
#include "tests/app/shell/settled_frames.hpp"
#include "tests/platform/ui/golden_image.hpp"
#include "tests/support/service_process.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace platform;

namespace {

// What the session shows at a moment.
struct PlaceCardSeen {
  bool stripVisible = false;
  int state = 0;
  std::string title;
  bool starsShown = false;
  std::string price;
  bool distanceShown = false;
  bool tabBarHidden = false;
  bool detailCard = false;
  size_t sections = 0;
  int fixSection = -1;
  int flexRows = 0;
  std::string kind;  // "bus", "subway", "place"
  bool phoneRow = false;
  bool streetViewRow = false;
  bool streetViewPicture = false;
  bool commentRows = false;
  int commentsOnTop = -1;  // the rows of the comments screen when it is on top
};

PlaceCardSeen placeCardLook(RIZarAppDelegate& app) {
  PlaceCardSeen seen;
  BaseViewController* screen = app.baseViewController();
  // The layout moves the tab bar below the screen's bottom when it gives way.
  seen.tabBarHidden = screen->tableBarView()->frame().y() >= screen->view()->bounds().height();
  if (auto* top = dynamic_cast<POICommentsController*>(app.frameController()->topViewController())) {
    seen.commentsOnTop = top->numberOfRows();
  }
  POIDetailContainerController* strip = screen->existingPoiDetailContainerController();
  if (!strip || !strip->isViewLoaded()) return seen;
  seen.stripVisible = strip->isShowing();
  seen.state = strip->cardState();
  const int index = strip->cardContainerView()->selectedCardViewControllerIndex();
  if (index < 0 || size_t(index) >= strip->cardViewControllers().size()) return seen;
  POIMiniCardViewController& card = *strip->cardViewControllers()[size_t(index)];
  if (!card.isViewLoaded()) return seen;
  seen.title = card.titleLabel()->text();
  seen.starsShown = !card.commentStarsPanel()->isHidden();
  seen.price = card.priceLabel()->text();
  seen.distanceShown = !card.distancePanel()->isHidden();
  POIDetailCardController* detail = card.detailCardController();
  if (!detail || !detail->isViewLoaded()) return seen;
  seen.detailCard = true;
  seen.sections = detail->sections().size();
  seen.fixSection = detail->fixSectionIndex();
  seen.flexRows = detail->detailSource() ? detail->detailSource()->numberOfRowsInFlexSection() : 0;
  seen.kind = dynamic_cast<BusStop*>(detail->detailSource().get())      ? "bus"
              : dynamic_cast<SubwayStop*>(detail->detailSource().get()) ? "subway"
                                                                         : "place";
  for (const auto& section : detail->sections()) {
    for (const auto& cell : section) {
      seen.phoneRow = seen.phoneRow || cell.get() == detail->phoneCell();
      seen.streetViewRow = seen.streetViewRow || cell.get() == detail->streetviewCell();
      seen.commentRows = seen.commentRows || cell.get() == detail->recommendCommentTableViewCell();
    }
  }
  if (seen.streetViewRow) {
    auto* picture = dynamic_cast<ImageView*>(detail->streetviewCell()->viewWithTag(POIDetailCardController::kStreetViewImageTag));
    seen.streetViewPicture = picture && picture->image();
  }
  return seen;
}

// Three in the morning, local time, on a fixed day: the session's clock starts there, so that the
// bus and subway lines show as out of service in every run, whatever the hour of the run.
double threeInTheMorning() {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 2;
  local.tm_hour = 3;
  local.tm_isdst = -1;
  return static_cast<double>(std::mktime(&local));
}

// A sample place as a search answer gives it.
std::shared_ptr<GVPlaceAnnotation> samplePlace(const char* uid, const char* name, int poitype, const char* x, const char* y) {
  return std::make_shared<GVPlaceAnnotation>(JsonPOIInfo::initWithContent(Value::dictionary(
      {{"uid", uid}, {"name", name}, {"poitype", poitype}, {"pointx", x}, {"pointy", y}})));
}

using SessionDelegate = shelltest::SettledFramesDelegate;

TEST(PlaceCardSession, ALabelsCardOpensToTheDetailAndTheCommentsAndEachKindShowsItsRows) {
  std::string reason;
  if (!GLContext::isAvailable(&reason)) GTEST_SKIP() << "no OpenGL ES 1 context: " << reason;
  testsupport::TemporarySandbox sandbox;
  auto& application = shelltest::prepareRepeatLaunch();
  testsupport::ServiceProcess service;
  for (std::string_view key : {kRouteServiceServerSetting, kRichInfoServerSetting, kStreetViewThumbnailServerSetting,
                               kMobileWebServerSetting, kLocationServiceServerSetting}) {
    Settings::shared().setOverrideForTesting(key, Value(service.address()));
  }
  const auto archive = sandbox.root() / "startup2.dat";
  ASSERT_TRUE(shelltest::writeArchiveAtSampleCentre(archive, 16));
  auto app = std::make_shared<SessionDelegate>(std::string(VURN_SOURCE_DIR) + "/resources/map/");
  app->setArchivePath(archive);
  application.setDelegate(app);

  // The moments of the script at which the table is read (just before its snapshots), and the
  // cards of the kinds opened full by hand.
  const std::map<std::string, double> moments = {{"mini", 3.45}, {"half", 5.45}, {"full", 7.45},  {"comments", 9.95},
                                                 {"back", 11.45}, {"bus", 13.95}, {"subway", 16.45}, {"street", 18.95}};
  struct Opening {
    double at;
    std::shared_ptr<GVPlaceAnnotation> place;
    bool done = false;
  };
  std::vector<Opening> openings = {
      {12.0, samplePlace("hf531", "一环路站", 1, "13051140", "3745421")},
      {14.5, samplePlace("hf567", "长江中路站", 2, "13057473", "3745425")},
      {17.0, samplePlace("hf48", "三孝口", 0, "13053259", "3745421")},
  };
  std::map<std::string, PlaceCardSeen> seen;
  std::optional<double> start;
  app->eachFrame = [&] {
    const double now = Clock::current()->monotonicTime();
    if (!start) start = now;
    const double t = now - *start;
    for (Opening& opening : openings) {
      if (opening.done || t < opening.at) continue;
      opening.done = true;
      POIDetailContainerController* strip = app->baseViewController()->poiDetailContainerController();
      strip->setCurrentAnnotation(opening.place, nullptr);
      strip->show();
      strip->cardContainerView()->setCardMode(CardContainerStateFull, false);
    }
    for (const auto& [name, at] : moments) {
      if (t < at) seen[name] = placeCardLook(*app);
    }
  };

  const auto folder = sandbox.root() / "shots";
  ASSERT_EQ(shelltest::playSessionScript("1.5 tap 82 269\n"       // the label "稻香淮南牛肉汤"
                                         "3.5 snapshot mini.png\n"
                                         "4.0 tap 100 525\n"       // the card's head: half
                                         "5.5 snapshot half.png\n"
                                         "6.0 drag 160 300 160 60 0.4\n"  // pulled up: full
                                         "7.5 snapshot full.png\n"
                                         "8.0 tap 57 484\n"        // "查看全部评论"
                                         "10.0 snapshot comments.png\n"
                                         "10.5 tap 30 44\n"        // "详情": back
                                         "14.0 snapshot bus.png\n"
                                         "16.5 snapshot subway.png\n"
                                         "19.0 snapshot street.png\n",
                                         folder, 19.5, threeInTheMorning()),
            0);

  const PlaceCardSeen& mini = seen["mini"];
  EXPECT_TRUE(mini.stripVisible);
  EXPECT_EQ(mini.state, CardContainerStateMini);
  EXPECT_EQ(mini.title, "稻香淮南牛肉汤");
  EXPECT_TRUE(mini.starsShown) << "the label's place was looked up (qt=mbase) and has a rating";
  EXPECT_EQ(mini.price.rfind("人均: ¥", 0), 0u) << mini.price;
  EXPECT_TRUE(mini.distanceShown);
  EXPECT_TRUE(mini.tabBarHidden) << "the card takes the tab bar's place";

  const PlaceCardSeen& half = seen["half"];
  EXPECT_EQ(half.state, CardContainerStateHalf);
  ASSERT_TRUE(half.detailCard);
  EXPECT_EQ(half.kind, "place");
  EXPECT_TRUE(half.phoneRow);
  EXPECT_TRUE(half.commentRows);
  EXPECT_FALSE(half.streetViewRow);
  EXPECT_EQ(half.sections, 4u) << "address, phone, introduction, comments";
  EXPECT_EQ(half.fixSection, -1);

  EXPECT_EQ(seen["full"].state, CardContainerStateFull);
  EXPECT_EQ(seen["comments"].commentsOnTop, 20) << "at most 20 comments";
  EXPECT_EQ(seen["back"].commentsOnTop, -1);
  EXPECT_EQ(seen["back"].state, CardContainerStateFull);

  const PlaceCardSeen& bus = seen["bus"];
  EXPECT_EQ(bus.title, "一环路站");
  EXPECT_EQ(bus.kind, "bus");
  EXPECT_EQ(bus.flexRows, 3) << "a header row and its two lines";
  EXPECT_FALSE(bus.phoneRow);
  const PlaceCardSeen& subway = seen["subway"];
  EXPECT_EQ(subway.title, "长江中路站");
  EXPECT_EQ(subway.kind, "subway");
  EXPECT_GE(subway.fixSection, 0) << "the lines through the station";
  EXPECT_EQ(subway.flexRows, 5) << "a header row and four exits";
  const PlaceCardSeen& street = seen["street"];
  EXPECT_EQ(street.title, "三孝口");
  EXPECT_TRUE(street.streetViewRow);
  EXPECT_TRUE(street.streetViewPicture) << "the thumbnail arrived";

  constexpr ui_golden::Tolerance kTolerance{48, 0.003};
  for (const char* shot : {"mini", "half", "full", "comments", "bus", "subway", "street"}) {
    auto image = Image::fromFile(folder / (std::string(shot) + ".png"));
    ASSERT_TRUE(image) << shot;
    EXPECT_TRUE(ui_golden::matches(*image, std::string("place_card_") + shot, kTolerance, "app")) << shot;
  }

  application.setDelegate(nullptr);
  app.reset();
  URLConnection::closeIdleConnections();
  for (std::string_view key : {kRouteServiceServerSetting, kRichInfoServerSetting, kStreetViewThumbnailServerSetting,
                               kMobileWebServerSetting, kLocationServiceServerSetting}) {
    Settings::shared().setOverrideForTesting(key, Value());
  }
  UserDefaults::resetStandardForTesting();
}

}  // namespace
