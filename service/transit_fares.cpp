/*
 * Loads a fare table from JSON and prices single rides from it. fromJSON() refuses the whole table
 * on the first bad entry, so fareOf() can rely on ascending bands.
 */
#include "service/transit_fares.hpp"

#include <cmath>

#include "platform/foundation/json.hpp"
#include "service/road_network.hpp"

namespace {

// Also used for the bands' kilometre limits, so these too must be finite and not negative.
std::optional<double> fareIn(const platform::Value& value) {
  if (!value.isInteger() && !value.isReal()) return std::nullopt;
  const double fare = value.asDouble();
  if (!std::isfinite(fare) || fare < 0) return std::nullopt;
  return fare;
}

}  // namespace

std::optional<TransitFares> TransitFares::fromJSON(const std::string& text, std::string& error) {
  auto parsed = platform::parseJSON(text);
  if (!parsed.ok() || !parsed.value().isDictionary()) {
    error = "the fare table is not a JSON object";
    return std::nullopt;
  }
  const platform::Value& root = parsed.value();
  TransitFares fares;
  const auto bus = fareIn(root["bus"]["fare"]);
  const auto beyond = fareIn(root["metro"]["beyond"]);
  if (!bus || !beyond || !root["metro"]["bands"].isArray()) {
    error = "the fare table needs a bus fare, metro bands and the metro fare beyond them";
    return std::nullopt;
  }
  fares.busFare_ = *bus;
  fares.metroBeyond_ = *beyond;
  double last = 0;
  for (const platform::Value& entry : root["metro"]["bands"].asArray()) {
    const auto upTo = fareIn(entry["upToKilometres"]);
    const auto fare = fareIn(entry["fare"]);
    // Limits must rise strictly from above 0: a repeated limit would make a band no ride can
    // reach. The error names the band counting from 0.
    if (!upTo || !fare || *upTo <= last) {
      error = "metro band " + std::to_string(fares.metroBands_.size()) + " is malformed or out of order";
      return std::nullopt;
    }
    last = *upTo;
    fares.metroBands_.push_back({*upTo, *fare});
  }
  return fares;
}

double TransitFares::fareOf(const TransitLine& line, double metresRidden) const {
  // Type 2 is the one priced by distance; other types pay the flat fare.
  if (line.type != 2) return busFare_;
  const double kilometres = metresRidden / 1000;
  for (const Band& band : metroBands_) {
    // The limit belongs to its band: with a first band up to 6 km, 6000 m pays its fare and 6001 m
    // moves on.
    if (kilometres <= band.upToKilometres) return band.fare;
  }
  return metroBeyond_;
}
