// The bytes of the speech-server requests: header, AES block, verify string, argument texts and
// request text, against fixtures computed by hand (the AES block and the digest with the openssl
// and md5sum tools).
#include <gtest/gtest.h>

#include "platform/foundation/clock.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/foundation/user_defaults.hpp"
#include "platform/net/network_reachability.hpp"
#include "tests/voice/voice_test_support.hpp"
#include "voice/dvx_device_info.hpp"
#include "voice/dvx_http_protocol.hpp"
#include "voice/dvx_http_texts.hpp"
#include "voice/speech_settings.hpp"

namespace {

using voicetest::hexBytes;

// The fixed layout is 2 marker bytes, two 32-byte texts at 2 and 34, a 16-byte source at 66, the
// sequence number at 82, the command at 86, an 8-byte number at 88 and 32 zero bytes, 128 in all.
// A change to one width moves every later offset.
TEST(SpeechPacket, TheHeaderFieldByField) {
  binHeaderStruct header{"S1", "T2", "VURN_MAP01", 0x01020304, 10, 0x1122334455667788ULL};
  platform::Data bytes;
  appendBinHeader(header, bytes);
  std::string expected = "10 02 5331" + std::string(60, '0') + "5432" + std::string(60, '0');
  expected += "5655524E5F4D41503031 000000000000";  // a 10-character source leaves bytes 76 to 81 zero
  // Byte order differs by field: the sequence number and the command 10 (000A) go out most
  // significant byte first, the 64-bit number least significant byte first.
  expected += "01020304 000A 8877665544332211" + std::string(64, '0');
  EXPECT_EQ(bytes, hexBytes(expected));
  ASSERT_EQ(bytes.size(), 128u);

  // Reading back has to undo the zero padding: "S1" comes back as two characters, not 32.
  const auto parsed = parseBinHeader(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->sessionID, "S1");
  EXPECT_EQ(parsed->source, "VURN_MAP01");
  EXPECT_EQ(parsed->packageSeq, 0x01020304u);
  EXPECT_EQ(parsed->kxNumber, 0x1122334455667788ULL);

  // Texts longer than their fields are cut, never spill into the next field.
  platform::Data cut;
  // Offsets 33 and 34 are the last byte of the first text and the first of the second; 81 ends the
  // source. A text that fills its field gets no terminating zero, so a reader must stop at the
  // field's width.
  appendBinHeader({std::string(40, 'a'), std::string(40, 'b'), std::string(20, 'c'), 0, 0, 0}, cut);
  ASSERT_EQ(cut.size(), 128u);
  EXPECT_EQ(cut[33], 'a');
  EXPECT_EQ(cut[34], 'b');
  EXPECT_EQ(cut[81], 'c');
  EXPECT_EQ(cut[82], 0);
  // One byte less than a full header gives no result instead of a partly filled one.
  EXPECT_FALSE(parseBinHeader(platform::ByteView(cut).first(127)));
}

TEST(SpeechPacket, TheAESBlockAndItsKey) {
  // The 13 characters of the text are filled up to the 16 key bytes with the number itself, here
  // three bytes of 07.
  const DVXCipherKey key{"vurnvoice2013", 7};
  const auto keyBytes = key.keyBytes();
  EXPECT_EQ(platform::Data(keyBytes.begin(), keyBytes.end()), hexBytes("7675726e766f69636532303133070707"));
  const std::string text = "source=VURN_MAP&version=2.0&cmd=11";
  platform::Data block;
  // The 34 bytes of text take 14 bytes of padding and make 48, three cipher blocks. Decrypting has
  // to remove exactly that padding for the text to compare equal.
  ASSERT_EQ(appendAESBlock(key, voicetest::bytesOf(text), block), 0);
  EXPECT_EQ(block, hexBytes("9d21fe48bd8c6d860e66d332e5832fcb8c5f097ee93efc1a1ea27cef256c2eb98e599710ff6175771c226617b435cd57"));
  const auto plain = decryptAESBlock(key, block);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), text);

  // A multiple of 16 gains a whole block of padding; the block never exceeds 40,960 bytes.
  platform::Data sixteen;
  ASSERT_EQ(appendAESBlock(key, platform::Data(16, 'x'), sixteen), 0);
  EXPECT_EQ(sixteen.size(), 32u);
  platform::Data tooLarge;
  // 40,960 is itself a multiple of 16, so its padding would bring it to 40,976. The call returns
  // -1 and leaves the output empty.
  EXPECT_EQ(appendAESBlock(key, platform::Data(40960, 'x'), tooLarge), -1);
  EXPECT_TRUE(tooLarge.empty());
  platform::Data largest;
  // 40,959 bytes need one byte of padding and land exactly on the limit, so this is the longest
  // plain text accepted.
  EXPECT_EQ(appendAESBlock(key, platform::Data(40959, 'x'), largest), 0);
  EXPECT_EQ(largest.size(), 40960u);
  // Another key or a damaged block does not decrypt.
  EXPECT_FALSE(decryptAESBlock(DVXCipherKey{"vurnvoice2013", 8}, block));
  // 47 bytes are not a whole number of 16-byte blocks.
  EXPECT_FALSE(decryptAESBlock(key, platform::ByteView(block).first(47)));
}

