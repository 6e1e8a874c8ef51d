#pragma once
// A crash report as the SDK holds it in memory and in the record store (persist type 3), and the
// body object of the crash upload. The stored form of a report is the tagged encoding of its
// ExceptionUpload record; reading it back keeps every text as it was (an empty field gives an
// empty text), takes tag 13's low 32 bits as the stored count and drops tag 11.
//
// One thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analytics/analytics_persist_object.hpp"
#include "analytics/crash/exception_upload_records.hpp"
#include "analytics/net/ana_body_protocols.hpp"

using OptionalText = std::optional<std::string>;

struct NSExpAttachment {
  char type = 0;
  OptionalText fileName;
  std::optional<platform::Data> data;

  void createKIBModel(exceptionupload::Attachment& record) const;
  void initWithKIBModel(const exceptionupload::Attachment& record);
};

struct NSMobileInfo {
  OptionalText symbol = "unknown";
  OptionalText other = "unknown";

  void createKIBModel(exceptionupload::MobileDetail& record) const;
  void initWithKIBModel(const exceptionupload::MobileDetail& record);
};

struct NSRunInfo {
  float battery = 0;
  float cpu = 0;
  int64_t freeMem = 0;
  int64_t freeStorage = 0;
  int64_t freeSDCard = 0;

  void createKIBModel(exceptionupload::RunInfo& record) const;
  void initWithKIBModel(const exceptionupload::RunInfo& record);
};

struct NSContactInfo {
  OptionalText all = "unknown";
  OptionalText tel = "unknown";
  OptionalText vop = "unknown";
  OptionalText email = "unknown";
  OptionalText comment = "unknown";
  OptionalText other = "unknown";

  void createKIBModel(exceptionupload::ContactInfo& record) const;
  void initWithKIBModel(const exceptionupload::ContactInfo& record);
};

struct NSAppInfo {
  OptionalText processName;
  OptionalText cpuArchVersion;
  OptionalText processUUID;
  OptionalText processBaseAddr;

  void createKIBModel(exceptionupload::AppInfo& record) const;
  void initWithKIBModel(const exceptionupload::AppInfo& record);
};

inline constexpr char kCrashAttachmentType = 11;
inline constexpr const char* kCrashLogFileName = "crash.log";
inline constexpr const char* kCrashAttachLogFileName = "crash_attach.log";
inline constexpr const char* kCrashTimesFileName = "crash_times.log";

class NSExpUpload : public AnalyticsPersistObject {
 public:
  NSExpUpload() { setType(AnaPersistTypeExpUpload); }

  OptionalText exceptionType, excepitonAddress, hash, threadName, callStack, causedBy, memo, appName, appArch,
      appUUID, appBaseAddr, crashType, attachBuildStr;
  int64_t cashTime = 0;
  std::vector<NSExpAttachment> attachmentList;
  std::vector<NSAppInfo> appInfoList;
  std::optional<NSRunInfo> runInfo;
  std::optional<NSContactInfo> contactInfo;
  std::optional<NSMobileInfo> mobileInfo;

  void createKIBModel(exceptionupload::ExceptionUpload& record) const;
  void initWithKIBModel(const exceptionupload::ExceptionUpload& record);

  // The attachment of that file name, or nothing.
  NSExpAttachment* attachmentNamed(const std::string& fileName);

  // AnalyticsPersistEncoding. setEncodeData lets the decode exception through to the store.
  std::optional<platform::Data> encodeData() const override;
  bool setEncodeData(platform::ByteView data) override;
};

using NSExpUploads = std::vector<std::shared_ptr<NSExpUpload>>;

class NSExceptionUploadPackage : public AnaNSObjTransToVsxBufferProtocol {
 public:
  // Replaces the list with the reports among the objects, in order; nothing or an empty list
  // leaves it as it is.
  void addPkgElements(const AnalyticsPersistObjects& objects);
  void createKIBModel(std::vector<exceptionupload::ExceptionUpload>& records) const;
  bool setDataToBuffer(common::OutStream& out) const override;

  NSExpUploads list;
};
