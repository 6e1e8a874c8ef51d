#pragma once
// The decisions of the result list and its filter bar that depend on the data only: the kind of
// row a place gets, the paging label, the filter choices and the searches they send, the radius
// notice and the texts of the rows. The screens call these; the tests read them by table.
//
// Plain functions; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class JsonPOIInfo;

namespace result_list {

// Row kinds of a place (cellTypeFromPOI).
enum POICellType : int {
  kCellPlain = 0,
  kCellSimpleRich = 1,
  kCellRestaurant = 3,
  kCellFullHotel = 4,
  kCellHotel = 5,
  kCellCoupon = 6,
};
int cellTypeFromPOI(const JsonPOIInfo& place, bool couponOnly);
double rowHeightForCellType(int type);
const char* reuseIdentifierForCellType(int type);
// "美食:中餐" → "中餐"; "--" when empty.
std::string categoryText(const std::string& classTypePath);

// "%d/%d" of the current page (0-based) and the page count from the total; "1/1" for no pages.
int32_t pageCount(int32_t totalCount, int32_t countPerPage);
std::string pageLabel(int32_t currentPage, int32_t totalCount, int32_t countPerPage);

// Rows of the bus-line section: only on the first page; two lines and the more-lines row beyond two.
int busLineRows(int32_t lineTotal, bool canStepBack);
// Share of the more-lines count label's width the number keeps: a third, two thirds or all.
double lineCountLabelShare(int32_t lineTotal);

// Whether the page controls end the table (the rows nearly fill the view) instead of floating.
bool shouldAppendIndicatorCell(double navigationBarBottom, int busRows, const std::vector<int>& placeCellTypes,
                               double filterBarHeight, double viewHeight);

// The filter bar's three lists.
enum class FilterKind { Radius = 1, Category = 2, Sort = 3 };

struct SortOption {
  std::string stype;
  std::string desc;
};

// The items of a list and the row shown as chosen (0 when the current value is not an item).
struct FilterItems {
  std::vector<std::string> items;
  int32_t current = 0;
};
FilterItems radiusItems(int32_t circumRadius);
FilterItems categoryItems(const std::vector<std::string>& firstLayer, const std::string& searchKeyword);
FilterItems sortItems(const std::vector<SortOption>& options, bool removeRecommended,
                      const std::optional<std::string>& currentDescription);

// What a choice sends: the keyword, the radius (0 keeps it), the sort key (nothing: the service's
// order), and the parent category, when the choice sets them.
struct FilterSearch {
  std::string keyword;
  int32_t radius = 0;
  bool isDistanceFilter = false;
  bool setsSortKey = false;
  std::optional<std::string> sortKey;
  std::optional<std::string> parentCategory;
};
FilterSearch filterSearch(FilterKind kind, const FilterItems& items, int32_t chosen, const std::string& searchKeyword,
                          const std::vector<SortOption>& options);

// Radius notice text: types 1, 2, 3 and anything else.
std::string radiusNoticeText(int32_t askedRadius, int32_t coverRadius, int32_t enlargeType);
// The radius button's title while results are held.
std::string radiusButtonTitle(int32_t enlargeType, int32_t coverRadius, int32_t circumRadius);

// Statistics key of a filter button for a nearby search or another one.
const char* filterButtonKey(FilterKind kind, bool fromCircum);

// The choice screen's explanation: "在%@没有找到“%@”，%@" with a keyword of 26 UTF-16 units or
// more cut to 24 and "...".
std::string cutKeyword(const std::string& keyword);
std::string choiceExplanation(const std::string& city, const std::string& keyword, const std::string& trailing);

}  // namespace result_list

namespace platform {
class Value;
}

namespace result_list {

// A bus line of the answer's first page: "from - to", else the part of the name in brackets,
// else nothing; and whether it is a metro line (its "CO" field).
std::optional<std::string> busLineFromToDescription(const platform::Value& line);
bool busLineIsSubway(const platform::Value& line);

}  // namespace result_list
