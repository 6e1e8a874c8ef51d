// Query conditions of the record store as SQL text. Values are never written into the text: each
// becomes a "?" bound in order. Column names come only from the table's own columns.
#include <algorithm>
#include <array>
#include <string_view>

#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"

namespace {

// Names match exactly and by case: "encLength" passes, "enclength" does not. A new column must be
// added here before a condition can name it.
constexpr std::array<std::string_view, 7> kColumns = {"id", "type", "priority", "encLength", "time", "count", "md5"};

bool isColumn(std::string_view name) { return std::find(kColumns.begin(), kColumns.end(), name) != kColumns.end(); }

}  // namespace

// Puts `column` into the text unchecked, so the caller must have passed it through isColumn.
// Values are appended in the order of their "?" marks, and every failure returns before any is
// added.
std::optional<std::string> AnaSqlitePersistHandler::createPropSQL(const std::string& column,
                                                                  const AnaPersistConditionValue& value,
                                                                  std::vector<AnaPersistScalar>& values,
                                                                  platform::Error* error) {
  if (const auto* list = std::get_if<std::vector<AnaPersistScalar>>(&value)) {
    // With no items the loop would leave a lone closing bracket, which is not valid SQL.
    if (list->empty()) {
      AnaErrorPopulator::populateError(error, 5, "createSqlByArray meet nil arr");
      return std::nullopt;
    }
    std::string text;
    for (size_t i = 0; i < list->size(); ++i) {
      // The brackets keep the alternatives together, as "and" binds tighter than "or": "type" with
      // two items gives "( type = ? or type = ? )", spacing aside.
      text += (i == 0 ? " ( " : " or ") + column + " = ? ";
      values.push_back((*list)[i]);
    }
    return text + " )";
  }
  if (const auto* text = std::get_if<std::string>(&value)) {
    values.emplace_back(*text);
    return " " + column + " = ? ";
  }
  if (const auto* number = std::get_if<int64_t>(&value)) {
    values.emplace_back(*number);
    return " " + column + " = ? ";
  }
  if (const auto* range = std::get_if<ANAPersistPropRange>(&value)) {
    if (!range->mix && !range->max) {
      AnaErrorPopulator::populateError(error, 5, "createSqlByAnaRangey meet error range is ni");
      return std::nullopt;
    }
    // Both bounds are inclusive: 10 to 20 on "time" gives "( time >= ? and time <= ? )" with 10
    // and 20 bound in that order.
    std::string text = "(";
    if (range->mix) {
      text += " " + column + " >= ? ";
      values.emplace_back(*range->mix);
    }
    if (range->max) {
      text += std::string(" ") + (range->mix ? "and" : "") + " " + column + " <= ? ";
      values.emplace_back(*range->max);
    }
    return text + " )";
  }
  // Reached by an AnaPersistOrderby given under a column name.
  AnaErrorPopulator::populateError(error, 5, "createPropSQL meet error error value type not support");
  return std::nullopt;
}

std::optional<AnaSqlitePersistHandler::ConditionSQL> AnaSqlitePersistHandler::createQuerySqlByCondition(
    const AnaPersistCondition& condition, platform::Error* error) {
  // The always-true start lets each part be added with " and ", and keeps an empty condition
  // valid.
  ConditionSQL sql{" 1=1 ", {}};
  int64_t limit = 0;
  std::optional<AnaPersistOrderby> order;
  // Limit and order are only noted here, because SQL wants them after the last condition wherever
  // they stand in the list; if repeated, the last usable one wins. Type 3, limit 10, order by time
  // descending gives "1=1 and type = ? order by time desc limit ?", spacing aside, with 3 and 10
  // bound.
  for (const auto& [key, value] : condition) {
    if (key == kAnaPersistLimitKey) {
      // A limit that is not a number is ignored, and zero or less means no limit.
      if (const auto* number = std::get_if<int64_t>(&value)) limit = *number;
      continue;
    }
    if (key == kAnaPersistOrderByKey) {
      if (const auto* orderby = std::get_if<AnaPersistOrderby>(&value)) {
        if (!isColumn(orderby->orderby)) {
          AnaErrorPopulator::populateError(error, 5, "createQuerySqlByCondition:unknown order column");
          return std::nullopt;
        }
        order = *orderby;
      }
      continue;
    }
    if (!isColumn(key)) {
      AnaErrorPopulator::populateError(error, 5, "createQuerySqlByCondition:unknown column");
      return std::nullopt;
    }
    const auto part = createPropSQL(key, value, sql.values, error);
    if (!part) {
      AnaErrorPopulator::populateError(error, 5, "createQuerySqlByCondition:createPropSQL return nil sql");
      return std::nullopt;
    }
    sql.text += " and " + *part + " ";
  }
  if (order) sql.text += " order by " + order->orderby + (order->asc ? " asc" : " desc");
  if (limit > 0) {
    sql.text += " limit ?";
    // Bound last because its "?" is the last in the text.
    sql.values.emplace_back(limit);
  }
  return sql;
}
