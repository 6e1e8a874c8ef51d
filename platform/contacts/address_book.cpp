/*
 * Turns a vCard file into a list of people with a display name and phone numbers. load() finds the
 * path, loadFile() checks the size and reads the bytes, and parse() does the work in two passes:
 * it first joins folded lines, then runs through them with one open card at a time. The first
 * error ends parsing and discards the people read so far. Properties other than the name and phone
 * ones are skipped, though they must still have a colon.
 */
#include "platform/contacts/address_book.hpp"

#include <algorithm>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/text.hpp"

namespace platform {

namespace {

Error bookError(std::string message) { return Error{std::string(kAddressBookErrorDomain), 1, std::move(message), Value()}; }

// Undoes the vCard escapes of a value: "\n", "\,", "\;", "\\".
std::string unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      // Stepping over the escaped character keeps it from starting another escape: two backslashes
      // and an n give a backslash and an n, not a line break. A lone backslash at the end stays as
      // it is.
      const char next = value[++i];
      out += next == 'n' || next == 'N' ? '\n' : next;
    } else {
      out += value[i];
    }
  }
  return out;
}

// The components of a structured value, split at unescaped ';'.
std::vector<std::string> components(std::string_view value) {
  // Starts with one part, so an empty value yields a single empty component.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      // The escape is copied whole and undone only after the split; otherwise an escaped ';' would
      // look like a separator. The value "a\;b;c" gives "a;b" and "c".
      parts.back() += value.substr(i, 2);
      ++i;
    } else if (value[i] == ';') {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  for (auto& part : parts) part = unescape(part);
  return parts;
}

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

bool isAsciiText(std::string_view text) {
  // Bytes from 0x80 up pass, so UTF-8 names are accepted; what fails is a control byte below 0x20
  // other than a tab.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x80 || c >= 0x20 || c == '\t'; });
}

}  // namespace

std::filesystem::path AddressBook::defaultPath() {
  const std::filesystem::path setting = Settings::shared().string(kAddressBookFileSetting, "contacts.vcf");
  return setting.is_absolute() ? setting : Sandbox::documentsDirectory() / setting;
}

Result<AddressBook> AddressBook::load() { return loadFile(defaultPath()); }

Result<AddressBook> AddressBook::loadFile(const std::filesystem::path& path) {
  std::error_code code;
  if (!std::filesystem::exists(path, code)) return AddressBook();
  const auto size = std::filesystem::file_size(path, code);
  if (code) return bookError("the address book " + path.filename().string() + " cannot be read: " + code.message());
  // Checked before reading, so an oversized file is never brought into memory. Exactly 4 MiB is
  // still accepted.
  if (size > kMaximumFileBytes) return bookError("the address book " + path.filename().string() + " is larger than 4 MiB");
  auto bytes = readFile(path);
  if (!bytes) return bookError("the address book " + path.filename().string() + " cannot be read: " + bytes.error().description);
  auto book = parse(stringView(*bytes));
  // The messages of parse() start with a verb because they are completed here: "the address book
  // contacts.vcf is not UTF-8 text".
  if (!book) return bookError("the address book " + path.filename().string() + " " + book.error().description);
  return book;
}

Result<AddressBook> AddressBook::parse(std::string_view text) {
  if (!isValidUTF8(text)) return bookError("is not UTF-8 text");
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Unfold: a line break followed by a blank or a tab continues the line before.
  std::vector<std::string> lines;
  size_t lineNumber = 0;
  std::vector<size_t> numbers;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      // Just one blank is removed: "TEL:123" followed by " 456" becomes "TEL:123456". The joined
      // line keeps the number of its first physical line for error messages.
      lines.back() += line.substr(1);
      continue;
    }
    lines.emplace_back(line);
    numbers.push_back(lineNumber);
  }
  AddressBook book;
  bool inCard = false;
  AddressBookPerson person;
  std::string structuredName;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string where = "line " + std::to_string(numbers[i]);
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (!isAsciiText(line)) return bookError("has control characters at " + where);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return bookError("is not vCard at " + where + " (no ':')");
    const std::string_view head = std::string_view(line).substr(0, colon);
    const std::string_view value = std::string_view(line).substr(colon + 1);
    // Parameters are cut off and case is ignored: "tel;type=cell" becomes "TEL".
    std::string name = upper(head.substr(0, head.find(';')));
    if (const size_t dot = name.find('.'); dot != std::string::npos) name = name.substr(dot + 1);  // "item1.TEL"
    if (name == "BEGIN" && upper(value) == "VCARD") {
      if (inCard) return bookError("opens a card inside a card at " + where);
      inCard = true;
      person = {};
      structuredName.clear();
      continue;
    }
    if (!inCard) return bookError("has text outside any card at " + where);
    if (name == "END" && upper(value) == "VCARD") {
      // Decided at the end of the card, so a non-empty FN wins over N whichever comes first. A
      // card with neither is still added, with an empty name.
      if (person.compositeName.empty()) person.compositeName = structuredName;
      book.people_.push_back(std::move(person));
      inCard = false;
      continue;
    }
    if (name == "FN") {
      person.compositeName = unescape(value);
    } else if (name == "N") {
      const auto parts = components(value);
      // Family name, then given name: together as the book shows a person ("张伟"; "Li Lei").
      const std::string family = parts.size() > 0 ? parts[0] : "";
      const std::string given = parts.size() > 1 ? parts[1] : "";
      const bool ascii = std::all_of(family.begin(), family.end(), [](unsigned char c) { return c < 0x80; }) &&
                         std::all_of(given.begin(), given.end(), [](unsigned char c) { return c < 0x80; });
      // ASCII names are shown given name first with a space: "Smith;Anna" becomes "Anna Smith".
      // With any other character the two are joined family first, so "张;伟" becomes "张伟". When one
      // part is empty the plain join leaves no stray space.
      structuredName = ascii && !family.empty() && !given.empty() ? given + " " + family : family + given;
    } else if (name == "TEL") {
      std::string phone = unescape(value);
      // The number may be written as a URI; without the prefix it is stored like the others, and a
      // bare "tel:" is dropped as empty.
      if (phone.starts_with("tel:")) phone = phone.substr(4);
      if (!phone.empty()) person.phones.push_back(std::move(phone));
    }
  }
  if (inCard) return bookError("ends inside a card (no END:VCARD)");
  return book;
}

}  // namespace platform
