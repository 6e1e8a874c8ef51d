#pragma once
// The screens that choose a company shuttle line: the companies (ZGShuttleViewController,
// "选择城市", one company per city) and the chosen company's lines (ZGShuttleLineViewController,
// "选择班车线路", rows of ZGShuttleLineCell). Both read the shuttle manager afresh for every row.
// Confirming a line saves it, switches the live display on, polls at once and returns to the map.
// Main thread only.
#include <memory>

#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "platform/ui/view_controller.hpp"
#include "search/shuttle/zg_shuttle_mgr.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/q_custom_action_sheet.hpp"

class ZGShuttleLineCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "ZGShuttleLineViewCellIdentifier";
  ZGShuttleLineCell();

  platform::Label& shuttleName() { return *shuttleName_; }
  platform::Label& from() { return *from_; }
  platform::ImageView& arrow() { return *arrow_; }
  platform::Label& to() { return *to_; }
  // Name above; first stop, arrow and last stop edge to edge below.
  void showLine(const ZGShuttleLineInfo& line);

 private:
  std::shared_ptr<platform::Label> shuttleName_, from_, to_;
  std::shared_ptr<platform::ImageView> arrow_;
};

class ZGShuttleViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
 public:
  static constexpr const char* kTitle = "选择城市";
  static constexpr const char* kCellIdentifier = "ZGShuttleViewCellIdentifier";
  static constexpr double kRowHeight = 60;

  explicit ZGShuttleViewController(std::shared_ptr<ZGShuttleMgr> manager = nullptr);
  ~ZGShuttleViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void shuttleLineCallBack(const std::any& result);
  void handleBackButton();

  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  platform::TableView* tableView() const { return tableView_.get(); }

 private:
  std::shared_ptr<ZGShuttleMgr> manager_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
};

class ZGShuttleLineViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public QCustomActionSheetDelegate {
 public:
  static constexpr const char* kTitle = "选择班车线路";
  static constexpr double kRowHeight = 60;
  static constexpr int32_t kConfirm = 2;
  static constexpr int32_t kCancel = 1;

  explicit ZGShuttleLineViewController(std::shared_ptr<ZGShuttleMgr> manager = nullptr);
  ~ZGShuttleLineViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void showAlertView(const std::string& message);
  bool respondsToActionSheetOperationType() const override { return true; }
  void actionSheetOperationType(QCustomActionSheet& sheet, int32_t operationType) override;
  void handleBackButton();

  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

  platform::TableView* tableView() const { return tableView_.get(); }
  const std::shared_ptr<QCustomActionSheet>& confirmation() const { return confirmation_; }

 private:
  std::shared_ptr<ZGShuttleMgr> manager_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<QCustomActionSheet> confirmation_;
};
