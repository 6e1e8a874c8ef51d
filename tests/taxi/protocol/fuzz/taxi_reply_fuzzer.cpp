// Every taxi reply parser and the history reader over arbitrary bytes: none may crash, and every
// accepted reply holds the keys of its command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "taxi/protocol/taxi_protocol_engine.hpp"

// libFuzzer calls this once per input. A broken rule ends in abort(), which the fuzzer reports
// together with the input that caused it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::ByteView bytes(data, size);
  using Parser = TaxiResult (*)(platform::ByteView);
  // Every parser gets the same bytes, whichever command they name, so refusing a foreign command
  // is exercised as well.
  const Parser parsers[] = {
      TaxiProtocolEngine::parseTaxiUserLoginResponse,        TaxiProtocolEngine::parseTaxiVerifyUserResponse,
      TaxiProtocolEngine::parseTaxiNearbyTaxiInfoResponse,   TaxiProtocolEngine::parseTaxiSubmitOrderResponse,
      TaxiProtocolEngine::parseTaxiGetReplyResponse,         TaxiProtocolEngine::parseTaxiGetRealTimeTaxiInfoResponse,
      TaxiProtocolEngine::parseTaxiSetOrderResultResponse,   TaxiProtocolEngine::parseTaxiGetHistoryInfoResponse,
      TaxiProtocolEngine::parseTaxiDeleteHistoryRecResponse, TaxiProtocolEngine::parseTaxiCheckValidCityResultResponse,
  };
  for (const Parser parse : parsers) {
    const TaxiResult result = parse(bytes);
    // A refused packet must carry an error code too. The message is required just on success,
    // because a refusal holds the code alone.
    if (!result.contains("iErrNo")) std::abort();
    if (result.iErrNo() == 0 && !result.contains("strErrMsg")) std::abort();
  }
  const GVTaxiHistoryItemList history = TaxiProtocolEngine::getTaxiHistoryFromData(bytes);
  for (const auto& item : history) {
    // Callers rely on the reader to drop entries without a phone.
    if (item->strPhoneNum.empty()) std::abort();
  }
  return 0;
}
