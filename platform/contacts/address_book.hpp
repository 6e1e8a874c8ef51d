#pragma once
// AddressBook: the people of the address book and their phone numbers, read from a vCard file
// (versions 2.1, 3.0 and 4.0: folded lines, FN or else N for the name, every TEL). The file is
// the setting "AddressBookFile": a path relative to the Documents folder of the user's sandbox
// ("contacts.vcf" by default) or an absolute one.
//
// Reading never changes the file. A file that is missing is an empty book; one that is too
// large, not UTF-8 or not vCard (a card without its end, text outside any card) is an error that
// says where, and gives no people.
//
// Any thread; an AddressBook is a plain value.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.hpp"

namespace platform {

inline constexpr std::string_view kAddressBookFileSetting = "AddressBookFile";
inline constexpr std::string_view kAddressBookErrorDomain = "AddressBook";

struct AddressBookPerson {
  std::string compositeName;        // empty when the card names nobody
  std::vector<std::string> phones;  // as written in the card
};

class AddressBook {
 public:
  static constexpr size_t kMaximumFileBytes = 4 << 20;

  // The file the setting names.
  static std::filesystem::path defaultPath();
  // The book of the default file.
  static Result<AddressBook> load();
  static Result<AddressBook> loadFile(const std::filesystem::path& path);
  static Result<AddressBook> parse(std::string_view text);

  const std::vector<AddressBookPerson>& people() const { return people_; }

 private:
  std::vector<AddressBookPerson> people_;
};

}  // namespace platform
