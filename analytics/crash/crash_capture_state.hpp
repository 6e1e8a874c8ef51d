#pragma once
// The crash handler's fixed state, shared by the handler (crash_capture.cpp), the log writer
// (crash_log_writer.cpp) and the thread parking (crash_threads.cpp). Nothing here allocates.
#include <sys/types.h>
#include <ucontext.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace crashcapture {

inline constexpr int kMaxFrames = 64;
inline constexpr int kMaxThreads = 256;
inline constexpr int kMaxExceptionFrames = 64;

// The crash as the handlers note it.
struct CaptureRecord {
  char type[192];
  char error[384];
  char address[32];
  char handler[16];
  bool hasException;
  char exceptionName[256];
  char exceptionReason[1024];
  uintptr_t exceptionStack[kMaxExceptionFrames];
  int exceptionStackCount;
  pid_t crashThread;
  int64_t time;
  int threadPosition;
};

// The header texts, prepared outside the handler (double-buffered, published atomically).
struct PreparedContext {
  char beforeDate[4096];
  char afterDate[4096];
  char afterDelta[4096];
  int64_t lastRecordBase;
  long gmtOffsetSeconds;
  char executableName[256];
  bool symbolicateInProcess;  // name the functions of frames outside the executable's own images
};

// One thread of the process during the walk.
struct ThreadSlot {
  pid_t tid;
  char name[64];
  uintptr_t frames[kMaxFrames];
  int frameCount;
  int ready;  // set (atomically) by the parked thread once its slot is filled
};

CaptureRecord& record();
// Marks the calling thread as running a crash handler of ours (the writer or a parked thread).
void setThreadInHandler(bool inHandler);
const PreparedContext* preparedContext();

// The calling thread's stack from the interrupted context: unwinding from inside the handler
// through the signal frame, or walking frame pointers from the context when that finds nothing.
// Fault-tolerant; at most `capacity` frames.
int collectBacktrace(const ucontext_t* context, uintptr_t* frames, int capacity);
// Reads memory of this process without faulting; false when it is not readable.
bool safeRead(uintptr_t address, void* out, size_t length);
// The instruction pointer of a context.
uintptr_t contextPc(const ucontext_t* context);

// Thread parking (crash_threads.cpp). The list holds every thread of the process in the order
// the kernel lists them; the calling thread's slot is filled by the caller.
bool installParkHandler();
int listThreads(pid_t* tids, int capacity);
// Parks every listed thread but the caller and waits (bounded) for their slots.
void parkThreads(const pid_t* tids, int count, ThreadSlot* slots);
void resumeThreads();
void readThreadName(pid_t tid, char* out, size_t capacity);

// Builds the log and the record's fields; `walkThreads` false leaves out the thread walk (a
// second entry after a fault inside the first).
struct ReportBuffers;
void writeCrashLog(const ucontext_t* context, bool walkThreads);
// Writes the report file; false when it could not be written.
bool writeReportFile(int fd);

}  // namespace crashcapture
