#pragma once
// GVTableAlertView: a panel in the style of an alert that lists choices and lets the user pick one
// or cancel: places ("你要找的是不是") or, when the first record is a city dictionary with "cname",
// cities ("确定目的地所在城市"). Rows are 68 points; a choice or the cancel button tells the
// delegate (not retained) and hides the panel. Main thread only.
#include <any>
#include <variant>
#include <memory>
#include <vector>

#include "core/place/gv_point_info.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "widgets/gv_alert_view.hpp"

class GVTableAlertView;

// A choice: a place, or a city entry (a dictionary with "cname").
using GVTableAlertRecord = std::variant<std::shared_ptr<GVPointInfo>, platform::Value>;

class GVTableAlertViewDelegate {
 public:
  virtual ~GVTableAlertViewDelegate() = default;
  virtual void tableAlertViewDidSelectItem(GVTableAlertView& view, const GVTableAlertRecord& record) = 0;
  virtual void tableAlertViewDidCancel(GVTableAlertView& view) = 0;
};

class GVTableAlertView : public GVAlertView,
                         public platform::TableViewDataSource,
                         public platform::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 68;
  static constexpr const char* kPlacesTitle = "你要找的是不是";
  static constexpr const char* kCitiesTitle = "确定目的地所在城市";

  // Builds the panel; call build() once it is owned by a shared_ptr (create does both).
  static std::shared_ptr<GVTableAlertView> create(const platform::Rect& frame);
  explicit GVTableAlertView(const platform::Rect& frame);

  void setRecords(std::vector<GVTableAlertRecord> records);
  const std::vector<GVTableAlertRecord>& records() const { return records_; }
  void setDelegate(const std::shared_ptr<GVTableAlertViewDelegate>& delegate) { delegate_ = delegate; }
  void handleCancelButton();

  platform::Label* label() const { return label_; }
  platform::TableView* searchTableView() const { return searchTableView_; }
  platform::Button* button() const { return button_; }

  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return kRowHeight;
  }
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  void build();

  std::vector<GVTableAlertRecord> records_;
  std::weak_ptr<GVTableAlertViewDelegate> delegate_;
  platform::Label* label_ = nullptr;
  platform::TableView* searchTableView_ = nullptr;
  platform::Button* button_ = nullptr;
};
