// The crash log text and the report file, written inside the signal handler into fixed buffers.
// The report file is a list of sections "NAME LENGTH\n" followed by LENGTH bytes and "\n", ending
// with "end 0\n" (a report without it was cut short and is not trusted).
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "analytics/crash/crash_capture_state.hpp"
#include "analytics/crash/crash_images.hpp"
#include "analytics/crash/signal_safe_text.hpp"

namespace crashcapture {
namespace {

// The text is built in static storage because a signal handler must not allocate and may run on a
// small stack. writeCrashLog fills these buffers and writeReportFile then copies them out, so the
// two must run in that order.
char gLog[192 * 1024];
char gErrorStack[32 * 1024];
char gAddresses[8 * 1024];
char gShortNames[8 * 1024];
char gSymbols[32 * 1024];
char gLogSymbols[32 * 1024];
char gBins[16 * 1024];
char gApp[2048];
ThreadSlot gSlots[kMaxThreads];
pid_t gTids[kMaxThreads];

SignalSafeText gLogText(gLog, sizeof gLog);
SignalSafeText gStackText(gErrorStack, sizeof gErrorStack);
SignalSafeText gAddressText(gAddresses, sizeof gAddresses);
SignalSafeText gShortNameText(gShortNames, sizeof gShortNames);
SignalSafeText gSymbolText(gSymbols, sizeof gSymbols);
SignalSafeText gLogSymbolText(gLogSymbols, sizeof gLogSymbols);
// How far the log's lines are counted (the log only grows while a report is written).
size_t gLogCounted = 0;
// Newlines found in the first gLogCounted bytes of the log, which is also the zero-based number of
// the line that starts there.
int gLogLines = 0;
SignalSafeText gBinText(gBins, sizeof gBins);
SignalSafeText gAppText(gApp, sizeof gApp);

// "%#10llx": right-aligned in ten characters, with "0x".
void hexRight(SignalSafeText& text, uint64_t value) {
  char digits[24];
  SignalSafeText scratch(digits, sizeof digits);
  scratch.hex(value);
  // A value of 0x4000 takes six characters and gets four spaces before it; one of ten characters
  // or more gets none.
  for (size_t i = scratch.size(); i < 10; ++i) text.character(' ');
  text.text(scratch.data());
}

// Looks for the whole name among the newline-separated ones in gShortNames. With "libc.so.6"
// stored, "libc.so" is not found, because the comparison stops before the end of the stored entry;
// the reverse case fails on the check that the name ends too.
bool shortNameKnown(const char* name) {
  const char* cursor = gShortNames;
  while (*cursor) {
    const char* end = cursor;
    while (*end && *end != '\n') ++end;
    size_t i = 0;
    while (cursor + i < end && name[i] == cursor[i]) ++i;
    if (cursor + i == end && name[i] == '\0') return true;
    // Steps over the newline, or stays on the terminator so that the outer loop ends.
    cursor = *end ? end + 1 : end;
  }
  return false;
}

// One frame line: "%-2d %-30s %#010llx %#010llx + %lu".
void frameLine(SignalSafeText& text, int index, const MachImageInfo& image, uint64_t address) {
  // Columns are padded relative to these marks, since the buffer already holds earlier lines. The
  // " + " tail written last is what nameLines later searches for and replaces, so the two formats
  // must change together.
  const size_t start = text.size();
  text.decimal(index).padTo(start, 2).character(' ');
  const size_t nameStart = text.size();
  text.text(image.name).padTo(nameStart, 30).character(' ');
  text.hex(address, 8).character(' ').hex(image.baseAddress, 8).text(" + ").unsignedDecimal(address - image.baseAddress);
}

// Whether a frame of this image is named by its function: only with in-process naming on, and
// never in the executable's own images (whose names begin with the executable's), which are
// named from the uploaded UUID and offset instead.
bool namesFunction(const PreparedContext* prepared, const MachImageInfo& image) {
  if (!prepared || !prepared->symbolicateInProcess) return false;
  if (!image.name || image.name[0] == '\0' || prepared->executableName[0] == '\0') return false;
  // This is a prefix test: with an executable named "game", an image named "gamecore.so" is left
  // unnamed as well.
  return !signalSafeStartsWith(image.name, prepared->executableName);
}

// What the next start needs to name a frame's function: the line's number, the address in the
// image's own terms (a return address points past its call) and the image's path.
void symbolRequest(SignalSafeText& list, int lineNumber, int index, const MachImageInfo& image, uint64_t address) {
  // A call may be the last instruction of its function, so its return address can already belong
  // to the next function; one byte back is inside the call. Frame 0 is taken as it stands. For
  // example, frame 2 at 0x7f0000001234 in an image with bias 0x7f0000000000 is looked up at
  // 0x1233.
  const uint64_t lookup = (index > 0 ? address - 1 : address) - image.loadBias;
  list.decimal(lineNumber).character(' ').hex(lookup).character(' ').text(image.path).character('\n');
}

// The number of the log's line being written.
int logLineNumber() {
  // Continues from where the last call stopped, so the log is scanned once in total and not again
  // for each frame.
  const char* data = gLogText.data();
  for (; gLogCounted < gLogText.size(); ++gLogCounted) {
    if (data[gLogCounted] == '\n') ++gLogLines;
  }
  return gLogLines;
}

// A crash-stack frame: its line, its image's name (once), its offset and, when it is to be
// named, its symbol request.
void recordStackFrame(int lineNumber, int index, const MachImageInfo& image, uint64_t address, bool named) {
  // The line goes in with the caller's frame index, while lineNumber counts the lines really
  // written; the two differ once a frame without an image was skipped.
  frameLine(gStackText, index, image, address);
  gStackText.character('\n');
  if (!shortNameKnown(image.name)) gShortNameText.text(image.name).character('\n');
  gAddressText.unsignedDecimal(address - image.baseAddress);
  if (named) symbolRequest(gSymbolText, lineNumber, index, image, address);
}

// Writes for example "2024-02-29 13:05:09.007 +0530". The date is worked out by hand because
// localtime and strftime are not async-signal-safe; the zone offset has to be supplied by the
// caller.
void appendDate(SignalSafeText& text, int64_t milliseconds, long gmtOffsetSeconds) {
  const int64_t localSeconds = milliseconds / 1000 + gmtOffsetSeconds;
  int64_t days = localSeconds / 86400;
  int64_t secondOfDay = localSeconds % 86400;
  // Division truncates toward zero, so a time before 1970 needs the correction: -1 second becomes
  // second 86399 of day -1.
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01.
  const int64_t z = days + 719468;
  // Years are counted from March here, so that a leap day falls at the end of its year. Day 19782
  // gives z 739250, era 5, dayOfEra 8765, yearOfEra 23 and dayOfYear 365.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Month number with March as 0. Continuing the example, dayOfYear 365 gives mp 11, day 29 and
  // month 2; January and February belong to the next civil year, so the year is 23 + 2000 + 1 =
  // 2024.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  auto two = [&](int64_t value) {
    if (value < 10) text.character('0');
    text.decimal(value);
  };
  text.decimal(year).character('-');
  two(month);
  text.character('-');
  two(day);
  text.character(' ');
  two(secondOfDay / 3600);
  text.character(':');
  two(secondOfDay / 60 % 60);
  text.character(':');
  two(secondOfDay % 60);
  text.character('.');
  const int64_t millis = milliseconds % 1000;
  if (millis < 100) text.character('0');
  if (millis < 10) text.character('0');
  text.decimal(millis).character(' ');
  const long minutesEast = gmtOffsetSeconds / 60;
  // Hours and minutes are put side by side as decimal digits: 19800 seconds are 330 minutes and
  // give 530, printed "+0530". Quotient and remainder share their sign, so -12600 seconds give
  // -330, printed "-0330".
  const long offset = minutesEast / 60 * 100 + minutesEast % 60;
  text.character(offset < 0 ? '-' : '+');
  const long magnitude = offset < 0 ? -offset : offset;
  if (magnitude < 1000) text.character('0');
  if (magnitude < 100) text.character('0');
  if (magnitude < 10) text.character('0');
  text.decimal(magnitude);
}

// On x86-64 the general registers are printed four to a row, then rip and the flags; on other
// architectures only the program counter is printed.
void registerRows(SignalSafeText& text, const ucontext_t* context) {
#if defined(__x86_64__)
  const greg_t* r = context->uc_mcontext.gregs;
  struct Row {
    const char* names[4];
    int registers[4];
  };
  static constexpr Row kRows[] = {
      {{"rax", "rbx", "rcx", "rdx"}, {REG_RAX, REG_RBX, REG_RCX, REG_RDX}},
      {{"rdi", "rsi", "rbp", "rsp"}, {REG_RDI, REG_RSI, REG_RBP, REG_RSP}},
      {{" r8", " r9", "r10", "r11"}, {REG_R8, REG_R9, REG_R10, REG_R11}},
      {{"r12", "r13", "r14", "r15"}, {REG_R12, REG_R13, REG_R14, REG_R15}},
  };
  for (const Row& row : kRows) {
    for (int i = 0; i < 4; ++i) {
      text.text(i == 0 ? "   " : "     ").text(row.names[i]).text(": ").hex(static_cast<uint64_t>(r[row.registers[i]]), 16);
    }
    text.character('\n');
  }
  text.text("   rip: ").hex(static_cast<uint64_t>(r[REG_RIP]), 16).text("  rflags: ").hex(static_cast<uint64_t>(r[REG_EFL]), 16);
  text.text("\n\n");
#else
  text.text("    pc: ").hex(contextPc(context), 16).text("\n\n");
#endif
}

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

}  // namespace

