/*
 * Runs HTTP requests for connection items and reports how they end. addTask or addConcurrentTask
 * lists an item in tasks_ and opens its connection with relay_ as the delegate; the relay hands
 * events back, and the pool finds the item by the connection's address. An item leaves tasks_
 * through retire, which also balances the activity count, before its delegate hears the outcome.
 * Events whose connection matches no listed item are dropped, which is what keeps retired items
 * silent.
 */
#include "core/gv_connection_pool.hpp"

#include <algorithm>
#include <random>

#include "core/data_traffic_meter.hpp"
#include "core/net_state.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/net/url_connection.hpp"

// Forwards the platform connection's events to the pool. Holds the pool by address: the pool
// cancels every connection it started before it goes away, and a cancelled connection delivers
// nothing more.
class GVConnectionPool::Relay final : public platform::URLConnectionDelegate {
 public:
  explicit Relay(GVConnectionPool& pool) : pool_(pool) {}
  void connectionDidReceiveResponse(platform::URLConnection& c, const platform::URLResponse& r) override {
    pool_.connectionDidReceiveResponse(c, r);
  }
  void connectionDidReceiveData(platform::URLConnection& c, platform::ByteView data) override {
    pool_.connectionDidReceiveData(c, data);
  }
  void connectionDidFinishLoading(platform::URLConnection& c) override { pool_.connectionDidFinishLoading(c); }
  void connectionDidFailWithError(platform::URLConnection& c, const platform::Error& e) override {
    pool_.connectionDidFailWithError(c, e);
  }

 private:
  GVConnectionPool& pool_;
};

namespace {

// Runs a delegate call on the main thread and waits for it.
void onMainThread(const std::function<void()>& fn) {
  if (platform::RunLoop::isMainThread()) {
    fn();
  } else {
    // The wait is essential: the callers' lambdas capture local variables by reference, and these
    // must still exist when the call runs.
    platform::performOnMainThread(fn, true);
  }
}

uint32_t randomTrafficFactorSeed() {
  // One generator per thread, seeded once, so drawing a number needs no lock.
  static thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<uint32_t>(generator());
}

}  // namespace

GVConnectionPool& GVConnectionPool::defaultConnectionPool() {
  static platform::NeverDestroyed<GVConnectionPool> pool;
  return *pool;
}

GVConnectionPool::GVConnectionPool() : relay_(std::make_shared<Relay>(*this)) {}

GVConnectionPool::~GVConnectionPool() {
  cancelMatching([](const GVConnectionItem&) { return true; });
}

int GVConnectionPool::addTask(const std::shared_ptr<GVConnectionItem>& item) {
  platform::assertMainThread("GVConnectionPool::addTask");
  if (!item) return 0;
  // Must come before the new item is listed, since cancelTask would otherwise match it by its own
  // code.
  cancelTask(item->cmd());
  return addConcurrentTask(item);
}

int GVConnectionPool::addConcurrentTask(const std::shared_ptr<GVConnectionItem>& item) {
  platform::assertMainThread("GVConnectionPool::addConcurrentTask");
  // An item already in flight is refused, otherwise it would be listed twice and its first
  // connection lost from view.
  if (!item || item->isRunning()) return 0;
  // Paired with NetStateEndActivity in retire; each listed item accounts for exactly one begin.
  NetStateBeginActivity();
  item->setState(GVConnectionItem::State::Running);
  // Clears the status and body of an earlier run, so an item that is added again does not append
  // to its old answer.
  item->setStatusCode(0);
  item->setResponseData({});
  tasks_.push_back(item);
  // Events are delivered on a later pass of the loop, never inside create.
  item->setConnection(connectionWithConnectionItem(*item));
  return 0;
}

void GVConnectionPool::cancelTask(int32_t cmd) {
  platform::assertMainThread("GVConnectionPool::cancelTask");
  cancelMatching([cmd](const GVConnectionItem& item) { return item.cmd() == cmd; });
}

void GVConnectionPool::removeTask(const GVConnectionItemDelegate* delegate) {
  platform::assertMainThread("GVConnectionPool::removeTask");
  if (!delegate) return;
  // Compares addresses without dereferencing them, so it also works from the delegate's own
  // destructor, when the item's weak pointer can no longer be locked.
  cancelMatching([delegate](const GVConnectionItem& item) { return item.delegateIdentity() == delegate; });
}

template <typename Matches>
void GVConnectionPool::cancelMatching(Matches matches) {
  // Collect first: cancelling tells nobody, but keep the list untouched while it is walked.
  std::vector<std::shared_ptr<GVConnectionItem>> cancelled;
  for (const auto& item : tasks_) {
    if (matches(*item)) cancelled.push_back(item);
  }
  for (const auto& item : cancelled) {
    // The local vector keeps the item alive once the list lets go of it. List, delegate and state
    // are settled before the connection is cancelled, so nothing that happens during cancel() can
    // reach the delegate.
    retire(item);
    item->setDelegate(nullptr);
    item->setState(GVConnectionItem::State::Cancelled);
    if (item->connection()) item->connection()->cancel();
  }
}

