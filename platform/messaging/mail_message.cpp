/*
 * Turns a MailMessage into the text of an Internet mail, or refuses it. internetMessage first
 * checks the addresses, the message id and the attachments, since these go into headers as they
 * stand, and only then writes headers and parts. The subject needs no refusal because headerText
 * encodes what is not plain ASCII. Bodies and attachments go through base64Lines, so their bytes
 * cannot be mistaken for headers or boundaries. The functions share no state, and the same
 * arguments give the same text.
 */
#include "platform/messaging/mail_message.hpp"

#include <cmath>
#include <ctime>

namespace platform {

namespace {

constexpr const char* kCRLF = "\r\n";

// Control characters count as not plain. A subject with a line break is therefore encoded and
// cannot start a header of its own.
bool isPlainASCII(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// A header value of any text: plain ASCII stays, anything else becomes UTF-8 encoded words of at
// most 39 bytes each (cut between characters), folded one to a line.
std::string headerText(std::string_view text) {
  // Long plain text is encoded too, because only encoded words are folded here and RFC 5322 limits
  // a line to 998 characters.
  if (isPlainASCII(text) && text.size() < 900) return std::string(text);
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    // 39 bytes make 52 base64 characters, and with the 12 around them a word of 64, within the 75
    // allowed for one. A cut that would fall on a UTF-8 continuation byte moves back: of 20
    // two-byte characters the first word takes 38 bytes and the second 2.
    size_t end = std::min(text.size(), start + 39);
    while (end < text.size() && end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += std::string(kCRLF) + " ";
    out += "=?UTF-8?B?" +
           base64Encode(ByteView(reinterpret_cast<const uint8_t*>(text.data()) + start, end - start)) + "?=";
    start = end;
  }
  return out;
}

// 0 gives "Thu, 01 Jan 1970 00:00:00 +0000". The names come from tables because strftime would
// follow the locale, and a mail date must be in English.
std::string rfc5322Date(double unixSeconds) {
  // floor keeps times before 1970 in their own second: -0.5 becomes -1, where a plain cast would
  // give 0.
  const std::time_t seconds = static_cast<std::time_t>(std::floor(unixSeconds));
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[parts.tm_wday], parts.tm_mday,
                kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// Base64 in lines of 76 characters.
std::string base64Lines(ByteView bytes) {
  const std::string flat = base64Encode(bytes);
  std::string out;
  // 57 bytes fill a line, so 60 bytes give one line of 76 characters and one of 4. Empty input
  // gives no line at all.
  for (size_t i = 0; i < flat.size(); i += 76) out += flat.substr(i, 76) + kCRLF;
  return out;
}

// Accepts fewer characters than MIME does. Without quotes, blanks, ';' and line breaks, a value
// that passes can stand in a header unquoted.
bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '+' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool isMimeType(std::string_view type) {
  const size_t slash = type.find('/');
  // A second slash fails isToken, as do parameters: "text/html" passes, "text/html; charset=UTF-8"
  // does not.
  return slash != std::string_view::npos && isToken(type.substr(0, slash)) && isToken(type.substr(slash + 1));
}

}  // namespace

std::string base64Encode(ByteView bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap for inputs shorter than two bytes. Three
  // bytes become four characters of six bits each: "Man" gives "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t word = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(word >> shift) & 63];
  }
  // One or two bytes are left, and '=' fills the group up to four: "M" gives "TQ==", "Ma" gives
  // "TWE=".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t word = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
    out += kAlphabet[(word >> 18) & 63];
    out += kAlphabet[(word >> 12) & 63];
    out += two ? kAlphabet[(word >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Wants exactly one '@' with something on both sides. The domain needs no dot, so "a@b" passes;
// bytes outside ASCII are refused.
bool isPlainMailAddress(std::string_view address) {
  const size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= address.size() || address.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == ',' || c == ';' || c == '(' || c == ')' ||
        c == '\\' || c == '[' || c == ']' || c == ':') {
      return false;
    }
  }
  return true;
}

Result<std::string> internetMessage(const MailMessage& message, double unixSeconds, std::string_view messageId) {
  if (message.recipients.empty()) return Error{"MailMessage", 1, "a mail needs a recipient", Value()};
  for (const auto& address : message.recipients) {
    if (!isPlainMailAddress(address)) return Error{"MailMessage", 1, "a recipient is not one mail address", Value()};
  }
  if (!isPlainMailAddress(message.from)) return Error{"MailMessage", 1, "the sender is not one mail address", Value()};
  // The part before the '@' must be a token, which is stricter than for an address. Without an '@'
  // the whole id is tested here and isPlainMailAddress then refuses it.
  if (!isToken(messageId.substr(0, messageId.find('@'))) || !isPlainMailAddress(messageId)) {
    return Error{"MailMessage", 1, "the message id is not one", Value()};
  }
  for (const auto& attachment : message.attachments) {
    if (!isMimeType(attachment.mimeType)) return Error{"MailMessage", 2, "an attachment's type is not a MIME type", Value()};
    // The name is put between quotes in two headers, so a quote or backslash would break out of
    // them; slashes are refused so that it names no path.
    if (attachment.fileName.empty() || !isPlainASCII(attachment.fileName) ||
        attachment.fileName.find_first_of("\"\\/") != std::string::npos) {
      return Error{"MailMessage", 2, "an attachment's file name cannot stand in a header", Value()};
    }
  }
  // Base64 has no '_', so no line of an encoded part can equal the boundary. The 24 characters
  // stand for the first 18 bytes of the message id; as they may include '/' or '+', the header
  // quotes the boundary.
  const std::string boundary = "=_vurnmap_" + base64Encode(ByteView(reinterpret_cast<const uint8_t*>(messageId.data()),
                                                                     messageId.size()))
                                                  .substr(0, 24);
  std::string text;
  text += "From: " + message.from + kCRLF;
  text += "To: ";
  // Puts each recipient on a line of its own; the blank after the line break marks it as a
  // continuation of "To".
  for (size_t i = 0; i < message.recipients.size(); ++i) text += (i ? std::string(",") + kCRLF + " " : "") + message.recipients[i];
  text += kCRLF;
  text += "Subject: " + headerText(message.subject) + kCRLF;
  text += "Date: " + rfc5322Date(unixSeconds) + kCRLF;
  text += "Message-ID: <" + std::string(messageId) + ">" + kCRLF;
  text += std::string("MIME-Version: 1.0") + kCRLF;
  text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCRLF;
  // The empty line ends the headers; whatever follows belongs to the body.
  text += kCRLF;
  text += "--" + boundary + kCRLF;
  text += std::string("Content-Type: ") + (message.bodyIsHTML ? "text/html" : "text/plain") + "; charset=UTF-8" + kCRLF;
  text += std::string("Content-Transfer-Encoding: base64") + kCRLF + kCRLF;
  text += base64Lines(ByteView(reinterpret_cast<const uint8_t*>(message.body.data()), message.body.size()));
  for (const auto& attachment : message.attachments) {
    text += "--" + boundary + kCRLF;
    text += "Content-Type: " + attachment.mimeType + "; name=\"" + attachment.fileName + "\"" + kCRLF;
    text += "Content-Disposition: attachment; filename=\"" + attachment.fileName + "\"" + kCRLF;
    text += std::string("Content-Transfer-Encoding: base64") + kCRLF + kCRLF;
    text += base64Lines(attachment.data);
  }
  // The two dashes at the end mark the last boundary, after which no part follows.
  text += "--" + boundary + "--" + kCRLF;
  return text;
}

}  // namespace platform
