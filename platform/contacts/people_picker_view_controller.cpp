/*
 * Shows the address book as a table of people and reports a choice or a cancellation to the
 * delegate. The book is read once, in the constructor, and leaves either a list of people or an
 * error message, from which loadView() then builds the screen. Taps in the table go through
 * selectPerson() and the button through cancel(); both do nothing towards a delegate that no
 * longer exists.
 */
#include "platform/contacts/people_picker_view_controller.hpp"

#include "platform/foundation/log.hpp"
#include "platform/graphics/font.hpp"
#include "platform/ui/table_view_cell.hpp"

namespace platform {

PeoplePickerViewController::PeoplePickerViewController(std::optional<Result<AddressBook>> book) {
  // A book handed in, even a failed one, is used as it is; the default file is read only when none
  // is given.
  Result<AddressBook> read = book ? std::move(*book) : AddressBook::load();
  if (read) {
    people_ = read->people();
  } else {
    errorMessage_ = "通讯录无法读取：" + read.error().description;
    logf(LogLevel::Warning, "AddressBook", "%s", read.error().description.c_str());
  }
}

void PeoplePickerViewController::loadView() {
  ViewController::loadView();
  View& root = *view();
  const Rect bounds = root.bounds();
  root.setBackgroundColor(Color{1, 1, 1, 1});
  bar_ = std::make_shared<NavigationBar>(Rect(0, 0, bounds.width(), kBarHeight));
  bar_->setTitle("联系人");
  root.addSubview(bar_);
  cancelButton_ = std::make_shared<Button>(Rect(bounds.width() - 64, 7, 56, 30));
  cancelButton_->setTitle("取消", ControlStateNormal);
  cancelButton_->setTitleColor(Color{0.1, 0.4, 0.9, 1}, ControlStateNormal);
  cancelButton_->addTarget(this, ControlEventTouchUpInside, [this](Control&, const Event*) { cancel(); });
  root.addSubview(cancelButton_);
  tableView_ = std::make_shared<TableView>(Rect(0, kBarHeight, bounds.width(), bounds.height() - kBarHeight));
  // Needs the controller to be owned by a shared_ptr already, which is why this cannot move into
  // the constructor.
  auto self = std::static_pointer_cast<PeoplePickerViewController>(shared_from_this());
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);
  root.addSubview(tableView_);
  messageLabel_ = std::make_shared<Label>(Rect(16, kBarHeight + 20, bounds.width() - 32, 60));
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setFont(Font::systemFont(14));
  messageLabel_->setTextColor(Color{0.6, 0.1, 0.1, 1});
  messageLabel_->setText(errorMessage_.empty() && people_.empty() ? "通讯录中没有联系人" : errorMessage_);
  // Hidden only when there are people and no error. The label is added after the table, at a place
  // the table also covers, so the order of the two matters.
  messageLabel_->setHidden(!errorMessage_.empty() || people_.empty() ? false : true);
  root.addSubview(messageLabel_);
}

void PeoplePickerViewController::cancel() {
  if (auto delegate = delegate_.lock()) delegate->peoplePickerNavigationControllerDidCancel(*this);
}

void PeoplePickerViewController::selectPerson(size_t index) {
  // Also stops a negative row, which the cast in the table callback turns into a huge index.
  if (index >= people_.size()) return;
  const AddressBookPerson person = people_[index];  // the delegate may close this screen
  if (auto delegate = delegate_.lock()) delegate->peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(*this, person);
}

int PeoplePickerViewController::tableViewNumberOfRowsInSection(TableView&, int) { return static_cast<int>(people_.size()); }

std::shared_ptr<TableViewCell> PeoplePickerViewController::tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) {
  auto cell = std::make_shared<TableViewCell>(TableViewCellStyleSubtitle, "");
  cell->setFrame(Rect(0, 0, table.bounds().width(), kRowHeight));
  // at() throws on a row outside the list instead of reading past its end.
  const AddressBookPerson& person = people_.at(static_cast<size_t>(path.row));
  cell->textLabel().setText(person.compositeName.empty() ? "(无姓名)" : person.compositeName);
  // Only the first number is shown; the delegate receives the person with all of them.
  if (Label* detail = cell->detailTextLabel()) detail->setText(person.phones.empty() ? "" : person.phones.front());
  return cell;
}

void PeoplePickerViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) {
  // Done before the delegate hears of the choice, since it may close the screen in response.
  table.deselectRowAtIndexPath(path, true);
  selectPerson(static_cast<size_t>(path.row));
}

}  // namespace platform
