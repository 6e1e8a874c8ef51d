// The group-buy reply parser over arbitrary bytes: it may not crash, and what it answers keeps
// the shape the data manager relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "deals/protocol/gv_tuan_protocol_engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const GVTuanResult result = GVTuanProtocolEngine::parseTuanResponsePackage(platform::ByteView(data, size));
  if (result.empty()) return 0;
  if (!result.values.contains("iErrNo")) std::abort();
  if (result.values.contains("iCmd")) {
    if (!result.values.contains("strErrMsg")) std::abort();
    const int64_t kind = result["iCmd"].asInt();
    if ((kind == 2 || kind == 5) && !result.vDeals) std::abort();
    if (kind == 3 && !result.vRegions) std::abort();
    if (kind == 6 && !result.vSortInfos) std::abort();
    if (result.vDeals) {
      for (const auto& deal : *result.vDeals) {
        if (!deal || !deal->vBuzinfos) std::abort();
      }
    }
  } else if (result["iErrNo"].asInt() != -1 || result.values.size() != 1) {
    std::abort();
  }
  return 0;
}
