// The voice order's conversion: the CAF chunks it accepts, the frames it writes, and the audio
// coming back through opencore's decoder and through sox within the codec's loss.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/audio/wav_file.hpp"
#include "platform/foundation/file_io.hpp"
#include "taxi/amr/caf_to_amr.hpp"
#include "tests/support/required_tool.hpp"
#include "tests/support/temporary_folder.hpp"

using namespace taxiamr;

namespace {

// A missing fixture is recorded as a failure and comes back as an empty vector. The ASSERT macros
// cannot be used here, because they need a function that returns void, so it is up to a caller to
// stop when there are no samples.
std::vector<int16_t> speech() {
  auto wav = platform::readWavFile(std::string(VURN_SOURCE_DIR) + "/tests/fixtures/taxi/voice_order_8k.wav");
  EXPECT_TRUE(wav.ok());
  return wav.ok() ? wav->samples : std::vector<int16_t>{};
}

// Big-endian chunk: type, 8-byte size, content.
void chunk(std::vector<uint8_t>& out, const char* type, std::vector<uint8_t> content, std::optional<uint64_t> size = {}) {
  out.insert(out.end(), type, type + 4);
  // `size` replaces only the number in the header; the content is still appended whole, so a case
  // can declare a length that its bytes do not have. For 32 bytes of content the loop writes seven
  // zero bytes and then 0x20.
  const uint64_t n = size.value_or(content.size());
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), content.begin(), content.end());
}

// The 8 bytes before the first chunk: the magic, then version 1 and flags 0 as big-endian 16-bit
// numbers.
std::vector<uint8_t> cafHead() { return {'c', 'a', 'f', 'f', 0, 1, 0, 0}; }

// AMR-NB at 12.2 kbit/s keeps speech's waveform to about 6 dB; a conversion that swaps bytes,
// starts at the wrong offset or drops frames gives 0 dB or less.
constexpr double kMinimumSnrDb = 4.0;

// Signal to noise in dB of `decoded` against `input`, at the codec delay that fits best.
double snrDb(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded, int& lagOut) {
  // With nothing to compare, or a silent input, the signal is 0 and its logarithm minus infinity,
  // so no lag wins: the result stays -1e9 and `lagOut` keeps the caller's value.
  double best = -1e9;
  // 200 samples are 25 ms at 8 kHz. Signal and noise are summed over the same overlap, so the
  // ratios stay comparable although a larger lag may leave fewer samples.
  for (int lag = 0; lag <= 200; ++lag) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i + lag < decoded.size() && i < input.size(); ++i) {
      const double s = input[i], d = decoded[i + lag];
      signal += s * s;
      noise += (s - d) * (s - d);
    }
    // The floor of 1 keeps an exact match from dividing by zero. Decoded silence makes the noise
    // equal to the signal, which is 0 dB.
    const double snr = 10 * std::log10(signal / std::max(noise, 1.0));
    if (snr > best) best = snr, lagOut = lag;
  }
  return best;
}

}  // namespace

TEST(CafAudioDataOffset, FindsTheRecordersDataChunkAndNothingElse) {
  const std::vector<uint8_t> desc(32, 1), spare(20, 0), audio(8, 7);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    size_t offset;
  };
  // An expected offset of 0 means that no audio was found. It cannot be a real position, since the
  // file header comes first.
  std::vector<Case> cases;
  {
    auto f = cafHead();
    chunk(f, "desc", desc);
    chunk(f, "free", spare);
    chunk(f, "data", audio);
    // The sum is 96, the first byte of the data chunk's content, just after its 12-byte header.
    cases.push_back({"desc free data", f, 8 + 12 + 32 + 12 + 20 + 12});
  }
  {
    auto f = cafHead();
    chunk(f, "desc", desc);
    chunk(f, "data", audio);
    chunk(f, "free", spare);
    cases.push_back({"data before free", f, 0});
  }
  {
    auto f = cafHead();
    chunk(f, "desc", desc);
    // The header says 0 while 20 bytes follow, so a walk that went on from it would read the spare
    // bytes as the next chunk's header.
    chunk(f, "free", spare, 0);
    chunk(f, "data", audio);
    cases.push_back({"zero size", f, 0});
  }
  {
    auto f = cafHead();
    chunk(f, "desc", desc, 1u << 30);
    cases.push_back({"size past the end", f, 0});
  }
  {
    auto f = cafHead();
    chunk(f, "desc", desc);
    chunk(f, "free", spare);
    cases.push_back({"cut before data", f, 0});
  }
  {
    std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    cases.push_back({"not caff", f, 0});
  }
  cases.push_back({"empty", {}, 0});
  for (const Case& c : cases) EXPECT_EQ(cafAudioDataOffset(c.file), c.offset) << c.name;
  // With the 4-byte edit count after this offset, the samples themselves begin at byte 4096.
  EXPECT_EQ(cafAudioDataOffset(cafFileForPcm16Mono(std::vector<int16_t>(10), 8000)), 4092u);
}

