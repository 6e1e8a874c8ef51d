// vurnmap: the application's process entry. See platform/shell/shell_options.hpp for the options;
// the launcher adds its own, taken out before the shell reads the rest:
//
//   --gallery widgets   open the gallery of the shared controls over the first screen
//
// (`--screen` already chooses the screen size, so the gallery has its own option.)
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/shell/application_main.hpp"

namespace {
// One line in the shell's list of options.
constexpr const char* kGalleryUsage = "  --gallery widgets     open the gallery of the shared controls over the first screen\n";
}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> shellArguments;
  std::string gallery;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (i > 0 && argument == "--gallery") {
      if (i + 1 >= argc || !WidgetGalleryViewController::isGalleryName(argv[i + 1])) {
        std::fprintf(stderr, "%s: --gallery names a gallery: widgets\n", argv[0]);
        return 2;
      }
      gallery = argv[++i];
      continue;
    }
    if (argument == "--help" || argument == "-h") std::atexit([] { std::fputs(kGalleryUsage, stdout); });
    shellArguments.push_back(argv[i]);
  }
  shellArguments.push_back(nullptr);
  return platform::applicationMain(static_cast<int>(shellArguments.size() - 1), shellArguments.data(), [gallery] {
    auto delegate =
        std::make_shared<RIZarAppDelegate>((platform::Bundle::main().resourcePath() / "map").string() + "/");
    if (WidgetGalleryViewController::isGalleryName(gallery)) {
      delegate->setInitialScreen(std::make_shared<WidgetGalleryViewController>());
    }
    return delegate;
  });
}
