// Text fields and text views with typed text: the delegate's questions, editing events, the
// keyboard's notifications and frames.
#include <gtest/gtest.h>

#include "platform/foundation/notification_center.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/keyboard.hpp"
#include "platform/ui/text_field.hpp"
#include "platform/ui/text_view.hpp"
#include "ui_test_support.hpp"

using namespace platform;

namespace {

struct FieldDelegate : TextFieldDelegate {
  // Calls in the order they came, so tests can check sequences. Questions about text changes go to
  // the list below instead.
  std::vector<std::string> calls;
  // The range and text of each question, kept whether the answer was yes or no.
  std::vector<std::pair<TextRange, std::string>> changes;
  bool allowBegin = true, allowEnd = true, allowReturn = true, allowClear = true;
  // Decides on the typed text alone; accepts all text until a test replaces it.
  std::function<bool(const std::string&)> accept = [](const std::string&) { return true; };

  bool textFieldShouldBeginEditing(TextField&) override { calls.push_back("shouldBegin"); return allowBegin; }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
  bool textFieldShouldEndEditing(TextField&) override { calls.push_back("shouldEnd"); return allowEnd; }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
  // Records before it answers, so a refused change shows up too.
  bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override {
    changes.push_back({range, text});
    return accept(text);
  }
  bool textFieldShouldClear(TextField&) override { calls.push_back("shouldClear"); return allowClear; }
  bool textFieldShouldReturn(TextField&) override { calls.push_back("shouldReturn"); return allowReturn; }
};

class TextInputTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The keyboard is one shared object, so what an earlier test left in it must be cleared before
    // this one starts.
    Keyboard::shared().resetForTesting();
    window_ = makeWindow();
    // Covers x 10 to 310 and y 40 to 71; the taps at (100, 55) land inside it.
    field_ = std::make_shared<TextField>(Rect(10, 40, 300, 31));
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    delegate_ = std::make_shared<FieldDelegate>();
    field_->setDelegate(delegate_);
    window_->addSubview(field_);
    for (auto name : {KeyboardWillShowNotification, KeyboardDidShowNotification, KeyboardWillHideNotification,
                      KeyboardDidHideNotification}) {
      // The callback writes to this fixture's members, so it is registered under this fixture and
      // must be removed before the fixture goes away.
      NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification& n) {
        notifications_.push_back(n.name);
        lastEndFrame_ = rectFromUserInfo(n.userInfo[std::string(KeyboardFrameEndUserInfoKey)]);
        // The fallback of -1 makes a missing duration fail the comparison instead of passing for a
        // short one.
        lastDuration_ = n.userInfo[std::string(KeyboardAnimationDurationUserInfoKey)].asDouble(-1);
      });
    }
  }
  void TearDown() override {
    // Editing ends while the window and the observers are still there; after that the observers
    // go, and the keyboard is reset last.
    if (Responder* r = Responder::currentFirstResponder()) r->resignFirstResponder();
    NotificationCenter::defaultCenter().removeObserver(this);
    Keyboard::shared().resetForTesting();
    UiTest::TearDown();
  }
  void tap(Point p) {
    Finger finger(*window_);
    finger.down(p);
    finger.up();
    settle();
  }

  std::shared_ptr<Window> window_;
  std::shared_ptr<TextField> field_;
  std::shared_ptr<FieldDelegate> delegate_;
  std::vector<std::string> notifications_;
  Rect lastEndFrame_;
  double lastDuration_ = 0;
};

