// vurnmap: the application's process entry. See platform/shell/shell_options.hpp for the options;
// the launcher adds its own, taken out before the shell reads the rest:
//
//   --gallery widgets   open the gallery of the shared controls over the first screen
//
// (`--screen` already chooses the screen size, so the gallery has its own option.)
//
// One instance runs per user: "vurnmap URL" first offers the URL to the instance listening on
// the single-instance socket and exits when it took it; otherwise this process becomes the
// instance, opens the URL once launched and listens for the URLs of later ones.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "app/urls/shared_entry_link.hpp"
#include "app/urls/single_instance.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/shell/application_main.hpp"
#include "platform/shell/shell_options.hpp"

namespace {
// One line in the shell's list of options.
constexpr const char* kGalleryUsage = "  --gallery widgets     open the gallery of the shared controls over the first screen\n";

enum class Handover { Delivered, Refused, NotHandedOver };

// Offers the command line's URL to a running instance.
Handover offerToRunningInstance(const char* program, const platform::Result<std::string>& socketPath,
                                const std::string& url) {
  if (!socketPath.ok()) {
    std::fprintf(stderr, "%s: cannot look for a running instance (%s); starting a new one\n", program,
                 socketPath.error().description.c_str());
    return Handover::NotHandedOver;
  }
  switch (forwardLaunchURL(*socketPath, url)) {
    case ForwardResult::Delivered: return Handover::Delivered;
    case ForwardResult::Refused:
      std::fprintf(stderr,
                   "%s: the running instance refused the URL: it opens only links of its schemes that it can read, "
                   "of at most %zu bytes of UTF-8\n",
                   program, kMaxLaunchURLLength);
      return Handover::Refused;
    case ForwardResult::NoInstance: break;
  }
  return Handover::NotHandedOver;
}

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

  // The shell reads the options again (and reports their faults); here only the URL matters.
  const std::vector<std::string> options(shellArguments.begin() + (shellArguments.empty() ? 0 : 1), shellArguments.end());
  const auto parsed = platform::parseShellOptions(options, platform::environmentHasDisplay());
  std::string socketPath;
  if (parsed.ok() && !parsed->helpRequested) {
    const auto path = singleInstanceSocketPath();
    if (!parsed->launchURL.empty()) {
      switch (offerToRunningInstance(argv[0], path, parsed->launchURL)) {
        case Handover::Delivered: return 0;
        case Handover::Refused: return 1;
        case Handover::NotHandedOver: break;
      }
    } else if (!path.ok()) {
      std::fprintf(stderr, "%s: not listening for launch URLs (%s)\n", argv[0], path.error().description.c_str());
    }
    if (path.ok()) socketPath = *path;
  }

  shellArguments.push_back(nullptr);
  return platform::applicationMain(static_cast<int>(shellArguments.size() - 1), shellArguments.data(), [gallery, socketPath] {
    auto delegate =
        std::make_shared<RIZarAppDelegate>((platform::Bundle::main().resourcePath() / "map").string() + "/");
    if (WidgetGalleryViewController::isGalleryName(gallery)) {
      delegate->setInitialScreen(std::make_shared<WidgetGalleryViewController>());
    }
    delegate->setLaunchURLSocketPath(socketPath);
    return delegate;
  });
}
