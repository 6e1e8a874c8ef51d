/*
 * Sends the device's identity together with stored launch summaries, and crash counters after a
 * run that ended in a crash. Starting an upload moves the summaries from the store into the
 * request body, which from then on is where they are kept. An accepted reply lets them go, while a
 * refusal, a failure or a cancel saves them back through doFailOperation. The crash counters stay
 * where they are until an accepted reply resets them.
 */
#include "analytics/crash/ana_user_info_upload_handler.hpp"

#include <atomic>

#include "analytics/ana_log.hpp"
#include "analytics/ana_model.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/crash/ana_user_info_package.hpp"
#include "analytics/crash/crash_handler.hpp"
#include "analytics/crash/crash_reporter.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/net/ns_request_package.hpp"
#include "analytics/net/ns_response_package.hpp"
#include "analytics/sdk/analytics.hpp"
#include "platform/foundation/never_destroyed.hpp"

namespace {

// Shared by all handler objects, so the one that gets the reply can log what another one started.
// A new start overwrites the number.
std::atomic<int> gLastUploadCount{0};

// Null when the request, its package or a body of this kind is absent.
std::shared_ptr<AnaUserInfoPackage> userInfoBodyOf(const std::shared_ptr<AnaRequestDataPackage>& request) {
  if (!request || !request->requestPackage) return nullptr;
  return std::dynamic_pointer_cast<AnaUserInfoPackage>(request->requestPackage->sBuffer);
}

}  // namespace

std::shared_ptr<AnaUserInfoUploadHandler> AnaUserInfoUploadHandler::sharedInstance() {
  // The class is registered before the shared object exists, inside the initialiser that runs
  // once.
  static platform::NeverDestroyed<std::shared_ptr<AnaUserInfoUploadHandler>> instance([] {
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaUserInfoUploadHandler>(kHandlerKey);
    return std::make_shared<AnaUserInfoUploadHandler>();
  }());
  // The request queue forgets its classes between tests; registering again changes nothing.
  AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaUserInfoUploadHandler>(kHandlerKey);
  return *instance;
}

int AnaUserInfoUploadHandler::lastUploadCount() { return gLastUploadCount.load(); }

