#pragma once
// RIZarAppDelegate: the application delegate, alive for the whole process. Its launch brings up
// the file locations, the managers, the root navigation controller and the main map screen in a
// fixed order, and starts the reachability monitor whose changes keep the network flags. Its
// life-cycle handlers save on the way out, stop drawing, and restart and relocate on the way back.
// Every other subsystem reaches the main screen through it (sharedDelegate()->baseViewController()).
//
// Main thread only.
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/app_life_cycle_services.hpp"
#include "app/shell/base_view_controller.hpp"
#include "app/shell/kx_frame_ui_navigation_controller.hpp"
#include "platform/foundation/notification_center.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/ui/application.hpp"
#include "platform/ui/window.hpp"

class AdvSplashViewController;
class AppLaunchURLReceiver;
class IntroduceViewController;
class LaunchURLListener;
class UserOpDataManager;

inline constexpr std::string_view kKeySaveLocationState = "KKeySaveLocationState";
// The host the reachability monitor is made for (only recorded: reaching it means a route out).
inline constexpr std::string_view kReachabilityHostName = "www.corvath.example";

class RIZarAppDelegate : public platform::ApplicationDelegate {
 public:
  // The delegate of the shared application, when it is this class.
  static RIZarAppDelegate* sharedDelegate();

  // mapRoot: the map data folder with a trailing '/'; empty: the file manager's root in the
  // sandbox, where the launch copies the bundle's map data and the map keeps what it downloads.
  explicit RIZarAppDelegate(std::string mapRoot = {});
  ~RIZarAppDelegate() override;

  // A screen to push over the main screen at launch (the launcher's gallery).
  void setInitialScreen(std::shared_ptr<platform::ViewController> screen) { initialScreen_ = std::move(screen); }
  // Where the handlers act; the real objects unless set (tests).
  void setLifeCycleServices(std::shared_ptr<AppLifeCycleServices> services) { services_ = std::move(services); }
  // The main screen's archive; the user directory's "startup2.dat" unless set.
  void setArchivePath(std::filesystem::path path) { archivePath_ = std::move(path); }
  // The single-instance socket the launch listens on for the URLs of later processes
  // (app/urls/single_instance.hpp); without one (tests, a second instance) nothing listens.
  void setLaunchURLSocketPath(std::string path) { launchURLSocketPath_ = std::move(path); }

  bool applicationDidFinishLaunchingWithOptions(platform::Application& application,
                                                const platform::Value& launchOptions) override;
  void applicationWillResignActive(platform::Application& application) override;
  void applicationDidEnterBackground(platform::Application& application) override;
  void applicationWillEnterForeground(platform::Application& application) override;
  void applicationDidBecomeActive(platform::Application& application) override;
  void applicationWillTerminate(platform::Application& application) override;
  void applicationDidReceiveMemoryWarning(platform::Application& application) override {}
  // A launch URL: routed by its text to the main screen's entries; always handled.
  bool applicationOpenURL(platform::Application& application, const std::string& url,
                          const std::string& sourceApplication, const platform::Value& annotation) override;

  // Applies the monitor's status to the network flags.
  void updateReachabilityStatus(const platform::NetworkReachability& monitor);

  // The introduction pages on top of the window (the controller is made once), and away again.
  void showIntroduceView();
  void hideIntroduceView();
  void showAdvSplashView();
  void hideAdvSplashView();

  // Forwarders for subsystems that know only the delegate.
  void closeBaseViewOpenGLResource();
  void openBaseViewOpenGLResource();

  platform::Window* window() const { return window_.get(); }
  KXFrameUINavigationController* frameController() const { return frameController_.get(); }
  BaseViewController* baseViewController() const { return baseViewController_.get(); }
  bool stopAutomaticLocating() const { return stopAutomaticLocating_; }
  void setStopAutomaticLocating(bool stop) { stopAutomaticLocating_ = stop; }
  platform::NetworkReachability* hostReachability() const { return hostReachability_.get(); }
  AdvSplashViewController* advSplashViewController() const { return advSplashViewController_.get(); }
  IntroduceViewController* introduceViewController() const { return introduceViewController_.get(); }
  bool isListeningForLaunchURLs() const { return launchURLListener_ != nullptr; }

 private:
  void plugPlaceSearchServices();
  void plugOfflineMapServices(const std::shared_ptr<UserOpDataManager>& statistics);
  void plugWidgetServices();
  void listenForLaunchURLs();
  AppLifeCycleServices& services();

  std::string mapRoot_;
  std::filesystem::path archivePath_;
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<KXFrameUINavigationController> frameController_;
  std::shared_ptr<platform::NetworkReachability> hostReachability_;
  std::shared_ptr<AdvSplashViewController> advSplashViewController_;
  std::shared_ptr<IntroduceViewController> introduceViewController_;
  std::shared_ptr<BaseViewController> baseViewController_;
  std::shared_ptr<platform::ViewController> initialScreen_;
  std::shared_ptr<AppLifeCycleServices> services_;
  std::unique_ptr<AppLaunchURLReceiver> launchURLReceiver_;
  std::string launchURLSocketPath_;
  std::unique_ptr<LaunchURLListener> launchURLListener_;
  platform::ObserverToken reachabilityObserver_;
  bool stopAutomaticLocating_ = false;
};
