// Parking the other threads for the crash writer: each listed thread gets a real-time signal
// whose handler records the thread's own stack into its slot, marks it ready and waits on a
// futex until the writer resumes it (or ten seconds pass). Only system calls; no allocation.
#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "analytics/crash/crash_capture_state.hpp"
#include "analytics/crash/signal_safe_text.hpp"

namespace crashcapture {
namespace {

int gParkSignal = 0;
ThreadSlot* gParkedSlots = nullptr;  // set while parking
int gSlotCount = 0;
int gParking = 0;   // 1 while the writer parks threads
int gResume = 0;    // the futex word the parked threads wait on

pid_t threadTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void futexWait(int* word, int expected, const timespec* timeout) {
  ::syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void futexWakeAll(int* word) { ::syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 0x7fffffff, nullptr, nullptr, 0); }

void onPark(int, siginfo_t*, void* context) {
  const int savedErrno = errno;
  setThreadInHandler(true);
  if (__atomic_load_n(&gParking, __ATOMIC_ACQUIRE) == 1 && gParkedSlots) {
    const pid_t me = threadTid();
    for (int i = 0; i < gSlotCount; ++i) {
      ThreadSlot& slot = gParkedSlots[i];
      if (slot.tid != me) continue;
      readThreadName(me, slot.name, sizeof slot.name);
      slot.frameCount = collectBacktrace(static_cast<const ucontext_t*>(context), slot.frames, kMaxFrames);
      __atomic_store_n(&slot.ready, 1, __ATOMIC_RELEASE);
      // Wait for the writer; bounded, so that a writer that died never strands us.
      for (int round = 0; round < 100 && __atomic_load_n(&gResume, __ATOMIC_ACQUIRE) == 0; ++round) {
        const timespec tenth{0, 100 * 1000 * 1000};
        futexWait(&gResume, 0, &tenth);
      }
      break;
    }
  }
  setThreadInHandler(false);
  errno = savedErrno;
}

}  // namespace

bool installParkHandler() {
  if (gParkSignal == 0) gParkSignal = SIGRTMIN + 7;
  struct sigaction action {};
  action.sa_sigaction = onPark;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  return ::sigaction(gParkSignal, &action, nullptr) == 0;
}

int listThreads(pid_t* tids, int capacity) {
  const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  alignas(8) char buffer[4096];
  int count = 0;
  for (;;) {
    const long read = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (read <= 0) break;
    for (long offset = 0; offset < read;) {
      // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
      unsigned short recordLength = 0;
      __builtin_memcpy(&recordLength, buffer + offset + 16, sizeof recordLength);
      const char* name = buffer + offset + 19;
      pid_t tid = 0;
      bool numeric = name[0] != '\0';
      for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') {
          numeric = false;
          break;
        }
        tid = tid * 10 + (*c - '0');
      }
      if (numeric && count < capacity) tids[count++] = tid;
      if (recordLength == 0) break;
      offset += recordLength;
    }
  }
  ::close(fd);
  return count;
}

void parkThreads(const pid_t* tids, int count, ThreadSlot* slots) {
  const pid_t me = threadTid();
  const pid_t pid = ::getpid();
  for (int i = 0; i < count; ++i) {
    slots[i].tid = tids[i];
    slots[i].name[0] = '\0';
    slots[i].frameCount = 0;
    __atomic_store_n(&slots[i].ready, tids[i] == me ? 1 : 0, __ATOMIC_RELEASE);
  }
  gParkedSlots = slots;
  gSlotCount = count;
  __atomic_store_n(&gResume, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&gParking, 1, __ATOMIC_RELEASE);
  int sent = 0;
  for (int i = 0; i < count; ++i) {
    if (tids[i] == me) continue;
    if (::syscall(SYS_tgkill, pid, tids[i], gParkSignal) == 0) {
      ++sent;
    } else {
      __atomic_store_n(&slots[i].ready, 1, __ATOMIC_RELEASE);  // gone: nothing to wait for
    }
  }
  // Up to half a second for every thread to report.
  for (int round = 0; round < 500 && sent > 0; ++round) {
    bool all = true;
    for (int i = 0; i < count && all; ++i) all = __atomic_load_n(&slots[i].ready, __ATOMIC_ACQUIRE) == 1;
    if (all) break;
    const timespec millisecond{0, 1000 * 1000};
    ::nanosleep(&millisecond, nullptr);
  }
}

void resumeThreads() {
  __atomic_store_n(&gParking, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&gResume, 1, __ATOMIC_RELEASE);
  futexWakeAll(&gResume);
}

void readThreadName(pid_t tid, char* out, size_t capacity) {
  if (capacity == 0) return;
  out[0] = '\0';
  char path[64];
  SignalSafeText text(path, sizeof path);
  text.text("/proc/self/task/").decimal(tid).text("/comm");
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t read = ::read(fd, out, capacity - 1);
  ::close(fd);
  size_t length = read > 0 ? static_cast<size_t>(read) : 0;
  while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == '\0')) --length;
  out[length] = '\0';
}

}  // namespace crashcapture
