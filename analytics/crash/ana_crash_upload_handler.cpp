/*
 * Settles a crash upload once its outcome is known. A good reply leads to the strategy, the store,
 * the counters and then the delegate; the other outcomes meet in doFailOperation. Whether reports
 * leave the store before sending decides which side has store work: success if they stayed,
 * failure if they left. That setting is read when the outcome arrives, so it must not change while
 * an upload is under way.
 */
#include "analytics/crash/ana_crash_upload_handler.hpp"

#include "analytics/ana_log.hpp"
#include "analytics/crash/crash_handler.hpp"
#include "analytics/crash/crash_reporter.hpp"
#include "analytics/crash/ns_exp_upload.hpp"
#include "analytics/net/ns_response_package.hpp"
#include "analytics/sdk/ana_module_strategy_handlers.hpp"

namespace {

// Null when the request, its package or a body of this kind is absent; callers then skip the store
// work.
std::shared_ptr<NSExceptionUploadPackage> bodyOf(const std::shared_ptr<AnaRequestDataPackage>& request) {
  if (!request || !request->requestPackage) return nullptr;
  return std::dynamic_pointer_cast<NSExceptionUploadPackage>(request->requestPackage->sBuffer);
}

void tellFailure() {
  if (const auto delegate = CrashReporter::sharedInstance().delegate()) delegate->onUploadCrashFail("unknown err");
}

}  // namespace

void AnaCrashUploadHandler::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  if (!response) {
    AnaLog::line("ERROR: Hmw CrashUploadHandler failed with nil rsponse");
    doFailOperation();
    return;
  }
  if (response->result != 0) {
    AnaLog::line("ERROR: Hmw CrashUploadHandler failed with error code");
    doFailOperation();
    tellFailure();
    return;
  }
  // Applied before the reports are settled, and also when the request carries no crash body.
  AnaCrashStrategyHandler::sharedInstance()->processStrategy(response);
  int records = 0;
  int crashes = 0;
  if (const auto body = bodyOf(request())) {
    CrashHandler& store = CrashHandler::sharedInstance();
    // With cleaning before upload the reports are already gone, so only the other mode has
    // something to settle.
    if (!CrashReporter::sharedInstance().isCleanBeforeUpload()) store.doUploadPostProcess(body->list);
    records = static_cast<int>(body->list.size());
    // A report with a count of 2 or more stands for count - 1 crashes, any other for one. Counts
    // of 1, 2 and 5 add 1 + 1 + 4 = 6.
    for (const auto& report : body->list) crashes += report->count() >= 2 ? report->count() - 1 : 1;
    store.saveCrashUploadCount(store.getCrashUploadCount() + crashes);
    store.saveCrashUploadSuccessTimes(store.getCrashUploadSuccessTimes() + 1);
  }
  AnaLog::line("INFO: @@@@@@@@@@@@@finish crash uploading. with " + std::to_string(records) + " records and " +
               std::to_string(crashes) + " crashes");
  if (const auto delegate = CrashReporter::sharedInstance().delegate()) delegate->onUploadCrashSuccess();
}

void AnaCrashUploadHandler::failWithResponse(const platform::Error& error) {
  AnaLog::line(error.description.empty() ? std::string("ERROR: AnaCrashUploadHandler failed with unkown eror")
                                         : "ERROR: AnaCrashUploadHandler failed with eror " + error.description);
  doFailOperation();
  tellFailure();
}

// Puts the reports back like a failure, but without telling the delegate.
void AnaCrashUploadHandler::onRequestCancel() { doFailOperation(); }

void AnaCrashUploadHandler::doFailOperation() {
  const auto body = bodyOf(request());
  // Reports that stayed in the store need no putting back.
  if (body && CrashReporter::sharedInstance().isCleanBeforeUpload()) {
    CrashHandler::sharedInstance().doUploadFailProcess(body->list);
  }
}
