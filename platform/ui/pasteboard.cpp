/*
 * Stores each pasteboard as a property list in its own file, named by the hex of the pasteboard's
 * name, so a Pasteboard object holds nothing but that name and two objects with the same name
 * share their contents through the disk. Calls that touch the store first pass through openStore,
 * which checks the folder; those that change it then take a StoreLock and go through readItems and
 * writeItems. Plain reads take no lock and rely on the file being replaced whole. The store
 * override and the clipboard writer are process-wide and guarded by one mutex.
 */
#include "platform/ui/pasteboard.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/value.hpp"

namespace platform {
namespace {

constexpr std::string_view kUniquePrefix = "unique-";
constexpr std::string_view kFileSuffix = ".pasteboard";
constexpr auto kUniqueLifetime = std::chrono::hours(24);

// Guards storeOverride and desktopClipboard. It is not recursive, so nothing that calls
// storeDirectory may run while it is held.
std::mutex& configMutex() {
  static std::mutex mutex;
  return mutex;
}
std::filesystem::path& storeOverride() {
  static std::filesystem::path folder;
  return folder;
}
std::function<void(const std::string&)>& desktopClipboard() {
  static std::function<void(const std::string&)> writer;
  return writer;
}

Error pasteboardError(int64_t code, std::string description) {
  return Error{std::string(kPasteboardErrorDomain), code, std::move(description), Value()};
}

// Two lowercase digits per byte: "g" is 0x67 and gives "67", so "general" becomes
// "67656e6572616c". Slashes and dots in a name therefore cannot reach the path. The loop reads
// unsigned chars so that bytes from 0x80 up still index the table correctly.
std::string hexOf(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex;
}

// The inverse of hexOf, and as strict: an odd length, an uppercase digit or any other character
// gives nothing, which lets the sweep pass over files that hexOf did not name.
std::optional<std::string> textOfHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string text;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    text.push_back(static_cast<char>(hi * 16 + lo));
  }
  return text;
}

// Hex doubles the length, so the longest name, 120 bytes, makes a file name of 240 + 11 = 251
// bytes, within the usual limit of 255.
bool validName(std::string_view name) { return !name.empty() && name.size() <= Pasteboard::kMaxNameBytes; }

// The store folder, made ours alone: created with mode 0700, refused when it is a link or another
// user's, its mode narrowed when it is wider.
Result<std::filesystem::path> openStore() {
  const std::filesystem::path folder = Pasteboard::storeDirectory();
  if (folder.has_parent_path()) {
    if (Status made = createDirectory(folder.parent_path()); !made.ok()) return made.error();
  }
  // An existing entry is accepted here whatever it is; the checks below decide whether it can be
  // used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return posixError(errno, "cannot make the pasteboard folder");
  struct stat info{};
  // lstat describes a link itself rather than its target, so a link to a folder fails the S_ISDIR
  // test.
  if (::lstat(folder.c_str(), &info) != 0) return posixError(errno, "cannot read the pasteboard folder");
  if (!S_ISDIR(info.st_mode)) return pasteboardError(1, "the pasteboard folder is not a plain folder");
  if (info.st_uid != ::getuid()) return pasteboardError(2, "the pasteboard folder belongs to another user");
  if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return posixError(errno, "cannot narrow the pasteboard folder's access");
  }
  return folder;
}

