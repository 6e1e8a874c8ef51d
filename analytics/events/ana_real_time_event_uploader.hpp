#pragma once
// The real-time uploader: as the buffer's listener it sends what the buffer holds as one event
// upload (command 11, at most 30,720 bytes of stored records) through the request queue; a
// failed, refused or rejected upload hands its records to the record queue, so they travel with
// the next mixed upload. For a host app that posts the bytes itself, the pull interface hands out
// one wrapped package at a time until the host confirms it.
//
// Any thread. The queue runs each upload on a fresh object of this class, whose reply hooks act
// on that upload's own request; the pull interface's pending package sits under one lock.
#include <memory>
#include <optional>

#include "analytics/net/ana_network_handler_base.hpp"
#include "analytics/net/ana_uploader_protocols.hpp"

class AnaRealTimeEventUploader : public AnalyticsNetwokHandler, public AnaUplaodNotifier, public AnaUploader {
 public:
  static constexpr const char* kHandlerKey = "AnaRealTimeEventUploader";

  static std::shared_ptr<AnaRealTimeEventUploader> sharedInstance();
  static void resetForTesting();

  void reachMaxsize() override;
  // `removeFromStore` has no effect here: buffered events were never stored.
  std::optional<platform::Data> getUploadData(bool removeFromStore, platform::Error* error) override;
  bool uploadFinishWithResult(bool succeeded, platform::Error* error) override;

  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const platform::Error& error) override;
  void onRequestCancel() override;

  // An upload that ends without a reply hook (cancelled with the request queue, as at exit)
  // stores its events: they exist nowhere else.
  ~AnaRealTimeEventUploader() override;

 private:
  bool settled_ = false;
};
