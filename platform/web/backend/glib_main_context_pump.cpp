// GLib's default main context, driven from the main run loop: WebKit attaches to it, and running
// it on the UI thread keeps every engine call on one thread without locks or a second loop.
#include <glib.h>

#include <vector>

#include "platform/web/backend/wpe_web_engine.hpp"

namespace platform::web_backend {
namespace {

class GLibMainContextPump final : public PollParticipant {
 public:
  GLibMainContextPump() : context_(g_main_context_default()) { g_main_context_acquire(context_); }

  int preparePoll(std::vector<pollfd>& fds) override {
    g_main_context_prepare(context_, &priority_);
    gint timeout = -1;
    gint needed = g_main_context_query(context_, priority_, &timeout, gfds_.data(), static_cast<gint>(gfds_.size()));
    if (needed > static_cast<gint>(gfds_.size())) {
      gfds_.resize(needed);
      needed = g_main_context_query(context_, priority_, &timeout, gfds_.data(), needed);
    }
    count_ = needed;
    for (gint i = 0; i < count_; ++i) {
      fds.push_back(pollfd{gfds_[i].fd, static_cast<short>(gfds_[i].events), 0});
    }
    return timeout;
  }

  bool dispatchPoll(std::span<const pollfd> fds) override {
    for (gint i = 0; i < count_ && i < static_cast<gint>(fds.size()); ++i) {
      gfds_[i].revents = static_cast<gushort>(fds[i].revents);
    }
    if (!g_main_context_check(context_, priority_, gfds_.data(), count_)) return false;
    g_main_context_dispatch(context_);
    return true;
  }

 private:
  GMainContext* context_;
  gint priority_ = 0;
  std::vector<GPollFD> gfds_ = std::vector<GPollFD>(16);
  gint count_ = 0;
};

}  // namespace

void driveGLibFromMainRunLoop(WebEngineHost& host) {
  static bool driven = false;
  if (driven) return;
  driven = true;
  host.addPollParticipant(std::make_shared<GLibMainContextPump>());
}

}  // namespace platform::web_backend