std::shared_ptr<platform::URLConnection> GVConnectionPool::connectionWithConnectionItem(const GVConnectionItem& item) {
  // A fresh copy in the shared cache answers without a request; a stale one is revalidated; with
  // noCache the server is always asked.
  const auto policy = item.noCache() ? platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData
                                     : platform::URLRequestCachePolicy::UseProtocolCachePolicy;
  platform::URLRequest request(item.urlString(), policy, static_cast<double>(item.timeout()));
  request.setValue(kGVConnectionUserAgent, "User-Agent");
  if (item.gzipInHttpHeader()) request.setValue("gzip", "accept-encoding");
  // The presence of a body decides the method: an empty but set body still makes a POST, and no
  // body leaves the request's default method.
  if (item.dataHttpPost()) {
    request.setHTTPMethod("POST");
    request.setHTTPBody(item.dataHttpPost());
  }
  return platform::URLConnection::create(std::move(request), relay_);
}

std::shared_ptr<GVConnectionItem> GVConnectionPool::findConnectionItem(const platform::URLConnection& connection) const {
  for (const auto& item : tasks_) {
    if (item->connection().get() == &connection) return item;
  }
  return nullptr;
}

void GVConnectionPool::retire(const std::shared_ptr<GVConnectionItem>& item) {
  auto found = std::find(tasks_.begin(), tasks_.end(), item);
  // An item no longer listed has already given back its activity count, so a second call must not
  // lower it again.
  if (found == tasks_.end()) return;
  tasks_.erase(found);
  NetStateEndActivity();
}

void GVConnectionPool::connectionDidReceiveResponse(platform::URLConnection& connection,
                                                    const platform::URLResponse& response) {
  auto item = findConnectionItem(connection);
  if (!item) return;
  item->setEncodingType(response.textEncodingName());
  item->setStatusCode(response.statusCode());
  // A length of 0 or less is not judged here, and the positive check also makes the unsigned cast
  // sound. The bytes that really arrive are counted again in connectionDidReceiveData.
  const int64_t announced = response.expectedContentLength();
  if (announced > 0 && static_cast<uint64_t>(announced) > item->maximumResponseBytes()) failTooLarge(item);
}

void GVConnectionPool::connectionDidReceiveData(platform::URLConnection& connection, platform::ByteView data) {
  auto item = findConnectionItem(connection);
  if (!item) return;
  auto& body = item->mutableResponseData();
  // Checked before copying, so the stored body never exceeds the bound. With a bound of 1000 and
  // 900 bytes held, 100 more are accepted and 101 fail the item.
  if (body.size() + data.size() > item->maximumResponseBytes()) {
    failTooLarge(item);
    return;
  }
  body.insert(body.end(), data.begin(), data.end());
}

void GVConnectionPool::failTooLarge(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->connection()) item->connection()->cancel();
  // Swapping with an empty buffer releases the memory, which clear() would keep as capacity. The
  // delegate therefore sees an empty body with this failure.
  platform::Data().swap(item->mutableResponseData());
  retire(item);
  item->setState(GVConnectionItem::State::Failed);
  const platform::Error error =
      platform::urlError(platform::URLErrorDataLengthExceedsMaximum,
                         "the answer is larger than " + std::to_string(item->maximumResponseBytes()) + " bytes",
                         item->urlString());
  onMainThread([&] { notifyConnectionFailed(item, error); });
}

void GVConnectionPool::connectionDidFinishLoading(platform::URLConnection& connection) {
  auto item = findConnectionItem(connection);
  if (!item) return;
  // Retired before the delegate is told, so a callback that adds a new item with the same code
  // does not cancel this one.
  retire(item);
  bookTraffic(item->responseData().size());
  item->setState(GVConnectionItem::State::Finished);
  onMainThread([&] { notifyConnectionFinished(item); });
}

void GVConnectionPool::connectionDidFailWithError(platform::URLConnection& connection, const platform::Error& error) {
  auto item = findConnectionItem(connection);
  if (!item) return;
  retire(item);
  item->setState(GVConnectionItem::State::Failed);
  onMainThread([&] { notifyConnectionFailed(item, error); });
}

void GVConnectionPool::notifyConnectionFinished(const std::shared_ptr<GVConnectionItem>& item) {
  // Dropped before the callback, so an item its delegate keeps does not hold on to the connection.
  item->setConnection(nullptr);
  // The locked pointer keeps the delegate alive for the whole call, even if the callback releases
  // its last other owner.
  if (auto delegate = item->delegate()) delegate->connectionItemDidFinish(item);
}

void GVConnectionPool::notifyConnectionFailed(const std::shared_ptr<GVConnectionItem>& item,
                                              const platform::Error& error) {
  item->setConnection(nullptr);
  if (auto delegate = item->delegate()) delegate->connectionItemDidFailWithError(item, error);
}

void GVConnectionPool::bookTraffic(size_t bodyLength) {
  // The meter counts in int32_t, so longer bodies are capped at INT32_MAX.
  const auto length = static_cast<int32_t>(std::min<size_t>(bodyLength, INT32_MAX));
  // The saving is a random estimate, not a measurement. The remainder runs from 0 to 46, so the
  // factor lies between 0.6 and about 1.074: a body of 1000 bytes books 600 to 1074 bytes as
  // saved.
  const double factor = 0.6 + static_cast<double>(randomTrafficFactorSeed() % 47) / 97.0;
  const auto saved = static_cast<int32_t>(static_cast<double>(length) * factor);
  bookUsedDataTraffic(length);
  bookSavedDataTraffic(saved);
}
