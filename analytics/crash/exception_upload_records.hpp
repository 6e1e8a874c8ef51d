#pragma once
// The crash report's records in the SDK's copy of the tagged binary format: one report
// (ExceptionUpload, tags 0-20, every tag written, tag 11 always empty) with its attachments,
// device, run-time, contact and loaded-image blocks; and the body of the crash upload (command
// 206), which is a bare list of reports at tag 0. Values; any thread. Reading raises the copy's
// decode exception when a required tag is absent or the bytes are malformed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/net/common_packages.hpp"

namespace exceptionupload {

struct Attachment : analyticsrul::VsxStructBase {
  char type = 0;            // 0
  std::string fileName;     // 1, optional
  std::vector<char> data;   // 2

  static std::string_view className() { return "exceptionupload.Attachment"; }
  void resetDefautlt() { *this = Attachment(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const Attachment&) const = default;
};

struct MobileDetail : analyticsrul::VsxStructBase {
  std::string symbol;  // 0
  std::string other;   // 1, optional

  static std::string_view className() { return "exceptionupload.MobileDetail"; }
  void resetDefautlt() { *this = MobileDetail(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const MobileDetail&) const = default;
};

struct RunInfo : analyticsrul::VsxStructBase {
  float battery = 0;          // 0
  float cpu = 0;              // 1
  long long freeMem = 0;      // 2
  long long freeStorage = 0;  // 3
  long long freeSDCard = 0;   // 4

  static std::string_view className() { return "exceptionupload.RunInfo"; }
  void resetDefautlt() { *this = RunInfo(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const RunInfo&) const = default;
};

struct ContactInfo : analyticsrul::VsxStructBase {
  std::string all;      // 0
  std::string tel;      // 1
  std::string vop;      // 2
  std::string email;    // 3
  std::string comment;  // 4
  std::string other;    // 5, optional

  static std::string_view className() { return "exceptionupload.ContactInfo"; }
  void resetDefautlt() { *this = ContactInfo(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const ContactInfo&) const = default;
};

struct AppInfo : analyticsrul::VsxStructBase {
  std::string processName;     // 0
  std::string cpuArchVersion;  // 1
  std::string processUUID;     // 2
  std::string processBaseAddr; // 3

  static std::string_view className() { return "exceptionupload.AppInfo"; }
  void resetDefautlt() { *this = AppInfo(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const AppInfo&) const = default;
};

struct ExceptionUpload : analyticsrul::VsxStructBase {
  std::string exceptionType;           // 0
  std::string excepitonAddress;        // 1
  std::string hash;                    // 2
  long long cashTime = 0;              // 3
  std::vector<Attachment> attachmentList;  // 4
  std::string threadName;              // 5
  std::string callStack;               // 6
  std::string causedBy;                // 7
  MobileDetail mobileInfo;             // 8
  RunInfo runInfo;                     // 9
  ContactInfo contactInfo;             // 10
  std::string reserved;                // 11: always empty
  std::vector<AppInfo> appInfoList;    // 12
  long long count = 0;                 // 13
  std::string memo;                    // 14
  std::string appArch;                 // 15
  std::string appName;                 // 16
  std::string appUUID;                 // 17
  std::string crashType;               // 18
  std::string attachBuildStr;          // 19
  std::string appBaseAddr;             // 20

  static std::string_view className() { return "exceptionupload.ExceptionUpload"; }
  void resetDefautlt() { *this = ExceptionUpload(); }
  void readFrom(common::InStream& in);
  void writeTo(common::OutStream& out) const;
  bool operator==(const ExceptionUpload&) const = default;
};

// The body of command 206: the reports as one list field at tag 0, not wrapped in a struct.
void writeUploadBody(const std::vector<ExceptionUpload>& reports, common::OutStream& out);
std::vector<ExceptionUpload> readUploadBody(common::InStream& in);

}  // namespace exceptionupload
