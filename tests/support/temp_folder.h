#pragma once
// A fresh private folder for one test: made with mkdtemp (mode 0700) under
// $TMPDIR or /tmp, so no other user can reach into it and two tests never
// share one, and removed with everything in it when the object goes.

#include <filesystem>
#include <string_view>

namespace corvane::test {

class TempFolder {
 public:
  // Throws std::runtime_error when the folder cannot be made.
  explicit TempFolder(std::string_view prefix = "corvane-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace corvane::test
