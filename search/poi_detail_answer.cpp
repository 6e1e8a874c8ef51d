/*
 * Parses the text of a detail answer and lets it through only when its "info" reports no error.
 */
#include "search/poi_detail_answer.hpp"

#include "core/gv_json_serialization.hpp"

std::optional<POIDetailAnswer> readPOIDetailAnswer(std::string_view text) {
  std::optional<platform::Value> root = GVJSONSerialization::objectWithString(text);
  if (!root || !root->isDictionary()) return std::nullopt;
  const platform::Value& info = (*root)["info"];
  if (!info.isDictionary() || info["error"].asInt() != 0) return std::nullopt;
  POIDetailAnswer answer;
  answer.type = static_cast<int>(info["type"].asInt());
  // Moved last because info refers into this tree, so the type has to be read first.
  answer.root = std::move(*root);
  return answer;
}