// The store's lock, held across a read and the write that follows it.
class StoreLock {
 public:
  // Waits until the lock is free. flock belongs to the open file, and each StoreLock opens its
  // own, so it also keeps apart threads of one process; a second StoreLock on the same folder
  // within one thread would wait forever. O_CLOEXEC keeps the lock from passing to a program
  // started meanwhile.
  explicit StoreLock(const std::filesystem::path& folder) {
    fd_ = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The items of a pasteboard file: type -> data. Missing, damaged or oversized reads as empty.
Value readItems(const std::filesystem::path& file) {
  struct stat info{};
  // A zero-length file is normal: writeItems creates the file empty before replacing it. It
  // therefore reads as no items, without a warning.
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) return Value::dictionary();
  // The 65536 bytes on top leave room for the property list's own encoding, since writeItems
  // counts only type names and data against the bound.
  if (static_cast<uint64_t>(info.st_size) > Pasteboard::kMaxPasteboardBytes + 65536) {
    log(LogLevel::Warning, "pasteboard", "a pasteboard file past its size bound reads as empty");
    return Value::dictionary();
  }
  auto bytes = readFile(file);
  if (!bytes.ok()) return Value::dictionary();
  auto plist = propertyListFromData(*bytes);
  if (!plist.ok() || !(*plist)["items"].isDictionary()) {
    log(LogLevel::Warning, "pasteboard", "a damaged pasteboard file reads as empty");
    return Value::dictionary();
  }
  Value items = Value::dictionary();
  for (const auto& [type, data] : (*plist)["items"].asDictionary()) {
    // Entries that are not data, or whose type name is too long, are dropped one by one; the rest
    // of the file still counts.
    if (data.isData() && type.size() <= Pasteboard::kMaxTypeBytes) items.set(type, data);
  }
  return items;
}

// Both bounds are checked before the file is opened, so a refused write changes nothing. Callers
// that write back what they read must hold the StoreLock from the read on.
Status writeItems(const std::filesystem::path& file, const Value& items) {
  size_t total = 0;
  for (const auto& [type, data] : items.asDictionary()) total += type.size() + data.asData().size();
  if (total > Pasteboard::kMaxPasteboardBytes || items.size() > Pasteboard::kMaxTypes) {
    return pasteboardError(3, "the pasteboard would pass its size bound");
  }
  auto bytes = dataFromPropertyList(Value::dictionary({{"items", items}}), PropertyListFormat::Binary);
  if (!bytes.ok()) return bytes.error();
  // The replacement keeps the file's mode: make it 0600 before the first write.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return posixError(errno, "cannot open the pasteboard file");
  // The mode given to open applies only to a file it creates, so one that already exists is
  // narrowed here. The open does not truncate, which leaves the old items readable until the
  // replacement.
  const int narrowed = ::fchmod(fd, 0600);
  ::close(fd);
  if (narrowed != 0) return posixError(errno, "cannot narrow the pasteboard file's access");
  return writeFileAtomically(file, *bytes);
}

// Gives two digits per byte, so the 12 bytes asked for a unique name become 24 digits.
std::string randomHex(size_t bytes) {
  std::random_device device;  // the kernel's random source
  std::string text;
  for (size_t i = 0; i < bytes; ++i) text += hexOf(std::string(1, static_cast<char>(device() & 0xff)));
  return text;
}

// Goes by the decoded name, so a pasteboard that a caller named with the "unique-" prefix is swept
// as well. Age counts from the last write; reading does not extend it. The lock file lacks the
// suffix and is skipped, and a folder or file that cannot be read is passed over without an error.
void removeStaleUniquePasteboards(const std::filesystem::path& folder) {
  std::error_code error;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string fileName = entry.path().filename().string();
    if (!fileName.ends_with(kFileSuffix)) continue;
    auto name = textOfHex(std::string_view(fileName).substr(0, fileName.size() - kFileSuffix.size()));
    if (!name || !name->starts_with(kUniquePrefix)) continue;
    std::error_code timeError;
    auto written = std::filesystem::last_write_time(entry.path(), timeError);
    if (!timeError && now - written > kUniqueLifetime) std::filesystem::remove(entry.path(), timeError);
  }
}

}  // namespace

std::filesystem::path Pasteboard::storeDirectory() {
  {
    std::lock_guard lock(configMutex());
    // Returns a copy made under the lock, so a later setStoreDirectory cannot change the path in
    // the caller's hands.
    if (!storeOverride().empty()) return storeOverride();
  }
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // Only an absolute path is taken; a relative one would make the store depend on the working
  // directory.
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && home[0] == '/' ? home : "/tmp") / ".local" / "share";
  }
  return base / "vurnmap" / "pasteboards";
}

void Pasteboard::setStoreDirectory(const std::filesystem::path& folder) {
  std::lock_guard lock(configMutex());
  storeOverride() = folder;
}

void Pasteboard::setDesktopClipboard(std::function<void(const std::string& text)> writer) {
  std::lock_guard lock(configMutex());
  desktopClipboard() = std::move(writer);
}

