/*
 * Converts each taxi record to and from its tagged fields. In every pair, writeTo and readFrom
 * must name the same tag for the same field, because the tag, not the field name, ties the two
 * sides together. Decoding starts from the defaults, so a record object can be reused for the next
 * message without carrying old values over. Replies built on ResultReply let the base handle tags
 * 0 and 1 and put their own payload at tag 2. That payload is a list or a nested record, which
 * numbers its own fields from 0 again.
 */
#include "taxi/protocol/taxi_records.hpp"

namespace taxi {

// ---- requests ----

void UserLoginRequest::resetDefautlt() { strPhoneNum.clear(); }
void UserLoginRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(strPhoneNum, 0, false);
}
void UserLoginRequest::writeTo(Output& out) const { out.write(strPhoneNum, 0); }

// Clears field by field, so a field added to this record must be added here too. The records that
// assign {} pick up new fields by themselves.
void VerifyUserRequest::resetDefautlt() {
  strPhoneNum.clear();
  strVerifyCode.clear();
}
void VerifyUserRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(strPhoneNum, 0, false);
  in.read(strVerifyCode, 1, false);
}
void VerifyUserRequest::writeTo(Output& out) const {
  out.write(strPhoneNum, 0);
  out.write(strVerifyCode, 1);
}

// Assigning {} restores the initializers given in the header, so these are the one place that
// defines the defaults: both coordinates and uReserved go back to 0 and the phone number becomes
// empty.
void GetNearbyTaxiInfoRequest::resetDefautlt() { *this = {}; }
void GetNearbyTaxiInfoRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(fLongitude, 0, false);
  in.read(fLatitude, 1, false);
  in.read(strPhoneNum, 2, false);
  // The unsigned field goes through the UInt32 calls by name on both sides; change the read and
  // the write together.
  in.readUInt32(uReserved, 3, false);
}
void GetNearbyTaxiInfoRequest::writeTo(Output& out) const {
  out.write(fLongitude, 0);
  out.write(fLatitude, 1);
  out.write(strPhoneNum, 2);
  out.writeUInt32(uReserved, 3);
}

void SubmitOrderRequest::resetDefautlt() { *this = {}; }
// iOrderType is not checked against the other fields. The end text at tag 4 and the voice bytes at
// tag 7 are read whatever the type, so text and voice orders share one layout.
void SubmitOrderRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(fLongitude, 0, false);
  in.read(fLatitude, 1, false);
  in.read(iOrderType, 2, false);
  in.read(strStart, 3, false);
  in.read(strEnd, 4, false);
  in.read(strPhoneNum, 5, false);
  in.read(iPrice, 6, false);
  in.read(vVoiceData, 7, false);
}
void SubmitOrderRequest::writeTo(Output& out) const {
  out.write(fLongitude, 0);
  out.write(fLatitude, 1);
  out.write(iOrderType, 2);
  out.write(strStart, 3);
  out.write(strEnd, 4);
  out.write(strPhoneNum, 5);
  out.write(iPrice, 6);
  out.write(vVoiceData, 7);
}

void GetReplyRequest::resetDefautlt() {
  strPhoneNum.clear();
  strOrderId.clear();
}
void GetReplyRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(strPhoneNum, 0, false);
  in.read(strOrderId, 1, false);
}
void GetReplyRequest::writeTo(Output& out) const {
  out.write(strPhoneNum, 0);
  out.write(strOrderId, 1);
}

void GetRealTimeTaxiInfoRequest::resetDefautlt() { strOrderId.clear(); }
void GetRealTimeTaxiInfoRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(strOrderId, 0, false);
}
void GetRealTimeTaxiInfoRequest::writeTo(Output& out) const { out.write(strOrderId, 0); }

void SetOrderResultRequest::resetDefautlt() {
  strOrderId.clear();
  // The initializer in the header runs only at construction, so a reused record needs this
  // explicit zero.
  iState = 0;
}
void SetOrderResultRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(strOrderId, 0, false);
  in.read(iState, 1, false);
}
void SetOrderResultRequest::writeTo(Output& out) const {
  out.write(strOrderId, 0);
  out.write(iState, 1);
}

void GetHistoryInfoRequest::resetDefautlt() { *this = {}; }
// Two id and time pairs follow each other: begin at tags 2 and 3, last at tags 4 and 5. The
// members of each kind share a type, so swapped tags would still compile and silently exchange the
// two pairs.
void GetHistoryInfoRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(strPhoneNum, 0, false);
  in.read(cType, 1, false);
  in.read(strBeginId, 2, false);
  // The times need 64 bits: a value such as 1700000000000 milliseconds is far above the 32-bit
  // limit of 2147483647.
  in.read(lBeginTime, 3, false);
  in.read(strLastId, 4, false);
  in.read(lLastTime, 5, false);
  in.read(iNumber, 6, false);
}
void GetHistoryInfoRequest::writeTo(Output& out) const {
  out.write(strPhoneNum, 0);
  out.write(cType, 1);
  out.write(strBeginId, 2);
  out.write(lBeginTime, 3);
  out.write(strLastId, 4);
  out.write(lLastTime, 5);
  out.write(iNumber, 6);
}

