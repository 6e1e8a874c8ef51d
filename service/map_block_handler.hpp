#pragma once
// Map blocks: "mobile_map?df=1&idx=<city index>&lv=<data level>&bn=<block number>" on the vector
// map server. The answer is the block packet the app's map data manager stores: a 32-byte
// header closed by four check bytes, then the compressed payload exactly as the city file holds
// it, to be written at the same file offset.
#include "service/service_answer.hpp"
#include "service/service_map_data.hpp"
#include "service/service_request.hpp"

ServiceAnswer answerMapBlock(const ServiceMapData& data, const ServiceRequest& request);
