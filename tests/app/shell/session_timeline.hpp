#pragma once
// What a headless session test samples at each drawn frame, by tenth of a second of the script's
// clock, and read back at the script's moments.
#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace shelltest {

template <class Moment>
class SessionTimeline {
 public:
  void record(double seconds, Moment moment) { moments_[static_cast<int>(seconds * 10)] = std::move(moment); }
  // The moment last sampled at or before `seconds`; a failure (and an empty moment) when none was.
  Moment at(double seconds) const {
    auto it = moments_.upper_bound(static_cast<int>(seconds * 10));
    EXPECT_NE(it, moments_.begin()) << "nothing sampled by " << seconds << " s";
    return it == moments_.begin() ? Moment{} : std::prev(it)->second;
  }

 private:
  std::map<int, Moment> moments_;
};

}  // namespace shelltest
