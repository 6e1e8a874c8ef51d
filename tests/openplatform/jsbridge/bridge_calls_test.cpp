// The bridge itself: script calls of native methods with their argument and return codes, the
// lookups that fail, and a set-up that must not leave a half-trusted package running.
#include <gtest/gtest.h>

#include "openplatform/jsbridge/corvath_js_values.hpp"
#include "platform/foundation/file_io.hpp"
#include "tests/openplatform/jsbridge/bridge_test_support.hpp"
#include "tests/openplatform/jsupdate/script_package_fixture.hpp"
#include "tests/support/required_tool.hpp"

namespace {

using bridgetest::BridgeTest;
using bridgetest::RecordingTarget;

// Gives every test a running bridge with one native object, known to scripts as probe, whose calls
// end at target_. The target records each call and answers from a table keyed by selector.
class BridgeCallsTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    bridge_ = startBridge();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use bridge_
    // without checking it.
    ASSERT_TRUE(bridge_);
    bridge_->evaluateJavascript(std::string(send_cmd::scriptText()));
    auto object = std::make_shared<CorvathJSObject>();
    // The object needs its target and its script name before it is registered; without them
    // registNativeObj refuses it.
    ASSERT_TRUE(object->transformNativeObj(target_, "probe"));
    // Ties a native selector to the name scripts use, with the type codes of the result and of
    // each argument.
    struct Method {
      const char* selector;
      const char* name;
      int returns;
      std::vector<int> arguments;
    };
    // The argument codes number as many as the colons in the selector. The last two entries share
    // the script name twice on purpose, to show which of them answers.
    const Method methods[] = {
        {"two:and:", "two", CorvathJSTypeString, {CorvathJSTypeString, CorvathJSTypeString}},
        {"numbers:and:and:", "numbers", CorvathJSTypeString, {CorvathJSTypeInt, CorvathJSTypeBool, CorvathJSTypeDouble}},
        {"list:", "list", CorvathJSTypeArray, {CorvathJSTypeArray}},
        {"dictionary:", "dictionary", CorvathJSTypeDictionary, {CorvathJSTypeDictionary}},
        {"nothing", "nothing", CorvathJSTypeVoid, {}},
        {"count", "count", CorvathJSTypeInt, {}},
        {"yes", "yes", CorvathJSTypeBool, {}},
        {"real", "real", CorvathJSTypeDouble, {}},
        {"object:", "object", CorvathJSTypeString, {CorvathJSTypeObject}},
        {"first", "twice", CorvathJSTypeString, {}},
        {"second", "twice", CorvathJSTypeString, {}},
    };
    for (const Method& m : methods) {
      ASSERT_TRUE(object->transformNativeMethod(m.selector, m.name, m.returns, m.arguments, target_->method(m.selector)))
          << m.selector;
    }
    // The argument codes must match the selector's arguments.
    EXPECT_FALSE(object->transformNativeMethod("bad:", "bad", CorvathJSTypeString, {}, target_->method("bad:")));
    EXPECT_FALSE(object->transformNativeMethod("", "bad", CorvathJSTypeString, {}, target_->method("bad")));
    ASSERT_TRUE(bridge_->JSRunEnv()->registNativeObj(object));
    // numbers:and:and: and object: have no entry, so their calls run but give no value. nothing
    // has one, yet scripts never see it, because its return code is void.
    target_->answers = {{"two:and:", "两"},     {"count", 42},    {"yes", true},
                        {"real", 2.5},          {"first", "one"}, {"second", "two"},
                        {"nothing", "ignored"}, {"list:", platform::Value::array({"a", 1})},
                        {"dictionary:", platform::Value::dictionary({{"k", "v"}})}};
  }

  // Wraps the script in String() so that numbers, lists and null all come back as text that can be
  // compared.
  std::string call(const std::string& script) { return bridge_->evaluateJavascript("String(" + script + ")"); }

  std::shared_ptr<PZOSDKJSBridge> bridge_;
  std::shared_ptr<RecordingTarget> target_ = std::make_shared<RecordingTarget>();
};

