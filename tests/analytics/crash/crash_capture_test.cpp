// A child that installs crash capture and then crashes by each fatal signal and by an uncaught
// exception, on its main thread and on a second one: it still dies by the signal (after its
// previous handler ran), and the next start finds exactly one report that names the crash, its
// code, its thread and the frame of the function that crashed.
#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>

#include "analytics/crash/crash_capture.hpp"
#include "platform/foundation/file_io.hpp"
#include "tests/analytics/crash/crash_test_support.hpp"

// The crashing functions, named in the reports. Not inlined, so that each has a frame. They fault
// the way the hardware sees it (an unmapped page, a division in the processor), not by code the
// undefined-behaviour checker would stop first.
extern "C" {
__attribute__((noinline)) void crashBySegv() {
  // Address 16 lies in the first page, which is not mapped, hence SEGV_MAPERR. Volatile keeps the
  // compiler from seeing the constant and replacing the store.
  volatile uintptr_t unmapped = 16;
  *reinterpret_cast<volatile int*>(unmapped) = 1;
}
__attribute__((noinline)) void crashByAbort() { std::abort(); }
__attribute__((noinline)) void crashByBus() {
  // A mapping past the end of its (empty) file.
  char path[] = "/tmp/vurn-crash-bus-XXXXXX";
  // mkstemp writes the chosen name over the Xs, so the path has to be a writable array.
  const int fd = mkstemp(path);
  // Only the name goes; the open descriptor keeps the empty file for the mapping. mmap accepts a
  // range past the file's end, and the fault comes at the first touch, as SIGBUS and not SIGSEGV.
  unlink(path);
  auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  page[0] = 1;
}
__attribute__((noinline)) void crashByFpe() {
  int quotient = 7;
  int remainder = 0;
  const int zero = 0;
  // cltd spreads the sign of eax into edx, then idivl divides 7 by 0 and the processor faults. The
  // & in "=&d" keeps the compiler from placing the divisor in edx, which cltd overwrites before it
  // is read.
  __asm__ volatile("cltd\n\tidivl %2" : "+a"(quotient), "=&d"(remainder) : "r"(zero));
}
__attribute__((noinline)) void crashByIll() { __builtin_trap(); }
// The kernel reports int3 with the general code 128, which has no SIGTRAP name of its own, so the
// table below expects the bare number.
__attribute__((noinline)) void crashByTrap() { __asm__ volatile("int3"); }
// Nothing catches this, so the runtime calls std::terminate and the process ends by SIGABRT, the
// same signal as crashByAbort; the report has to tell them apart by the exception.
__attribute__((noinline)) void throwFromChild() { throw std::runtime_error("boom: the child threw"); }
__attribute__((noinline)) void terminateWithoutException() { std::terminate(); }
}

