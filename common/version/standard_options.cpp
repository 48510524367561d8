/*
 * Answers "--help" and "--version" when one of them is the only argument, writing to standard
 * output and returning status 0. Any other arguments return nothing, leaving them to the program.
 */
#include "common/version/standard_options.h"

#include <cstdio>
#include <string>

namespace corvane {

std::string_view ReleaseVersion() { return CORVANE_RELEASE_VERSION; }

std::optional<int> AnswerStandardOption(int argc, char** argv, std::string_view program,
                                        std::string_view usage) {
  // argc 2 means the program name plus exactly one argument, so "--help" followed by more
  // arguments is not answered.
  if (argc != 2) return std::nullopt;
  const std::string_view option = argv[1];
  std::string text;
  if (option == "--help") {
    text = usage;
    // The usage always ends in a newline.
    if (!text.ends_with('\n')) text += '\n';
  } else if (option == "--version") {
    text = std::string(program) + " " + std::string(ReleaseVersion()) + "\n";
  } else {
    return std::nullopt;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The flush gets the text out before the caller ends with the returned status.
  std::fflush(stdout);
  return 0;
}

}  // namespace corvane
