#pragma once
// Crash capture: handlers for the six fatal signals (SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV,
// SIGTRAP) on a 64 KiB alternate signal stack, and a terminate handler that notes an uncaught C++
// exception (its type, message and the thrower's stack) before the runtime aborts.
//
// Everything the signal handler needs is prepared at install: the crash file (opened here and
// written only by the handler), fixed buffers for the report, the loaded-image list
// (CrashImages) and the texts of the log's header (setLogContext). Inside the handler nothing
// allocates, locks or uses stdio: the report is built in the fixed buffers and written with
// write/ftruncate/fsync. The other threads are parked for the stack walk by a real-time signal
// whose handler records the parked thread's own stack and waits until the writer lets it go.
//
// Entries: the first entry writes the report; a second entry (another fatal signal on the same
// thread while the first was being written, or a fault inside the writer) writes what it has
// again, without the stack walk that may have faulted; later entries write nothing. Every entry
// puts the previous actions back and raises the signal again, so the process ends as it would
// have without us (and a previous handler still runs).
//
// install/uninstall and the setters: any thread, not concurrently with each other.
#include <cstdint>
#include <string>

// What the log's header says; built by the reporter from the identity model and the SDK state.
struct CrashLogContext {
  std::string headerBeforeDate;  // rows up to "Parent Process", each ending in "\n"
  std::string headerAfterDate;   // rows from "OS Version" to "App forground time"
  std::string headerAfterDelta;  // rows from the SDK identifiers to "VKT APP KEY"
  int64_t lastRecordBase = 0;    // what "last record time delta" counts from, milliseconds
  std::string executableName;    // the model's executable name
  // Frames in images other than the executable's own are named by function (resolved at the next
  // start, which can read the image files); the rest keep the base-and-offset form.
  bool symbolicateInProcess = false;
};

class CrashCapture {
 public:
  // Opens (creating) the file the handler writes its report into; kept open while installed.
  static bool reserveCrashFile(const std::string& path);
  static std::string crashFilePath();
  static void setLogContext(const CrashLogContext& context);
  // True on a thread while it runs a crash handler of ours: the report's writer, or a thread
  // parked for the walk (for checks of what the handlers call).
  static bool handlerActive();
  // Tests: the handler's stack walk faults on purpose (a second fault inside the handler).
  static void setFaultInHandlerForTesting(bool fault);
};

class AnaSigHandler {
 public:
  static AnaSigHandler& sharedInstance();

  // False when already installed, when the alternate stack is refused or an action cannot be
  // installed (the ones already installed are put back, newest first).
  bool install();
  bool uninstall();
  bool isInstalled() const;
  bool InitAltStack();
  bool UnInitAltStack();

  // Tests: the n-th sigaction of install (0-based) fails.
  static void failInstallAtForTesting(int index);
};

class AnaNSExpHandler {
 public:
  static AnaNSExpHandler& sharedInstance();
  bool install();
  bool uninstall();
};

// The names of a signal and its code: the table's names, or their decimal numbers. The buffer
// holds both texts (signal at 0, code at 15). Async-signal-safe.
void signalAndCodeNames(int signalNumber, int code, char buffer[32], const char** signalName, const char** codeName);
