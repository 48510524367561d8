/*
 * Converts between native-order UTF-16 and a code page's bytes. The two UTF-8 code pages go
 * straight to platform/text/utf.h, and every other code page goes through the POSIX iconv library.
 * ConverterName turns a code page number into an iconv name, and Converter owns one iconv handle.
 * Its Run loop converts through a fixed buffer, appending a replacement and skipping input at each
 * unit iconv rejects. Each call opens and closes its own handle, so no conversion state is shared
 * between calls.
 */
#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/text/utf.h"
#include "syslog/os/code_page.h"

namespace ostrel::os {
namespace {

constexpr char16_t kReplacement = corvane::platform::kReplacementCharacter;

bool IsUtf8(int code_page) { return code_page == 0 || code_page == 65001; }

// Maps a number to an iconv name, or to empty when none applies, which makes Converter fail; for
// example 28591 gives ISO-8859-1 (28591 - 28590) and 437 gives CP437.
std::string ConverterName(int code_page) {
  if (code_page == 20127) return "ASCII";
  if (code_page == 1200) return "UTF-16LE";
  if (code_page == 1201) return "UTF-16BE";
  if (code_page == 20932) return "EUC-JP";
  if (code_page == 50220) return "ISO-2022-JP";
  if (code_page == 51949) return "EUC-KR";
  if (code_page == 54936) return "GB18030";
  if (code_page == 20866) return "KOI8-R";
  if (code_page == 21866) return "KOI8-U";
  if (code_page >= 28591 && code_page <= 28606) return "ISO-8859-" + std::to_string(code_page - 28590);
  if (code_page > 0 && code_page < 2000) return "CP" + std::to_string(code_page);
  return {};
}

// Naming the byte order makes iconv's UTF-16 bytes line up with char16_t units in memory.
const char* NativeUtf16() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

class Converter {
 public:
  // An empty name skips iconv_open and leaves the same failure handle iconv_open itself returns,
  // so ok() covers both cases.
  Converter(const std::string& to, const std::string& from)
      : handle_(to.empty() || from.empty() ? reinterpret_cast<iconv_t>(-1)
                                           : ::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) ::iconv_close(handle_);
  }
  // Not copyable: the destructor closes the handle, so a copy would close it twice.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `input`; on a unit that cannot be converted, appends
  // `replacement` and skips `skip(position)` bytes of input.
  template <typename Skip>
  std::string Run(const char* input, size_t length, std::string_view replacement, Skip skip) {
    std::string output;
    char buffer[1024];
    char* in = const_cast<char*>(input);
    size_t in_left = length;
    while (in_left > 0) {
      char* out = buffer;
      size_t out_left = sizeof buffer;
      // E2BIG only means the buffer filled: what was written is appended and the loop goes on with
      // an empty buffer.
      const size_t result = ::iconv(handle_, &in, &in_left, &out, &out_left);
      output.append(buffer, out - buffer);
      if (result == static_cast<size_t>(-1) && errno != E2BIG) {
        output.append(replacement);
        // The skip is capped by what input is left, and the reset that follows drops any shift
        // state the rejected unit left behind.
        const size_t step = std::min(in_left, skip(in, in_left));
        in += step;
        in_left -= step;
        ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* out = buffer;
    size_t out_left = sizeof buffer;
    ::iconv(handle_, nullptr, nullptr, &out, &out_left);
    output.append(buffer, out - buffer);
    return output;
  }

 private:
  iconv_t handle_;
};

}  // namespace

bool IsSupportedCodePage(int code_page) {
  if (IsUtf8(code_page)) return true;
  Converter probe(ConverterName(code_page), NativeUtf16());
  if (!probe.ok()) return false;
  // Every setting, address and the Config text itself are ASCII; a code page
  // that does not keep ASCII as it is (UTF-16, say) would garble them all,
  // including the Config call that could undo it.
  const auto ascii = WideToBytes(u"CodePage=0 127.0.0.1", code_page);
  return ascii && *ascii == "CodePage=0 127.0.0.1";
}

std::optional<std::string> WideToBytes(std::u16string_view text, int code_page) {
  if (IsUtf8(code_page)) return corvane::platform::Utf16ToUtf8(text);
  std::string out;
  if (!WideToBytes(text, code_page, out)) return std::nullopt;
  return out;
}

bool WideToBytes(std::u16string_view text, int code_page, std::string& out) {
  if (IsUtf8(code_page)) {
    corvane::platform::Utf16ToUtf8(text, out);
    return true;
  }
  Converter converter(ConverterName(code_page), NativeUtf16());
  if (!converter.ok()) return false;
  // A unit the code page lacks becomes "?"; a surrogate pair counts as one.
  out = converter.Run(reinterpret_cast<const char*>(text.data()), text.size() * 2, "?",
                      [](const char* at, size_t left) -> size_t {
                        char16_t unit;
                        std::memcpy(&unit, at, 2);
                        // Example: for "a\U0001F600b" to 1252, the high surrogate is rejected with
                        // six bytes left, so four are skipped and the result is "a?b".
                        return unit >= 0xD800 && unit <= 0xDBFF && left >= 4 ? 4 : 2;
                      });
  return true;
}

std::optional<std::u16string> BytesToWide(std::string_view bytes, int code_page) {
  if (IsUtf8(code_page)) return corvane::platform::Utf8ToUtf16(bytes);
  std::u16string out;
  if (!BytesToWide(bytes, code_page, out)) return std::nullopt;
  return out;
}

bool BytesToWide(std::string_view bytes, int code_page, std::u16string& out) {
  if (IsUtf8(code_page)) {
    corvane::platform::Utf8ToUtf16(bytes, out);
    return true;
  }
  Converter converter(NativeUtf16(), ConverterName(code_page));
  if (!converter.ok()) return false;
  const char16_t replacement = kReplacement;
  const std::string raw = converter.Run(bytes.data(), bytes.size(),
                                        std::string_view(reinterpret_cast<const char*>(&replacement), 2),
                                        [](const char*, size_t) -> size_t { return 1; });
  out.resize(raw.size() / 2);
  std::memcpy(out.data(), raw.data(), out.size() * 2);
  return true;
}

}  // namespace ostrel::os
