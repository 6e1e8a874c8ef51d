// vurnmap: the application's process entry. See platform/shell/shell_options.hpp for the options.
#include <memory>

#include "app/launcher/demo/demo_app_delegate.hpp"
#include "platform/shell/application_main.hpp"

int main(int argc, char** argv) {
  return platform::applicationMain(argc, argv, [] { return std::make_shared<DemoAppDelegate>(); });
}
