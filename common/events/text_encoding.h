#pragma once
// The text files PowerShell writes and the stand-in reads back: decoding by
// byte-order mark into the UTF-16 that PowerShell measures, and writing
// UTF-16LE with its mark. Bad input is replaced by U+FFFD by the one policy
// of platform/text/utf.h, never a reason to fail: these texts come from
// outside.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::events {

// Decodes a text file by its byte-order mark: UTF-16LE (FF FE), UTF-16BE
// (FE FF), UTF-8 with (EF BB BF) or without one. An odd trailing byte of a
// UTF-16 file becomes U+FFFD.
std::u16string DecodeTextFile(std::string_view bytes);

// UTF-16LE with its byte-order mark, as Windows PowerShell's redirection writes.
std::string EncodeUtf16LeWithBom(std::u16string_view text);

// The lines of a decoded text, ended by LF or CR LF, without their ends: views
// into `text`.
std::vector<std::u16string_view> SplitTextLines(std::u16string_view text);

// `text` without the spaces at either end. Only spaces, as PowerShell pads:
// a tab at the start of a message line is part of the message.
std::u16string_view TrimSpaces(std::u16string_view text);

}  // namespace corvane::events
