#include "analytics/crash/crash_capture.hpp"

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "analytics/ana_log.hpp"
#include "analytics/crash/crash_capture_state.hpp"
#include "analytics/crash/crash_images.hpp"
#include "analytics/crash/signal_safe_text.hpp"

namespace crashcapture {
namespace {

constexpr int kSignals[6] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP};
constexpr size_t kAltStackSize = 65536;

std::atomic<bool> gInstalled{false};
std::atomic<int> gEntryCounter{0};
// Initial-exec TLS of the executable: reading it in a handler allocates nothing.
thread_local bool tInHandler = false;
std::atomic<pid_t> gWriterTid{0};
std::atomic<bool> gFaultInHandler{false};
struct sigaction* gPrevious = nullptr;  // allocated once at the first install, never freed
void* gAltStack = nullptr;
std::vector<void*>* gAltStacks = nullptr;  // every block handed out, kept (a thread may still use one)
std::atomic<int> gCrashFd{-1};
std::string* gCrashFilePath = nullptr;
int gFailInstallAt = -1;
std::terminate_handler gPreviousTerminate = nullptr;
std::mutex gSetupLock;

CaptureRecord gRecord;
PreparedContext gContexts[2];
std::atomic<PreparedContext*> gContext{nullptr};

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Unwinding from the handler: frames are taken from the interrupted pc on.
struct UnwindState {
  uintptr_t startPc;
  bool started;
  uintptr_t* frames;
  int capacity;
  int count;
  int steps;
};

_Unwind_Reason_Code unwindStep(_Unwind_Context* context, void* argument) {
  auto* state = static_cast<UnwindState*>(argument);
  if (++state->steps > 256) return _URC_END_OF_STACK;
  const uintptr_t pc = _Unwind_GetIP(context);
  if (!state->started) {
    if (pc != state->startPc) return _URC_NO_REASON;
    state->started = true;
  }
  if (pc == 0) return _URC_END_OF_STACK;
  state->frames[state->count++] = pc;
  return state->count >= state->capacity ? _URC_END_OF_STACK : _URC_NO_REASON;
}

uintptr_t contextFramePointer(const ucontext_t* context) {
#if defined(__x86_64__)
  return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(context->uc_mcontext.regs[29]);
#else
  (void)context;
  return 0;
#endif
}

// Restores the six previous actions; the alternate stack stays (the handler may be running on it).
void restorePreviousActions() {
  if (!gPrevious) return;
  for (int i = 0; i < 6; ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
}

void uninstallFromHandler() {
  if (gInstalled.exchange(false)) restorePreviousActions();
  if (gPreviousTerminate) std::set_terminate(gPreviousTerminate);
}

void setText(char* field, size_t capacity, const char* value) { signalSafeCopy(field, capacity, value); }

void onSignal(int signalNumber, siginfo_t* info, void* rawContext) {
  const int entry = gEntryCounter.fetch_add(1) + 1;
  const auto* context = static_cast<const ucontext_t*>(rawContext);
  const pid_t me = currentTid();
  if (gInstalled.load() && entry <= 2) {
    pid_t expected = 0;
    const bool first = gWriterTid.compare_exchange_strong(expected, me);
    if (first || expected == me) {
      // Nested entry on the writer's thread: a fault inside the writer. Write what there is,
      // without the walk that may have faulted.
      const bool nested = !first;
      setThreadInHandler(true);
      CaptureRecord& crash = gRecord;
      if (!nested) {
        setText(crash.handler, sizeof crash.handler, "Sig Handler");
        char names[32];
        const char* signalName = nullptr;
        const char* codeName = nullptr;
        signalAndCodeNames(signalNumber, info ? info->si_code : 0, names, &signalName, &codeName);
        char type[sizeof crash.type];
        SignalSafeText typeText(type, sizeof type);
        if (crash.type[0] != '\0') {
          typeText.text(crash.type).character('(').text(signalName).character(')');
        } else {
          typeText.text(signalName);
        }
        setText(crash.type, sizeof crash.type, type);
        if (crash.error[0] == '\0') setText(crash.error, sizeof crash.error, codeName);
        SignalSafeText address(crash.address, sizeof crash.address);
        address.hex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
        crash.crashThread = me;
      }
      const int fd = gCrashFd.load();
      if (!nested && gFaultInHandler.load()) {
        // Tests: the walk faults here, once the fields above are noted (an unmapped page, not
        // null, which the undefined-behaviour checker would stop at first).
        volatile uintptr_t unmapped = 16;
        *reinterpret_cast<volatile int*>(unmapped) = 1;
      }
      writeCrashLog(context, !nested);
      if (fd >= 0) writeReportFile(fd);
      setThreadInHandler(false);
    } else {
      // Another thread is writing the report; wait (bounded) for it to end the process.
      for (int i = 0; i < 100; ++i) {
        const timespec tenth{0, 100 * 1000 * 1000};
        ::nanosleep(&tenth, nullptr);
      }
    }
  }
  uninstallFromHandler();
  ::raise(signalNumber);
}

void onTerminate() {
  CaptureRecord& crash = gRecord;
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) std::abort();  // terminate without an exception: a plain SIGABRT report
  crash.hasException = true;
  const char* name = type->name();
  int status = -1;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  signalSafeCopy(crash.exceptionName, sizeof crash.exceptionName, status == 0 && readable ? readable : name);
  std::free(readable);
  crash.exceptionReason[0] = '\0';
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& exception) {
      signalSafeCopy(crash.exceptionReason, sizeof crash.exceptionReason, exception.what());
    } catch (...) {
    }
  }
  signalSafeCopy(crash.type, sizeof crash.type, crash.exceptionName);
  signalSafeCopy(crash.error, sizeof crash.error, crash.exceptionReason);
  // The thrower's stack: the runtime calls us before unwinding anything.
  UnwindState state{0, true, crash.exceptionStack, kMaxExceptionFrames, 0, 0};
  _Unwind_Backtrace(unwindStep, &state);
  crash.exceptionStackCount = state.count;
  // Returning makes the runtime abort, which reaches the signal handler with SIGABRT.
  std::abort();
}

}  // namespace

