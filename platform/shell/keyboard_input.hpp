#pragma once
// Typed text on its way to the first responder: through the keyboard (text fields and views,
// which then also hear their return key as such), or straight to any other responder that takes
// keys. Main thread only.
#include <string_view>

namespace platform {

// False when nothing that takes text is first responder.
bool sendTextToFirstResponder(std::string_view text);
bool sendDeleteBackwardToFirstResponder();
// The return key: a text input's own return handling, a line break for other key takers.
bool sendReturnToFirstResponder();

}  // namespace platform
