/*
 * Takes stored records out in batches, sends them as command 207 packages and settles what becomes
 * of them after the reply. onPersist checks the strategy's mode and the record count, then either
 * tells the listener or calls doUpload, which claims the uploading mark, builds the package with
 * getUploadPkg and queues it. A reply hook, or the destructor when no hook ran, clears the mark
 * and puts the records back unless the upload succeeded. A host that posts the bytes itself uses
 * getUploadData and uploadFinishWithResult, which work with a pending package instead of the mark.
 */
#include "analytics/upload/ana_mix_data_uploader.hpp"

#include "analytics/ana_error_populator.hpp"
#include "analytics/ana_log.hpp"
#include "analytics/ana_network_util.hpp"
#include "analytics/ana_sqlite_persist_handler.hpp"
#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "analytics/net/ana_net_work_handler_queue.hpp"
#include "analytics/net/ana_protocol_data_register.hpp"
#include "analytics/net/ana_wire_settings.hpp"
#include "analytics/sdk/ana_common_strategy_processer.hpp"
#include "analytics/sdk/ana_mix_strategy_query_handler.hpp"
#include "analytics/sdk/analytics.hpp"
#include "analytics/sdk/analytics_interface.hpp"
#include "analytics/sdk/analytics_strategy_query_handler.hpp"
#include "analytics/upload/ana_package_elements.hpp"
#include "analytics/upload/ana_upload_url.hpp"

namespace {

// State common to the shared instance and to the handler objects of single uploads. isUploading
// and the two failure fields serve uploads through the queue; pending and pendingBytes serve the
// host that posts the bytes itself.
struct Shared {
  std::recursive_mutex lock;
  std::shared_ptr<AnaMixDataUploader> instance;
  bool isUploading = false;
  std::optional<std::string> uploadUrl;
  int maxPkgSize = 50;
  std::map<int, std::shared_ptr<AnalyticsModule>> modules;
  // Weak, so whoever registers the listener has to keep it alive; once it is gone, onPersist
  // uploads by itself again.
  std::weak_ptr<AnaUplaodNotifier> listener;
  std::shared_ptr<NSRequestPackage> pending;
  std::optional<platform::Data> pendingBytes;
  int lastPackageCount = 0;
  bool lastUploadFailed = false;
  // Counts failures after the first in a row: the first one sets just lastUploadFailed.
  int failureCount = 0;
};

Shared& shared() {
  // Allocated once and not deleted, so a handler object destroyed while the process exits can
  // still reach the lock and the mark.
  static auto* state = new Shared();
  return *state;
}

// Gives null for a null package and for one whose body is not a mixed package; deleteUploadData
// and reSaveUploadData then treat it as holding no records.
std::shared_ptr<NSMixPackage> mixBody(const std::shared_ptr<NSRequestPackage>& package) {
  return package ? std::dynamic_pointer_cast<NSMixPackage>(package->sBuffer) : nullptr;
}

}  // namespace

void anaMixAddUploadElements(NSMixPackage& package, const AnalyticsPersistObjects& records) {
  if (records.empty()) return;
  auto& registry = AnaProtocolDataRegister::sharedInstance();
  // Each registered type gets a new body that is offered the whole list. A type without a factory,
  // or whose body can't hold records, is left out of the map.
  for (int32_t type : registry.getRequestObjectTypeKeys()) {
    const auto factory = registry.getRequestObjectType(type);
    auto body = factory ? factory() : nullptr;
    auto* elements = dynamic_cast<AnaPackageElements*>(body.get());
    if (!elements) continue;
    elements->addPkgElements(records);
    package.mixMap[type].request = std::move(body);
  }
}

// Gathers what the bodies kept, not what was fetched: a record that no body accepted is not in the
// result, so a kind that a module names needs a registered body that takes it.
AnalyticsPersistObjects anaMixGetUploadElements(const NSMixPackage& package) {
  AnalyticsPersistObjects all;
  for (const auto& [type, element] : package.mixMap) {
    const auto* elements = dynamic_cast<const AnaPackageElements*>(element.request.get());
    if (!elements) continue;
    const auto records = elements->getPkgElements();
    all.insert(all.end(), records.begin(), records.end());
  }
  return all;
}