void DeleteHistoryRecRequest::resetDefautlt() { strPhoneNum.clear(); }
void DeleteHistoryRecRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(strPhoneNum, 0, false);
}
void DeleteHistoryRecRequest::writeTo(Output& out) const { out.write(strPhoneNum, 0); }

void CheckValidCityRequest::resetDefautlt() {
  strCityId.clear();
  strCityName.clear();
}
void CheckValidCityRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(strCityId, 0, false);
  in.read(strCityName, 1, false);
}
void CheckValidCityRequest::writeTo(Output& out) const {
  out.write(strCityId, 0);
  out.write(strCityName, 1);
}

// ---- inner records ----

void TaxiInfo::resetDefautlt() { *this = {}; }
// Decodes one element of the list in NearbyTaxiInfoResponse. Its tags 0 to 5 belong to this record
// alone and do not clash with tags 0 to 2 of the reply around it.
void TaxiInfo::readFrom(Input& in) {
  resetDefautlt();
  in.read(fLongitude, 0, false);
  in.read(fLatitude, 1, false);
  in.read(strDriverName, 2, false);
  in.read(strTaxiNo, 3, false);
  in.read(strTaxiCompany, 4, false);
  in.read(strDriverPhotoUrl, 5, false);
}
void TaxiInfo::writeTo(Output& out) const {
  out.write(fLongitude, 0);
  out.write(fLatitude, 1);
  out.write(strDriverName, 2);
  out.write(strTaxiNo, 3);
  out.write(strTaxiCompany, 4);
  out.write(strDriverPhotoUrl, 5);
}

// Called by this record's own readFrom and also by SubmitOrderResponse, which needs it when the
// reply carries no result at all.
void SubmitOrderResult::resetDefautlt() {
  iPushNum = 0;
  strOrderId.clear();
}
void SubmitOrderResult::readFrom(Input& in) {
  resetDefautlt();
  in.read(iPushNum, 0, false);
  in.read(strOrderId, 1, false);
}
void SubmitOrderResult::writeTo(Output& out) const {
  out.write(iPushNum, 0);
  out.write(strOrderId, 1);
}

void RealTimeTaxiInfo::resetDefautlt() { *this = {}; }
// Without tag 2 in the bytes iIsArrived is 0, so a missing flag reads as not arrived.
void RealTimeTaxiInfo::readFrom(Input& in) {
  resetDefautlt();
  in.read(fLng, 0, false);
  in.read(fLat, 1, false);
  in.read(iIsArrived, 2, false);
}
void RealTimeTaxiInfo::writeTo(Output& out) const {
  out.write(fLng, 0);
  out.write(fLat, 1);
  out.write(iIsArrived, 2);
}

void HistoryInfo::resetDefautlt() { *this = {}; }
// Shares several fields with TaxiInfo but under other tags: the longitude is tag 0 there and 2
// here, the taxi number 3 there and 5 here. The two readers are therefore not interchangeable.
void HistoryInfo::readFrom(Input& in) {
  resetDefautlt();
  in.read(strSourceType, 0, false);
  in.read(strOrderId, 1, false);
  in.read(fLongitude, 2, false);
  in.read(fLatitude, 3, false);
  in.read(strDriverName, 4, false);
  in.read(strTaxiNo, 5, false);
  in.read(strTaxiCompany, 6, false);
  in.read(strPhoneNum, 7, false);
  in.read(strDriverPhotoUrl, 8, false);
  in.read(lCreateTime, 9, false);
  in.read(strRouteStart, 10, false);
  in.read(strRouteEnd, 11, false);
}
void HistoryInfo::writeTo(Output& out) const {
  out.write(strSourceType, 0);
  out.write(strOrderId, 1);
  out.write(fLongitude, 2);
  out.write(fLatitude, 3);
  out.write(strDriverName, 4);
  out.write(strTaxiNo, 5);
  out.write(strTaxiCompany, 6);
  out.write(strPhoneNum, 7);
  out.write(strDriverPhotoUrl, 8);
  out.write(lCreateTime, 9);
  out.write(strRouteStart, 10);
  out.write(strRouteEnd, 11);
}

// ---- replies ----