CaptureRecord& record() { return gRecord; }

void setThreadInHandler(bool inHandler) { tInHandler = inHandler; }

const PreparedContext* preparedContext() { return gContext.load(std::memory_order_acquire); }

uintptr_t contextPc(const ucontext_t* context) {
#if defined(__x86_64__)
  return static_cast<uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(context->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

bool safeRead(uintptr_t address, void* out, size_t length) {
  iovec local{out, length};
  iovec remote{reinterpret_cast<void*>(address), length};
  return ::syscall(SYS_process_vm_readv, ::getpid(), &local, 1, &remote, 1, 0) == static_cast<long>(length);
}

int collectBacktrace(const ucontext_t* context, uintptr_t* frames, int capacity) {
  if (!context || capacity <= 0) return 0;
  UnwindState state{contextPc(context), false, frames, capacity, 0, 0};
  _Unwind_Backtrace(unwindStep, &state);
  if (state.count > 0) return state.count;
  // Frame pointers from the context: each frame holds the caller's frame pointer and the return
  // address; a chain that does not climb the stack ends the walk.
  int count = 0;
  frames[count++] = contextPc(context);
  uintptr_t framePointer = contextFramePointer(context);
  while (count < capacity && framePointer != 0) {
    uintptr_t pair[2];
    if (!safeRead(framePointer, pair, sizeof pair)) break;
    if (pair[1] == 0) break;
    frames[count++] = pair[1];
    if (pair[0] <= framePointer) break;
    framePointer = pair[0];
  }
  return count;
}

}  // namespace crashcapture

using namespace crashcapture;

bool CrashCapture::reserveCrashFile(const std::string& path) {
  std::lock_guard lock(gSetupLock);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    AnaLog::line("ERROR: cannot open the crash file " + path + ": " + std::strerror(errno));
    return false;
  }
  const int old = gCrashFd.exchange(fd);
  if (old >= 0) ::close(old);
  if (!gCrashFilePath) gCrashFilePath = new std::string;
  *gCrashFilePath = path;
  return true;
}

std::string CrashCapture::crashFilePath() {
  std::lock_guard lock(gSetupLock);
  return gCrashFilePath ? *gCrashFilePath : std::string();
}

