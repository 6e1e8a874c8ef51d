#pragma once
// "analytics/upload": the analytics SDK's posted envelopes. The request is read as the SDK's
// server reads it (the kib packet, the request record under "detail", its body deciphered and
// decompressed) and answered with a reply record of result 0 that carries the client's address
// and the server's time, and no body: no strategy is handed out here. A request that does not
// read is refused with 400 and the reason.
//
// Any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "service/service_answer.hpp"

ServiceAnswer answerAnalyticsUpload(const std::vector<uint8_t>& body, const std::string& clientAddress,
                                    int64_t unixMilliseconds);
