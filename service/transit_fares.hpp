#pragma once
// The fare table of the sample city's transit lines, "transit_fares.json" beside "roadnet.json":
//   {"bus": {"fare": 1},
//    "metro": {"bands": [{"upToKilometres": 6, "fare": 2}, ...], "beyond": 5}}
// A bus ride costs the flat fare; a metro ride the fare of the first band its kilometres fit in
// (bands in ascending order), else the fare beyond the last. Fares are yuan.
//
// Read-only after loading; any thread.
#include <optional>
#include <string>
#include <vector>

struct TransitLine;

class TransitFares {
 public:
  struct Band {
    double upToKilometres = 0;
    double fare = 0;
  };

  // Nothing, with the reason, when the text is no such table (a band out of order, a negative
  // fare, a missing part).
  static std::optional<TransitFares> fromJSON(const std::string& text, std::string& error);

  double fareOf(const TransitLine& line, double metresRidden) const;
  double busFare() const { return busFare_; }
  const std::vector<Band>& metroBands() const { return metroBands_; }

 private:
  double busFare_ = 0;
  std::vector<Band> metroBands_;
  double metroBeyond_ = 0;
};
