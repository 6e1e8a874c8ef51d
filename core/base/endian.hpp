#pragma once
// Loads and stores of fixed-width integers in a stated byte order, whatever the machine's. The
// caller guarantees the bytes are there; ByteReader checks lengths for untrusted input.
#include <cstddef>
#include <cstdint>

template <typename T>
T loadLittleEndian(const uint8_t* bytes) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{bytes[i]} << (8 * i));
  return value;
}

template <typename T>
T loadBigEndian(const uint8_t* bytes) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value << 8 | T{bytes[i]});
  return value;
}

template <typename T>
void storeLittleEndian(uint8_t* out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

template <typename T>
void storeBigEndian(uint8_t* out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
}

inline void storeU32(uint8_t* out, uint32_t value) { storeLittleEndian(out, value); }
