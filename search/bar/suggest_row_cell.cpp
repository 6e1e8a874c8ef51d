/*
 * Builds the suggestion rows in code and refills them as the table reuses them. dequeue hands out
 * a recycled or new cell with the arrow callback for this use; show then fills in texts, badge and
 * row index, and layoutSubviews places the labels for the actual width. The arrow's tap handler
 * reads the callback and index at tap time, so the one handler set in the constructor serves
 * whatever row the cell stands for later.
 */
#include "search/bar/suggest_row_cell.hpp"

#include "platform/graphics/font.hpp"
#include "widgets/gv_table_view.hpp"

using namespace platform;

namespace {
constexpr double kIconSize = 24;
constexpr double kArrowWidth = 44;
}  // namespace

// A recycled cell of another class fails the cast and is replaced by a new one, so the caller gets
// a SuggestRowCell either way. The background is formatted only on creation and survives reuse.
std::shared_ptr<SuggestRowCell> SuggestRowCell::dequeue(TableView& tableView, ArrowAction arrow) {
  auto cell = std::dynamic_pointer_cast<SuggestRowCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<SuggestRowCell>();
    GVTableView::formatCell60Background(*cell);
  }
  // Set on reuse as well, otherwise a recycled cell would go on calling the callback of its former
  // use.
  cell->action_ = std::move(arrow);
  return cell;
}

std::shared_ptr<TableViewCell> SuggestRowCell::promptCell(std::string_view text) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleDefault, "");
  GVTableView::formatCell60Background(*cell);
  cell->setSelectionStyle(TableViewCellSelectionStyleNone);
  auto label = std::make_shared<Label>(Rect(0, 8, cell->bounds().width(), cell->bounds().height()));
  label->setText(std::string(text));
  label->setTextColor(Color::rgba(0.6, 0.6, 0.6));
  label->setTextAlignment(TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  label->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  cell->contentView().addSubview(label);
  return cell;
}

SuggestRowCell::SuggestRowCell() : TableViewCell(TableViewCellStyleDefault, kReuseIdentifier) {
  icon_ = std::make_shared<View>(Rect(12, 14, kIconSize, kIconSize));
  icon_->setTag(101);
  icon_->setUserInteractionEnabled(false);
  iconMark_ = std::make_shared<Label>(Rect(0, 0, kIconSize, kIconSize));
  iconMark_->setFont(Font::boldSystemFont(13));
  iconMark_->setTextColor(Color::whiteColor());
  iconMark_->setTextAlignment(TextAlignment::Center);
  iconMark_->setBackgroundColor(Color::clear());
  icon_->addSubview(iconMark_);
  name_ = std::make_shared<Label>(Rect(46, 8, 200, 20));
  name_->setTag(102);
  name_->setFont(Font::systemFont(16));
  name_->setTextColor(Color::white(0.15));
  name_->setBackgroundColor(Color::clear());
  address_ = std::make_shared<Label>(Rect(46, 29, 200, 16));
  address_->setTag(103);
  address_->setFont(Font::systemFont(12));
  address_->setTextColor(Color::white(0.55));
  address_->setBackgroundColor(Color::clear());
  arrow_ = std::make_shared<Button>(Rect(0, 4, kArrowWidth, 44));
  arrow_->setTag(104);
  arrow_->setTitle("↖", ControlStateNormal);
  arrow_->setTitleColor(Color::white(0.5), ControlStateNormal);
  arrow_->setTitleColor(Color::white(0.2), ControlStateHighlighted);
  // index_ is -1 until show has run and for rows without an arrow, so a tap then does nothing. The
  // name comes from the label, so it is the text the user sees.
  arrow_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) {
    if (action_ && index_ >= 0) action_(index_, name_->text());
  });
  contentView().addSubview(icon_);
  contentView().addSubview(name_);
  contentView().addSubview(address_);
  contentView().addSubview(arrow_);
}

void SuggestRowCell::show(const std::string& name, const std::string& addr, Icon icon, int index) {
  index_ = index;
  name_->setText(name);
  address_->setText(addr);
  arrow_->setHidden(index < 0);
  switch (icon) {
    case Icon::Favorite:
      icon_->setBackgroundColor(Color::rgb255(250, 175, 40));
      iconMark_->setText("★");
      break;
    case Icon::History:
      icon_->setBackgroundColor(Color::rgb255(160, 168, 180));
      iconMark_->setText("史");
      break;
    case Icon::Suggestion:
      icon_->setBackgroundColor(Color::rgb255(70, 140, 230));
      iconMark_->setText("搜");
      break;
  }
  // Whether there is an address decides where the name sits, so a reused cell needs a new layout
  // even if its size stays the same.
  setNeedsLayout();
}

// The name sits in the middle of a row without address, at the top otherwise.
void SuggestRowCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const Rect bounds = contentView().bounds();
  // With a width of 320 this is 320 - 46 - 44 - 4 = 226: the texts end at 272 and the arrow starts
  // at 274, which leaves a gap of 2 points.
  const double textWidth = bounds.width() - 46 - kArrowWidth - 4;
  name_->setFrame(Rect(46, address_->text().empty() ? 17 : 8, textWidth, 20));
  address_->setFrame(Rect(46, 29, textWidth, 16));
  arrow_->setFrame(Rect(bounds.width() - kArrowWidth - 2, 4, kArrowWidth, 44));
}
