#pragma once
// Named notifications, delivered synchronously on the posting thread to every matching observer
// in the order they registered.
//
// An observer registers under its own address with a name (empty: every name), a handler, and
// optionally a sender to listen to (nullptr: any sender). Delivery is re-entrancy safe: an
// observer removed during a delivery, by the handler itself or another, is not called in the rest
// of that delivery; one added during a delivery is first called by the next post; a handler may
// post. An exception escaping a handler is logged and the other observers are still called.
//
// Thread-safety: any thread. A removal made on one thread cannot stop a handler another thread has
// already entered; observers used across threads capture a weak_ptr of what they touch.
#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"

namespace platform {

struct Notification {
  std::string name;
  std::any object;     // the payload: a Value, a std::shared_ptr of a record, or empty
  Value userInfo;      // an optional dictionary
  const void* sender = nullptr;  // the poster's address, matched against observers' sender filters
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  void addObserver(const void* observer, std::string_view name, Handler handler, const void* sender = nullptr);
  // Every registration of `observer`.
  void removeObserver(const void* observer);
  // The registrations of `observer` for `name` (and, when given, for `sender` only).
  void removeObserver(const void* observer, std::string_view name, const void* sender = nullptr);

  void post(std::string_view name, std::any object = {}, Value userInfo = {}, const void* sender = nullptr);
  void post(const Notification& notification);

  // Registrations held, for tests.
  size_t observerCount() const;

 private:
  struct Registration;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace platform
