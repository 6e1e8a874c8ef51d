/*
 * Shows a table of candidates under a styled explanation and reports the tapped row or the back
 * button to the delegate. The setters store candidates, keys, title and text first; loadView then
 * builds the views, and viewDidLoad copies the title and text into them and connects the table.
 * From there the table asks this class for its rows and header, reading the stored candidates
 * through nameKey_ and numberKey_. The screen never closes itself; the delegate decides what
 * follows.
 */
#include "search/results/temporary_selecting_view_controller.hpp"

#include <cstdio>

#include "platform/foundation/text.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/label.hpp"
#include "search/results/result_list_rules.hpp"
#include "widgets/gv_table_view.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

constexpr double kHeaderHeight = 64;
constexpr double kTextInset = 12;
constexpr double kMeasureHeight = 460;
constexpr double kOneLineHeight = 21;

// UTF-16 location of the first occurrence of `part` in `text`, when there is one.
std::optional<size_t> firstUnitOffset(const std::string& text, const std::string& part) {
  // An empty part would be found at position 0, so it is ruled out first.
  if (part.empty()) return std::nullopt;
  const size_t found = text.find(part);
  if (found == std::string::npos) return std::nullopt;
  // find counts bytes, whereas the attributed ranges count UTF-16 units: in "在北京", the city is at
  // byte 3 but at unit 1.
  return utf16Length(std::string_view(text).substr(0, found));
}

}  // namespace

TemporarySelectingViewController::TemporarySelectingViewController() : ViewController("TemporarySelectingViewController") {}

void TemporarySelectingViewController::loadView() {
  auto view = std::make_shared<View>(Rect(0, 0, 320, 460));
  view->setBackgroundColor(Color::white(0.96));
  tableView_ = std::make_shared<TableView>(Rect(0, GVNavigationBar::kHeight, 320, 460 - GVNavigationBar::kHeight));
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(Color::white(0.96));
  view->addSubview(tableView_);
  // Not added to the view here; it reaches the screen through tableViewViewForHeaderInSection.
  topHeaderView_ = std::make_shared<View>(Rect(0, 0, 320, kHeaderHeight));
  topHeaderView_->setBackgroundColor(Color::white(0.96));
  topAttributedTextView_ =
      std::make_shared<GVAttributedTextLabel>(Rect(kTextInset, 8, 320 - 2 * kTextInset, kHeaderHeight - 12));
  topAttributedTextView_->setBackgroundColor(Color::clear());
  topHeaderView_->addSubview(topAttributedTextView_);
  setView(view);
}

// Title and explanation are copied once, so setting them after this point does not change what is
// shown.
void TemporarySelectingViewController::viewDidLoad() {
  auto self = std::static_pointer_cast<TemporarySelectingViewController>(shared_from_this());
  navigationBar_ = GVNavigationBar::navigationBarWithView(*view());
  navigationBar_->setTitle(titleOfNavigationBar_);
  // Captures plain this: the screen owns the bar, and a strong pointer in the handler could make
  // the two keep each other alive.
  navigationBar_->setBackBarButtonItem("返回", this, [this](Control&, const Event*) { handleLeftBarButtonClicked(); });
  topAttributedTextView_->setText(topAttributedText_);
  // Measured with the font and width of the label. Text lower than 21 points is a single line, and
  // its label moves from y 8 to 17.8 so that it does not sit at the top of the two-line space.
  const Size needed = sizeOfText(topAttributedText_.string(), *Font::systemFont(14),
                                 Size{topAttributedTextView_->frame().width(), kMeasureHeight});
  if (needed.height < kOneLineHeight) {
    const Rect frame = topAttributedTextView_->frame();
    topAttributedTextView_->setFrame(Rect(frame.x(), frame.y() + kOneLineShift, frame.width(), frame.height()));
  }
  // Connected before reloadData so that the reload finds its source. The table gets weak pointers,
  // as the screen owns it.
  tableView_->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView_->setDelegate(std::weak_ptr<TableViewDelegate>(self));
  tableView_->reloadData();
}

void TemporarySelectingViewController::setTopAttributedTextWithCity(const std::string& city, const std::string& keyword,
                                                                    const std::string& trailing) {
  // The same shortened form that choiceExplanation puts in the text. Searching for the full
  // keyword would find nothing once it has 26 units or more.
  const std::string cut = result_list::cutKeyword(keyword);
  const std::string text = result_list::choiceExplanation(city, keyword, trailing);
  ParagraphStyle paragraph;
  paragraph.alignment = TextAlignment::Left;
  paragraph.lineSpacing = 4;
  paragraph.lineBreakMode = LineBreakMode::WordWrapping;
  // The whole text gets the base style first; the ranges below then override font and colour only,
  // so the paragraph style holds throughout.
  AttributedString attributed(text, TextAttributes{Font::systemFont(14), Color::white(0.4), paragraph});
  if (const auto at = firstUnitOffset(text, city)) {
    attributed.setFont(*at, utf16Length(city), Font::boldSystemFont(14));
    attributed.setForegroundColor(*at, utf16Length(city), Color::white(0.2));
  }
  if (const auto at = firstUnitOffset(text, cut)) {
    attributed.setFont(*at, utf16Length(cut), Font::systemFont(14));
    attributed.setForegroundColor(*at, utf16Length(cut), Color::rgb255(24, 108, 178));
  }
  topAttributedText_ = std::move(attributed);
}

