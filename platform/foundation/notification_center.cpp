/*
 * Delivers notifications to registered handlers, synchronously and on the posting thread. The
 * center owns a registry of shared registrations guarded by one mutex; tokens refer to both
 * weakly, so a token may outlive its center. post() copies the matching registrations under the
 * lock and calls their handlers after releasing it. Removal clears a registration's active flag as
 * well as its place in the list, which is how a delivery already under way learns of it.
 */
#include "platform/foundation/notification_center.hpp"

#include <atomic>
#include <exception>
#include <mutex>

#include "platform/foundation/log.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace platform {

struct detail::ObserverRegistration {
  const void* observer;
  std::string name;
  const void* sender;
  NotificationCenter::Handler handler;
  bool mainThreadOnly = false;
  std::atomic<bool> active{true};  // cleared on removal, before the registration leaves the list

  // An empty name matches every notification and a null sender matches every sender; both
  // conditions must hold.
  bool matches(const Notification& n) const {
    return (name.empty() || name == n.name) && (sender == nullptr || sender == n.sender);
  }
};

struct detail::ObserverRegistry {
  std::mutex mutex;
  std::vector<std::shared_ptr<ObserverRegistration>> registrations;

  template <typename Matches>
  void removeIf(Matches matches) {
    std::lock_guard lock(mutex);
    // The flag is cleared under the lock, before the entry goes, because a snapshot in post() may
    // still hold the registration.
    std::erase_if(registrations, [&](const auto& r) {
      if (!matches(*r)) return false;
      r->active = false;
      return true;
    });
  }
};

// ---- ObserverToken ----

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
  if (this != &other) {
    // Drops the registration held so far; overwriting the weak pointers alone would leave it
    // active with no token to remove it.
    remove();
    registry_ = std::move(other.registry_);
    registration_ = std::move(other.registration_);
  }
  return *this;
}

// Both pointers are reset up front, so a second call does nothing. The flag is cleared even when
// the registry is already gone. A handler that is already running is not waited for.
void ObserverToken::remove() {
  auto registration = registration_.lock();
  registration_.reset();
  auto registry = registry_.lock();
  registry_.reset();
  if (!registration) return;
  registration->active = false;
  // Compares addresses, so another registration with the same name and sender stays.
  if (registry) registry->removeIf([&](const auto& r) { return &r == registration.get(); });
}

bool ObserverToken::isRegistered() const {
  auto registration = registration_.lock();
  return registration && registration->active && !registry_.expired();
}

// ---- NotificationCenter ----

NotificationCenter& NotificationCenter::defaultCenter() {
  static NeverDestroyed<NotificationCenter> center;
  return *center;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<detail::ObserverRegistry>()) {}
NotificationCenter::~NotificationCenter() = default;

std::shared_ptr<detail::ObserverRegistration> NotificationCenter::add(const void* observer, std::string_view name,
                                                                      Handler handler, const void* sender,
                                                                      bool mainThreadOnly) {
  // An empty handler registers nothing, and tokenFor() turns the null result into an empty token.
  if (!handler) return nullptr;
  auto registration = std::make_shared<detail::ObserverRegistration>();
  registration->observer = observer;
  registration->name = std::string(name);
  registration->sender = sender;
  registration->handler = std::move(handler);
  registration->mainThreadOnly = mainThreadOnly;
  // The registration is filled in before the lock is taken, so other threads see it only when
  // complete.
  std::lock_guard lock(registry_->mutex);
  registry_->registrations.push_back(registration);
  return registration;
}

ObserverToken NotificationCenter::tokenFor(const std::shared_ptr<detail::ObserverRegistration>& registration) const {
  if (!registration) return {};
  return ObserverToken(registry_, registration);
}

ObserverToken NotificationCenter::addObserver(std::string_view name, Handler handler, const void* sender) {
  return tokenFor(add(nullptr, name, std::move(handler), sender, false));
}

ObserverToken NotificationCenter::addMainThreadObserver(std::string_view name, Handler handler, const void* sender) {
  return tokenFor(add(nullptr, name, std::move(handler), sender, true));
}

void NotificationCenter::addObserver(const void* observer, std::string_view name, Handler handler,
                                     const void* sender) {
  add(observer, name, std::move(handler), sender, false);
}

void NotificationCenter::removeObserver(const void* observer) {
  if (!observer) return;  // token registrations have no key
  registry_->removeIf([&](const auto& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* sender) {
  if (!observer) return;
  registry_->removeIf([&](const auto& r) {
    // The name must be equal here; an empty one is no wildcard and removes only registrations made
    // with an empty name. A null sender does match registrations for any sender.
    return r.observer == observer && r.name == name && (sender == nullptr || r.sender == sender);
  });
}

void NotificationCenter::post(std::string_view name, std::any object, Value userInfo, const void* sender) {
  post(Notification{std::string(name), std::move(object), std::move(userInfo), sender});
}

void NotificationCenter::post(const Notification& notification) {
  // Deliver to a snapshot taken outside the lock, so handlers may register, remove and post.
  std::vector<std::shared_ptr<detail::ObserverRegistration>> matching;
  {
    std::lock_guard lock(registry_->mutex);
    for (const auto& r : registry_->registrations) {
      if (r->matches(notification)) matching.push_back(r);
    }
  }
  for (const auto& r : matching) {
    if (!r->active) continue;  // removed earlier in this delivery
    // Tested for each observer just before its call, so handlers earlier in the snapshot have
    // already run when this aborts.
    if (kMainThreadChecks && r->mainThreadOnly && !detail::isOnMainThread()) {
      detail::failOffMainThread("NotificationCenter::post(\"" + notification.name + "\") to a main-thread observer");
    }
    // Exceptions are caught per handler, so one that throws is logged and the remaining observers
    // are still called.
    try {
      r->handler(notification);
    } catch (const std::exception& e) {
      log(LogLevel::Error, "NotificationCenter", "observer of " + notification.name + " threw: " + e.what());
    } catch (...) {
      log(LogLevel::Error, "NotificationCenter", "observer of " + notification.name + " threw a non-standard exception");
    }
  }
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(registry_->mutex);
  return registry_->registrations.size();
}

}  // namespace platform
