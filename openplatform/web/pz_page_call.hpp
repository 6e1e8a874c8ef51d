#pragma once
// The native operations a page in the SDK's web window may call, and how an address names one.
// A page calls an operation by loading "PZWebViewKit://<operation>/<argument>/<argument>…": the
// scheme is compared without regard to case; the host is the operation's name with each ":"
// written as "-" ("setNavigationTitle-"); each path component after the leading "/" is one
// argument, percent-escaped UTF-8. Only the operations of kPZPageOperations exist; an address of
// the scheme that names no such operation, or whose arguments are not valid escapes, is refused.
//
// Any thread (plain values).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kPZWebViewKitScheme = "PZWebViewKit";

enum class PZPageOperation {
  SetLeftNavigationBarButton,   // setLeftNavigationBarButton:bindingJS: (title, script)
  SetRightNavigationBarButton,  // setRightNavigationBarButton:bindingJS: (title, script)
  SetNavigationTitle,           // setNavigationTitle: (title)
  SetNavigationBarHidden,       // setNavigationBarHidden:animated: (hidden, animated)
  DoClose,                      // doClose
  DoCloseWithNotAnimation,      // doCloseWithNotAnimation
  OnClickClose,                 // onClickClose
};

struct PZPageOperationEntry {
  std::string_view name;  // the selector, with its colons
  PZPageOperation operation;
  size_t arguments;
};

inline constexpr PZPageOperationEntry kPZPageOperations[] = {
    {"setLeftNavigationBarButton:bindingJS:", PZPageOperation::SetLeftNavigationBarButton, 2},
    {"setRightNavigationBarButton:bindingJS:", PZPageOperation::SetRightNavigationBarButton, 2},
    {"setNavigationTitle:", PZPageOperation::SetNavigationTitle, 1},
    {"setNavigationBarHidden:animated:", PZPageOperation::SetNavigationBarHidden, 2},
    {"doClose", PZPageOperation::DoClose, 0},
    {"doCloseWithNotAnimation", PZPageOperation::DoCloseWithNotAnimation, 0},
    {"onClickClose", PZPageOperation::OnClickClose, 0},
};

struct PZPageCall {
  PZPageOperation operation;
  std::string name;
  // As many as the operation takes: missing ones are nothing, further ones are dropped.
  std::vector<std::optional<std::string>> arguments;
};

// Whether the address is of the kit's scheme (any case).
bool isPZWebViewKitAddress(std::string_view url);

// The call an address of the kit's scheme names; nothing (with the reason) for an address that is
// not of the scheme, names no page-callable operation or carries a malformed escape.
std::optional<PZPageCall> parsePZPageCall(std::string_view url, std::string* whyRefused = nullptr);

// A page argument read as a boolean the way the phone reads a text's boolValue: leading blanks,
// a sign and zeros skipped, then "Y", "y", "T", "t" or a digit 1 to 9 is true.
bool pzBoolValue(const std::optional<std::string>& text);
