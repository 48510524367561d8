#pragma once
// The two options every program of the system answers before its own
// command-line rules, as administrators expect of any program: "--help"
// prints how to call it, "--version" its name and release, both to standard
// output, and the program then ends with status 0.

#include <optional>
#include <string_view>

namespace corvane {

// The release, from the build.
std::string_view ReleaseVersion();

// When the arguments after the program's name are exactly "--help" or
// exactly "--version": prints `usage` or "<program> <release>" and returns
// the exit status 0; nothing for any other arguments.
std::optional<int> AnswerStandardOption(int argc, char** argv, std::string_view program,
                                        std::string_view usage);

}  // namespace corvane
