// Every detail source reads arbitrary text as a detail answer and then builds all its rows: none
// may crash, only the base kind may change the record, and a refused answer changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "search/bus_stop.hpp"
#include "search/normal_poi_detail.hpp"
#include "search/poi_detail.hpp"
#include "search/subway_stop.hpp"

namespace {

using platform::Value;

std::shared_ptr<JsonPOIInfo> stop() {
  Value content = Value::dictionary({{"uid", "s"}, {"name", "西单"}, {"pointx", "12958159.7"}, {"pointy", 4439504}});
  return JsonPOIInfo::initWithContent(content);
}

void buildEveryRow(POIDetail& detail) {
  (void)detail.address();
  (void)detail.titleForHeaderInFixSection();
  (void)detail.titleForHeaderInFlexSection();
  if (const POIDetail::Cells* cells = detail.fixSection()) {
    if (cells->empty()) std::abort();
  }
  const int rows = detail.numberOfRowsInFlexSection();
  for (int row = 0; row < rows && row < 64; ++row) (void)detail.cellFor(nullptr, row);
  auto infoCell = detail.cellFor(nullptr, 0);
  if (infoCell) (void)detail.configureInfoCell(*infoCell);
}

}  // namespace

// The cells' labels load fonts; fontconfig's tables live as long as the process and are not ours
// to report under the leak checker (the test programs say the same in their environment).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    auto record = stop();
    const Value before = record->dictionary();
    POIDetail base(record);
    auto answered = base.parseDetail(text);
    if (answered && answered != record) std::abort();
    if (!answered && record->dictionary() != before) std::abort();
    if (answered && record->name() != "西单") std::abort();
  }
  auto record = stop();
  const Value before = record->dictionary();
  NormalPOIDetail normal(record);
  BusStop bus(record);
  SubwayStop subway(record);
  POIDetail* const kinds[] = {&normal, &bus, &subway};
  for (POIDetail* kind : kinds) {
    if (kind->parseDetail(text)) std::abort();
    buildEveryRow(*kind);
  }
  if (record->dictionary() != before) std::abort();
  return 0;
}
