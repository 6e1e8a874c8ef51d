#pragma once
// The cloud storage's CGI requests (family "Sabrin_"): lists, deletions, key-value records, and
// the uploads and downloads that move the file bytes through the transfer server after the API
// call answers with a transfer ticket. Their URL is the graph host's "sabrin/" followed by the
// derived path.
//
// Transfers: an upload goes in chunks of 524,288 bytes, each a 16-byte transfer head, a 340-byte
// upload head and the chunk, POSTed to "http://<host>/ftn_handler"; the server's answer asks for
// the next chunk, the same chunk again, or says the file is complete. A download is one POST to
// "http://<host>:<port>/ftn_handler/<encrypted url>/" with the ticket as a cookie. Answers are
// read only within their bounds: a short or malformed one ends the request with code 7.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "openplatform/api/open_platform_servers.hpp"
#include "openplatform/api/pz_api_request.hpp"
#include "openplatform/http/corvath_request.hpp"

class Sabrin_BaseRequest : public PZAPIRequest {
 public:
  static constexpr std::string_view kClassName = "Sabrin_BaseRequest";
  using Super = PZAPIRequest;
  using PZAPIRequest::PZAPIRequest;
  static std::string APIBaseURL() { return openPlatformURL(kOpenPlatformGraphServerSetting, "sabrin"); }
};

inline constexpr uint32_t kSabrinChunkBytes = 524288;
inline constexpr uint8_t kSabrinTransferMagic[4] = {0xAB, 0xCD, 0x98, 0x76};

// The hexadecimal text as bytes: upper-cased, spaces removed; nothing for an odd length or a
// character other than 0-9 and A-F.
std::optional<platform::Data> hexStringToData(std::string_view text);

class Sabrin_upload_photo_GET : public Sabrin_BaseRequest, public CorvathRequestDelegate {
 public:
  static constexpr std::string_view kClassName = "Sabrin_upload_photo_GET";
  using Super = Sabrin_BaseRequest;
  using Sabrin_BaseRequest::Sabrin_BaseRequest;
  ~Sabrin_upload_photo_GET() override;

  PZ_TEXT_PARAM(sha)
  PZ_TEXT_PARAM(md5)
  PZ_TEXT_PARAM(size)
  PZ_TEXT_PARAM(name)
  PZ_TEXT_PARAM(upload_type)
  const platform::Data& paramUploadData() const { return uploadData_; }
  void setParamUploadData(platform::Data data) { uploadData_ = std::move(data); }

  void apiBaseDidResponse(APIBase* api, APIResponse response) override;
  bool uploadData(const platform::Value& uploadInformation);

  bool respondsTo(CorvathRequestMessage message) const override;
  void requestDidFailWithError(CorvathRequest& request, const platform::Error& error) override;
  void requestDidLoadRawResponse(CorvathRequest& request, platform::ByteView raw) override;

  // The body of one upload request (transfer head, upload head, chunk).
  static platform::Data uploadBody(platform::ByteView ticket, platform::ByteView sha1, uint32_t fileLength,
                                   uint32_t offset, platform::ByteView chunk);
  uint32_t rangeLocation() const { return location_; }
  uint32_t rangeLength() const { return length_; }

 private:
  void finish(APIResponse response);

  platform::Data uploadData_;
  std::shared_ptr<CorvathRequest> transfer_;
  platform::Value uploadInformation_;
  uint32_t location_ = 0;
  uint32_t length_ = 0;
};

class Sabrin_upload_video_GET : public Sabrin_upload_photo_GET {
 public:
  static constexpr std::string_view kClassName = "Sabrin_upload_video_GET";
  using Super = Sabrin_upload_photo_GET;
  using Sabrin_upload_photo_GET::Sabrin_upload_photo_GET;
};

class Sabrin_upload_music_GET : public Sabrin_upload_photo_GET {
 public:
  static constexpr std::string_view kClassName = "Sabrin_upload_music_GET";
  using Super = Sabrin_upload_photo_GET;
  using Sabrin_upload_photo_GET::Sabrin_upload_photo_GET;
};

