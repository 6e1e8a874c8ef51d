#pragma once
// The built-in pinyin reading table: for each character from U+4E00 to U+9FA5 its Mandarin
// readings in lower-case Latin letters without tones (ü written as v), most common first, joined
// by "|". The table is generated (tools/pinyin_table) and never edited by hand. Any thread.
#include <string_view>

inline constexpr char32_t kPinyinTableFirst = 0x4E00;
inline constexpr char32_t kPinyinTableLast = 0x9FA5;

// The entry of a code point: one to six readings inside the table, empty outside it.
std::string_view pinyinReadingTableEntry(char32_t codePoint);
