// Feeds arbitrary text to the nearby-category document reader, as a configuration answer or a
// stored copy reaches it: any text must read or give nothing, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "search/nearby/circum_category.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CircumDocument document = parseCircumDocument(std::string_view(reinterpret_cast<const char*>(data), size));
  size_t sink = size_t(document.version.value_or(0));
  for (const auto& category : document.categories.value_or(std::vector<CircumCategory>())) {
    sink += category.mainCategory.size() + category.imageUrl.size() + category.describe.size();
    for (const auto& sub : category.subCategroy.value_or(std::vector<std::string>())) sink += sub.size();
  }
  return sink == 1 ? 1 : 0;
}
