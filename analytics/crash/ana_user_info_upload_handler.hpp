#pragma once
// The user-info upload (command 110): the device's identity with up to ten stored launch
// summaries (types 30 and 40, taken out of the store before sending) and, after a run that ended
// in a crash, the crash counters. A refused or failed upload puts its summaries back; the crash
// counters are reset only after an acknowledged one. The crash module starts it once per run, from
// its 8-hour timer while summaries wait, and when nine or more summaries wait.
//
// startUserInfoUpload runs on its caller's thread; the outcome on a request-queue thread.
#include <memory>

#include "analytics/net/ana_network_handler_base.hpp"

class AnaUserInfoUploadHandler : public AnalyticsNetwokHandler {
 public:
  static constexpr const char* kHandlerKey = "AnaUserInfoUploadHandler";
  static constexpr int kCommand = 110;
  static constexpr int kMaxSummaries = 10;

  static std::shared_ptr<AnaUserInfoUploadHandler> sharedInstance();

  void startUserInfoUpload();
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const platform::Error& error) override;
  // The host's confirmer refused the upload: the summaries it took go back, as after a failure.
  void onRequestCancel() override;
  void doFailOperation();
  // The summaries of the upload last started.
  static int lastUploadCount();
};
