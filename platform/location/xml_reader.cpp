/*
 * Reads XML in one forward pass and hands it out as events, one for each call of next(). next()
 * looks at what stands at at_ and steps over it (comments, processing instructions) or lets
 * startTag, endTag or characterData take it. The stack open_ holds the elements not yet closed and
 * decides whether an end tag, text or another root is legal. The text is only viewed, so it must
 * outlive the reader, while names, values and text are copied out and last until a later event
 * overwrites them. The first error ends the reading through fail().
 */
#include "platform/location/xml_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Takes bytes from 0x80 up, so a UTF-8 name passes without being decoded. Without the cast such a
// byte is negative where char is signed, and would be refused.
bool isNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// U+20AC lies below 0x10000 and so becomes the three bytes E2 82 AC. The range is not checked
// here: characterReference lets through no surrogate and nothing above 0x10FFFF.
void appendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// "#65", "#x41" → the code point, or 0 when it is not a character XML allows.
uint32_t characterReference(std::string_view ref) {
  if (ref.size() < 2 || ref[0] != '#') return 0;
  // Only a small x marks hexadecimal; "#X41" is read as decimal and refused at its X.
  const bool hex = ref[1] == 'x';
  std::string_view digits = ref.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return 0;
  uint32_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return 0;
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    // Tested after each digit, so value cannot wrap: 0x10FFFF * 16 + 15 still fits in 32 bits.
    if (value > 0x10FFFF) return 0;
  }
  // "&#0;" falls outside these ranges, which leaves 0 free to mean a refusal.
  const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value < 0xD800) ||
                       (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
  return allowed ? value : 0;
}

}  // namespace

std::string_view XMLReader::localName() const {
  std::string_view n = name_;
  const size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Compares without prefixes, so of "p:x" and "x" in one tag the first written wins. The pointer
// leads into attributes_ and holds until the next start tag clears that.
const std::string* XMLReader::attribute(std::string_view localName) const {
  for (const auto& [name, value] : attributes_) {
    std::string_view n = name;
    const size_t colon = n.rfind(':');
    if ((colon == std::string_view::npos ? n : n.substr(colon + 1)) == localName) return &value;
  }
  return nullptr;
}

// The way to move over text that may hold line breaks, since it keeps line_ right. Code that
// changes at_ directly does so only over names and punctuation, which hold none.
void XMLReader::advance(size_t count) {
  const size_t end = std::min(text_.size(), at_ + count);
  line_ += static_cast<int>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(at_),
                                       text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
  at_ = end;
}

// Sets finished_ and last_, so later calls of next() return the error again. The line reported is
// the one reached so far, so what a caller advanced over beforehand decides which line is named.
XMLReader::Event XMLReader::fail(std::string message) {
  finished_ = true;
  eventLine_ = line_;
  error_ = std::move(message);
  last_ = Event::Error;
  return last_;
}

// When the terminator is missing nothing moves, so the error names the line where the construct
// opens.
bool XMLReader::skipPast(std::string_view terminator) {
  const size_t end = text_.find(terminator, at_);
  if (end == std::string_view::npos) return false;
  advance(end + terminator.size() - at_);
  return true;
}

bool XMLReader::readName(std::string& out) {
  if (at_ >= text_.size() || !isNameStart(text_[at_])) return false;
  size_t end = at_ + 1;
  while (end < text_.size() && isNameChar(text_[end])) ++end;
  out.assign(text_.substr(at_, end - at_));
  at_ = end;
  return true;
}

// Copies up to each '&', puts in the character and goes on after the ';'. What it puts in is not
// scanned again: "&amp;lt;" gives "&lt;", not "<". On failure the reason waits in error_ for the
// caller to pass to fail().
bool XMLReader::decodeInto(std::string_view raw, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < raw.size()) {
    const size_t amp = raw.find('&', i);
    out.append(raw.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
    if (amp == std::string_view::npos) return true;
    const size_t semi = raw.find(';', amp);
    // Leaves room for 11 characters between '&' and ';'; the longest reference accepted, "#x" with
    // eight digits, takes 10. A stray '&' is so not paired with a ';' far behind it.
    if (semi == std::string_view::npos || semi - amp > 12) {
      error_ = "an '&' that starts no entity";
      return false;
    }
    const std::string_view entity = raw.substr(amp + 1, semi - amp - 1);
    if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "amp") out += '&';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (uint32_t cp = characterReference(entity); cp != 0) appendUTF8(out, cp);
    else {
      error_ = "unknown entity &" + std::string(entity) + ";";
      return false;
    }
    i = semi + 1;
  }
  return true;
}

