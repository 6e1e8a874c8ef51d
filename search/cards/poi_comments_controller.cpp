/*
 * Shows a place's user comments in a table filled by a single request. The place has to be set
 * before the view loads, because viewDidLoad is where the request starts. The answer fills the
 * comment list and the one source name that the rows share, then reloads the table, which is fed
 * from those two fields. The nested Table passes the table's questions on to the controller. A tap
 * on a row or on its source button ends in the same method, which pushes that comment's web page.
 */
#include "search/cards/poi_comments_controller.hpp"

#include <algorithm>

#include "core/server_addresses.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/main_thread.hpp"
#include "platform/graphics/font.hpp"
#include "platform/graphics/image_library.hpp"
#include "platform/graphics/text.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_controller.hpp"
#include "search/cards/place_card_services.hpp"

using namespace platform;

namespace {

constexpr const char* kCellIdentifier = "commentViewCell";
const Color kText = Color::rgb255(34, 34, 34);
const Color kGrey = Color::rgb255(120, 120, 120);

// A missing field, or one that is not a string (a number included), becomes empty text, so the
// cell shows a blank there.
std::string textOf(const Value& value) { return value.isString() ? value.asString() : std::string(); }

// Measures with the font size and width of the text label in makeCommentCell; if one changes
// without the other, texts are cut or leave a gap. Empty text counts as 0, and anything taller
// than 200 counts as 200.
double textHeight(const std::string& text) {
  if (text.empty()) return 0;
  const Size size = sizeOfText(text, *Font::systemFont(14), Size{POICommentsController::kTextWidth,
                                                                   POICommentsController::kMostTextHeight},
                               LineBreakMode::WordWrapping);
  return std::min(size.height, POICommentsController::kMostTextHeight);
}

std::shared_ptr<Label> addLabel(View& parent, const Rect& frame, double size, const Color& color, int tag) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::systemFont(size));
  label->setTextColor(color);
  label->setBackgroundColor(std::nullopt);
  label->setTag(tag);
  parent.addSubview(label);
  return label;
}

// The comment cell: writer, text, time, the source button and its mark.
std::shared_ptr<TableViewCell> makeCommentCell() {
  // The frames are starting positions: cellForRow resizes the text and moves the mark and the
  // button below it. The mark's 68 is what cellForRow gets for a text 18 high, 38 + 18 + 12.
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kCellIdentifier);
  cell->setFrame(Rect(0, 0, 320, POICommentsController::kRowBaseHeight));
  View& content = cell->contentView();
  addLabel(content, Rect(19, 12, 180, 18), 14, Color::rgb255(60, 110, 200), POICommentsController::kUserTag);
  auto text = addLabel(content, Rect(19, 38, POICommentsController::kTextWidth, 18), 14, kText, POICommentsController::kTextTag);
  text->setNumberOfLines(0);
  auto time = addLabel(content, Rect(200, 12, 101, 18), 12, kGrey, POICommentsController::kTimeTag);
  time->setTextAlignment(TextAlignment::Right);
  time->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  auto mark = std::make_shared<View>(Rect(19, 68, 30, 20));
  mark->setTag(POICommentsController::kSourceMarkTag);
  addLabel(*mark, Rect(0, 0, 30, 20), 12, kGrey, 0)->setText("来自");
  content.addSubview(mark);
  auto source = Button::buttonWithType(ButtonType::Custom);
  source->setFrame(Rect(50, 66, 120, 24));
  source->setTag(POICommentsController::kSourceButtonTag);
  source->titleLabel().setFont(Font::systemFont(12));
  source->setTitleColor(Color::rgb255(60, 110, 200), ControlStateNormal);
  content.addSubview(source);
  cell->setSelectionStyle(TableViewCellSelectionStyleBlue);
  // The selected row's background (the product's "bg_list.png"): a light grey.
  cell->setSelectedBackgroundView(std::make_shared<ImageView>(createImageWithColor(Color::rgb255(228, 228, 228))));
  return cell;
}

}  // namespace

