/*
 * Runs a picker wheel from one content value and reports the chosen strings to the delegate.
 * Showing the sheet builds the wheel, makes the sheet its data source and delegate, adds the
 * toolbar and then applies the initial focus, so content, mode, disabled items and focus have to
 * be set beforehand. In the cascade the second column has no stored state: its rows are looked up
 * from the wheel's current selection in column 0, which is why that column is reloaded whenever
 * column 0 moves. Validation is a separate call that may change the mode, so it belongs before
 * showing.
 */
#include "widgets/gv_picker_action_sheet.hpp"

#include <algorithm>

#include "platform/foundation/main_thread.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/toolbar.hpp"

using namespace platform;

namespace {
const char* const kAllPrefix = "全部";

// Entries that are not strings are skipped, and the first of several equal entries wins.
std::optional<int> indexOfString(const Value& list, const std::string& text) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].isString() && list[i].asString() == text) return static_cast<int>(i);
  }
  return std::nullopt;
}

// The row of `text` in `list`, else of "全部" followed by it.
std::optional<int> focusRow(const Value& list, const std::string& text) {
  if (auto row = indexOfString(list, text)) return row;
  // A focus of "北京" matches the row "北京" if there is one, otherwise the row "全部北京".
  return indexOfString(list, kAllPrefix + text);
}
}  // namespace

GVPickerActionSheet::GVPickerActionSheet(std::weak_ptr<GVPickerActionSheetDelegate> delegate)
    : ActionSheet({}, std::move(delegate), std::nullopt, std::nullopt) {}

std::shared_ptr<GVPickerActionSheetDelegate> GVPickerActionSheet::pickerDelegate() const {
  // The base class stores the delegate under its general type. The result is null when the
  // delegate is gone or of another type, so callers test it.
  return std::dynamic_pointer_cast<GVPickerActionSheetDelegate>(delegate());
}

void GVPickerActionSheet::showInView(View& view) {
  assertMainThread("GVPickerActionSheet::showInView");
  ActionSheet::showInView(view);
  // Comes after the base call so that the frame computed here is the last one set.
  layoutViewInRect(view.frame());
}

void GVPickerActionSheet::layoutViewInRect(const Rect& rect) {
  // Needs the sheet to be owned by a shared_ptr already; a sheet on the stack cannot be laid out.
  auto self = std::dynamic_pointer_cast<GVPickerActionSheet>(shared_from_this());
  if (picker_) picker_->removeFromSuperview();
  picker_ = std::make_shared<PickerView>();
  picker_->setDelegate(std::static_pointer_cast<PickerViewDelegate>(self));
  picker_->setDataSource(std::static_pointer_cast<PickerViewDataSource>(self));
  picker_->setShowsSelectionIndicator(true);

  // The wheel keeps its own height and the sheet sits at the bottom of the rect: a wheel 200 high
  // gives a sheet of 244, which in a rect ending at y = 480 starts at 236.
  const double height = picker_->frame().height() + kToolbarHeight;
  setFrame(Rect(0, rect.maxY() - height, rect.maxX(), height));
  picker_->setFrame(Rect(0, kToolbarHeight, picker_->frame().width(), picker_->frame().height()));
  addSubview(picker_);

  // The sheet holds the toolbar and its buttons, so a strong capture in their handlers would form
  // a cycle and keep the sheet alive.
  std::weak_ptr<GVPickerActionSheet> weak = self;
  auto toolbar = std::make_shared<Toolbar>(Rect(0, 0, rect.maxX(), kToolbarHeight));
  toolbar->setItems({
      std::make_shared<BarButtonItem>(BarButtonSystemItemCancel,
                                      [weak](BarButtonItem&) {
                                        if (auto sheet = weak.lock()) sheet->handleLeftButton();
                                      }),
      std::make_shared<BarButtonItem>(BarButtonSystemItemFlexibleSpace),
      std::make_shared<BarButtonItem>(BarButtonSystemItemDone,
                                      [weak](BarButtonItem&) {
                                        if (auto sheet = weak.lock()) sheet->handleRightButton();
                                      }),
  });
  addSubview(toolbar);
  // Has to come last, since selecting rows needs the wheel and its data source in place.
  initialiseSelections();
}

