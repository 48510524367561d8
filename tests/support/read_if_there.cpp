/*
 * Reads a file's bytes unchanged, in binary mode; a file that cannot be opened yields an empty
 * string.
 */
#include "tests/support/read_if_there.h"

#include <fstream>
#include <iterator>

namespace corvane::test {

std::string ReadIfThere(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace corvane::test