// Adapter between the table view and the controller. Its plain owner pointer avoids an ownership
// cycle; once forget() has cleared it, the table gets zero rows and blank cells.
class POICommentsController::Table : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Table(POICommentsController* owner) : owner_(owner) {}
  void forget() { owner_ = nullptr; }
  int tableViewNumberOfRowsInSection(TableView&, int) override { return owner_ ? owner_->numberOfRows() : 0; }
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
    return owner_ ? owner_->cellForRow(table, path.row) : std::make_shared<TableViewCell>();
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) override {
    // A row past the list has no comment to measure, so this test must come before the indexing
    // below.
    if (!owner_ || path.row >= owner_->numberOfRows()) return std::nullopt;
    return rowHeight(owner_->comments_[static_cast<size_t>(path.row)]);
  }
  // An empty footer, so no separator lines follow the last comment.
  std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int) override { return std::make_shared<View>(); }
  void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
    table.deselectRowAtIndexPath(path, false);
    if (owner_) owner_->openSourceOfRow(path.row);
  }

 private:
  POICommentsController* owner_;
};

POICommentsController::POICommentsController()
    : ViewController("POICommentsViewLayout"), table_(std::make_shared<Table>(this)) {}

// Whoever still holds the Table after this point reaches a null owner, not a destroyed controller.
POICommentsController::~POICommentsController() { table_->forget(); }

std::string POICommentsController::commentsURL(const JsonPOIInfo& place) {
  return serverURL(kRichInfoServerSetting, "rich?type=json&fields=dt:comments&ids=" + place.uid());
}

void POICommentsController::viewDidLoad() {
  ViewController::viewDidLoad();
  View& root = *view();
  root.setBackgroundColor(Color::rgb255(247, 247, 247));
  navigationBar_ = GVNavigationBar::navigationBarWithView(root);
  // The handler holds the controller weakly: the controller owns the bar, so a shared pointer
  // inside the bar's handler would keep both alive for ever.
  std::weak_ptr<ViewController> weak = weak_from_this();
  navigationBar_->setBackBarButtonItem("详情", this, [weak](Control&, const Event*) {
    if (auto self = std::static_pointer_cast<POICommentsController>(weak.lock())) self->handleBackButton();
  });
  navigationBar_->setTitle("更多评论");
  const double top = navigationBar_->frame().maxY();
  tableView_ = std::make_shared<TableView>(Rect(0, top, root.bounds().width(), root.bounds().height() - top));
  tableView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  tableView_->setDataSource(table_);
  tableView_->setDelegate(table_);
  root.insertSubviewBelow(tableView_, navigationBar_.get());
  // comments_ stays null until a list arrives, so a load after that asks nothing. The request
  // carries no context; the command number alone identifies its answer.
  if (comments_.isNull() && poi_) {
    auto delegate = std::dynamic_pointer_cast<GVConnectionItemDelegate>(shared_from_this());
    GVConnectionPool::defaultConnectionPool().addConcurrentTask(
        GVConnectionItem::itemWithCmd(kPlaceCommentsCommand, commentsURL(*poi_), delegate, {}));
  }
}

