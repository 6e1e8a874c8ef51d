#pragma once
// A captured crash as the next start reads it from the crash file: the fields the handlers
// noted, the crash stack's lines, offsets and image names, the images on that stack and the
// crash log text. readCrashFile checks the file whole: a report that was cut short or does not
// parse is refused with the reason, never half taken.
//
// Values; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/data.hpp"

struct CrashBinInfo {
  std::string processName;
  std::string processArch;
  std::string processUUID;
  std::string processAddr;
};

// Where the function of a crash-stack line is looked up: the line's number, the address in
// the image's own terms and the image's path.
struct CrashStackSymbol {
  int line = 0;
  uint64_t address = 0;
  std::string path;
};

struct CrashReportData {
  int64_t time = 0;
  std::optional<std::string> type;
  std::optional<std::string> error;
  std::optional<std::string> address;
  std::optional<std::string> errorStack;
  std::optional<std::string> thread;
  int crashThread = 0;
  std::optional<std::string> processName;
  std::optional<std::string> processUUID;
  std::optional<std::string> processArch;
  std::optional<std::string> processAddr;
  std::vector<CrashBinInfo> crashBinInfos;
  std::vector<std::string> crashStackShortNames;
  std::optional<std::string> exceptionName;    // set for an uncaught exception
  std::optional<std::string> exceptionReason;
  std::optional<std::string> addresses;
  std::optional<std::string> handler;
  std::optional<std::string> crashlog;
  std::vector<CrashStackSymbol> symbols;     // lines of errorStack to name
  std::vector<CrashStackSymbol> logSymbols;  // lines of crashlog to name

  // Puts the function's name in place of the "base + offset" tail of each requested line of the
  // crash stack and the crash log (only frames the handler asked for: in-process naming on, an
  // image outside the executable's own); a function not found leaves the line as it was.
  void nameStackFunctions();
};

using CrashFileResult = std::variant<CrashReportData, std::string>;
CrashFileResult parseCrashFile(platform::ByteView bytes);
