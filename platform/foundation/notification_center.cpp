#include "platform/foundation/notification_center.hpp"

#include <atomic>
#include <exception>

#include "platform/foundation/log.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace platform {

struct NotificationCenter::Registration {
  const void* observer;
  std::string name;
  const void* sender;
  Handler handler;
  std::atomic<bool> active{true};  // cleared on removal, before the registration leaves the list

  bool matches(const Notification& n) const {
    return (name.empty() || name == n.name) && (sender == nullptr || sender == n.sender);
  }
};

NotificationCenter& NotificationCenter::defaultCenter() {
  static NeverDestroyed<NotificationCenter> center;
  return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::addObserver(const void* observer, std::string_view name, Handler handler,
                                     const void* sender) {
  if (!handler) return;
  auto registration = std::make_shared<Registration>();
  registration->observer = observer;
  registration->name = std::string(name);
  registration->sender = sender;
  registration->handler = std::move(handler);
  std::lock_guard lock(mutex_);
  registrations_.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(const void* observer) {
  std::lock_guard lock(mutex_);
  std::erase_if(registrations_, [&](const auto& r) {
    if (r->observer != observer) return false;
    r->active = false;
    return true;
  });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* sender) {
  std::lock_guard lock(mutex_);
  std::erase_if(registrations_, [&](const auto& r) {
    if (r->observer != observer || r->name != name || (sender != nullptr && r->sender != sender)) return false;
    r->active = false;
    return true;
  });
}

void NotificationCenter::post(std::string_view name, std::any object, Value userInfo, const void* sender) {
  post(Notification{std::string(name), std::move(object), std::move(userInfo), sender});
}

void NotificationCenter::post(const Notification& notification) {
  // Deliver to a snapshot taken outside the lock, so handlers may register, remove and post.
  std::vector<std::shared_ptr<Registration>> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& r : registrations_) {
      if (r->matches(notification)) matching.push_back(r);
    }
  }
  for (const auto& r : matching) {
    if (!r->active) continue;  // removed earlier in this delivery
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
  std::lock_guard lock(mutex_);
  return registrations_.size();
}

}  // namespace platform
