#pragma once
// Percent-escaping of URL text.
//
// Characters that may never stand in a URL are always escaped: everything outside the legal URL
// characters of RFC 2396 (letters, digits, - _ . ! ~ * ' ( ) and the reserved ; / ? : @ & = + $ ,),
// so control characters, space, non-ASCII text, " # % < > [ \ ] ^ ` { | }. A caller may name
// characters to leave unescaped (taken out of that set) and legal characters to escape as well.
// Non-ASCII text is escaped as the bytes of the chosen encoding: UTF-8, or GB 18030 / GBK for the
// services that expect Chinese text in those encodings. Any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/text_encoding.hpp"

namespace platform {

// Named sets of legal characters to escape as well.
// RFC 3986 reserved characters (gen-delims and sub-delims) and "%": for a text that must travel
// as one query value.
inline constexpr std::string_view kURLArgumentCharactersToEscape = "!*'();:@&=+$,/?%#[]";
// The same without "@" and the ASCII apostrophe (a set that lists the right single quotation
// mark, which is escaped anyway as non-ASCII, in the apostrophe's place).
inline constexpr std::string_view kURLArgumentCharactersToEscapeKeepingAtAndApostrophe = "!*();:&=+$,/?%#[]";
// Characters left unescaped by the lenient argument escaping, so that existing escapes survive.
inline constexpr std::string_view kURLArgumentCharactersToLeaveUnescaped = ";/?:@=&$-_.+!*'(),%";

// Nothing when the text cannot be represented in the encoding.
std::optional<std::string> addingPercentEscapes(std::string_view text, TextEncoding encoding = TextEncoding::UTF8,
                                                std::string_view charactersToLeaveUnescaped = {},
                                                std::string_view legalCharactersToBeEscaped = {});

// Escapes what may not stand in a URL and keeps its punctuation: for a whole URL. Ill-formed
// UTF-8 is escaped as U+FFFD.
std::string escapeURL(std::string_view text);
// Escapes also kURLArgumentCharactersToEscape: for one query value.
std::string escapeURLArgument(std::string_view text);

// Decodes every "%XX" escape and reads the bytes in the encoding. Nothing when an escape is
// malformed ("%" not followed by two hexadecimal digits) or the bytes are not valid text.
std::optional<std::string> replacingPercentEscapes(std::string_view text, TextEncoding encoding = TextEncoding::UTF8);

}  // namespace platform
