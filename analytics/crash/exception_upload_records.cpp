/*
 * Moves the crash report's records to and from the tagged stream, one numbered tag for each field.
 * Each record's readFrom first resets the object, then reads its tags in ascending order, and
 * writeTo puts out the same fields under the same numbers. ExceptionUpload nests the smaller
 * records as fields and lists, so reading or writing one report covers the whole tree. The pairs
 * must change together: a field whose number or type differs between them no longer survives a
 * round trip.
 */
#include "analytics/crash/exception_upload_records.hpp"

namespace exceptionupload {

void Attachment::readFrom(common::InStream& in) {
  // Resetting first keeps an object that is read into twice from holding the earlier value of an
  // optional field that the new input lacks.
  resetDefautlt();
  in.read(type, 0, true);
  in.read(fileName, 1, false);
  in.read(data, 2, true);
}

void Attachment::writeTo(common::OutStream& out) const {
  out.write(type, 0);
  out.write(fileName, 1);
  out.write(data, 2);
}

void MobileDetail::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(symbol, 0, true);
  in.read(other, 1, false);
}

void MobileDetail::writeTo(common::OutStream& out) const {
  out.write(symbol, 0);
  out.write(other, 1);
}

// The enclosing report may leave this block out, since tag 9 is optional there, but a block that
// is present must carry all five values.
void RunInfo::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(battery, 0, true);
  in.read(cpu, 1, true);
  in.read(freeMem, 2, true);
  in.read(freeStorage, 3, true);
  in.read(freeSDCard, 4, true);
}

void RunInfo::writeTo(common::OutStream& out) const {
  out.write(battery, 0);
  out.write(cpu, 1);
  out.write(freeMem, 2);
  out.write(freeStorage, 3);
  out.write(freeSDCard, 4);
}

void ContactInfo::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(all, 0, true);
  in.read(tel, 1, true);
  in.read(vop, 2, true);
  in.read(email, 3, true);
  in.read(comment, 4, true);
  in.read(other, 5, false);
}

void ContactInfo::writeTo(common::OutStream& out) const {
  out.write(all, 0);
  out.write(tel, 1);
  out.write(vop, 2);
  out.write(email, 3);
  out.write(comment, 4);
  out.write(other, 5);
}

void AppInfo::readFrom(common::InStream& in) {
  resetDefautlt();
  in.read(processName, 0, false);
  in.read(cpuArchVersion, 1, false);
  in.read(processUUID, 2, false);
  in.read(processBaseAddr, 3, false);
}

void AppInfo::writeTo(common::OutStream& out) const {
  out.write(processName, 0);
  out.write(cpuArchVersion, 1);
  out.write(processUUID, 2);
  out.write(processBaseAddr, 3);
}

void ExceptionUpload::readFrom(common::InStream& in) {
  resetDefautlt();
  // Only tags 0, 3 and 4 are demanded of a report. The rest fall back to the defaults set by the
  // reset, so input with fewer tags still reads.
  in.read(exceptionType, 0, true);
  in.read(excepitonAddress, 1, false);
  in.read(hash, 2, false);
  in.read(cashTime, 3, true);
  in.read(attachmentList, 4, true);
  in.read(threadName, 5, false);
  in.read(callStack, 6, false);
  in.read(causedBy, 7, false);
  in.read(mobileInfo, 8, false);
  in.read(runInfo, 9, false);
  in.read(contactInfo, 10, false);
  in.read(reserved, 11, false);
  in.read(appInfoList, 12, false);
  in.read(count, 13, false);
  in.read(memo, 14, false);
  in.read(appArch, 15, false);
  in.read(appName, 16, false);
  in.read(appUUID, 17, false);
  in.read(crashType, 18, false);
  in.read(attachBuildStr, 19, false);
  in.read(appBaseAddr, 20, false);
}

void ExceptionUpload::writeTo(common::OutStream& out) const {
  out.write(exceptionType, 0);
  out.write(excepitonAddress, 1);
  out.write(hash, 2);
  out.write(cashTime, 3);
  out.write(attachmentList, 4);
  out.write(threadName, 5);
  out.write(callStack, 6);
  out.write(causedBy, 7);
  out.write(mobileInfo, 8);
  out.write(runInfo, 9);
  out.write(contactInfo, 10);
  out.write(reserved, 11);
  out.write(appInfoList, 12);
  out.write(count, 13);
  out.write(memo, 14);
  out.write(appArch, 15);
  out.write(appName, 16);
  out.write(appUUID, 17);
  out.write(crashType, 18);
  out.write(attachBuildStr, 19);
  out.write(appBaseAddr, 20);
}

void writeUploadBody(const std::vector<ExceptionUpload>& reports, common::OutStream& out) { out.write(reports, 0); }

// Tag 0 is required, so a body without the list field does not pass for an empty batch.
std::vector<ExceptionUpload> readUploadBody(common::InStream& in) {
  std::vector<ExceptionUpload> reports;
  in.read(reports, 0, true);
  return reports;
}

}  // namespace exceptionupload
