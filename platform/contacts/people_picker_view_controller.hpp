#pragma once
// PeoplePickerViewController: the address book's person picker, a screen of its own with a bar
// ("联系人", the cancel button "取消") over the list of people (name, then the first number). A tap
// on a person asks the delegate whether to go on into the person's details; this picker has no
// details screen, so it stays where it is either way. A book that cannot be read shows its message
// in place of the list; the file is left as it is.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "platform/contacts/address_book.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/navigation_bar.hpp"
#include "platform/ui/table_view.hpp"
#include "platform/ui/view_controller.hpp"

namespace platform {

class PeoplePickerViewController;

class PeoplePickerNavigationControllerDelegate {
 public:
  virtual ~PeoplePickerNavigationControllerDelegate() = default;
  virtual void peoplePickerNavigationControllerDidCancel(PeoplePickerViewController& picker) = 0;
  // true would go on into the person's details.
  virtual bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(PeoplePickerViewController& picker,
                                                                                 const AddressBookPerson& person) = 0;
};

class PeoplePickerViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  static constexpr double kBarHeight = 44;
  static constexpr double kRowHeight = 52;

  // The book as read now (the default file unless one is given).
  explicit PeoplePickerViewController(std::optional<Result<AddressBook>> book = std::nullopt);

  void setPeoplePickerDelegate(std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  void loadView() override;

  const std::vector<AddressBookPerson>& people() const { return people_; }
  // The book's error message, empty when it was read.
  const std::string& errorMessage() const { return errorMessage_; }
  TableView* tableView() const { return tableView_.get(); }
  Label* messageLabel() const { return messageLabel_.get(); }
  Button* cancelButton() const { return cancelButton_.get(); }
  // A tap on the row of person `index`, as the table delivers it.
  void selectPerson(size_t index);
  void cancel();

  int tableViewNumberOfRowsInSection(TableView& table, int section) override;
  std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) override;
  std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) override { return kRowHeight; }
  void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override;

 private:
  std::vector<AddressBookPerson> people_;
  std::string errorMessage_;
  std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Button> cancelButton_;
  std::shared_ptr<TableView> tableView_;
  std::shared_ptr<Label> messageLabel_;
};

}  // namespace platform
