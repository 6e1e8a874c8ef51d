// The palette and the small controls: star fill by level, bubble buttons by type, the token
// field's kinds and its token mode, page dots and resizable images.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/graphics/image_library.hpp"
#include "platform/ui/keyboard.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "widgets/gv_button_factory.hpp"
#include "widgets/gv_color.hpp"
#include "widgets/gv_image.hpp"
#include "widgets/gv_indicate_view.hpp"
#include "widgets/gv_stars_view.hpp"
#include "widgets/gv_token_text_field.hpp"

using namespace platform;

namespace {

// Components run from 0 to 1, so they are scaled up to 255 first: 0.4 becomes 102. The margin of
// 0.01 absorbs floating-point error yet is far below one colour step. Alpha must be exactly 1.
bool sameColor(const Color& a, int r, int g, int b) {
  auto near = [](double v, int expected) { return std::abs(v * 255 - expected) < 0.01; };
  return near(a.red, r) && near(a.green, g) && near(a.blue, b) && a.alpha == 1;
}

// The resource name an image view shows, read back by comparing with the named images.
std::string starShown(const ImageView& view) {
  // Compares image references, not pixels, so it works because asking for the same name twice
  // gives an equal reference.
  for (const char* name : {"icon_score_bright.png", "icon_score_bright_half.png", "icon_score_dark.png"}) {
    if (view.image() == imageNamed(name)) return name;
  }
  // An image that matches no name becomes a visible mismatch in the caller's string instead of
  // stopping the test.
  return "?";
}

using WidgetsTest = UiTest;

TEST(GVColorTest, PaletteColours) {
  EXPECT_TRUE(sameColor(GVColor::darkTextColor(), 102, 102, 102));
  EXPECT_TRUE(sameColor(GVColor::grayTextColor(), 153, 153, 153));
  EXPECT_TRUE(sameColor(GVColor::blackTextColor(), 51, 51, 51));
  EXPECT_TRUE(sameColor(GVColor::redTextColor(), 145, 46, 25));
  EXPECT_TRUE(sameColor(GVColor::blueTextColor(), 20, 104, 164));
}

// A star stands for 20 levels and turns half at 10. Level 50 fills two stars with 10 left over,
// giving BBHDD; 95 fills four with 15 left over, still a half. The pairs 9 and 10, 19 and 20, 99
// and 100 sit on either side of a change. Levels below 0 or above 100 draw as an empty or a full
// row.
TEST_F(WidgetsTest, StarsFillByLevel) {
  // B bright, H half, D dark, star by star.
  const struct { int level; const char* stars; } cases[] = {
      {0, "DDDDD"}, {9, "DDDDD"}, {10, "HDDDD"}, {19, "HDDDD"}, {20, "BDDDD"}, {50, "BBHDD"},
      {95, "BBBBH"}, {99, "BBBBH"}, {100, "BBBBB"}, {-5, "DDDDD"}, {120, "BBBBB"},
  };
  for (const auto& c : cases) {
    auto stars = GVStarsView::createWithLevel(c.level);
    ASSERT_EQ(stars->starArray().size(), 5u);
    std::string shown;
    for (const auto& star : stars->starArray()) {
      const std::string name = starShown(*star);
      shown += name == "icon_score_bright.png"        ? 'B'
               : name == "icon_score_bright_half.png" ? 'H'
               : name == "icon_score_dark.png"        ? 'D'
                                                      : '?';
    }
    EXPECT_EQ(shown, c.stars) << "level " << c.level;
    // The level reads back as it was given, even outside the range: -5 and 120 are limited in the
    // drawing, not in the stored value.
    EXPECT_EQ(stars->level(), c.level);
  }
}

// Stars are 12 points wide with a gap of one, so they start 13 apart. The fifth starts at 52 and
// ends at 64, which is the width of the whole view.
TEST_F(WidgetsTest, StarsAreMadeOnceAndPlacedInARow) {
  auto stars = GVStarsView::createWithLevel(30);
  EXPECT_EQ(stars->frame(), Rect(0, 0, 64, 12));
  stars->setLevel(70);
  stars->setLevel(0);
  ASSERT_EQ(stars->subviews().size(), 5u);  // not five more on every change
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stars->starArray()[i]->frame(), Rect(13 * i, 0, 12, 12));
  // Makes sure the half star's name leads to a real picture and not to a placeholder.
  EXPECT_FALSE(imageNamed("icon_score_bright_half.png")->isPlaceholder());
}

