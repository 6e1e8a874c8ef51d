#pragma once
// POICommentsController: the list of a place's user comments, pushed by the detail card. It asks
// the rich-information server once, when its view loads (command 216, concurrent, without the
// common parameters), for "rich?type=json&fields=dt:comments&ids=<uid>" and shows at most 20 of
// the comments; a row with a source page opens it in the in-app browser. A failed request or an
// unusable answer leaves the list empty. Nothing is cached: a new screen asks again.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "core/gv_connection_pool.hpp"
#include "core/gv_scoped_requester.hpp"
#include "core/place/json_poi_info.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_navigation_bar.hpp"
#include "widgets/gv_web_browser.hpp"

inline constexpr int32_t kPlaceCommentsCommand = 216;

class POICommentsController : public platform::ViewController,
                              public GVConnectionItemDelegate,
                              public GVWebBrowserDelegate {
 public:
  static constexpr size_t kMostComments = 20;
  static constexpr double kRowBaseHeight = 98;
  static constexpr double kTextWidth = 282;
  static constexpr double kMostTextHeight = 200;
  static constexpr int kUserTag = 1;
  static constexpr int kTextTag = 3;
  static constexpr int kTimeTag = 4;
  static constexpr int kSourceButtonTag = 5;
  static constexpr int kSourceMarkTag = 6;

  POICommentsController();
  ~POICommentsController() override;

  void viewDidLoad() override;

  const std::shared_ptr<JsonPOIInfo>& poi() const { return poi_; }
  void setPoi(std::shared_ptr<JsonPOIInfo> place) { poi_ = std::move(place); }
  // The answer's comments (null until it arrives) and source name.
  const platform::Value& comments() const { return comments_; }
  const std::optional<std::string>& sourceName() const { return sourceName_; }
  platform::TableView* tableView() const { return tableView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }

  // The URL of the comments of a place.
  static std::string commentsURL(const JsonPOIInfo& place);
  // The rows shown: min(comments, 20).
  int numberOfRows() const;
  // A row's height: the comment's text height in the 14-point system font within 282 × 200, plus 98.
  static double rowHeight(const platform::Value& comment);
  // Opens a comment's source page; a comment without one does nothing.
  void openSourceOfRow(int row);

  void handleBackButton();

  // GVConnectionItemDelegate
  void connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) override;
  void connectionItemDidFailWithError(const std::shared_ptr<GVConnectionItem>& item,
                                      const platform::Error& error) override {}
  // GVWebBrowserDelegate
  void didClickLeftButton(GVWebBrowser& browser) override;

 private:
  class Table;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row);

  std::shared_ptr<JsonPOIInfo> poi_;
  platform::Value comments_;
  std::optional<std::string> sourceName_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<Table> table_;
  GVScopedRequester requester_{this};
};
