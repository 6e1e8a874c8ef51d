#pragma once
// A voice order's recording as the taxi server takes it: AMR-NB storage bytes that opencore's
// decoder reads whole, of at most kMaximumSeconds. Drivers would listen to it; here it is kept
// with the order (bounded by the order limits) and its length goes to the log line of the order.
// Plain functions; any thread.
#include <optional>
#include <string>
#include <vector>

struct TaxiVoiceOrder {
  static constexpr double kMaximumSeconds = 120;
  static constexpr size_t kMaximumBytes = 6 + 32 * 50 * 120;  // 120 s at 12.2 kbit/s

  double seconds = 0;
};

// The recording's length, or the reason it is refused (empty, too long, not AMR-NB, damaged).
std::optional<TaxiVoiceOrder> checkTaxiVoiceOrder(const std::vector<char>& amr, std::string& error);
