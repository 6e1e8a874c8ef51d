// Speex wideband encoding: frames per chunk, PCM kept between calls, limits, and the frames read
// back by the Speex decoder.
#include <gtest/gtest.h>
#include <speex/speex.h>

#include <cmath>

#include "voice/byte_fifo.hpp"
#include "voice/voice_encoder.hpp"

namespace {

// The encoder and its byte FIFO are checked by counting bytes. PCM goes in as 16-bit samples at 16
// kHz, whole frames of 320 samples (640 bytes) come out as Speex, and the remainder waits in the
// FIFO for the next call. Each fixture test gets a fresh encoder, so nothing waits at its start. A
// 440 Hz sine serves as input, and one test decodes the result with the Speex library to compare
// its level. The last test uses the FIFO alone.
std::vector<uint8_t> tone(size_t samples, double amplitude = 8000) {
  std::vector<int16_t> pcm(samples);
  for (size_t i = 0; i < samples; ++i) pcm[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * 440 * i / 16000.0));
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  return std::vector<uint8_t>(bytes, bytes + samples * 2);
}

class Encoder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(voice_encoder_init(&encoder_), 1); }
  void TearDown() override { voice_encoder_destroy(&encoder_); }
  VoiceEncoder encoder_;
};

TEST_F(Encoder, FramesPerCallAndWhatWaits) {
  EXPECT_EQ(encoder_.frameSize, 320);
  std::vector<uint8_t> out;
  int length = -1;
  const auto pcm = tone(16000);
  // 3200 bytes are 1600 samples, exactly five frames, so nothing is left waiting.
  ASSERT_EQ(voice_encode(&encoder_, pcm.data(), 3200, &out, &length), 1);
  ASSERT_EQ(length, static_cast<int>(out.size()));
  ASSERT_GT(length, 0);
  const int frameBytes = length / 5;
  EXPECT_EQ(length % 5, 0);  // five frames of one size
  EXPECT_EQ(byte_fifo_used(&encoder_.fifo), 0u);

  ASSERT_EQ(voice_encode(&encoder_, pcm.data() + 3200, 1000, &out, &length), 1);
  EXPECT_EQ(length, frameBytes);  // one frame, 360 bytes wait
  EXPECT_EQ(byte_fifo_used(&encoder_.fifo), 360u);
  // The 360 waiting bytes and these 280 make one full frame of 640. The length covers this call's
  // output alone, not the total so far.
  ASSERT_EQ(voice_encode(&encoder_, pcm.data() + 4200, 280, &out, &length), 1);
  EXPECT_EQ(length, frameBytes);
  EXPECT_EQ(byte_fifo_used(&encoder_.fifo), 0u);
  // An empty chunk is accepted and yields no output, unlike the negative length refused in the
  // next test.
  ASSERT_EQ(voice_encode(&encoder_, pcm.data(), 0, &out, &length), 1);
  EXPECT_EQ(length, 0);
}

TEST_F(Encoder, RefusedInput) {
  std::vector<uint8_t> out;
  int length = 0;
  const std::vector<uint8_t> large(102401, 0);
  EXPECT_EQ(voice_encode(&encoder_, large.data(), 102401, &out, &length), -1);
  // A refused chunk must leave nothing behind, or its bytes would be encoded with the next call.
  EXPECT_EQ(byte_fifo_used(&encoder_.fifo), 0u);
  // From here each call spoils one argument and keeps the others valid, so that every check is
  // reached by itself.
  EXPECT_EQ(voice_encode(&encoder_, large.data(), -1, &out, &length), -1);
  EXPECT_EQ(voice_encode(&encoder_, nullptr, 10, &out, &length), -1);
  EXPECT_EQ(voice_encode(&encoder_, large.data(), 10, nullptr, &length), -1);
  EXPECT_EQ(voice_encode(nullptr, large.data(), 10, &out, &length), -1);
  EXPECT_EQ(voice_encode(&encoder_, large.data(), 102400, &out, &length), 1);  // the largest allowed
}

