// The head-picture screen in its kit's window against vurnmap-service on 127.0.0.1: the picture is
// centred under the square, "选取" cuts the square out and the open API uploads it, "设置成功"
// shows and the screen closes; the service hands back the very pixels the square covered. Without
// a network the cut is not made; error and refusal answers leave the screen open with "重试".
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "openplatform/api/corvath_open_api.hpp"
#include "openplatform/api/open_platform_servers.hpp"
#include "openplatform/http/corvath_request.hpp"
#include "openplatform/uikit/head_picture_geometry.hpp"
#include "openplatform/uikit/set_user_header_image_ui_kit.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/net/url_connection.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/window.hpp"
#include "tests/support/service_process.hpp"

using namespace platform;

namespace {

// A picture whose pixels tell where they are: red and green the position's low bytes, blue its high bits.
ImageRef positionPicture(int w, int h) {
  // The cast comes before the multiplication so that the byte count is worked out in size_t rather
  // than int.
  Data rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      // Low bytes alone repeat after 256 pixels, so blue carries bits 8 and up, x in its upper
      // four bits and y in its lower four. At (700, 300) this gives red 188, green 44 and blue (2
      // << 4) | 1 = 33. Positions stay distinct up to 4095 in both directions.
      p[0] = uint8_t(x & 0xff), p[1] = uint8_t(y & 0xff), p[2] = uint8_t(((x >> 8) << 4) | (y >> 8)), p[3] = 255;
    }
  }
  return Image::fromRgba(w, h, ByteView(rgba.data(), rgba.size()), false);
}

// What the facade does for the screen: the open API uploads, the kit shows and closes.
class HeadPictureSession : public CorvathApiSession, public setHeadImageDelegate {
 public:
  // Both validity answers follow from the strings signIn() fills, so the session counts as signed
  // out until then.
  bool isSessionValid() const override { return !token.empty(); }
  bool isOpenIdValid() const override { return !openid.empty(); }
  std::string accessToken() const override { return token; }
  std::string openId() const override { return openid; }
  // Must agree with the client_id in signIn() and the oauth_consumer_key used when the picture is
  // read back.
  std::string appId() const override { return "222"; }
  int marfoVersion() const override { return 0; }
  std::string encryToken() const override { return ""; }
  void shareWithMarfo(const Value&) override {}
  void sendCommandToMarfo(const std::string&, const Value&) override {}
  void popStoryWindow(const std::string&, const std::string&) override {}
  void closeStoryWindow() override {}
  void showAlert(const std::string&, const std::string&, const std::string&) override {}
  // An empty nick is passed on as absent, because the kit tells "no nick" apart from a text.
  void popSetHeadImageView(ImageRef image, const std::string& fileName, const std::string& nick) override {
    kit.popSetHeadImageViewWnd(this, std::move(image), fileName, nick.empty() ? std::nullopt : std::optional(nick));
  }
  // The way back for the upload's answer: the kit hands it to the open screen, which turns it into
  // a notice.
  void setHeadImageViewResponse(const APIResponse& response) override { kit.setViewControllerResponse(response); }

  // Keeps the cut picture for the pixel comparison before passing it on. The result is the
  // upload's sequence number, or -1 when the API object is already gone.
  std::optional<int> didFinishedSetUserLocalPic(SetHeadImageViewController&, ImageRef image, const std::string& fileName) override {
    uploaded = image;
    auto strong = api.lock();
    return strong ? strong->didFinishedSetUserLocalPic(image, fileName) : -1;
  }
  // Records the number first, then closes the window, so a test that finds an entry here can
  // expect the kit to have no window.
  bool didCancelled(int seq) override {
    cancelled.push_back(seq);
    kit.doClose();
    return true;
  }

  std::string token, openid;
  SetUserHeaderImageUiKit kit{"222"};
  // Weak, because the API object is created with this session; a strong pointer back could keep
  // the two alive through each other.
  std::weak_ptr<CorvathOpenApi> api;
  ImageRef uploaded;
  // Gets one entry per didCancelled() call. An empty list means the screen has not asked to be
  // closed.
  std::vector<int> cancelled;
};

// Answers false to each selector name, so a caller that asks first finds no callback to make.
class NoDelegate : public CorvathApiDelegate {
 public:
  bool respondsToSelector(const std::string&) const override { return false; }
};