// A null pressed name in the table means that the type has no picture of its own for the
// highlighted state. Type 8 names the same picture twice, so its two states look alike.
TEST_F(WidgetsTest, BubbleButtonsByType) {
  const struct { int type; const char* normal; const char* pressed; Size size; } cases[] = {
      {1, "bubble_icon_info.png", "bubble_icon_info_press.png", {52, 56}},
      {2, "bubble_message.png", "bubble_message_press.png", {52, 56}},
      {3, "bubble_phone.png", "bubble_phone_press.png", {52, 56}},
      {4, "bubble_nophone_message.png", nullptr, {52, 56}},
      {5, "bubble_nophone_phone.png", nullptr, {52, 56}},
      {7, "bubble_route.png", "bubble_route_press.png", {52, 56}},
      {8, "taxi_icon_voice.png", "taxi_icon_voice.png", {52, 56}},
  };
  for (const auto& c : cases) {
    int taps = 0;
    // The handler holds taps by reference. The counter is declared before the button, so it
    // outlives the button that may call it.
    auto button = GVButtonFactory::bubbleButtonWithType(c.type, nullptr, [&](Control&, const Event*) { ++taps; });
    ASSERT_TRUE(button) << "type " << c.type;
    EXPECT_EQ(button->frame(), Rect(0, 0, c.size.width, c.size.height)) << "type " << c.type;
    EXPECT_EQ(button->imageForState(ControlStateNormal), imageNamed(c.normal)) << "type " << c.type;
    EXPECT_FALSE(imageNamed(c.normal)->isPlaceholder()) << c.normal;
    if (c.pressed) {
      EXPECT_EQ(button->imageForState(ControlStateHighlighted), imageNamed(c.pressed)) << "type " << c.type;
    } else {
      // No pressed image of its own: the highlighted state falls back to the normal one.
      EXPECT_EQ(button->imageForState(ControlStateHighlighted), imageNamed(c.normal)) << "type " << c.type;
    }
    // Type 8 alone moves its image, with an inset of -8 at the top; the other types leave the
    // insets at zero.
    EXPECT_EQ(button->imageEdgeInsets(), c.type == 8 ? (EdgeInsets{-8, 0, 0, 0}) : EdgeInsets{}) << "type " << c.type;
    // Sends the action directly, so the button needs no window and no touch to prove that its
    // handler was attached.
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(taps, 1) << "type " << c.type;
  }
  // Numbers without a button give null, including 6, which lies inside the range of valid types.
  // Callers have to check the result before using it.
  for (int type : {0, 6, 9, -1}) {
    EXPECT_EQ(GVButtonFactory::bubbleButtonWithType(type, nullptr, {}), nullptr) << "type " << type;
  }
}

