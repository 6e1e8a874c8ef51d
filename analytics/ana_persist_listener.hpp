#pragma once
// Told after records were stored by a timed or full-queue batch (the mixed uploader listens).
class AnaPersistListener {
 public:
  virtual ~AnaPersistListener() = default;
  virtual void onPersist() = 0;
};
