#pragma once
// The process entry of the application: reads the launcher's options (shell_options.hpp), sets up
// the settings file, the sandbox and the screen, makes the application delegate and runs the
// application in a window or headless. Returns the exit status: 0, 1 when the run failed, 2 for
// bad options. Main thread only.
#include <functional>
#include <memory>

#include "platform/gl/gl_display_start.hpp"
#include "platform/ui/application.hpp"

namespace platform {

using ApplicationDelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// `glStartUp` is what the GL start-up thread prepares for the first GL view, beside the display
// and the first context; its framebuffers, when it asks for any, have the screen's size in pixels.
int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate,
                    GLStartUpWork glStartUp = {});

}  // namespace platform