std::shared_ptr<AnaMixDataUploader> AnaMixDataUploader::sharedInstance() {
  std::lock_guard lock(shared().lock);
  if (!shared().instance) {
    shared().instance = std::make_shared<AnaMixDataUploader>();
    // doUpload names its handler by this key, so the class has to be registered before the first
    // request is queued.
    AnaNetWorkHandlerQueue::sharedInstance().registHandlerClass<AnaMixDataUploader>(kHandlerKey);
    shared().maxPkgSize = AnalyticsInterface::hostMaxPkgSize();
    // Later changes by the host land here directly, without the range check of setMaxPkgSize;
    // getUploadPkg replaces a value below 1 with 50.
    AnalyticsInterface::setHostMaxPkgSizeListener([](int records) {
      std::lock_guard lock(shared().lock);
      shared().maxPkgSize = records;
    });
  }
  return shared().instance;
}

void AnaMixDataUploader::resetForTesting() {
  std::lock_guard lock(shared().lock);
  auto& s = shared();
  s.instance.reset();
  s.isUploading = false;
  s.uploadUrl.reset();
  s.maxPkgSize = 50;
  s.modules.clear();
  s.listener.reset();
  s.pending.reset();
  s.pendingBytes.reset();
  s.lastPackageCount = 0;
  s.lastUploadFailed = false;
  s.failureCount = 0;
}

int AnaMixDataUploader::maxPkgSize() const {
  std::lock_guard lock(shared().lock);
  return shared().maxPkgSize;
}

void AnaMixDataUploader::setMaxPkgSize(int records) {
  if (records <= 20 || records >= 100) return;
  std::lock_guard lock(shared().lock);
  shared().maxPkgSize = records;
}

// The URL set here wins, then the strategy's URL for mixed uploads, then the choices of
// anaUploadURL. An empty string that was set skips the second step, because it counts as a value
// here and as missing in anaUploadURL.
std::string AnaMixDataUploader::uploadUrl() const {
  std::optional<std::string> url;
  {
    std::lock_guard lock(shared().lock);
    url = shared().uploadUrl;
  }
  if (!url) url = AnaCommonStrategyProcesser::mixUploadUrl();
  return anaUploadURL(url);
}

void AnaMixDataUploader::setUploadUrl(std::optional<std::string> url) {
  std::lock_guard lock(shared().lock);
  shared().uploadUrl = std::move(url);
}

bool AnaMixDataUploader::isUploading() const {
  std::lock_guard lock(shared().lock);
  return shared().isUploading;
}

void AnaMixDataUploader::setIsUploading(bool uploading) {
  std::lock_guard lock(shared().lock);
  shared().isUploading = uploading;
}

int AnaMixDataUploader::lastPackageCount() const {
  std::lock_guard lock(shared().lock);
  return shared().lastPackageCount;
}

int AnaMixDataUploader::failureCount() const {
  std::lock_guard lock(shared().lock);
  return shared().failureCount;
}

// The first module for a request type stays: a second registration is logged and refused, so
// removeRegistUploadModule has to run before a replacement.
bool AnaMixDataUploader::registMixUploadModule(int requestType, std::shared_ptr<AnalyticsModule> module) {
  std::lock_guard lock(shared().lock);
  if (const auto found = shared().modules.find(requestType); found != shared().modules.end()) {
    AnaLog::line("ERROR: already regist type " + std::to_string(found->second->moduleKey()) + " with key " +
                 std::to_string(requestType));
    return false;
  }
  shared().modules[requestType] = std::move(module);
  return true;
}

