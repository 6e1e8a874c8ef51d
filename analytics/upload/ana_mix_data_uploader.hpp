#pragma once
// The mixed package uploader: after each batch of the record queue it decides by the common
// strategy's upload mode and by a record count whether enough records wait, takes a batch of the
// kinds its modules name out of the store, packs them into one mixed package (a map from request
// type to that type's body) and sends it as command 207 through the request queue, or hands the
// wrapped bytes to a host app that posts them itself. A failed upload puts the batch back.
//
// Any thread. The shared instance keeps the state under one lock, never held while a module is
// asked (modules call the uploader under their own locks); the request queue runs each
// upload on a fresh object of this class, whose reply hooks work on the shared state.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analytics/ana_persist_listener.hpp"
#include "analytics/net/ana_network_handler_base.hpp"
#include "analytics/net/ana_uploader_protocols.hpp"
#include "analytics/sdk/analytics_module.hpp"
#include "analytics/strategy/ns_mix_package.hpp"

class AnaMixDataUploader : public AnalyticsNetwokHandler, public AnaPersistListener, public AnaUploader {
 public:
  static constexpr const char* kHandlerKey = "AnaMixDataUploader";
  static constexpr int kCommand = 207;
  static constexpr int kByteLimit = 30720;

  static std::shared_ptr<AnaMixDataUploader> sharedInstance();
  // Tests: a new shared instance and process-wide state, as a new run of the process.
  static void resetForTesting();

  int maxPkgSize() const;
  // Takes 21 to 99.
  void setMaxPkgSize(int records);
  std::string uploadUrl() const;
  void setUploadUrl(std::optional<std::string> url);
  bool isUploading() const;
  void setIsUploading(bool uploading);

  bool registMixUploadModule(int requestType, std::shared_ptr<AnalyticsModule> module);
  void removeRegistUploadModule(int requestType);
  void setMaxSizeDataListener(std::weak_ptr<AnaUplaodNotifier> listener);
  std::vector<int> getAllSupportedPersistTypes() const;

  void onPersist() override;
  bool checkOnstartUploadWithStrategy();
  bool checkMaxSizeWithStrategy();
  bool checkHaveDataForUpload();
  bool checkMixSizeForUpload();
  bool doUpload() override;
  // A command 207 request of up to `byteLimit` bytes of stored records (0 or less: no byte
  // limit); with `cleanData` its records leave the store at once. Nothing when no record fits.
  std::shared_ptr<NSRequestPackage> getUploadPkg(int byteLimit, bool cleanData);
  static AnalyticsPersistObjects doSizeProtect(const AnalyticsPersistObjects& records, int maxPkgSize, int maxByte);
  bool deleteUploadData(const std::shared_ptr<NSRequestPackage>& package);
  bool reSaveUploadData(const std::shared_ptr<NSRequestPackage>& package);
  int lastPackageCount() const;
  int failureCount() const;

  // AnaUploader: for a host app that posts the bytes itself.
  std::optional<platform::Data> getUploadData(bool removeFromStore, platform::Error* error) override;
  bool uploadFinishWithResult(bool succeeded, platform::Error* error) override;

  void finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) override;
  void failWithResponse(const platform::Error& error) override;
  void onRequestCancel() override;

  // An upload that ends without a reply hook (cancelled with the request queue, as at exit) puts
  // its batch back and clears the uploading mark: its records left the store when it was taken.
  ~AnaMixDataUploader() override;

 private:
  bool settled_ = false;
  void countFailure();
  int uploadMode() const;
};

// The mixed package's request side: a body of every registered request type receives the whole
// list and keeps its own kinds; the records of all bodies, joined.
void anaMixAddUploadElements(NSMixPackage& package, const AnalyticsPersistObjects& records);
AnalyticsPersistObjects anaMixGetUploadElements(const NSMixPackage& package);
