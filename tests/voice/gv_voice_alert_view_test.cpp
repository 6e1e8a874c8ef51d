// The voice-search dialog over the real voice input (pointed at a local speech server): its
// layouts and their statistics keys, the volume bar's steps, the records it hands over, and the
// one voice input that all dialogs share.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/run_loop.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/net/network_reachability.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/renderer.hpp"
#include "service/speech_listener.hpp"
#include "service/speech_service.hpp"
#include "tests/platform/ui/ui_test_support.hpp"
#include "tests/support/contrast.hpp"
#include "tests/support/temporary_folder.hpp"
#include "voice/dialog/gv_voice_alert_view.hpp"
#include "voice/microphone_source.hpp"
#include "voice/speech_settings.hpp"
#include "widgets/gv_user_action_statistics.hpp"

using namespace platform;

namespace {

// Two plain tests check the dialog's static conversions. The others use a fixture that gives the
// dialog a window, feeds the microphone from a WAV file and points the speech server setting at a
// listener on a free local port. Several of them cancel the real recording first and then call the
// dialog's voice input callbacks by hand, so that the test picks the answer and its moment.
// Records end up in a Receiver and statistics keys in a list, both owned by the fixture. The voice
// input, settings and microphone source are shared by the process, so TearDown has to put them
// back.
TEST(GVVoiceAlertViewValues, VolumeLevelsMapDownOntoTheBarsSteps) {
  // The last two cases pin the cap: level 30 gives the same 0.94 as level 6, so the bar stops
  // short of full there.
  const struct {
    int level;
    float progress;
  } cases[] = {{0, 0}, {1, 0.15f}, {3, 0.42f}, {6, 0.94f}, {30, 0.94f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(GVVoiceAlertView::progressForVolumeLevel(c.level), c.progress) << c.level;
}

TEST(GVVoiceAlertViewValues, RecordsAreNamedByTheTextsWithoutSpaces) {
  // Spaces go from the inside and from both ends, so " a b " becomes "ab". The first two texts end
  // up with the same name and both records stay: duplicates are not merged.
  const auto points = GVVoiceAlertView::pointsForTexts({"科学 大道", "科学大道", " a b "});
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0]->name(), "科学大道");
  EXPECT_EQ(points[1]->name(), "科学大道");
  EXPECT_EQ(points[2]->name(), "ab");
}

// Calls are counted apart from the names, so that a hand-over of an empty list would be noticed as
// well.
struct Receiver : GVVoiceAlertViewDelegate {
  std::vector<std::string> names;
  int calls = 0;
  void audioRecognizeFinished(const std::vector<std::shared_ptr<GVPointInfo>>& results) override {
    ++calls;
    for (const auto& point : results) names.push_back(point->name());
  }
};

class VoiceAlertView : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    host_ = makeWindow();
    // Forced, so that the outcome does not depend on the network of the machine running the test.
    NetworkReachability::setForcedStatus(ReachableViaWiFi);
    // Port 0 lets the system pick a free port. Binding comes before the setting below, whose
    // address contains the port that was picked.
    const int port = listener_.bind(0);
    ASSERT_GT(port, 0);
    listener_.start();
    speechServer_ = Settings::shared().string(kSpeechServerSetting);
    Settings::shared().setOverrideForTesting(kSpeechServerSetting, Value("http://127.0.0.1:" + std::to_string(port) + "/"));
    setMicrophoneSource(AudioInputSource::fromFile(std::filesystem::path(VURN_SERVICE_DATA_ROOT) / "speech/kexuedadao.wav"));
    // The counter captures the fixture, so TearDown has to clear it before the fixture is
    // destroyed.
    GVUserActionStatistics::setCounter([this](std::string_view key) { keys_.emplace_back(key); });
  }
  void TearDown() override {
    // The voice input keeps the newest dialog; dropping it (and its place on the screen)
    // releases the voice input.
    wait(1);
    if (auto input = KXVoiceInput::activeInstance()) input->setDelegate(nullptr);
    // This is a copy of the list, because removing a view changes the window's own list while the
    // loop runs.
    const auto shown = host_->subviews();
    for (const auto& view : shown) view->removeFromSuperview();
    host_.reset();
    wait(1);
    EXPECT_EQ(GVVoiceAlertView::engineCount(), 0);
    EXPECT_EQ(KXVoiceInput::activeInstance(), nullptr);
    // Sending threads may still be finishing. Running the main loop for up to 5 s lets them end
    // before the count is checked and before their server is stopped.
    RunLoop::main().runUntil([] { return DVXRecognizeSession::runningThreads() == 0; }, 5);
    EXPECT_EQ(DVXRecognizeSession::runningThreads(), 0);
    GVUserActionStatistics::setCounter(nullptr);
    listener_.stop();
    RunLoop::main().runUntilIdle();
    // A null override would read as an empty address in later tests: the value goes back.
    Settings::shared().setOverrideForTesting(kSpeechServerSetting, Value(speechServer_));
    setMicrophoneSource(AudioInputSource::device());
    NetworkReachability::setForcedStatus(std::nullopt);
    // The carry-over belongs to the class and not to one connection, so it would outlive this
    // test.
    DVXHttpProtocol::clearCarryOver();
    UiTest::TearDown();
  }

  // The delegate is set before the dialog is shown, because showing it already starts the
  // recording.
  std::shared_ptr<GVVoiceAlertView> shownDialog() {
    auto dialog = GVVoiceAlertView::initWithFrame(Rect(0, 0, 230, 216));
    dialog->setDelegate(receiver_);
    dialog->showInView(*host_);
    return dialog;
  }
  // Returns the text of the first label among the direct subviews, so it relies on the title
  // coming before other labels. Without a label it returns an empty string, which matches none of
  // the expected titles.
  static std::string title(GVVoiceAlertView& dialog) {
    for (const auto& view : dialog.subviews()) {
      if (auto label = std::dynamic_pointer_cast<Label>(view)) return label->text();
    }
    return {};
  }
  bool counted(std::string_view key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }

  SpeechService service_{std::filesystem::path(VURN_SERVICE_DATA_ROOT) / "speech", speechCipherKey(), speechClientSecret()};
  // The listener is built from the service and so is declared after it: members are built in this
  // order and destroyed in the reverse one.
  SpeechListener listener_{service_, nullptr};
  std::shared_ptr<Window> host_;
  std::shared_ptr<Receiver> receiver_ = std::make_shared<Receiver>();
  std::vector<std::string> keys_;
  std::string speechServer_;
};

