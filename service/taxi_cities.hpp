#pragma once
// The cities where the local taxi server takes orders: "taxi_cities.json" in the data root, whose
// "open" list holds ids of the product's city table (the ids the app sends). A missing file opens
// no city; a damaged one is an error. Any thread.
#include <optional>
#include <string>
#include <vector>

std::optional<std::vector<int>> loadTaxiOpenCities(const std::string& dataRoot, std::string& error);
