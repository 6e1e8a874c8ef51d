#pragma once
// Network reachability: whether the machine can reach a network now, and over what kind of link,
// read from its interfaces. A monitor answers its current status at any time; once its notifier
// is started it posts NetworkReachabilityChangedNotification on the main thread, with itself
// (a std::shared_ptr<NetworkReachability>) as the object and as the sender, whenever its status
// changes.
//
// Kinds of link: a wireless interface counts as Wi-Fi, and so does a wired one (on a desktop it is
// the unmetered link the phone's Wi-Fi stands for); a mobile-broadband or point-to-point link
// (wwan*, wwp*, rmnet*, ppp*) counts as cellular. An interface counts when it is up, running and
// holds an address that is neither loopback nor link-local.
//
// The status may be forced, for tests with setForcedStatus and for a whole installation with the
// setting "NetworkReachabilityStatus" ("none", "wifi" or "cellular"); the forced status wins over
// the interfaces.
//
// Thread-safety: status reads from any thread; startNotifier, stopNotifier and setForcedStatus on
// the main thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct ifaddrs;

namespace platform {

enum NetworkStatus : int {
  NotReachable = 0,
  ReachableViaWiFi = 1,
  ReachableViaWWAN = 2,
};

inline constexpr std::string_view kNetworkReachabilityChangedNotification = "NetworkReachabilityChangedNotification";
inline constexpr std::string_view kNetworkReachabilityStatusSetting = "NetworkReachabilityStatus";

// What the machine's interfaces offer, before any forcing.
struct InterfaceSurvey {
  bool wifi = false;
  bool cellular = false;
};
InterfaceSurvey surveyInterfaces();
// The same for a list as getifaddrs returns it.
InterfaceSurvey surveyInterfaceList(const ::ifaddrs* list);

class NetworkReachability : public std::enable_shared_from_this<NetworkReachability> {
 public:
  enum class Scope { Internet, LocalWiFi, Host };

  // The host is only recorded: as on the phone, reaching a host means having a route out.
  static std::shared_ptr<NetworkReachability> reachabilityWithHostName(std::string_view hostName);
  static std::shared_ptr<NetworkReachability> reachabilityForInternetConnection();
  // Reachable only over Wi-Fi; a cellular link answers NotReachable.
  static std::shared_ptr<NetworkReachability> reachabilityForLocalWiFi();

  explicit NetworkReachability(Scope scope, std::string hostName = {});
  ~NetworkReachability();
  NetworkReachability(const NetworkReachability&) = delete;
  NetworkReachability& operator=(const NetworkReachability&) = delete;

  NetworkStatus currentReachabilityStatus() const;
  bool isReachable() const { return currentReachabilityStatus() != NotReachable; }
  // Nothing here needs a connection made first (no on-demand dial-up).
  bool connectionRequired() const { return false; }
  Scope scope() const { return scope_; }
  const std::string& hostName() const { return hostName_; }

  // Starts watching the interfaces; true when watching works (or the status is forced).
  bool startNotifier();
  void stopNotifier();

  // Forces every monitor's status (nothing: back to the setting or the interfaces), posting the
  // change notification for each started monitor whose status changed.
  static void setForcedStatus(std::optional<NetworkStatus> status);
  // Makes started monitors look at the interfaces again now (the watcher does it on its own).
  static void refreshAll();

 private:
  friend struct ReachabilityWatcher;
  NetworkStatus statusFrom(const InterfaceSurvey& survey) const;
  void checkForChange();

  const Scope scope_;
  const std::string hostName_;
  bool notifying_ = false;
  std::optional<NetworkStatus> lastStatus_;
};

}  // namespace platform
