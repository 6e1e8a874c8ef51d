/*
 * Checks a recording by cheap size tests first, then by decoding it whole, and reports its length
 * or the reason for refusal in `error`.
 */
#include "service/taxi_voice_order.hpp"

#include <span>

#include "taxi/amr/caf_to_amr.hpp"

std::optional<TaxiVoiceOrder> checkTaxiVoiceOrder(const std::vector<char>& amr, std::string& error) {
  if (amr.empty()) {
    error = "no recording";
    return std::nullopt;
  }
  if (amr.size() > TaxiVoiceOrder::kMaximumBytes) {
    error = "the recording is too long";
    return std::nullopt;
  }
  const auto samples = taxiamr::decodeAmr(std::span(reinterpret_cast<const uint8_t*>(amr.data()), amr.size()));
  if (!samples) {
    error = "the recording is not AMR-NB";
    return std::nullopt;
  }
  if (samples->empty()) {
    error = "the recording holds no audio";
    return std::nullopt;
  }
  TaxiVoiceOrder order;
  // AMR-NB decodes to 8000 samples a second. Lower bit rates pack more time into the same bytes,
  // so the byte limit alone does not bound the length.
  order.seconds = static_cast<double>(samples->size()) / 8000.0;
  if (order.seconds > TaxiVoiceOrder::kMaximumSeconds) {
    error = "the recording is too long";
    return std::nullopt;
  }
  return order;
}