// Three token strings have a colour and image of their own. Any other string in the table, be it a
// long-press point, a map point or a plain place name, gets the same purple mark, so an unknown
// token is not an error.
TEST(GVTokenTextFieldTest, KindsByTokenString) {
  const struct { const char* token; int r, g, b; const char* image; } cases[] = {
      {"已标记的起点", 0, 173, 0, "tokenfield_start.png"},
      {"已标记的终点", 200, 0, 0, "tokenfield_end.png"},
      {"我的位置", 41, 87, 255, "tokenfield_location.png"},
      {"长按选择的点", 105, 0, 189, "tokenfield_mark.png"},
      {"可点POI", 105, 0, 189, "tokenfield_mark.png"},
      {"北京大学", 105, 0, 189, "tokenfield_mark.png"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(sameColor(GVTokenTextField::colorForToken(c.token), c.r, c.g, c.b)) << c.token;
    // Compares the characters. EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(GVTokenTextField::imageNameForToken(c.token), c.image);
  }
}

// Puts a token field in a window for each test, since the tests below give it the focus and type
// into it.
class TokenFieldTest : public UiTest {
 protected:
  void SetUp() override {
    // The base class is set up first, before the window is made.
    UiTest::SetUp();
    window_ = makeWindow();
    field_ = std::make_shared<GVTokenTextField>(Rect(10, 10, 280, 31));
    window_->addSubview(field_);
  }
  std::shared_ptr<Window> window_;
  std::shared_ptr<GVTokenTextField> field_;
};

TEST_F(TokenFieldTest, TokenModeHoldsTheStandInAndSizesTheBubble) {
  EXPECT_FALSE(field_->isTokenMode());
  // The bubble takes no room until a token is set; leaving token mode has to bring back this same
  // empty frame.
  EXPECT_EQ(field_->imageView().frame(), Rect());
  // The first string picks the kind, and with it the colour and picture. The second is the text
  // shown in the bubble.
  field_->setTokenString("我的位置", "我的位置");
  EXPECT_TRUE(field_->isTokenMode());
  // The field's own text is one zero-width space. It draws nothing, but it gives the delete key a
  // character to remove, and that removal is how the field learns that the token is gone.
  EXPECT_EQ(field_->text(), "\u200B");
  // Works back to the measured text width w, since the label is w + 2 wide. The bubble is w + 4,
  // which leaves one point on either side of the label. The exact width depends on the font, so
  // only a lower bound is checked.
  const double w = field_->label().frame().width() - 2;
  EXPECT_GT(w, 40);
  EXPECT_EQ(field_->label().frame(), Rect(1, 3, w + 2, 25));
  EXPECT_EQ(field_->imageView().frame(), Rect(0, 3, w + 4, 25));
  EXPECT_EQ(field_->imageView().image()->leftCapWidth(), 15);
  EXPECT_EQ(field_->imageView().image()->topCapHeight(), 12);
  // Not first responder: the bubble hides and the text takes the kind's colour.
  EXPECT_TRUE(field_->imageView().isHidden());
  EXPECT_TRUE(sameColor(field_->label().textColor(), 41, 87, 255));
  // The caret and the placeholder are out of sight in token mode.
  EXPECT_EQ(field_->editingRectForBounds(field_->bounds()), Rect(-100, 0, 0, 0));
  // Both rectangles have no size and lie 100 points left of the field.
  EXPECT_EQ(field_->placeholderRectForBounds(field_->bounds()), Rect(-100, 0, 0, 0));

  // A long text is cut at 184 points.
  field_->setTokenString("长按选择的点", std::string(60, 'W'));
  // The limit of 184 applies to the text, and the label adds its 2 points, hence 186. The check is
  // an upper bound because the text may be cut a little short of the limit.
  EXPECT_LE(field_->label().frame().width(), 186);
  // An empty display text gives the narrowest bubble.
  field_->setTokenString("长按选择的点", "");
  // With no text w is 0, so only the 4 points of margin remain.
  EXPECT_EQ(field_->imageView().frame(), Rect(0, 3, 4, 25));
}

// The colour follows the focus. White is for text on the filled bubble; without the bubble the
// label goes back to the kind's colour, here the red 200, 0, 0 of the end point.
TEST_F(TokenFieldTest, FocusShowsTheBubbleWithWhiteText) {
  field_->setTokenString("已标记的终点", "终点");
  ASSERT_TRUE(field_->becomeFirstResponder());
  EXPECT_FALSE(field_->imageView().isHidden());
  EXPECT_TRUE(sameColor(field_->label().textColor(), 255, 255, 255));
  ASSERT_TRUE(field_->resignFirstResponder());
  EXPECT_TRUE(field_->imageView().isHidden());
  EXPECT_TRUE(sameColor(field_->label().textColor(), 200, 0, 0));
  // A token set while editing shows its bubble at once.
  ASSERT_TRUE(field_->becomeFirstResponder());
  // No focus change follows this call, so setting the token has to look at the current focus
  // itself.
  field_->setTokenString("已标记的起点", "起点");
  EXPECT_FALSE(field_->imageView().isHidden());
  field_->resignFirstResponder();
}

TEST_F(TokenFieldTest, TypingDropsTheTokenAndKeepsTheTypedText) {
  field_->setTokenString("已标记的起点", "起点");
  ASSERT_TRUE(field_->becomeFirstResponder());
  // The text goes to the shared keyboard, not to the field, so the field must already be first
  // responder or nothing would arrive there.
  Keyboard::shared().typeText("天");
  settle();
  EXPECT_FALSE(field_->isTokenMode());
  EXPECT_EQ(field_->text(), "天");
  EXPECT_EQ(field_->label().frame(), Rect());
  EXPECT_EQ(field_->imageView().frame(), Rect());
  // Out of token mode the editing rectangle is the text rectangle again.
  EXPECT_EQ(field_->editingRectForBounds(field_->bounds()), field_->textRectForBounds(field_->bounds()));
  field_->resignFirstResponder();
}

TEST_F(TokenFieldTest, DeletingTheStandInDropsTheToken) {
  field_->setTokenString("我的位置", "我的位置");
  ASSERT_TRUE(field_->becomeFirstResponder());
  Keyboard::shared().deleteBackward();
  settle();
  EXPECT_FALSE(field_->isTokenMode());
  EXPECT_EQ(field_->text(), "");
  field_->resignFirstResponder();
}

// The arguments are the selected index and the page count. The row sizes itself from the dot
// picture, so the 10 by 10 frame given here is replaced by three dot widths and one dot height.
TEST_F(WidgetsTest, PageDots) {
  auto dots = std::make_shared<GVIndicateView>(Rect(0, 0, 10, 10));
  const Size dot = dots->normalImage()->size();
  ASSERT_FALSE(dots->normalImage()->isPlaceholder());

  dots->setSelectIndex(1, 3);
  ASSERT_EQ(dots->subviews().size(), 3u);
  EXPECT_FALSE(dots->isHidden());
  EXPECT_EQ(dots->bounds(), Rect(0, 0, 3 * dot.width, dot.height));
  for (size_t i = 0; i < 3; ++i) {
    auto* view = dynamic_cast<ImageView*>(dots->subviews()[i].get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), Rect(dot.width * i, 0, dot.width, dot.height));
    EXPECT_EQ(view->image(), i == 1 ? dots->selectImage() : dots->normalImage());
  }

  // An index past the end selects nothing.
  dots->setSelectIndex(5, 3);
  // Still three dots: a second call must not add to those already there.
  ASSERT_EQ(dots->subviews().size(), 3u);
  for (const auto& view : dots->subviews()) EXPECT_EQ(static_cast<ImageView&>(*view).image(), dots->normalImage());

  // One page hides the row; more pages later show it again.
  dots->setSelectIndex(0, 1);
  EXPECT_TRUE(dots->isHidden());
  EXPECT_TRUE(dots->subviews().empty());
  dots->setSelectIndex(0, 2);
  EXPECT_FALSE(dots->isHidden());
  EXPECT_EQ(dots->subviews().size(), 2u);
}