TEST(PcmToAmr, OneFramePer160SamplesEachAn122Frame) {
  // 1 s of 8 kHz 16-bit mono: 16,000 bytes, and the CAF's 4-byte edit count in front.
  std::vector<int16_t> second(8000);
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<int16_t>(8000 * std::sin(i * 0.3));
  // That makes 16,004 bytes: 50 frames of 320 and 4 bytes left over, which must not become a
  // padded 51st frame.
  const auto amr = cafToAmr(cafFileForPcm16Mono(second, 8000), 1, 16);
  ASSERT_TRUE(amr);
  ASSERT_EQ(amr->size(), kAmrMagicBytes + 50 * kMr122FrameBytes);
  EXPECT_EQ(std::string(amr->begin(), amr->begin() + 6), "#!AMR\n");
  for (size_t frame = 0; frame < 50; ++frame) {
    EXPECT_EQ((*amr)[kAmrMagicBytes + frame * kMr122FrameBytes], 0x3C) << "frame " << frame;  // MR122, quality bit
  }
}

TEST(PcmToAmr, ShortInputAndUnknownFormats) {
  const std::vector<uint8_t> short319(319, 0x55);
  EXPECT_EQ(pcmToAmr(short319, 1, 16), std::vector<uint8_t>(kAmrMagic, kAmrMagic + 6));
  // Stereo 16-bit needs 640 bytes a frame: 639 make none, 640 one.
  EXPECT_EQ(pcmToAmr(std::vector<uint8_t>(639), 2, 16).size(), kAmrMagicBytes);
  EXPECT_EQ(pcmToAmr(std::vector<uint8_t>(640), 2, 16).size(), kAmrMagicBytes + kMr122FrameBytes);
  // With zero channels a frame would have no bytes, so there is nothing to step through; the
  // expected output is the magic alone.
  EXPECT_EQ(pcmToAmr(std::vector<uint8_t>(640), 0, 16).size(), kAmrMagicBytes);
  EXPECT_FALSE(cafToAmr({}, 1, 16));
  // A file that is only its header has no audio after the offset.
  auto headerOnly = cafFileForPcm16Mono({}, 8000);
  headerOnly.resize(cafAudioDataOffset(headerOnly));
  EXPECT_FALSE(cafToAmr(headerOnly, 1, 16));
}

