#pragma once
// MailMessage: a mail as the mail composer sends it, and its Internet message form (RFC 5322 with
// MIME): "From", "To", "Subject" (UTF-8 encoded words where it is not plain ASCII), "Date",
// "Message-ID", then a multipart/mixed body whose first part is the text (text/html or
// text/plain, UTF-8, base64) and whose further parts are the attachments (base64, with their
// file names). Lines end with CR LF and none is longer than 78 characters.
//
// Any thread.
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace platform {

struct MailAttachment {
  Data data;
  std::string mimeType;  // "type/subtype"
  std::string fileName;
};

struct MailMessage {
  std::string from;
  std::vector<std::string> recipients;
  std::string subject;
  std::string body;
  bool bodyIsHTML = false;
  std::vector<MailAttachment> attachments;
};

// Whether an address can stand in a header: "local@domain", no blanks, quotes, angle brackets,
// commas or line breaks.
bool isPlainMailAddress(std::string_view address);

// The message's text; an error when an address, a MIME type or a file name could forge a header.
Result<std::string> internetMessage(const MailMessage& message, double unixSeconds, std::string_view messageId);

std::string base64Encode(ByteView bytes);

}  // namespace platform
