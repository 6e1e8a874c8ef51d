#pragma once
// The open platform's cloud storage: per account, files of three kinds (photo, video, music) and
// small key-value records, in memory and bounded. An upload is announced by the API
// ("sabrin/upload_photo?sha=…&size=…&name=…"), which answers a transfer ticket; the bytes then
// come in chunks to "ftn_handler" in the transfer server's binary format (see
// openplatform/api/sabrin_requests.hpp), each checked against the ticket, the file's length and,
// at the end, its SHA-1. A download is announced the same way and fetched once from
// "ftn_handler/<encrypted url>/". Malformed chunks are refused with an error code in the
// transfer head, never a crash or a stored partial file.
//
// Any thread (under its mutex).
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "service/open_api_form.hpp"
#include "service/service_answer.hpp"

class CloudStorageService {
 public:
  static constexpr size_t kMaximumFileBytes = 32u << 20;
  static constexpr size_t kMaximumAccountBytes = 64u << 20;
  static constexpr size_t kMaximumFiles = 200;
  static constexpr size_t kMaximumRecords = 200;
  static constexpr size_t kMaximumRecordBytes = 64u << 10;
  static constexpr size_t kMaximumPending = 64;
  static constexpr size_t kMaximumAccounts = 1024;
  // Transfer-head error codes of the stand-in.
  static constexpr uint32_t kTransferMalformed = 1;
  static constexpr uint32_t kTransferUnknownTicket = 2;
  static constexpr uint32_t kTransferChecksumMismatch = 3;
  static constexpr uint32_t kTransferOverQuota = 4;

  explicit CloudStorageService(std::string transferHost) : transferHost_(std::move(transferHost)) {}

  static bool handlesTransferPath(std::string_view path) { return path == "ftn_handler" || path.starts_with("ftn_handler/"); }

  // `api` is the path below "sabrin/"; the caller has checked the session of `openid`.
  ServiceAnswer answerApi(const std::string& api, const OpenApiForm& form, const std::string& openid, int64_t now);
  ServiceAnswer answerTransfer(const std::string& path, const std::vector<uint8_t>& body);

 private:
  struct File {
    std::string fileId;
    std::string kind;
    std::string name;
    std::string sha;
    std::string md5;
    std::vector<uint8_t> bytes;
    int64_t time = 0;
  };
  struct Account {
    std::vector<File> files;
    std::map<std::string, std::vector<uint8_t>> records;
    size_t bytes = 0;
  };
  struct PendingUpload {
    std::vector<uint8_t> ticket;
    std::string openid, kind, fileId, name, sha, md5;
    uint32_t size = 0;
    std::vector<uint8_t> received;
    int64_t time = 0;
  };
  struct PendingDownload {
    std::string encryptedURL;
    std::string openid;
    std::string fileId;
  };

  Account* accountFor(const std::string& openid);
  ServiceAnswer answerUploadChunk(const std::vector<uint8_t>& body);
  ServiceAnswer answerDownload(const std::string& encryptedURL);

  std::string transferHost_;
  std::mutex mutex_;
  std::map<std::string, Account> accounts_;
  std::deque<PendingUpload> uploads_;
  std::deque<PendingDownload> downloads_;
};
