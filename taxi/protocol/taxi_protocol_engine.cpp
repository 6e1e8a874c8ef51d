/*
 * Turns call arguments into request bytes and reply bytes into keyed results. A builder checks the
 * arguments it needs, fills one taxi record and hands it to buildRequest, which adds the head and
 * the packet. A parser first runs acceptReply and copies the reply's fields only when that
 * accepts. The state shared between calls is the client fields source, which is guarded by a mutex
 * and consulted while a head is being filled. The history file functions at the end use neither
 * packet nor head and work on a bare record.
 */
#include "taxi/protocol/taxi_protocol_engine.hpp"

#include <mutex>
#include <span>

#include "core/gv_device.hpp"
#include "core/serialization/package_exchange.hpp"
#include "platform/foundation/bundle.hpp"
#include "platform/foundation/clock.hpp"
#include "taxi/protocol/taxi_records.hpp"

namespace {

using platform::Data;

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// the lock works even when called during another file's static initialization.
std::mutex& sourceMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference to the shared source, so the caller must hold sourceMutex() for as long as
// it uses it.
TaxiProtocolEngine::ClientFieldsSource& currentSource() {
  static TaxiProtocolEngine::ClientFieldsSource source;
  return source;
}

// Copies the source under the lock but calls it after the lock is released. A source that itself
// calls setClientFieldsSource therefore does not deadlock, and a slow one does not hold up other
// threads. The price is that a replaced source may still be running, or be called once more, just
// after the replacement.
TaxiClientFields readClientFields() {
  TaxiProtocolEngine::ClientFieldsSource source;
  {
    std::lock_guard lock(sourceMutex());
    source = currentSource();
  }
  return source ? source() : TaxiProtocolEngine::deviceClientFields();
}

// Treats an absent text and an empty one alike. Builders that accept an empty text test the
// optional directly instead.
bool missing(const OptionalText& text) { return !text || text->empty(); }
std::string textOf(const OptionalText& text) { return text.value_or(std::string()); }

// Only reinterprets the bytes without copying them, so the underlying buffer must outlive the
// span.
std::span<const char> asChars(platform::ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Steps shared by every builder: the body is encoded first, then the head is filled (client
// fields first, the time last) and the packet wraps both.
template <class Request>
Data buildRequest(taxi::TaxiCmd cmd, const Request& request, bool withClientFields) {
  std::vector<char> body;
  rul::structToBytes(request, body);
  PackageHead head;
  // Without client fields the four texts keep the defaults of PackageHead, and the source is not
  // called at all.
  if (withClientFields) {
    const TaxiClientFields fields = readClientFields();
    head.strCity = textOf(fields.city);
    head.strPlatform = textOf(fields.platform);
    head.strDeviceId = textOf(fields.deviceId);
    head.strAppVersion = textOf(fields.appVersion);
  }
  head.lTime = packageTimeFromSeconds(platform::Clock::current()->wallTime());
  const PackageRequestFields packet{PackageProtocolTaxi, taxi::cmdToString(cmd), std::string(PackageSourceVurn), "0"};
  // The body is moved into the packet and must not be used after this call.
  const std::vector<char> bytes = encodePackage(packet, head, std::move(body), rul::VsxErrorPolicy::Catch);
  return Data(bytes.begin(), bytes.end());
}

// The checks of every parser. A head that cannot be decoded (its time is required) counts as
// an error result; a head without a result record counts as success.
template <class Reply>
bool acceptReply(platform::ByteView bytes, taxi::TaxiCmd cmd, TaxiResult& result, Reply& reply) {
  Package package;
  rul::bytesToStruct(package, asChars(bytes));
  PackageHead head;
  try {
    // The Raise policy is what makes an undecodable head visible here, as an exception.
    rul::bytesToStruct(head, package.vHead, rul::VsxErrorPolicy::Raise);
  } catch (const rul::VsxException&) {
    // Any nonzero code would do: it steers the damaged head into the refusal below, where the
    // caller sees PackageReplyRefused rather than this value.
    head.stResult.iCode = -1;
  }
  if (package.iProtocol != PackageProtocolTaxi || head.stResult.iCode != 0) {
    result.values.set("iErrNo", int{PackageReplyRefused});
    return false;
  }
  // Zero is no command number. stringToCmd leaves it untouched for an unknown name, and the test
  // below then stops at the first condition. A reply named "CMD_GET_REPLY" decodes to 5, so a
  // parser expecting CMD_GET_NEARBY, 3, refuses it.
  taxi::TaxiCmd answered = static_cast<taxi::TaxiCmd>(0);
  if (taxi::stringToCmd(package.strCmd, answered) != 0 || answered != cmd) {
    result.values.set("iErrNo", int{PackageReplyWrongCommand});
    return false;
  }
  // The body is decoded only after the protocol, head and command checks, so on a refusal the
  // reply record keeps its defaults. On success iErrNo is left for the caller to set.
  rul::bytesToStruct(reply, package.vBody);
  return true;
}

// Serves the replies of which only an error code and a message are passed on. After a refusal the
// result holds iErrNo alone, so strErrMsg is not set.
template <class Reply>
TaxiResult parseResultPair(platform::ByteView bytes, taxi::TaxiCmd cmd) {
  TaxiResult result;
  Reply reply;
  if (!acceptReply(bytes, cmd, result, reply)) return result;
  result.values.set("iErrNo", reply.iErrNo);
  result.values.set("strErrMsg", reply.strErrMsg);
  return result;
}

}  // namespace

void TaxiProtocolEngine::setClientFieldsSource(ClientFieldsSource source) {
  std::lock_guard lock(sourceMutex());
  // An empty function stored here is what makes readClientFields fall back to deviceClientFields.
  currentSource() = std::move(source);
}

TaxiClientFields TaxiProtocolEngine::deviceClientFields() {
  TaxiClientFields fields;
  const auto device = GVDevice::currentDevice();
  fields.platform = device->hardwarePlatform();
  fields.deviceId = device->identifierForVendor();
  const platform::Value& version = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
  // The version is taken only when the bundle holds it as a string; otherwise it stays nullopt and
  // goes out as an empty text, as does the city, which is not set here.
  if (version.type() == platform::Value::Type::String) fields.appVersion = version.asString();
  return fields;
}

// ---- builders ----

std::optional<Data> TaxiProtocolEngine::getTaxiUserLoginRequestData(const OptionalText& phone) {
  if (missing(phone)) return std::nullopt;
  taxi::UserLoginRequest request;
  request.strPhoneNum = *phone;
  return buildRequest(taxi::CMD_USER_LOGIN, request, true);
}

std::optional<Data> TaxiProtocolEngine::getTaxiVerifyUserRequestData(const OptionalText& phone,
                                                                     const OptionalText& verifyCode) {
  if (missing(phone) || missing(verifyCode)) return std::nullopt;
  taxi::VerifyUserRequest request;
  request.strPhoneNum = *phone;
  request.strVerifyCode = *verifyCode;
  return buildRequest(taxi::CMD_VERIFY_USER, request, true);
}

// The phone is optional for this command and travels as an empty text when absent, so no argument
// makes this builder answer nullopt.
std::optional<Data> TaxiProtocolEngine::getTaxiGetNearbyTaxiInfoRequestData(const OptionalText& phone,
                                                                            float longitude, float latitude) {
  taxi::GetNearbyTaxiInfoRequest request;
  request.fLongitude = longitude;
  request.fLatitude = latitude;
  request.strPhoneNum = textOf(phone);
  request.uReserved = 0;
  return buildRequest(taxi::CMD_GET_NEARBY, request, false);
}

std::optional<Data> TaxiProtocolEngine::getTaxiSubmitTextOrderRequestData(float longitude, float latitude,
                                                                          const OptionalText& start,
                                                                          const OptionalText& end,
                                                                          const OptionalText& phone, int price) {
  // Start and end must be present but may be empty, whereas the phone must have text. Two empty
  // places with a phone number still produce a request.
  if (!start || !end || missing(phone)) return std::nullopt;
  taxi::SubmitOrderRequest request;
  request.fLongitude = longitude;
  request.fLatitude = latitude;
  // Text and voice orders share CMD_SUBMIT_REQ; this type is what tells them apart.
  request.iOrderType = taxi::TaxiOrderTypeText;
  request.strStart = *start;
  request.strEnd = *end;
  request.strPhoneNum = *phone;
  request.iPrice = price;
  return buildRequest(taxi::CMD_SUBMIT_REQ, request, true);
}

std::optional<Data> TaxiProtocolEngine::getTaxiSubmitVoiceOrderRequestData(float longitude, float latitude,
                                                                           const OptionalText& start,
                                                                           const OptionalText& phone, int price,
                                                                           const std::optional<Data>& voice) {
  // A voice order has no end argument, so strEnd keeps its default. The recording must be present,
  // but its length is not checked: an empty one passes.
  if (!start || !voice || missing(phone)) return std::nullopt;
  taxi::SubmitOrderRequest request;
  request.fLongitude = longitude;
  request.fLatitude = latitude;
  request.iOrderType = taxi::TaxiOrderTypeVoice;
  request.strStart = *start;
  request.strPhoneNum = *phone;
  request.iPrice = price;
  // Copies the recording into the record, so the caller's data is left as it was.
  request.vVoiceData.assign(voice->begin(), voice->end());
  return buildRequest(taxi::CMD_SUBMIT_REQ, request, true);
}

std::optional<Data> TaxiProtocolEngine::getTaxiGetReplyRequestData(const OptionalText& phone,
                                                                   const OptionalText& orderId) {
  if (missing(phone) || missing(orderId)) return std::nullopt;
  taxi::GetReplyRequest request;
  request.strPhoneNum = *phone;
  request.strOrderId = *orderId;
  return buildRequest(taxi::CMD_GET_REPLY, request, true);
}

// The order id alone identifies the request: neither phone nor client fields are sent.
std::optional<Data> TaxiProtocolEngine::getTaxiGetRealTimeTaxiInfoRequestData(const OptionalText& orderId) {
  if (missing(orderId)) return std::nullopt;
  taxi::GetRealTimeTaxiInfoRequest request;
  request.strOrderId = *orderId;
  return buildRequest(taxi::CMD_GET_TAXI_POS, request, false);
}

std::optional<Data> TaxiProtocolEngine::getTaxiSetOrderResultRequest(const OptionalText& orderId, int state) {
  if (missing(orderId)) return std::nullopt;
  taxi::SetOrderResultRequest request;
  request.strOrderId = *orderId;
  // The state goes out as given, without a range check, so its meaning is up to the caller and the
  // server.
  request.iState = state;
  return buildRequest(taxi::CMD_SET_ORDER_RESULT, request, false);
}

std::optional<Data> TaxiProtocolEngine::getTaxiGetHistoryInfoRequest(const OptionalText& phone, int type,
                                                                     const OptionalText& beginId, int64_t beginTime,
                                                                     const OptionalText& lastId, int64_t lastTime,
                                                                     int number) {
  // Only the phone is required. An absent begin or last id becomes an empty text, while its time
  // is sent as passed.
  if (missing(phone)) return std::nullopt;
  taxi::GetHistoryInfoRequest request;
  request.strPhoneNum = *phone;
  // Values from 0 to 127 keep their value; 256 would be cut to 0.
  request.cType = static_cast<char>(type);  // the type travels as an 8-bit value
  request.strBeginId = textOf(beginId);
  request.lBeginTime = beginTime;
  request.strLastId = textOf(lastId);
  request.lLastTime = lastTime;
  request.iNumber = number;
  // The history of a number is the server's to give only to the device that verified it.
  return buildRequest(taxi::CMD_GET_HISTORY_INFO, request, true);
}

// The record carries just the phone number and no order id, so a single order cannot be picked out
// with this request.
std::optional<Data> TaxiProtocolEngine::getTaxiDeleteHistoryRecRequest(const OptionalText& phone) {
  if (missing(phone)) return std::nullopt;
  taxi::DeleteHistoryRecRequest request;
  request.strPhoneNum = *phone;
  return buildRequest(taxi::CMD_DEL_HISTORY_INFO, request, true);
}

// Both texts are optional and become empty when absent, so a request is built whatever the
// arguments.
std::optional<Data> TaxiProtocolEngine::getTaxiCheckValidCityRequest(const OptionalText& cityId,
                                                                     const OptionalText& cityName) {
  taxi::CheckValidCityRequest request;
  request.strCityId = textOf(cityId);
  request.strCityName = textOf(cityName);
  return buildRequest(taxi::CMD_CHECK_INVALID_CITY, request, false);
}

// ---- parsers ----

TaxiResult TaxiProtocolEngine::parseTaxiUserLoginResponse(platform::ByteView reply) {
  return parseResultPair<taxi::UserLoginResponse>(reply, taxi::CMD_USER_LOGIN);
}

TaxiResult TaxiProtocolEngine::parseTaxiVerifyUserResponse(platform::ByteView reply) {
  return parseResultPair<taxi::VerifyUserResponse>(reply, taxi::CMD_VERIFY_USER);
}

TaxiResult TaxiProtocolEngine::parseTaxiNearbyTaxiInfoResponse(platform::ByteView bytes) {
  TaxiResult result;
  taxi::NearbyTaxiInfoResponse reply;
  if (!acceptReply(bytes, taxi::CMD_GET_NEARBY, result, reply)) return result;
  // This error code comes from the body and is separate from the head's code checked in
  // acceptReply. A nonzero value here does not stop the parser: the message and the list are still
  // copied.
  result.values.set("iErrNo", reply.iErrNo);
  result.values.set("strErrMsg", reply.strErrMsg);
  GVTaxiInfoItemList items;
  for (const taxi::TaxiInfo& info : reply.vTaxiInfoList) items.push_back(GVTaxiInfoItem::itemWithTaxiInfo(info));
  // The list is assigned only for an accepted reply; after a refusal it stays as TaxiResult
  // initializes it.
  result.vTaxiInfoList = std::move(items);
  return result;
}

TaxiResult TaxiProtocolEngine::parseTaxiSubmitOrderResponse(platform::ByteView bytes) {
  TaxiResult result;
  taxi::SubmitOrderResponse reply;
  if (!acceptReply(bytes, taxi::CMD_SUBMIT_REQ, result, reply)) return result;
  result.values.set("iErrNo", reply.iErrNo);
  result.values.set("strErrMsg", reply.strErrMsg);
  // The order's fields sit in a nested record of the reply and are flattened into the same
  // dictionary as the error code.
  result.values.set("iPushNum", reply.stResult.iPushNum);
  result.values.set("strOrderId", reply.stResult.strOrderId);
  return result;
}

TaxiResult TaxiProtocolEngine::parseTaxiGetReplyResponse(platform::ByteView bytes) {
  TaxiResult result;
  taxi::GetReplyResponse reply;
  if (!acceptReply(bytes, taxi::CMD_GET_REPLY, result, reply)) return result;
  // A reference, not a copy, so the values set through it land in the result that is returned.
  platform::Value& v = result.values;
  v.set("iErrNo", reply.iErrNo);
  v.set("strErrMsg", reply.strErrMsg);
  v.set("iOrderState", reply.iOrderState);
  v.set("strSourceType", reply.strSourceType);
  v.set("strOrderId", reply.strOrderId);
  // The position uses the same two keys as the real-time taxi reply, so a reader can handle both
  // alike.
  v.set("fLng", reply.fLng);
  v.set("fLat", reply.fLat);
  v.set("strDriveName", reply.strDriveName);
  v.set("strTaxiNo", reply.strTaxiNo);
  v.set("strTaxiCompany", reply.strTaxiCompany);
  v.set("strDriverPhoneNum", reply.strDriverPhoneNum);
  v.set("strDriverPhotoUrl", reply.strDriverPhotoUrl);
  v.set("strDriveOrderNum", reply.strDriveOrderNum);
  v.set("strDrivePraiseNum", reply.strDrivePraiseNum);
  return result;
}

TaxiResult TaxiProtocolEngine::parseTaxiGetRealTimeTaxiInfoResponse(platform::ByteView bytes) {
  TaxiResult result;
  taxi::RealTimeTaxiInfoResponse reply;
  if (!acceptReply(bytes, taxi::CMD_GET_TAXI_POS, result, reply)) return result;
  result.values.set("iErrNo", reply.iErrNo);
  result.values.set("strErrMsg", reply.strErrMsg);
  // The nested taxi record is flattened here, so readers look up the position and the arrival flag
  // at the top level.
  result.values.set("fLng", reply.stTaxiInfo.fLng);
  result.values.set("fLat", reply.stTaxiInfo.fLat);
  result.values.set("iIsArrived", reply.stTaxiInfo.iIsArrived);
  return result;
}

TaxiResult TaxiProtocolEngine::parseTaxiSetOrderResultResponse(platform::ByteView reply) {
  return parseResultPair<taxi::SetOrderResultResponse>(reply, taxi::CMD_SET_ORDER_RESULT);
}

TaxiResult TaxiProtocolEngine::parseTaxiGetHistoryInfoResponse(platform::ByteView bytes) {
  TaxiResult result;
  taxi::GetHistoryInfoResponse reply;
  if (!acceptReply(bytes, taxi::CMD_GET_HISTORY_INFO, result, reply)) return result;
  result.values.set("iErrNo", reply.iErrNo);
  result.values.set("strErrMsg", reply.strErrMsg);
  GVTaxiHistoryItemList items;
  // Entries are kept even without a phone number, unlike in getTaxiHistoryFromData, so a list
  // shown from the server can be longer than the same list read back from the file.
  for (const taxi::HistoryInfo& info : reply.vHistoryInfoList) {
    items.push_back(GVTaxiHistoryItem::itemWithHistoryInfo(info));
  }
  result.vHistoryInfoList = std::move(items);
  return result;
}

TaxiResult TaxiProtocolEngine::parseTaxiDeleteHistoryRecResponse(platform::ByteView reply) {
  return parseResultPair<taxi::DeleteHistoryRecResponse>(reply, taxi::CMD_DEL_HISTORY_INFO);
}

// The city check's reply has no error code: its first field is the open flag.
TaxiResult TaxiProtocolEngine::parseTaxiCheckValidCityResultResponse(platform::ByteView bytes) {
  TaxiResult result;
  taxi::CheckValidCityResponse reply;
  if (!acceptReply(bytes, taxi::CMD_CHECK_INVALID_CITY, result, reply)) return result;
  // Supplies the zero that the other replies bring themselves, so callers can test iErrNo the same
  // way for each command. It means that the reply was accepted, not that the city is open; that is
  // for iOpenFlag to say.
  result.values.set("iErrNo", 0);
  result.values.set("iOpenFlag", reply.iOpenFlag);
  result.values.set("strErrMsg", reply.strErrMsg);
  return result;
}

// ---- history file codec ----

GVTaxiHistoryItemList TaxiProtocolEngine::getTaxiHistoryFromData(platform::ByteView data) {
  // The file reuses the record type of the history reply, but there is no packet around it and
  // thus no protocol or command check. The record's own error code and message are ignored.
  taxi::GetHistoryInfoResponse record;
  rul::bytesToStruct(record, asChars(data));
  GVTaxiHistoryItemList items;
  for (const taxi::HistoryInfo& info : record.vHistoryInfoList) {
    // An entry without a phone number is of no use to the history page.
    if (info.strPhoneNum.empty()) continue;
    items.push_back(GVTaxiHistoryItem::itemWithHistoryInfo(info));
  }
  return items;
}

std::optional<Data> TaxiProtocolEngine::writeTaxiHistoryToData(const std::optional<GVTaxiHistoryItemList>& items) {
  // An absent list gives nullopt, while a present but empty list goes on to be encoded as a record
  // without entries.
  if (!items) return std::nullopt;
  taxi::GetHistoryInfoResponse record;
  for (const auto& item : *items) {
    // Null pointers are skipped because historyInfo needs an item. Entries without a phone number
    // are written all the same, and are dropped when the bytes are read back.
    if (item) record.vHistoryInfoList.push_back(item->historyInfo());
  }
  std::vector<char> bytes;
  rul::structToBytes(record, bytes);
  return Data(bytes.begin(), bytes.end());
}