TEST_F(TextInputTest, TapBeginsEditingAndBringsUpTheKeyboard) {
  tap({100, 55});
  EXPECT_TRUE(field_->isFirstResponder());
  EXPECT_TRUE(field_->isEditing());
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"shouldBegin", "didBegin"}));
  ASSERT_EQ(notifications_, (std::vector<std::string>{std::string(KeyboardWillShowNotification)}));
  // The keyboard takes the lowest 216 points of the 568-point window, so it starts at y = 352.
  EXPECT_EQ(lastEndFrame_, Rect(0, 568 - 216, 320, 216));
  EXPECT_EQ(lastDuration_, Keyboard::kAnimationDuration);
  // The "did" notification follows the animation, so it is looked for after a wait.
  wait(0.3);
  EXPECT_EQ(notifications_.back(), KeyboardDidShowNotification);
  EXPECT_TRUE(Keyboard::shared().isVisible());

  field_->resignFirstResponder();
  settle();
  // Index 2 follows the will-show and did-show notifications, so this is the first one sent for
  // hiding.
  EXPECT_EQ(notifications_[2], KeyboardWillHideNotification);
  // Hidden means moved just below the window: same size, top edge at 568.
  EXPECT_EQ(lastEndFrame_, Rect(0, 568, 320, 216));
  wait(0.3);
  EXPECT_EQ(notifications_.back(), KeyboardDidHideNotification);
  EXPECT_EQ(delegate_->calls.back(), "didEnd");
}

TEST_F(TextInputTest, RefusedBeginOrEndKeepsTheState) {
  delegate_->allowBegin = false;
  tap({100, 55});
  EXPECT_FALSE(field_->isFirstResponder());
  EXPECT_TRUE(notifications_.empty());
  delegate_->allowBegin = true;
  delegate_->allowEnd = false;
  ASSERT_TRUE(field_->becomeFirstResponder());
  // The delegate's refusal makes the call return false, and the field keeps the focus.
  EXPECT_FALSE(field_->resignFirstResponder());
  EXPECT_TRUE(field_->isFirstResponder());
}

TEST_F(TextInputTest, MovingBetweenFieldsKeepsTheKeyboardUp) {
  auto second = std::make_shared<TextField>(Rect(10, 100, 300, 31));
  window_->addSubview(second);
  field_->becomeFirstResponder();
  wait(0.3);
  second->becomeFirstResponder();
  wait(0.3);
  EXPECT_TRUE(Keyboard::shared().isVisible());
  // Just the first field's pair: the move hides nothing and shows nothing again.
  EXPECT_EQ(notifications_, (std::vector<std::string>{std::string(KeyboardWillShowNotification),
                                                      std::string(KeyboardDidShowNotification)}));
  // The second field has no delegate, so this comes from the first one losing the focus.
  EXPECT_EQ(delegate_->calls.back(), "didEnd");
}

TEST_F(TextInputTest, ShouldChangeCanRefuseTypedText) {
  delegate_->accept = [](const std::string& text) {
    // Accepts digits only. Empty text passes as well, because no other character is found in it.
    return text.find_first_not_of("0123456789") == std::string::npos;
  };
  int changed = 0;
  field_->addTarget(nullptr, ControlEventEditingChanged, [&](Control&, const Event*) { ++changed; });
  field_->becomeFirstResponder();
  EXPECT_TRUE(Keyboard::shared().typeText("12"));
  // True although the delegate refuses the letters: the result tells that a responder took the
  // input, not that the text changed.
  EXPECT_TRUE(Keyboard::shared().typeText("ab"));
  EXPECT_TRUE(Keyboard::shared().typeText("3"));
  EXPECT_EQ(field_->text(), "123");
  // The refused "ab" sends no event, so two of the three inputs count.
  EXPECT_EQ(changed, 2);
  ASSERT_EQ(delegate_->changes.size(), 3u);
  EXPECT_EQ(delegate_->changes[1].first, (TextRange{2, 0}));
  // The caret is still at 2 after the refusal, so "3" is asked about at the same place as "ab".
  EXPECT_EQ(delegate_->changes[2].first, (TextRange{2, 0}));
}

TEST_F(TextInputTest, DeletingCountsUTF16UnitsAsDelegatesDo) {
  field_->becomeFirstResponder();
  Keyboard::shared().typeText("路😀");
  ASSERT_EQ(field_->text(), "路😀");
  Keyboard::shared().deleteBackward();
  // The emoji is one character but two UTF-16 units, so one backspace asks to remove 2 units at
  // position 1, after the single unit before it.
  EXPECT_EQ(delegate_->changes.back().first, (TextRange{1, 2}));
  EXPECT_EQ(field_->text(), "路");
  Keyboard::shared().deleteBackward();
  EXPECT_EQ(delegate_->changes.back().first, (TextRange{0, 1}));
  EXPECT_EQ(field_->text(), "");
  size_t asked = delegate_->changes.size();
  Keyboard::shared().deleteBackward();
  // In an empty field there is nothing to delete, and the delegate is not asked.
  EXPECT_EQ(delegate_->changes.size(), asked);
}

