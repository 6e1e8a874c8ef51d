/*
 * Collects the network probe results found in mixed uploads and gives them back as JSON. take()
 * unpacks the speed part in two steps, first the map of parts and then the package inside one of
 * them, and appends its IP and domain results to two separate queues. answer() copies each queue
 * under the lock and builds the reply from the copies.
 */
#include "service/analytics_speed_log.hpp"

#include <exception>
#include <map>

#include "platform/foundation/json.hpp"
#include "platform/foundation/value.hpp"

namespace {

constexpr int kSpeedMixedUpload = 207;
constexpr int kSpeedRequestType = 2;

// Moves the items to the end of the list and lets the oldest go when it is full, without counting
// them. The caller holds the lock, and must not use the contents of taken afterwards.
template <class T>
void keep(std::deque<T>& list, std::vector<T>& taken, size_t capacity) {
  for (auto& item : taken) {
    if (list.size() == capacity) list.pop_front();
    list.push_back(std::move(item));
  }
}

}  // namespace

std::optional<std::string> AnalyticsSpeedLog::take(int command, const std::vector<char>& body) {
  if (command != kSpeedMixedUpload) return std::nullopt;
  speedmonitor::SpeedMonitorPackage package;
  try {
    common::InStream in(body.data(), body.size());
    std::map<int, std::vector<char>> mix;
    in.read(mix, 0, true);
    const auto speed = mix.find(kSpeedRequestType);
    // A mixed upload may carry other parts only; that is a success with nothing to keep.
    if (speed == mix.end()) return std::nullopt;
    // The value in the map is itself an encoded package, so it needs a stream of its own.
    common::InStream part(speed->second.data(), speed->second.size());
    package.readFrom(part);
  } catch (const std::exception& exception) {
    return std::string("the speed body does not read: ") + exception.what();
  }
  // Taken only once the whole package has been read, so a broken body changes neither queue. Both
  // are extended under one hold, which keeps the results of one upload together in each queue.
  std::lock_guard lock(lock_);
  // The limit applies to each queue by itself, so many IP results do not push out domain results.
  keep(ip_, package.ipList, kCapacity);
  keep(domain_, package.domainList, kCapacity);
  return std::nullopt;
}

std::vector<speedmonitor::IpMonitor> AnalyticsSpeedLog::ipResults() const {
  std::lock_guard lock(lock_);
  return {ip_.begin(), ip_.end()};
}

std::vector<speedmonitor::DomainMonitor> AnalyticsSpeedLog::domainResults() const {
  std::lock_guard lock(lock_);
  return {domain_.begin(), domain_.end()};
}

ServiceAnswer AnalyticsSpeedLog::answer() const {
  platform::Value ips = platform::Value::array();
  // Runs over a copy, so uploads can go on arriving while the items are built.
  for (const auto& r : ipResults()) {
    platform::Value item = platform::Value::dictionary();
    item.set("destIp", r.destIp);
    item.set("destPort", static_cast<int64_t>(r.destPort));
    item.set("connectTime", r.connectTime);
    item.set("reqSendTime", r.reqSendTime);
    item.set("rspWaitTime", r.rspWaitTime);
    item.set("rspReadTime", r.rspReadTime);
    item.set("protocolType", static_cast<int64_t>(r.protocolType));
    item.set("resultCode", static_cast<int64_t>(r.resultCode));
    item.set("testTime", r.testTime);
    ips.push(std::move(item));
  }
  platform::Value domains = platform::Value::array();
  for (const auto& r : domainResults()) {
    platform::Value item = platform::Value::dictionary();
    item.set("destDomain", r.destDomain);
    item.set("targetIp", r.targetIp);
    item.set("dnsTime", r.dnsTime);
    item.set("tcpTime", r.tcpTime);
    item.set("reqSendTime", r.reqSendTime);
    item.set("netWaitTime", r.netWaitTime);
    item.set("rspRecvTime", r.rspRecvTime);
    item.set("testTime", r.testTime);
    domains.push(std::move(item));
  }
  platform::Value reply = platform::Value::dictionary();
  reply.set("ip", std::move(ips));
  reply.set("domain", std::move(domains));
  // Writing can fail; the caller then gets a data error instead of a partial list.
  const auto text = platform::writeJSON(reply);
  if (!text.ok()) return ServiceAnswer::dataError("the speed log does not write as JSON");
  return ServiceAnswer::ok("application/json", std::vector<uint8_t>(text.value().begin(), text.value().end()));
}
