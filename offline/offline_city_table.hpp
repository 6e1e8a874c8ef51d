#pragma once
// The built-in table of offline city packages, as compiled into the application: 33 top-level
// entries (municipalities, provinces, autonomous regions, the two special administrative
// regions), each followed by its cities. The rows are generated (tools/offline_city_table) and
// never edited by hand. Any thread.
#include <span>

struct OfflineCityRow {
  bool topLevel;            // a top-level entry; the cities after it belong to it
  int id;
  const char* name;
  const char* spelling;
  const char* shortSpelling;
  const char* areaCode;     // nullptr for province entries
};

std::span<const OfflineCityRow> offlineCityRows();
