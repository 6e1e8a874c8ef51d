#pragma once
// Helpers of the voice tests: hex and text bytes, spoken WAV files made with espeak-ng and sox,
// and a scripted speech peer on 127.0.0.1 that answers each request with canned bytes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/data.hpp"

namespace voicetest {

inline platform::Data hexBytes(std::string_view text) {
  platform::Data bytes;
  int nibbles = 0;
  unsigned value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else continue;
    value = value << 4 | static_cast<unsigned>(digit);
    if (++nibbles == 2) {
      bytes.push_back(static_cast<uint8_t>(value));
      nibbles = value = 0;
    }
  }
  return bytes;
}

inline platform::Data bytesOf(std::string_view text) { return platform::Data(text.begin(), text.end()); }

// Speaks `text` with espeak-ng's Mandarin voice into a 16 kHz mono 16-bit WAV; false when the
// tools fail.
inline bool speakToWav(const std::string& text, const std::filesystem::path& wav) {
  const std::filesystem::path raw = wav.string() + ".espeak.wav";
  const std::string speak = "espeak-ng -v cmn -w '" + raw.string() + "' '" + text + "' >/dev/null 2>&1";
  const std::string convert = "sox '" + raw.string() + "' -r 16000 -c 1 -b 16 '" + wav.string() + "' >/dev/null 2>&1";
  const bool ok = std::system(speak.c_str()) == 0 && std::system(convert.c_str()) == 0;
  std::filesystem::remove(raw);
  return ok;
}

// A speech peer for one connection at a time: reads each request (head and Content-Length body)
// and sends the next canned answer (possibly several replies, possibly nothing).
class ScriptedSpeechPeer {
 public:
  explicit ScriptedSpeechPeer(std::vector<std::string> answers) : answers_(std::move(answers)) {
    listening_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listening_, 8);
    ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedSpeechPeer() {
    stopping_ = true;
    ::shutdown(listening_, SHUT_RDWR);
    {
      std::lock_guard lock(mutex_);
      if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    }
    thread_.join();
    ::close(listening_);
  }
  uint16_t port() const { return port_; }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  static constexpr std::string_view kPause = "\x01pause\x01";

  static std::string reply(const std::string& json) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(json.size()) + "\r\n\r\n" + json;
  }

 private:
  void run() {
    size_t next = 0;
    while (!stopping_) {
      const int client = ::accept(listening_, nullptr, nullptr);
      if (client < 0) return;
      {
        std::lock_guard lock(mutex_);
        client_ = client;
      }
      std::string buffer;
      char chunk[4096];
      while (true) {
        const size_t headEnd = buffer.find("\r\n\r\n");
        size_t total = std::string::npos;
        if (headEnd != std::string::npos) {
          const size_t at = buffer.find("Content-Length: ");
          const size_t length = at < headEnd ? std::stoul(buffer.substr(at + 16)) : 0;
          total = headEnd + 4 + length;
        }
        if (total != std::string::npos && buffer.size() >= total) {
          {
            std::lock_guard lock(mutex_);
            requests_.push_back(buffer.substr(0, total));
          }
          buffer.erase(0, total);
          if (next < answers_.size()) sendAnswer(client, answers_[next++]);
          continue;
        }
        const ssize_t received = ::recv(client, chunk, sizeof chunk, 0);
        if (received <= 0) break;
        buffer.append(chunk, static_cast<size_t>(received));
      }
      std::lock_guard lock(mutex_);
      ::close(client);
      client_ = -1;
    }
  }

  // Parts of an answer separated by kPause go out 0.2 s apart, so they arrive in separate reads.
  static void sendAnswer(int client, std::string_view answer) {
    while (true) {
      const size_t pause = answer.find(kPause);
      const std::string_view part = answer.substr(0, pause);
      if (!part.empty()) ::send(client, part.data(), part.size(), MSG_NOSIGNAL);
      if (pause == std::string_view::npos) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      answer.remove_prefix(pause + kPause.size());
    }
  }

  std::vector<std::string> answers_;
  int listening_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  mutable std::mutex mutex_;
  int client_ = -1;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace voicetest