TEST_F(TextInputTest, ReturnAsksTheDelegateThenSendsEndOnExit) {
  int exits = 0;
  field_->addTarget(nullptr, ControlEventEditingDidEndOnExit, [&](Control&, const Event*) { ++exits; });
  field_->becomeFirstResponder();
  delegate_->allowReturn = false;
  Keyboard::shared().pressReturn();
  EXPECT_EQ(exits, 0);
  delegate_->allowReturn = true;
  Keyboard::shared().pressReturn();
  EXPECT_EQ(exits, 1);
  // A line break typed into a one-line field is the return key too.
  Keyboard::shared().typeText("\n");
  EXPECT_EQ(exits, 2);
  EXPECT_EQ(field_->text(), "");
  Keyboard::shared().typeText("a\nb");
  // The break acts as one more return while the letters on both sides are kept, giving "ab".
  EXPECT_EQ(exits, 3);
  EXPECT_EQ(field_->text(), "ab");
}

TEST_F(TextInputTest, NothingTakesTextWithoutAFirstResponder) {
  EXPECT_FALSE(Keyboard::shared().typeText("x"));
  EXPECT_FALSE(Keyboard::shared().deleteBackward());
  EXPECT_FALSE(Keyboard::shared().pressReturn());
}

TEST_F(TextInputTest, ClearButtonShowsByModeAndEmptiesTheField) {
  field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
  field_->setText("北京");
  field_->layoutIfNeeded();
  // The field has text but isn't being edited, so this mode keeps the button hidden.
  EXPECT_TRUE(field_->clearButton().isHidden());
  field_->becomeFirstResponder();
  field_->layoutIfNeeded();
  ASSERT_FALSE(field_->clearButton().isHidden());
  Rect textArea = field_->textRectForBounds(field_->bounds());
  // The text has to end before the button, or the two would overlap.
  EXPECT_LE(textArea.maxX(), field_->clearButton().frame().x());

  delegate_->allowClear = false;
  tap(field_->convertRectToView(field_->clearButton().frame(), nullptr).center());
  EXPECT_EQ(field_->text(), "北京");
  delegate_->allowClear = true;
  tap(field_->convertRectToView(field_->clearButton().frame(), nullptr).center());
  EXPECT_EQ(field_->text(), "");
  field_->layoutIfNeeded();
  // Nothing here ended the editing; the button hides because there is no text left to clear.
  EXPECT_TRUE(field_->clearButton().isHidden());
}

TEST_F(TextInputTest, LeftAndRightViewsShowByModeAndNarrowTheText) {
  auto left = std::make_shared<View>(Rect(0, 0, 30, 20));
  auto right = std::make_shared<View>(Rect(0, 0, 25, 20));
  field_->setLeftView(left);
  field_->setRightView(right);
  field_->setLeftViewMode(TextFieldViewMode::Always);
  field_->setRightViewMode(TextFieldViewMode::UnlessEditing);
  field_->layoutIfNeeded();
  // Side views are centred vertically at their own size: (31 - 20) / 2 = 5.5.
  EXPECT_EQ(left->frame(), Rect(0, 5.5, 30, 20));
  EXPECT_EQ(right->frame(), Rect(275, 5.5, 25, 20));
  // What the two views leave: it starts at 30 and is 300 - 30 - 25 = 245 wide.
  EXPECT_EQ(field_->textRectForBounds(field_->bounds()), Rect(30, 0, 245, 31));
  field_->becomeFirstResponder();
  field_->layoutIfNeeded();
  EXPECT_TRUE(right->isHidden());
  EXPECT_FALSE(left->isHidden());
}