TEST(SpeechPacket, TheVerifyStringAndTheRequestText) {
  // The digest is written as 32 lower-case hex digits. A change in how the three inputs are
  // joined, or in letter case, changes the string that is sent.
  EXPECT_EQ(genVerifyString("VURN_MAP", "3f9c0a7e", "1386000000"), "ff5df083eea6ecf897d98216eb3381fb");

  DVXHttpProtocol protocol;
  protocol.setSource("VURN_MAP");
  protocol.setServerDomain("speech.example");
  protocol.setCipherKey({"vurnvoice2013", 7});
  // The same text is used twice: readable in the request line, and encrypted in the body behind
  // the binary header.
  const std::string args = protocol.serverTimeArguments();
  EXPECT_EQ(args, "source=VURN_MAP&version=2.0&cmd=11");
  platform::Data body;
  // The body is the 128-byte header plus the 48-byte block, which is where the Content-Length of
  // 176 below comes from.
  ASSERT_EQ(protocol.genHTMLReqData(DVXCommandServerTime, 0, body, args), 0);
  const platform::Data request = protocol.createRequestWithArgs(args, body, "text/html");
  const std::string head =
      "POST /cloud/cgi-bin/speech_stream?source=VURN_MAP&version=2.0&cmd=11 HTTP/1.1\r\n"
      "Host: speech.example\r\nContent-Length: 176\r\nContent-Type: text/html\r\n\r\n";
  platform::Data expected = voicetest::bytesOf(head);
  // Both leading texts are still empty, hence 64 zero bytes. The source takes 8 of its 16 bytes,
  // and 000B is 11, the same command as "cmd=11" in the arguments.
  platform::Data header = hexBytes("1002" + std::string(64 + 64, '0') + "5655524E5F4D4150" + std::string(16, '0') +
                                   "00000000 000B" + std::string(16 + 64, '0'));
  expected.insert(expected.end(), header.begin(), header.end());
  const platform::Data block =
      hexBytes("9d21fe48bd8c6d860e66d332e5832fcb8c5f097ee93efc1a1ea27cef256c2eb98e599710ff6175771c226617b435cd57");
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(request, expected);
}

