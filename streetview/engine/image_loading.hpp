#pragma once

#include <cstddef>
#include <cstdint>

// Turns image files and bytes into pixels for textures: 8-bit RGBA rows, premultiplied alpha,
// top row first, allocated with malloc (the caller frees them).
//
// The decoder itself belongs to the view layer, which installs it once at start
// (SVSetImageDecoder); the engine only calls it. Without a decoder nothing decodes.

// Decodes PNG or JPEG bytes; null for bad data or an image of zero width or height.
using SVImageDecoder = uint8_t* (*)(const uint8_t* bytes, size_t length, int* width, int* height);

void SVSetImageDecoder(SVImageDecoder decoder);
uint8_t* SVDecodeImage(const uint8_t* bytes, size_t length, int* width, int* height);

// Reads the file whole and decodes it when the path holds ".png" or ".jpg" (case-sensitive,
// anywhere in the path); null otherwise or when the file cannot be read.
uint8_t* LoadImageFile(const char* path, int* width, int* height);
uint8_t* DecodeImage(const uint8_t* bytes, size_t length, int* width, int* height);
