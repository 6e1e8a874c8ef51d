/*
 * Shows the place categories as a table of collapsible sections, each opening to a single row of
 * word buttons that flow over several lines. flowLayout places the buttons, and both the row
 * height and the cell are computed from it. A tap on a header goes to handleSectionButton, which
 * keeps at most one section open through selectedSection_ and the isOpen flags. A tap on a word
 * starts the activity indicator and passes the word to the delegate; the indicator stops when a
 * place result notification arrives.
 */
#include "search/nearby/all_category_view_controller.hpp"

#include <algorithm>
#include <cmath>

#include "core/ui/gv_compatibility.hpp"
#include "core/ui/orientation_policy.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/image_view.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "platform/ui/table_view_cell.hpp"
#include "search/poi_search_data_manager.hpp"
#include "widgets/gv_table_view_button.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr double kWordFontSize = 14;
constexpr double kFallbackPressedWidth = 50;
constexpr double kFallbackHeaderHeight = 60;
constexpr double kRowWidth = 320;
constexpr int kHeaderIconTag = 2;
constexpr int kHeaderTitleTag = 3;
constexpr int kHeaderArrowTag = 4;

double pressedImageWidth() {
  auto image = imageNamedIfPresent("category_list_press.png");
  return image ? image->size().width : kFallbackPressedWidth;
}

}  // namespace

namespace category_catalogue {

// Places one button per word from left to right. Position advances by the text width plus 16,
// while the button is 10 wider than its text and at least pressedWidth. With widths 28 and 56 and
// pressedWidth 50, the first button is centred at x 30 and spans 5 to 55, and the second word
// starts at 60.
Flow flowLayout(const std::vector<double>& widths, double viewWidth, double pressedWidth) {
  Flow flow;
  double position = 16;
  for (size_t i = 0; i < widths.size(); ++i) {
    const double w = widths[i];
    const double buttonWidth = std::max(w + 10, pressedWidth);
    const double centreX = position + w / 2;
    const double centreY = 34.0 * flow.lines - 7;
    flow.frames.push_back(Rect(centreX - buttonWidth / 2, centreY - 12.5, buttonWidth, 25));
    position += w + 16;
    // The test looks ahead to the next word, so the last word never opens an empty line, and a
    // word too wide for the view still gets a line to itself. At width 320 a word of 56 wraps once
    // position passes 242.
    if (i + 1 < widths.size() && position + widths[i + 1] + 22 > viewWidth) {
      ++flow.lines;
      position = 16;
    }
  }
  return flow;
}

}  // namespace category_catalogue

AllCategoryViewController::AllCategoryViewController() : ViewController("AllCategoryViewController") {
  content_ = allCategoryDirItems();
  setTitle(kTitle);
  // shared_from_this() cannot be used in a constructor, hence the plain this. The notification may
  // come before loadView has made the indicator, hence the null test.
  resultObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
      GVPOIResultChangedNotification, [this](const Notification&) {
        if (activityIndicator_) activityIndicator_->stopAnimating();
      });
}

void AllCategoryViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 460));
  root->setBackgroundColor(Color::rgb255(246, 246, 246));
  tableView_ = std::make_shared<TableView>(Rect(0, GVNavigationBar::kHeight, 320, 460 - GVNavigationBar::kHeight));
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  tableView_->setBackgroundColor(Color::rgb255(246, 246, 246));
  root->addSubview(tableView_);
  activityIndicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
  activityIndicator_->setCenter(Point{160, 230});
  // Flexible margins on all four sides keep the indicator centred when the view is resized.
  activityIndicator_->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin | ViewAutoresizingFlexibleRightMargin |
                                          ViewAutoresizingFlexibleTopMargin | ViewAutoresizingFlexibleBottomMargin);
  activityIndicator_->setHidesWhenStopped(true);
  root->addSubview(activityIndicator_);
  setView(root);
}

void AllCategoryViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<AllCategoryViewController>(shared_from_this());
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setTitle(title());
  // The button callbacks hold the screen weakly, so the bar, which the screen owns, does not keep
  // it alive in a cycle.
  std::weak_ptr<AllCategoryViewController> weak = self;
  auto cancel = [weak](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleCancelButton();
  };
  // handleCancelButton tests the same name to choose between popping and dismissing, so the two
  // must stay in step.
  if (!backButtonName_.empty()) {
    navigationBar_->setBackBarButtonItem(backButtonName_, this, cancel);
  } else {
    navigationBar_->setLeftBarButtonItem("返回", this, cancel);
  }
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  tableView_->reloadData();
  // Raised last so that the table does not cover the indicator.
  view()->bringSubviewToFront(activityIndicator_.get());
}

void AllCategoryViewController::viewDidLayoutSubviews() {
  // Line breaks depend on the table's width, so a new layout, for instance after rotation, needs
  // new row heights and cells.
  if (tableView_) tableView_->reloadData();
}

bool AllCategoryViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  return isInterfaceOrientationAllowed(static_cast<int>(orientation));
}