void AnaMixDataUploader::removeRegistUploadModule(int requestType) {
  std::lock_guard lock(shared().lock);
  if (shared().modules.erase(requestType) == 0) {
    AnaLog::line("ERROR: don have regist key " + std::to_string(requestType));
  }
}

void AnaMixDataUploader::setMaxSizeDataListener(std::weak_ptr<AnaUplaodNotifier> listener) {
  std::lock_guard lock(shared().lock);
  shared().listener = std::move(listener);
}

// Copies the module list under the lock and asks the modules after it is released. Kinds named by
// two modules appear twice in the result.
std::vector<int> AnaMixDataUploader::getAllSupportedPersistTypes() const {
  std::vector<std::shared_ptr<AnalyticsModule>> modules;
  {
    std::lock_guard lock(shared().lock);
    for (const auto& [type, module] : shared().modules) modules.push_back(module);
  }
  std::vector<int> types;
  for (const auto& module : modules) {
    if (!module->respondsTo(AnalyticsModuleMessage::GetModuleUploadPersistTypes)) continue;
    const auto own = module->getModuleUploadPersistTypes();
    types.insert(types.end(), own.begin(), own.end());
  }
  return types;
}

int AnaMixDataUploader::uploadMode() const {
  const auto strategy = Analytics::getDefualtAnalytics()->localStrategy();
  // Without a local strategy mode 3 applies: upload at start when anything is stored, and later
  // whenever enough records wait.
  return strategy ? strategy->uploadStrategy : 3;
}

bool AnaMixDataUploader::checkMixSizeForUpload() {
  platform::Error error;
  const auto types = getAllSupportedPersistTypes();
  const int count = types.empty() ? 0 : AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfTypes(types, &error);
  // A negative count is the store's sign of an error, which is kept apart from an empty store.
  if (count < 0) {
    AnaLog::line("ERROR: error when get data count in checkMixSizeForUpload " + error.description + " ");
    return false;
  }
  if (count == 0) return false;
  const int size = maxPkgSize();
  // On Wi-Fi half the package size is enough: with 50 records per package an upload starts at 25
  // waiting records, otherwise at 50.
  return count >= (AnaNetworkUtil::activeWLAN() ? size / 2 : size);
}

bool AnaMixDataUploader::checkHaveDataForUpload() {
  platform::Error error;
  const auto types = getAllSupportedPersistTypes();
  if (types.empty()) return false;
  const int count = AnaSqlitePersistHandler::getDefaultHandler()->getObjectCountOfTypes(types, &error);
  if (count < 0) {
    AnaLog::line("ERROR: error when get data count in checkMixSizeForUpload " + error.description + " ");
    return false;
  }
  return count > 0;
}

// Decides after records were stored. Mode 0 uploads without counting, so doUpload may find nothing
// to send; modes 1 and 3 wait for the count; mode 2 and unknown modes don't upload here.
bool AnaMixDataUploader::checkMaxSizeWithStrategy() {
  switch (uploadMode()) {
    case 0:
      return true;
    case 1:
    case 3:
      return checkMixSizeForUpload();
    default:
      return false;
  }
}

// Decides at start, where one stored record is enough. Mode 1 is left out because it goes by the
// count alone; mode 2 uploads at this point only.
bool AnaMixDataUploader::checkOnstartUploadWithStrategy() {
  switch (uploadMode()) {
    case 0:
    case 2:
    case 3:
      return checkHaveDataForUpload();
    default:
      return false;
  }
}

void AnaMixDataUploader::onPersist() {
  // The modules are asked outside the lock: a module calls the uploader under its own lock.
  if (isUploading() || !checkMaxSizeWithStrategy()) return;
  std::shared_ptr<AnaUplaodNotifier> listener;
  {
    std::lock_guard lock(shared().lock);
    // Asked again, since another thread may have started an upload while the records were being
    // counted.
    if (shared().isUploading) return;
    listener = shared().listener.lock();
  }
  // A living listener replaces the upload: it is told that enough records wait, and doUpload is
  // not called from here. The call is made after the lock is released.
  if (listener) {
    listener->reachMaxsize();
  } else {
    doUpload();
  }
}