XMLReader::Event XMLReader::next() {
  if (finished_) return last_;
  // The StartElement of a self-closing element left it on open_. Nothing was read since, so name()
  // still fits the EndElement given out now.
  if (pendingEnd_) {
    pendingEnd_ = false;
    open_.pop_back();
    return last_ = Event::EndElement;
  }
  while (true) {
    eventLine_ = line_;
    if (at_ >= text_.size()) {
      if (!open_.empty()) {
        return fail("the file ends inside <" + open_.back().first + "> (opened on line " +
                    std::to_string(open_.back().second) + ")");
      }
      if (!sawRoot_) return fail("the file has no root element");
      finished_ = true;
      return last_ = Event::EndOfDocument;
    }
    const std::string_view rest = text_.substr(at_);
    if (rest[0] != '<') {
      Event e = characterData();
      if (e == Event::Text && open_.empty()) continue;  // blanks between the prolog and the root
      return last_ = e;
    }
    // Comments and CDATA also begin with "<!", so they must be tested before the branch that
    // refuses document types.
    if (rest.starts_with("<?")) {
      if (!skipPast("?>")) return fail("a processing instruction is not closed");
    } else if (rest.starts_with("<!--")) {
      if (!skipPast("-->")) return fail("a comment is not closed");
    } else if (rest.starts_with("<![CDATA[")) {
      if (open_.empty()) return fail("character data outside the root element");
      const size_t end = text_.find("]]>", at_);
      if (end == std::string_view::npos) return fail("a CDATA section is not closed");
      // Skips the 9 characters of "<![CDATA[" and copies the rest undecoded, as '&' has no meaning
      // here. The section is an event of its own: "a<![CDATA[b]]>c" gives three Text events, which
      // a caller wanting the whole text must join.
      text_value_.assign(text_.substr(at_ + 9, end - at_ - 9));
      advance(end + 3 - at_);
      return last_ = Event::Text;
    } else if (rest.starts_with("<!")) {
      return fail("document type declarations are not accepted");
    } else if (rest.starts_with("</")) {
      return last_ = endTag();
    } else {
      return last_ = startTag();
    }
  }
}

// Inside an element blanks count as text too, so the indentation between two tags comes out as a
// Text event.
XMLReader::Event XMLReader::characterData() {
  const size_t end = std::min(text_.find('<', at_), text_.size());
  const std::string_view raw = text_.substr(at_, end - at_);
  if (open_.empty()) {
    // Step over the blanks first, so an error names the line of the text itself.
    const auto blanks = static_cast<size_t>(std::find_if_not(raw.begin(), raw.end(), isBlank) - raw.begin());
    advance(blanks);
    if (blanks < raw.size()) return fail("text outside the root element");
    return Event::Text;
  }
  // Decoded before at_ moves, so a bad entity is reported on the line where the run of text
  // starts.
  if (!decodeInto(raw, text_value_)) return fail(error_);
  advance(raw.size());
  return Event::Text;
}

XMLReader::Event XMLReader::startTag() {
  ++at_;
  if (!readName(name_)) return fail("a '<' that starts no element name");
  if (open_.empty() && sawRoot_) return fail("a second root element <" + name_ + ">");
  // open_ does not hold this element yet, so 32 levels pass and the 33rd is refused.
  if (depth() >= kDeepestNesting) return fail("elements nest deeper than " + std::to_string(kDeepestNesting));
  attributes_.clear();
  bool selfClosing = false;
  while (true) {
    const size_t before = at_;
    while (at_ < text_.size() && isBlank(text_[at_])) advance(1);
    if (at_ >= text_.size()) return fail("the tag <" + name_ + "> is not closed");
    if (text_[at_] == '>') {
      ++at_;
      break;
    }
    if (text_.substr(at_).starts_with("/>")) {
      at_ += 2;
      selfClosing = true;
      break;
    }
    std::string attributeName;
    // at_ equal to before means that no blank came first, which refuses a="1"b="2".
    if (at_ == before || !readName(attributeName)) return fail("a malformed attribute in <" + name_ + ">");
    while (at_ < text_.size() && isBlank(text_[at_])) advance(1);
    if (at_ >= text_.size() || text_[at_] != '=') return fail("attribute " + attributeName + " has no value");
    ++at_;
    while (at_ < text_.size() && isBlank(text_[at_])) advance(1);
    if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
      return fail("the value of attribute " + attributeName + " is not quoted");
    }
    const char quote = text_[at_];
    const size_t close = text_.find(quote, at_ + 1);
    if (close == std::string_view::npos) return fail("the value of attribute " + attributeName + " is not closed");
    const std::string_view raw = text_.substr(at_ + 1, close - at_ - 1);
    if (raw.find('<') != std::string_view::npos) return fail("a '<' inside the value of attribute " + attributeName);
    std::string value;
    if (!decodeInto(raw, value)) return fail(error_);
    for (const auto& existing : attributes_) {
      if (existing.first == attributeName) return fail("attribute " + attributeName + " appears twice");
    }
    advance(close + 1 - at_);
    attributes_.emplace_back(std::move(attributeName), std::move(value));
  }
  // A self-closing element is pushed as well, so depth() counts it during its StartElement and
  // next() has an entry to pop. eventLine_ is still the line of the '<'.
  open_.emplace_back(name_, eventLine_);
  sawRoot_ = true;
  pendingEnd_ = selfClosing;
  return Event::StartElement;
}

XMLReader::Event XMLReader::endTag() {
  at_ += 2;
  if (!readName(name_)) return fail("a '</' that names no element");
  while (at_ < text_.size() && isBlank(text_[at_])) advance(1);
  if (at_ >= text_.size() || text_[at_] != '>') return fail("the end tag </" + name_ + "> is not closed");
  ++at_;
  if (open_.empty()) return fail("</" + name_ + "> closes nothing");
  // Prefixes count here: </b> does not close <a:b>.
  if (open_.back().first != name_) {
    return fail("</" + name_ + "> closes <" + open_.back().first + "> (opened on line " +
                std::to_string(open_.back().second) + ")");
  }
  open_.pop_back();
  return Event::EndElement;
}

}  // namespace platform
