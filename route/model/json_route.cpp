/*
 * Makes route records from JSON and turns them back into JSON. The factories and the two loaders
 * hand a value to loadJsonTotal, which stores it whole and then has loadFromJson fill the parsed
 * fields from the stored content. Saving writes the stored value rather than the fields, so a
 * change made to a field alone is not saved.
 */
#include "route/model/json_route.hpp"

#include <cstdio>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/json.hpp"

std::shared_ptr<JsonRoute> JsonRoute::initWithContent(platform::Value content) {
  auto route = std::make_shared<JsonRoute>();
  route->loadJsonTotal(platform::Value::dictionary({{"content", std::move(content)}}));
  return route;
}

std::shared_ptr<JsonRoute> JsonRoute::initWithDictionary(platform::Value dictionary) {
  const platform::Value& content = dictionary["content"];
  if (content.isString()) {
    // Text that does not parse leaves a null content, and the record is still made.
    auto parsed = platform::parseJSON(content.asStringView());
    dictionary.set("content", parsed.ok() ? parsed.value() : platform::Value());
  }
  auto route = std::make_shared<JsonRoute>();
  route->loadJsonTotal(std::move(dictionary));
  return route;
}

void JsonRoute::loadJsonTotal(platform::Value total) {
  jsonTotal_ = std::move(total);
  loadFromJson(jsonTotal_["content"]);
}

// Parsing comes before any change, so a false return leaves the record as it was.
bool JsonRoute::loadRoute(const std::vector<std::string>& texts, size_t index) {
  if (index >= texts.size()) return false;
  auto parsed = platform::parseJSON(texts[index]);
  if (!parsed.ok()) return false;
  loadJsonTotal(std::move(parsed.value()));
  return true;
}

bool JsonRoute::load(NSDataArchive& archive) {
  const auto data = archive.readData();
  if (!data) return false;
  auto parsed = platform::parseJSON(platform::ByteView(data->data(), data->size()));
  if (!parsed.ok()) return false;
  loadJsonTotal(std::move(parsed.value()));
  return true;
}

void JsonRoute::save(NSDataArchive& archive) const {
  const std::string text = platform::writeJSON(jsonTotal_).valueOr("");
  archive.writeData(platform::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void JsonRoute::saveRoute(std::vector<std::string>& texts) const {
  texts.push_back(platform::writeJSON(jsonTotal_).valueOr(""));
}

std::string JsonRoute::jsonString() const { return platform::writeJSON(jsonContent()).valueOr(""); }

bool JsonRoute::isHassub() const {
  const platform::Value& hassub = jsonContent()["info"]["hassub"];
  // A null hassub counts as yes; otherwise just the value 1 does.
  if (hassub.isNull()) return true;
  return hassub.asInt(0) == 1;
}

bool JsonRoute::isOldVersionForWalk() const {
  if (!isTypeWalk()) return false;
  const platform::Value& start = jsonContent()["info"]["start"];
  return start["pointx"].asDouble(0) <= 360 || start["pointy"].asDouble(0) <= 360;
}

// Segments are compared pairwise in order; polyline, time and distance play no part.
bool JsonRoute::isEqual(const JsonRoute& other) const {
  if (type != other.type || segmentsTest.size() != other.segmentsTest.size()) return false;
  for (size_t i = 0; i < segmentsTest.size(); ++i) {
    if (!segmentsTest[i]->isEqual(*other.segmentsTest[i])) return false;
  }
  return true;
}

const std::string& JsonRoute::storedFileName() {
  // Once made or set, the name stays, so later calls return the same one.
  if (!storedFileName_) {
    char name[64];
    std::snprintf(name, sizeof name, "%.0lf.r", platform::Clock::current()->wallTime() * 1000.0);
    storedFileName_ = name;
  }
  return *storedFileName_;
}
