#pragma once
// Builds the taxi requests (a taxi record in a Package of protocol 10 with its PackageHead) and
// reads the taxi server's replies into TaxiResult dictionaries. Keeps no state: class operations
// only, callable from any thread (the screens call it on the main thread).
//
// Builders answer nothing (the phone's nil) when a required argument is missing: nullopt, or an
// empty text where the command needs one. Parsers accept any bytes and never fail: an empty,
// damaged or foreign reply is "iErrNo" -1, a reply to another command -2.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/data.hpp"
#include "taxi/protocol/taxi_cmd.hpp"
#include "taxi/protocol/taxi_result.hpp"

using OptionalText = std::optional<std::string>;

// The client fields of the head of login, verify, submit, get-reply and the two history
// requests (whose number the server answers about only to the device that verified it); nullopt
// travels as an empty text.
struct TaxiClientFields {
  OptionalText city;        // the city at the centre of the main map
  OptionalText platform;    // the hardware platform code
  OptionalText deviceId;    // the installation's identifier
  OptionalText appVersion;  // the bundle version
};

class TaxiProtocolEngine {
 public:
  using ClientFieldsSource = std::function<TaxiClientFields()>;
  // Who answers the client fields; read afresh for every request that carries them. By default
  // the device facts answer platform and identifier, the bundle the version, and nobody the city
  // until the taxi screens plug in the main map's. nullptr restores the default.
  static void setClientFieldsSource(ClientFieldsSource source);
  // What the device facts and the bundle answer (no city): the default source.
  static TaxiClientFields deviceClientFields();

  // Command 1 to 10 builders.
  static std::optional<platform::Data> getTaxiUserLoginRequestData(const OptionalText& phone);
  static std::optional<platform::Data> getTaxiVerifyUserRequestData(const OptionalText& phone,
                                                                    const OptionalText& verifyCode);
  static std::optional<platform::Data> getTaxiGetNearbyTaxiInfoRequestData(const OptionalText& phone,
                                                                           float longitude, float latitude);
  static std::optional<platform::Data> getTaxiSubmitTextOrderRequestData(float longitude, float latitude,
                                                                         const OptionalText& start,
                                                                         const OptionalText& end,
                                                                         const OptionalText& phone, int price);
  static std::optional<platform::Data> getTaxiSubmitVoiceOrderRequestData(
      float longitude, float latitude, const OptionalText& start, const OptionalText& phone, int price,
      const std::optional<platform::Data>& voice);
  static std::optional<platform::Data> getTaxiGetReplyRequestData(const OptionalText& phone,
                                                                  const OptionalText& orderId);
  static std::optional<platform::Data> getTaxiGetRealTimeTaxiInfoRequestData(const OptionalText& orderId);
  static std::optional<platform::Data> getTaxiSetOrderResultRequest(const OptionalText& orderId, int state);
  static std::optional<platform::Data> getTaxiGetHistoryInfoRequest(const OptionalText& phone, int type,
                                                                    const OptionalText& beginId,
                                                                    int64_t beginTime,
                                                                    const OptionalText& lastId,
                                                                    int64_t lastTime, int number);
  static std::optional<platform::Data> getTaxiDeleteHistoryRecRequest(const OptionalText& phone);
  static std::optional<platform::Data> getTaxiCheckValidCityRequest(const OptionalText& cityId,
                                                                    const OptionalText& cityName);

  // Parsers; an absent reply is an empty view.
  static TaxiResult parseTaxiUserLoginResponse(platform::ByteView reply);
  static TaxiResult parseTaxiVerifyUserResponse(platform::ByteView reply);
  static TaxiResult parseTaxiNearbyTaxiInfoResponse(platform::ByteView reply);
  static TaxiResult parseTaxiSubmitOrderResponse(platform::ByteView reply);
  static TaxiResult parseTaxiGetReplyResponse(platform::ByteView reply);
  static TaxiResult parseTaxiGetRealTimeTaxiInfoResponse(platform::ByteView reply);
  static TaxiResult parseTaxiSetOrderResultResponse(platform::ByteView reply);
  static TaxiResult parseTaxiGetHistoryInfoResponse(platform::ByteView reply);
  static TaxiResult parseTaxiDeleteHistoryRecResponse(platform::ByteView reply);
  static TaxiResult parseTaxiCheckValidCityResultResponse(platform::ByteView reply);

  // The history file's bytes and back (taxi_history_file.hpp keeps the file itself).
  static GVTaxiHistoryItemList getTaxiHistoryFromData(platform::ByteView data);
  static std::optional<platform::Data> writeTaxiHistoryToData(const std::optional<GVTaxiHistoryItemList>& items);
};
