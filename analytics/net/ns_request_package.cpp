/*
 * Builds the object form of a request and flattens it into the wire record. The factory leaves
 * appVerBuild, reserved and bundleId unset, and the transport fills them in before the record is
 * made.
 */
#include "analytics/net/ns_request_package.hpp"

std::shared_ptr<NSRequestPackage> NSRequestPackage::initWithData(
    std::optional<std::string> productId, std::optional<std::string> productVersion, std::optional<std::string> sdkId,
    std::optional<std::string> sdkVersion, int32_t cmd, std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> body) {
  auto request = std::make_shared<NSRequestPackage>();
  request->platformId = 2;
  request->productId = std::move(productId);
  request->productVersion = std::move(productVersion);
  request->sdkId = std::move(sdkId);
  request->sdkVersion = std::move(sdkVersion);
  request->cmd = cmd;
  request->sBuffer = std::move(body);
  return request;
}

void NSRequestPackage::createKIBModel(common::RequestPackage& record) const {
  record.platformId = static_cast<char>(platformId);
  record.cmd = cmd;
  record.encryType = static_cast<char>(encryType);
  record.zipType = static_cast<char>(zipType);
  record.productId = productId.value_or("");
  record.productVersion = productVersion.value_or("");
  record.sdkId = sdkId.value_or("");
  record.sdkVersion = sdkVersion.value_or("");
  record.appVerBuild = appVerBuild.value_or("");
  // Cleared first so that a missing body, or one that fails to write itself, gives an empty tag 6
  // and not the bytes of an earlier use.
  record.sBuffer.clear();
  if (sBuffer) {
    common::OutStream stream;
    if (sBuffer->setDataToBuffer(stream)) record.sBuffer = stream.release();
  }
  // These four are copied only when set, so an absent one keeps what the record already holds,
  // while the fields above become empty strings. Pass a fresh record if absent must mean empty.
  if (hardwareOs) record.hardwareOs = *hardwareOs;
  if (vop) record.vop = *vop;
  if (reserved) record.reserved = *reserved;
  if (bundleId) record.bundleId = *bundleId;
}
