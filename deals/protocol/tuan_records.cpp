/*
 * Maps the group-buy wire records to numbered fields: a reset to defaults, a read from an input
 * and a write to an output. Fields are known by tag, not by name, so readFrom and writeTo of a
 * type must agree on each number, and a changed one breaks the exchange with the server. readFrom
 * resets first, so an absent optional number or text shows its default and not an older value.
 * Replies put the error number and message of ReplyBase in front of their own fields.
 */
#include "deals/protocol/tuan_records.hpp"

namespace tuan {

// Assigning a fresh object brings back the values the type declares, which need not be zero or
// empty, and covers fields added later.
void RequestHead::resetDefautlt() { *this = {}; }
// All three fields are optional (false), so a head that carries none of them reads as the
// defaults.
void RequestHead::readFrom(Input& in) {
  resetDefautlt();
  in.read(sParam0, 0, false);
  in.read(iParam1, 1, false);
  in.read(sParam2, 2, false);
}
void RequestHead::writeTo(Output& out) const {
  out.write(sParam0, 0);
  out.write(iParam1, 1);
  out.write(sParam2, 2);
}

// ---- requests: reading (the server's side) starts from the request defaults ----

void SearchDealsRequest::resetDefautlt() { *this = {}; }
// None of the ten fields is required, the head included: a request with only sCityId reads with
// the declared defaults for radius, sort, limit and page.
void SearchDealsRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(stHead, 0, false);
  in.read(sCityId, 1, false);
  in.read(fLatitude, 2, false);
  in.read(fLongitude, 3, false);
  in.read(iRadius, 4, false);
  in.read(sRegion, 5, false);
  in.read(sCategory, 6, false);
  in.read(iSortId, 7, false);
  in.read(iLimit, 8, false);
  in.read(iPage, 9, false);
}
// A new field needs an unused number, here 10 or higher, in both readFrom and writeTo; reusing one
// would make an older reader put the value into the wrong field.
void SearchDealsRequest::writeTo(Output& out) const {
  out.write(stHead, 0);
  out.write(sCityId, 1);
  out.write(fLatitude, 2);
  out.write(fLongitude, 3);
  out.write(iRadius, 4);
  out.write(sRegion, 5);
  out.write(sCategory, 6);
  out.write(iSortId, 7);
  out.write(iLimit, 8);
  out.write(iPage, 9);
}

void SearchBuzRequest::resetDefautlt() { *this = {}; }
void SearchBuzRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(stHead, 0, false);
  in.read(iParam1, 1, false);
  in.read(fLatitude, 2, false);
  in.read(fLongitude, 3, false);
  in.read(sParam4, 4, false);
  in.read(sParam5, 5, false);
  in.read(sParam6, 6, false);
  in.read(iParam7, 7, false);
  in.read(iParam8, 8, false);
  in.read(iParam9, 9, false);
}
// The engine fills in the head and the two coordinates. The other seven fields keep their declared
// defaults, so those defaults are part of the request.
void SearchBuzRequest::writeTo(Output& out) const {
  out.write(stHead, 0);
  out.write(iParam1, 1);
  out.write(fLatitude, 2);
  out.write(fLongitude, 3);
  out.write(sParam4, 4);
  out.write(sParam5, 5);
  out.write(sParam6, 6);
  out.write(iParam7, 7);
  out.write(iParam8, 8);
  out.write(iParam9, 9);
}

void GetDealsByBuzRequest::resetDefautlt() { *this = {}; }
void GetDealsByBuzRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(stHead, 0, false);
  in.read(iBusinessId, 1, false);
}
void GetDealsByBuzRequest::writeTo(Output& out) const {
  out.write(stHead, 0);
  out.write(iBusinessId, 1);
}

void GetRegionByCityRequest::resetDefautlt() { *this = {}; }
void GetRegionByCityRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(stHead, 0, false);
  in.read(sCityId, 1, false);
}
void GetRegionByCityRequest::writeTo(Output& out) const {
  out.write(stHead, 0);
  out.write(sCityId, 1);
}

// For requests with no field but the head. Only stHead is assigned, not the whole object as in the
// other requests.
void HeadOnlyRequest::resetDefautlt() { stHead = {}; }
void HeadOnlyRequest::readFrom(Input& in) {
  resetDefautlt();
  in.read(stHead, 0, false);
}
void HeadOnlyRequest::writeTo(Output& out) const { out.write(stHead, 0); }

// ---- items: numbers and strings reset, lists replaced only when present ----

