#pragma once
// The SDK's compression: gzip out, zlib or gzip in. Stateless calls, any thread.
#include <memory>
#include <optional>

#include "platform/foundation/data.hpp"

// A compressor handed out by AnaZipUtil::getAnaZipUtil. Both calls answer nothing on failure;
// empty data comes back unchanged.
class AnaZip {
 public:
  virtual ~AnaZip() = default;
  virtual std::optional<platform::Data> zip(platform::ByteView data) = 0;
  virtual std::optional<platform::Data> unzip(platform::ByteView data) = 0;
};

class AnaZipUtil {
 public:
  static constexpr int kZipAlgGzip = 2;

  // The shared gzip compressor for 2; any other number logs "ERROR: unsupported zip type" and
  // gives nothing.
  static std::shared_ptr<AnaZip> getAnaZipUtil(int zipAlg);
};

class GZipAnaZipUtil final : public AnaZip {
 public:
  // A gzip stream at the default level.
  std::optional<platform::Data> zip(platform::ByteView data) override;
  // Accepts a zlib or a gzip stream; a stream that does not end, or any error, gives nothing.
  std::optional<platform::Data> unzip(platform::ByteView data) override;

  // Decompression stops with nothing beyond this many bytes, so a small hostile reply cannot
  // exhaust memory.
  static constexpr size_t kMaxInflatedSize = 256u << 20;
};

// Hands the data back unchanged; the factory never gives it out.
class ZipAnaZipUtil final : public AnaZip {
 public:
  std::optional<platform::Data> zip(platform::ByteView data) override { return platform::Data(data.begin(), data.end()); }
  std::optional<platform::Data> unzip(platform::ByteView data) override { return platform::Data(data.begin(), data.end()); }
};
