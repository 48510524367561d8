#pragma once
// What a file a test's peer writes holds so far: empty while the peer has
// not created it yet.

#include <filesystem>
#include <string>

namespace corvane::test {

std::string ReadIfThere(const std::filesystem::path& file);

}  // namespace corvane::test
