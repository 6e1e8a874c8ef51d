/*
 * Holds the state of the current taxi order in one shared object, with the voice manager that
 * records its spoken form. Screens fill it through the setters, and reset returns the order fields
 * to their starting values. The driver record is created on demand and then kept, so reset clears
 * it in place.
 */
#include "taxi/order/gv_taxi_data_mgr.hpp"

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/never_destroyed.hpp"
#include "taxi/amr/caf_to_amr.hpp"

GVTaxiDataMgr& GVTaxiDataMgr::sharedTaxiDataMgr() {
  static platform::NeverDestroyed<GVTaxiDataMgr> shared;
  return shared.get();
}

// The voice manager must be owned by a shared_ptr, because its audio callbacks reach it through
// weak_from_this.
GVTaxiDataMgr::GVTaxiDataMgr()
    : voiceMgr_(std::make_shared<GVVoiceMgr>()) {}

std::optional<std::string> GVTaxiDataMgr::fileFullPath(const std::string& name) { return GVVoiceMgr::fileFullPath(name); }

void GVTaxiDataMgr::reset() {
  if (taxiManInfo_) taxiManInfo_->reset();
  context_.reset();
  start_.reset();
  end_.reset();
  taxiOrderID_.reset();
  taxiOrderType_ = OrderTypeNone;
  price_ = 0;
  infoTaximanNum_ = 0;
  infoTaximanMaxNum_ = 0;
  isPushMapViewController_ = false;
  isTaximanResponseOutTaxiModule_ = false;
}

std::optional<std::vector<uint8_t>> GVTaxiDataMgr::voiceFileData() const {
  const std::string path = voiceFileFullPath();
  if (path.empty() || !platform::fileExists(path)) return std::nullopt;
  auto bytes = platform::readFile(path);
  if (!bytes.ok()) return std::nullopt;
  return taxiamr::cafToAmr(std::span<const uint8_t>(bytes->data(), bytes->size()), 1, 16);
}

const std::shared_ptr<GVTaxiManInfo>& GVTaxiDataMgr::taxiManInfo() {
  if (!taxiManInfo_) taxiManInfo_ = std::make_shared<GVTaxiManInfo>();
  return taxiManInfo_;
}
