#pragma once
// The drop-down list under a filter bar: a dimmed screen with one list of strings (sort orders),
// or a first-level list on the left and the chosen entry's second level on the right (districts
// and their areas). A choice, or a tap on the dimmed area (which also hides the list), goes to
// the delegate; after a choice the owner hides the list. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/table_view.hpp"
#include "platform/ui/view.hpp"

// One first-level entry and its second level (none: chosen at once; empty: a single "全部").
struct GVFilterListItem {
  std::string sCategory_l1;
  std::optional<std::vector<std::string>> vCategory_l2;
};

class GVFilterListView;

class GVFilterListViewDelegate {
 public:
  virtual ~GVFilterListViewDelegate() = default;
  virtual void cancelSelect(GVFilterListView& view) {}
  // `l2` is -1 when a first-level entry without a second level was chosen.
  virtual void didSelectAtIndex(GVFilterListView& view, int32_t l1, int32_t l2) {}
};

class GVFilterListView : public platform::View {
 public:
  // A string, a two-level entry, or anything else (a number: such content is ignored).
  using Entry = std::variant<std::monostate, std::string, std::shared_ptr<GVFilterListItem>>;

  static constexpr double kRowHeight = 40;
  static constexpr double kPortraitReserve = 84;
  static constexpr double kLandscapeReserve = 42;
  static constexpr int kLabelTag = 32;
  static constexpr int kMarkerTag = 16;
  static constexpr std::string_view kCellIdentifier = "_GVFilterListViewCell";
  static constexpr std::string_view kAllEntries = "全部";

  explicit GVFilterListView(const platform::Rect& frame);
  ~GVFilterListView() override;

  void showInView(platform::View& view, const platform::View* belowSubview);
  // Ignored when empty or when the first entry is neither kind; else resets the selection.
  void setArray(const std::vector<Entry>& array);
  void resetIndex();
  void setIndex(int32_t l1, int32_t l2);
  static platform::Size screenSize();

  int32_t index1() const { return iIndex1_; }
  int32_t index2() const { return iIndex2_; }
  const std::vector<Entry>& arr() const { return arr_; }
  void setArr(std::vector<Entry> array) { arr_ = std::move(array); }
  bool isLevel1() const { return bLevel1Flag_; }
  std::shared_ptr<GVFilterListViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GVFilterListViewDelegate> delegate) { delegate_ = std::move(delegate); }

  platform::View& dimmView() { return *dimmView_; }
  platform::TableView& l1TableView() { return *l1TableView_; }
  platform::TableView& l2TableView() { return *l2TableView_; }
  platform::View& l2BgView() { return *l2BgView_; }

  void layoutSubviews() override;
  void touchesEnded(const platform::TouchSet& touches, const platform::Event* event) override;

 private:
  class Tables;
  friend class Tables;
  const GVFilterListItem* entryAt(int32_t index) const;
  int32_t secondLevelRows() const;
  void chooseRow(platform::TableView& table, int32_t row);
  std::shared_ptr<platform::TableViewCell> cellFor(platform::TableView& table, int32_t row);

  std::shared_ptr<platform::View> dimmView_;
  std::shared_ptr<platform::TableView> l1TableView_;
  std::shared_ptr<platform::View> l2BgView_;
  std::shared_ptr<platform::TableView> l2TableView_;
  bool bLevel1Flag_ = true;
  std::vector<Entry> arr_;
  int32_t iIndex1_ = 0;
  int32_t iIndex2_ = -1;
  std::weak_ptr<GVFilterListViewDelegate> delegate_;
  std::shared_ptr<Tables> tables_;
};
