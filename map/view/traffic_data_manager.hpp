#pragma once
// The real-time traffic feed: an operation on the map view's queue that wakes once a second and,
// every 180 seconds (or at once when forced, switched on or moved to another city), fetches the
// city's traffic from the route service, inflates it and hands it to the map. After a first
// (full) reply it asks only for what changed since that reply's stamp; every tenth update is a
// full one again. Time is the platform clock's, so tests drive the loop by hand.
//
// Thread-safety: the switches and accessors are safe on any thread; pass() and main() run on the
// loop's thread (tests call pass() on their own).
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "map/view/traffic_map_target.hpp"
#include "platform/foundation/data.hpp"
#include "platform/foundation/operation_queue.hpp"
#include "platform/foundation/work_in_flight.hpp"

class TrafficDataManager : public platform::Operation {
 public:
  static constexpr int kRefreshSeconds = 180;
  // Partial updates before the next request is a full one.
  static constexpr int kMaximumPartialRefreshes = 9;
  // A reply must be longer than this to hold any traffic.
  static constexpr size_t kMinimumReplyBytes = 10;
  static constexpr double kTimeoutSeconds = 30;

  static std::shared_ptr<TrafficDataManager> defaultManager();

  // The map the loop reads and feeds; not retained. The map view plugs itself in and clears it
  // before it goes away (clearing waits for a pass that is using it).
  void setMap(TrafficMapTarget* map);
  // The app's common query parameters ("&…"), appended to every request; none until set.
  void setCommonQueryParameters(std::function<std::string()> parameters);
  // Told after each fetch whether traffic arrived (false: no server, no answer, an empty or
  // unusable reply). Called on the loop's thread; the receiver hops to its own.
  void setFetchReport(std::function<void(bool arrived)> report);

  void setOn(bool on);
  bool on() const;
  void setForceUpdate(bool force);
  // The next fetch is a full one, at once.
  void reset();
  bool isAllRefresh() const;

  // Whether the engine's traffic city table holds the city the feed follows, taken afresh from the
  // map (as each pass does), so that a switch before the loop's first pass asks about the right
  // city. False without a map. Main thread.
  bool isCurrentCityHasTrafficData();

  std::optional<std::string> lastTimestamp() const;
  std::string cityName() const;
  int countdown() const;
  int partialRefreshTimes() const;

  // One pass of the loop. True when the loop should now sleep a second; false right after a fetch.
  bool pass();

 protected:
  void main() override;

 private:
  bool isDataValid(const platform::Data& data) const { return data.size() > kMinimumReplyBytes; }
  void updateCityName();
  // Runs `use` with the map under mapMutex_; false when there is none.
  bool withMap(const std::function<void(TrafficMapTarget&)>& use);
  void updatePartialRefreshTimes(const platform::Data& data);
  std::optional<platform::Data> fetch(const std::string& url);
  std::string requestURL() const;
  void sleepOneSecond();

  mutable std::mutex mutex_;
  // Held while the loop uses map_, so setMap(nullptr) waits for that call (never for a fetch).
  std::mutex mapMutex_;
  TrafficMapTarget* map_ = nullptr;
  std::function<std::string()> commonQueryParameters_;
  std::function<void(bool)> fetchReport_;
  bool on_ = false;
  bool forceUpdate_ = false;
  std::optional<std::string> lastTimestamp_;
  std::string cityName_;
  std::string lastCityName_;
  int countdown_ = 0;
  int partialRefreshTimes_ = 0;
  double startTimeStamp_ = 0;
  // The pass a hand-driven clock has made due (see sleepOneSecond).
  std::mutex dueMutex_;
  std::unique_ptr<platform::WorkInFlight> duePass_;
};
