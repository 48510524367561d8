/*
 * Turns a text file's bytes into UTF-16 by its byte-order mark and writes UTF-16LE back with a
 * mark. It also splits decoded text into line views and trims spaces from them.
 */
#include "common/events/text_encoding.h"

#include "platform/text/utf.h"

namespace corvane::events {
namespace {

constexpr char16_t kReplacement = platform::kReplacementCharacter;

std::u16string DecodeUtf16(std::string_view bytes, bool little_endian) {
  std::u16string out;
  out.reserve(bytes.size() / 2 + 1);
  // Only whole byte pairs are read; for big-endian input the high byte comes first.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[little_endian ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[little_endian ? i + 1 : i]);
    out.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  // An odd final byte becomes one U+FFFD; for example, 5 bytes give two units plus a replacement.
  if (bytes.size() % 2 != 0) out.push_back(kReplacement);
  // Lone surrogates are replaced here, so every later step sees valid text.
  for (size_t i = 0; i < out.size(); ++i) {
    const char16_t unit = out[i];
    // A high surrogate followed by a low one is kept, and both are skipped. Any other surrogate
    // unit, such as a lone 0xDC00 or a high surrogate at the very end, is replaced.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 &&
        out[i + 1] <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out[i] = kReplacement;
    }
  }
  return out;
}

}  // namespace

std::u16string DecodeTextFile(std::string_view bytes) {
  // The UTF-16 marks are tested before the UTF-8 one, and text with no mark is read as UTF-8.
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return platform::Utf8ToUtf16(bytes);
}

std::string EncodeUtf16LeWithBom(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  out.reserve(2 + text.size() * 2);
  for (const char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

std::vector<std::u16string_view> SplitTextLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  // A final LF adds no empty line: "a\n" gives one line, "a\n\nb" gives "a", "" and "b", and empty
  // text gives none.
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::u16string_view TrimSpaces(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

}  // namespace corvane::events