TEST_F(TextInputTest, SubclassesMoveTheTextByOverridingItsRectangle) {
  struct Inset : TextField {
    using TextField::TextField;
    // One override is enough: the editing and placeholder rectangles are derived from it. Twenty
    // points off each side leave 200 - 40 = 160.
    Rect textRectForBounds(const Rect& bounds) const override { return bounds.insetBy(20, 0); }
  };
  auto field = std::make_shared<Inset>(Rect(0, 0, 200, 40));
  EXPECT_EQ(field->editingRectForBounds(field->bounds()), Rect(20, 0, 160, 40));
  EXPECT_EQ(field->placeholderRectForBounds(field->bounds()), Rect(20, 0, 160, 40));
}

struct ViewDelegate : TextViewDelegate {
  int didChange = 0;
  std::vector<TextRange> asked;
  bool refuse = false;
  // Notes the range before answering, so refused changes are recorded too.
  bool textViewShouldChangeTextInRange(TextView&, TextRange range, const std::string&) override {
    asked.push_back(range);
    return !refuse;
  }
  void textViewDidChange(TextView&) override { ++didChange; }
};

TEST_F(TextInputTest, TextViewAsksBeforeChangesAndTellsAfter) {
  auto textView = std::make_shared<TextView>(Rect(0, 100, 320, 100));
  auto delegate = std::make_shared<ViewDelegate>();
  textView->setDelegate(delegate);
  window_->addSubview(textView);
  tap({160, 150});
  ASSERT_TRUE(textView->isFirstResponder());
  EXPECT_TRUE(Keyboard::shared().isVisible());
  Keyboard::shared().typeText("第一行");
  Keyboard::shared().pressReturn();
  Keyboard::shared().typeText("second");
  EXPECT_EQ(textView->text(), "第一行\nsecond");
  // Two typed texts and one return make three changes; each counts once, however many characters
  // it brings.
  EXPECT_EQ(delegate->didChange, 3);
  // The second question is the return key's, asked at position 3, after the three characters of
  // the first line.
  EXPECT_EQ(delegate->asked[1], (TextRange{3, 0}));
  delegate->refuse = true;
  // The refusal leaves the text alone, and didChange isn't called for it.
  Keyboard::shared().deleteBackward();
  EXPECT_EQ(textView->text(), "第一行\nsecond");
  EXPECT_EQ(delegate->didChange, 3);
  delegate->refuse = false;
  // Selects the three characters of the first line. Typing then replaces them, and the caret ends
  // up behind the new "1" with nothing selected.
  textView->setSelectedRange({0, 3});
  Keyboard::shared().typeText("1");
  EXPECT_EQ(textView->text(), "1\nsecond");
  EXPECT_EQ(textView->selectedRange(), (TextRange{1, 0}));
}

TEST_F(TextInputTest, TextViewCaretMovesDownAndTheContentFollowsIt) {
  auto textView = std::make_shared<TextView>(Rect(0, 100, 320, 60));
  textView->setFont(Font::systemFont(16));
  window_->addSubview(textView);
  textView->becomeFirstResponder();
  Rect first = textView->caretRectForPosition(0);
  EXPECT_EQ(first.origin, (Point{TextView::kTextInset, TextView::kTextInset}));
  Keyboard::shared().typeText("a");
  EXPECT_GT(textView->caretRectForPosition(1).x(), first.x());
  for (int i = 0; i < 6; ++i) Keyboard::shared().typeText("\nline");
  // The text is 1 + 6 * 5 = 31 units long; a position beyond that gives the caret at the end.
  Rect last = textView->caretRectForPosition(1000);
  // Six line breaks put the last caret six line heights below the first.
  EXPECT_NEAR(last.y() - first.y(), 6 * Font::systemFont(16)->lineHeight(), 0.5);
  EXPECT_GT(textView->contentSize().height, 60);
  // The caret's line shows.
  EXPECT_GE(textView->contentOffset().y + textView->bounds().height(), last.maxY());

  // A view that can't be edited gives up the focus by itself, so typed text finds no one to take
  // it.
  textView->setEditable(false);
  EXPECT_FALSE(textView->isFirstResponder());
  EXPECT_FALSE(Keyboard::shared().typeText("x"));
}

}  // namespace
