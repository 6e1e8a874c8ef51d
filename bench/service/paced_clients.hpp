#pragma once
// Kept-alive HTTP clients that each ask at a fixed pace, all driven by one thread (epoll and a
// timer), so that the measure is the server's latency and not the wake-ups of as many client
// threads as connections on the same cores. Client c asks for its requests at start + pace × c ÷
// clients + pace × i; an answer that comes after the next request's moment sends that request at
// once. The latency is from a request's send to its answer's last byte.
#include <chrono>
#include <string>
#include <vector>

namespace benchsupport {

struct PacedRun {
  std::vector<double> latenciesMs;  // one per request answered
  size_t failures = 0;              // answers other than 200, and requests a closed connection lost
  double seconds = 0;               // from the first request's moment to the last answer
};

// Runs `clients` connections to 127.0.0.1:`port`, `requestsPerClient` GETs each over `targets`
// (client c's i-th request asks for targets[(c × requestsPerClient + i) mod size]).
PacedRun runPacedClients(int port, const std::vector<std::string>& targets, int clients, int requestsPerClient,
                         std::chrono::microseconds pace);

}  // namespace benchsupport