void CrashCapture::setLogContext(const CrashLogContext& context) {
  std::lock_guard lock(gSetupLock);
  PreparedContext* spare = gContext.load() == &gContexts[0] ? &gContexts[1] : &gContexts[0];
  signalSafeCopy(spare->beforeDate, sizeof spare->beforeDate, context.headerBeforeDate.c_str());
  signalSafeCopy(spare->afterDate, sizeof spare->afterDate, context.headerAfterDate.c_str());
  signalSafeCopy(spare->afterDelta, sizeof spare->afterDelta, context.headerAfterDelta.c_str());
  signalSafeCopy(spare->executableName, sizeof spare->executableName, context.executableName.c_str());
  spare->lastRecordBase = context.lastRecordBase;
  spare->symbolicateInProcess = context.symbolicateInProcess;
  const time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  spare->gmtOffsetSeconds = local.tm_gmtoff;
  gContext.store(spare, std::memory_order_release);
}

bool CrashCapture::handlerActive() { return tInHandler; }

void CrashCapture::setFaultInHandlerForTesting(bool fault) { gFaultInHandler.store(fault); }

AnaSigHandler& AnaSigHandler::sharedInstance() {
  static AnaSigHandler instance;
  return instance;
}

bool AnaSigHandler::isInstalled() const { return gInstalled.load(); }

void AnaSigHandler::failInstallAtForTesting(int index) { gFailInstallAt = index; }

namespace {

bool isOurAltStack(const void* stack) {
  if (!gAltStacks) return false;
  for (const void* block : *gAltStacks) {
    if (block == stack) return true;
  }
  return false;
}

}  // namespace

bool AnaSigHandler::InitAltStack() {
  // The stack is per thread. A thread that already has one (ours from an earlier install, or one
  // its runtime set, as the address checker does for every thread and unmaps when the thread
  // ends) keeps it: replacing it would hand that runtime our block to unmap. A thread without one
  // gets a block of its own; an earlier block is never freed, as the thread it was set on may
  // still fault onto it.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_sp) return true;
  gAltStack = std::malloc(kAltStackSize);
  if (!gAltStack) return false;
  if (!gAltStacks) gAltStacks = new std::vector<void*>;
  gAltStacks->push_back(gAltStack);
  stack_t stack{};
  stack.ss_sp = gAltStack;
  stack.ss_size = kAltStackSize;
  stack.ss_flags = 0;
  return ::sigaltstack(&stack, nullptr) == 0;
}

bool AnaSigHandler::UnInitAltStack() {
  // Only our own block is switched off (its memory is kept: a handler may still be running on
  // it); a stack the thread had before stays its own.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) || !isOurAltStack(current.ss_sp)) {
    return true;
  }
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  ::sigaltstack(&disable, nullptr);
  return true;
}

bool AnaSigHandler::install() {
  std::lock_guard lock(gSetupLock);
  if (gInstalled.load()) {
    AnaLog::line("ERROR: sighandler already installed");
    return false;
  }
  if (!InitAltStack()) return false;
  if (!gPrevious) gPrevious = static_cast<struct sigaction*>(std::calloc(6, sizeof(struct sigaction)));
  if (!gPrevious) return false;
  // Ready before any crash: the image list, the park handler and the unwinder's first use
  // (which binds its symbols).
  CrashImages::refresh();
  installParkHandler();
  {
    uintptr_t frames[4];
    UnwindState state{0, true, frames, 4, 0, 0};
    _Unwind_Backtrace(unwindStep, &state);
  }
  struct sigaction action {};
  action.sa_sigaction = onSignal;
  sigemptyset(&action.sa_mask);
  // SA_NODEFER: a fault inside the handler enters it again (as the second entry) instead of
  // killing the process before anything was written.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  for (int i = 0; i < 6; ++i) {
    const bool failed = i == gFailInstallAt || ::sigaction(kSignals[i], &action, &gPrevious[i]) != 0;
    if (failed) {
      for (int j = i - 1; j >= 0; --j) ::sigaction(kSignals[j], &gPrevious[j], nullptr);
      AnaLog::line("ERROR: install sighandler fialed, uninstall it");
      UnInitAltStack();
      gSetupLock.unlock();
      uninstall();
      gSetupLock.lock();
      return false;
    }
  }
  gInstalled.store(true);
  return true;
}

