#pragma once
// The texts of the speech-server exchange: argument lists (key=value joined by "&", values
// unchanged), the verify string, the request head and the assembly of a recognition result.
// Plain functions; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/value.hpp"

using DVXArguments = std::vector<std::pair<std::string, std::string>>;

std::string joinArguments(const DVXArguments& arguments);

// MD5 of source, secret and server time, as 32 lower-case hexadecimal digits.
std::string genVerifyString(std::string_view source, std::string_view secret, std::string_view serverTime);
std::string md5Hex(platform::ByteView bytes);

// "POST path?args HTTP/1.1", Host, Content-Length, Content-Type and the blank line.
std::string requestHead(std::string_view postUrl, std::string_view argumentText, std::string_view serverDomain,
                        size_t contentLength, std::string_view contentType);

// The candidates of a result reply's "res" joined as the client hands them on: the words of a
// group separated by ",", groups and sentences with nothing between. Sizes are read as the
// server gives them but never past the lists it sent.
std::string assembleResult(const platform::Value& res);

// A value the server gave for the session id, the token or the time, fit to be sent back in a
// query string: at most 32 printable characters, no space, "&", "=", "?" or "#".
bool isSafeServerToken(std::string_view value);
// A text fit to stand unchanged in a request line: no control characters and no space.
bool isSafeRequestText(std::string_view text);
