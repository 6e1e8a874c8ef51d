#pragma once
// 16-bit string functions of the guidance engine. They work in caller buffers and never
// allocate, so that matching and composing cost no allocation per fix.
#include <cstddef>
#include <string>
#include <string_view>

#include "route/nav/route_guidance_records.hpp"

// Units before the terminator.
size_t wide_length(const RGChar* text);
// Unit by unit: the difference of the first differing units, 0 when equal.
int wide_compare(const RGChar* a, const RGChar* b);
// Copies at most size - 1 units and terminates when size is not 0; returns the source's length.
size_t wide_copy(RGChar* destination, const RGChar* source, size_t size);
// Appends so that the whole text with its terminator fits in size units; returns the length it
// tried to create (the old length, counted at most up to size, plus the source's length).
size_t wide_append(RGChar* destination, const RGChar* source, size_t size);
// printf over 16-bit texts: %s takes a 16-bit text, %c an int unit, d o u x X an int, e f g a
// double; flags, width, precision and h/l go to the number formatting. Unlimited output: the
// caller's buffer must hold the result. Returns the units written.
int wide_format(RGChar* output, const RGChar* format, ...);

// UTF-8 <-> the engine's buffers (the navigation answer and the screens use these).
// Copies at most 255 units (never half a surrogate pair) and terminates.
void copyStringToUTF16Buffer(std::string_view utf8, RGChar* buffer, size_t units = kRouteGuidanceTextUnits);
// The text before the terminator (or the whole buffer), as UTF-8; unpaired surrogates become U+FFFD.
std::string stringFromUTF16Buffer(const RGChar* buffer, size_t units = kRouteGuidanceTextUnits);