TEST_F(Encoder, TheDecoderReadsTheFramesBack) {
  const auto pcm = tone(3200);
  std::vector<uint8_t> out;
  int length = 0;
  ASSERT_EQ(voice_encode(&encoder_, pcm.data(), static_cast<int>(pcm.size()), &out, &length), 1);
  // 3200 samples make ten frames, all of one size, so frame n starts at n * frameBytes.
  const int frameBytes = length / 10;
  void* decoder = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
  SpeexBits bits;
  speex_bits_init(&bits);
  double energy = 0;
  for (int frame = 0; frame < 10; ++frame) {
    speex_bits_read_from(&bits, reinterpret_cast<char*>(out.data() + frame * frameBytes), frameBytes);
    int16_t samples[320];
    ASSERT_EQ(speex_decode_int(decoder, &bits, samples), 0) << frame;
    // The codec needs a few frames to settle, so only the last five count: 5 × 320 = 1600 samples,
    // the divisor used below.
    if (frame >= 5) {
      for (const int16_t s : samples) energy += static_cast<double>(s) * s;
    }
  }
  speex_bits_destroy(&bits);
  speex_decoder_destroy(decoder);
  // The tone comes back at about its level (RMS of the source: 8000 / √2 ≈ 5657).
  const double rms = std::sqrt(energy / 1600);
  // The bounds are wide because Speex is lossy: the level has to be near the source's, not equal
  // to it.
  EXPECT_GT(rms, 3000);
  EXPECT_LT(rms, 8000);
}

TEST(ByteFifo, ReadsWritesAndGrowth) {
  ByteFifo fifo;
  ASSERT_EQ(byte_fifo_init(&fifo, 8), 0);
  const uint8_t in[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  uint8_t out[20] = {};
  ASSERT_EQ(byte_fifo_write(&fifo, in, 5), 5);
  EXPECT_EQ(byte_fifo_read(&fifo, out, 6), -1);  // fewer stored: nothing read
  EXPECT_EQ(byte_fifo_used(&fifo), 5u);
  ASSERT_EQ(byte_fifo_read(&fifo, out, 3), 3);
  EXPECT_EQ(out[2], 3);
  // Reaching the end moves what is stored to the start; it grows only when that is not enough.
  ASSERT_EQ(byte_fifo_write(&fifo, in + 5, 4), 4);
  EXPECT_EQ(fifo.storage.size(), 8u);
  // 6 stored and 11 new bytes make 17, more than the 8 available, so this time the storage has to
  // grow.
  ASSERT_EQ(byte_fifo_write(&fifo, in + 9, 11), 11);
  EXPECT_GE(fifo.storage.size(), 17u);
  ASSERT_EQ(byte_fifo_read(&fifo, out, 17), 17);
  // The first three bytes were read earlier, so the output starts at in[3]. This shows that moving
  // and growing kept the order.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(out[i], in[i + 3]) << i;
  EXPECT_EQ(byte_fifo_used(&fifo), 0u);

  // A FIFO written and read in step keeps its size however long it runs.
  ByteFifo steady;
  ASSERT_EQ(byte_fifo_init(&steady, 102400), 0);
  std::vector<uint8_t> chunk(3200, 7), sink(3200);
  // The end of the storage is reached after 32 rounds (32 × 3200 = 102400), so a thousand rounds
  // pass it many times.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(byte_fifo_write(&steady, chunk.data(), chunk.size()), 3200);
    ASSERT_EQ(byte_fifo_read(&steady, sink.data(), sink.size()), 3200);
  }
  EXPECT_EQ(steady.storage.size(), 102400u);
  EXPECT_EQ(byte_fifo_grow(&steady, 200000), 0);
  EXPECT_EQ(steady.storage.size(), 200000u);
  byte_fifo_free(&steady);
  byte_fifo_free(&fifo);
}

}  // namespace
