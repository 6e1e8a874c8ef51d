/*
 * Keeps the first stop signal in a flag for the main thread to poll, and later ends the process by
 * a signal.
 */
#include "platform/shell/stop_signals.hpp"

#include <csignal>
#include <cstdio>

namespace platform {
namespace {

volatile std::sig_atomic_t gReceived = 0;

void record(int signal) {
  // A SIGTERM after a SIGINT leaves SIGINT recorded.
  if (gReceived == 0) gReceived = signal;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void installStopSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = record;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

int receivedStopSignal() { return gReceived; }

void dieOfStopSignal(int signal) {
  // Death by a signal skips the flushing that a normal exit does.
  std::fflush(nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  std::raise(signal);
}

}  // namespace platform
