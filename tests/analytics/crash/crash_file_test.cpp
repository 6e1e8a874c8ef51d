// Reading what the crash handler wrote, and naming functions from an image's symbols: damaged
// input gives a reason or nothing, never a crash or half a report.
#include <gtest/gtest.h>
#include <link.h>

#include <fstream>
#include <variant>

#include "analytics/crash/crash_report_data.hpp"
#include "analytics/crash/elf_symbols.hpp"
#include "tests/support/temporary_folder.hpp"

extern "C" __attribute__((noinline)) int functionToName(int value) { return value * 3 + 1; }

namespace {

CrashFileResult parse(const std::string& text) {
  return parseCrashFile(platform::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(CrashFileTest, AWholeReportReadsAndADamagedOneIsRefused) {
  const auto section = [](const std::string& name, const std::string& value) {
    return name + " " + std::to_string(value.size()) + "\n" + value + "\n";
  };
  const std::string whole = section("type", "SIGSEGV") + section("error", "SEGV_MAPERR") +
                            section("time", "1765000000123") + section("thread", "0") +
                            section("errorStack", "0  app 0x1\n") + section("symbols", "0 0x1139 /bin/x\n") +
                            section("app", "app\tx86_64\t0123\t0x55000000\n") + section("end", "");
  const auto good = parse(whole);
  ASSERT_TRUE(std::holds_alternative<CrashReportData>(good)) << std::get<std::string>(good);
  const auto& data = std::get<CrashReportData>(good);
  EXPECT_EQ(data.type, "SIGSEGV");
  EXPECT_EQ(data.time, 1765000000123);
  EXPECT_EQ(data.processArch, "x86_64");
  ASSERT_EQ(data.symbols.size(), 1u);
  EXPECT_EQ(data.symbols[0].address, 0x1139u);
  EXPECT_EQ(data.symbols[0].path, "/bin/x");

  const std::string damaged[] = {
      "",                                                   // nothing written
      whole.substr(0, whole.size() - 8),                    // cut before its end
      "type 7\nSIGSEGV\nend 0\n\n",                         // no time
      "time 3\n123\nend 0\n\n",                             // no type
      "type 99999999\nSIGSEGV\nend 0\n\n",                  // a length past the end
      "type -1\nSIGSEGV\nend 0\n\n",                        // a length that is no number
      std::string("type 3\nSIG\0end 0\n\n", 18),            // a section not closed by its line end
  };
  for (const auto& text : damaged) {
    const auto result = parse(text);
    EXPECT_TRUE(std::holds_alternative<std::string>(result)) << text;
  }
}

TEST(ElfSymbolsTest, AFunctionIsNamedFromItsImageAndDamagedFilesNameNothing) {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string bytes(4096, '\0');
  self.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The lookup takes the address in the image's own terms: the function's address less the load bias.
  const auto address = reinterpret_cast<uintptr_t>(&functionToName) + 4;
  testsupport::TemporaryFolder folder;
  const auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(folder.path() / name, std::ios::binary) << content;
    return (folder.path() / name).string();
  };
  ElfSymbolLookup lookup;
  // The program is the first object the loader lists; its load bias is 0 when it is linked at a
  // fixed address, as test programs are.
  uint64_t bias = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        *static_cast<uint64_t*>(out) = info->dlpi_addr;
        return 1;
      },
      &bias);
  const uint64_t own = address - bias;
  EXPECT_EQ(lookup.functionAt("/proc/self/exe", own), "functionToName");
  for (const auto& damaged : {write("empty", ""), write("text", "not an image"), write("head", bytes.substr(0, 200)),
                              write("no sections", bytes), (folder.path() / "missing").string()}) {
    EXPECT_EQ(lookup.functionAt(damaged, own), std::nullopt) << damaged;
  }
}

}  // namespace