void SimpleDealInfo::resetDefautlt() {
  // Field by field, so a field added later needs its own line here; without it a reused record
  // would show the old value when the tag is absent.
  sDeal_id.clear();
  sDescription.clear();
  sUrl.clear();
}
void SimpleDealInfo::readFrom(Input& in) {
  resetDefautlt();
  // The identifier is the one required field (true): an entry without it does not decode, while a
  // missing description only leaves an empty text.
  in.read(sDeal_id, 0, true);
  in.read(sDescription, 1, false);
  in.read(sUrl, 2, false);
}
void SimpleDealInfo::writeTo(Output& out) const {
  out.write(sDeal_id, 0);
  out.write(sDescription, 1);
  out.write(sUrl, 2);
}

// vDeals is not touched here: a reused record keeps its old entries when tag 11 is absent.
void BusinessInfo::resetDefautlt() {
  iBusiness_id = 0;
  sName.clear();
  sBranch_name.clear();
  sAddress.clear();
  sTelephone.clear();
  sCity.clear();
  fLatitude = 0;
  fLongitude = 0;
  iDistance = 0;
  sPhotoBig_url.clear();
  sPhotoSmall_url.clear();
}
void BusinessInfo::readFrom(Input& in) {
  resetDefautlt();
  in.read(iBusiness_id, 0, true);
  in.read(sName, 1, false);
  in.read(sBranch_name, 2, false);
  in.read(sAddress, 3, false);
  in.read(sTelephone, 4, false);
  in.read(sCity, 5, false);
  in.read(fLatitude, 6, false);
  in.read(fLongitude, 7, false);
  in.read(iDistance, 8, false);
  in.read(sPhotoBig_url, 9, false);
  in.read(sPhotoSmall_url, 10, false);
  in.read(vDeals, 11, false);
}
void BusinessInfo::writeTo(Output& out) const {
  out.write(iBusiness_id, 0);
  out.write(sName, 1);
  out.write(sBranch_name, 2);
  out.write(sAddress, 3);
  out.write(sTelephone, 4);
  out.write(sCity, 5);
  out.write(fLatitude, 6);
  out.write(fLongitude, 7);
  out.write(iDistance, 8);
  out.write(sPhotoBig_url, 9);
  out.write(sPhotoSmall_url, 10);
  out.write(vDeals, 11);
}

// Resets the seventeen fields of tags 0 to 16 but not the three lists at 17 to 19. If a record
// holding two regions reads a deal without tag 18, those two regions remain, so a new deal needs a
// new record.
void DealInfo::resetDefautlt() {
  sDeal_id.clear();
  iProviderType = 0;
  sDescription.clear();
  sTitle.clear();
  iList_price = 0;
  iCurrent_price = 0;
  iPurchase_count = 0;
  lPurchase_deadline = 0;
  sImageBig_url.clear();
  sImagSmall_url.clear();
  iRefundable = 0;
  sDetails.clear();
  sTips.clear();
  sNotice.clear();
  sDeal_h5_url.clear();
  iCanbuy = 0;
  iDistance = 0;
}
void DealInfo::readFrom(Input& in) {
  resetDefautlt();
  in.read(sDeal_id, 0, true);
  in.read(iProviderType, 1, false);
  in.read(sDescription, 2, false);
  in.read(sTitle, 3, false);
  in.read(iList_price, 4, false);
  in.read(iCurrent_price, 5, false);
  in.read(iPurchase_count, 6, false);
  // Taken at the wire's width here; dealOf later keeps the low 32 bits.
  in.read(lPurchase_deadline, 7, false);
  in.read(sImageBig_url, 8, false);
  in.read(sImagSmall_url, 9, false);
  in.read(iRefundable, 10, false);
  in.read(sDetails, 11, false);
  in.read(sTips, 12, false);
  in.read(sNotice, 13, false);
  in.read(sDeal_h5_url, 14, false);
  in.read(iCanbuy, 15, false);
  in.read(iDistance, 16, false);
  // In a new record an absent list looks the same as an empty one. Of the businesses read here,
  // dealOf passes on only the names.
  in.read(vBuzinfos, 17, false);
  in.read(vRegions, 18, false);
  in.read(vCategories, 19, false);
}
void DealInfo::writeTo(Output& out) const {
  out.write(sDeal_id, 0);
  out.write(iProviderType, 1);
  out.write(sDescription, 2);
  out.write(sTitle, 3);
  out.write(iList_price, 4);
  out.write(iCurrent_price, 5);
  out.write(iPurchase_count, 6);
  out.write(lPurchase_deadline, 7);
  out.write(sImageBig_url, 8);
  out.write(sImagSmall_url, 9);
  out.write(iRefundable, 10);
  out.write(sDetails, 11);
  out.write(sTips, 12);
  out.write(sNotice, 13);
  out.write(sDeal_h5_url, 14);
  out.write(iCanbuy, 15);
  out.write(iDistance, 16);
  out.write(vBuzinfos, 17);
  out.write(vRegions, 18);
  out.write(vCategories, 19);
}

