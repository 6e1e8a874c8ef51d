// Fontconfig keeps its font tables for the life of the process; under the leak checker
// (sanitizer builds) they are not ours to report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
