/*
 * Turns requests and responses into archive Values and back. archive() writes the fields under
 * fixed keys, and fromArchive() first compares the "$class" name, then reads the same keys, so a
 * key changed on one side must change on the other. A response nests the archive of its request,
 * and a request nests the archives of its messages, whose decoding is left to
 * CorvathBaseMessageObj::fromArchive.
 */
#include "openplatform/apprequest/corvath_api_records.hpp"

#include "platform/foundation/keyed_archive.hpp"

using platform::Value;

// The message names here match the ones CorvathBaseMessageObj::fromArchive can build, so a new
// message class belongs in both places. std::less<> lets callers look up a string view without
// making a std::string.
const std::set<std::string, std::less<>>& corvathApiArchiveClasses() {
  static const std::set<std::string, std::less<>> classes = {
      "CorvathApiReq",          "CorvathApiResp",           "CorvathBaseMessageObj", "CorvathTextMessageObjV1",
      "CorvathImageMessageObjV1", "CorvathAudioMessageObjV1", "CorvathVideoMessageV1", "CorvathImageAndVideoMessageObjV1"};
  return classes;
}

Value CorvathApiReq::archive() const {
  Value messages = Value::array();
  for (const auto& message : arrMessage) {
    // Null entries are left out, so the archived array can be shorter than arrMessage.
    if (message) messages.push(message->archive());
  }
  return platform::archivedObject("CorvathApiReq", {{"nMessageType", nMessageType_},
                                                    {"nPlatform", nPlatform_},
                                                    {"nSdkVersion", nSdkVersion_},
                                                    {"nSeq", nSeq_},
                                                    {"arrMessage", messages},
                                                    {"sAppID", sAppID},
                                                    {"description", sDescription}});
}

std::shared_ptr<CorvathApiReq> CorvathApiReq::fromArchive(const Value& object) {
  if (object["$class"].asStringView() != "CorvathApiReq") return nullptr;
  auto request = std::make_shared<CorvathApiReq>();
  request->nMessageType_ = static_cast<int32_t>(object["nMessageType"].asInt());
  request->nPlatform_ = static_cast<int32_t>(object["nPlatform"].asInt());
  request->nSdkVersion_ = static_cast<int32_t>(object["nSdkVersion"].asInt());
  request->nSeq_ = static_cast<int32_t>(object["nSeq"].asInt());
  for (const Value& message : object["arrMessage"].asArray()) {
    // A message of an unknown class decodes to null and is dropped, while the others keep their
    // order and the request still loads.
    if (auto decoded = CorvathBaseMessageObj::fromArchive(message)) request->arrMessage.push_back(std::move(decoded));
  }
  request->sAppID = object["sAppID"].asString();
  request->sDescription = object["description"].asString();
  return request;
}

std::shared_ptr<CorvathApiReq> CorvathApiReq::make(int32_t messageType, int32_t platform, int32_t sdkVersion, int32_t seq) {
  auto request = std::make_shared<CorvathApiReq>();
  request->nMessageType_ = messageType;
  request->nPlatform_ = platform;
  request->nSdkVersion_ = sdkVersion;
  request->nSeq_ = seq;
  return request;
}

std::shared_ptr<CorvathApiResp> CorvathApiResp::respFromReq(std::shared_ptr<CorvathApiReq> request) {
  if (!request) return nullptr;  // (the product raises "CorvathApiResp init error" here)
  auto response = std::make_shared<CorvathApiResp>();
  // The response shares ownership of the request, so later changes to that request also show up
  // when the response is archived.
  response->objReq = std::move(request);
  return response;
}

Value CorvathApiResp::archive() const {
  return platform::archivedObject("CorvathApiResp",
                                  {{"nRetCode", nRetCode}, {"sRetMsg", sRetMsg}, {"objReq", objReq ? objReq->archive() : Value()}});
}

std::shared_ptr<CorvathApiResp> CorvathApiResp::fromArchive(const Value& object) {
  if (object["$class"].asStringView() != "CorvathApiResp") return nullptr;
  auto response = std::make_shared<CorvathApiResp>();
  response->nRetCode = static_cast<int32_t>(object["nRetCode"].asInt());
  response->sRetMsg = object["sRetMsg"].asString();
  // A nested object that is not a request leaves objReq null without failing the response.
  // sendRespMessageToCorvathApp returns 0 for such a response and sends nothing.
  response->objReq = CorvathApiReq::fromArchive(object["objReq"]);
  return response;
}
