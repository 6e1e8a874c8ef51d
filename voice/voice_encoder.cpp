/*
 * Passes PCM through a byte FIFO into Speex one frame at a time. Init has to succeed before
 * encoding, because it sets up the codec state, the FIFO and the frame size that the encoding loop
 * relies on.
 */
#include "voice/voice_encoder.hpp"

int voice_encoder_init(VoiceEncoder* encoder) {
  if (!encoder) return -1;
  encoder->state = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
  if (!encoder->state) return -1;
  int quality = kVoiceEncoderQuality;
  speex_encoder_ctl(encoder->state, SPEEX_SET_QUALITY, &quality);
  // The Speex mode decides the frame size; voice_encode sizes its buffer and its loop by the value
  // read here.
  speex_encoder_ctl(encoder->state, SPEEX_GET_FRAME_SIZE, &encoder->frameSize);
  int complexity = kVoiceEncoderComplexity;
  speex_encoder_ctl(encoder->state, SPEEX_SET_COMPLEXITY, &complexity);
  int rate = kVoiceEncoderSampleRate;
  speex_encoder_ctl(encoder->state, SPEEX_SET_SAMPLING_RATE, &rate);
  speex_bits_init(&encoder->bits);
  encoder->bitsReady = true;
  // The Speex state and bits exist by now, so a failure here has to release them through destroy.
  if (byte_fifo_init(&encoder->fifo, kVoiceEncoderMaximumInput) != 0) {
    voice_encoder_destroy(encoder);
    return -1;
  }
  return 1;
}

int voice_encode(VoiceEncoder* encoder, const uint8_t* pcm, int byteCount, std::vector<uint8_t>* output,
                 int* outputLength) {
  if (!encoder || !encoder->state || !pcm || !output || !outputLength) return -1;
  if (byteCount < 0 || byteCount > kVoiceEncoderMaximumInput) return -1;
  if (byte_fifo_write(&encoder->fifo, pcm, static_cast<size_t>(byteCount)) < 0) return -1;
  const size_t frameBytes = static_cast<size_t>(encoder->frameSize) * 2;
  std::vector<int16_t> frame(static_cast<size_t>(encoder->frameSize));
  output->clear();
  char encoded[kVoiceEncoderMaximumFrameBytes];
  // With frames of 320 samples, or 640 bytes, 1500 waiting bytes give two frames and leave 220 for
  // the next call.
  while (byte_fifo_used(&encoder->fifo) >= frameBytes) {
    byte_fifo_read(&encoder->fifo, reinterpret_cast<uint8_t*>(frame.data()), frameBytes);
    speex_encode_int(encoder->state, frame.data(), &encoder->bits);
    speex_bits_insert_terminator(&encoder->bits);
    const int written = speex_bits_write(&encoder->bits, encoded, kVoiceEncoderMaximumFrameBytes);
    output->insert(output->end(), encoded, encoded + written);
    // Writing does not empty the bits; without the reset the next frame would be appended to this
    // one.
    speex_bits_reset(&encoder->bits);
  }
  *outputLength = static_cast<int>(output->size());
  return 1;
}

int voice_encoder_destroy(VoiceEncoder* encoder) {
  if (!encoder) return -1;
  if (encoder->state) speex_encoder_destroy(encoder->state);
  // Clearing the pointer, and the flag below, makes a repeated destroy skip the Speex calls.
  encoder->state = nullptr;
  if (encoder->bitsReady) speex_bits_destroy(&encoder->bits);
  encoder->bitsReady = false;
  byte_fifo_free(&encoder->fifo);
  return 1;
}
