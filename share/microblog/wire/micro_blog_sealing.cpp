/*
 * Seals and unseals byte strings with the TEA cipher, sizing the buffers and trimming them to the
 * length the cipher reports. Sealing without given padding fills it from a process-wide generator.
 */
#include "share/microblog/wire/micro_blog_sealing.hpp"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace microblog {

namespace {

std::atomic<uint32_t> state{0};
std::once_flag seeded;

}  // namespace

std::optional<std::array<uint8_t, cipher::kTeaKeyLength>> sealingKey(std::string_view text) {
  if (text.size() != cipher::kTeaKeyLength) return std::nullopt;
  std::array<uint8_t, cipher::kTeaKeyLength> key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(text[i]);
  return key;
}

// A thread that loses the exchange receives the newer state in current and computes again, so no
// step is lost. From state 1 the next state is 2745024, and its bits from 16 up give 41.
int nextRandom() {
  std::call_once(seeded, [] {
    state.store(static_cast<uint32_t>(std::time(nullptr)) + static_cast<uint32_t>(std::rand() % 61166) * 65536u);
  });
  uint32_t current = state.load();
  uint32_t next;
  do {
    next = current * 214013u + 2531011u;
  } while (!state.compare_exchange_weak(current, next));
  return static_cast<int>((next >> 16) & 0x7FFF);
}

platform::Data seal(std::span<const uint8_t> plain, cipher::TeaKey key, const cipher::TeaPadding& padding) {
  platform::Data out(cipher::tea_sealed_length(plain.size()));
  out.resize(cipher::tea_seal(plain, key, padding, out.data()));
  return out;
}

platform::Data seal(std::span<const uint8_t> plain, cipher::TeaKey key) {
  cipher::TeaPadding padding{};
  for (uint8_t& byte : padding) byte = static_cast<uint8_t>(nextRandom());
  return seal(plain, key, padding);
}

std::optional<platform::Data> unseal(std::span<const uint8_t> sealed, cipher::TeaKey key) {
  // length carries the buffer's capacity in and the plain length out.
  platform::Data out(sealed.size() + 64);
  size_t length = out.size();
  if (!cipher::tea_unseal(sealed, key, out.data(), length)) return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace microblog
