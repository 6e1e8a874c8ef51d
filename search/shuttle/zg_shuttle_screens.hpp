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

class ZGShuttleLineCell;
class ZGShuttleViewController;
class ZGShuttleLineViewController;

// The layouts of the screens ("ZGShuttleViewController", "ZGShuttleLineViewController": the
// patterned view and its clear table, in the screen's outlet) and of the line row
// ("ZGShuttleLineCell", a ZGShuttleLineCell with its outlets filled); a null owner gets the views
// alone. registerShuttleLayouts registers the three (a layout already registered stays); the
// screens call it as they are made.
std::shared_ptr<platform::View> zgShuttleViewLayout(ZGShuttleViewController* owner);
std::shared_ptr<platform::View> zgShuttleLineViewLayout(ZGShuttleLineViewController* owner);
void registerShuttleLayouts();

class ZGShuttleLineCell : public platform::TableViewCell {
 public:
  static constexpr const char* kLayout = "ZGShuttleLineCell";
  static constexpr const char* kIdentifier = "ZGShuttleLineViewCellIdentifier";
  // An empty cell; the layout adds its views and fills the outlets.
  ZGShuttleLineCell();

  // Outlets (null in a cell made without its layout).
  platform::Label* shuttleName() const { return shuttleName_.get(); }
  platform::Label* from() const { return from_.get(); }
  platform::ImageView* arrow() const { return arrow_.get(); }
  platform::Label* to() const { return to_.get(); }
  // Name above; first stop, arrow and last stop edge to edge below.
  void showLine(const ZGShuttleLineInfo& line);

 private:
  friend std::shared_ptr<platform::View> zgShuttleLineCellLayout(platform::Responder* owner);
  std::shared_ptr<platform::Label> shuttleName_, from_, to_;
  std::shared_ptr<platform::ImageView> arrow_;
};

class ZGShuttleViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate {
 public:
  static constexpr const char* kLayout = "ZGShuttleViewController";
  static constexpr const char* kTitle = "选择城市";
  static constexpr const char* kCellIdentifier = "ZGShuttleViewCellIdentifier";
  static constexpr double kRowHeight = 60;

  explicit ZGShuttleViewController(std::shared_ptr<ZGShuttleMgr> manager = nullptr);
  ~ZGShuttleViewController() override;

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
  friend std::shared_ptr<platform::View> zgShuttleViewLayout(ZGShuttleViewController* owner);
  std::shared_ptr<ZGShuttleMgr> manager_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
};

class ZGShuttleLineViewController : public platform::ViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public QCustomActionSheetDelegate {
 public:
  static constexpr const char* kLayout = "ZGShuttleLineViewController";
  static constexpr const char* kTitle = "选择班车线路";
  static constexpr double kRowHeight = 60;
  static constexpr int32_t kConfirm = 2;
  static constexpr int32_t kCancel = 1;

  explicit ZGShuttleLineViewController(std::shared_ptr<ZGShuttleMgr> manager = nullptr);
  ~ZGShuttleLineViewController() override;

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
  friend std::shared_ptr<platform::View> zgShuttleLineViewLayout(ZGShuttleLineViewController* owner);
  std::shared_ptr<ZGShuttleMgr> manager_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<QCustomActionSheet> confirmation_;
};