TEST_F(VoiceAlertView, ShowingStartsRecordingInTheSpeakLayout) {
  auto dialog = shownDialog();
  EXPECT_EQ(dialog->uiState(), GVVoiceUISpeak);
  EXPECT_EQ(title(*dialog), "请说话");
  EXPECT_EQ(dialog->viewWithTag(GVVoiceAlertView::kTitleTag) != nullptr, true);
  ASSERT_TRUE(dialog->progressView());
  // The bar is centred in the 230 wide dialog: 17 + 196 + 17 = 230.
  EXPECT_EQ(dialog->progressView()->frame(), Rect(17, 138, 196, 10));
  EXPECT_EQ(KXVoiceInput::activeInstance()->getState(), KXVoiceInputRecording);
  dialog->handleCancelButton();
  // Cancel counts a different key in each layout: this one while speaking, I_SPE_C_R while
  // recognising and I_SPE_C_T after the time-out.
  EXPECT_TRUE(counted("I_SPE_C_S"));
  EXPECT_EQ(KXVoiceInput::activeInstance()->getState(), KXVoiceInputReady);
}

TEST_F(VoiceAlertView, AnEmptyResultShowsTheTimeOutLayoutAndRetryRecordsAgain) {
  auto dialog = shownDialog();
  dialog->handleCancelButton();  // the recording stops; the events below stand for its answer
  dialog->onVoiceInputResult({});
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(dialog->uiState(), GVVoiceUITimeout);
  EXPECT_EQ(title(*dialog), "录音超时");
  EXPECT_TRUE(counted("I_S_I_SPE_R"));
  // An empty result is treated as a time-out and not as a hand-over of zero records, so the
  // delegate is not called at all.
  EXPECT_EQ(receiver_->calls, 0);
  // Retry can record again because the cancel above left the voice input ready; it refuses to
  // start in other states.
  dialog->handleRetryButton();
  EXPECT_TRUE(counted("I_SPE_R"));
  EXPECT_EQ(dialog->uiState(), GVVoiceUISpeak);
  EXPECT_EQ(KXVoiceInput::activeInstance()->getState(), KXVoiceInputRecording) << "retry started the voice input";
  KXVoiceInput::activeInstance()->cancel();
}