// With the flag on, the insets are kept exactly, fractions included. With it off, only left and
// top are used, cut to whole points: 15.9 gives 15 and 12.7 gives 12.
TEST(GVImageTest, ResizableOrStretchableBySystem) {
  auto image = Image::withColor(Color::white(0.5), {40, 30});
  const EdgeInsets insets{12.7, 15.9, 4, 6};
  auto modern = GVImage::resizedImage(image, insets, true);
  EXPECT_EQ(modern->capInsets(), insets);
  auto older = GVImage::resizedImage(image, insets, false);
  EXPECT_EQ(older->leftCapWidth(), 15);
  EXPECT_EQ(older->topCapHeight(), 12);
  // By name, on the configured system (7.0: cap insets exist).
  auto named = GVImage::imageNamed("action_bg.png", EdgeInsets{30, 30, 30, 30});
  ASSERT_TRUE(named);
  EXPECT_EQ(named->capInsets(), (EdgeInsets{30, 30, 30, 30}));
}

TEST(WidgetsThreadTest, MainThreadOnlyCallsAbortElsewhere) {
  // Without the check the call would return normally and the death test would fail, so the test is
  // skipped in such builds.
  if (!kMainThreadChecks) GTEST_SKIP() << "thread checks are compiled out of release builds";
  // The threadsafe style starts the test program afresh for the child process instead of only
  // forking, which matters when threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto stars = std::make_shared<GVStarsView>();
  // The statement runs in the child process, so its abort does not end this one. The message is
  // matched against what the child writes to the error stream.
  EXPECT_DEATH(std::thread([&] { stars->setLevel(50); }).join(), "GVStarsView::setLevel must be called on the main thread");
}

}  // namespace
