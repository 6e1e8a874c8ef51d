/*
 * Exposes MfeEngine through plain functions that check the handle for null and then forward to the
 * engine.
 */
#include "voice/VAD/mfe_interface.hpp"

#include <memory>

// The handle owns its engine from mfe_create to mfe_free, as the flat interface hands it out.
int mfe_create(int sampleRate, int64_t silentTimeMicros, int64_t timeoutMicros, MfeHandle* handle) {
  if (!handle) return -120;
  *handle = std::make_unique<MfeEngine>(sampleRate, silentTimeMicros, timeoutMicros).release();
  return 0;
}

int mfe_free(MfeHandle handle) {
  if (!handle) return -1;
  // Takes back the ownership released in mfe_create, so the engine is destroyed on return and the
  // handle must not be used again.
  std::unique_ptr<MfeEngine> owned(handle);
  return 0;
}

int mfe_reset(MfeHandle handle) { return handle ? 0 : -1; }

int mfe_start(MfeHandle handle) {
  if (!handle) return -1;
  handle->start();
  return 0;
}

int mfe_stop(MfeHandle handle) {
  if (!handle) return -1;
  handle->stop();
  return 0;
}

int mfe_process(MfeHandle handle, const int16_t* samples, int count, const VADResult** events) {
  if (!handle) return -1;
  const std::vector<VADResult>& raised = handle->process(samples, count);
  // With no events this pointer may or may not be null, so callers go by the returned count.
  if (events) *events = raised.data();
  return static_cast<int>(raised.size());
}
