// The address book from a vCard file: names and numbers as the phone's book holds them, and
// files it cannot read refused whole with a message that says why.
#include <gtest/gtest.h>

#include "platform/contacts/address_book.hpp"
#include "platform/contacts/people_picker_view_controller.hpp"
#include "platform/foundation/file_io.hpp"
#include "tests/support/temporary_folder.hpp"

using platform::AddressBook;

namespace {

// vCard text is parsed into people with a composed name and a list of phone numbers, and the
// people picker is then tested on top of such a book. Parsing is all or nothing: one bad line
// gives an error with a description and no partial list. The picker takes the parse or load result
// as it is, so an error travels into it and is shown as a message. Choosing and cancelling reach a
// delegate, which the last test records.
TEST(AddressBookTest, ReadsNamesAndEveryNumber) {
  // The cards mix line endings, versions, upper and lower case, a grouped "item1." property and a
  // "tel:" address, all of which one parse must accept.
  const auto book = AddressBook::parse(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李雷\r\nTEL;TYPE=CELL:+86 138-0013-8000\r\nTEL;TYPE=WORK:(0551) 6288 0000\r\n"
      "END:VCARD\r\n"
      "BEGIN:VCARD\nVERSION:2.1\nN:韩;梅梅;;;\nitem1.TEL:139\n 0013 9000\nEND:VCARD\n"
      "begin:vcard\nversion:4.0\nN:Green;Jim;;;\nTEL;VALUE=uri:tel:13700137000\nNOTE:a\\, b\nend:vcard\n"
      "BEGIN:VCARD\nFN:\nEND:VCARD\n");
  ASSERT_TRUE(book) << book.error().description;
  // The last card has an empty name and no number, yet it still counts as a person.
  ASSERT_EQ(book->people().size(), 4u);
  EXPECT_EQ(book->people()[0].compositeName, "李雷");
  EXPECT_EQ(book->people()[0].phones, (std::vector<std::string>{"+86 138-0013-8000", "(0551) 6288 0000"}));
  // The N field lists the family name first. Chinese parts are joined in that order without a
  // space, while the Latin name below is turned round to "Jim Green".
  EXPECT_EQ(book->people()[1].compositeName, "韩梅梅");
  // Unfolding removes the line break and the one space after it, so "139" meets "0013 9000"
  // directly. The space inside the number stays.
  EXPECT_EQ(book->people()[1].phones, (std::vector<std::string>{"1390013 9000"}));  // folded line
  EXPECT_EQ(book->people()[2].compositeName, "Jim Green");
  EXPECT_EQ(book->people()[2].phones, (std::vector<std::string>{"13700137000"}));
  EXPECT_TRUE(book->people()[3].compositeName.empty());
}

TEST(AddressBookTest, FilesThatAreNotVCardAreRefusedWhole) {
  struct Case {
    const char* what;
    std::string text;
    // Only a part of the description is compared, enough to show that the message names the right
    // cause or line.
    const char* says;
  } cases[] = {
      {"no end", "BEGIN:VCARD\nFN:A\nTEL:1\n", "no END:VCARD"},
      {"text outside a card", "hello\n", "line 1"},
      {"a card in a card", "BEGIN:VCARD\nBEGIN:VCARD\n", "card inside a card"},
      {"not UTF-8", "BEGIN:VCARD\nFN:\xff\xfe\nEND:VCARD\n", "not UTF-8"},
      {"a line without a colon", "BEGIN:VCARD\nFN A\nEND:VCARD\n", "line 2"},
  };
  for (const Case& c : cases) {
    const auto book = AddressBook::parse(c.text);
    ASSERT_FALSE(book) << c.what;
    EXPECT_NE(book.error().description.find(c.says), std::string::npos) << c.what << ": " << book.error().description;
  }
}

TEST(AddressBookTest, AnUnreadableFileShowsItsMessageInThePickerAndStaysAsItIs) {
  testsupport::TemporaryFolder folder;
  const auto path = folder.path() / "contacts.vcf";
  const std::string broken = "BEGIN:VCARD\nFN:A\n";
  ASSERT_TRUE(platform::writeFileAtomically(path, broken));
  // The load has failed by now, and its error is handed to the picker unopened.
  auto picker = std::make_shared<platform::PeoplePickerViewController>(AddressBook::loadFile(path));
  picker->view();
  EXPECT_TRUE(picker->people().empty());
  EXPECT_NE(picker->errorMessage().find("通讯录无法读取"), std::string::npos);
  EXPECT_FALSE(picker->messageLabel()->isHidden());
  EXPECT_EQ(picker->messageLabel()->text(), picker->errorMessage());
  // Reads the file again to show that a failed load neither repairs nor replaces the user's
  // contacts.
  const auto after = platform::readFile(path);
  ASSERT_TRUE(after);
  EXPECT_EQ(platform::stringView(*after), broken);
  // A missing file is an empty book, not an error.
  EXPECT_TRUE(AddressBook::loadFile(folder.path() / "none.vcf"));
}

class RecordingPickerDelegate : public platform::PeoplePickerNavigationControllerDelegate {
 public:
  void peoplePickerNavigationControllerDidCancel(platform::PeoplePickerViewController&) override { ++cancelled; }
  bool peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(platform::PeoplePickerViewController&,
                                                                         const platform::AddressBookPerson& person) override {
    chosen.push_back(person.compositeName);
    // The choice ends with the delegate, which has already noted the name and asks for no further
    // step.
    return false;
  }
  int cancelled = 0;
  std::vector<std::string> chosen;
};

TEST(AddressBookTest, ThePickerHandsOverTheTappedPerson) {
  auto picker = std::make_shared<platform::PeoplePickerViewController>(
      AddressBook::parse("BEGIN:VCARD\nFN:李雷\nTEL:13800138000\nEND:VCARD\nBEGIN:VCARD\nFN:韩梅梅\nEND:VCARD\n"));
  // The test keeps its own reference, so the delegate exists for as long as the picker may call
  // it.
  auto delegate = std::make_shared<RecordingPickerDelegate>();
  picker->setPeoplePickerDelegate(delegate);
  picker->view();
  EXPECT_EQ(picker->tableViewNumberOfRowsInSection(*picker->tableView(), 0), 2);
  picker->selectPerson(1);
  // There are only two people, so row 7 names nobody. It must be ignored without a call to the
  // delegate, which leaves one name in the list.
  picker->selectPerson(7);
  picker->cancel();
  EXPECT_EQ(delegate->chosen, std::vector<std::string>{"韩梅梅"});
  EXPECT_EQ(delegate->cancelled, 1);
}

}  // namespace