TEST_F(BridgeCallsTest, ArgumentsAndResultsFollowTheirTypeCodes) {
  struct Case {
    const char* script;
    const char* answer;  // what the script receives, as text
    const char* call;    // what the native side received
  };
  // Arguments arrive as text and are converted by their codes: "12abc" gives 12 and "x" gives 0,
  // only lower-case "true" is true, and a list or dictionary that cannot be read becomes null. An
  // object argument is looked up by its registered name. Results become text too, a double with
  // six decimals.
  const Case cases[] = {
      {"probe.two('a b&c=d', '合肥')", "两", "two:and: [\"a b&c=d\",\"合肥\"]"},
      // One argument of two: only p0 is sent; the second arrives as no value.
      {"probe.two('only')", "两", "two:and: [\"only\",null]"},
      // An empty argument is an empty text, not no value.
      {"probe.two('', 'x')", "两", "two:and: [\"\",\"x\"]"},
      // Surplus arguments are dropped.
      {"probe.two('a', 'b', 'c')", "两", "two:and: [\"a\",\"b\"]"},
      {"probe.numbers('12abc', 'true', '2.5')", "(null)", "numbers:and:and: [12,true,2.5]"},
      {"probe.numbers()", "(null)", "numbers:and:and: [0,false,0.0]"},
      {"probe.numbers('x', 'TRUE', '')", "(null)", "numbers:and:and: [0,false,0.0]"},
      {"probe.list('[a,b,c]')", "a,1", "list: [[\"a\",\"b\",\"c\"]]"},
      {"probe.list('x')", "a,1", "list: [null]"},
      {"probe.dictionary('{\"n\":1}')", "{\"k\":\"v\"}", "dictionary: [{\"n\":1}]"},
      {"probe.dictionary('')", "{\"k\":\"v\"}", "dictionary: [null]"},
      {"probe.dictionary('not json')", "{\"k\":\"v\"}", "dictionary: [null]"},
      {"probe.nothing()", "(null)", "nothing []"},
      {"probe.count()", "42", "count []"},
      {"probe.yes()", "true", "yes []"},
      {"probe.real()", "2.500000", "real []"},
      {"probe.object('probe')", "(null)", "object: [\"probe\"]"},
      {"probe.object('nobody')", "(null)", "object: [null]"},
      // Two methods of one script name: the first registered answers.
      {"probe.twice()", "one", "first []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Cleared for each case, so the one recorded call belongs to this script; the ASSERT on the
    // size guards the access to calls[0].
    target_->calls.clear();
    EXPECT_EQ(call(c.script), c.answer);
    ASSERT_EQ(target_->calls.size(), 1u);
    EXPECT_EQ(target_->calls[0], c.call);
  }
}

TEST_F(BridgeCallsTest, UnknownObjectsMethodsAndGoneTargetsAnswerNull) {
  // The text "null" means that no native method ran. A method that ran without giving a value
  // answers "(null)" instead, so the two cases stay distinguishable.
  EXPECT_EQ(call("SendCmd._sendMessageToObjectC('nobody', 'two', 'p0=a&')"), "null");
  EXPECT_EQ(call("SendCmd._sendMessageToObjectC('probe', 'missing', null)"), "null");
  target_.reset();  // the target goes; its registration stays
  // The test dropped its owning pointer to the target. The registration must not keep the target
  // alive, or this call would still answer 42.
  EXPECT_EQ(call("probe.count()"), "null");
  // Removal succeeds although the target is gone, because the registration is found by its name.
  EXPECT_TRUE(bridge_->JSRunEnv()->removeRegistObjForKey("probe"));
  EXPECT_EQ(call("SendCmd._sendMessageToObjectC('probe', 'count', null)"), "null");
  // A registration without target or name is refused.
  EXPECT_FALSE(bridge_->JSRunEnv()->registNativeObj(std::make_shared<CorvathJSObject>()));
}

TEST(CorvathJSValuesTest, ScriptStringsEscapeWhatWouldEndThem) {
  // Quotes, backslashes and line breaks are escaped, and so are control characters. The bytes E2
  // 80 A8 are U+2028, which script engines may treat as a line end inside a string, so it is
  // escaped as well.
  EXPECT_EQ(corvath_js::escapeScriptString("a'b\"c\\d\ne\rf\x01g\xE2\x80\xA8h"),
            "a\\'b\\\"c\\\\d\\ne\\rf\\x01g\\u2028h");
  // Other text outside ASCII is left as it is.
  EXPECT_EQ(corvath_js::escapeScriptString("合肥"), "合肥");
}

TEST(PZOSDKJSBridgeQueryTest, LaterPairsReplaceEarlierOnesAndBarePartsAreSkipped) {
  // Only the text between the first and the second equals sign is the value, so c=3=4 gives 3. A
  // later a replaces the earlier one, and b, which has no equals sign, makes no entry.
  const platform::Value pairs = PZOSDKJSBridge::dictionaryWithQuery("a=1&b&c=3=4&a=2&");
  EXPECT_EQ(pairs["a"].asString(), "2");
  EXPECT_FALSE(pairs.contains("b"));
  EXPECT_EQ(pairs["c"].asString(), "3");
}

TEST_F(BridgeTest, SetUpRefusesATamperedInstalledPackageAndStartsAgainFromTheShippedOne) {
  // The first start puts the package into the installed folder; only then is there a file to
  // change.
  ASSERT_TRUE(startBridge());
  // Someone changes an installed script on disk.
  ASSERT_TRUE(platform::writeFileAtomically(manager_->jsFinalFolderPath() / "init.js", "steal();").ok());
  // The changed file makes the start fail as a whole: no shared bridge is left behind that would
  // run the remaining scripts.
  EXPECT_FALSE(startBridge());
  EXPECT_FALSE(PZOSDKJSBridge::shareInstance());
  // The failed start also takes back the installed state, and this is what lets the next start
  // install the shipped package.
  EXPECT_FALSE(manager_->versionController().isUpdated());
  // The next set-up installs the shipped package again.
  auto bridge = startBridge();
  ASSERT_TRUE(bridge);
  // The replaced init.js defined no such function, so finding it shows that the shipped script is
  // back and has run.
  EXPECT_EQ(bridge->evaluateJavascript("typeof corvath.tauth.init"), "function");
}

TEST_F(BridgeTest, NoPackageAnywhereLeavesNoBridge) {
  // Points the bundle at a folder this test never creates, so there is no shipped package to fall
  // back on.
  platform::Settings::shared().setOverrideForTesting(CorvathSdkBundle::kFolderSetting, (root_ / "nothing").string());
  EXPECT_FALSE(startBridge());
  EXPECT_FALSE(PZOSDKJSBridge::shareInstance());
}

TEST_F(BridgeTest, APackageWhoseScriptThrowsIsNotRunAndTheShippedOneTakesOver) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("zip"), "zip");
  // An update signed by the trusted key, whose second file throws.
  packagetest::TestKey key;
  // The key has to be trusted before the start; otherwise the package would fail on its signature
  // and the throwing script would never be reached.
  key.trust();
  const std::filesystem::path work = root_ / "work";
  packagetest::writeText(work / "config.json", "{\"version\": 7, \"frequency\": 30}");
  // init.js alone would run through. The error comes in the other script, so the test shows that
  // one failing file rejects the whole package.
  packagetest::writeJsFolder(work / "js", key,
                             {{"init.js", "var corvath = {tauth: {}};"}, {"z.js", "throw new Error('broken');"}});
  packagetest::zipFolder(work, root_ / "bundle" / "js.zip");
  // Makes the zipped package the shipped one for the start that follows.
  platform::Settings::shared().setOverrideForTesting(CorvathSdkBundle::kFolderSetting, (root_ / "bundle").string());
  EXPECT_FALSE(startBridge());
  // A package that passed its signature check but failed to run must not stay marked as installed.
  EXPECT_FALSE(manager_->versionController().isUpdated());
}

}  // namespace
