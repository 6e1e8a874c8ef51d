#pragma once
// Small socket helpers shared by the loopback test servers. Loopback only: every listening
// socket binds 127.0.0.1.
#include <cstdint>
#include <string>

namespace testsupport::detail {

// A non-blocking TCP socket listening on 127.0.0.1 at a free port; throws when it cannot.
int listenOnLoopback(uint16_t& port);
void setNonBlocking(int fd);
// An eventfd for waking a server thread.
int makeWakeDescriptor();
void signalWake(int fd);
void drainWake(int fd);
double steadySeconds();

}  // namespace testsupport::detail
