#pragma once
// What a handler answers: status, content type and body. A refused request carries an empty
// body and says why in `error` (logged, and sent in the "X-Service-Error" header): the app's
// clients of binary answers take an empty reply as no data, so an error is never mistaken for a
// block, a tile or a traffic reply.
//
// Plain values; any thread.
#include <cstdint>
#include <string>
#include <vector>

struct ServiceAnswer {
  int status = 200;
  std::string contentType;
  std::vector<uint8_t> body;
  std::string error;
  // The "Content-Encoding" field, for the few answers that declare one (an enciphered body).
  std::string contentEncoding{};
  // The "Location" field of a redirect.
  std::string location{};

  static ServiceAnswer ok(std::string contentType, std::vector<uint8_t> body) {
    return {200, std::move(contentType), std::move(body), {}};
  }
  // The request is malformed: a missing key, a bad number, a value out of range.
  static ServiceAnswer badRequest(std::string why) { return {400, {}, {}, std::move(why)}; }
  // Well formed, but the data hold nothing for it (an absent block, a city without traffic).
  static ServiceAnswer notFound(std::string why) { return {404, {}, {}, std::move(why)}; }
  // The data are damaged; the service goes on answering other requests.
  static ServiceAnswer dataError(std::string why) { return {500, {}, {}, std::move(why)}; }
};
