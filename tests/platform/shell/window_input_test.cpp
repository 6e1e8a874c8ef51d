// The window's events as the application sees them, with SDL events made by hand (no display).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.hpp"
#include "platform/shell/window_input.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/key_input.hpp"
#include "platform/ui/keyboard.hpp"
#include "platform/ui/pinch_gesture_recognizer.hpp"
#include "platform/ui/screen.hpp"
#include "platform/ui/view_controller.hpp"
#include "platform/ui/window.hpp"
#include "tests/platform/shell/typing_view.hpp"

namespace platform {
namespace {

using Field = shelltest::TypingView<KeyInput>;

// A text input, as text fields are: the keyboard reaches it and it hears its return key.
class SearchBox : public shelltest::TypingView<TextInput> {
 public:
  using TypingView::TypingView;
  // Only counts, and leaves the text alone, so a test can tell a return key heard from a line
  // break typed.
  void returnKeyPressed() override { ++searches; }
  int searches = 0;
};

// The application under test: it builds one screen with a button, a pinch area and a text field,
// and notes what reaches them and which life-cycle calls come, in order.
class Recorder : public ApplicationDelegate {
 public:
  // The three views do not overlap: the button ends at y 84, the pinch area covers 200 to 500 and
  // the field starts at 520. A touch therefore belongs to one of them at most.
  bool applicationDidFinishLaunchingWithOptions(Application&, const Value&) override {
    window = std::make_shared<Window>();
    auto controller = std::make_shared<ViewController>();
    controller->setView(std::make_shared<View>(Rect(0, 0, 320, 568)));
    button = std::make_shared<Button>(Rect(20, 40, 200, 44));
    button->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { ++taps; });
    controller->view()->addSubview(button);
    auto area = std::make_shared<View>(Rect(0, 200, 320, 300));
    auto pinch = std::make_shared<PinchGestureRecognizer>();
    // The cast holds because this action is added to the pinch recognizer alone. The last scale
    // reported is the one kept.
    pinch->addTarget(this, [this](GestureRecognizer& r) { scale = static_cast<PinchGestureRecognizer&>(r).scale(); });
    area->addGestureRecognizer(pinch);
    controller->view()->addSubview(area);
    field = std::make_shared<Field>(Rect(0, 520, 320, 40));
    controller->view()->addSubview(field);
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    // The field takes the focus once its window is key and visible, so typed keys have somewhere
    // to go from the start.
    field->becomeFirstResponder();
    return true;
  }
  void applicationWillResignActive(Application&) override { events.push_back("resign"); }
  void applicationDidBecomeActive(Application&) override { events.push_back("active"); }
  void applicationDidEnterBackground(Application&) override { events.push_back("background"); }
  void applicationWillEnterForeground(Application&) override { events.push_back("foreground"); }
  void applicationDidReceiveMemoryWarning(Application&) override { events.push_back("memory"); }

  std::shared_ptr<Window> window;
  std::shared_ptr<Button> button;
  std::shared_ptr<Field> field;
  int taps = 0;
  double scale = 1;
  std::vector<std::string> events;
};

// SDL_Event is a union, and motion and button events keep their position in different members, so
// the type decides which one is filled in. Positions are in pixels.
SDL_Event mouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}
SDL_Event windowEvent(Uint8 which) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = which;
  return e;
}
SDL_Event key(SDL_Keycode sym) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  return e;
}
SDL_Event text(const char* typed) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event holds its text in a fixed array; the copy is cut to fit and always ends in a zero.
  SDL_strlcpy(e.text.text, typed, sizeof e.text.text);
  return e;
}

class WindowInputTest : public ::testing::Test {
 protected:
  // The application and the screen are shared by the whole process, so each test starts by
  // resetting them. The screen gets its size before the launch, as the delegate builds its window
  // during it.
  void SetUp() override {
    Application::sharedApplication().resetForTesting();
    Screen::mainScreen().setBounds(Rect(0, 0, 320, 568));
    Screen::mainScreen().setScale(2);
    Application::sharedApplication().setDelegate(app_);
    ASSERT_TRUE(Application::sharedApplication().launch());
    Application::sharedApplication().becomeActive();
    // Lets work queued by the launch finish before a test sends its first event.
    RunLoop::main().runUntilIdle();
  }
  void TearDown() override {
    // The keyboard is shared as well, and would otherwise carry its state into the next test.
    Keyboard::shared().resetForTesting();
    // The delegate is taken off the application before the test lets go of it.
    Application::sharedApplication().setDelegate(nullptr);
    app_.reset();
    Application::sharedApplication().resetForTesting();
  }
  // Handles one event, then runs the loop until idle so that its effects are there when the test
  // looks. The result is false once the event asks the program to stop.
  bool feed(const SDL_Event& e, SDL_Keymod modifiers = KMOD_NONE) {
    const bool goOn = input_.handle(e, modifiers);
    RunLoop::main().runUntilIdle();
    return goOn;
  }