namespace {

using crashtest::CrashTest;
using crashtest::framesOf;
using crashtest::namesFunctionByOffset;
using crashtest::offsetOf;

// One way to crash and what the report must say about it. The frame check works from the crash
// pointer; the function name serves only the failure message.
struct Cause {
  const char* name;
  void (*crash)();
  int signalNumber;
  const char* type;
  const char* code;
  const char* function;
};

class CrashCaptureTest : public CrashTest {};

TEST_F(CrashCaptureTest, EachFatalSignalAndAnUncaughtExceptionLeaveOneReportAndStillKillTheProcess) {
  // For an exception the type carries both the class and the signal, and the code field holds the
  // thrown message. A terminate without an exception must look like a plain abort.
  const Cause causes[] = {
      {"segv", crashBySegv, SIGSEGV, "SIGSEGV", "SEGV_MAPERR", "crashBySegv"},
      {"abort", crashByAbort, SIGABRT, "SIGABRT", "-6", "crashByAbort"},
      {"bus", crashByBus, SIGBUS, "SIGBUS", "BUS_ADRERR", "crashByBus"},
      {"fpe", crashByFpe, SIGFPE, "SIGFPE", "FPE_INTDIV", "crashByFpe"},
      {"ill", crashByIll, SIGILL, "SIGILL", "ILL_ILLOPN", "crashByIll"},
      {"trap", crashByTrap, SIGTRAP, "SIGTRAP", "128", "crashByTrap"},
      {"exception", throwFromChild, SIGABRT, "std::runtime_error(SIGABRT)", "boom: the child threw", "throwFromChild"},
      {"terminate", terminateWithoutException, SIGABRT, "SIGABRT", "-6", "terminateWithoutException"},
  };
  for (const Cause& cause : causes) {
    for (const bool secondThread : {false, true}) {
      SCOPED_TRACE(std::string(cause.name) + (secondThread ? " on a second thread" : " on the main thread"));
      const auto end = runCrashingChild([&] {
        if (!secondThread) return cause.crash();
        std::thread other(cause.crash);
        // The join holds the child until the other thread's crash ends the process. Without it,
        // destroying a joinable thread would call std::terminate and add a second crash on this
        // one.
        other.join();
      });
      ASSERT_TRUE(end.exited) << "the child hung";
      // The child may also have ended by an ordinary exit, for example if the crash function
      // returned; only death by a signal counts.
      ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit status " << WEXITSTATUS(end.status);
      EXPECT_EQ(WTERMSIG(end.status), cause.signalNumber);
      EXPECT_EQ(end.chainedSignal, cause.signalNumber) << "the previous handler did not run";

      // The next start.
      CrashReporter::resetForTesting();
      ASSERT_TRUE(CrashReporter::sharedInstance().takeInLastCrash());
      auto reports = storedReports();
      ASSERT_EQ(reports.size(), 1u);
      NSExpUpload& report = *reports.front();
      EXPECT_EQ(report.exceptionType, cause.type);
      EXPECT_EQ(report.causedBy, cause.code);
      EXPECT_EQ(report.threadName, secondThread ? "1" : "0");
      // The frame is looked up by the function's address, since the executable's frames carry a
      // base and an offset instead of a name.
      EXPECT_TRUE(namesFunctionByOffset(report.callStack.value_or(""), cause.crash))
          << cause.function << " not on\n" << report.callStack.value_or("");
      EXPECT_EQ(report.crashType, "100");
      EXPECT_EQ(report.count(), 0);
      EXPECT_EQ(report.hash.value_or("").size(), 32u);
      EXPECT_EQ(report.appName, "analytics_crash_tests");
      EXPECT_EQ(report.appUUID.value_or("").size(), 32u);
      EXPECT_GT(report.cashTime, 0);
      const std::string log = attachmentText(report, "crash.log");
      EXPECT_NE(log.find("Handler:Sig Handler\n"), std::string::npos);
      EXPECT_NE(log.find(std::string("\nException Type: ") + cause.type + "\n"), std::string::npos);
      EXPECT_NE(log.find(std::string("Exception Codes: ") + cause.code + " at 0x"), std::string::npos);
      const std::string crashedThread = secondThread ? "1" : "0";
      EXPECT_NE(log.find("Crashed Thread: " + crashedThread + "\n"), std::string::npos) << log;
      EXPECT_NE(log.find("Thread " + crashedThread + " Crashed:\n"), std::string::npos);
      EXPECT_NE(log.find(" +analytics_crash_tests x86_64 <" + *report.appUUID + "> "), std::string::npos);
      const bool exception = std::string(cause.name) == "exception";
      // Compared as two booleans, so the check works both ways: the exception case must have the
      // line and the other causes must not.
      EXPECT_EQ(log.find("objc_exception_reason:boom: the child threw\n") != std::string::npos, exception);
      EXPECT_EQ(log.find("\nLast Exception Backtrace :\n") != std::string::npos, exception);
      // The file is emptied: a later start finds nothing new.
      CrashReporter::resetForTesting();
      // Success also covers a start that finds no crash; the count that stays at 1 shows nothing
      // was stored twice.
      ASSERT_TRUE(CrashReporter::sharedInstance().takeInLastCrash());
      EXPECT_EQ(storedReports().size(), 1u);
      // Clears the record, so that the next pass can again expect exactly one report.
      ASSERT_TRUE(CrashReporter::sharedInstance().cleanCrashRecord());
    }
  }
}

// In-process naming (off by default) names the functions of library frames, in the crash stack
// and in every thread of the log; the executable's own frames keep the base-and-offset form.
TEST_F(CrashCaptureTest, OnlyInProcessNamingNamesLibraryFramesAndNeverTheExecutables) {
  for (const bool naming : {false, true}) {
    SCOPED_TRACE(naming ? "naming on" : "naming off (the default)");
    const auto end = runCrashingChild([&] {
      // The model names this test program as the app's executable.
      AnaModel::getDefualtAnaModel()->update([](AnaModelFields& f) { f.executeable = "analytics_crash_tests"; });
      // Set inside the child, before the crash, because the crashing process is the one that names
      // the frames.
      if (naming) CrashReporter::sharedInstance().setEnableSymbolicateInProcess(true);
      crashByAbort();
    });
    ASSERT_TRUE(end.exited) << "the child hung";
    CrashReporter::resetForTesting();
    ASSERT_TRUE(CrashReporter::sharedInstance().takeInLastCrash());
    auto reports = storedReports();
    ASSERT_EQ(reports.size(), 1u);
    const std::string stack = reports.front()->callStack.value_or("");
    const std::string log = attachmentText(*reports.front(), "crash.log");
    for (const std::string* text : {&stack, &log}) {
      const auto own = framesOf(*text, "analytics_crash_tests");
      ASSERT_FALSE(own.empty()) << *text;
      for (const auto& line : own) EXPECT_TRUE(offsetOf(line)) << line;
      const auto library = framesOf(*text, "libc.so.6");
      ASSERT_FALSE(library.empty()) << *text;
      size_t named = 0;
      // A frame without an offset counts as named: of four library frames with one lacking it, the
      // sum is 1. With naming on, one is enough; with it off, the sum must be 0.
      for (const auto& line : library) named += offsetOf(line) ? 0 : 1;
      if (naming) {
        EXPECT_GT(named, 0u) << *text;
      } else {
        EXPECT_EQ(named, 0u) << *text;
      }
    }
    // Holds in both passes: even with naming on, the crashing function of the executable is found
    // by its offset.
    EXPECT_TRUE(namesFunctionByOffset(stack, crashByAbort)) << stack;
    ASSERT_TRUE(CrashReporter::sharedInstance().cleanCrashRecord());
  }
}

// The host's readers of the crash record answer the crash the start took in: its stack, the image
// names on it and an uncaught exception; nothing before a crash. The user-handler flag is stored.
TEST_F(CrashCaptureTest, TheReadersOfTheCrashRecordAnswerTheCrashTakenIn) {
  CrashReporter& reporter = CrashReporter::sharedInstance();
  EXPECT_TRUE(reporter.userMachHandler());
  reporter.setUserMachHandler(false);
  EXPECT_FALSE(reporter.userMachHandler());
  // With no crash on file this still succeeds, and the three readers then have nothing to give.
  ASSERT_TRUE(reporter.takeInLastCrash());
  EXPECT_TRUE(reporter.getCrashStackShortNames().empty());
  EXPECT_FALSE(reporter.getCurrentException());
  EXPECT_FALSE(reporter.getCrashStack());

  const struct {
    void (*crash)();
    std::optional<std::string> exception;
  } cases[] = {{throwFromChild, "std::runtime_error: boom: the child threw"}, {crashBySegv, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exception.value_or("SIGSEGV"));
    ASSERT_TRUE(runCrashingChild(c.crash).exited) << "the child hung";
    CrashReporter::resetForTesting();
    ASSERT_TRUE(CrashReporter::sharedInstance().takeInLastCrash());
    const auto reports = storedReports();
    ASSERT_EQ(reports.size(), 1u);
    // Here the exception reads as class, colon and message, unlike the type field of the report.
    // For the signal case both sides are empty, so a leftover from the first pass would show.
    EXPECT_EQ(CrashReporter::sharedInstance().getCurrentException(), c.exception);
    EXPECT_EQ(CrashReporter::sharedInstance().getCrashStack(), reports.front()->callStack);
    const auto names = CrashReporter::sharedInstance().getCrashStackShortNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "analytics_crash_tests"), names.end());
    ASSERT_TRUE(CrashReporter::sharedInstance().cleanCrashRecord());
  }
}

