// Routes arbitrary bytes as a launch URL: the introduction always goes first, every action comes
// after the other screens were closed, and what reaches the main screen is well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/urls/launch_url_router.hpp"
#include "core/coordinate_transformer.hpp"
#include "platform/foundation/log.hpp"

namespace {

// Gives each input to a fresh router and receiver and aborts as soon as a call comes at a wrong
// moment. CheckingReceiver keeps the state of one link in step, closed and acted, and its methods
// judge each call against what came before. The entry point then compares that state with the
// router's answer. Aborting, unlike assert, also works in builds that define NDEBUG.
void check(bool condition) {
  if (!condition) std::abort();
}

class CheckingReceiver : public LaunchURLReceiver {
 public:
  // Goes from 0 to 1 to 2; a repeated or swapped opening call finds the wrong number and aborts.
  int step = 0;
  bool closed = false;
  bool acted = false;
  void hideIntroduceView() override { check(step++ == 0); }
  void stopAutomaticLocating() override { check(step++ == 1); }
  void closeOtherUI() override {
    check(step >= 2 && !closed);
    closed = true;
  }
  void openStreetViewEntry(const StreetViewEntry& entry) override {
    acted = true;
    check(closed && !entry.panoramaId.empty());
    if (entry.place) checkPlace(*entry.place);
  }
  void showSharedPlace(const SharedPlace& place) override {
    acted = true;
    check(closed);
    checkPlace(place);
  }
  void searchRoute(const RouteEntry& entry, const RouteEnd&, const RouteEnd&) override {
    acted = true;
    check(closed && (entry.calculateRouteMode == "Car" || entry.calculateRouteMode == "Walk" ||
                     entry.calculateRouteMode == "Bus"));
  }
  void joinLocationShare(const std::string&) override {
    acted = true;
    check(closed);
  }
  void handleMessagingAppURL(const std::string&) override {
    acted = true;
    // Messaging, messenger and open-platform links must arrive with the other screens still open,
    // unlike places, routes and shares.
    check(!closed);
  }
  void handleBackFromMessenger() override {
    acted = true;
    check(!closed);
  }
  bool handleOpenPlatformURL(const std::string&) override {
    acted = true;
    check(!closed);
    return true;
  }

 private:
  static void checkPlace(const SharedPlace& place) {
    // The default makes a missing pointx fail the upper bound; a default of 0 might pass as a real
    // position.
    const int64_t x = place.content["pointx"].asInt(INT64_MAX);
    check(x >= CoordinateTransformer::longitudeToServerX(-180) && x <= CoordinateTransformer::longitudeToServerX(180));
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckingReceiver receiver;
  const bool taken = LaunchURLRouter(receiver).openURL(std::string_view(reinterpret_cast<const char*>(data), size));
  // Holds for refused links too: both opening calls are made whatever the bytes are.
  check(receiver.step == 2);
  // A refused link closes nothing and opens nothing.
  if (!taken) check(!receiver.closed && !receiver.acted);
  return 0;
}