  std::shared_ptr<Recorder> app_ = std::make_shared<Recorder>();
  // The centre of the 320 by 568 screen in points, and the 2 pixels that make up a point.
  WindowInput input_{{160, 284}, 2};
};

TEST_F(WindowInputTest, MouseClickInPixelsTapsTheButtonInPoints) {
  feed(mouse(SDL_MOUSEBUTTONDOWN, 200, 120));  // (100, 60) in points
  feed(mouse(SDL_MOUSEBUTTONUP, 200, 120));
  EXPECT_EQ(app_->taps, 1);
  feed(mouse(SDL_MOUSEMOTION, 10, 10));  // moving with no button down is not a touch
  // Pixel 600 is point 300, right of the button's edge at 220.
  feed(mouse(SDL_MOUSEBUTTONDOWN, 600, 120));  // outside the button
  feed(mouse(SDL_MOUSEBUTTONUP, 600, 120));
  EXPECT_EQ(app_->taps, 1);
}

TEST_F(WindowInputTest, ControlDragAwayFromTheCentrePinches) {
  // The pointer 20 points right of the centre (160, 284); its mirror 20 points left.
  feed(mouse(SDL_MOUSEBUTTONDOWN, 360, 568), KMOD_LCTRL);
  // Goes from 180 to 220 points in steps of 5, so the pointer ends 60 points from the centre where
  // it began at 20. The mirrored finger does the same, and the scale is 120 / 40 = 3.
  for (int x = 370; x <= 440; x += 10) feed(mouse(SDL_MOUSEMOTION, x, 568), KMOD_LCTRL);
  feed(mouse(SDL_MOUSEBUTTONUP, 440, 568));
  EXPECT_NEAR(app_->scale, 60.0 / 20.0, 0.05);
  // The drag runs at y 284, inside the pinch area and well below the button.
  EXPECT_EQ(app_->taps, 0);
}

TEST_F(WindowInputTest, KeysFocusAndMinimisingReachTheApplication) {
  feed(text("路"));
  feed(text("ab"));
  // The field deletes a single byte, so the character removed here has to be a one-byte one: the b
  // goes and the Chinese character stays whole.
  feed(key(SDLK_BACKSPACE));
  feed(key(SDLK_RETURN));
  // A field that only takes keys gets the return key as a line break in its text.
  EXPECT_EQ(app_->field->text, "路a\n");

  // Drops what the launch and SetUp's becomeActive recorded, so the list below starts with the
  // lost focus.
  app_->events.clear();
  feed(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_EQ(Application::sharedApplication().applicationState(), ApplicationState::Inactive);
  feed(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  // Minimising an active window gives two calls, resign and then background; restoring it gives
  // foreground and then active.
  feed(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
  EXPECT_EQ(Application::sharedApplication().applicationState(), ApplicationState::Background);
  feed(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));  // no effect while in the background
  feed(windowEvent(SDL_WINDOWEVENT_RESTORED));
  EXPECT_EQ(Application::sharedApplication().applicationState(), ApplicationState::Active);
  // F2 stands for a memory warning, the last entry in the list.
  feed(key(SDLK_F2));
  EXPECT_EQ(app_->events, (std::vector<std::string>{"resign", "active", "resign", "background", "foreground",
                                                    "active", "memory"}));

  // Closing the window and SDL's own quit event both end the loop.
  EXPECT_FALSE(feed(windowEvent(SDL_WINDOWEVENT_CLOSE)));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(feed(quit));
}

TEST_F(WindowInputTest, TextInputsHearTheirReturnKeyThroughTheKeyboard) {
  auto box = std::make_shared<SearchBox>(Rect(0, 0, 320, 40));
  app_->window->rootViewController()->view()->addSubview(box);
  // Takes the focus over from the field that got it at launch; the last check below relies on
  // this.
  ASSERT_TRUE(box->becomeFirstResponder());
  feed(text("beijing"));
  feed(key(SDLK_BACKSPACE));
  feed(key(SDLK_RETURN));
  // Unlike the plain field, a text input gets no line break: its return key arrives as a call,
  // counted in searches.
  EXPECT_EQ(box->text, "beijin");
  EXPECT_EQ(box->searches, 1);
  EXPECT_TRUE(app_->field->text.empty());
}

}  // namespace
}  // namespace platform
