/*
 * Finds the application that handles a URL scheme and starts it with the URL.
 * desktopHandlerForScheme reads the association lists, resolves each desktop id to an entry file
 * and splits its Exec line into words; if that yields nothing, it scans the entries themselves.
 * desktopCommandForURL puts the URL into those words, and launchDesktopApplication spawns the
 * result. A file that cannot be opened reads as having no entries, so the search simply moves on.
 */
#include "platform/ui/desktop_scheme_handlers.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/foundation/log.hpp"

extern char** environ;

namespace platform {
namespace {

std::vector<std::filesystem::path> splitPaths(const char* value, std::string_view fallback) {
  // An unset and an empty variable both take the fallback. Relative pieces are skipped below:
  // "/a:b:/c" gives /a and /c.
  std::string text = value && value[0] ? value : std::string(fallback);
  std::vector<std::filesystem::path> folders;
  std::stringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, ':')) {
    if (!piece.empty() && piece[0] == '/') folders.emplace_back(piece);
  }
  return folders;
}

std::filesystem::path home() {
  const char* value = std::getenv("HOME");
  // A missing or relative HOME becomes the root, so paths built on it stay absolute.
  return value && value[0] == '/' ? value : "/";
}

std::filesystem::path userFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  return home() / fallback;
}

// The applications folders, the user's first.
std::vector<std::filesystem::path> applicationFolders() {
  std::vector<std::filesystem::path> folders{userFolder("XDG_DATA_HOME", ".local/share") / "applications"};
  for (const auto& folder : splitPaths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) {
    folders.push_back(folder / "applications");
  }
  return folders;
}

