/*
 * Converts a launch summary to and from its stored bytes in two steps: AnaSummaryInfo to the
 * tagged record, and the record to bytes. The tags 0 to 3 must stay the same in readFrom and
 * writeTo, or records already stored would be misread.
 */
#include "analytics/crash/ana_summary_info.hpp"

namespace userinfo {

void SummaryInfo::readFrom(common::InStream& in) {
  // Clears what an earlier read left, since the optional fields may be missing from the input.
  resetDefautlt();
  in.read(startTime, 0, true);
  in.read(startType, 1, true);
  in.read(vop, 2, false);
  in.read(proc, 3, false);
}

void SummaryInfo::writeTo(common::OutStream& out) const {
  out.write(startTime, 0);
  out.write(startType, 1);
  out.write(vop, 2);
  out.write(proc, 3);
}

}  // namespace userinfo

void AnaSummaryInfo::createKIBModel(userinfo::SummaryInfo& record) const {
  record.startTime = startTime;
  record.startType = static_cast<char>(startType);
  // An absent text leaves the record's empty default, and initWithKIBModel brings it back as a
  // present but empty string.
  if (vop) record.vop = *vop;
  if (proc) record.proc = *proc;
}

void AnaSummaryInfo::initWithKIBModel(const userinfo::SummaryInfo& record) {
  startTime = record.startTime;
  startType = record.startType;
  vop = record.vop;
  proc = record.proc;
}

std::optional<platform::Data> AnaSummaryInfo::encodeData() const {
  userinfo::SummaryInfo record;
  createKIBModel(record);
  common::OutStream out;
  record.writeTo(out);
  const auto bytes = out.release();
  return platform::Data(bytes.begin(), bytes.end());
}

bool AnaSummaryInfo::setEncodeData(platform::ByteView data) {
  userinfo::SummaryInfo record;
  common::InStream in(reinterpret_cast<const char*>(data.data()), data.size());
  record.readFrom(in);
  initWithKIBModel(record);
  return true;
}