TEST(PcmFrameToMono16, Conversions) {
  std::vector<uint8_t> in(640);
  // Neighbouring bytes differ (0, 7, 14, 21, ...), so a sample read from the wrong channel or byte
  // order gives another value. The number returned is the input one frame takes up: 160 samples
  // times channels times bytes per sample.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7);
  std::array<int16_t, kSamplesPerFrame> out{};
  EXPECT_EQ(pcmFrameToMono16(out, in, 1, 8), 160u);
  EXPECT_EQ(out[3], in[3] * 128);
  EXPECT_EQ(pcmFrameToMono16(out, in, 2, 8), 320u);
  // 8-bit stereo takes the first byte of each pair and leaves the second out: in[6] is 42, which
  // gives 5376.
  EXPECT_EQ(out[3], in[6] * 128);
  EXPECT_EQ(pcmFrameToMono16(out, in, 1, 16), 320u);
  EXPECT_EQ(out[1], static_cast<int16_t>(in[2] | in[3] << 8));
  EXPECT_EQ(pcmFrameToMono16(out, in, 2, 16), 640u);
  // Left is 28 + 35 * 256 = 8988 and right 42 + 49 * 256 = 12586, so their mean is 10787.
  const int left = static_cast<int16_t>(in[4] | in[5] << 8), right = static_cast<int16_t>(in[6] | in[7] << 8);
  EXPECT_EQ(out[1], (left + right) >> 1);
  out.fill(42);
  EXPECT_EQ(pcmFrameToMono16(out, in, 1, 24), 480u);  // not converted: the frame keeps its samples
  EXPECT_EQ(out[0], 42);
}

TEST(AmrRoundTrip, OpencoresDecoderGivesTheSpeechBackWithinTheCodecsLoss) {
  const std::vector<int16_t> input = speech();
  ASSERT_FALSE(input.empty());
  const auto amr = cafToAmr(cafFileForPcm16Mono(input, 8000), 1, 16);
  ASSERT_TRUE(amr);
  const auto decoded = decodeAmr(*amr);
  ASSERT_TRUE(decoded);
  // The edit count's two samples go in front of the audio.
  EXPECT_EQ(decoded->size(), (input.size() + 2) / 160 * 160);
  // Two zero samples stand for the edit count, so the lag found is the codec's delay alone and not
  // that delay plus 2.
  std::vector<int16_t> shifted(2, 0);
  shifted.insert(shifted.end(), input.begin(), input.end());
  int lag = 0;
  EXPECT_GT(snrDb(shifted, *decoded, lag), kMinimumSnrDb) << "lag " << lag;
}

TEST(AmrRoundTrip, DamagedStorageIsRefused) {
  const auto amr = *cafToAmr(cafFileForPcm16Mono(std::vector<int16_t>(1600, 100), 8000), 1, 16);
  // Three kinds of damage: a last frame one byte short, a wrong header byte on the first frame,
  // and a changed magic. The intact bytes are decoded at the end to show that the refusals come
  // from the damage.
  auto cut = amr;
  cut.pop_back();
  auto badHeader = amr;
  badHeader[kAmrMagicBytes] = 0x80;
  auto badMagic = amr;
  badMagic[1] = '?';
  for (const auto* bytes : {&cut, &badHeader, &badMagic}) EXPECT_FALSE(decodeAmr(*bytes));
  EXPECT_TRUE(decodeAmr(amr));
}

TEST(AmrRoundTrip, SoxReadsOurFile) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("sox"), "sox");
  testsupport::TemporaryFolder folder;
  const std::vector<int16_t> input = speech();
  const auto amr = *cafToAmr(cafFileForPcm16Mono(input, 8000), 1, 16);
  const auto amrPath = folder / "order.amr", wavPath = folder / "order.wav";
  ASSERT_TRUE(platform::writeFileAtomically(amrPath, platform::ByteView(amr.data(), amr.size())).ok());
  const std::string command = "sox -t amr-nb '" + amrPath.string() + "' -b 16 '" + wavPath.string() + "' 2>/dev/null";
  // A sox without AMR-NB support exits with an error, so the run itself serves as the check for
  // the format.
  VURN_REQUIRE_TOOL(std::system(command.c_str()) == 0, "sox with AMR-NB");
  const auto wav = platform::readWavFile(wavPath);
  ASSERT_TRUE(wav.ok());
  EXPECT_EQ(wav->sampleRate, 8000);
  std::vector<int16_t> shifted(2, 0);
  shifted.insert(shifted.end(), input.begin(), input.end());
  int lag = 0;
  EXPECT_GT(snrDb(shifted, wav->samples, lag), kMinimumSnrDb) << "lag " << lag;
}