TEST(SpeechPacket, VoiceArgumentsAndTheirEncryptedExtension) {
  // Network status, wall clock and the stored GUID are process-wide inputs of the protocol.
  // Pinning the status and the GUID makes the expected strings below exact.
  platform::NetworkReachability::setForcedStatus(platform::ReachableViaWiFi);
  platform::Clock::setCurrent(std::make_shared<platform::ManualClock>(1386000123.7));
  platform::UserDefaults::standard().setObject(KXInputUUID, platform::Value("GUID-1"));
  DVXHttpProtocol protocol;
  protocol.setSource("VURN_MAP");
  protocol.setKxNumber(0x00000001FFFFFFFFULL);  // the low 32 bits, signed: -1
  const std::string query = protocol.voiceArguments(3);
  // Before a session exists its id and token are still sent, as empty parameters, so the order of
  // the query does not change.
  EXPECT_EQ(query, "session_id=&token=&source=VURN_MAP&seq=3&version=2.0&cmd=0&kx=-1");
  // The extension repeats the plain query and adds to it. The sequence number 3 appears again as
  // sr_seq, and the sample rate is printed with six decimals.
  EXPECT_EQ(protocol.extendedVoiceArguments(3, 300, 16000, 1),
            query + "&voice_id=&guid=GUID-1&data_len=300&samples_per_sec=16000.000000&bits_per_sample=16"
                    "&device_info=" + getDeviceType() + ",WiFi&voice_file_type=4&voice_encode_type=4"
                    "&result_type=1&max_result_count=5&sr_seq=3&type=1");

  // The voice packet's block: the extended text, one zero byte, the Speex data.
  platform::Data body;
  const platform::Data speex{1, 2, 3};
  ASSERT_EQ(protocol.genVoiceReqData(DVXCommandVoicePacket, 3, body, "a=b", speex), 0);
  // The encrypted block starts right behind the 128-byte header. No key was set here, so the
  // protocol's own cipherKey() has to be the one used for encrypting.
  const auto plain = decryptAESBlock(protocol.cipherKey(), platform::ByteView(body).subspan(128));
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (platform::Data{'a', '=', 'b', 0, 1, 2, 3}));
  platform::NetworkReachability::setForcedStatus(std::nullopt);
  platform::Clock::setCurrent(nullptr);
}

TEST(SpeechPacket, DeviceFacts) {
  // Models are looked up as whole identifiers: "iPhone5,2" is not in the table and gives "UNKNOWN"
  // rather than the nearest iPhone.
  const std::pair<const char*, const char*> models[] = {
      {"iPhone3,1", "iPhone 4"}, {"iPad2,3", "iPad 2 (CDMA)"}, {"x86_64", "Simulator"},
      {"i386", "Simulator"},     {"iPhone5,2", "UNKNOWN"},     {"", "UNKNOWN"},
  };
  for (const auto& [model, type] : models) EXPECT_EQ(deviceTypeForModel(model), type) << model;

  const std::pair<platform::NetworkStatus, const char*> networks[] = {
      {platform::ReachableViaWiFi, "WiFi"}, {platform::ReachableViaWWAN, "WWAN"}, {platform::NotReachable, "UNKNOWN"}};
  for (const auto& [status, type] : networks) {
    platform::NetworkReachability::setForcedStatus(status);
    EXPECT_EQ(DVXHttpProtocol::getDeviceNetworkType(), type);
  }
  // An empty status ends the forcing, which would otherwise reach the tests that follow.
  platform::NetworkReachability::setForcedStatus(std::nullopt);

  // An earlier test may have stored "GUID-1". With the key removed, getGUID() has to make a new
  // one of 36 characters, the length of a written UUID, and return that same one on the next call.
  platform::UserDefaults::standard().removeObject(KXInputUUID);
  const std::string made = getGUID();
  EXPECT_EQ(made.size(), 36u);
  EXPECT_EQ(getGUID(), made);
}

TEST(SpeechPacket, TheServerAddressSetting) {
  struct Case {
    const char* address;
    const char* host;
    uint16_t port;
  };
  // A missing port means 80, with or without the closing slash. Port 0, a port above 65535 and
  // another scheme give an empty host with port 80, so a caller has to test the host, not the
  // port, to see that an address was refused.
  const Case cases[] = {
      {"http://127.0.0.1:8621/", "127.0.0.1", 8621}, {"http://speech.example/", "speech.example", 80},
      {"http://speech.example", "speech.example", 80}, {"http://h:0/", "", 80},
      {"http://h:99999/", "", 80},                     {"ftp://h/", "", 80},
  };
  for (const Case& c : cases) {
    const SpeechServerAddress address = parseSpeechServerAddress(c.address);
    EXPECT_EQ(address.host, c.host) << c.address;
    EXPECT_EQ(address.port, c.port) << c.address;
  }
}

}  // namespace