class Sabrin_download_photo_GET : public Sabrin_BaseRequest, public CorvathRequestDelegate {
 public:
  static constexpr std::string_view kClassName = "Sabrin_download_photo_GET";
  using Super = Sabrin_BaseRequest;
  using Sabrin_BaseRequest::Sabrin_BaseRequest;
  ~Sabrin_download_photo_GET() override;
  PZ_TEXT_PARAM(file_id)

  void apiBaseDidResponse(APIBase* api, APIResponse response) override;
  bool respondsTo(CorvathRequestMessage message) const override;
  void requestDidFailWithError(CorvathRequest& request, const platform::Error& error) override;
  void requestDidLoadRawResponse(CorvathRequest& request, platform::ByteView raw) override;

 private:
  void finish(APIResponse response);
  std::shared_ptr<CorvathRequest> transfer_;
};

class Sabrin_get_photo_thumb_GET : public Sabrin_download_photo_GET {
 public:
  static constexpr std::string_view kClassName = "Sabrin_get_photo_thumb_GET";
  using Super = Sabrin_download_photo_GET;
  using Sabrin_download_photo_GET::Sabrin_download_photo_GET;
  PZ_TEXT_PARAM(thumb)
};

#define SABRIN_REQUEST(Name, Base)                          \
  class Name : public Base {                                \
   public:                                                  \
    static constexpr std::string_view kClassName = #Name;   \
    using Super = Base;                                     \
    using Base::Base;                                       \
  };

SABRIN_REQUEST(Sabrin_download_video_GET, Sabrin_download_photo_GET)
SABRIN_REQUEST(Sabrin_download_music_GET, Sabrin_download_photo_GET)

class Sabrin_get_photo_list_GET : public Sabrin_BaseRequest {
 public:
  static constexpr std::string_view kClassName = "Sabrin_get_photo_list_GET";
  using Super = Sabrin_BaseRequest;
  using Sabrin_BaseRequest::Sabrin_BaseRequest;
  PZ_TEXT_PARAM(offset)
  PZ_TEXT_PARAM(number)
};
SABRIN_REQUEST(Sabrin_get_video_list_GET, Sabrin_get_photo_list_GET)
SABRIN_REQUEST(Sabrin_get_music_list_GET, Sabrin_get_photo_list_GET)

class Sabrin_delete_photo_GET : public Sabrin_BaseRequest {
 public:
  static constexpr std::string_view kClassName = "Sabrin_delete_photo_GET";
  using Super = Sabrin_BaseRequest;
  using Sabrin_BaseRequest::Sabrin_BaseRequest;
  PZ_TEXT_PARAM(file_id)
};
SABRIN_REQUEST(Sabrin_delete_video_GET, Sabrin_delete_photo_GET)
SABRIN_REQUEST(Sabrin_delete_music_GET, Sabrin_delete_photo_GET)

class Sabrin_check_record_GET : public Sabrin_BaseRequest {
 public:
  static constexpr std::string_view kClassName = "Sabrin_check_record_GET";
  using Super = Sabrin_BaseRequest;
  using Sabrin_BaseRequest::Sabrin_BaseRequest;
  PZ_TEXT_PARAM(key)
};
SABRIN_REQUEST(Sabrin_delete_record_GET, Sabrin_check_record_GET)
SABRIN_REQUEST(Sabrin_get_record_GET, Sabrin_check_record_GET)

class Sabrin_create_record_POST : public Sabrin_BaseRequest {
 public:
  static constexpr std::string_view kClassName = "Sabrin_create_record_POST";
  using Super = Sabrin_BaseRequest;
  using Sabrin_BaseRequest::Sabrin_BaseRequest;
  PZ_TEXT_PARAM(key)
  PZ_DATA_PARAM(value)
};
SABRIN_REQUEST(Sabrin_modify_record_POST, Sabrin_create_record_POST)
SABRIN_REQUEST(Sabrin_query_all_record_GET, Sabrin_BaseRequest)

#undef SABRIN_REQUEST
