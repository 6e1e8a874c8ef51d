/*
 * Lets a test play the server for a line manager. A query makes the manager pass a connection item
 * to addTask, which keeps it in sent; the test then fills that item with a status and a body and
 * hands it back to the manager. A query therefore has to come before answerLast, which takes the
 * newest item. Requests, alerts and notifications share the events list, so their order relative
 * to each other can be checked too.
 */
#pragma once
// The bus-line tests' pieces: line dictionaries at server positions along a straight course, a
// manager of their own whose requests and alerts are recorded, and answers as the server sends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nsdata_gzip.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/notification_center.hpp"
#include "search/busline/busls_data_manager.hpp"

namespace buslinetest {

using platform::Value;

// A station dictionary at a server position.
inline Value station(const std::string& name, int32_t x, int32_t y, int poitype = 1) {
  // The coordinates are sent as strings, the kind as a number.
  return Value::dictionary({{"uid", "s-" + name}, {"name", name}, {"pointx", std::to_string(x)},
                            {"pointy", std::to_string(y)}, {"poitype", poitype}});
}

// A line eastward from (x0, y0): `points` course points 100 server units apart and one station at
// each listed course index.
inline Value line(const std::string& uid, const std::vector<int>& stationAt, int points = 11, int32_t x0 = 13050000,
                  int32_t y0 = 3745400) {
  std::string course;
  // Points are joined by semicolons with none in front: "13050000,3745400;13050100,3745400" and so
  // on, up to x 13051000 with the defaults.
  for (int i = 0; i < points; ++i) course += (i ? ";" : "") + std::to_string(x0 + 100 * i) + "," + std::to_string(y0);
  Value stations = Value::array();
  for (size_t s = 0; s < stationAt.size(); ++s) {
    // A station lies exactly on its course point, so {0, 5, 10} gives x 13050000, 13050500 and
    // 13051000. An index has to be below points, or the station lies past the end of the course.
    stations.push(station("站" + std::to_string(s + 1), x0 + 100 * stationAt[s], y0));
  }
  return Value::dictionary({{"uid", uid}, {"name", "1路(站1-站9)"}, {"points", course}, {"stations", stations}});
}

inline std::shared_ptr<GVConnectionItem> finished(const std::shared_ptr<GVConnectionItem>& item, std::string_view text,
                                                  bool deflate) {
  // The item passed in is itself changed and returned, not a copy.
  item->setStatusCode(200);
  if (deflate) {
    item->setResponseData(*deflateValue(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  } else {
    item->setResponseData(platform::Data(text.begin(), text.end()));
  }
  return item;
}

inline std::string detailAnswer(const Value& poi, int type = 18, int error = 0) {
  return *platform::writeJSON(Value::dictionary({{"info", Value::dictionary({{"type", type}, {"error", error}})},
                                                 {"detail", Value::dictionary({{"poi", poi}})}}));
}

class ManagerTest : public testing::Test {
 protected:
  // Done in the constructor rather than in SetUp, so that a derived fixture's constructor can
  // already use the manager.
  ManagerTest() {
    manager = BuslsDataManager::create();
    BuslsEnvironment environment;
    environment.currentCity = [] { return std::string("合肥市"); };
    environment.commonQueryParameters = [] { return std::string("&pf=linux"); };
    // Read at each question, so a test can cut the network midway.
    environment.isNetworkUnreachable = [this] { return unreachable; };
    environment.showAlert = [this](const std::string& message) { events.push_back("alert " + message); };
    environment.addTask = [this](const std::shared_ptr<GVConnectionItem>& item) {
      sent.push_back(item);
      const std::string& url = item->urlString();
      // Keeps what follows the question mark. Without one, find gives npos, and adding 1 wraps to
      // 0, so the whole address is kept.
      events.push_back("send " + url.substr(url.find('?') + 1));
    };
    manager->setEnvironment(std::move(environment));
    auto& center = platform::NotificationCenter::defaultCenter();
    for (std::string_view name : {GVBusLineSearchResultsChangeNotification, GVSelectedBusLineInfoUpdateNotification,
                                  std::string_view("GVSetBaseViewModeNotification"),
                                  std::string_view("GVWipeUpSearchResultNotification"),
                                  std::string_view("GVSwitchTablebarNotification")}) {
      observers.push_back(center.addObserver(name, [this](const platform::Notification& n) {
        std::string line(n.name);
        // The default center is shared, so what another manager posts under these names is
        // recorded too.
        if (const auto* object = std::any_cast<Value>(&n.object)) line += " " + *platform::writeJSON(*object);
        events.push_back(line);
      }));
    }
  }

  // Answers the last request sent.
  void answerLast(std::string_view text, bool deflate) { manager->connectionItemDidFinish(finished(sent.back(), text, deflate)); }
  // Asks for a line's detail and answers it with the dictionary.
  void select(const Value& poi, bool newQuery = true) {
    manager->querySelectedBuslineInfoNewQurey(poi["uid"].asString(), newQuery);
    answerLast(detailAnswer(poi), true);
    // Leaves only later events for the test to compare; sent keeps its items.
    events.clear();
  }

  std::shared_ptr<BuslsDataManager> manager;
  std::vector<std::shared_ptr<GVConnectionItem>> sent;
  std::vector<std::string> events;
  bool unreachable = false;
  std::vector<platform::ObserverToken> observers;
};

}  // namespace buslinetest