bool AnaMixDataUploader::doUpload() {
  {
    std::lock_guard lock(shared().lock);
    // The test and the claim share one lock, so of two threads arriving together just one goes on.
    if (shared().isUploading) return false;
    shared().isUploading = true;
  }
  // The uploading mark keeps every other upload out from here on; modules are asked without
  // the lock.
  const auto package = getUploadPkg(kByteLimit, true);
  if (!package || !package->sBuffer) {
    // No request was queued, so no handler object will exist to clear the mark; left set, it would
    // block later uploads.
    setIsUploading(false);
    return false;
  }
  std::shared_ptr<AnalyticsModule> only;
  {
    std::lock_guard lock(shared().lock);
    // A module's own URL is used only when it is the sole one registered, since a package may mix
    // the records of several modules.
    if (shared().modules.size() == 1) only = shared().modules.begin()->second;
  }
  std::optional<std::string> url;
  if (only && only->respondsTo(AnalyticsModuleMessage::UploadUrl)) url = only->uploadUrl();
  auto item = std::make_shared<AnaRequestDataPackage>(package, 1, kHandlerKey, url && !url->empty() ? *url : uploadUrl());
  item->needRetry = true;
  AnaNetWorkHandlerQueue::sharedInstance().addRequest(item);
  // True means queued, not delivered. The mark stays set until a reply hook or the handler's
  // destructor clears it.
  return true;
}

// Keeps the leading records whose summed length stays below maxByte. With a limit of 30720 and
// lengths 10000, 20000 and 720 the sums are 10000, 30000 and 30720, so two are kept: reaching the
// limit already stops. The record count needs no check, as the fetch has limited it.
AnalyticsPersistObjects AnaMixDataUploader::doSizeProtect(const AnalyticsPersistObjects& records, int, int maxByte) {
  if (maxByte <= 0) return records;
  AnalyticsPersistObjects kept;
  int64_t sum = 0;
  for (const auto& record : records) {
    sum += record->encLength();
    if (sum >= maxByte) break;
    kept.push_back(record);
  }
  return kept;
}

std::shared_ptr<NSRequestPackage> AnaMixDataUploader::getUploadPkg(int byteLimit, bool cleanData) {
  const auto types = getAllSupportedPersistTypes();  // before the lock: it asks the modules
  std::lock_guard lock(shared().lock);
  auto& s = shared();
  // Reset first, so a build that ends early doesn't leave the count of the previous package.
  s.lastPackageCount = 0;
  int recordLimit = s.maxPkgSize < 1 ? 50 : s.maxPkgSize;
  // With the defaults of 50 records and 30720 bytes, Wi-Fi allows 100 records and 61440 bytes. Off
  // Wi-Fi, repeated failures cut this to 25 records and 15360 bytes; failureCount passes 2 at the
  // fourth counted failure without a success between.
  if (AnaNetworkUtil::activeWLAN()) {
    recordLimit *= 2;
    byteLimit *= 2;
  } else if (s.lastUploadFailed && s.failureCount > 2) {
    recordLimit /= 2;
    byteLimit /= 2;
  }
  if (types.empty()) return nullptr;
  const auto store = AnaSqlitePersistHandler::getDefaultHandler();
  platform::Error error;
  const auto fetched = store->getObjectsWithCountOfTypes(types, recordLimit, &error);
  if (!fetched) {
    AnaLog::line("WARN: got an err when fetch mix records : " + error.description);
    return nullptr;
  }
  const auto records = doSizeProtect(*fetched, recordLimit, byteLimit);
  if (records.empty()) return nullptr;
  s.lastPackageCount = static_cast<int>(records.size());
  if (s.modules.empty()) {
    AnaLog::line("ERROR: mixUploadModules is nil, can not upload any");
    return nullptr;
  }
  auto mix = std::make_shared<NSMixPackage>();
  anaMixAddUploadElements(*mix, records);
  // From here the package holds the records in place of the store, which is why the failure paths
  // call reSaveUploadData.
  if (cleanData) {
    platform::Error cleanError;
    if (!store->deleteObjects(records, &cleanError)) {
      AnaLog::line("ERROR: got an err when clean fetched objects : " + cleanError.description);
    }
  }
  auto request = anaStrategyQueryRequest(kCommand);
  request->sBuffer = std::move(mix);
  return request;
}