// Makes a new object on each call and touches no disk; the file appears with the first write.
std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
  return std::make_shared<Pasteboard>(std::string(kGeneralPasteboardName));
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(std::string_view name, bool create) {
  if (!validName(name)) return nullptr;
  auto pasteboard = std::make_shared<Pasteboard>(std::string(name));
  auto folder = openStore();
  if (!folder.ok()) {
    log(LogLevel::Warning, "pasteboard", "no pasteboard folder: " + folder.error().description);
    return nullptr;
  }
  if (fileExists(pasteboard->file())) return pasteboard;
  if (!create) return nullptr;
  StoreLock lock(*folder);
  // Looked up again under the lock: another process may have created and filled the file since the
  // first check, and writing an empty one now would wipe its items.
  if (!fileExists(pasteboard->file()) && !writeItems(pasteboard->file(), Value::dictionary()).ok()) return nullptr;
  return pasteboard;
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithUniqueName() {
  // The sweep runs before the new pasteboard is made, and a failure here is left for
  // pasteboardWithName to report as null.
  if (auto folder = openStore(); folder.ok()) removeStaleUniquePasteboards(*folder);
  return pasteboardWithName(std::string(kUniquePrefix) + randomHex(12), true);
}

void Pasteboard::removePasteboardWithName(std::string_view name) {
  if (!validName(name)) return;
  auto folder = openStore();
  if (!folder.ok()) return;
  StoreLock lock(*folder);
  std::error_code error;
  std::filesystem::remove(Pasteboard(std::string(name)).file(), error);
}

std::filesystem::path Pasteboard::file() const { return storeDirectory() / (hexOf(name_) + std::string(kFileSuffix)); }

Status Pasteboard::setDataForPasteboardType(ByteView data, std::string_view type) {
  if (type.empty() || type.size() > kMaxTypeBytes) return pasteboardError(4, "a pasteboard type that is empty or too long");
  if (data.size() > kMaxItemBytes) return pasteboardError(3, "a pasteboard item past its size bound");
  auto folder = openStore();
  if (!folder.ok()) return folder.error();
  StoreLock lock(*folder);
  if (!lock.ok()) return pasteboardError(5, "cannot lock the pasteboard folder");
  // Starts from an empty dictionary instead of the stored items, which is how the new item
  // replaces them all. The lock still matters: without it this write could land between another
  // caller's read and write and be overwritten with old items.
  Value items = Value::dictionary();
  if (!data.empty()) items.set(std::string(type), Value(Data(data.begin(), data.end())));
  return writeItems(file(), items);
}

std::optional<Data> Pasteboard::dataForPasteboardType(std::string_view type) const {
  if (!openStore().ok()) return std::nullopt;
  Value items = readItems(file());
  const Value& data = items[type];
  if (!data.isData()) return std::nullopt;
  return data.asData();
}

// The read and the write-back happen under one lock, and the other types stay on the pasteboard.
// If the write-back fails, the data is still returned and only a warning is logged.
std::optional<Data> Pasteboard::takeDataForPasteboardType(std::string_view type) {
  auto folder = openStore();
  if (!folder.ok()) return std::nullopt;
  StoreLock lock(*folder);
  Value items = readItems(file());
  const Value* data = items.asDictionary().find(type);
  if (!data || !data->isData()) return std::nullopt;
  Data taken = data->asData();
  items.remove(type);
  if (!writeItems(file(), items).ok()) log(LogLevel::Warning, "pasteboard", "a pasteboard item read could not be removed");
  return taken;
}

Status Pasteboard::removeDataForPasteboardType(std::string_view type) {
  auto folder = openStore();
  if (!folder.ok()) return folder.error();
  StoreLock lock(*folder);
  Value items = readItems(file());
  // A type that is not there counts as success and leaves the file, and its modification time,
  // untouched.
  if (!items.remove(type)) return Status();
  return writeItems(file(), items);
}

std::vector<std::string> Pasteboard::pasteboardTypes() const {
  if (!openStore().ok()) return {};
  return readItems(file()).asDictionary().keys();
}

Status Pasteboard::setString(std::string_view text) {
  Status written = setDataForPasteboardType(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()), kPasteboardTypeText);
  // Only text that was stored reaches the desktop, so a refused write leaves the clipboard alone
  // too.
  if (written.ok()) mirrorToDesktop(text);
  return written;
}

// Looks at the text type alone: after setURL, which replaces all items, this gives nothing.
std::optional<std::string> Pasteboard::string() const {
  auto data = dataForPasteboardType(kPasteboardTypeText);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

Status Pasteboard::setURL(std::string_view url) {
  Status written = setDataForPasteboardType(ByteView(reinterpret_cast<const uint8_t*>(url.data()), url.size()), kPasteboardTypeURL);
  if (written.ok()) mirrorToDesktop(url);
  return written;
}

std::optional<std::string> Pasteboard::URL() const {
  auto data = dataForPasteboardType(kPasteboardTypeURL);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

void Pasteboard::mirrorToDesktop(std::string_view text) const {
  if (name_ != kGeneralPasteboardName) return;
  std::function<void(const std::string&)> writer;
  {
    std::lock_guard lock(configMutex());
    // The writer is copied under the mutex and called after its release, so it may itself use the
    // pasteboard or replace the writer without a deadlock.
    writer = desktopClipboard();
  }
  if (writer) writer(std::string(text));
}

}  // namespace platform
