/*
 * Turns the outcome of an API call into a keyed dictionary and rebuilds it from one. The three
 * numbers are written in any case, a text only when it is not empty and the JSON only when it is a
 * dictionary.
 */
#include "openplatform/http/api_response.hpp"

platform::Value APIResponse::archive() const {
  platform::Value archived = platform::Value::dictionary({
      {"detailRetCode", detailRetCode},
      {"retCode", retCode},
      {"seq", seq},
  });
  if (!errorMsg.empty()) archived.set("errorMsg", errorMsg);
  if (jsonResponse.isDictionary()) archived.set("jsonResponse", jsonResponse);
  if (!message.empty()) archived.set("message", message);
  return archived;
}

APIResponse APIResponse::unarchive(const platform::Value& archived) {
  APIResponse response;
  response.detailRetCode = int32_t(archived["detailRetCode"].asInt());
  response.retCode = int32_t(archived["retCode"].asInt());
  response.seq = int32_t(archived["seq"].asInt());
  response.errorMsg = archived["errorMsg"].asString();
  // Any other kind leaves jsonResponse at its default, which keeps the field's rule.
  if (archived["jsonResponse"].isDictionary()) response.jsonResponse = archived["jsonResponse"];
  response.message = archived["message"].asString();
  return response;
}