// Builds the log from top to bottom and fills the side buffers for the report file along the way.
// The order matters: the stack frames must be recorded before the image list, which picks its
// images by the short names collected from them. Without walkThreads there are no thread stacks
// and the crashed position stays -1. A null context leaves out the registers, and without an image
// table no frames or images are written.
void writeCrashLog(const ucontext_t* context, bool walkThreads) {
  CaptureRecord& crash = record();
  const PreparedContext* prepared = preparedContext();
  const MachImageTable* images = CrashImages::current();
  SignalSafeText& log = gLogText;
  // Each buffer starts empty, and the line counter is reset together with the log it counts; a
  // leftover count would shift the line numbers in the symbol requests.
  log.clear();
  gStackText.clear();
  gAddressText.clear();
  gShortNameText.clear();
  gSymbolText.clear();
  gLogSymbolText.clear();
  gLogCounted = 0;
  gLogLines = 0;
  gBinText.clear();
  gAppText.clear();

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t nowMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  crash.time = nowMs;

  log.text("Handler:").line(crash.handler);
  if (crash.hasException) {
    log.text("Objective-C exception:\nobjc_exception_name:").line(crash.exceptionName);
    log.text("objc_exception_reason:").line(crash.exceptionReason);
  }
  if (prepared) log.text(prepared->beforeDate);
  log.text("Date/Time: ");
  appendDate(log, nowMs, prepared ? prepared->gmtOffsetSeconds : 0);
  log.character('\n');
  if (prepared) log.text(prepared->afterDate);
  log.text("last record time delta : ").decimal(nowMs - (prepared ? prepared->lastRecordBase : 0)).line(" ms");
  if (prepared) log.text(prepared->afterDelta);

  // The thrower's stack of an uncaught exception: the crash stack of the report.
  int stackLines = 0;
  if (crash.hasException && images) {
    for (int i = 0; i < crash.exceptionStackCount; ++i) {
      const uint64_t address = crash.exceptionStack[i];
      const MachImageInfo* image = CrashImages::imageOfAddress(*images, address);
      if (!image) continue;
      recordStackFrame(stackLines++, i, *image, address, namesFunction(prepared, *image));
    }
    if (gStackText.size() > 0) log.line("\nLast Exception Backtrace :").line(gErrorStack);
  }
  log.text("\nException Type: ").line(crash.type);
  log.text("Exception Codes: ").text(crash.error).text(" at ").line(crash.address);

  const pid_t me = currentTid();
  int threadCount = 0;
  if (walkThreads) {
    threadCount = listThreads(gTids, kMaxThreads);
    // Matched by resumeThreads after the last stack is written; a return added in between would
    // skip it.
    parkThreads(gTids, threadCount, gSlots);
  }
  log.text("\nThread Counts: ").decimal(threadCount).character('\n');
  log.text("Crash Thread tid ").decimal(crash.crashThread).character('\n');
  // Stays -1 when the crashing thread is not among the listed ones, or when no threads were
  // listed.
  int crashed = -1;
  for (int i = 0; i < threadCount; ++i) {
    log.text("Thread ").decimal(i).text(" tid ").decimal(gTids[i]).character('\n');
    if (gTids[i] == crash.crashThread) {
      crashed = i;
      // The list of thread ids ends with the crashed thread; the stacks below still cover every
      // listed thread.
      break;
    }
  }
  crash.threadPosition = crashed;
  log.text("Crashed Thread: ").decimal(crashed).character('\n');

  for (int i = 0; i < threadCount; ++i) {
    ThreadSlot& slot = gSlots[i];
    // The thread running this code fills its own slot here, with its frames taken from the
    // signal's context.
    if (gTids[i] == me) {
      readThreadName(me, slot.name, sizeof slot.name);
      slot.frameCount = collectBacktrace(context, slot.frames, kMaxFrames);
    }
    if (slot.name[0] != '\0') {
      log.text("\nThread ").decimal(i).text(" Name : ").line(slot.name);
    } else {
      log.character('\n');
    }
    log.text("Thread ").decimal(i).text(i == crashed ? " Crashed" : "").line(":");
    if (!images) continue;
    for (int f = 0; f < slot.frameCount; ++f) {
      const uint64_t address = slot.frames[f];
      const MachImageInfo* image = CrashImages::imageOfAddress(*images, address);
      if (!image) continue;
      const bool named = namesFunction(prepared, *image);
      // Must come before frameLine: the count of newlines so far is the number of the line about
      // to be written, and the next start finds the line by it.
      if (named) symbolRequest(gLogSymbolText, logLineNumber(), f, *image, address);
      frameLine(log, f, *image, address);
      log.character('\n');
      // With an uncaught exception the crash stack already holds the thrower's frames, and the
      // frames of the crashed thread must not be mixed in.
      if (i == crashed && !crash.hasException) recordStackFrame(stackLines++, f, *image, address, named);
    }
  }
  if (walkThreads) resumeThreads();

  // The position is printed unsigned, so an unknown thread (-1) appears as 4294967295.
  log.text("\nThread ").unsignedDecimal(static_cast<uint32_t>(crashed)).line(" crashed with Thread State:");
  if (context) registerRows(log, context);

  log.line("Binary Images:");
  if (images) {
    for (size_t i = 0; i < images->count; ++i) {
      const MachImageInfo& image = images->images[i];
      // Same prefix and same length make the two paths equal; an empty executable path matches no
      // image.
      const bool isApp = signalSafeLength(images->executablePath) > 0 &&
                         signalSafeStartsWith(image.path, images->executablePath) &&
                         signalSafeLength(image.path) == signalSafeLength(images->executablePath);
      // Apart from the executable, only images that occur on the crash stack are listed.
      if (!isApp && !shortNameKnown(image.name)) continue;
      char uuid[33];
      CrashImages::uuidText(image, uuid);
      char base[24];
      SignalSafeText baseText(base, sizeof base);
      hexRight(baseText, image.baseAddress);
      SignalSafeText& target = isApp ? gAppText : gBinText;
      // Four fields separated by tabs; parseCrashFile ignores a line with any other number of
      // fields.
      target.text(image.name).character('\t').text(image.arch).character('\t').text(uuid).character('\t').text(base);
      target.character('\n');
      hexRight(log, image.baseAddress);
      log.text(" - ");
      // The last address is inclusive: base 0x400000 with size 0x2000 ends at 0x401fff.
      hexRight(log, image.baseAddress + image.textSize - 1);
      log.character(' ').text(isApp ? "+" : " ").text(image.name).character(' ').text(image.arch);
      log.text(" <").text(uuid).text("> ").line(image.path);
    }
  }
}