bool AnaMixDataUploader::deleteUploadData(const std::shared_ptr<NSRequestPackage>& package) {
  const auto mix = mixBody(package);
  const auto records = mix ? anaMixGetUploadElements(*mix) : AnalyticsPersistObjects();
  if (records.empty()) return false;
  platform::Error error;
  if (!AnaSqlitePersistHandler::getDefaultHandler()->deleteObjects(records, &error)) {
    AnaLog::line("ERROR: UPLOAD_ERR:reomve uploaded elements records in mix meet error " + error.description + " ");
    return false;
  }
  AnaLog::line("INFO: Hmw Mix Uploader suceed uploaded and cleaned " + std::to_string(records.size()) + " records");
  return true;
}

// Puts the records of a package back into the store. A package without records gives false, as a
// failed save does, so the hooks may pass null.
bool AnaMixDataUploader::reSaveUploadData(const std::shared_ptr<NSRequestPackage>& package) {
  const auto mix = mixBody(package);
  const auto records = mix ? anaMixGetUploadElements(*mix) : AnalyticsPersistObjects();
  if (records.empty()) return false;
  platform::Error error;
  if (!AnaSqlitePersistHandler::getDefaultHandler()->saveObjects(records, &error)) {
    AnaLog::line("ERROR: reSaveUploadData uploaded elements records in mix meet error " + error.description + " ");
    return false;
  }
  AnaLog::line("INFO: Hmw MixUploader reSaveUploadData with " + std::to_string(records.size()) + " records");
  return true;
}

void AnaMixDataUploader::countFailure() {
  std::lock_guard lock(shared().lock);
  // Increments only when the previous upload failed too: four failures in a row give 0, 1, 2 and
  // 3, and a success sets it back to 0.
  if (shared().lastUploadFailed) ++shared().failureCount;
  shared().lastUploadFailed = true;
}

AnaMixDataUploader::~AnaMixDataUploader() {
  // A hook that ran has already dealt with the records, and saving them again would store them
  // twice. An object that was never given a request has nothing to put back.
  if (settled_ || !request() || !request()->requestPackage) return;
  reSaveUploadData(request()->requestPackage);
  std::lock_guard lock(shared().lock);
  shared().isUploading = false;
}

// Handles a reply that arrived. On success nothing is deleted, because doUpload had the records
// removed from the store when it built the package.
void AnaMixDataUploader::finishWithResponse(const std::shared_ptr<NSResponsePackage>& response) {
  settled_ = true;
  sharedInstance()->setIsUploading(false);
  const auto package = request() ? request()->requestPackage : nullptr;
  // Without a response the batch goes back but the failure count stays as it is; a nonzero result
  // is counted.
  if (!response) {
    AnaLog::line("ERROR: AnaMixDataUploader failed with nil rsponse");
    reSaveUploadData(package);
    return;
  }
  if (response->result != 0) {
    AnaLog::line("ERROR: AnaMixDataUploader failed with  error result code " +
                 std::string(1, static_cast<char>(response->result)) + " ");
    countFailure();
    reSaveUploadData(package);
    return;
  }
  {
    std::lock_guard lock(shared().lock);
    AnaLog::line("INFO: Hmw MixDataUploader success finish request with " + std::to_string(shared().lastPackageCount) +
                 " records");
    // A success ends the run of failures, so the next package off Wi-Fi has its full size again.
    shared().failureCount = 0;
    shared().lastUploadFailed = false;
  }
  AnaMixStrategyQueryHandler::sharedInstance()->processStrategy(response);
  for (const auto& module : Analytics::getDefualtAnalytics()->anaModules()) {
    if (module->moduleKey() == 2 && module->respondsTo(AnalyticsModuleMessage::ExecuteFunction)) module->executeFunction();
  }
}

