#pragma once
// The real-time buffer: events meant for prompt upload wait in one small in-memory list that is
// emptied when it holds enough of them or when a one-shot timer fires; the listener (the
// real-time uploader, the buffer itself, or the host app's notifier) is then told to take them.
// The merging buffer shares the list, the timer, the listener and the host's settings, and folds
// an event into a buffered one of the same name.
//
// Any thread: the list, the timer, the listener and the host's settings sit under one lock
// shared by both buffers; listeners are told outside it. The timer runs on the main run loop.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/events/ns_event_record.hpp"
#include "analytics/net/ana_uploader_protocols.hpp"
#include "analytics/net/ns_request_package.hpp"

class AnaRealTimeEventHandler : public AnaUplaodNotifier, public std::enable_shared_from_this<AnaRealTimeEventHandler> {
 public:
  static constexpr int kUploadByteLimit = 30720;

  static std::shared_ptr<AnaRealTimeEventHandler> sharedInstance();
  // Tests: an empty buffer, no timer, no listener, default limits and host settings.
  static void resetForTesting();

  void setMaxSizeDataListener(std::weak_ptr<AnaUplaodNotifier> listener);
  virtual void saveObject(const std::shared_ptr<NSEventRecord>& record);
  void saveObjectAndPerformUpload(const std::shared_ptr<NSEventRecord>& record);
  void fireSchedule();
  void initTimer();
  void clearTimer();
  // The buffer's contents as one event upload (command 11); what passes `byteLimit` (below 1: no
  // limit) is stored instead. Nothing when no record goes into the package.
  std::shared_ptr<NSRequestPackage> getUploadPkg(int byteLimit);
  // The buffer as its own listener: everything goes to the record queue.
  void reachMaxsize() override;
  void flushObjectsToDB();
  void saveObjectsToLocalDB(const std::shared_ptr<NSRequestPackage>& package);
  std::shared_ptr<NSEventRecord> findObjectByName(const std::string& name) const;

  // The host app's settings: seconds within 5 to 600, a count within 5 to 50.
  void setUserRealEventDuratio(int seconds);
  void setUserRealEventCount(int count);
  int getUserRealEventDuration() const;
  int getUserRealEventCount() const;

  int realEventDuration() const;  // minutes
  void setRealEventDuration(int minutes);
  int realEventMaxCount() const;
  void setRealEventMaxCount(int count);

  // What the thresholds use: the host's values while the common strategy's useServer is off.
  int effectiveDurationSeconds() const;
  int effectiveCount() const;

  // Tests: the buffered records and whether the timer runs.
  std::vector<std::shared_ptr<NSEventRecord>> bufferedForTesting() const;
  bool timerRunningForTesting() const;

  virtual ~AnaRealTimeEventHandler() = default;

 protected:
  // Appends under the lock and says whether the count is reached.
  bool append(const std::shared_ptr<NSEventRecord>& record);
  void afterAppend(bool countReached);

 private:
  int realEventDuration_ = 1;
  int realEventMaxCount_ = 10;
};

class AnaRealTimeMergeEventHandler : public AnaRealTimeEventHandler {
 public:
  static std::shared_ptr<AnaRealTimeMergeEventHandler> sharedInstance();
  void saveObject(const std::shared_ptr<NSEventRecord>& record) override;
};

// The event upload: command 11 with the identity model's values and an event list body.
std::shared_ptr<NSRequestPackage> anaEventUploadRequest(std::vector<std::shared_ptr<NSEventRecord>> records,
                                                        int32_t command);
