/*
 * Converts crash reports between their in-memory objects, where a text may be unset, and the plain
 * records that are put on the stream. Each createKIBModel fills a record from an object, and each
 * initWithKIBModel does the reverse; the report's own pair calls those of its parts. encodeData
 * and setEncodeData wrap these conversions with the record's writeTo and readFrom to give the
 * stored bytes. The package filters reports out of mixed stored objects, converts them in list
 * order and writes them as one upload body.
 */
#include "analytics/crash/ns_exp_upload.hpp"

namespace {

// An unset text leaves the field alone, so in a new record it stays empty. Unset and empty
// therefore look the same once encoded, and both come back as an empty text that is set.
void putText(const OptionalText& text, std::string& field) {
  if (text) field = *text;
}

}  // namespace

void NSExpAttachment::createKIBModel(exceptionupload::Attachment& record) const {
  record.type = type;
  putText(fileName, record.fileName);
  // Clearing first means that unset data gives an empty field even when the record already held
  // bytes.
  record.data.clear();
  if (data) record.data.assign(data->begin(), data->end());
}

void NSExpAttachment::initWithKIBModel(const exceptionupload::Attachment& record) {
  type = record.type;
  fileName = record.fileName;
  data = platform::Data(record.data.begin(), record.data.end());
}

void NSMobileInfo::createKIBModel(exceptionupload::MobileDetail& record) const {
  putText(symbol, record.symbol);
  putText(other, record.other);
}

void NSMobileInfo::initWithKIBModel(const exceptionupload::MobileDetail& record) {
  symbol = record.symbol;
  other = record.other;
}

void NSRunInfo::createKIBModel(exceptionupload::RunInfo& record) const {
  record.battery = battery;
  record.cpu = cpu;
  record.freeMem = freeMem;
  record.freeStorage = freeStorage;
  record.freeSDCard = freeSDCard;
}

void NSRunInfo::initWithKIBModel(const exceptionupload::RunInfo& record) {
  battery = record.battery;
  cpu = record.cpu;
  freeMem = record.freeMem;
  freeStorage = record.freeStorage;
  freeSDCard = record.freeSDCard;
}

void NSContactInfo::createKIBModel(exceptionupload::ContactInfo& record) const {
  putText(all, record.all);
  putText(tel, record.tel);
  putText(vop, record.vop);
  putText(email, record.email);
  putText(comment, record.comment);
  putText(other, record.other);
}

void NSContactInfo::initWithKIBModel(const exceptionupload::ContactInfo& record) {
  all = record.all;
  tel = record.tel;
  vop = record.vop;
  email = record.email;
  comment = record.comment;
  other = record.other;
}

void NSAppInfo::createKIBModel(exceptionupload::AppInfo& record) const {
  putText(processName, record.processName);
  putText(cpuArchVersion, record.cpuArchVersion);
  putText(processUUID, record.processUUID);
  putText(processBaseAddr, record.processBaseAddr);
}

void NSAppInfo::initWithKIBModel(const exceptionupload::AppInfo& record) {
  processName = record.processName;
  cpuArchVersion = record.cpuArchVersion;
  processUUID = record.processUUID;
  processBaseAddr = record.processBaseAddr;
}

// Expects a newly made record: unset texts and blocks do not overwrite what is there, and the two
// lists are appended to, so a second call on the same record would double the attachments and
// images.
void NSExpUpload::createKIBModel(exceptionupload::ExceptionUpload& record) const {
  putText(exceptionType, record.exceptionType);
  putText(excepitonAddress, record.excepitonAddress);
  putText(hash, record.hash);
  record.cashTime = cashTime;
  putText(threadName, record.threadName);
  putText(callStack, record.callStack);
  putText(causedBy, record.causedBy);
  // An unset block leaves the record's own defaults, zeros and empty texts, and not the "unknown"
  // texts that a default-made contact or mobile block would supply.
  if (runInfo) runInfo->createKIBModel(record.runInfo);
  if (contactInfo) contactInfo->createKIBModel(record.contactInfo);
  if (mobileInfo) mobileInfo->createKIBModel(record.mobileInfo);
  for (const auto& attachment : attachmentList) attachment.createKIBModel(record.attachmentList.emplace_back());
  for (const auto& app : appInfoList) app.createKIBModel(record.appInfoList.emplace_back());
  record.count = count();
  putText(memo, record.memo);
  putText(appName, record.appName);
  putText(appArch, record.appArch);
  putText(appUUID, record.appUUID);
  putText(appBaseAddr, record.appBaseAddr);
  putText(crashType, record.crashType);
  putText(attachBuildStr, record.attachBuildStr);
}