bool GVPickerActionSheet::isValidate() {
  if (content_.size() == 1) mode_ = 0;
  if (mode_ == 1) {
    // Even an empty list is refused for the cascade; only an unset one passes.
    if (disabledItems_) return false;
    // Column 1 holds one list of entries per group, so both parts must have the same length.
    if (content_.size() != 2 || !content_[0].isArray() || content_[1].size() != content_[0].size()) return false;
    for (size_t i = 0; i < content_[1].size(); ++i) {
      if (!content_[1][i].isArray()) return false;
    }
    return true;
  }
  if (mode_ == 0) {
    if (content_.size() == 0) return false;
    for (size_t i = 0; i < content_.size(); ++i) {
      if (!content_[i].isArray()) return false;
    }
    for (const auto& item : disabledItems_.value_or(IndexPaths{})) {
      // Refuses a path outside the content as well as a column with no enabled entry left: three
      // rows with 0, 1 and 2 all disabled fail.
      if (!reselectedForItem(item)) return false;
    }
    return true;
  }
  return true;
}

bool GVPickerActionSheet::isDisabled(int row, int component) const {
  if (!disabledItems_) return false;
  return std::find(disabledItems_->begin(), disabledItems_->end(), IndexPath::forRow(row, component)) !=
         disabledItems_->end();
}

int GVPickerActionSheet::columnLength(int component) const {
  if (component < 0 || component >= static_cast<int>(content_.size())) return 0;
  return static_cast<int>(content_[component].size());
}

// With five rows and 2 and 3 disabled, row 2 gives 4; with 4 disabled too, it gives 1. Nothing is
// returned for an enabled entry either, so callers ask isDisabled first.
std::optional<IndexPath> GVPickerActionSheet::reselectedForItem(const IndexPath& item) const {
  const int row = item.row;
  const int column = item.section;
  if (!isDisabled(row, column)) return std::nullopt;
  if (column < 0 || column >= static_cast<int>(content_.size())) return std::nullopt;
  const int length = columnLength(column);
  if (row < 0 || row >= length) return std::nullopt;
  for (int r = row + 1; r < length; ++r) {
    if (!isDisabled(r, column)) return IndexPath::forRow(r, column);
  }
  for (int r = row - 1; r >= 0; --r) {
    if (!isDisabled(r, column)) return IndexPath::forRow(r, column);
  }
  return std::nullopt;
}

void GVPickerActionSheet::smartSelectIndex(int row, int component) {
  if (!picker_) return;
  if (isDisabled(row, component)) {
    if (auto replacement = reselectedForItem(IndexPath::forRow(row, component))) row = replacement->row;
  }
  picker_->selectRow(row, component, false);
  // The rows of column 1 depend on the group just selected, so callers set column 0 before column
  // 1.
  if (mode_ == 1 && component == 0) picker_->reloadComponent(1);
}

void GVPickerActionSheet::initialiseSelections() {
  if (!picker_) return;
  // The focus counts only with one string per column; otherwise each column starts at row 0. A
  // string that is not found also means row 0.
  if (mode_ == 0 && !initialFocus_.empty() && initialFocus_.size() == content_.size()) {
    for (size_t i = 0; i < content_.size(); ++i) {
      smartSelectIndex(focusRow(content_[i], initialFocus_[i]).value_or(0), static_cast<int>(i));
    }
    return;
  }
  if (mode_ == 1 && !initialFocus_.empty() && content_.size() == 2) {
    // The last string names the entry. Groups are searched in order and the first one containing
    // it is selected, then the entry within it.
    const std::string& wanted = initialFocus_.back();
    const Value& groups = content_[1];
    for (size_t g = 0; g < groups.size(); ++g) {
      if (auto row = focusRow(groups[g], wanted)) {
        smartSelectIndex(static_cast<int>(g), 0);
        smartSelectIndex(*row, 1);
        return;
      }
    }
    // The entry is in no group, so only the group named by the first string is selected.
    if (initialFocus_.size() == 2) {
      if (auto group = indexOfString(content_[0], initialFocus_.front())) smartSelectIndex(*group, 0);
    }
    return;
  }
  if (mode_ == 1 && !initialFocus_.empty()) return;
  // Row 0 is a wish: if it is disabled, smartSelectIndex moves on to the nearest enabled row.
  for (size_t i = 0; i < content_.size(); ++i) smartSelectIndex(0, static_cast<int>(i));
}

int GVPickerActionSheet::selectedRow(int component) const {
  return picker_ ? picker_->selectedRowInComponent(component) : 0;
}

const Value& GVPickerActionSheet::chosenGroupEntries() const {
  // A static empty value, because the method returns a reference that must outlive the call.
  static const Value kNone;
  if (content_.size() < 2) return kNone;
  const int group = selectedRow(0);
  if (group < 0 || group >= static_cast<int>(content_[1].size())) return kNone;
  return content_[1][group];
}

