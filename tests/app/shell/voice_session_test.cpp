// A headless session of voice search on the main screen against the real vurnmap-service: the
// search bar's voice button opens the dialog, which records the sample "科学大道" from its WAV
// file, moves its volume bar, shows its spinner once the end of speech was found, and hands the
// recognised text to the bar; picking it runs the place search. The flow is checked by what the
// frames showed; the speak layout's picture by colours at points.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/net/network_reachability.hpp"
#include "platform/ui/label.hpp"
#include "tests/app/shell/search_session.hpp"
#include "voice/dialog/gv_voice_alert_view.hpp"
#include "voice/dialog/voice_search_presenter.hpp"
#include "voice/microphone_source.hpp"
#include "voice/speech_settings.hpp"

using namespace platform;

namespace {

// The speech server's address from the service's settings file.
std::string speechAddress(const std::filesystem::path& settingsFile) {
  std::ifstream in(settingsFile);
  const std::string prefix = "VURN_SETTING_" + std::string(kSpeechServerSetting) + "=";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

// What the frames showed of the dialog.
struct VoiceSessionSeen {
  std::set<int> uiStates;
  std::set<std::string> titles;
  float mostProgress = 0;
  bool spinnerAnimating = false;
  bool dialogShown = false;
};

std::shared_ptr<GVVoiceAlertView> currentDialog() {
  const auto input = KXVoiceInput::activeInstance();
  return input ? std::dynamic_pointer_cast<GVVoiceAlertView>(input->delegate()) : nullptr;
}

// The speech server and the microphone's sample set up for the dialog; after each settled frame
// the session notes what the dialog shows.
class VoiceSession : public shelltest::SearchSessionTest {
 protected:
  std::vector<std::string> serviceOptions() override { return {"--settings-env", settingsFile().string()}; }
  void beforeLaunch() override {
    const std::string speech = speechAddress(settingsFile());
    ASSERT_FALSE(speech.empty());
    const std::string configured = Settings::shared().string(kSpeechServerSetting);
    Settings::shared().setOverrideForTesting(kSpeechServerSetting, Value(speech));
    NetworkReachability::setForcedStatus(ReachableViaWiFi);
    setMicrophoneSource(AudioInputSource::fromFile(std::string(VURN_SOURCE_DIR) + "/resources/map/speech/kexuedadao.wav"));
    plugVoiceSearch();
    session->atEnd([configured] {
      // The last dialog keeps the voice input; it goes with the voice input itself.
      if (auto input = KXVoiceInput::activeInstance()) input->setDelegate(nullptr);
      POISearchController::setVoiceSearchPresenter(nullptr);
      setMicrophoneSource(AudioInputSource::device());
      NetworkReachability::setForcedStatus(std::nullopt);
      // The configured address goes back as it was read.
      Settings::shared().setOverrideForTesting(kSpeechServerSetting, Value(configured));
    });
  }
  // The server's answer to the last packet and the searches get real time to arrive.
  bool answersUnderWay() override {
    const auto input = KXVoiceInput::activeInstance();
    const bool recognising = input && input->getState() == KXVoiceInputRecognising;
    return recognising || SearchSessionTest::answersUnderWay();
  }
  void sampleFrame(BaseViewController&) override {
    const auto dialog = currentDialog();
    if (!dialog || !dialog->superview()) return;
    seen.dialogShown = true;
    seen.uiStates.insert(dialog->uiState());
    if (dialog->progressView() && dialog->progressView()->superview()) {
      seen.mostProgress = std::max(seen.mostProgress, dialog->progressView()->progress());
    }
    for (const auto& view : dialog->subviews()) {
      if (auto label = std::dynamic_pointer_cast<Label>(view)) seen.titles.insert(label->text());
      if (auto spinner = std::dynamic_pointer_cast<ActivityIndicatorView>(view)) {
        seen.spinnerAnimating = seen.spinnerAnimating || spinner->isAnimating();
      }
    }
  }
  std::filesystem::path settingsFile() const { return session->sandbox.root() / "service-settings.env"; }

  VoiceSessionSeen seen;
};

// The colour of one window point of a snapshot.
std::array<int, 3> colourAt(const Image& image, double x, double y) {
  const double scale = image.pixelWidth() / 320.0;
  const Data pixels = image.rgbaPixels(true);
  const size_t i = (size_t(y * scale) * image.pixelWidth() + size_t(x * scale)) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

TEST_F(VoiceSession, TheRecognisedTextReachesTheSearchBarAndItsSearchRuns) {
  ASSERT_EQ(play("1.0 tap 245 37\n"           // the voice button "语音"
                 "2.5 snapshot speak.png\n"
                 "7.0 snapshot recognised.png\n"
                 "7.5 tap 120 76\n"           // the recognised row
                 "11.0 snapshot search.png\n"),
            0);
  EXPECT_TRUE(seen.dialogShown);
  EXPECT_TRUE(seen.titles.count("请说话"));
  EXPECT_TRUE(seen.uiStates.count(GVVoiceUISpeak));
  EXPECT_GT(seen.mostProgress, 0.0f) << "the volume bar moved";
  EXPECT_TRUE(seen.uiStates.count(GVVoiceUIRecognising)) << "the end of speech brought the spinner";
  EXPECT_TRUE(seen.titles.count("正在识别"));
  EXPECT_TRUE(seen.spinnerAnimating);
  EXPECT_FALSE(seen.uiStates.count(GVVoiceUITimeout)) << "no error on the way";
  const auto dialog = currentDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->superview(), nullptr) << "the dialog hid with the result";

  auto& manager = *POISearchDataManager::defaultManager();
  EXPECT_EQ(manager.userQueryKeyword().value_or(""), "科学大道") << "the search ran for the recognised text";
  EXPECT_EQ(bar().searchBar()->text(), "科学大道");

  const auto speak = shot("speak.png");
  ASSERT_TRUE(speak);
  // The dialog is centred: its panel is light, the microphone and the bar's fill are blue.
  const auto panel = colourAt(*speak, 160, 200);
  EXPECT_GT(panel[0], 230) << "the panel";
  const auto microphone = colourAt(*speak, 160, 248);
  EXPECT_LT(microphone[0], 60);
  EXPECT_GT(microphone[2], 200) << "the microphone";
}

}  // namespace
