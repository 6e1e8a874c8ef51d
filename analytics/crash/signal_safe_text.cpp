/*
 * Builds terminated text in a buffer the caller owns, and offers a few C-string and descriptor
 * helpers that need no heap. All appends end in the length-taking text method, which alone checks
 * the space left and sets the truncated flag. Number formatting collects digits in a small stack
 * array and then appends them in reverse.
 */
#include "analytics/crash/signal_safe_text.hpp"

#include <unistd.h>

#include <cerrno>

void SignalSafeText::clear() {
  length_ = 0;
  truncated_ = false;
  if (capacity_ > 0) buffer_[0] = '\0';
}

SignalSafeText& SignalSafeText::text(const char* value) {
  if (!value) value = "nil";
  return text(value, signalSafeLength(value));
}

SignalSafeText& SignalSafeText::text(const char* value, size_t length) {
  if (capacity_ == 0) return *this;
  for (size_t i = 0; i < length; ++i) {
    // One byte is held back for the terminator, so a buffer of 8 takes 7 characters. The flag
    // stays set until clear.
    if (length_ + 1 >= capacity_) {
      truncated_ = true;
      break;
    }
    buffer_[length_++] = value[i];
  }
  buffer_[length_] = '\0';
  return *this;
}

SignalSafeText& SignalSafeText::character(char value) { return text(&value, 1); }

SignalSafeText& SignalSafeText::decimal(int64_t value) {
  if (value < 0) {
    character('-');
    // Negating in unsigned arithmetic also covers the lowest int64_t, whose magnitude,
    // 9223372036854775808, does not fit the signed type.
    return unsignedDecimal(0 - static_cast<uint64_t>(value));
  }
  return unsignedDecimal(static_cast<uint64_t>(value));
}

SignalSafeText& SignalSafeText::unsignedDecimal(uint64_t value) {
  // The largest uint64_t has 20 digits, so 24 is enough. Digits come out lowest first: 305 is
  // stored as 5, 0, 3 and appended backwards. The do loop makes zero print one digit.
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) character(digits[--count]);
  return *this;
}

SignalSafeText& SignalSafeText::hex(uint64_t value, int digits) {
  char out[20];
  int count = 0;
  do {
    out[count++] = "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value != 0);
  text("0x");
  // Zeros fill only the shortfall: 0x1f with digits 4 gives 0x001f, while a longer value is
  // printed whole.
  for (int i = count; i < digits; ++i) character('0');
  while (count > 0) character(out[--count]);
  return *this;
}

SignalSafeText& SignalSafeText::padTo(size_t start, size_t width) {
  while (length_ < start + width && !truncated_) character(' ');
  return *this;
}

size_t signalSafeLength(const char* text) {
  size_t length = 0;
  while (text && text[length] != '\0') ++length;
  return length;
}

bool signalSafeStartsWith(const char* text, const char* prefix) {
  if (!text || !prefix) return false;
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    // A text shorter than the prefix fails here at its terminator, so nothing beyond its end is
    // read. An empty prefix matches any non-null text.
    if (text[i] != prefix[i]) return false;
  }
  return true;
}

void signalSafeCopy(char* destination, size_t capacity, const char* source) {
  if (capacity == 0) return;
  size_t i = 0;
  for (; source && source[i] != '\0' && i + 1 < capacity; ++i) destination[i] = source[i];
  destination[i] = '\0';
}

bool signalSafeWriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      // A signal that interrupts the write before any byte went out is retried. Any other error
      // gives false, and earlier parts of the range may already have been written.
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}
