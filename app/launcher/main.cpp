// vurnmap: the application's process entry. See platform/shell/shell_options.hpp for the options;
// the launcher adds its own, taken out before the shell reads the rest:
//
//   --gallery widgets   open the gallery of the shared controls over the first screen
//   --gallery open-platform   the open platform's screens: web sign-in, account page, head picture
//   --microphone FILE   record the voice search and the voice taxi order from a mono WAV file
//                       instead of the capture device (headless runs and tests replay an utterance)
//   --motion FILE       the device's attitude from a file (platform/motion/motion_manager.hpp);
//                       in a window the arrow keys turn the device instead
//   --contacts FILE     the address book: this vCard file instead of the setting's
//                       (resources/contacts/sample.vcf is a small one)
//
// (`--screen` already chooses the screen size, so the gallery has its own option.)
//
// One instance listens per user: "vurnmap URL" first offers the URL to the instance listening on
// the single-instance socket and exits when it took it; otherwise this process becomes the
// instance, opens the URL once launched and listens for the URLs of later ones. One instance runs
// on a sandbox (the shell's instance lock): a later start on it ends at once.
//
// An option whose file does not serve is refused before anything starts: one line naming the
// option and why, exit status 2.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/crash/analytics_crash_module.hpp"
#include "analytics/speed/analytics_speed_module.hpp"
#include "analytics/traffic/ana_net_flow_recorder.hpp"
#include "app/account/account_screens.hpp"
#include "app/launcher/gallery/open_platform_gallery_view_controller.hpp"
#include "app/launcher/gallery/widget_gallery_view_controller.hpp"
#include "app/launcher/nearby/nearby_wiring.hpp"
#include "app/launcher/route/route_link_plug.hpp"
#include "app/launcher/streetview/street_view_plug.hpp"
#include "app/launcher/taxi/taxi_wiring.hpp"
#include "app/locshare/location_share_plug.hpp"
#include "app/navigation/navigation_plug.hpp"
#include "app/settings/settings_screens.hpp"
#include "app/share/share_plug.hpp"
#include "app/shell/app_launch_url_receiver.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/common_query_parameters.hpp"
#include "app/shell/ri_zar_app_delegate.hpp"
#include "app/urls/shared_entry_link.hpp"
#include "app/urls/single_instance.hpp"
#include "deals/manager/gv_tuan_data_manager.hpp"
#include "deals/screens/deals_screens.hpp"
#include "map/view/gv_map_view.hpp"
#include "openplatform/oauth/corvath_oauth.hpp"
#include "openplatform/oauth/pz_web_window.hpp"
#include "platform/audio/wav_file.hpp"
#include "platform/contacts/address_book.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/motion/motion_manager.hpp"
#include "platform/security/crypto_library.hpp"
#include "platform/shell/application_main.hpp"
#include "platform/shell/shell_options.hpp"
#include "route/cards/transit/transit_route_cards.hpp"
#include "route/search/route_search_screens.hpp"
#include "search/busline/busline_screens.hpp"
#include "search/results/poi_search_result_screens.hpp"
#include "search/shuttle/zg_shuttle_plug.hpp"
#include "share/kx_api_share_sdk.hpp"
#include "share/kx_sdk_manager.hpp"
#include "stats/user_op_data_manager.hpp"
#include "voice/dialog/voice_search_presenter.hpp"
#include "voice/microphone_source.hpp"