bool AnaSigHandler::uninstall() {
  std::lock_guard lock(gSetupLock);
  if (!gInstalled.load()) {
    AnaLog::line("ERROR: sighandler already uninstalled");
    return false;
  }
  UnInitAltStack();
  restorePreviousActions();
  gInstalled.store(false);
  return true;
}

AnaNSExpHandler& AnaNSExpHandler::sharedInstance() {
  static AnaNSExpHandler instance;
  return instance;
}

bool AnaNSExpHandler::install() {
  gPreviousTerminate = std::set_terminate(onTerminate);
  return true;
}

bool AnaNSExpHandler::uninstall() {
  std::set_terminate(gPreviousTerminate);
  gPreviousTerminate = nullptr;
  return true;
}

void signalAndCodeNames(int signalNumber, int code, char buffer[32], const char** signalName,
                        const char** codeName) {
  // The names by this system's numbers; the first entry of a number wins (SIGABRT before SIGIOT).
  struct SignalName {
    int number;
    const char* name;
  };
  static constexpr SignalName kSignalNames[] = {
      {SIGHUP, "SIGHUP"},     {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"},   {SIGILL, "SIGILL"},
      {SIGTRAP, "SIGTRAP"},   {SIGABRT, "SIGABRT"},     {SIGIOT, "SIGIOT"},     {SIGFPE, "SIGFPE"},
      {SIGKILL, "SIGKILL"},   {SIGBUS, "SIGBUS"},       {SIGSEGV, "SIGSEGV"},   {SIGSYS, "SIGSYS"},
      {SIGPIPE, "SIGPIPE"},   {SIGALRM, "SIGALRM"},     {SIGTERM, "SIGTERM"},   {SIGURG, "SIGURG"},
      {SIGSTOP, "SIGSTOP"},   {SIGTSTP, "SIGTSTP"},     {SIGCONT, "SIGCONT"},   {SIGCHLD, "SIGCHLD"},
      {SIGTTIN, "SIGTTIN"},   {SIGTTOU, "SIGTTOU"},     {SIGIO, "SIGIO"},       {SIGXCPU, "SIGXCPU"},
      {SIGXFSZ, "SIGXFSZ"},   {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},   {SIGWINCH, "SIGWINCH"},
      {SIGUSR1, "SIGUSR1"},   {SIGUSR2, "SIGUSR2"},
  };
  struct CodeName {
    int signal;
    int code;
    const char* name;
  };
  static constexpr CodeName kCodeNames[] = {
      {SIGILL, 0, "ILL_NOOP"},           {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"}, {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"},
      {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"}, {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"}, {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
      {SIGILL, ILL_PRVREG, "ILL_PRVREG"}, {SIGILL, ILL_COPROC, "ILL_COPROC"}, {SIGILL, ILL_BADSTK, "ILL_BADSTK"},
      {SIGFPE, 0, "FPE_NOOP"},           {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"}, {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"},
      {SIGFPE, FPE_FLTUND, "FPE_FLTUND"}, {SIGFPE, FPE_FLTRES, "FPE_FLTRES"}, {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
      {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"}, {SIGFPE, FPE_INTDIV, "FPE_INTDIV"}, {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},
      {SIGSEGV, 0, "SEGV_NOOP"},         {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"}, {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
      {SIGBUS, 0, "BUS_NOOP"},           {SIGBUS, BUS_ADRALN, "BUS_ADRALN"}, {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},
      {SIGBUS, BUS_OBJERR, "BUS_OBJERR"}, {SIGTRAP, TRAP_BRKPT, "TRAP_BRKPT"}, {SIGTRAP, TRAP_TRACE, "TRAP_TRACE"},
  };
  SignalSafeText signalText(buffer, 15);
  signalText.decimal(signalNumber);
  SignalSafeText codeText(buffer + 15, 17);
  codeText.decimal(code);
  *signalName = buffer;
  *codeName = buffer + 15;
  for (const auto& entry : kSignalNames) {
    if (entry.number == signalNumber) {
      *signalName = entry.name;
      break;
    }
  }
  for (const auto& entry : kCodeNames) {
    if (entry.signal == signalNumber && entry.code == code) {
      *codeName = entry.name;
      break;
    }
  }
}
