/*
 * Reads the list of open city ids from a JSON file in the data root, telling absence (an empty
 * list) apart from damage (nullopt with the reason in `error`).
 */
#include "service/taxi_cities.hpp"

#include <filesystem>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/json.hpp"

std::optional<std::vector<int>> loadTaxiOpenCities(const std::string& dataRoot, std::string& error) {
  const std::filesystem::path path = std::filesystem::path(dataRoot) / "taxi_cities.json";
  if (!std::filesystem::exists(path)) return std::vector<int>{};
  const auto text = platform::readFile(path);
  if (!text.ok()) {
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  const auto json = platform::parseJSON(platform::ByteView(*text));
  if (!json.ok() || !(*json)["open"].isArray()) {
    error = path.string() + " holds no \"open\" list";
    return std::nullopt;
  }
  std::vector<int> open;
  // A single non-integer id rejects the whole file, so the caller never gets a partial list;
  // duplicates and order are kept as written.
  for (const platform::Value& id : (*json)["open"].asArray()) {
    if (!id.isInteger()) {
      error = path.string() + ": a city id is not a number";
      return std::nullopt;
    }
    open.push_back(static_cast<int>(id.asInt()));
  }
  return open;
}
