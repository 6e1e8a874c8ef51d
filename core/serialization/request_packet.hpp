#pragma once
// The record inside a kib frame: the service and function called, the request id and the
// encoded attributes. All ten fields are written always and required when read.
#include <map>
#include <string>
#include <vector>

#include "core/serialization/buffer_reader.hpp"
#include "core/serialization/buffer_writer.hpp"
#include "core/serialization/vsx_input_stream.hpp"
#include "core/serialization/vsx_output_stream.hpp"

namespace vsx {

template <class Copy>
struct BasicRequestPacket : Copy::StructBase {
  short version = 0;       // 1: 2 (typed attributes) or 3 (simple attributes)
  char packetType = 0;     // 2
  int messageType = 0;     // 3
  int requestId = 0;       // 4: chosen by the caller, echoed by the server
  std::string servantName; // 5: the service called
  std::string funcName;    // 6: the function of that service
  std::vector<char> buffer;                  // 7: the encoded attributes
  int timeout = 0;                           // 8
  std::map<std::string, std::string> context;  // 9
  std::map<std::string, std::string> status;   // 10

  void resetDefautlt() {
    version = 0;
    packetType = 0;
    messageType = 0;
    requestId = 0;
    servantName.clear();
    funcName.clear();
    timeout = 0;
  }

  void readFrom(VsxInputStream<BufferReader<Copy>>& stream) {
    resetDefautlt();
    stream.read(version, 1, true);
    stream.read(packetType, 2, true);
    stream.read(messageType, 3, true);
    stream.read(requestId, 4, true);
    stream.read(servantName, 5, true);
    stream.read(funcName, 6, true);
    stream.read(buffer, 7, true);
    stream.read(timeout, 8, true);
    stream.read(context, 9, true);
    stream.read(status, 10, true);
  }

  void writeTo(VsxOutputStream<BufferWriter<Copy>>& stream) const {
    stream.write(version, 1);
    stream.write(packetType, 2);
    stream.write(messageType, 3);
    stream.write(requestId, 4);
    stream.write(servantName, 5);
    stream.write(funcName, 6);
    stream.write(buffer, 7);
    stream.write(timeout, 8);
    stream.write(context, 9);
    stream.write(status, 10);
  }

  bool operator==(const BasicRequestPacket&) const = default;
};

}  // namespace vsx
