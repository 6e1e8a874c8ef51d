/*
 * Builds the panel's views in code and feeds one list of records to its table, as places or as
 * cities. create makes the object and then runs build, which needs an owning shared_ptr in place
 * to hand the panel to its table as data source and delegate. setRecords stores the list, chooses
 * the title and reloads the table, whose row count, cells and taps are answered from that same
 * list. A tap on a row and the cancel button end alike: the delegate is told first, then the panel
 * hides.
 */
#include "route/search/gv_table_alert_view.hpp"

#include "platform/graphics/image_library.hpp"
#include "platform/ui/image_view.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

namespace {

// Shared by makeCell and the dequeue call; if the two differed, the table would find no cell to
// reuse.
constexpr const char* kCellIdentifier = "TableAlertViewCell";

// The cell of the layout "TableAlertViewCell": name 101, address 102, city 120, city mark 121.
std::shared_ptr<TableViewCell> makeCell(double width) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, kCellIdentifier);
  cell->setFrame(Rect(0, 0, width, GVTableAlertView::kRowHeight));
  auto name = std::make_shared<Label>(Rect(16, 12, width - 32, 22));
  name->setTag(101);
  name->setFont(Font::systemFont(16));
  name->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  auto addr = std::make_shared<Label>(Rect(16, 36, width - 32, 18));
  addr->setTag(102);
  addr->setFont(Font::systemFont(13));
  addr->setTextColor(Color::rgb255(153, 153, 153));
  addr->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // Lies over the name and address lines, centred in the row: (68 - 24) / 2 = 22. One cell carries
  // both layouts, and filling a row empties the labels of the other kind so that the texts don't
  // overlap.
  auto city = std::make_shared<Label>(Rect(16, 22, width - 32, 24));
  city->setTag(120);
  city->setFont(Font::systemFont(16));
  city->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  auto mark = std::make_shared<ImageView>(imageNamed("icon_inputlist_history.png"));
  mark->setFrame(Rect(width - 36, 24, 20, 20));
  mark->setTag(121);
  mark->setHidden(true);
  mark->setAutoresizingMask(ViewAutoresizingFlexibleLeftMargin);
  for (auto view : std::initializer_list<std::shared_ptr<View>>{name, addr, city, mark}) cell->contentView().addSubview(view);
  GVTableView::formatCell60Background(*cell);
  return cell;
}

}  // namespace

std::shared_ptr<GVTableAlertView> GVTableAlertView::create(const Rect& frame) {
  auto view = std::make_shared<GVTableAlertView>(frame);
  view->build();
  return view;
}

GVTableAlertView::GVTableAlertView(const Rect& frame) : GVAlertView(frame) {}

void GVTableAlertView::build() {
  setIsShadowShow(false);
  const double w = bounds().width();
  const double h = bounds().height();
  // The image is tested before it is stretched because the lookup can give null; the white
  // background colour set below then still fills the panel.
  auto background = std::make_shared<ImageView>(imageNamed("route_alert_bg.png") ? imageNamed("route_alert_bg.png")->stretchableImage(5, 5) : nullptr);
  background->setFrame(Rect(0, 0, w, h));
  background->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  background->setContentMode(ContentMode::ScaleToFill);
  background->setBackgroundColor(Color::white(1));
  addSubview(background);

  auto title = std::make_shared<Label>(Rect(0, 18, w, 20));
  title->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleBottomMargin);
  title->setBackgroundColor(Color::clear());
  title->setTextAlignment(TextAlignment::Center);
  title->setText(kPlacesTitle);
  title->setFont(Font::systemFont(15));
  title->setTextColor(Color::rgb255(102, 102, 102));
  addSubview(title);
  // A plain pointer without ownership: the view tree keeps the label alive, and setRecords uses it
  // to change the title.
  label_ = title.get();

  auto top = std::make_shared<ImageView>(imageNamed("titlebar_shadow_bg.png"));
  top->setFrame(Rect(4, 50, w - 8, 2));
  top->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleBottomMargin);
  addSubview(top);

  // With a height of 300 the table runs from 52 to 244, the bottom line covers its last point at
  // 243, and the cancel button takes 248 to 292. Changing one of these numbers means changing the
  // others.
  auto table = std::make_shared<TableView>(Rect(4, 52, w - 8, h - 108));
  table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Throws std::bad_weak_ptr while no shared_ptr owns the panel, so this work can't move into the
  // constructor.
  auto self = std::static_pointer_cast<GVTableAlertView>(shared_from_this());
  table->setDataSource(self);
  table->setDelegate(self);
  table->setSeparatorStyle(TableViewCellSeparatorStyleNone);
  addSubview(table);
  searchTableView_ = table.get();

  auto bottom = std::make_shared<ImageView>(imageNamed("titlebar_shadow_bg.png"));
  bottom->setFrame(Rect(4, h - 57, w - 8, 1));
  bottom->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  addSubview(bottom);

  auto cancel = Button::buttonWithType(ButtonType::Custom);
  cancel->setFrame(Rect(20, h - 52, w - 40, 44));
  cancel->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleTopMargin);
  cancel->setTitle("取消", ControlStateNormal);
  cancel->titleLabel().setFont(Font::systemFont(18));
  cancel->setTitleColor(Color::rgb255(46, 123, 228), ControlStateNormal);
  if (auto normal = imageNamed("button_route_normal.png")) cancel->setBackgroundImage(normal->stretchableImage(4, 0), ControlStateNormal);
  if (auto press = imageNamed("button_route_press.png")) cancel->setBackgroundImage(press->stretchableImage(4, 0), ControlStateHighlighted);
  // The panel owns the button and the button owns this closure, so a strong pointer here would
  // form a cycle and the panel would never be freed.
  std::weak_ptr<GVTableAlertView> weak = self;
  cancel->addTarget(this, ControlEventTouchUpInside, [weak](Control&, const Event*) {
    if (auto panel = weak.lock()) panel->handleCancelButton();
  });
  addSubview(cancel);
  button_ = cancel.get();
}

