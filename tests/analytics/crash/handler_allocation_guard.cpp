// Allocation and locking are refused while a crash handler of ours runs: malloc and friends and
// pthread_mutex_lock end the process with exit status 97 and a line on standard error, so a test
// that expects death by the signal sees the fault. (Left out under the sanitizers, which bring
// their own allocator.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstddef>

#include "analytics/crash/crash_capture.hpp"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {

void refuseInsideHandler(const char* what) {
  if (!CrashCapture::handlerActive()) return;
  const char prefix[] = "crash handler called ";
  (void)!::write(2, prefix, sizeof prefix - 1);
  size_t length = 0;
  while (what[length]) ++length;
  (void)!::write(2, what, length);
  (void)!::write(2, "\n", 1);
  ::_exit(97);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  refuseInsideHandler("malloc");
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  refuseInsideHandler("calloc");
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  refuseInsideHandler("realloc");
  return __libc_realloc(pointer, size);
}

void free(void* pointer) {
  refuseInsideHandler("free");
  __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) {
  refuseInsideHandler("memalign");
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  refuseInsideHandler("aligned_alloc");
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  refuseInsideHandler("posix_memalign");
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : 12;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  refuseInsideHandler("pthread_mutex_lock");
  using Lock = int (*)(pthread_mutex_t*);
  static Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  return real(mutex);
}

}  // extern "C"
#endif
