/*
 * Moves buffered real-time events out of memory by two routes. When the buffer signals, one
 * package is cut from it and queued for sending; the queue's reply hooks, or the destructor if
 * none ran, give the records of an upload that did not succeed to the local store. In the pull
 * route the host takes wrapped bytes and confirms them later, and the package stays pending in
 * between. Both routes cut their package under the same lock, which also covers the shared
 * instance.
 */
#include "analytics/events/ana_real_time_event_uploader.hpp"

#include <mutex>

#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/events/ana_real_time_event_handler.hpp"
#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/upload/ana_upload_url.hpp"

namespace {

struct UploaderShared {
  std::mutex lock;
  std::shared_ptr<AnaRealTimeEventUploader> instance;
  // Set and cleared together with pendingBytes while the lock is held: between calls either both
  // are filled or both are empty.
  std::shared_ptr<NSRequestPackage> pending;
  std::optional<platform::Data> pendingBytes;
};

// Never deleted, so a thread still running at process exit does not meet a destroyed mutex.
UploaderShared& uploaderShared() {
  static auto* state = new UploaderShared();
  return *state;
}

size_t recordCount(const std::shared_ptr<NSRequestPackage>& package) {
  const auto body = package ? std::dynamic_pointer_cast<NSEventRecordPackage>(package->sBuffer) : nullptr;
  return body ? body->list.size() : 0;
}

}  // namespace

std::shared_ptr<AnaRealTimeEventUploader> AnaRealTimeEventUploader::sharedInstance() {
  std::lock_guard lock(uploaderShared().lock);
  if (!uploaderShared().instance) {
    uploaderShared().instance = std::make_shared<AnaRealTimeEventUploader>();
    // Registered with the first instance, because the queue finds the class by the key that
    // reachMaxsize puts on its item.
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaRealTimeEventUploader>(kHandlerKey);
  }
  return uploaderShared().instance;
}

void AnaRealTimeEventUploader::resetForTesting() {
  std::lock_guard lock(uploaderShared().lock);
  uploaderShared().instance.reset();
  uploaderShared().pending.reset();
  uploaderShared().pendingBytes.reset();
}

void AnaRealTimeEventUploader::reachMaxsize() {
  // The module is asked before the lock: it records events, and so reaches here, under its own.
  const auto module = Analytics::getDefualtAnalytics()->getModuleByKey(1);
  const std::string url = anaUploadURL(module ? module->uploadUrl() : std::nullopt);
  // Lock order is this lock, then the buffer's inside getUploadPkg. It holds because the buffer
  // tells its listeners outside its own lock.
  std::lock_guard lock(uploaderShared().lock);
  const auto package = AnaRealTimeEventHandler::sharedInstance()->getUploadPkg(AnaRealTimeEventHandler::kUploadByteLimit);
  if (!package) return;
  auto item = std::make_shared<AnaRequestDataPackage>(package, 1, kHandlerKey, url);
  item->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(item);
}

// settled_ tells a finished upload from one dropped halfway. Only an unsettled object with a
// request and at least one record writes to the store, so an object that never carried a request
// ends silently.
AnaRealTimeEventUploader::~AnaRealTimeEventUploader() {
  if (settled_ || !request() || !request()->requestPackage) return;
  const auto body = std::dynamic_pointer_cast<NSEventRecordPackage>(request()->requestPackage->sBuffer);
  if (!body || body->list.empty()) return;
  platform::Error error;
  const AnalyticsPersistObjects records(body->list.begin(), body->list.end());
  if (!AnaSqlitePersistHandler::getDefaultHandler()->saveObjects(records, &error)) {
    AnaLog::line("ERROR: error in save dropeed datas when fetch data with byte limit " + error.description);
  }
}

void AnaRealTimeEventUploader::failWithResponse(const platform::Error& error) {
  // Set before the records are handed over, so the destructor does not store them a second time.
  settled_ = true;
  AnaLog::line(error.description.empty() ? std::string("ERROR: Hmw RealTimeNetWokHandler failed with unkown eror")
                                         : "ERROR: Hmw RealTimeNetWokHandler failed with eror " + error.description);
  if (request()) AnaRealTimeEventHandler::sharedInstance()->saveObjectsToLocalDB(request()->requestPackage);
}

void AnaRealTimeEventUploader::onRequestCancel() {
  settled_ = true;
  if (request()) AnaRealTimeEventHandler::sharedInstance()->saveObjectsToLocalDB(request()->requestPackage);
}

void AnaRealTimeEventUploader::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  settled_ = true;
  const auto package = request() ? request()->requestPackage : nullptr;
  // A missing reply counts as a failure, like a nonzero result: with result 0 the records are done
  // with, with result 3 or no reply they go to the store.
  if (!response || response->result != 0) {
    AnaLog::line("WARN: Hmw failed realtime event uploading with nil rsp or without OK resultcode");
    AnaRealTimeEventHandler::sharedInstance()->saveObjectsToLocalDB(package);
    return;
  }
  AnaLog::line("INFO: Hmw finish realtime event uploading...success with " + std::to_string(recordCount(package)) +
               " records");
}

std::optional<platform::Data> AnaRealTimeEventUploader::getUploadData(bool, platform::Error* error) {
  std::lock_guard lock(uploaderShared().lock);
  // A second call before the confirmation cuts no new package: it reports error 8 and hands out
  // the same bytes again, so the unconfirmed records are not replaced.
  if (uploaderShared().pending) {
    AnaLog::line("ERROR: error getUploadData, you didnot clean data gotten last time, call uploadFinishWithResult first");
    AnaErrorPopulator::populateError(error, 8,
                                     "invalid callable, set cleanDataAtomatic to NO must call uploadFinishWithResult "
                                     "before another call of  getUploadData");
    return uploaderShared().pendingBytes;
  }
  const auto package = AnaRealTimeEventHandler::sharedInstance()->getUploadPkg(AnaRealTimeEventHandler::kUploadByteLimit);
  if (!package) return std::nullopt;
  uploaderShared().pending = package;
  platform::Error wrapError;
  auto bytes = AnaKibWrapHelper().createReqData(*package, "detail", "upload", "access", 2, 1, analyticsDefaultBodyKey(),
                                                &wrapError);
  if (!bytes) {
    AnaLog::line("ERROR: create kib request protocol meet crash " + wrapError.description);
    AnaErrorPopulator::populateError(error, 8, "getUploadData meet crash " + wrapError.description);
    // The records left the buffer for this package: they go to the store, not away.
    AnaRealTimeEventHandler::sharedInstance()->saveObjectsToLocalDB(package);
    uploaderShared().pending.reset();
    uploaderShared().pendingBytes.reset();
    return std::nullopt;
  }
  uploaderShared().pendingBytes = bytes;
  return bytes;
}

// Ends the pending package either way: success drops the records, failure hands them to the store
// first. Must follow a getUploadData that returned bytes before the next one can cut a new
// package. The result is true in all cases.
bool AnaRealTimeEventUploader::uploadFinishWithResult(bool succeeded, platform::Error*) {
  std::lock_guard lock(uploaderShared().lock);
  if (!succeeded) {
    if (uploaderShared().pending) {
      AnaRealTimeEventHandler::sharedInstance()->saveObjectsToLocalDB(uploaderShared().pending);
    } else {
      AnaLog::line("WARN: error to persist realtime event, no ndata");
    }
  }
  uploaderShared().pending.reset();
  uploaderShared().pendingBytes.reset();
  return true;
}