// Gives each test its own service process, sandbox and host window; googletest builds a new
// fixture per test. The session and the API refer to each other, so they are joined in two steps
// at the end of SetUp().
class HeadPictureScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory named after the test, emptied first, so that files from an earlier run cannot
    // influence this one.
    root_ = std::filesystem::path(VURN_TEST_SANDBOX) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(root_);
    Sandbox::setRoot(root_);
    UserDefaults::resetStandardForTesting();
    for (auto key : {kOpenPlatformApiServerSetting, kOpenPlatformCgiServerSetting, kOpenPlatformGraphServerSetting,
                     kOpenPlatformDataReportServerSetting}) {
      // Points the four server settings at the local service. This is done before the API object
      // is made, so it cannot pick up other addresses on construction.
      Settings::shared().setOverrideForTesting(key, service_.address());
    }
    // Forced so that the result does not depend on the network of the machine; one test later
    // switches it to unreachable.
    NetworkReachability::setForcedStatus(ReachableViaWiFi);
    // Plays the app's own window. It has to be key and visible before the kit opens, since the
    // tests check that it is pushed aside and brought back.
    host_ = std::make_shared<Window>();
    host_->setRootViewController(std::make_shared<ViewController>());
    host_->makeKeyAndVisible();
    session_ = std::make_shared<HeadPictureSession>();
    api_ = std::make_shared<CorvathOpenApi>(session_, delegate_);
    session_->api = api_;
  }
  void TearDown() override {
    session_.reset();
    // The forced status, the settings, the user defaults and the sandbox root are shared by the
    // whole process, so they are put back for the next test. An empty status lifts the forcing.
    NetworkReachability::setForcedStatus(std::nullopt);
    Settings::shared().clearOverridesForTesting();
    UserDefaults::resetStandardForTesting();
    Sandbox::resetRoot();
  }
  bool waitFor(const std::function<bool()>& predicate, double seconds = 30) {
    // Turns the main run loop while waiting, since the screen's timers and network answers are
    // delivered through it; a plain sleep would hold them up. False means the time ran out.
    return RunLoop::main().runUntil(predicate, seconds);
  }
  // The path is joined straight onto the service's address, so it is given without a leading
  // slash. The call blocks until the answer is there.
  Result<URLLoadResult> get(const std::string& pathAndQuery) {
    return URLConnection::sendSynchronousRequest(URLRequest(service_.address() + pathAndQuery));
  }
  // Gets a real token and openid, which the upload and the reading back need. A failed ASSERT
  // leaves this helper but not the calling test, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void signIn() {
    URLRequest post(service_.address() + "oauth2.0/token");
    const std::string form = "name=sample&password=map2024&client_id=222";
    post.setHTTPBody(Data(form.begin(), form.end()));
    post.setValue("application/x-www-form-urlencoded", "Content-Type");
    auto answer = URLConnection::sendSynchronousRequest(post);
    ASSERT_TRUE(answer.ok());
    auto json = parseJSON(std::string(answer->data.begin(), answer->data.end()));
    ASSERT_TRUE(json.ok());
    session_->token = (*json)["access_token"].asString();
    session_->openid = (*json)["openid"].asString();
    ASSERT_FALSE(session_->token.empty());
  }
  // Asks the kit anew each time instead of keeping the pointer, because the screen goes away when
  // the window closes; where that can happen during a wait, the predicate tests for null first.
  SetHeadImageViewController* screen() { return session_->kit.shownScreen(); }

  std::filesystem::path root_;
  // Built with the fixture, so its address is known in SetUp(), and declared before the session
  // and the API so that it is destroyed after them.
  testsupport::ServiceProcess service_;
  std::shared_ptr<Window> host_;
  std::shared_ptr<HeadPictureSession> session_;
  std::shared_ptr<NoDelegate> delegate_ = std::make_shared<NoDelegate>();
  std::shared_ptr<CorvathOpenApi> api_;
};

