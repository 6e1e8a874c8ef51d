#pragma once
// The taxi protocol's records in the tagged binary format: ten requests, ten replies and their
// inner records. Every field is written, always, in tag order; reading resets the record and
// then reads every field as optional, so a field the bytes lack keeps its reset value.
//
// The app encodes requests and decodes replies; the local taxi server does the reverse, so
// every record can do both. Plain values; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/serialization/rul.hpp"

namespace taxi {

using Input = rul::VsxInputStream<rul::BufferReader>;
using Output = rul::VsxOutputStream<rul::BufferWriter>;

// ---- requests ----

struct UserLoginRequest : rul::VsxStructBase {
  std::string strPhoneNum;  // 0
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct VerifyUserRequest : rul::VsxStructBase {
  std::string strPhoneNum;    // 0
  std::string strVerifyCode;  // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetNearbyTaxiInfoRequest : rul::VsxStructBase {
  float fLongitude = 0;   // 0, degrees
  float fLatitude = 0;    // 1, degrees
  std::string strPhoneNum;  // 2, empty when none is verified
  uint32_t uReserved = 0;   // 3, always 0 from the app
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

enum TaxiOrderType : int { TaxiOrderTypeText = 1, TaxiOrderTypeVoice = 2 };

struct SubmitOrderRequest : rul::VsxStructBase {
  float fLongitude = 0;       // 0
  float fLatitude = 0;        // 1
  int iOrderType = 0;         // 2, TaxiOrderType
  std::string strStart;       // 3
  std::string strEnd;         // 4, empty for a voice order
  std::string strPhoneNum;    // 5
  int iPrice = 0;             // 6, tip in yuan
  std::vector<char> vVoiceData;  // 7, AMR-NB; empty for a text order
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetReplyRequest : rul::VsxStructBase {
  std::string strPhoneNum;  // 0
  std::string strOrderId;   // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetRealTimeTaxiInfoRequest : rul::VsxStructBase {
  std::string strOrderId;  // 0
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct SetOrderResultRequest : rul::VsxStructBase {
  std::string strOrderId;  // 0
  int iState = 0;          // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetHistoryInfoRequest : rul::VsxStructBase {
  std::string strPhoneNum;  // 0
  char cType = 0;           // 1
  std::string strBeginId;   // 2
  long long lBeginTime = 0;  // 3, milliseconds since 1970
  std::string strLastId;    // 4
  long long lLastTime = 0;  // 5, milliseconds since 1970
  int iNumber = 0;          // 6
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct DeleteHistoryRecRequest : rul::VsxStructBase {
  std::string strPhoneNum;  // 0
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct CheckValidCityRequest : rul::VsxStructBase {
  std::string strCityId;    // 0
  std::string strCityName;  // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

// ---- inner records of replies ----

struct TaxiInfo : rul::VsxStructBase {
  float fLongitude = 0;            // 0
  float fLatitude = 0;             // 1
  std::string strDriverName;       // 2
  std::string strTaxiNo;           // 3
  std::string strTaxiCompany;      // 4
  std::string strDriverPhotoUrl;   // 5
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct SubmitOrderResult : rul::VsxStructBase {
  int iPushNum = 0;        // 0
  std::string strOrderId;  // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct RealTimeTaxiInfo : rul::VsxStructBase {
  float fLng = 0;      // 0
  float fLat = 0;      // 1
  int iIsArrived = 0;  // 2
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct HistoryInfo : rul::VsxStructBase {
  std::string strSourceType;      // 0
  std::string strOrderId;         // 1
  float fLongitude = 0;           // 2
  float fLatitude = 0;            // 3
  std::string strDriverName;      // 4
  std::string strTaxiNo;          // 5
  std::string strTaxiCompany;     // 6
  std::string strPhoneNum;        // 7, the driver's phone
  std::string strDriverPhotoUrl;  // 8
  long long lCreateTime = 0;      // 9, milliseconds since 1970
  std::string strRouteStart;      // 10
  std::string strRouteEnd;        // 11
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

// ---- replies: an Int32 at tag 0 (iErrNo, or the open flag of the city check), text at tag 1 ----

struct ResultReply : rul::VsxStructBase {
  int iErrNo = 0;          // 0
  std::string strErrMsg;   // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};
struct UserLoginResponse : ResultReply {};
struct VerifyUserResponse : ResultReply {};
struct SetOrderResultResponse : ResultReply {};
struct DeleteHistoryRecResponse : ResultReply {};

struct CheckValidCityResponse : rul::VsxStructBase {
  int iOpenFlag = 0;       // 0: 1 when the service is open in the city
  std::string strErrMsg;   // 1
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct NearbyTaxiInfoResponse : ResultReply {
  std::vector<TaxiInfo> vTaxiInfoList;  // 2
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct SubmitOrderResponse : ResultReply {
  SubmitOrderResult stResult;  // 2
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct GetReplyResponse : rul::VsxStructBase {
  int iErrNo = 0;                  // 0
  std::string strErrMsg;           // 1
  int iOrderState = 0;             // 2: 1 when a driver accepted
  std::string strSourceType;       // 3
  std::string strOrderId;          // 4
  float fLng = 0;                  // 5
  float fLat = 0;                  // 6
  std::string strDriveName;        // 7
  std::string strTaxiNo;           // 8
  std::string strTaxiCompany;      // 9
  std::string strDriverPhoneNum;   // 10
  std::string strDriverPhotoUrl;   // 11
  std::string strDriveOrderNum;    // 12
  std::string strDrivePraiseNum;   // 13
  void resetDefautlt();
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

struct RealTimeTaxiInfoResponse : ResultReply {
  RealTimeTaxiInfo stTaxiInfo;  // 2
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

// The reply of CMD_GET_HISTORY_INFO and the whole content of "taxihistory.dat".
struct GetHistoryInfoResponse : ResultReply {
  std::vector<HistoryInfo> vHistoryInfoList;  // 2
  void readFrom(Input& in);
  void writeTo(Output& out) const;
};

}  // namespace taxi
