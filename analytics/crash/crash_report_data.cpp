/*
 * Turns the sections of a crash file into a CrashReportData and later puts function names into its
 * stack lines. parseCrashFile first splits the whole file by the lengths in the section heads, and
 * fills the fields only after the end section was reached. The symbol requests it reads refer to
 * lines by number, so nameStackFunctions has to run on the texts as they were parsed, before any
 * line is added or removed.
 */
#include "analytics/crash/crash_report_data.hpp"

#include <charconv>
#include <map>
#include <sstream>

#include "analytics/crash/elf_symbols.hpp"

namespace {

constexpr size_t kFunctionNameLimit = 99;

// Drops empty lines, so an empty section gives an empty list. nameLines splits by itself because
// it must keep empty lines for the numbering.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Keeps empty fields, so that the callers' check for four parts holds: "a", two tabs and "b" give
// three parts.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

// Succeeds only if the whole text is a number in range: "", "12x" and overflowing values fail.
// from_chars does not accept a "0x" prefix, so it is removed first.
template <class Number>
bool parseNumber(const std::string& text, Number& value, int base = 10) {
  std::string_view view = text;
  if (base == 16 && view.starts_with("0x")) view.remove_prefix(2);
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value, base);
  return error == std::errc() && end == view.data() + view.size();
}

std::vector<CrashStackSymbol> parseSymbols(const std::string& section) {
  std::vector<CrashStackSymbol> symbols;
  for (const auto& line : splitLines(section)) {
    std::istringstream in(line);
    CrashStackSymbol symbol;
    std::string address;
    in >> symbol.line >> address;
    // The path is read last and to the end of the line, so it may contain spaces.
    std::getline(in >> std::ws, symbol.path);
    if (!in.fail() && parseNumber(address, symbol.address, 16)) symbols.push_back(symbol);
  }
  return symbols;
}

// Gives each requested frame line its function's name in place of its "base + offset" tail;
// a line whose function is not found keeps the tail.
void nameLines(std::optional<std::string>& text, const std::vector<CrashStackSymbol>& symbols, ElfSymbolLookup& lookup) {
  if (!text || symbols.empty()) return;
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(*text);
  while (std::getline(in, line)) lines.push_back(line);
  for (const auto& symbol : symbols) {
    // The log buffers are of fixed size, so a request may name a line that the text does not have;
    // it is ignored.
    if (symbol.line < 0 || static_cast<size_t>(symbol.line) >= lines.size()) continue;
    std::string& target = lines[symbol.line];
    const size_t plus = target.rfind(" + ");
    // Finds the space before the base address. In "0x5010 0x5000 + 16" that is the one after
    // 0x5010, so the line becomes "0x5010 " followed by the function's name.
    const size_t base = plus == std::string::npos || plus == 0 ? std::string::npos : target.rfind(' ', plus - 1);
    if (base == std::string::npos) continue;
    auto name = lookup.functionAt(symbol.path, symbol.address);
    if (!name || name->empty()) continue;
    // As long as the product's 100-byte name buffer holds.
    if (name->size() > kFunctionNameLimit) name->resize(kFunctionNameLimit);
    target = target.substr(0, base + 1) + *name;
  }
  std::string joined;
  for (const auto& each : lines) joined += each + "\n";
  // The loop ends every line with a newline; the last one is taken back if the text had none.
  if (!text->empty() && text->back() != '\n') joined.pop_back();
  text = joined;
}

}  // namespace

CrashFileResult parseCrashFile(platform::ByteView bytes) {
  const std::string text(bytes.begin(), bytes.end());
  std::map<std::string, std::string> sections;
  size_t cursor = 0;
  bool ended = false;
  while (cursor < text.size()) {
    const size_t lineEnd = text.find('\n', cursor);
    if (lineEnd == std::string::npos) return std::string("the crash file ends inside a section head");
    const std::string head = text.substr(cursor, lineEnd - cursor);
    const size_t space = head.find(' ');
    size_t length = 0;
    if (space == std::string::npos || !parseNumber(head.substr(space + 1), length)) {
      return "the crash file has a malformed section head \"" + head.substr(0, 40) + "\"";
    }
    const std::string name = head.substr(0, space);
    const size_t valueStart = lineEnd + 1;
    // The first test keeps the sum in the next ones from overflowing on a huge length. The newline
    // after the value must be there as well, even for the empty end section.
    if (length > text.size() - valueStart || valueStart + length >= text.size() || text[valueStart + length] != '\n') {
      return "the crash file's section \"" + name + "\" is cut short";
    }
    if (name == "end") {
      ended = true;
      break;
    }
    // If a section name occurs twice, the later value replaces the earlier one.
    sections[name] = text.substr(valueStart, length);
    cursor = valueStart + length + 1;
  }
  if (!ended) return std::string("the crash file was cut short");
  auto take = [&](const char* name) -> std::optional<std::string> {
    const auto found = sections.find(name);
    if (found == sections.end()) return std::nullopt;
    return found->second;
  };
  CrashReportData data;
  data.type = take("type");
  if (!data.type || data.type->empty()) return std::string("the crash file names no crash type");
  data.error = take("error");
  data.address = take("address");
  data.handler = take("handler");
  // Besides the type, a positive time is the only value a report is refused for; the others may be
  // absent.
  if (!parseNumber(take("time").value_or(""), data.time) || data.time <= 0) {
    return std::string("the crash file has no valid crash time");
  }
  data.thread = take("thread");
  parseNumber(take("crashThread").value_or("0"), data.crashThread);
  data.exceptionName = take("exceptionName");
  data.exceptionReason = take("exceptionReason");
  // An empty stack counts as none, so the field stays unset and nameLines has nothing to do.
  if (auto stack = take("errorStack"); stack && !stack->empty()) data.errorStack = stack;
  if (auto addresses = take("addresses"); addresses && !addresses->empty()) data.addresses = addresses;
  data.crashStackShortNames = splitLines(take("shortNames").value_or(""));
  data.symbols = parseSymbols(take("symbols").value_or(""));
  data.logSymbols = parseSymbols(take("logSymbols").value_or(""));
  const auto app = splitLines(take("app").value_or(""));
  if (!app.empty()) {
    const auto parts = splitTabs(app.front());
    // The four process fields are set together or not at all.
    if (parts.size() == 4) {
      data.processName = parts[0];
      data.processArch = parts[1];
      data.processUUID = parts[2];
      data.processAddr = parts[3];
    }
  }
  for (const auto& line : splitLines(take("bins").value_or(""))) {
    const auto parts = splitTabs(line);
    if (parts.size() == 4) data.crashBinInfos.push_back({parts[0], parts[1], parts[2], parts[3]});
  }
  if (auto log = take("crashlog"); log && !log->empty()) data.crashlog = log;
  return data;
}

void CrashReportData::nameStackFunctions() {
  // One lookup serves both texts; each has its own requests, because the same frame stands on
  // different lines in them.
  ElfSymbolLookup lookup;
  nameLines(errorStack, symbols, lookup);
  nameLines(crashlog, logSymbols, lookup);
}
