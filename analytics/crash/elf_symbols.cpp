/*
 * Finds the name of the function that covers an address in a 64-bit ELF file. On the first request
 * for a path, its symbols are parsed into a list of functions that is kept and reused; functionAt
 * searches that list and demangles the match. Offsets and sizes come from the file itself, so
 * reads are bounds-checked, and a file that cannot be parsed yields no names.
 */
#include "analytics/crash/elf_symbols.hpp"

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Reads `length` bytes at `offset` of the file; false when the file is shorter.
bool readRange(std::ifstream& in, uint64_t offset, uint64_t length, std::vector<char>& out) {
  if (length > (uint64_t{1} << 31)) return false;
  out.resize(length);
  // An earlier short read leaves the stream in a failed state, in which later reads would fail
  // too.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  return in.read(out.data(), static_cast<std::streamsize>(length)).good() || length == 0;
}

template <class T>
bool readAt(const std::vector<char>& bytes, uint64_t offset, T& out) {
  // Written as a subtraction because offset plus size could wrap around for a huge offset.
  if (offset > bytes.size() || sizeof(T) > bytes.size() - offset) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

std::string demangled(const std::string& name) {
  int status = -1;
  char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  // Names that are not mangled, such as main, fail to demangle and are returned unchanged.
  std::string result = status == 0 && readable ? readable : name;
  std::free(readable);
  return result;
}

}  // namespace

// Only the section headers, the symbol table and its strings are read, not the whole file.
const std::vector<ElfSymbolLookup::Function>& ElfSymbolLookup::functionsOf(const std::string& path) {
  const auto known = files_.find(path);
  if (known != files_.end()) return known->second;
  // The empty entry goes in before parsing, so a file that fails is remembered too and not opened
  // again.
  std::vector<Function>& functions = files_[path];
  std::ifstream in(path, std::ios::binary);
  std::vector<char> head;
  Elf64_Ehdr header;
  if (!in || !readRange(in, 0, sizeof header, head) || !readAt(head, 0, header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    return functions;
  }
  std::vector<char> table;
  if (!readRange(in, header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr), table)) return functions;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (!readAt(table, i * sizeof(Elf64_Shdr), sections[i])) return functions;
  }
  // The full symbol table is preferred; the dynamic one, which survives stripping, is used only if
  // the first gave no functions.
  for (const uint32_t wanted : {static_cast<uint32_t>(SHT_SYMTAB), static_cast<uint32_t>(SHT_DYNSYM)}) {
    for (const auto& section : sections) {
      if (section.sh_type != wanted || section.sh_link >= sections.size() || section.sh_entsize != sizeof(Elf64_Sym)) {
        continue;
      }
      std::vector<char> symbols;
      std::vector<char> strings;
      const Elf64_Shdr& stringSection = sections[section.sh_link];
      if (!readRange(in, section.sh_offset, section.sh_size, symbols) ||
          !readRange(in, stringSection.sh_offset, stringSection.sh_size, strings)) {
        continue;
      }
      for (uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.size(); offset += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        readAt(symbols, offset, symbol);
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 || symbol.st_name >= strings.size()) {
          continue;
        }
        const char* name = strings.data() + symbol.st_name;
        const size_t limit = strings.size() - symbol.st_name;
        // No terminator before the table's end: reading the name as a C string would run past the
        // buffer.
        if (strnlen(name, limit) == limit) continue;
        functions.push_back({symbol.st_value, symbol.st_size, name});
      }
    }
    if (!functions.empty()) break;
  }
  return functions;
}

std::optional<std::string> ElfSymbolLookup::functionAt(const std::string& path, uint64_t address) {
  const Function* best = nullptr;
  for (const auto& function : functionsOf(path)) {
    // The range excludes its end: start 0x1000 with size 0x40 covers 0x103f but not 0x1040. A
    // symbol without a size matches only its exact start. Among overlapping matches the highest
    // start wins.
    const bool holds = function.size > 0 ? address >= function.start && address < function.start + function.size
                                         : address == function.start;
    if (holds && (!best || function.start > best->start)) best = &function;
  }
  if (!best) return std::nullopt;
  return demangled(best->name);
}
