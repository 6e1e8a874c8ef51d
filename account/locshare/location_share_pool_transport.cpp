/*
 * Sends each command as a connection item through the shared pool and routes the answer back to
 * the callback given with it. pending_ links the two: send files the callback under its item, and
 * the delegate methods take it out again when the item finishes or fails. An item without an entry
 * was replaced or cancelled, so its late answer is ignored.
 */
#include <map>

#include "account/locshare/location_share_transport.hpp"
#include "core/gv_connection_pool.hpp"
#include "core/gv_scoped_requester.hpp"

namespace {

class PoolTransport : public LocationShareTransport,
                      public GVConnectionItemDelegate,
                      public std::enable_shared_from_this<PoolTransport> {
 public:
  PoolTransport() : requester_(this) {}

  void send(int32_t cmd, const std::string& url, Done done) override {
    auto item = GVConnectionItem::itemWithCmd(cmd, url, shared_from_this(), {}, true);
    // The upload runs beside whatever else is in flight; a newer command replaces its own kind.
    if (cmd == 234) {
      item->setTimeout(kUploadTimeoutSeconds);
      pending_[item.get()] = {cmd, std::move(done)};
      GVConnectionPool::defaultConnectionPool().addConcurrentTask(item);
    } else {
      // Dropping the older entry means its callback is never called, even if its item still
      // reports back.
      std::erase_if(pending_, [cmd](const auto& entry) { return entry.second.first == cmd; });
      pending_[item.get()] = {cmd, std::move(done)};
      GVConnectionPool::defaultConnectionPool().addTask(item);
    }
  }
  void cancelAll() override {
    requester_.cancelAll();
    pending_.clear();
  }
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override {
    auto done = take(item.get());
    if (!done) return;
    auto text = item->responseString(false);
    if (!text) {
      done(std::nullopt, platform::Error{"LocationShare", 1, "the answer is not text", platform::Value()});
      return;
    }
    done(std::move(text), std::nullopt);
  }
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item, const platform::Error& error) override {
    if (auto done = take(item.get())) done(std::nullopt, error);
  }

 private:
  // Removes the entry before the callback runs, so the callback can send or cancel again without
  // disturbing the map; an empty result means nobody waits for this item.
  Done take(const GVConnectionItem* item) {
    const auto found = pending_.find(item);
    if (found == pending_.end()) return {};
    Done done = std::move(found->second.second);
    pending_.erase(found);
    return done;
  }
  GVScopedRequester requester_;
  std::map<const GVConnectionItem*, std::pair<int32_t, Done>> pending_;
};

}  // namespace

std::shared_ptr<LocationShareTransport> LocationShareTransport::connectionPool() {
  static const auto transport = std::make_shared<PoolTransport>();
  return transport;
}
