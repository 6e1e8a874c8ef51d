#pragma once
// Text built into a fixed buffer without allocating, locking or calling stdio: what the crash
// handler writes with. Appends that do not fit are cut at the buffer's end (the text stays
// terminated). Numbers are formatted here, by hand.
//
// Async-signal-safe; one thread at a time per buffer.
#include <cstddef>
#include <cstdint>

class SignalSafeText {
 public:
  SignalSafeText(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) { clear(); }

  void clear();
  SignalSafeText& text(const char* value);  // nullptr appends "nil"
  SignalSafeText& text(const char* value, size_t length);
  SignalSafeText& character(char value);
  SignalSafeText& decimal(int64_t value);
  SignalSafeText& unsignedDecimal(uint64_t value);
  // Lower-case hexadecimal with "0x", zero-padded to at least `digits` digits.
  SignalSafeText& hex(uint64_t value, int digits = 1);
  // Pads with spaces on the right up to `width` characters since `start`.
  SignalSafeText& padTo(size_t start, size_t width);
  SignalSafeText& line(const char* value) { return text(value).character('\n'); }

  const char* data() const { return buffer_; }
  size_t size() const { return length_; }
  bool truncated() const { return truncated_; }

 private:
  char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  bool truncated_ = false;
};

// Small helpers over plain C strings, for the handler.
size_t signalSafeLength(const char* text);
bool signalSafeStartsWith(const char* text, const char* prefix);
// Copies at most capacity - 1 bytes and terminates.
void signalSafeCopy(char* destination, size_t capacity, const char* source);
// Writes the whole range to the descriptor, going on after short writes and interruptions.
bool signalSafeWriteAll(int fd, const char* data, size_t length);