void ResultReply::resetDefautlt() {
  // An absent code reads as 0, the value for success. This reset covers only the two fields of the
  // base; replies derived from it must clear their own payload.
  iErrNo = 0;
  strErrMsg.clear();
}
void ResultReply::readFrom(Input& in) {
  resetDefautlt();
  in.read(iErrNo, 0, false);
  in.read(strErrMsg, 1, false);
}
void ResultReply::writeTo(Output& out) const {
  out.write(iErrNo, 0);
  out.write(strErrMsg, 1);
}

void CheckValidCityResponse::resetDefautlt() {
  iOpenFlag = 0;
  strErrMsg.clear();
}
// A reply that lacks the flag leaves iOpenFlag at 0, so the city counts as not open.
void CheckValidCityResponse::readFrom(Input& in) {
  resetDefautlt();
  in.read(iOpenFlag, 0, false);
  in.read(strErrMsg, 1, false);
}
void CheckValidCityResponse::writeTo(Output& out) const {
  out.write(iOpenFlag, 0);
  out.write(strErrMsg, 1);
}

// The base resets only iErrNo and strErrMsg, so the list is cleared here. Without that, an error
// reply with no tag 2 would still show the taxis of the previous decode.
void NearbyTaxiInfoResponse::readFrom(Input& in) {
  vTaxiInfoList.clear();
  ResultReply::readFrom(in);
  in.read(vTaxiInfoList, 2, false);
}
// The base writes tags 0 and 1 first, which keeps the tags ascending when the list follows at 2.
void NearbyTaxiInfoResponse::writeTo(Output& out) const {
  ResultReply::writeTo(out);
  out.write(vTaxiInfoList, 2);
}

// Resets the nested result before decoding, for the same reason as the list above: an error reply
// without tag 2 must not keep an earlier order id.
void SubmitOrderResponse::readFrom(Input& in) {
  stResult.resetDefautlt();
  ResultReply::readFrom(in);
  in.read(stResult, 2, false);
}
void SubmitOrderResponse::writeTo(Output& out) const {
  ResultReply::writeTo(out);
  out.write(stResult, 2);
}

void GetReplyResponse::resetDefautlt() { *this = {}; }
// A flat record that repeats the error code and text at tags 0 and 1 instead of deriving from
// ResultReply, so one reset covers all fourteen fields. An absent iOrderState becomes 0, which
// differs from the 1 of an accepted order.
void GetReplyResponse::readFrom(Input& in) {
  resetDefautlt();
  in.read(iErrNo, 0, false);
  in.read(strErrMsg, 1, false);
  in.read(iOrderState, 2, false);
  in.read(strSourceType, 3, false);
  in.read(strOrderId, 4, false);
  in.read(fLng, 5, false);
  in.read(fLat, 6, false);
  in.read(strDriveName, 7, false);
  in.read(strTaxiNo, 8, false);
  in.read(strTaxiCompany, 9, false);
  in.read(strDriverPhoneNum, 10, false);
  in.read(strDriverPhotoUrl, 11, false);
  in.read(strDriveOrderNum, 12, false);
  in.read(strDrivePraiseNum, 13, false);
}
void GetReplyResponse::writeTo(Output& out) const {
  out.write(iErrNo, 0);
  out.write(strErrMsg, 1);
  out.write(iOrderState, 2);
  out.write(strSourceType, 3);
  out.write(strOrderId, 4);
  out.write(fLng, 5);
  out.write(fLat, 6);
  out.write(strDriveName, 7);
  out.write(strTaxiNo, 8);
  out.write(strTaxiCompany, 9);
  out.write(strDriverPhoneNum, 10);
  out.write(strDriverPhotoUrl, 11);
  out.write(strDriveOrderNum, 12);
  out.write(strDrivePraiseNum, 13);
}

// If the position is absent, stTaxiInfo holds zeros rather than the position of an earlier reply.
void RealTimeTaxiInfoResponse::readFrom(Input& in) {
  stTaxiInfo.resetDefautlt();
  ResultReply::readFrom(in);
  in.read(stTaxiInfo, 2, false);
}
void RealTimeTaxiInfoResponse::writeTo(Output& out) const {
  ResultReply::writeTo(out);
  out.write(stTaxiInfo, 2);
}

// Decodes saved history as well as network replies, so changing a tag here or in HistoryInfo would
// also change how files already on the device are read.
void GetHistoryInfoResponse::readFrom(Input& in) {
  vHistoryInfoList.clear();
  ResultReply::readFrom(in);
  in.read(vHistoryInfoList, 2, false);
}
void GetHistoryInfoResponse::writeTo(Output& out) const {
  ResultReply::writeTo(out);
  out.write(vHistoryInfoList, 2);
}

}  // namespace taxi
