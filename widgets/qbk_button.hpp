#pragma once
// List-button backgrounds for plain buttons: the top, middle, bottom and single pieces of a
// grouped list ("info_button_list_up.png" …), resizable around their middle point, with or
// without a pressed look; and the image-above-title arrangement. Main thread only.
#include <string_view>

#include "platform/ui/button.hpp"

class QBKButton {
 public:
  // The normal background, and the pressed one unless both names are equal (then the pressed
  // state shows the normal one). `buttonType` (0 top … 3 single) does not change the result.
  static void makeButtonBK(platform::Button& button, std::string_view imageName, std::string_view highlightedImageName,
                           int buttonType);
  static void makeTopButtonBk(platform::Button& button, bool withEvent);
  static void makeMidVerButtonBk(platform::Button& button, bool withEvent);
  static void makeBottomButtonBk(platform::Button& button, bool withEvent);
  static void makeSingleVerButtonBk(platform::Button& button, bool withEvent);
  static void makeTopButtonBkNoEvent(platform::Button& button) { makeTopButtonBk(button, false); }
  static void makeMidVerButtonBkNoEvent(platform::Button& button) { makeMidVerButtonBk(button, false); }
  static void makeBottomButtonBkNoEvent(platform::Button& button) { makeBottomButtonBk(button, false); }
  // Puts the title under the current image.
  static void makeImageTitleAdjust(platform::Button& button);
};
