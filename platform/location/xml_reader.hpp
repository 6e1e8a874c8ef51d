#pragma once
// A small pull reader for the XML that track files use: elements, attributes, text, comments,
// CDATA and the XML declaration, with the five predefined entities and character references.
// Document type declarations are refused (no entity expansion), nesting is limited, and every
// event knows its line, so a reader above can name the line it refuses. One instance per text;
// any thread.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class XMLReader {
 public:
  enum class Event { StartElement, EndElement, Text, EndOfDocument, Error };

  static constexpr int kDeepestNesting = 32;

  explicit XMLReader(std::string_view text) : text_(text) {}

  // The next event; after EndOfDocument or Error, the same again.
  Event next();

  // Of the current StartElement or EndElement.
  const std::string& name() const { return name_; }
  std::string_view localName() const;  // the name without its prefix
  // Of the current StartElement, decoded.
  const std::vector<std::pair<std::string, std::string>>& attributes() const { return attributes_; }
  const std::string* attribute(std::string_view localName) const;
  // Of the current Text, decoded (a run of character data, CDATA included).
  const std::string& text() const { return text_value_; }
  // Line (from 1) where the current event starts, or where the error is.
  int line() const { return eventLine_; }
  const std::string& errorMessage() const { return error_; }
  int depth() const { return static_cast<int>(open_.size()); }

 private:
  Event fail(std::string message);
  Event startTag();
  Event endTag();
  Event characterData();
  bool skipPast(std::string_view terminator);
  bool readName(std::string& out);
  bool decodeInto(std::string_view raw, std::string& out);
  void advance(size_t count);

  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
  int eventLine_ = 1;
  bool pendingEnd_ = false;  // a self-closing element owes its EndElement
  bool sawRoot_ = false;
  bool finished_ = false;
  Event last_ = Event::Text;
  std::string name_;
  std::vector<std::pair<std::string, std::string>> attributes_;
  std::string text_value_;
  std::string error_;
  std::vector<std::pair<std::string, int>> open_;  // element name, line it opened on
};

}  // namespace platform
