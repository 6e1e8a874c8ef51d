#pragma once
// The one HTTP connection pool of the application. Callers describe a request as a
// GVConnectionItem and add it; the pool starts it at once (no queue, no limit, no retry), gathers
// the answer and tells the item's delegate on the main thread. The pool knows nothing of what a
// command code means; codes matter to addTask (which replaces a running item of the same code)
// and to the delegates' dispatch.
//
// Every finished answer is booked as received traffic with the data traffic meter (the offline-map
// manager), with an estimate of what offline data saved.
//
// Main thread only: items are added and cancelled there and their connections deliver to the
// main run loop (debug builds abort when add, cancel or remove is called from another thread).
// Delegates may add, cancel and remove items from inside their callbacks. A delegate keeps a
// GVScopedRequester so that its items are cancelled when it goes away.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/gv_connection_item.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace platform {
class URLConnection;
class URLResponse;
}  // namespace platform

// The header every pool request carries.
inline constexpr std::string_view kGVConnectionUserAgent = "DA Rod Irazoz";

class GVConnectionPool {
 public:
  static GVConnectionPool& defaultConnectionPool();

  GVConnectionPool();
  // Cancels whatever is still in flight.
  ~GVConnectionPool();
  GVConnectionPool(const GVConnectionPool&) = delete;
  GVConnectionPool& operator=(const GVConnectionPool&) = delete;

  // Cancels every running item of the same code (their delegates hear nothing; the items report
  // isCancelled()), then starts this one. Returns 0.
  int addTask(const std::shared_ptr<GVConnectionItem>& item);
  // Starts the item without cancelling anything. Returns 0.
  int addConcurrentTask(const std::shared_ptr<GVConnectionItem>& item);
  // Cancels every running item with this code.
  void cancelTask(int32_t cmd);
  // Cancels every running item whose delegate is this object.
  void removeTask(const GVConnectionItemDelegate* delegate);

  // The items in flight, in the order they were added.
  const std::vector<std::shared_ptr<GVConnectionItem>>& tasks() const { return tasks_; }

 private:
  class Relay;

  // Platform connection events, delivered by the relay.
  void connectionDidReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response);
  void connectionDidReceiveData(platform::URLConnection& connection, platform::ByteView data);
  void connectionDidFinishLoading(platform::URLConnection& connection);
  void connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error);

  std::shared_ptr<platform::URLConnection> connectionWithConnectionItem(const GVConnectionItem& item);
  std::shared_ptr<GVConnectionItem> findConnectionItem(const platform::URLConnection& connection) const;
  // Takes the item out of the list and lowers the activity count, before anyone is told.
  void retire(const std::shared_ptr<GVConnectionItem>& item);
  void notifyConnectionFinished(const std::shared_ptr<GVConnectionItem>& item);
  void notifyConnectionFailed(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error);
  // Stops an item whose answer outgrew its bound and tells its delegate of the failure.
  void failTooLarge(const std::shared_ptr<GVConnectionItem>& item);
  template <typename Matches>
  void cancelMatching(Matches matches);
  void bookTraffic(size_t bodyLength);

  std::vector<std::shared_ptr<GVConnectionItem>> tasks_;
  std::shared_ptr<Relay> relay_;
};