TEST_F(VoiceAlertView, AnErrorShowsTheTimeOutLayoutHalfASecondLater) {
  auto dialog = shownDialog();
  KXVoiceInput::activeInstance()->cancel();
  dialog->onVoiceInputError(KXVoiceInputErrorRecognizing);
  // The two checks, at 0.4 s and 0.4 + 0.2 = 0.6 s, lie on either side of the half second.
  RunLoop::main().runFor(0.4);
  EXPECT_EQ(dialog->uiState(), GVVoiceUISpeak);
  RunLoop::main().runFor(0.2);
  EXPECT_EQ(dialog->uiState(), GVVoiceUITimeout);
  dialog->handleCancelButton();
  EXPECT_TRUE(counted("I_SPE_C_T"));
}

TEST_F(VoiceAlertView, CancelWhileRecognisingKeepsALateResultFromTheDelegate) {
  auto dialog = shownDialog();
  KXVoiceInput::activeInstance()->cancel();
  // Only the dialog is told of this change. The voice input itself was cancelled above, so no real
  // answer can get in the way.
  dialog->onVoiceInputStateChangedFromStateToState(KXVoiceInputRecording, KXVoiceInputRecognising);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(dialog->uiState(), GVVoiceUIRecognising);
  EXPECT_EQ(title(*dialog), "正在识别");
  // The white spinner shows: what lies under its frame is dark enough to see white on.
  const auto picture = Renderer::snapshot(*dialog, 1, true);
  ASSERT_TRUE(picture);
  const Rgba8 under = picture->pixelAt(98, 87);
  EXPECT_GE(testsupport::contrastRatio(under, Rgba8{255, 255, 255, 255}), 3.0)
      << int(under.r) << "," << int(under.g) << "," << int(under.b);
  dialog->handleCancelButton();
  EXPECT_TRUE(counted("I_SPE_C_R"));
  // The same callback with texts does reach the delegate in the next test, so it is the cancel
  // that holds this one back.
  dialog->onVoiceInputResult({"科学大道"});
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(receiver_->calls, 0);
}

TEST_F(VoiceAlertView, AResultGoesToTheDelegateInOrderAndHidesTheDialog) {
  auto dialog = shownDialog();
  KXVoiceInput::activeInstance()->cancel();
  dialog->onVoiceInputResult({"科学 大道", "科学大道站"});
  // Half a second covers both the hand-over and the hiding, after which the dialog has no
  // superview.
  RunLoop::main().runFor(0.5);
  EXPECT_EQ(receiver_->names, (std::vector<std::string>{"科学大道", "科学大道站"}));
  EXPECT_EQ(dialog->superview(), nullptr);
}

TEST_F(VoiceAlertView, DialogsShareOneVoiceInput) {
  auto first = shownDialog();
  first->handleCancelButton();
  RunLoop::main().runFor(1);  // hidden: off the screen
  const auto input = KXVoiceInput::activeInstance();
  ASSERT_TRUE(input);
  EXPECT_EQ(GVVoiceAlertView::engineCount(), 1);
  auto second = GVVoiceAlertView::initWithFrame(Rect(0, 0, 230, 216));
  // The count follows the dialogs and not the voice inputs: it rises to 2 here while the shared
  // input stays the same object.
  EXPECT_EQ(GVVoiceAlertView::engineCount(), 2);
  EXPECT_EQ(KXVoiceInput::activeInstance(), input) << "not made again";
  EXPECT_EQ(input->getState(), KXVoiceInputReady) << "not initialised again";
  first.reset();  // the voice input listens to the second one now: the first goes
  EXPECT_EQ(GVVoiceAlertView::engineCount(), 1);
  EXPECT_EQ(input->delegate(), second);
}

}  // namespace

namespace {

TEST_F(VoiceAlertView, AVoiceInputThatCannotStartShowsTheTimeOutLayoutAndRetryInitialisesAgain) {
  // Set before the dialog is shown, since showing it is what tries to start the voice input.
  NetworkReachability::setForcedStatus(NotReachable);
  auto dialog = shownDialog();
  // Longer than the half second by which the dialog delays its time-out layout after an error.
  wait(0.6);
  EXPECT_EQ(dialog->uiState(), GVVoiceUITimeout) << "not left asking to speak";
  NetworkReachability::setForcedStatus(ReachableViaWiFi);
  dialog->handleRetryButton();
  EXPECT_EQ(dialog->uiState(), GVVoiceUISpeak);
  EXPECT_EQ(KXVoiceInput::activeInstance()->getState(), KXVoiceInputRecording);
  dialog->handleCancelButton();
}

}  // namespace