int AllCategoryViewController::numberOfSectionsInTableView(TableView&) { return static_cast<int>(content_.size()); }

int AllCategoryViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
  if (section < 0 || size_t(section) >= content_.size()) return 0;
  // This count must agree with the rows handleSectionButton inserts and deletes: one for an open
  // section, none for a closed one.
  return content_[size_t(section)].isOpen ? 1 : 0;
}

// Measures the words in the font size the buttons use and flows them over the table's current
// width. The row height and the cell both come through here, which keeps the buttons inside their
// row.
category_catalogue::Flow AllCategoryViewController::flowOf(const CategoryDirItem& item) const {
  auto font = Font::systemFont(kWordFontSize);
  std::vector<double> widths;
  for (const auto& word : item.subItems) widths.push_back(sizeOfText(word, *font).width);
  const double width = tableView_ ? tableView_->bounds().size.width : kRowWidth;
  return category_catalogue::flowLayout(widths, width, pressedImageWidth());
}

std::optional<double> AllCategoryViewController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& indexPath) {
  // A negative section turns into a huge size_t, so this one test rejects it too.
  if (size_t(indexPath.section) >= content_.size()) return 0.0;
  return category_catalogue::rowHeight(flowOf(content_[size_t(indexPath.section)]).lines);
}

std::optional<double> AllCategoryViewController::tableViewHeightForHeaderInSection(TableView&, int) {
  auto image = imageNamedIfPresent("list60.png");
  return image ? image->size().height : kFallbackHeaderHeight;
}

std::shared_ptr<View> AllCategoryViewController::tableViewViewForHeaderInSection(TableView& table, int section) {
  if (section < 0 || size_t(section) >= content_.size()) return nullptr;
  const CategoryDirItem& item = content_[size_t(section)];
  // The height method returns a value on both of its paths, so the dereference holds.
  const double height = *tableViewHeightForHeaderInSection(table, section);
  const double width = table.bounds().size.width;
  auto header = std::make_shared<View>(Rect(0, 0, width, height));
  auto background = std::make_shared<ImageView>(Rect(0, 0, width, height));
  background->setImage(imageNamedIfPresent("list60.png"));
  background->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  header->addSubview(background);
  auto icon = std::make_shared<ImageView>(Rect(16, (height - 32) / 2, 32, 32));
  icon->setImage(imageNamedIfPresent(item.dirImageName));
  icon->setTag(kHeaderIconTag);
  header->addSubview(icon);
  auto heading = std::make_shared<Label>(Rect(60, 0, 200, height));
  heading->setText(item.dirName);
  heading->setFont(Font::systemFont(16));
  heading->setTextColor(Color::white(0.2));
  heading->setBackgroundColor(Color::clear());
  heading->setTag(kHeaderTitleTag);
  header->addSubview(heading);
  auto arrow = std::make_shared<ImageView>(Rect(width - 34, (height - 18) / 2, 18, 18));
  arrow->setImage(imageNamedIfPresent("category_arrow_down.png"));
  arrow->setHighlightedImage(imageNamedIfPresent("category_arrow_up.png"));
  // A header made while its section is open starts with the right arrow; handleSectionButton
  // updates the ones already on screen.
  arrow->setHighlighted(item.isOpen);
  arrow->setTag(kHeaderArrowTag);
  header->addSubview(arrow);
  // The clear button covers the whole header and is added last, so it lies on top and takes the
  // tap wherever it lands.
  auto button = std::make_shared<GVTableViewButton>(Rect(0, 0, width, height));
  button->setBackgroundColor(Color::clear());
  button->setContext(section);
  std::weak_ptr<AllCategoryViewController> weak = std::static_pointer_cast<AllCategoryViewController>(shared_from_this());
  button->addTarget(this, ControlEventTouchUpInside, [weak, section](Control&, const Event*) {
    if (auto screen = weak.lock()) screen->handleSectionButton(section);
  });
  header->addSubview(button);
  return header;
}