// The mimeapps.list files in the order their associations count.
std::vector<std::filesystem::path> associationFiles() {
  std::vector<std::filesystem::path> files{userFolder("XDG_CONFIG_HOME", ".config") / "mimeapps.list"};
  for (const auto& folder : splitPaths(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg")) files.push_back(folder / "mimeapps.list");
  for (const auto& folder : applicationFolders()) files.push_back(folder / "mimeapps.list");
  return files;
}

// One group of a key file: key -> value.
std::vector<std::pair<std::string, std::string>> readGroup(const std::filesystem::path& file, std::string_view group) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::ifstream stream(file);
  std::string line;
  bool inGroup = false;
  while (std::getline(stream, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inGroup = line == "[" + std::string(group) + "]";
      continue;
    }
    if (!inGroup) continue;
    // Split at the first equals sign, so a value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // Duplicates are kept in file order and left to the caller: applicationOfEntry takes the last
    // Exec, while desktopHandlerForScheme tries each matching key in turn.
    entries.emplace_back(key, value);
  }
  return entries;
}

std::vector<std::string> splitList(const std::string& value) {
  std::vector<std::string> items;
  std::stringstream stream(value);
  std::string item;
  while (std::getline(stream, item, ';')) {
    // The usual closing semicolon adds no item: "a.desktop;b.desktop;" gives two.
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::optional<DesktopApplication> applicationOfEntry(const std::filesystem::path& entry) {
  std::string exec;
  bool hidden = false;
  for (const auto& [key, value] : readGroup(entry, "Desktop Entry")) {
    if (key == "Exec") exec = value;
    if (key == "Hidden" && value == "true") hidden = true;
  }
  if (hidden || exec.empty()) return std::nullopt;
  auto command = splitDesktopExec(exec);
  if (!command || command->empty()) return std::nullopt;
  return DesktopApplication{entry, std::move(*command)};
}

std::optional<DesktopApplication> applicationWithId(const std::string& id) {
  // The id is joined to a folder below, so one with a slash is refused; it can then only name an
  // entry directly in that folder.
  if (id.find('/') != std::string::npos || !id.ends_with(".desktop")) return std::nullopt;
  for (const auto& folder : applicationFolders()) {
    const auto entry = folder / id;
    std::error_code error;
    // The first folder that has the id decides. A user's entry marked Hidden therefore masks the
    // system's entry of the same id instead of falling through to it.
    if (std::filesystem::is_regular_file(entry, error)) return applicationOfEntry(entry);
  }
  return std::nullopt;
}

// MIME types, scheme handlers' among them, compare without regard to case.
bool sameType(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, hence the casts for bytes above
    // 127.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::string>> splitDesktopExec(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        // Inside quotes a backslash escapes only a double quote, backtick, dollar sign or
        // backslash; before other characters it stays in the word.
        word.push_back(exec[++i]);
      } else {
        word.push_back(c);
      }
    } else if (c == '"') {
      // Marking the word as begun lets a pair of quotes with nothing between them yield an empty
      // argument. Quotes may also sit inside a word: a"b c"d becomes the single word ab cd.
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::optional<DesktopApplication> desktopHandlerForScheme(std::string_view scheme) {
  if (scheme.empty()) return std::nullopt;
  const std::string type = "x-scheme-handler/" + std::string(scheme);
  // The group is the outer loop, so a default in the last file still beats an added association in
  // the first.
  for (std::string_view group : {"Default Applications", "Added Associations"}) {
    for (const auto& file : associationFiles()) {
      for (const auto& [key, value] : readGroup(file, group)) {
        if (!sameType(key, type)) continue;
        for (const auto& id : splitList(value)) {
          // An id whose entry is absent, hidden or without a usable Exec is passed over, and the
          // next one in the list gets its chance.
          if (auto application = applicationWithId(id)) return application;
        }
      }
    }
  }
  for (const auto& folder : applicationFolders()) {
    std::error_code error;
    // With the error code, a folder that does not exist gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().extension() != ".desktop") continue;
      for (const auto& [key, value] : readGroup(entry.path(), "Desktop Entry")) {
        if (key != "MimeType") continue;
        for (const auto& listed : splitList(value)) {
          if (sameType(listed, type)) {
            if (auto application = applicationOfEntry(entry.path())) return application;
          }
        }
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> desktopCommandForURL(const DesktopApplication& application, const std::string& url) {
  std::vector<std::string> command;
  bool placed = false;
  for (const std::string& word : application.command) {
    if (word == "%u" || word == "%U" || word == "%f" || word == "%F") {
      command.push_back(url);
      placed = true;
      continue;
    }
    std::string expanded;
    bool dropped = false;
    for (size_t i = 0; i < word.size(); ++i) {
      // A percent sign that ends the word has no code after it and is kept as it is.
      if (word[i] != '%' || i + 1 == word.size()) {
        expanded.push_back(word[i]);
        continue;
      }
      const char code = word[++i];
      if (code == '%') {
        expanded.push_back('%');
      } else if (code == 'u' || code == 'U' || code == 'f' || code == 'F') {
        // The URL joins the text around it, so --open=%u stays one argument.
        expanded += url;
        placed = true;
      } else {
        dropped = true;  // %i, %c, %k and the deprecated codes carry nothing here
      }
    }
    // A word made only of dropped codes, such as %i, disappears, whereas a word that was empty
    // from the start stays as an empty argument.
    if (!expanded.empty() || !dropped) command.push_back(std::move(expanded));
  }
  if (command.empty()) return command;
  if (!placed) command.push_back(url);
  return command;
}

bool launchDesktopApplication(const DesktopApplication& application, const std::string& url) {
  std::vector<std::string> command = desktopCommandForURL(application, url);
  if (command.empty()) return false;
  std::vector<char*> argv;
  // argv points into the strings of command, which must stay alive and unchanged until the spawn
  // returns.
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The program is looked up on PATH when its name has no slash. Failure comes back as a nonzero
  // return value, not through errno.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    log(LogLevel::Warning, "ui", "the desktop's handler of a URL scheme could not be started");
    return false;
  }
  // The handler may run long (another application); reap it whenever it ends.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait, so it is repeated; giving up there would leave the ended
    // child a zombie. The thread holds just a copy of the pid, so it can outlive this call.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  // True means the program was started, not that it opened the URL.
  return true;
}

}  // namespace platform
