// Arbitrary bodies posted to the open API's form reader and the cloud-storage transfer server:
// both answer (an error for anything malformed) without reading past what they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "service/open_api_service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> body(data, data + size);
  (void)OpenApiForm::fromBody(body);
  static OpenApiService service{loginservice::LoginAccounts(), "127.0.0.1:1"};
  for (const char* target : {"/ftn_handler", "/ftn_handler/abc/", "/t/add_t", "/oauth2.0/token"}) {
    const auto answer = service.answerPost(*ServiceRequest::parse(target), body, 1797207300);
    if (answer.status == 200 && answer.body.empty()) std::abort();
  }
  return 0;
}