void GVTableAlertView::setRecords(std::vector<GVTableAlertRecord> records) {
  records_ = std::move(records);
  // Only the first record decides on the city title. The order of the tests matters: front() needs
  // a non-empty list, and std::get throws if the record holds a place.
  if (!records_.empty() && std::holds_alternative<Value>(records_.front()) &&
      std::get<Value>(records_.front()).isDictionary()) {
    if (label_) label_->setText(kCitiesTitle);
    setNeedsLayout();
  }
  if (searchTableView_) searchTableView_->reloadData();
}

void GVTableAlertView::handleCancelButton() {
  // The delegate may drop the last outside reference to the panel during the callback; this one
  // keeps it alive until hide has run. With the delegate gone, the panel just hides.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->tableAlertViewDidCancel(*this);
  hide();
}

int GVTableAlertView::tableViewNumberOfRowsInSection(TableView&, int) { return static_cast<int>(records_.size()); }

std::shared_ptr<TableViewCell> GVTableAlertView::tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = makeCell(table.bounds().width());
  // An index outside the list gets a cell without filling it, which keeps the lookup below within
  // bounds.
  if (path.row < 0 || path.row >= static_cast<int>(records_.size())) return cell;
  auto* name = dynamic_cast<Label*>(cell->viewWithTag(101));
  auto* addr = dynamic_cast<Label*>(cell->viewWithTag(102));
  auto* city = dynamic_cast<Label*>(cell->viewWithTag(120));
  View* mark = cell->viewWithTag(121);
  const auto& record = records_[static_cast<size_t>(path.row)];
  // Both branches set all four views, since a reused cell may have shown the other kind: a row
  // going from a place to a city must lose its name and address and gain the mark.
  if (const auto* point = std::get_if<std::shared_ptr<GVPointInfo>>(&record); point && *point) {
    if (name) name->setText((*point)->name());
    if (addr) addr->setText((*point)->addr());
    if (city) city->setText("");
    if (mark) mark->setHidden(true);
  } else if (const auto* entry = std::get_if<Value>(&record); entry && entry->isDictionary()) {
    if (mark) mark->setHidden(false);
    if (city) city->setText((*entry)["cname"].asString());
    if (name) name->setText("");
    if (addr) addr->setText("");
  }
  return cell;
}

void GVTableAlertView::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  table.deselectRowAtIndexPath(path, true);
  if (path.row < 0 || path.row >= static_cast<int>(records_.size())) return;
  auto keep = shared_from_this();
  // A copy, not a reference: if the delegate calls setRecords from the callback, the old list is
  // replaced and a reference into it would dangle.
  const GVTableAlertRecord record = records_[static_cast<size_t>(path.row)];
  if (auto d = delegate_.lock()) d->tableAlertViewDidSelectItem(*this, record);
  hide();
}