TEST_F(CrashCaptureTest, AFaultInsideTheHandlerEndsTheProcessWithTheReportItHad) {
  const auto end = runCrashingChild([] {
    // Switched on in the child only. The handler then faults while it handles the first SIGSEGV,
    // and the process must still end by that signal with the type and code already in the file.
    CrashCapture::setFaultInHandlerForTesting(true);
    crashBySegv();
  });
  ASSERT_TRUE(end.exited) << "the handler looped";
  ASSERT_TRUE(WIFSIGNALED(end.status)) << "exit status " << WEXITSTATUS(end.status);
  EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
  ASSERT_TRUE(CrashReporter::sharedInstance().takeInLastCrash());
  const auto reports = storedReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.front()->exceptionType, "SIGSEGV");
  EXPECT_EQ(reports.front()->causedBy, "SEGV_MAPERR");
}

TEST_F(CrashCaptureTest, AReportCutShortIsSetAsideAndStoresNothing) {
  const std::string path = CrashReporter::crashFilePath();
  // Each section gives its length first. "SIGSEGV" fills its 7 bytes, but the error section
  // promises 11 and only 4 follow, as if the writer had died there.
  ASSERT_TRUE(platform::writeFileAtomically(path, std::string_view("type 7\nSIGSEGV\nerror 11\nSEGV")).ok());
  EXPECT_FALSE(CrashReporter::sharedInstance().takeInLastCrash());
  EXPECT_TRUE(storedReports().empty());
  // The damaged file is moved to another name, so the next start does not meet it again at the
  // usual path.
  EXPECT_TRUE(std::filesystem::exists(path + ".unreadable"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SignalNamesTest, NamesComeFromTheTablesAndUnknownOnesStayNumbers) {
  struct Case {
    int signalNumber;
    int code;
    const char* name;
    const char* codeName;
  };
  // The rows mix codes that have names with ones that do not, such as -6 for SIGABRT or 1 for
  // SIGSYS. The last has neither a signal name nor a code name, so both must come out as numbers.
  const Case cases[] = {
      {SIGSEGV, 1, "SIGSEGV", "SEGV_MAPERR"}, {SIGSEGV, 2, "SIGSEGV", "SEGV_ACCERR"},
      {SIGBUS, 2, "SIGBUS", "BUS_ADRERR"},   {SIGFPE, FPE_INTDIV, "SIGFPE", "FPE_INTDIV"},
      {SIGILL, ILL_ILLOPN, "SIGILL", "ILL_ILLOPN"},   {SIGTRAP, 1, "SIGTRAP", "TRAP_BRKPT"},
      {SIGABRT, -6, "SIGABRT", "-6"},        {SIGUSR1, 0, "SIGUSR1", "0"},
      {SIGSYS, 1, "SIGSYS", "1"},            {SIGFPE, FPE_FLTDIV, "SIGFPE", "FPE_FLTDIV"},            {SIGRTMIN + 3, 5, nullptr, "5"},
  };
  for (const Case& c : cases) {
    // Room for the texts that are numbers; the returned pointers may lead into it, so they are
    // read while it is still in scope.
    char buffer[32];
    const char* name = nullptr;
    const char* codeName = nullptr;
    signalAndCodeNames(c.signalNumber, c.code, buffer, &name, &codeName);
    // A null name in the table stands for the signal's number, worked out here because SIGRTMIN is
    // settled only at run time.
    EXPECT_STREQ(name, c.name ? c.name : std::to_string(c.signalNumber).c_str()) << c.signalNumber;
    EXPECT_STREQ(codeName, c.codeName) << c.signalNumber;
  }
}

}  // namespace
