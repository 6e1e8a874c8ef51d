#pragma once
// Reading a place-detail answer of the route and place server: {"info": {"error": 0, "type": n},
// "detail": {...}}. Any thread; stateless.
#include <optional>
#include <string_view>

#include "platform/foundation/value.hpp"

// The answer types of the detail request.
inline constexpr int kPOIDetailAnswerPlace = 19;        // detail "poi" is the place
inline constexpr int kPOIDetailAnswerWholePlace = 77;   // detail itself is the place
inline constexpr int kPOIDetailAnswerNormalPlace = 7;   // extra information of an ordinary place

struct POIDetailAnswer {
  int type = 0;
  platform::Value root;
  const platform::Value& detail() const { return root["detail"]; }
};

// The answer when the text is a JSON dictionary whose "info" is a dictionary with error 0 (a
// missing error reads 0); nothing for anything else, an HTML error page included.
std::optional<POIDetailAnswer> readPOIDetailAnswer(std::string_view text);
