// The addresses a page may load to call the web window: each allowed address with the operation
// and arguments it names, and the unknown and malformed ones refused with their reason.
#include <gtest/gtest.h>

#include "openplatform/web/pz_page_call.hpp"

namespace {

using Args = std::vector<std::optional<std::string>>;

// Feeds addresses to parsePZPageCall() and compares the operation and arguments, or the reason for
// refusal. The part after "//" names the operation, with "-" standing for ":", and the path parts
// after it are the arguments. The name fixes how many arguments there are. They arrive as text,
// and pzBoolValue() reads those meant as booleans.
TEST(PZPageCall, AllowedAddressesNameTheirOperationAndArguments) {
  struct Case {
    const char* url;
    PZPageOperation operation;
    Args arguments;
  };
  // Two dashes in "setLeftNavigationBarButton-bindingJS-" mean two arguments, here "取消" and
  // "history.back()". The path is split before escapes are decoded: "a%2Fb" stays one argument,
  // whereas decoding first would make two and drop the "b". A query or fragment is not part of the
  // name.
  const Case cases[] = {
      {"PZWebViewKit://setNavigationTitle-/%E6%8E%88%E6%9D%83%20%E7%99%BB%E5%BD%95", PZPageOperation::SetNavigationTitle,
       {"授权 登录"}},
      {"pzwebviewkit://setNavigationTitle-/plain", PZPageOperation::SetNavigationTitle, {"plain"}},  // scheme in any case
      {"PZWEBVIEWKIT://setNavigationTitle-", PZPageOperation::SetNavigationTitle, {std::nullopt}},  // missing: nil
      {"PZWebViewKit://setNavigationTitle-/a/b/c", PZPageOperation::SetNavigationTitle, {"a"}},   // extra: dropped
      {"PZWebViewKit://setNavigationTitle-/a%2Fb", PZPageOperation::SetNavigationTitle, {"a/b"}},  // an escaped "/" stays
      {"PZWebViewKit://setLeftNavigationBarButton-bindingJS-/%E5%8F%96%E6%B6%88/history.back()",
       PZPageOperation::SetLeftNavigationBarButton, {"取消", "history.back()"}},
      {"PZWebViewKit://setRightNavigationBarButton-bindingJS-/%E5%AE%8C%E6%88%90/f(%271%27)",
       PZPageOperation::SetRightNavigationBarButton, {"完成", "f('1')"}},
      {"PZWebViewKit://setRightNavigationBarButton-bindingJS-/only", PZPageOperation::SetRightNavigationBarButton,
       {"only", std::nullopt}},
      {"PZWebViewKit://setNavigationBarHidden-animated-/YES/0", PZPageOperation::SetNavigationBarHidden, {"YES", "0"}},
      {"PZWebViewKit://doClose", PZPageOperation::DoClose, {}},
      {"PZWebViewKit://doClose/ignored", PZPageOperation::DoClose, {}},
      {"PZWebViewKit://doCloseWithNotAnimation", PZPageOperation::DoCloseWithNotAnimation, {}},
      {"PZWebViewKit://onClickClose?x=1#y", PZPageOperation::OnClickClose, {}},
      {"PZWebViewKit://setNavigationTitle-//x/", PZPageOperation::SetNavigationTitle, {"x"}},  // empty components separate nothing
  };
  for (const Case& c : cases) {
    std::string why;
    const auto call = parsePZPageCall(c.url, &why);
    ASSERT_TRUE(call) << c.url << ": " << why;
    EXPECT_EQ(call->operation, c.operation) << c.url;
    // Arguments are optional strings, so a missing one (nullopt) is told apart from an empty text.
    EXPECT_EQ(call->arguments, c.arguments) << c.url;
  }
}

TEST(PZPageCall, UnknownAndMalformedAddressesAreRefusedWithTheirReason) {
  struct Case {
    const char* url;
    const char* reason;
  };
  // The rows fail at different stages: scheme, missing "//", unknown name, bad escape. "%E6%8E" is
  // valid hex but holds two bytes of a three-byte UTF-8 character, so it is refused like "%zz". An
  // empty name after "//" counts as an unknown operation, not as a missing one.
  const Case cases[] = {
      {"PZWebViewKit://evaluate-/alert(1)", "no page-callable operation \"evaluate:\""},
      {"PZWebViewKit://setNavigationTitle/x", "no page-callable operation \"setNavigationTitle\""},  // the ":" is part of the name
      {"PZWebViewKit://DOCLOSE", "no page-callable operation \"DOCLOSE\""},                          // names keep their case
      {"PZWebViewKit://open", "no page-callable operation \"open\""},
      {"PZWebViewKit://loadURL-webTitle-delegate-/http%3A%2F%2Fx/t", "no page-callable operation \"loadURL:webTitle:delegate:\""},
      {"PZWebViewKit://", "no page-callable operation \"\""},
      {"PZWebViewKit:doClose", "no operation named"},
      {"PZWebViewKit://setNavigationTitle-/%E6%8E", "a malformed escape in an argument of setNavigationTitle:"},
      {"PZWebViewKit://setNavigationTitle-/%zz", "a malformed escape in an argument of setNavigationTitle:"},
      {"http://PZWebViewKit/doClose", "not of the window's scheme"},
      {"PZWebViewKitX://doClose", "not of the window's scheme"},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so a reason left from the row before cannot pass the comparison.
    std::string why;
    EXPECT_FALSE(parsePZPageCall(c.url, &why)) << c.url;
    EXPECT_EQ(why, c.reason) << c.url;
  }
}

TEST(PZPageCall, ArgumentsReadAsBooleansTheWayTextBoolValueDoes) {
  // The rows fit one rule: leading spaces, a sign and zeros are skipped, and the next character
  // must be Y, T or a digit from 1 to 9, in either case for the letters. "007" reaches the 7 and
  // is true; "-0" runs out of characters and is false.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"YES", true}, {"yes", true}, {"true", true}, {"T", true}, {"1", true}, {"007", true}, {" +9", true},
      {"NO", false}, {"false", false}, {"0", false}, {"000", false}, {"", false}, {"-0", false}, {"x", false},
      {std::nullopt, false},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(pzBoolValue(text), value) << text.value_or("(nil)");
}

}  // namespace
