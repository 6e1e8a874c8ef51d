#pragma once
// The network handler of the crash upload (command 206): on an acknowledged reply it applies a
// crash strategy that comes with it, settles the uploaded reports in the store and counts them;
// on a refused or failed upload it puts back reports that left the store before sending. It
// tells the reporter's delegate either way.
//
// Runs on a request-queue thread, one request per handler.
#include "analytics/net/ana_network_handler_base.hpp"

class AnaCrashUploadHandler : public AnalyticsNetwokHandler {
 public:
  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const platform::Error& error) override;
  // The host's confirmer refused the upload: reports that left the store go back, as after a
  // failure.
  void onRequestCancel() override;
  void doFailOperation();
};
