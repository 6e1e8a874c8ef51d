// Linked into every test executable: points the sandbox at the build folder and tells the tests
// where the source tree is, unless the caller already chose. Runs before main, so shared
// instances created by any test see it.
#include <execinfo.h>
#include <openssl/crypto.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace {

struct VurnTestEnvironment {
  VurnTestEnvironment() {
    setenv("VURN_SOURCE_DIR", VURN_SOURCE_DIR, 0);
    setenv("VURN_SANDBOX", VURN_TEST_SANDBOX, 0);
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