void NSExpUpload::initWithKIBModel(const exceptionupload::ExceptionUpload& record) {
  exceptionType = record.exceptionType;
  excepitonAddress = record.excepitonAddress;
  hash = record.hash;
  cashTime = record.cashTime;
  threadName = record.threadName;
  callStack = record.callStack;
  causedBy = record.causedBy;
  // The three blocks are set whatever the record holds, so a report stored without run info comes
  // back with one whose values are zero. emplace also discards any block the report had before.
  runInfo.emplace().initWithKIBModel(record.runInfo);
  contactInfo.emplace().initWithKIBModel(record.contactInfo);
  mobileInfo.emplace().initWithKIBModel(record.mobileInfo);
  attachmentList.clear();
  for (const auto& attachment : record.attachmentList) attachmentList.emplace_back().initWithKIBModel(attachment);
  appInfoList.clear();
  for (const auto& app : record.appInfoList) appInfoList.emplace_back().initWithKIBModel(app);
  // Keeps the low 32 bits and reads them as signed: 4294967297 becomes 1, and 4294967295 becomes
  // -1. The casts go through unsigned types so that the mask works on the plain bit pattern.
  setCount(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(record.count) & 0xffffffffu)));
  memo = record.memo;
  appName = record.appName;
  appArch = record.appArch;
  appUUID = record.appUUID;
  appBaseAddr = record.appBaseAddr;
  crashType = record.crashType;
  attachBuildStr = record.attachBuildStr;
}

// The first match wins, and an attachment with an unset name matches nothing, not even an empty
// fileName. The pointer goes into attachmentList, so adding or removing attachments can invalidate
// it.
NSExpAttachment* NSExpUpload::attachmentNamed(const std::string& fileName) {
  for (auto& attachment : attachmentList) {
    if (attachment.fileName == fileName) return &attachment;
  }
  return nullptr;
}

std::optional<platform::Data> NSExpUpload::encodeData() const {
  exceptionupload::ExceptionUpload record;
  createKIBModel(record);
  common::OutStream out;
  record.writeTo(out);
  const std::vector<char> bytes = out.release();
  return platform::Data(bytes.begin(), bytes.end());
}

// Decoding goes into a local record first, so if readFrom throws, this report still has its old
// contents. Failure shows as the exception, since the return value is true on every normal return.
bool NSExpUpload::setEncodeData(platform::ByteView data) {
  exceptionupload::ExceptionUpload record;
  common::InStream in(reinterpret_cast<const char*>(data.data()), data.size());
  record.readFrom(in);
  initWithKIBModel(record);
  return true;
}

void NSExceptionUploadPackage::addPkgElements(const AnalyticsPersistObjects& objects) {
  if (objects.empty()) return;
  NSExpUploads reports;
  for (const auto& object : objects) {
    // Objects of other types, and null pointers, give a null cast and are skipped. If the input is
    // not empty but holds no report, the list becomes empty.
    if (auto report = std::dynamic_pointer_cast<NSExpUpload>(object)) reports.push_back(std::move(report));
  }
  list = std::move(reports);
}

// Appends to records without clearing them, and dereferences each list entry, so the list must
// hold no null pointers.
void NSExceptionUploadPackage::createKIBModel(std::vector<exceptionupload::ExceptionUpload>& records) const {
  for (const auto& report : list) report->createKIBModel(records.emplace_back());
}

bool NSExceptionUploadPackage::setDataToBuffer(common::OutStream& out) const {
  std::vector<exceptionupload::ExceptionUpload> records;
  createKIBModel(records);
  exceptionupload::writeUploadBody(records, out);
  return true;
}