void SortInfo::resetDefautlt() {
  iId = 0;
  sDisplay.clear();
}
void SortInfo::readFrom(Input& in) {
  resetDefautlt();
  // Both fields are required, so an iId of 0 after a successful read was really sent and is not
  // the reset's default.
  in.read(iId, 0, true);
  in.read(sDisplay, 1, true);
}
void SortInfo::writeTo(Output& out) const {
  out.write(iId, 0);
  out.write(sDisplay, 1);
}

void RegionInfo::resetDefautlt() { sDistrict_name.clear(); }
void RegionInfo::readFrom(Input& in) {
  resetDefautlt();
  in.read(sDistrict_name, 0, true);
  // Required, so a district without areas has to be sent with an empty list. A successful read
  // therefore replaces vBuzArea each time, and no old areas show although the reset leaves them.
  in.read(vBuzArea, 1, true);
}
void RegionInfo::writeTo(Output& out) const {
  out.write(sDistrict_name, 0);
  out.write(vBuzArea, 1);
}

void CategoryInfo::resetDefautlt() { sCategory_l1.clear(); }
void CategoryInfo::readFrom(Input& in) {
  resetDefautlt();
  in.read(sCategory_l1, 0, true);
  // Required for the same reason as a district's areas: no second level is expressed by an empty
  // list, not by a missing tag.
  in.read(vCategory_l2, 1, true);
}
void CategoryInfo::writeTo(Output& out) const {
  out.write(sCategory_l1, 0);
  out.write(vCategory_l2, 1);
}

// ---- replies ----

void ReplyBase::resetDefautlt() {
  iErrNo = 0;
  strErrMsg.clear();
}
// Does not reset by itself, so a reply's readFrom must do that first; otherwise an absent
// strErrMsg would keep the message of an earlier reply. Only the error number is required.
void ReplyBase::readResult(Input& in) {
  in.read(iErrNo, 0, true);
  in.read(strErrMsg, 1, false);
}
// Uses up tags 0 and 1, which is why the replies' own fields start at 2.
void ReplyBase::writeResult(Output& out) const {
  out.write(iErrNo, 0);
  out.write(strErrMsg, 1);
}

void SearchDealsResponse::resetDefautlt() {
  // The qualified name is needed: the plain one would call this same function again without end.
  ReplyBase::resetDefautlt();
  iTotal_count = 0;
}
// Count and deals are optional, so a reply with nothing but an error number is complete and reads
// as a total of 0 and, in a new record, no deals.
void SearchDealsResponse::readFrom(Input& in) {
  resetDefautlt();
  readResult(in);
  in.read(iTotal_count, 2, false);
  in.read(vDeals, 3, false);
}
void SearchDealsResponse::writeTo(Output& out) const {
  writeResult(out);
  out.write(iTotal_count, 2);
  out.write(vDeals, 3);
}

void SearchBuzResponse::resetDefautlt() {
  ReplyBase::resetDefautlt();
  iTotal_count = 0;
}
void SearchBuzResponse::readFrom(Input& in) {
  resetDefautlt();
  readResult(in);
  in.read(iTotal_count, 2, false);
  in.read(vBuzArray, 3, false);
}
void SearchBuzResponse::writeTo(Output& out) const {
  writeResult(out);
  out.write(iTotal_count, 2);
  out.write(vBuzArray, 3);
}

void GetDealsByBuzResponse::readFrom(Input& in) {
  resetDefautlt();
  readResult(in);
  // The list sits at tag 2, not at 3 as in the two searches, because this reply has no total
  // count. The two deal replies therefore cannot be read with each other's type.
  in.read(vDeals, 2, false);
}
void GetDealsByBuzResponse::writeTo(Output& out) const {
  writeResult(out);
  out.write(vDeals, 2);
}

// This reply and the two after it share one layout: number at 0, message at 1, list at 2. The tags
// do not tell them apart, so the type must be chosen by the packet's command name.
void GetRegionByCityResponse::readFrom(Input& in) {
  resetDefautlt();
  readResult(in);
  in.read(vRegions, 2, false);
}
void GetRegionByCityResponse::writeTo(Output& out) const {
  writeResult(out);
  out.write(vRegions, 2);
}

void GetCategorysResponse::readFrom(Input& in) {
  resetDefautlt();
  readResult(in);
  in.read(vCategorys, 2, false);
}
void GetCategorysResponse::writeTo(Output& out) const {
  writeResult(out);
  out.write(vCategorys, 2);
}

void GetSortInfosResponse::readFrom(Input& in) {
  resetDefautlt();
  readResult(in);
  // The list itself may be missing, but an entry in it must carry both its number and its text.
  in.read(vSortInfos, 2, false);
}
void GetSortInfosResponse::writeTo(Output& out) const {
  writeResult(out);
  out.write(vSortInfos, 2);
}

}  // namespace tuan
