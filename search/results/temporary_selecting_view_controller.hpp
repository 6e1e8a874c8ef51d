/*
 * Declares a list screen that is configured through setters, shown once and answered through a
 * delegate. Candidates stay untyped values; nameKey and numberKey say which fields hold the row's
 * text and its count, so one class serves both kinds of list. The screen owns its views and holds
 * its delegate weakly. Configuration belongs before the view loads, since the title and
 * explanation are read only in viewDidLoad.
 */
#pragma once
// TemporarySelectingViewController: the candidates of an answer that found nothing here, under a
// two-line explanation: the cities that have results ("cname" with the count "cnum") or the
// corrected keywords ("word"). The screen only shows them and reports the choice; its delegate
// runs the search that follows and takes the screen away. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.hpp"
#include "platform/graphics/attributed_string.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"
#include "widgets/gv_attributed_text_label.hpp"
#include "widgets/gv_navigation_bar.hpp"

class TemporarySelectingViewController;

// Receives the outcome of the screen. Calls arrive directly from the tap, with the screen passed
// by reference, so an implementation that needs it later must keep its own pointer.
class TemporarySelectingViewControllerDelegate {
 public:
  virtual ~TemporarySelectingViewControllerDelegate() = default;
  // The index is the table row counted from 0, which is also the position in candidates().
  virtual void temporarySelectingViewControllerDidSelectAtIndex(TemporarySelectingViewController& screen, int index) = 0;
  virtual void temporarySelectingViewControllerDidCancel(TemporarySelectingViewController& screen) = 0;
};

// Must be owned by a shared_ptr before its view loads, because viewDidLoad calls shared_from_this.
// A subclass that overrides viewDidLoad has to call this one, or the table stays without rows.
class TemporarySelectingViewController : public platform::ViewController,
                                         public platform::TableViewDataSource,
                                         public platform::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 44;
  // Marks the count label when a cell is made and finds it again when the cell is recycled.
  static constexpr int kCountLabelTag = 101;
  // Creation and dequeuing both use this constant; different texts would stop cells from being
  // reused.
  static constexpr const char* kCellIdentifier = "temporaryCellIndentifier";
  static constexpr const char* kCityTrailing = "以下城市有结果，请选择：";
  static constexpr const char* kCorrectionTrailing = "您是不是要找：";
  static constexpr const char* kCorrectionCity = "全国";
  // How far a one-line explanation moves down.
  static constexpr double kOneLineShift = 9.8;

  TemporarySelectingViewController();

  void loadView() override;
  void viewDidLoad() override;

  // Builds the styled explanation and replaces the stored one. The other two forms end up here
  // with fixed words filled in.
  void setTopAttributedTextWithCity(const std::string& city, const std::string& keyword, const std::string& trailing);
  void setTopAttributedTextWithCity(const std::string& city, const std::string& keyword);
  void setTopAttributedTextWithCorrectingWord(const std::string& keyword);
  void handleLeftBarButtonClicked();

  const std::vector<platform::Value>& candidates() const { return candidates_; }
  // Replaces the list without reloading, so a table already on screen needs reloadData afterwards.
  void setCandidates(std::vector<platform::Value> candidates) { candidates_ = std::move(candidates); }
  const std::string& nameKey() const { return nameKey_; }
  // Also decides about statistics: with "cname", each selected row is counted.
  void setNameKey(std::string key) { nameKey_ = std::move(key); }
  const std::string& numberKey() const { return numberKey_; }
  // An empty key means that rows show no count.
  void setNumberKey(std::string key) { numberKey_ = std::move(key); }
  const std::string& titleOfNavigationBar() const { return titleOfNavigationBar_; }
  void setTitleOfNavigationBar(std::string title) { titleOfNavigationBar_ = std::move(title); }
  const platform::AttributedString& topAttributedText() const { return topAttributedText_; }
  void setTopAttributedText(platform::AttributedString text) { topAttributedText_ = std::move(text); }
  void setDelegate(std::weak_ptr<TemporarySelectingViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // These pointers do not pass ownership. They are null until loadView has run, and
  // navigationBar() until viewDidLoad has.
  platform::TableView* tableView() const { return tableView_.get(); }
  GVNavigationBar* navigationBar() const { return navigationBar_.get(); }
  GVAttributedTextLabel* topAttributedTextView() const { return topAttributedTextView_.get(); }
  platform::View* topHeaderView() const { return topHeaderView_.get(); }

  // TableViewDataSource / TableViewDelegate
  int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                          const platform::IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override {
    return kRowHeight;
  }
  std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView& table, int section) override;
  std::optional<double> tableViewHeightForHeaderInSection(platform::TableView& table, int section) override;
  void tableViewDidSelectRowAtIndexPath(platform::TableView& table, const platform::IndexPath& path) override;

 private:
  std::vector<platform::Value> candidates_;
  std::string nameKey_;
  std::string numberKey_;
  std::string titleOfNavigationBar_;
  platform::AttributedString topAttributedText_;
  // Weak because a screen can be its own delegate, as AnswerChoiceViewController is; a strong
  // pointer would then keep it alive forever.
  std::weak_ptr<TemporarySelectingViewControllerDelegate> delegate_;
  std::shared_ptr<platform::TableView> tableView_;
  // Held here because the table's header wrapper is rebuilt on request while this view and its
  // label are reused.
  std::shared_ptr<platform::View> topHeaderView_;
  std::shared_ptr<GVAttributedTextLabel> topAttributedTextView_;
  std::shared_ptr<GVNavigationBar> navigationBar_;
};