// Strings come in column order, but an empty column shortens the result: three columns with the
// second empty give two strings.
std::vector<std::string> GVPickerActionSheet::pickedItems() const {
  std::vector<std::string> items;
  // A column without entries has nothing picked: it contributes nothing.
  auto pick = [&](const Value& list, int row) {
    if (row >= 0 && row < static_cast<int>(list.size())) items.push_back(list[row].asString());
  };
  if (mode_ == 1) {
    if (content_.size() < 2) return items;
    pick(content_[0], selectedRow(0));
    pick(chosenGroupEntries(), selectedRow(1));
  } else if (mode_ == 0) {
    for (size_t i = 0; i < content_.size(); ++i) pick(content_[i], selectedRow(static_cast<int>(i)));
  }
  return items;
}

void GVPickerActionSheet::handleLeftButton() {
  // Keeps the sheet alive to the end of the method even if the delegate drops its last reference.
  auto keep = shared_from_this();
  if (auto delegate = pickerDelegate()) delegate->pickerActionSheetDidCancel(*this);
  dismissWithClickedButtonIndex(0, true);
}

void GVPickerActionSheet::handleRightButton() {
  auto keep = shared_from_this();
  const auto items = pickedItems();
  if (auto delegate = pickerDelegate()) delegate->pickerActionSheetDidPickItems(*this, items);
  // Cancel dismisses with the same index 0, so the two are told apart by the delegate call, not by
  // the index.
  dismissWithClickedButtonIndex(0, true);
}

int GVPickerActionSheet::numberOfComponentsInPickerView(PickerView&) { return static_cast<int>(content_.size()); }

int GVPickerActionSheet::pickerViewNumberOfRowsInComponent(PickerView&, int component) {
  if (component == 0) return columnLength(0);
  if (mode_ == 0) return columnLength(component);
  if (mode_ == 1 && component == 1) return static_cast<int>(chosenGroupEntries().size());
  return 0;
}

std::optional<double> GVPickerActionSheet::pickerViewRowHeightForComponent(PickerView&, int) { return kRowHeight; }

std::optional<double> GVPickerActionSheet::pickerViewWidthForComponent(PickerView&, int component) {
  // Three columns get about 93.3 points each; the cascade's 120 and 160 also add up to 280.
  if (mode_ == 0) return content_.size() ? 280.0 / static_cast<double>(content_.size()) : 0.0;
  if (mode_ == 1) return component == 0 ? 120.0 : 160.0;
  return 0.0;
}

std::shared_ptr<View> GVPickerActionSheet::pickerViewViewForRow(PickerView& picker, int row, int component,
                                                                std::shared_ptr<View> reusingView) {
  // The group is read live from the wheel, so a row may be requested that the newly chosen group
  // does not have; this keeps the lookup below in range.
  if (mode_ == 1 && component == 1 && row >= static_cast<int>(chosenGroupEntries().size())) return nullptr;
  auto label = std::dynamic_pointer_cast<Label>(reusingView);
  if (!label) {
    const double width = pickerViewWidthForComponent(picker, component).value_or(0);
    label = std::make_shared<Label>(Rect(0, 0, width - 20, kRowHeight));
    label->setFont(Font::boldSystemFont(label->font()->pointSize()));
    label->setBackgroundColor(Color::clear());
  }
  std::string text;
  if (mode_ == 0 && row < columnLength(component)) text = content_[component][row].asString();
  if (mode_ == 1 && component == 0 && row < columnLength(0)) text = content_[0][row].asString();
  if (mode_ == 1 && component == 1) text = chosenGroupEntries()[row].asString();
  label->setText(text);
  // Set on every call because a reused label may still have the colour of a disabled row.
  label->setTextColor(isDisabled(row, component) ? Color::white(2.0 / 3.0) : Color::black());
  return label;
}

void GVPickerActionSheet::pickerViewDidSelectRow(PickerView& picker, int row, int component) {
  if (isDisabled(row, component)) {
    // An entry without an enabled neighbour (which validation refuses) stays where it landed.
    auto replacement = reselectedForItem(IndexPath::forRow(row, component));
    if (!replacement) return;
    row = replacement->row;
    picker.selectRow(row, component, true);
  }
  if (mode_ == 1) {
    picker.reloadComponent(1);
    // The old row belonged to the previous group's entries, so the new group starts at its first
    // one.
    if (component == 0) picker.selectRow(0, 1, false);
  }
}
