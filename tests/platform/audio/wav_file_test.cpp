// WAV reading and writing: round trips, files made by sox, and malformed files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/audio/wav_file.hpp"
#include "platform/foundation/file_io.hpp"
#include "tests/support/required_tool.hpp"

namespace platform {
namespace {

// These tests check the WAV encoder and decoder on bytes in memory, then the file reader on what
// sox writes. Malformed input is made by encoding a good file and changing single header bytes, so
// each case differs from a readable file in one respect. The samples are interleaved by channel,
// and mixToMono averages each frame.
TEST(WavFileTest, RoundTripsSamplesRateAndChannels) {
  WavAudio audio{22050, 2, {1, -1, 32767, -32768, 0, 5}};
  auto decoded = decodeWav(encodeWav(audio));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->sampleRate, 22050);
  EXPECT_EQ(decoded->channels, 2);
  EXPECT_EQ(decoded->samples, audio.samples);
  // The frames are (1, -1), (32767, -32768) and (0, 5). Their means are 0, -0.5 and 2.5, and the
  // fractions are cut towards zero.
  EXPECT_EQ(mixToMono(*decoded), (std::vector<int16_t>{0, 0, 2}));
}

TEST(WavFileTest, MalformedFilesAreErrors) {
  const Data good = encodeWav(WavAudio{8000, 1, {1, 2, 3, 4}});
  struct Case {
    const char* name;
    Data bytes;
  };
  Data eightBit = good;
  eightBit[34] = 8;  // bits per sample
  Data floatFormat = good;
  // Changes the format tag from integer PCM to floating point; the sample bytes stay as they were.
  floatFormat[20] = 3;
  Data hugeFormat = good;
  // The chunk's size is stored low byte first, so the two bytes together claim 65535 bytes.
  hugeFormat[16] = 0xFF;  // format chunk longer than the file
  hugeFormat[17] = 0xFF;
  Data noChannels = good;
  // The low byte of the channel count; the high byte is already 0, so the file claims no channels.
  noChannels[22] = 0;
  const Case cases[] = {
      {"empty", {}},
      {"not riff", Data{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"header only", Data(good.begin(), good.begin() + 12)},
      {"truncated format", Data(good.begin(), good.begin() + 30)},
      {"eight bit", eightBit},
      {"float", floatFormat},
      {"format past the end", hugeFormat},
      {"no channels", noChannels},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(decodeWav(c.bytes).ok()) << c.name;
  }
}

TEST(WavFileTest, DataSizeLargerThanTheFileReadsWhatIsThere) {
  Data bytes = encodeWav(WavAudio{8000, 1, {7, 8, 9}});
  // The data chunk now claims 4294967295 bytes while only 6 follow. The decoder must take what is
  // there and not fail.
  bytes[40] = bytes[41] = bytes[42] = bytes[43] = 0xFF;  // a streaming writer's placeholder
  auto audio = decodeWav(bytes);
  ASSERT_TRUE(audio.ok());
  EXPECT_EQ(audio->samples, (std::vector<int16_t>{7, 8, 9}));
}

TEST(WavFileTest, ReadsWhatSoxWrites) {
  VURN_REQUIRE_TOOL(testsupport::commandExists("sox"), "sox");
  const auto path = std::filesystem::temp_directory_path() / ("vurn-sox-" + std::to_string(::getpid()) + ".wav");
  // Half a second of a stereo tone with an extra LIST chunk, as sox writes comments.
  const std::string command = "sox -n -r 11025 -c 2 -b 16 --comment 'made by a test' '" + path.string() +
                              "' synth 0.5 sine 300 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto audio = readWavFile(path);
  // Removed before the assertions, so a failed read leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(audio.ok()) << audio.error().description;
  EXPECT_EQ(audio->sampleRate, 11025);
  EXPECT_EQ(audio->channels, 2);
  // Half a second at 11025 Hz is 5512.5 frames; the integer division gives the 5512 expected after
  // mixing two channels into one.
  EXPECT_EQ(mixToMono(*audio).size(), 11025u / 2);
}

}  // namespace
}  // namespace platform
