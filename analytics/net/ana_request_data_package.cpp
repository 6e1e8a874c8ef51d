/*
 * Fills in a request's destination and packet names, starting from defaults that later calls can
 * replace.
 */
#include "analytics/net/ana_request_data_package.hpp"

#include "analytics/net/ana_wire_settings.hpp"

AnaRequestDataPackage::AnaRequestDataPackage() : serverUrl(analyticsUploadURL()) {}

AnaRequestDataPackage::AnaRequestDataPackage(std::shared_ptr<NSRequestPackage> request, int32_t priority,
                                             std::optional<std::string> handlerKey,
                                             std::optional<std::string> serverUrl)
    : AnaRequestDataPackage() {
  requestPackage = std::move(request);
  this->priority = priority;
  this->handlerKey = std::move(handlerKey);
  // Replaces the default address set by the delegated constructor, even when the argument is
  // empty.
  this->serverUrl = std::move(serverUrl);
}

void AnaRequestDataPackage::setKibPackageKey(std::optional<std::string> key, std::optional<std::string> servant,
                                             std::optional<std::string> func) {
  // All three names are overwritten together; an empty argument clears its default.
  reqKey = std::move(key);
  reqServant = std::move(servant);
  reqFunc = std::move(func);
}