TEST_F(HeadPictureScreenTest, TheSquareIsCutOutUploadedAndReadBackPixelForPixel) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  // 540,000 pixels is below the size at which pictures are shrunk, so positions in the cut are
  // positions in this picture. The starting zoom, 320 / 600 = 0.533, is above 0.5, hence the
  // maximum of twice that.
  const int w = 900, h = 600;
  ASSERT_TRUE(api_->setUserHeadpic(positionPicture(w, h), "me.png"));
  ASSERT_NE(session_->kit.window(), nullptr);
  EXPECT_EQ(Window::keyWindow(), session_->kit.window());
  EXPECT_EQ(host_->frame().minX(), Screen::mainScreen().bounds().width()) << "the host moves off the screen";
  ASSERT_NE(screen(), nullptr);
  // The window exists at once, but the picture reaches the screen in a later turn of the run loop.
  ASSERT_TRUE(waitFor([&] { return screen()->image() != nullptr; }, 2)) << "the picture is handed over";
  EXPECT_FALSE(session_->kit.setViewControllerData(Value::dictionary({{"nick", ""}}))) << "an empty nick is refused";
  EXPECT_TRUE(session_->kit.setViewControllerData(Value::dictionary({{"nick", "地图用户"}})));
  EXPECT_EQ(screen()->nickLabel()->text(), "地图用户");

  // Centred at the starting zoom: 600 rows become the 320-point square.
  ScrollView& scroll = *screen()->scrollView();
  const double zoom = 320.0 / h;
  EXPECT_NEAR(scroll.zoomScale(), zoom, 1e-9);
  EXPECT_NEAR(scroll.maximumZoomScale(), 2 * zoom, 1e-9);
  const double band = screen()->bandHeight();
  const Point offset = scroll.contentOffset();
  // The picture is shown 900 × 0.5333 = 480 points wide, so (480 − 320) / 2 = 80 points hang over
  // on each side. Its height equals the square's, and the negative band moves it down under the
  // square.
  EXPECT_NEAR(offset.x, (w * zoom - 320) / 2, 1e-6);
  EXPECT_NEAR(offset.y, -band, 1e-6);

  screen()->selectBtnClick();
  // Disabled until the answer arrives, so a second tap cannot start another upload.
  EXPECT_FALSE(screen()->selectButton()->isEnabled());
  ASSERT_TRUE(waitFor([&] { return session_->uploaded != nullptr; }, 2));
  // A number other than -1 shows that the API accepted the upload.
  EXPECT_NE(screen()->seq(), -1);
  ASSERT_TRUE(waitFor([&] { return screen() && screen()->notifyView(); }));
  EXPECT_EQ(screen()->notifyView()->text(), SetHeadImageViewController::kSuccessNotice);
  EXPECT_TRUE(screen()->selectButton()->isEnabled());
  ASSERT_TRUE(waitFor([&] { return !session_->cancelled.empty(); }, 3)) << "the screen is done after the notice";
  // The number is -1, not the upload's: once the answer has been handled there is no request left
  // to name.
  EXPECT_EQ(session_->cancelled, std::vector<int>{-1});
  EXPECT_EQ(session_->kit.window(), nullptr);
  EXPECT_EQ(host_->frame().minX(), 0);

  // The square's inside: from ((x + 1) / z, (y + band + 1) / z), 318 / z wide, in whole pixels.
  const int x0 = int(std::floor((offset.x + 1) / zoom)), y0 = int(std::floor((offset.y + band + 1) / zoom));
  // With offset 80 and zoom 0.5333, the left edge is 81 / 0.5333 = 151.875, so x0 is 151; the
  // right edge is 399 / 0.5333 = 748.125, rounded up to 749. The side is 598, below the 640 at
  // which large cuts are redrawn, so pixels can be compared one to one.
  const int side = int(std::ceil((offset.x + 1 + 318) / zoom)) - x0;
  ASSERT_EQ(session_->uploaded->pixelWidth(), side);
  auto stored = get("user/get_user_face?access_token=" + session_->token + "&openid=" + session_->openid +
                    "&oauth_consumer_key=222");
  ASSERT_TRUE(stored.ok());
  auto readBack = Image::fromData(ByteView(stored->data.data(), stored->data.size()));
  ASSERT_TRUE(readBack) << "the service keeps a picture it can be asked for";
  ASSERT_EQ(readBack->pixelWidth(), side);
  ASSERT_EQ(readBack->pixelHeight(), side);
  // Mismatches are counted and reported once; a check per pixel could print 357,604 failures.
  int wrong = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int px = x0 + x, py = y0 + y;
      // The formula of positionPicture(), taken at the position in the whole picture. Equality is
      // exact, so a lossy step in the upload or the storage would show up here.
      const Rgba8 expected{uint8_t(px & 0xff), uint8_t(py & 0xff), uint8_t(((px >> 8) << 4) | (py >> 8)), 255};
      if (readBack->pixelAt(x, y) != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "the service reads back the pixels under the square";
}

