/*
 * Builds the body of the user-info upload: createKIBModel copies the model into the tagged record,
 * and setDataToBuffer writes that record out. Reader and writer must agree on the tags 0 to 6.
 */
#include "analytics/crash/ana_user_info_package.hpp"

namespace userinfo {

void UserInfoPackage::writeTo(common::OutStream& out) const {
  out.write(guid, 0);
  out.write(proceName, 1);
  out.write(imei, 2);
  out.write(mac, 3);
  out.write(valueMap, 4);
  out.write(type, 5);
  out.write(summaryInfos, 6);
}

void UserInfoPackage::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(guid, 0, true);
  in.read(proceName, 1, true);
  in.read(imei, 2, true);
  in.read(mac, 3, true);
  in.read(valueMap, 4, true);
  in.read(type, 5, true);
  in.read(summaryInfos, 6, true);
}

}  // namespace userinfo

void AnaUserInfoPackage::createKIBModel(userinfo::UserInfoPackage& record) const {
  record.type = static_cast<char>(type);
  // Absent identity texts leave the record's field as it was, which is empty for the fresh record
  // of setDataToBuffer.
  if (guid) record.guid = *guid;
  if (proceName) record.proceName = *proceName;
  if (imei) record.imei = *imei;
  if (mac) record.mac = *mac;
  // Both containers are emptied first, so filling the same record twice does not double its
  // content.
  record.summaryInfos.clear();
  // Each summary fills its new entry in place, keeping the order; the pointers must not be null.
  for (const auto& summary : summaryInfos) summary->createKIBModel(record.summaryInfos.emplace_back());
  record.valueMap.clear();
  for (const auto& [key, value] : valueMap.asDictionary()) {
    std::string text;
    if (value.isString()) {
      text = value.asString();
    } else if (value.isBool()) {
      text = value.asBool() ? "1" : "0";
    } else if (value.isNumber()) {
      text = value.asString();
    } else {
      // Values that are neither text, boolean nor number are dropped together with their key.
      continue;
    }
    // The bytes are the text itself without a terminator: the number 12 becomes the two characters
    // 1 and 2.
    record.valueMap[key] = std::vector<char>(text.begin(), text.end());
  }
}

bool AnaUserInfoPackage::setDataToBuffer(common::OutStream& out) const {
  userinfo::UserInfoPackage record;
  createKIBModel(record);
  record.writeTo(out);
  return true;
}
