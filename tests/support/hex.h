#pragma once
// Bytes as upper-case hexadecimal pairs separated by spaces ("30 0A 02"),
// for tests that compare encodings and print them readably when they differ.

#include <cstdint>
#include <span>
#include <string>

namespace corvane::test {

inline std::string Hex(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace corvane::test