void AnaMixDataUploader::failWithResponse(const platform::Error& error) {
  settled_ = true;
  // Counted, so repeated failures shrink the next packages.
  countFailure();
  sharedInstance()->setIsUploading(false);
  AnaLog::line(error.description.empty() ? std::string("ERROR: AnaMixDataUploader failed with unkown eror")
                                         : "ERROR: AnaMixDataUploader failed with eror " + error.description);
  reSaveUploadData(request() ? request()->requestPackage : nullptr);
}

// A cancelled request says nothing about the network, so the batch goes back without being counted
// as a failure.
void AnaMixDataUploader::onRequestCancel() {
  settled_ = true;
  sharedInstance()->setIsUploading(false);
  reSaveUploadData(request() ? request()->requestPackage : nullptr);
}

// With removeFromStore the records leave the store at once and no closing call is needed.
// Otherwise they stay there and the package remains pending until uploadFinishWithResult; a call
// before that gets the earlier bytes again, together with error 8.
std::optional<platform::Data> AnaMixDataUploader::getUploadData(bool removeFromStore, platform::Error* error) {
  // Reads the shared state without locking, so it must be called with the lock held, as both
  // callers do.
  const auto pendingAnswer = [&]() -> std::optional<platform::Data> {
    AnaLog::line("ERROR: error getUploadData, you didnot clean data gotten last time, call uploadFinishWithResult first");
    AnaErrorPopulator::populateError(error, 8,
                                     "invalid callable, set cleanDataAtomatic to NO must call uploadFinishWithResult "
                                     "before another call of  getUploadData");
    return shared().pendingBytes;
  };
  {
    std::lock_guard lock(shared().lock);
    if (shared().pending) return pendingAnswer();
  }
  // Built without the lock (it asks the modules); the host calls this from one thread at a time.
  const auto package = getUploadPkg(kByteLimit, removeFromStore);
  if (!package) return std::nullopt;
  std::lock_guard lock(shared().lock);
  auto& s = shared();
  if (s.pending) return pendingAnswer();
  s.pending = package;
  platform::Error wrapError;
  auto bytes = AnaKibWrapHelper().createReqData(*package, "detail", "upload", "access", 2, 1, analyticsDefaultBodyKey(),
                                                &wrapError);
  if (!bytes) {
    AnaLog::line("ERROR: create kib request protocol meet crash " + wrapError.description);
    AnaErrorPopulator::populateError(error, 8, "getUploadData meet crash " + wrapError.description);
    // Records taken out of the store for this package go back, not away.
    if (removeFromStore) reSaveUploadData(package);
    // Without this the next call would be answered from the pending state instead of building a
    // new package.
    s.pending.reset();
    return std::nullopt;
  }
  s.pendingBytes = bytes;
  // The records are out of the store and the host has the bytes, so there is nothing left to
  // confirm.
  if (removeFromStore) s.pending.reset();
  return bytes;
}

// Closes a getUploadData call that left its records in the store. Success deletes them; failure
// just forgets the package, and the next call can fetch the same records again.
bool AnaMixDataUploader::uploadFinishWithResult(bool succeeded, platform::Error*) {
  std::lock_guard lock(shared().lock);
  auto& s = shared();
  if (succeeded) {
    if (!s.pending) {
      AnaLog::line("WARN: error for deleteUploadData, no data to clean");
      return true;
    }
    if (!deleteUploadData(s.pending)) {
      AnaLog::line("ERROR: error in cleanUploadData");
      // The package stays pending after a failed deletion, so the host can report the success
      // again.
      return false;
    }
  }
  s.pending.reset();
  return true;
}
