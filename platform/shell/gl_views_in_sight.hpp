#pragma once
// The GL views (the map, street view) in sight on the screen: in every window, neither they nor
// a view above them hidden or transparent. Main thread only.
#include <string_view>
#include <vector>

#include "platform/ui/opengl_view.hpp"

namespace platform {

std::vector<const OpenGLView*> glViewsInSight();

// The most `kind` ("tiles", "labels") that one of them drew in its last frame; 0 when none counts it.
int mostDrawnInSight(std::string_view kind);

}  // namespace platform
