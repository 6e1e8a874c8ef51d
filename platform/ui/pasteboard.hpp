#pragma once
// Pasteboards: the general pasteboard and named ones, shared with the other processes of the same
// user. Each pasteboard is one file in the user's pasteboard folder ($XDG_DATA_HOME/vurnmap/
// pasteboards, else ~/.local/share/vurnmap/pasteboards): a folder of mode 0700 holding files of
// mode 0600, so nobody else reads them; a folder that is a link, or that another user owns, is
// refused. Writes replace the whole file atomically under the folder's lock, so a reader in
// another process sees the old items or the new ones, never a mix; a write that would pass the
// size bounds is refused and leaves the pasteboard as it was. A damaged or oversized file reads as
// an empty pasteboard. Named pasteboards stay until removed; unique ones ("unique-…") not read
// within a day are removed when the next unique one is made.
//
// Setting data replaces the pasteboard's items with one item of that type (as the platform's
// pasteboard does); setting a type's data to nothing removes that type only. Text and URLs put on
// the general pasteboard are also handed to the desktop's clipboard when one was plugged in
// (setDesktopClipboard; the window front end does it, headless runs have none).
//
// Any thread; each call reads or writes the file (no cache), so another process's write is seen
// at the next call.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace platform {

inline constexpr std::string_view kPasteboardErrorDomain = "Pasteboard";
inline constexpr std::string_view kPasteboardTypeText = "text/plain;charset=utf-8";
inline constexpr std::string_view kPasteboardTypeURL = "text/uri-list";

class Pasteboard {
 public:
  static constexpr std::string_view kGeneralPasteboardName = "general";
  static constexpr size_t kMaxNameBytes = 120;
  static constexpr size_t kMaxTypeBytes = 256;
  static constexpr size_t kMaxItemBytes = 16 * 1024 * 1024;
  static constexpr size_t kMaxPasteboardBytes = 24 * 1024 * 1024;
  static constexpr size_t kMaxTypes = 64;

  static std::shared_ptr<Pasteboard> generalPasteboard();
  // The named pasteboard; with `create` false, null when it does not exist. Null for a name that is
  // empty or longer than kMaxNameBytes.
  static std::shared_ptr<Pasteboard> pasteboardWithName(std::string_view name, bool create);
  static std::shared_ptr<Pasteboard> pasteboardWithUniqueName();
  static void removePasteboardWithName(std::string_view name);

  const std::string& name() const { return name_; }

  Status setDataForPasteboardType(ByteView data, std::string_view type);
  // Nothing when the type is not on the pasteboard.
  std::optional<Data> dataForPasteboardType(std::string_view type) const;
  // Reads the type's data and removes it in one step, so two readers never both get it.
  std::optional<Data> takeDataForPasteboardType(std::string_view type);
  Status removeDataForPasteboardType(std::string_view type);
  std::vector<std::string> pasteboardTypes() const;

  Status setString(std::string_view text);
  std::optional<std::string> string() const;
  Status setURL(std::string_view url);
  std::optional<std::string> URL() const;

  // The folder of every pasteboard (created on first use with mode 0700).
  static std::filesystem::path storeDirectory();
  // Tests and the partner program point the store elsewhere; empty restores the default.
  static void setStoreDirectory(const std::filesystem::path& folder);
  // Where the desktop's clipboard takes text; empty to unplug.
  static void setDesktopClipboard(std::function<void(const std::string& text)> writer);

  explicit Pasteboard(std::string name) : name_(std::move(name)) {}

 private:
  std::filesystem::path file() const;
  void mirrorToDesktop(std::string_view text) const;

  std::string name_;
};

}  // namespace platform