void AnaUserInfoUploadHandler::startUserInfoUpload() {
  // Reset first, so an upload that finds no summaries is logged with 0 records.
  gLastUploadCount = 0;
  const AnaModelFields model = AnaModel::getDefualtAnaModel()->snapshot();
  auto body = std::make_shared<AnaUserInfoPackage>();
  body->mac = model.macadd;
  body->proceName = model.executeable;
  // The first identifier present wins, in this order. With no guid and no udidVendor, openudid is
  // sent; with none of the three, the fixed text is.
  if (model.guid) {
    body->guid = model.guid;
  } else if (model.udidVendor) {
    body->guid = model.udidVendor;
  } else if (model.openudid) {
    body->guid = model.openudid;
  } else {
    body->guid = "unkown";
  }
  body->type = 1;

  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  platform::Error error;
  // One query takes both summary types, up to kMaxSummaries records. Without a store the result is
  // empty like a failed query, so it is logged below and the upload goes on without summaries.
  const auto taken = store ? store->getObjectsWithCountOfTypes({AnaPersistTypeSummaryInfo, AnaPersistTypeSummaryInfoOther},
                                                                kMaxSummaries, &error)
                           : std::nullopt;
  if (taken && !taken->empty()) {
    // Counts the records taken from the store, before the cast below picks those that are
    // summaries.
    gLastUploadCount = static_cast<int>(taken->size());
    for (const auto& record : *taken) {
      if (auto summary = std::dynamic_pointer_cast<AnaSummaryInfo>(record)) body->summaryInfos.push_back(std::move(summary));
    }
    platform::Error deleteError;
    // Deleted before the request is queued, so a later start does not take the same summaries
    // again. A failed delete is only logged and does not stop the upload.
    if (!store->deleteObjects(*taken, &deleteError)) AnaLog::line("ERROR: delete sm infos failed for " + deleteError.description);
  } else if (!taken) {
    AnaLog::line("ERROR: get sm infos failed for " + error.description);
  }

  // finishWithResponse tests the same condition before it resets the counters, so the two must be
  // changed together.
  if (CrashReporter::sharedInstance().isLastCloseByCrash()) {
    CrashHandler& crashes = CrashHandler::sharedInstance();
    platform::Value counters = platform::Value::dictionary();
    // Sent as decimal texts: a count of 3 goes out as the string 3.
    counters.set("CrashCount", std::to_string(crashes.getCrashCount()));
    counters.set("UploadSucessCount", std::to_string(crashes.getCrashUploadCount()));
    counters.set("UploadTimes", std::to_string(crashes.getCrashUploadTimes()));
    counters.set("UploadSuccessTimes", std::to_string(crashes.getCrashUploadSuccessTimes()));
    body->valueMap = std::move(counters);
  }

  auto request = NSRequestPackage::initWithData(model.appId, model.appVersion, model.sdkId, model.sdkVersion, kCommand, body);
  // Empty or absent model values leave whatever initWithData put into the request.
  if (!model.hardwareOs.empty()) request->hardwareOs = model.hardwareOs;
  if (!model.vop.empty()) request->vop = model.vop;
  if (model.appVerbuild) request->appVerBuild = model.appVerbuild;

  // The common strategy's URL, else the default upload URL.
  const auto sdk = Analytics::getDefualtAnalytics();
  const auto local = sdk->localStrategy();
  // A missing strategy, a missing URL and an empty URL all lead to the default.
  const std::string url = local && local->url && !local->url->empty() ? *local->url : analyticsUploadURL();
  // The key must be the one registered in sharedInstance, since it is what links the request to
  // this handler class.
  auto item = std::make_shared<AnaRequestDataPackage>(request, 1, std::string(kHandlerKey), url);
  item->needRetry = true;
  // Reached on every path, so the identity is sent even when there are no summaries and no
  // counters.
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(item);
}

void AnaUserInfoUploadHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) {
    AnaLog::line("ERROR: Hmw UserInfoUploadHandler failed with nil rsponse");
    doFailOperation();
    return;
  }
  // Any result but 0 is a refusal, and the summaries go back to the store.
  if (response->result != 0) {
    AnaLog::line("ERROR: Hmw UserInfoUploadHandler failed with  error result code " +
                 std::string(1, static_cast<char>(response->result)) + " ");
    doFailOperation();
    return;
  }
  AnaLog::line("INFO: Hmw UserInfoUploadHandler success finish request with " + std::to_string(lastUploadCount()) +
               " records ");
  // Reset only after an accepted reply, so after a failed upload the counters are still there to
  // be sent.
  if (CrashReporter::sharedInstance().isLastCloseByCrash()) CrashHandler::sharedInstance().resetStatistics();
}

void AnaUserInfoUploadHandler::failWithResponse(const platform::Error& error) {
  AnaLog::line(error.description.empty() ? std::string("ERROR: AnaUserInfoUploadHandler failed with unkown eror")
                                         : "ERROR: AnaUserInfoUploadHandler failed with eror " + error.description);
  doFailOperation();
}

// A cancelled request leaves the summaries only in its body, so they go back as after a failure.
void AnaUserInfoUploadHandler::onRequestCancel() { doFailOperation(); }

void AnaUserInfoUploadHandler::doFailOperation() {
  const auto body = userInfoBodyOf(request());
  // An upload without summaries has nothing to put back.
  if (!body || body->summaryInfos.empty()) return;
  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  if (!store) return;
  // The list has to hold base-class pointers for saveObjects; it shares the records with the body
  // and does not copy them.
  AnalyticsPersistObjects summaries(body->summaryInfos.begin(), body->summaryInfos.end());
  platform::Error error;
  // The last attempt to keep the summaries: a failure here is logged and not repeated.
  if (!store->saveObjects(summaries, &error)) {
    AnaLog::line("ERROR: Hmw UserInfoUploadHandler Resave failed summary infos with eror " + error.description);
  }
}