TEST_F(HeadPictureScreenTest, WithoutANetworkTheCutWaitsForRetry) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  ASSERT_TRUE(api_->setUserHeadpic(positionPicture(640, 640), "me.png"));
  ASSERT_TRUE(waitFor([&] { return screen() && screen()->image() != nullptr; }, 2));
  // Cut off after the picture has arrived and before the tap, so it is the tap itself that meets
  // the missing network.
  NetworkReachability::setForcedStatus(NotReachable);
  screen()->selectBtnClick();
  ASSERT_TRUE(waitFor([&] { return screen()->notifyView() != nullptr; }, 2));
  EXPECT_EQ(screen()->notifyView()->text(), SetHeadImageViewController::kNetworkNotice);
  EXPECT_EQ(screen()->selectButton()->title(), "重试");
  EXPECT_TRUE(screen()->selectButton()->isEnabled());
  EXPECT_FALSE(screen()->isSetUserPic());
  // The delegate was not called, so the failure was noticed before a picture was handed over for
  // upload.
  EXPECT_EQ(session_->uploaded, nullptr);
  // Long enough for a close to show: the answers test waits the same 1.3 seconds and sees the
  // successful cases close within it.
  RunLoop::main().runFor(1.3);
  EXPECT_TRUE(session_->cancelled.empty()) << "the screen stays for the retry";
  EXPECT_NE(session_->kit.window(), nullptr);
}

TEST_F(HeadPictureScreenTest, AnswersShowTheirNoticeAndOnlySuccessCloses) {
  struct Case {
    APIResponse response;
    std::string_view notice;
    const char* button;
    bool closes;
  };
  auto answer = [](int retCode, Value json) {
    APIResponse response;
    response.retCode = retCode;
    response.jsonResponse = std::move(json);
    return response;
  };
  // An answer without JSON gives the network notice whether retCode is -1 or 0. With JSON the
  // number in "ret" decides: 0 succeeds and 100030 is refused.
  const Case cases[] = {
      {answer(0, Value::dictionary({{"ret", 0}})), SetHeadImageViewController::kSuccessNotice, "选取", true},
      {answer(0, Value::dictionary({{"ret", 100030}})), SetHeadImageViewController::kRefusedNotice, "重试", false},
      {answer(-1, Value()), SetHeadImageViewController::kNetworkNotice, "重试", false},
      {answer(0, Value()), SetHeadImageViewController::kNetworkNotice, "重试", false},  // no JSON
      {answer(0, Value::dictionary({{"ret", "0"}})), "", "选取", true},  // not a number: an empty notice
  };
  for (const Case& c : cases) {
    // The session outlives the loop's turns, so an entry from an earlier case would make this one
    // look closed.
    session_->cancelled.clear();
    // Goes to the kit directly, without the API, so no sign-in is needed and the answer can be
    // made up by the test.
    ASSERT_TRUE(session_->kit.popSetHeadImageViewWnd(session_.get(), positionPicture(64, 64), "", std::nullopt));
    ASSERT_TRUE(waitFor([&] { return screen() && screen()->image() != nullptr; }, 2));
    EXPECT_FALSE(session_->kit.popSetHeadImageViewWnd(session_.get(), positionPicture(64, 64), "", std::nullopt))
        << "one window at a time";
    // A missing response is turned down and must leave the screen ready for the real one that
    // follows.
    EXPECT_FALSE(session_->kit.setViewControllerResponse(std::nullopt));
    EXPECT_TRUE(session_->kit.setViewControllerResponse(c.response));
    ASSERT_NE(screen()->notifyView(), nullptr);
    EXPECT_EQ(screen()->notifyView()->text(), c.notice);
    EXPECT_EQ(screen()->selectButton()->title(), c.button);
    RunLoop::main().runFor(1.3);
    EXPECT_EQ(!session_->cancelled.empty(), c.closes) << c.notice;
    // Cases that stay open have to be closed here, or the next turn's window would be refused.
    // After a success the window is already gone and this is a second close.
    session_->kit.doClose();
  }
  EXPECT_FALSE(session_->kit.popSetHeadImageViewWnd(session_.get(), nullptr, "", std::nullopt)) << "no picture, no screen";
  EXPECT_EQ(session_->kit.window(), nullptr);
}

}  // namespace
