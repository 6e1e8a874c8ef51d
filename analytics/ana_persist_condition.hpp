#pragma once
// Query conditions of the record store: an ordered list of column conditions, with the special
// keys "limit" (a number) and "order by" (an AnaPersistOrderby). The store turns them into SQL
// text with bound parameters; only the table's own columns may be named.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct AnaPersistOrderby {
  std::string orderby;  // a column name
  bool asc = true;
};

// A bound of a range: either bound may be missing, not both.
struct ANAPersistPropRange {
  std::optional<int64_t> mix;  // the lower bound
  std::optional<int64_t> max;  // the upper bound
};

using AnaPersistScalar = std::variant<int64_t, std::string>;
// A condition value: a number, a text, a list of either (any of them matches), a range, or the
// order of "order by".
using AnaPersistConditionValue =
    std::variant<int64_t, std::string, std::vector<AnaPersistScalar>, ANAPersistPropRange, AnaPersistOrderby>;
using AnaPersistCondition = std::vector<std::pair<std::string, AnaPersistConditionValue>>;

inline constexpr const char* kAnaPersistLimitKey = "limit";
inline constexpr const char* kAnaPersistOrderByKey = "order by";
