#pragma once
// The microblog gateway's sealing of the attribute "vantor": the padded TEA chaining of
// core/cipher with its random bytes drawn from the gateway client's own linear congruential
// generator (multiplier 214013, increment 2531011, bits 16 to 30 of the state), seeded once per
// process from the time and the C library's random numbers.
//
// Any thread: the seeding is guarded; the generator's state is one process-wide value, so two
// threads sealing at once may draw the same bytes (harmless: they only pad).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/cipher/tea_cipher.hpp"
#include "platform/foundation/data.hpp"

namespace microblog {

// The 16-byte sealing key from the setting's text; nothing when the text is not 16 bytes.
std::optional<std::array<uint8_t, cipher::kTeaKeyLength>> sealingKey(std::string_view text);

// The next value of the generator (0 to 32767), seeding it on first use.
int nextRandom();

// Seals plain bytes; the result is plain.size() + 10 + pad bytes, a multiple of 8.
platform::Data seal(std::span<const uint8_t> plain, cipher::TeaKey key);
// Seals with the given random bytes (tests pin them).
platform::Data seal(std::span<const uint8_t> plain, cipher::TeaKey key, const cipher::TeaPadding& padding);
// Unseals; nothing when the bytes are not a sealed string of this key.
std::optional<platform::Data> unseal(std::span<const uint8_t> sealed, cipher::TeaKey key);

}  // namespace microblog
