/*
 * Converts history entries to and from their bytes and writes whole history files. Reading checks
 * the remaining length before each field, so a cut record gives null instead of a half-filled
 * entry. A caller can offer the same bytes to readHistoryRecords once per layout, and the demand
 * that nothing is left over decides which one fits.
 */
#include "search/bar/history_keyword.hpp"

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"

HistoryKeyword::HistoryKeyword(std::string name, int32_t frequency) : frequency_(frequency) {
  setName(std::move(name));
}

std::string historyTextThatFits(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t end = maxBytes;
  // Step back over continuation bytes to the start of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

namespace {

// A string field that lies whole inside the data: at least its length byte, then its bytes.
std::optional<std::string> readWholeString(NSDataArchive& archive) {
  if (archive.length() < 1) return std::nullopt;
  const uint8_t declared = archive.bytes()[0];
  // The length byte counts too: a declared length of 5 needs 6 bytes here.
  if (archive.length() < 1u + declared) return std::nullopt;
  return archive.readString();
}

std::optional<uint32_t> readWholeUInt(NSDataArchive& archive) {
  if (archive.length() < 4) return std::nullopt;
  return archive.readUInt();
}

}  // namespace

// The fields must be read in the order save() writes them.
std::shared_ptr<HistoryKeyword> HistoryKeyword::load(NSDataArchive& archive) {
  auto name = readWholeString(archive);
  if (!name) return nullptr;
  auto addr = readWholeString(archive);
  if (!addr) return nullptr;
  const auto frequency = readWholeUInt(archive);
  if (!frequency) return nullptr;
  const auto x = readWholeUInt(archive);
  if (!x) return nullptr;
  const auto y = readWholeUInt(archive);
  if (!y) return nullptr;
  auto entry = std::make_shared<HistoryKeyword>(std::move(*name), static_cast<int32_t>(*frequency));
  entry->setAddr(std::move(*addr));
  entry->setMapPoint({static_cast<int32_t>(*x), static_cast<int32_t>(*y)});
  return entry;
}

std::shared_ptr<HistoryKeyword> HistoryKeyword::oldload(NSDataArchive& archive) {
  auto name = readWholeString(archive);
  if (!name) return nullptr;
  const auto frequency = readWholeUInt(archive);
  if (!frequency) return nullptr;
  return std::make_shared<HistoryKeyword>(std::move(*name), static_cast<int32_t>(*frequency));
}

void HistoryKeyword::save(NSDataArchive& archive) const {
  archive.writeString(name());
  archive.writeString(addr());
  // The casts keep negative values: -1 is written as 0xFFFFFFFF and load() turns it back into -1.
  archive.writeUInt(static_cast<uint32_t>(frequency_));
  archive.writeUInt(static_cast<uint32_t>(mapPoint().x));
  archive.writeUInt(static_cast<uint32_t>(mapPoint().y));
}

size_t indexOfHistoryKeyword(const HistoryKeywords& keywords, std::string_view text) {
  for (size_t i = 0; i < keywords.size(); ++i) {
    if (keywords[i]->name() == text) return i;
  }
  return kHistoryKeywordNotFound;
}

std::optional<HistoryKeywords> readHistoryRecords(NSDataArchive archive, uint32_t count, HistoryRecordLayout layout) {
  HistoryKeywords keywords;
  // A count far too large ends at the first record the data cannot fill, as a record takes at
  // least 14 bytes in the current layout and 5 in the old. A count of 0 with no bytes gives an
  // empty list, not a failure.
  for (uint32_t i = 0; i < count; ++i) {
    auto entry = layout == HistoryRecordLayout::Current ? HistoryKeyword::load(archive) : HistoryKeyword::oldload(archive);
    if (!entry) return std::nullopt;
    keywords.push_back(std::move(entry));
  }
  if (archive.length() != 0) return std::nullopt;
  return keywords;
}

bool writeHistoryFile(const std::filesystem::path& file, uint32_t magic, uint32_t version,
                      const HistoryKeywords& keywords, const char* logTag, const char* what) {
  NSDataArchive archive;
  archive.writeUInt(magic);
  archive.writeUInt(version);
  archive.writeUInt(static_cast<uint32_t>(keywords.size()));
  for (const auto& entry : keywords) entry->save(archive);
  // A bare file name has an empty parent path, and then there is no folder to make.
  if (!file.parent_path().empty() && !platform::fileExists(file.parent_path())) {
    (void)platform::createDirectory(file.parent_path());  // a failure shows in the write below
  }
  if (auto written = platform::writeFileAtomically(file, archive.data()); !written) {
    platform::logf(platform::LogLevel::Error, logTag, "%s was not written: %s", what,
                   written.error().description.c_str());
    return false;
  }
  return true;
}
