// The scene bar of a scenic area: the sample's area (the last two panoramas of the walk) shows
// the bar with its quit button and one button per scene, the current scene selected and named;
// a scene button starts its panorama, the quit button returns to the gate and empties the bar.
// The bar's geometry and its refusals of bad scene lists are checked by table.
#include <cstring>

#include "streetview/engine/street_info.hpp"
#include "tests/streetview/view/street_view_fixture.hpp"

namespace {

using svviewtest::StreetViewFixture;

class SceneBarTest : public StreetViewFixture {
 protected:
  void pass() { platform::RunLoop::main().runUntilIdle(); }
  bool barShown() const { return view_->streetViewBar() && !view_->streetViewBar()->isHidden(); }
};

TEST_F(SceneBarTest, AreaShowsItsScenesAndTheQuitButtonLeavesIt) {
  openView();
  view_->startStreetBySvid("0100HF0006");
  ASSERT_TRUE(framesUntil([&] { return view_->streetViewBarList().size() == 3; }));
  settle();
  EXPECT_TRUE(barShown());
  EXPECT_TRUE(view_->logoImageView() == nullptr || view_->logoImageView()->isHidden());
  const auto& items = view_->streetViewBarList();
  EXPECT_EQ(items[0].itemType, 1);
  EXPECT_EQ(items[1].svid, "0100HF0006");
  EXPECT_EQ(items[2].svid, "0100HF0007");
  EXPECT_TRUE(items[2].url.ends_with("&from=ios")) << items[2].url;
  const auto& buttons = view_->streetViewButtonList();
  ASSERT_EQ(buttons.size(), 3u);
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i]->superview(), view_->streetViewBar()) << i;
    EXPECT_FALSE(buttons[i]->isHidden()) << i;
    EXPECT_EQ(buttons[i]->frame().origin.x, 60.0 * static_cast<double>(i)) << i;
  }
  EXPECT_EQ(view_->streetViewBarSelectIndex(), 1) << "the current scene starts selected";
  EXPECT_TRUE(buttons[1]->isSelected());
  EXPECT_FALSE(view_->overImageButton()->isHidden());
  EXPECT_EQ(view_->streetViewBarLabel()->text(), items[1].name) << "the address's part after the comma";
  EXPECT_NE(items[1].name, items[2].name);
  // Without the artwork the buttons still show: a titled quit button, light scene buttons.
  EXPECT_TRUE(buttons[0]->backgroundColor() || buttons[0]->backgroundImageForState(platform::ControlStateNormal));
  EXPECT_TRUE(buttons[1]->backgroundColor() || buttons[1]->backgroundImageForState(platform::ControlStateNormal));

  // Another scene: its panorama opens and the bar stays.
  buttons[2]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  ASSERT_TRUE(framesUntil([&] { return currentSvid() == "0100HF0007"; }));
  settle();
  EXPECT_TRUE(barShown());
  EXPECT_EQ(view_->streetViewBarSelectIndex(), 2);

  // The quit button: back to the gate on the street, the bar empty and gone, the logo back.
  view_->quitParkViewBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
  ASSERT_TRUE(framesUntil([&] { return currentSvid() == "0100HF0005"; }));
  settle();
  EXPECT_FALSE(barShown());
  EXPECT_TRUE(view_->streetViewBarList().empty());
  EXPECT_EQ(view_->streetViewBarSelectIndex(), -1);
  // The street's address has no scene part: the label no longer names the scene left.
  EXPECT_EQ(view_->streetViewBarLabel()->text(), "");
  EXPECT_EQ(view_->streetViewBarLabel()->frame().size, platform::Size());
}

TEST_F(SceneBarTest, GeometryAndBadSceneLists) {
  openView();
  ASSERT_TRUE(settleWithoutPanorama());
  // Eight scenes on a 320-point view: the bar is 300 wide over a content of 540.
  std::vector<Photo> photos(8);
  std::vector<std::string> svids;
  for (int i = 0; i < 8; ++i) svids.push_back("scene" + std::to_string(i));
  std::vector<SVParkPhotoRecord> records(8);
  for (size_t i = 0; i < records.size(); ++i) {
    std::snprintf(photos[i].name, sizeof photos[i].name, "景点%zu", i);
    records[i].photo = &photos[i];
    records[i].svid = svids[i].c_str();
    std::snprintf(records[i].imageUrl, sizeof records[i].imageUrl, "http://127.0.0.1:1/image?svid=%s", svids[i].c_str());
  }
  _LibToAppTaskInfo task{};
  task.hasData = true;
  task.data = reinterpret_cast<uint8_t*>(records.data());
  task.length = static_cast<int32_t>(records.size() * sizeof(SVParkPhotoRecord));
  view_->handlePhotosInParkView(task);
  EXPECT_EQ(view_->streetViewBar()->frame().size.width, 300);
  EXPECT_EQ(view_->streetViewBar()->contentSize().width, 540);
  EXPECT_EQ(view_->streetViewButtonList().back()->frame().origin.x, 480);
  EXPECT_EQ(view_->streetViewBarList()[3].name, "景点2");
  // Each scene's thumbnail is asked for once, however often the bar is rebuilt.
  EXPECT_EQ(view_->imageDownloadMgr()->downloadCount(), 8u);
  view_->handlePhotosInParkView(task);
  EXPECT_EQ(view_->imageDownloadMgr()->downloadCount(), 8u);

  struct Case {
    const char* why;
    int32_t length;
  };
  const Case cases[] = {{"not a whole number of records", static_cast<int32_t>(sizeof(SVParkPhotoRecord)) + 7}, {"empty", 0}};
  for (const Case& c : cases) {
    task.length = c.length;
    view_->handlePhotosInParkView(task);
    EXPECT_EQ(view_->streetViewBarList().size(), 1u) << c.why << ": only the quit item";
    EXPECT_EQ(view_->streetViewBar()->contentSize().width, 60) << c.why;
  }
}

}  // namespace