// Address-checked builds: the leak check at exit does not follow the thread storage of libraries
// loaded at run time (the GL driver's), whose threads tear it down as they go; scanning it, the
// checker caught signal 11 now and then in runs that had passed. Our own thread-locals live in
// the static thread storage, which is still scanned. (The test programs set the same.)
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace {
// One line in the shell's list of options.
constexpr const char* kGalleryUsage =
    "  --gallery widgets     open the gallery of the shared controls over the first screen\n"
    "  --gallery open-platform  the open platform's screens (web sign-in, account page, head picture)\n"
    "  --microphone FILE     record voice searches and voice taxi orders from a mono WAV file\n"
    "  --motion FILE         turn the device as an attitude file says (street view's look-around)\n"
    "  --contacts FILE       the address book's vCard file\n";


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

namespace {

// The group-buy category tree asks through the statistics' configuration channel.
class StatisticsTuanConfigChannel final : public GVTuanConfigChannel {
 public:
  void getConfigData(GVConnectionItem& item) override { UserOpDataManager::sharedInstance()->getConfigData(item); }
  void parseConfigData(GVConnectionItem& item) override { UserOpDataManager::sharedInstance()->parseConfigData(&item); }
};

}  // namespace

int main(int argc, char** argv) {
  platform::keepCryptoLibraryForTheProcess();
  // Messages begin with the program's name, wherever it was started from.
  const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "vurnmap";
  const char* program = name.c_str();
  std::vector<char*> shellArguments;
  std::string gallery;
  auto refuse = [program](std::string_view option, std::string_view why) {
    return platform::refuseOption(program, option, why);
  };
  // Why a named file does not serve, with its name once.
  auto aboutFile = [](const char* file, const std::string& why) {
    return why.find(file) == std::string::npos ? std::string(file) + ": " + why : why;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const char* value = i + 1 < argc && *argv[i + 1] ? argv[i + 1] : nullptr;
    if (i > 0 && argument == "--gallery") {
      if (!value || !WidgetGalleryViewController::isGalleryName(value)) {
        return refuse("--gallery", "names a gallery: widgets, open-platform");
      }
      gallery = argv[++i];
      continue;
    }
    if (i > 0 && argument == "--microphone") {
      if (!value) return refuse("--microphone", "needs a WAV file");
      // Read now: a recording that will not play is said here, not at the first voice search.
      if (auto audio = platform::readWavFile(value); !audio.ok()) {
        return refuse("--microphone", aboutFile(value, audio.error().description));
      }
      setMicrophoneSource(platform::AudioInputSource::fromFile(argv[++i]));
      continue;
    }
    if (i > 0 && argument == "--contacts") {
      if (!value) return refuse("--contacts", "needs a vCard file");
      // (The setting's own file may be missing: an empty book. A file named here must be there.)
      if (std::error_code code; !std::filesystem::is_regular_file(value, code)) {
        return refuse("--contacts", aboutFile(value, "no such file"));
      }
      if (auto book = platform::AddressBook::loadFile(value); !book.ok()) {
        return refuse("--contacts", aboutFile(value, book.error().description));
      }
      // The setting names the book.
      std::error_code code;
      const auto path = std::filesystem::absolute(argv[++i], code);
      ::setenv(("VURN_SETTING_" + std::string(platform::kAddressBookFileSetting)).c_str(), path.c_str(), 1);
      platform::Settings::shared().reload();
      continue;
    }
    if (i > 0 && argument == "--motion") {
      if (!value) return refuse("--motion", "needs an attitude file");
      std::string error;
      auto motion = platform::ReplayedMotionSource::fromFile(value, &error);
      if (!motion) return refuse("--motion", aboutFile(value, error));
      platform::MotionManager::setSharedSource(std::move(motion));
      ++i;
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
      switch (offerToRunningInstance(program, path, parsed->launchURL)) {
        case Handover::Delivered:
          std::printf("%s: the running instance opens the link\n", program);
          return 0;
        case Handover::Refused: return 1;
        case Handover::NotHandedOver: break;
      }
    } else if (!path.ok()) {
      std::fprintf(stderr, "%s: not listening for launch URLs (%s)\n", program, path.error().description.c_str());
    }
    if (path.ok()) socketPath = *path;
  }

  shellArguments.push_back(nullptr);
  // The main screen's map fills the application's part of the screen and draws into two
  // framebuffers that take turns; the driver's code for its drawing is built ahead too, and so is
  // the context of the map's textures thread.
  platform::GLStartUpWork glStartUp{.framebufferDepth = GVMapView::kDrawableDepth,
                                    .framebufferCount = 2,
                                    .warmDrawing = &GVMapView::warmDriverStates,
                                    .sharingContext = true};
  return platform::applicationMain(static_cast<int>(shellArguments.size() - 1), shellArguments.data(), [gallery, socketPath] {
    plugSettingsScreens();
    // The SDK's crash module (key 3): the delegate's enable call switches crash capture on with it.
    AnalyticsCrashModule::registerModule();
    // The speed module (key 2) and the SDK's own traffic recorder, switched on by the SDK's start.
    AnalyticsSpeedModule::registerModule();
    AnaNetFlowRecorder::registerWithSDK();
    plugSharing();
    plugAccountScreens();
    plugLocationShare();
    // The open platform's sign-in returns and app-to-app requests go to its facade.
    AppLaunchURLReceiver::setOpenPlatformURLHandler([](const std::string& url) { return CorvathOAuth::HandleOpenURL(url); });
    plugVoiceSearch();
    plugCarNavigation();
    plugTaxiOrdering();
    registerRouteSearchScreens(commonQueryParameters);
    plugRouteLinks();
    registerTransitRouteCards();
    registerPOISearchResultScreens();
    plugBusLineScreens();
    plugShuttleScreens();
    BaseViewController::setTabScreenBuilder(TablebarIdRoute, makeRouteTabScreen);
    registerDealsScreens();
    GVTuanDataManager::setConfigChannel(std::make_shared<StatisticsTuanConfigChannel>());
    plugNearbyScreens();
    KXSDKManager::defaultManager().setShareSDK(std::make_shared<KXApiShareSDK>());
    // The map reads its data from the sandbox's copy and keeps its satellite tiles beside it.
    auto delegate = std::make_shared<RIZarAppDelegate>();
    // The web sign-in opens in the SDK's own web window.
    installPZWebWindow();
    if (gallery == "open-platform") {
      delegate->setInitialScreen(std::make_shared<OpenPlatformGalleryViewController>());
    } else if (WidgetGalleryViewController::isGalleryName(gallery)) {
      delegate->setInitialScreen(std::make_shared<WidgetGalleryViewController>());
    }
    delegate->setLaunchURLSocketPath(socketPath);
    plugStreetView(delegate);
    return delegate;
  }, std::move(glStartUp));
}