std::shared_ptr<TableViewCell> AllCategoryViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                      const IndexPath& indexPath) {
  // Each call builds a new cell, so no buttons from another section or width have to be removed.
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault);
  cell->setSelectionStyle(TableViewCellSelectionStyleNone);
  if (size_t(indexPath.section) >= content_.size()) return cell;
  const CategoryDirItem& item = content_[size_t(indexPath.section)];
  const category_catalogue::Flow flow = flowOf(item);
  const double height = category_catalogue::rowHeight(flow.lines);
  cell->setFrame(Rect(0, 0, kRowWidth, height));
  cell->contentView().setBackgroundColor(Color::white(240.0 / 255));
  auto background = std::make_shared<View>(Rect(0, 0, kRowWidth, height));
  background->setBackgroundColor(Color::white(246.0 / 255));
  cell->setBackgroundView(background);
  auto line = std::make_shared<View>(Rect(0, height - 1, table.bounds().size.width, 1));
  line->setBackgroundColor(Color::white(200.0 / 255));
  // The flexible top margin holds the line to the bottom edge if the content view changes height.
  line->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  cell->contentView().addSubview(line);
  auto pressed = imageNamedIfPresent("category_list_press.png");
  std::weak_ptr<AllCategoryViewController> weak = std::static_pointer_cast<AllCategoryViewController>(shared_from_this());
  for (size_t i = 0; i < item.subItems.size() && i < flow.frames.size(); ++i) {
    const Rect frame = flow.frames[i];
    auto button = std::make_shared<Button>(
        Rect(std::floor(frame.x()), std::floor(frame.y()), frame.width(), frame.height()));
    button->setTitle(item.subItems[i], ControlStateNormal);
    button->setTitleColor(Color::white(50.0 / 255), ControlStateNormal);
    button->setTitleColor(Color::white(1), ControlStateHighlighted);
    button->titleLabel().setFont(Font::systemFont(kWordFontSize));
    button->setBackgroundColor(Color::clear());
    // The image is stretched between its end caps, since buttons of long words are wider than it.
    if (pressed) button->setBackgroundImage(pressed->stretchableImage(13, 2), ControlStateHighlighted);
    button->addTarget(this, ControlEventTouchUpInside, [weak](Control& sender, const Event*) {
      if (auto screen = weak.lock()) screen->handleSubItemClicked(static_cast<Button&>(sender));
    });
    cell->contentView().addSubview(button);
  }
  return cell;
}

// Opens or closes the section at a. selectedSection_ names the open section, or is -1 when all are
// closed, and has to agree with the isOpen flags. The flags change together with the row edits
// inside the update block, because the table compares its row counts with the data source when the
// block ends.
void AllCategoryViewController::handleSectionButton(int a) {
  if (a < 0 || size_t(a) >= content_.size() || !tableView_) return;
  const int c = selectedSection_;
  TableView& table = *tableView_;
  table.beginUpdates();
  if (content_[size_t(a)].isOpen) {
    if (c >= 0) {
      content_[size_t(c)].isOpen = false;
      table.deleteRowsAtIndexPaths({IndexPath::forRow(0, c)}, TableViewRowAnimationTop);
    }
    selectedSection_ = -1;
  } else {
    TableViewRowAnimation insertAnimation = TableViewRowAnimationTop;
    TableViewRowAnimation deleteAnimation = TableViewRowAnimationBottom;
    // When the new section lies below the open one, the rows move the other way: opening 3 with 1
    // open inserts from the bottom and deletes towards the top. The neighbouring pair 0 and 1
    // deletes without animation.
    if (c >= 0 && a > c) {
      insertAnimation = TableViewRowAnimationBottom;
      deleteAnimation = (c == 0 && a == 1) ? TableViewRowAnimationNone : TableViewRowAnimationTop;
    }
    if (c >= 0) {
      content_[size_t(c)].isOpen = false;
      table.deleteRowsAtIndexPaths({IndexPath::forRow(0, c)}, deleteAnimation);
    }
    content_[size_t(a)].isOpen = true;
    table.insertRowsAtIndexPaths({IndexPath::forRow(0, a)}, insertAnimation);
    // Only opening a section is counted, not closing it.
    GVUserActionStatistics::accumulate(content_[size_t(a)].statisticName);
    selectedSection_ = a;
  }
  table.endUpdates();
  for (int section = 0; section < int(content_.size()); ++section) {
    // Headers are not reloaded by the row updates, so their arrows are set by hand. A section
    // without a header view at the moment is skipped and gets its arrow when the header is made.
    if (View* header = table.headerViewForSection(section)) {
      if (auto* arrow = dynamic_cast<ImageView*>(header->viewWithTag(kHeaderArrowTag))) {
        arrow->setHighlighted(content_[size_t(section)].isOpen);
      }
    }
  }
}

void AllCategoryViewController::handleSubItemClicked(Button& button) {
  // The indicator runs until the observer set in the constructor sees a result notification.
  if (activityIndicator_) activityIndicator_->startAnimating();
  // The word is derived from the button's visible title, not from an index, so changing a title
  // also changes what the delegate receives.
  const std::string word = category_catalogue::wordForTitle(button.titleForState(ControlStateNormal).value_or(""));
  if (auto delegate = delegate_.lock()) delegate->allCategoryViewControllerDidSelectCategory(*this, word);
}

void AllCategoryViewController::handleCancelButton() {
  GVUserActionStatistics::accumulate("I_S_C_A_BCK");
  // A delegate takes over closing entirely. Without one the screen closes itself: dismissed when
  // it has no back button name, otherwise popped from its navigation controller if it has one.
  if (auto delegate = delegate_.lock()) {
    delegate->allCategoryViewControllerDidCancel(*this);
    return;
  }
  if (backButtonName_.empty()) {
    GVCompatibility::dismissViewControllerAnimatedGVCompatibly(*this, true);
  } else if (auto* navigation = navigationController()) {
    navigation->popViewControllerAnimated(true);
  }
}