// Writes the sections from the start of the file over whatever it held, and returns true only if
// every write and the final truncation succeeded.
bool writeReportFile(int fd) {
  const CaptureRecord& crash = record();
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  size_t total = 0;
  bool ok = true;
  // A type of "SIGSEGV" is written as "type 7", a newline, the seven letters and a newline, which
  // adds 15 to total. After the first failed write ok stays false and the later writes are
  // skipped. The length lets a value contain newlines of its own.
  auto section = [&](const char* name, const char* value, size_t length) {
    char head[64];
    SignalSafeText text(head, sizeof head);
    text.text(name).character(' ').unsignedDecimal(length).character('\n');
    ok = ok && signalSafeWriteAll(fd, text.data(), text.size()) && signalSafeWriteAll(fd, value, length) &&
         signalSafeWriteAll(fd, "\n", 1);
    total += text.size() + length + 1;
  };
  auto textSection = [&](const char* name, const char* value) { section(name, value, signalSafeLength(value)); };
  auto numberSection = [&](const char* name, int64_t value) {
    char digits[24];
    SignalSafeText text(digits, sizeof digits);
    text.decimal(value);
    section(name, text.data(), text.size());
  };
  textSection("type", crash.type);
  textSection("error", crash.error);
  textSection("address", crash.address);
  textSection("handler", crash.handler);
  numberSection("time", crash.time);
  numberSection("thread", crash.threadPosition);
  numberSection("crashThread", crash.crashThread);
  // Left out for other crashes, so the reader leaves both exception fields unset.
  if (crash.hasException) {
    textSection("exceptionName", crash.exceptionName);
    textSection("exceptionReason", crash.exceptionReason);
  }
  textSection("errorStack", gErrorStack);
  textSection("addresses", gAddresses);
  textSection("shortNames", gShortNames);
  textSection("symbols", gSymbols);
  textSection("logSymbols", gLogSymbols);
  textSection("app", gApp);
  textSection("bins", gBins);
  textSection("crashlog", gLog);
  // Has to stay last: its presence tells the reader that everything before it was written.
  section("end", "", 0);
  // Cuts off what remains of a longer earlier content; skipped after a failed write, when total no
  // longer matches the file.
  ok = ok && ::ftruncate(fd, static_cast<off_t>(total)) == 0;
  ::fsync(fd);
  return ok;
}

}  // namespace crashcapture
