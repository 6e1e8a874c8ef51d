// Linked into every test executable: gives the process a fresh sandbox in the build folder and
// tells the tests where the source tree and the web engine module are, unless the caller already
// chose. Runs before main, so shared instances created by any test see it.
#include <errno.h>
#include <execinfo.h>
#include <openssl/crypto.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

namespace {

// ctest runs each case in a process of its own, so a sandbox per process is a sandbox per case:
// nothing one case or run saved (settings, databases, caches) reaches the next, and cases of one
// executable that run side by side do not share files. It is test-sandbox/<executable>/run-<pid>-*,
// removed when the process exits; one that a killed process left is removed by the next start.
// Children inherit it through the environment (a death test's re-run, a program a test starts);
// only the process that made it removes it.
class FreshTestSandbox {
 public:
  static void create() {
    namespace fs = std::filesystem;
    const fs::path base = VURN_TEST_SANDBOX;
    std::error_code error;
    fs::create_directories(base, error);
    removeLeftovers(base);
    std::string pattern = (base / ("run-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
      setenv("VURN_SANDBOX", base.c_str(), 1);  // shared, but never the user's own folder
      return;
    }
    path() = pattern;
    owner() = ::getpid();
    setenv("VURN_SANDBOX", pattern.c_str(), 1);
    std::atexit(removeOwn);
  }

 private:
  static std::string& path() {
    static std::string made;
    return made;
  }
  static pid_t& owner() {
    static pid_t pid = 0;
    return pid;
  }
  static void removeOwn() {
    if (::getpid() != owner()) return;  // a forked child leaving through exit()
    std::error_code ignored;
    std::filesystem::remove_all(path(), ignored);
  }
  // Sandboxes of processes that no longer run.
  static void removeLeftovers(const std::filesystem::path& base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("run-", 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + 4, nullptr, 10);
      if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      std::error_code ignored;
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
};

struct VurnTestEnvironment {
  VurnTestEnvironment() {
    setenv("VURN_SOURCE_DIR", VURN_SOURCE_DIR, 0);
    // The web engine module sits beside the program; a test finds the build's.
    setenv("VURN_WEB_ENGINE_MODULE", vurn_build_path("VURN_WEB_ENGINE_MODULE"), 0);
    if (!std::getenv("VURN_SANDBOX")) FreshTestSandbox::create();
    // No session bus unless the run names one (dbus-run-session does, for the keyring's tests).
    // SDL connects to the session bus whenever it starts video or audio, and with none named
    // libdbus "autolaunches" one: it forks the many-threaded process and, in the child, lists
    // /proc/self/fd (an allocation) before exec. The sanitizers' allocator has no fork handlers,
    // so that child deadlocked now and then on a lock another thread held at the fork, and the
    // parent waited for it for ever (a window that never opened, in this process or a program it
    // starts). An address that cannot connect fails at once, as the autolaunch would have here.
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); !bus || !*bus) {
      setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vurn-tests-have-no-session-bus", 1);
    }
  }
};

const VurnTestEnvironment vurnTestEnvironment;

// As the programs do first thing in main (platform::keepCryptoLibraryForTheProcess, which not
// every test links): libcrypto stays until the process ends instead of tearing itself down in an
// exit handler under threads that still run. A worker that used it and ended after that teardown
// left its error record behind, which the leak check at exit reported now and then.
__attribute__((constructor(101))) void keepCryptoLibraryForTheProcess() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A test that crashes now and then says where: the stack goes to standard error, which ctest keeps
// with the test's output, and the signal then takes its default course (the process still dies of
// it). The sanitizer builds print their own reports.
void reportFatalSignal(int signalNumber) {
  static const char header[] = "\n*** the test process caught a fatal signal; its stack:\n";
  (void)!::write(STDERR_FILENO, header, sizeof header - 1);
  void* frames[64];
  ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
  ::raise(signalNumber);  // the handler was reset on entry
}

struct FatalSignalReport {
  FatalSignalReport() {
    void* warmUp[1];
    ::backtrace(warmUp, 1);  // loads the unwinder now, not inside the handler
    struct sigaction action {};
    action.sa_handler = reportFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(signalNumber, &action, nullptr);
  }
};

const FatalSignalReport vurnFatalSignalReport;
#endif

}  // namespace

// The leak checker does not follow the thread storage of libraries loaded at run time (the GL
// driver's): under load its scan of that storage, which the driver's threads tear down as they
// go, caught signal 11 at exit now and then ("Tracer caught signal 11") in tests that had passed.
// Our own thread-locals live in the static thread storage, which is still scanned.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// Fontconfig, D-Bus (reached through SDL) and the web engine keep tables for the life of the
// process; under the leak checker (sanitizer builds) they are not ours to report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libWPEWebKit-1.1.so\n"
         "leak:libespeak-ng.so\n";
}

// Under ThreadSanitizer: fontconfig, Pango, HarfBuzz and GLib synchronise with atomics built
// without the sanitizer, which it cannot see (Pango starts fontconfig on a thread of its own), as
// does Cairo's pool of freed patterns (a block the textures thread's drawing freed is reused by
// the main thread's), and Mesa's software rasteriser runs and tears down worker threads of its
// own, and the HTTP server library under the in-process map service hands connections to its
// pool with locks compiled without the sanitizer; races reported inside them are not ours.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "race:libglib-2.0.so\n"
         "race:libpango-1.0.so\n"
         "race:libpangoft2-1.0.so\n"
         "race:libharfbuzz.so\n"
         "race:libcairo.so\n"
         "race:swrast_dri.so\n"
         "race:libcpp-httplib.so\n";
}
