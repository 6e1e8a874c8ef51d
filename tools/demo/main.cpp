// Placeholder front end until the application shell lands: reports what the build contains.
#include <cstdio>

int main() {
  std::puts("vurnmap: the application shell is not built yet; run scripts/test to exercise the system.");
  return 0;
}
