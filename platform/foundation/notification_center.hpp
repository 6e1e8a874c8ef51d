#pragma once
// Named notifications, delivered synchronously on the posting thread to every matching observer
// in the order they registered.
//
// An observer registers with a name (empty: every name), a handler, and optionally a sender to
// listen to (nullptr: any sender). New code keeps the ObserverToken that addObserver returns,
// as a member of what the handler touches: the registration ends when the token goes away, so
// no handler outlives its owner. Registrations keyed by the observer's address stay for the
// code that removes them with removeObserver(observer) in its destructor.
//
// An observer that touches the UI registers with addMainThreadObserver: a post from another
// thread that would reach it fails loudly in debug builds (see main_thread.hpp) instead of
// running UI code on a worker.
//
// Delivery is re-entrancy safe: an observer removed during a delivery, by the handler itself or
// another, is not called in the rest of that delivery; one added during a delivery is first
// called by the next post; a handler may post. An exception escaping a handler is logged and the
// other observers are still called.
//
// Thread-safety: any thread. A removal made on one thread cannot stop a handler another thread has
// already entered; observers used across threads capture a weak_ptr of what they touch.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.hpp"

namespace platform {

namespace detail {
struct ObserverRegistry;
struct ObserverRegistration;
}  // namespace detail

// One registration in a NotificationCenter, removed when the token is destroyed, reset or
// assigned over. Move-only; may outlive its centre (it then does nothing). Any thread.
class [[nodiscard]] ObserverToken {
 public:
  ObserverToken() = default;
  ~ObserverToken() { remove(); }
  ObserverToken(ObserverToken&& other) noexcept = default;
  ObserverToken& operator=(ObserverToken&& other) noexcept;
  ObserverToken(const ObserverToken&) = delete;
  ObserverToken& operator=(const ObserverToken&) = delete;

  // Ends the registration now; the handler is not called again, even later in a delivery
  // already in progress on this thread. Does nothing the second time.
  void remove();
  // True until the token ends the registration or its centre goes away. (Token registrations
  // have no key, so removeObserver never reaches them.)
  bool isRegistered() const;

 private:
  friend class NotificationCenter;
  ObserverToken(std::weak_ptr<detail::ObserverRegistry> registry, std::weak_ptr<detail::ObserverRegistration> registration)
      : registry_(std::move(registry)), registration_(std::move(registration)) {}

  std::weak_ptr<detail::ObserverRegistry> registry_;
  std::weak_ptr<detail::ObserverRegistration> registration_;
};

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

  // The registration lasts as long as the token.
  ObserverToken addObserver(std::string_view name, Handler handler, const void* sender = nullptr);
  // Like addObserver, for handlers that touch the UI: delivering to it from any thread but the
  // main thread aborts in debug builds with a message naming the notification.
  ObserverToken addMainThreadObserver(std::string_view name, Handler handler, const void* sender = nullptr);
  // A registration keyed by the observer's address, which removes it with removeObserver.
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
  std::shared_ptr<detail::ObserverRegistration> add(const void* observer, std::string_view name, Handler handler,
                                                    const void* sender, bool mainThreadOnly);
  ObserverToken tokenFor(const std::shared_ptr<detail::ObserverRegistration>& registration) const;

  std::shared_ptr<detail::ObserverRegistry> registry_;
};

}  // namespace platform