void TemporarySelectingViewController::setTopAttributedTextWithCity(const std::string& city, const std::string& keyword) {
  setTopAttributedTextWithCity(city, keyword, kCityTrailing);
}

void TemporarySelectingViewController::setTopAttributedTextWithCorrectingWord(const std::string& keyword) {
  // The fixed word takes the city's place: for "X" the text reads "在全国没有找到“X”，您是不是要找：".
  setTopAttributedTextWithCity(kCorrectionCity, keyword, kCorrectionTrailing);
}

void TemporarySelectingViewController::handleLeftBarButtonClicked() {
  // The locked pointer keeps the delegate alive during the call. When the screen is its own
  // delegate, this also keeps the screen alive while it is being taken away.
  if (auto delegate = delegate_.lock()) delegate->temporarySelectingViewControllerDidCancel(*this);
}

int TemporarySelectingViewController::tableViewNumberOfRowsInSection(TableView&, int) {
  return int(candidates_.size());
}

std::shared_ptr<TableViewCell> TemporarySelectingViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                                const IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  // Fixed styling and the count label are set up once per cell. Recycled cells already have them,
  // so only values that depend on the row are set further down.
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kCellIdentifier);
    GVTableView::formatCell60Background(*cell);
    cell->textLabel().setFont(Font::boldSystemFont(16));
    cell->textLabel().setTextColor(Color::rgb255(74, 74, 75));
    cell->setAccessoryType(TableViewCellAccessoryDisclosureIndicator);
    auto count = std::make_shared<GVAttributedTextLabel>(Rect(215, 12, 80, 17));
    count->setTag(kCountLabelTag);
    count->setBackgroundColor(Color::clear());
    count->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
    count->setHidden(true);
    cell->contentView().addSubview(count);
  }
  // A row outside the candidates gets a cell without further filling instead of an access past the
  // end of the list.
  if (path.row < 0 || size_t(path.row) >= candidates_.size()) return cell;
  const Value& candidate = candidates_[size_t(path.row)];
  // A missing or non-text name sets an empty string, which clears the name left in a recycled
  // cell.
  cell->textLabel().setText(candidate[nameKey_].isString() ? candidate[nameKey_].asString() : std::string());
  auto* count = dynamic_cast<GVAttributedTextLabel*>(cell->contentView().viewWithTag(kCountLabelTag));
  // Without a number key the count is 0 and the label stays hidden.
  const int64_t n = numberKey_.empty() ? 0 : candidate[numberKey_].asInt();
  if (count) {
    if (n < 1) {
      // Needed for recycled cells, which may still show the count of another row.
      count->setHidden(true);
    } else {
      char text[48];
      std::snprintf(text, sizeof text, "共%d个", int(n));
      ParagraphStyle paragraph;
      paragraph.alignment = TextAlignment::Right;
      paragraph.lineBreakMode = LineBreakMode::WordWrapping;
      AttributedString attributed(text, TextAttributes{Font::systemFont(14), Color::white(0.6), paragraph});
      const size_t length = attributed.length();
      // Tints the digits only, leaving out the first and last character: "共12个" has 4 units, so
      // the range starts at 1 and covers 2.
      if (length > 2) attributed.setForegroundColor(1, length - 2, Color::rgb255(56, 126, 187));
      count->setText(attributed);
      count->setHidden(false);
    }
  }
  return cell;
}

std::shared_ptr<View> TemporarySelectingViewController::tableViewViewForHeaderInSection(TableView&, int) {
  const Rect frame = topHeaderView_->frame();
  // One point lower than the header view: 63 instead of 64. tableViewHeightForHeaderInSection must
  // return the same height.
  auto header = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height() - 1));
  header->setBackgroundColor(Color::clear());
  // The wrapper is new on each request, but the same topHeaderView_ goes into it, so the
  // explanation is not built again.
  header->addSubview(topHeaderView_);
  return header;
}

std::optional<double> TemporarySelectingViewController::tableViewHeightForHeaderInSection(TableView&, int) {
  return topHeaderView_->frame().height() - 1;
}

void TemporarySelectingViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  // The key tells the lists apart: only the list of cities uses "cname", so corrected keywords are
  // not counted.
  if (nameKey_ == "cname") GVUserActionStatistics::accumulate("I_SCHCITY_ITEM");
  // Done before the delegate is told, because the delegate may remove this screen.
  table.deselectRowAtIndexPath(path, false);
  if (auto delegate = delegate_.lock()) delegate->temporarySelectingViewControllerDidSelectAtIndex(*this, path.row);
}
