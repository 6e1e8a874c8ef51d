#pragma once
// Names the function that holds an address of an ELF image, from the image file's symbol table
// (or its dynamic symbols when it has none), demangled. Files are read on demand and kept for
// the life of the lookup; a file that is missing or malformed names nothing.
//
// One thread at a time.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ElfSymbolLookup {
 public:
  // `address` is in the image's own terms (as its symbol table gives addresses).
  std::optional<std::string> functionAt(const std::string& path, uint64_t address);

 private:
  struct Function {
    uint64_t start;
    uint64_t size;
    std::string name;  // as the table has it; demangled when found
  };
  const std::vector<Function>& functionsOf(const std::string& path);
  std::map<std::string, std::vector<Function>> files_;
};
