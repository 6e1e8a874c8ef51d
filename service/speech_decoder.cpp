/*
 * Turns encoded Speex frames back into 16-bit samples, and runs a recording through the voice
 * encoder and straight back through the decoder. The frame size is measured, not stated, and
 * decode() uses it to cut its input into equal pieces. The Speex state carries over from frame to
 * frame, so an utterance's packets must pass through one object in order.
 */
#include "service/speech_decoder.hpp"

#include <speex/speex.h>

#include "voice/voice_encoder.hpp"

namespace {

constexpr int kFrameSamples = 320;

// A result of 0 means the encoder could not start; decode() then refuses its input rather than
// divide by zero.
size_t measureFrameBytes() {
  VoiceEncoder encoder;
  if (voice_encoder_init(&encoder) != 1) return 0;
  const std::vector<uint8_t> silence(kFrameSamples * 2, 0);
  std::vector<uint8_t> out;
  int length = 0;
  voice_encode(&encoder, silence.data(), static_cast<int>(silence.size()), &out, &length);
  voice_encoder_destroy(&encoder);
  return static_cast<size_t>(length);
}

}  // namespace

SpeechDecoder::SpeechDecoder() : state_(speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB))) {
  // Enhancement would alter the decoded samples, and these are later compared and checksummed
  // exactly.
  int enhance = 0;
  if (state_) speex_decoder_ctl(state_, SPEEX_SET_ENH, &enhance);
}

SpeechDecoder::~SpeechDecoder() {
  if (state_) speex_decoder_destroy(state_);
}

size_t SpeechDecoder::frameBytes() {
  static const size_t bytes = measureFrameBytes();
  return bytes;
}

bool SpeechDecoder::decode(platform::ByteView data, std::vector<int16_t>& pcm) {
  const size_t size = frameBytes();
  if (!state_ || size == 0 || data.size() % size != 0) return false;
  // Frames collect here first, so a failure half-way leaves the caller's samples as they were.
  std::vector<int16_t> decoded;
  decoded.reserve(data.size() / size * kFrameSamples);
  SpeexBits bits;
  speex_bits_init(&bits);
  bool ok = true;
  int16_t frame[kFrameSamples];
  for (size_t at = 0; at < data.size() && ok; at += size) {
    speex_bits_read_from(&bits, reinterpret_cast<const char*>(data.data() + at), static_cast<int>(size));
    ok = speex_decode_int(state_, &bits, frame) == 0;
    decoded.insert(decoded.end(), frame, frame + kFrameSamples);
  }
  speex_bits_destroy(&bits);
  if (ok) pcm.insert(pcm.end(), decoded.begin(), decoded.end());
  return ok;
}

std::vector<int16_t> speexRoundTrip(const std::vector<int16_t>& pcm) {
  VoiceEncoder encoder;
  std::vector<int16_t> decoded;
  if (voice_encoder_init(&encoder) != 1) return decoded;
  SpeechDecoder decoder;
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  const size_t total = pcm.size() * 2;
  // 3200 bytes are 1600 samples, or five frames. A recording of 1700 samples goes in as pieces of
  // 3200 and 200 bytes.
  for (size_t at = 0; at < total; at += 3200) {
    std::vector<uint8_t> out;
    int length = 0;
    const int chunk = static_cast<int>(std::min<size_t>(3200, total - at));
    if (voice_encode(&encoder, bytes + at, chunk, &out, &length) != 1 || !decoder.decode(out, decoded)) break;
  }
  voice_encoder_destroy(&encoder);
  return decoded;
}
