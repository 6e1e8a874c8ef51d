/*
 * Routes SDL events to the shared application. Left-button events pass through MouseTouches, which
 * turns them into touch changes, and `send` delivers these; keys and text go straight to the first
 * responder, the motion source or the application. Window events drive the application's state,
 * guarded by the state it is in. The result is false only for quitting or closing, so the caller's
 * loop goes on after an event that means nothing here.
 */
#include "platform/shell/window_input.hpp"

#include "platform/motion/motion_manager.hpp"
#include "platform/shell/keyboard_input.hpp"
#include "platform/ui/application.hpp"

namespace platform {
namespace {

void send(const std::vector<TouchInput>& inputs) {
  // Lets callers pass on whatever MouseTouches returns, even nothing.
  if (!inputs.empty()) Application::sharedApplication().sendTouches(inputs);
}

void handleWindowEvent(const SDL_WindowEvent& e, MouseTouches& mouse) {
  Application& app = Application::sharedApplication();
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Cancelled before the state changes, so a held finger doesn't outlast the focus; its
      // release may never reach this window.
      send(mouse.cancel());
      if (app.applicationState() == ApplicationState::Active) app.resignActive();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Only from Inactive: in the background, focus alone changes nothing, and RESTORED or SHOWN
      // has to come first.
      if (app.applicationState() == ApplicationState::Inactive) app.becomeActive();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      send(mouse.cancel());
      // Minimising may report both events; the guard makes the second one harmless.
      if (app.applicationState() != ApplicationState::Background) app.enterBackground();
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      if (app.applicationState() == ApplicationState::Background) app.enterForeground();
      break;
    default: break;
  }
}

}  // namespace

bool WindowInput::handle(const SDL_Event& e, SDL_Keymod modifiers) {
  Application& app = Application::sharedApplication();
  switch (e.type) {
    case SDL_QUIT: return false;
    case SDL_WINDOWEVENT:
      // Closing is answered here because handleWindowEvent has no result to pass back.
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
      handleWindowEvent(e.window, mouse_);
      return true;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        // The modifiers count only at the press; moves and the release don't pass them on. At two
        // pixels to a point, x = 300 becomes 150.
        send(mouse_.press(toPoints(e.button.x, e.button.y), (modifiers & (KMOD_CTRL | KMOD_ALT)) != 0));
      }
      return true;
    case SDL_MOUSEMOTION: send(mouse_.move(toPoints(e.motion.x, e.motion.y))); return true;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) send(mouse_.release(toPoints(e.button.x, e.button.y)));
      return true;
    case SDL_TEXTINPUT: sendTextToFirstResponder(e.text.text); return true;
    case SDL_KEYDOWN:
      switch (e.key.keysym.sym) {
        case SDLK_BACKSPACE: sendDeleteBackwardToFirstResponder(); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: sendReturnToFirstResponder(); break;
        case SDLK_F1: app.sendMotionShake(); break;
        case SDLK_F2: app.receiveMemoryWarning(); break;
        // The arrow keys turn and tilt the device for the motion sensors' readers.
        case SDLK_LEFT: KeyboardMotionSource::pressOnShared(KeyboardMotionSource::Key::Left); break;
        case SDLK_RIGHT: KeyboardMotionSource::pressOnShared(KeyboardMotionSource::Key::Right); break;
        case SDLK_UP: KeyboardMotionSource::pressOnShared(KeyboardMotionSource::Key::Up); break;
        case SDLK_DOWN: KeyboardMotionSource::pressOnShared(KeyboardMotionSource::Key::Down); break;
        default: break;
      }
      return true;
    default: return true;
  }
}

}  // namespace platform
