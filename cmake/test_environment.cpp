// Linked into every test executable: points the sandbox at the build folder and tells the tests
// where the source tree is, unless the caller already chose. Runs before main, so shared
// instances created by any test see it.
#include <cstdlib>

namespace {

struct VurnTestEnvironment {
  VurnTestEnvironment() {
    setenv("VURN_SOURCE_DIR", VURN_SOURCE_DIR, 0);
    setenv("VURN_SANDBOX", VURN_TEST_SANDBOX, 0);
  }
};

const VurnTestEnvironment vurnTestEnvironment;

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
