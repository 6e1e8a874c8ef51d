// Crash uploads (command 206) reach the crash store: each report a file, a body that is no list
// of reports refused with nothing kept, and only the newest reports kept past the bound.
#include <gtest/gtest.h>

#include "analytics/crash/ns_exp_upload.hpp"
#include "analytics/net/ana_kib_wrap_helper.hpp"
#include "platform/foundation/file_io.hpp"
#include "service/analytics_upload_handler.hpp"
#include "service/crash_report_store.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

// Goes through the same wrapper as a real upload but carries a bare string instead of reports, so
// a refusal must come from the payload and not from a malformed envelope.
class WrongBody : public AnaNSObjTransToVsxBufferProtocol {
 public:
  bool setDataToBuffer(common::OutStream& out) const override {
    out.write(std::string("not a list"), 0);
    return true;
  }
};

// Encodes a complete upload request under command 206, the way a client would post it. If encoding
// fails, the expectation records the error and an empty body is returned, so the caller goes on
// without touching a missing value.
std::vector<uint8_t> posted(std::shared_ptr<AnaNSObjTransToVsxBufferProtocol> body) {
  AnaKibWrapHelper wrapper;
  platform::Error error;
  auto request = NSRequestPackage::initWithData("app", "4.3.1", "corvath.mkx.analytics", "1.6.3", 206, std::move(body));
  auto bytes = wrapper.createReqData(*request, "detail", "upload", "access", -1, -1, "", &error);
  EXPECT_TRUE(bytes) << error.description;
  return bytes.value_or(platform::Data());
}

// Only the exception type is filled in, which is enough to tell reports apart. The list keeps the
// order of the arguments, and the first test relies on that.
std::shared_ptr<NSExceptionUploadPackage> reports(std::vector<std::string> types) {
  auto package = std::make_shared<NSExceptionUploadPackage>();
  for (auto& type : types) {
    auto report = std::make_shared<NSExpUpload>();
    report->exceptionType = type;
    package->list.push_back(report);
  }
  return package;
}

// Decodes the file as one single report, not as a list, so it also checks that an upload was split
// into separate records.
std::string typeOf(const std::filesystem::path& file) {
  const auto bytes = platform::readFile(file);
  EXPECT_TRUE(bytes.ok());
  exceptionupload::ExceptionUpload record;
  common::InStream in(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  record.readFrom(in);
  return record.exceptionType;
}

TEST(CrashReportStoreTest, EachUploadedReportIsKeptAndAWrongBodyKeepsNothing) {
  testsupport::TemporaryFolder folder;
  CrashReportStore store(folder.path());
  EXPECT_EQ(answerAnalyticsUpload(posted(reports({"SIGSEGV", "SIGABRT"})), "127.0.0.1", 1000, {}, &store).status, 200);
  const auto kept = store.reports();
  ASSERT_EQ(kept.size(), 2u);
  // Both reports came in one upload with the same time, 1000, so their listing has to follow their
  // order within the upload.
  EXPECT_EQ(typeOf(kept[0]), "SIGSEGV");
  EXPECT_EQ(typeOf(kept[1]), "SIGABRT");

  const ServiceAnswer refused = answerAnalyticsUpload(posted(std::make_shared<WrongBody>()), "127.0.0.1", 2000, {}, &store);
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.error.find("not a crash upload"), std::string::npos) << refused.error;
  EXPECT_EQ(store.reports().size(), 2u);
  // A service without a store takes no crash upload.
  EXPECT_EQ(answerAnalyticsUpload(posted(reports({"SIGBUS"})), "127.0.0.1", 3000).status, 404);
}

TEST(CrashReportStoreTest, PastTheBoundTheOldestReportsGo) {
  testsupport::TemporaryFolder folder;
  CrashReportStore store(folder.path());
  const size_t uploads = CrashReportStore::kMaximumReports + 5;
  for (size_t i = 0; i < uploads; ++i) {
    auto body = reports({"crash " + std::to_string(i)});
    common::OutStream out;
    // The store takes the bare payload, so this test serialises the body directly and skips the
    // request wrapper.
    body->setDataToBuffer(out);
    const auto bytes = out.release();
    // No error is expected even past the bound: a new report displaces an old one and is not
    // itself refused.
    ASSERT_EQ(store.store(platform::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                          1000 + static_cast<int64_t>(i)),
              std::nullopt);
  }
  const auto kept = store.reports();
  ASSERT_EQ(kept.size(), CrashReportStore::kMaximumReports);
  // Five uploads too many push out numbers 0 to 4, the ones with the earliest times, so number 5
  // is now the oldest.
  EXPECT_EQ(typeOf(kept.front()), "crash 5");
  EXPECT_EQ(typeOf(kept.back()), "crash " + std::to_string(uploads - 1));
}

}  // namespace