void POICommentsController::handleBackButton() {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Each check that fails leaves the list as it was. The source name is stored before the reload
// because cellForRow writes it on every row; an answer with a name but no list updates only the
// name.
void POICommentsController::connectionItemDidFinish(const std::shared_ptr<GVConnectionItem>& item) {
  if (item->cmd() != kPlaceCommentsCommand) return;
  const std::optional<std::string> text = item->responseString(false);
  if (!text) return;
  auto parsed = parseJSON(*text);
  if (!parsed.ok()) return;
  const Value& comments = (*parsed)["comments"];
  if (!comments.isDictionary()) return;
  const Value& source = comments["source_name"];
  sourceName_ = source.isString() ? std::optional<std::string>(source.asString()) : std::nullopt;
  const Value& list = comments["comment_info"];
  if (list.isArray()) {
    comments_ = list;
    if (tableView_) tableView_->reloadData();
  }
}

// Also the bound for cellForRow and openSourceOfRow: 35 comments give 20 rows, and entries 20 to
// 34 are not reached.
int POICommentsController::numberOfRows() const {
  return comments_.isArray() ? static_cast<int>(std::min(comments_.size(), kMostComments)) : 0;
}

double POICommentsController::rowHeight(const Value& comment) {
  // A text 34 high gives a row of 132: the text ends at 72, the source mark spans 84 to 104, and
  // 28 remain below it. With the text capped at 200, a row is at most 298 high.
  return textHeight(textOf(comment["comment_content"])) + kRowBaseHeight;
}

std::shared_ptr<TableViewCell> POICommentsController::cellForRow(TableView& table, int row) {
  // A recycled cell still shows its earlier comment, so the labels, frames and handler are written
  // again below, with empty text where a field is missing.
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = makeCommentCell();
  if (row < 0 || row >= numberOfRows()) return cell;
  const Value& comment = comments_[static_cast<size_t>(row)];
  if (auto* user = dynamic_cast<Label*>(cell->viewWithTag(kUserTag))) user->setText(textOf(comment["comment_user"]));
  if (auto* text = dynamic_cast<Label*>(cell->viewWithTag(kTextTag))) {
    const std::string content = textOf(comment["comment_content"]);
    text->setText(content);
    const Rect frame = text->frame();
    const double height = textHeight(content);
    text->setFrame(Rect(frame.x(), frame.y(), frame.width(), height));
    // The source line sits under the text, whatever the text's height.
    const double sourceY = frame.y() + height + 12;
    if (View* mark = cell->viewWithTag(kSourceMarkTag)) {
      mark->setFrame(Rect(mark->frame().x(), sourceY, mark->frame().width(), mark->frame().height()));
    }
    if (View* source = cell->viewWithTag(kSourceButtonTag)) {
      source->setFrame(Rect(source->frame().x(), sourceY - 2, source->frame().width(), source->frame().height()));
    }
  }
  if (auto* time = dynamic_cast<Label*>(cell->viewWithTag(kTimeTag))) time->setText(textOf(comment["comment_time"]));
  if (auto* source = dynamic_cast<Button*>(cell->viewWithTag(kSourceButtonTag))) {
    source->setTitle(sourceName_, ControlStateNormal);
    source->setTitle(sourceName_, ControlStateHighlighted);
    // A recycled button still has the handler of its earlier row; without this removal one tap
    // would open two pages.
    source->removeTarget(this);
    std::weak_ptr<ViewController> weak = weak_from_this();
    source->addTarget(this, ControlEventTouchUpInside, [weak, row](Control&, const Event*) {
      if (auto self = std::static_pointer_cast<POICommentsController>(weak.lock())) self->openSourceOfRow(row);
    });
  }
  if (View* mark = cell->viewWithTag(kSourceMarkTag)) mark->setHidden(sourceName_ && sourceName_->empty());
  return cell;
}

// Reached from a row selection and from the source button, whose handler keeps the row number from
// when the cell was filled, so the row is checked against the present list.
void POICommentsController::openSourceOfRow(int row) {
  if (row < 0 || row >= numberOfRows()) return;
  const std::string url = textOf(comments_[static_cast<size_t>(row)]["comment_detail_url"]);
  if (url.empty()) return;
  auto browser = std::make_shared<GVWebBrowser>();
  browser->setUrlString(url);
  browser->setLeftButtonText("更多评论");
  // As the browser's delegate the controller hears of its left button, and didClickLeftButton then
  // pops the page to return to the comments.
  browser->setDelegate(std::dynamic_pointer_cast<GVWebBrowserDelegate>(shared_from_this()));
  browser->setPreLoadingTitle(sourceName_);
  if (NavigationController* navigation = navigationController()) navigation->pushViewController(browser, true);
}

void POICommentsController::didClickLeftButton(GVWebBrowser&) {
  if (NavigationController* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
