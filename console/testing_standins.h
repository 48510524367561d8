#pragma once
// Replaced by the shared helper once it lands.
// Stand-ins for tests/support's TempFolder and QtEnvironment<QApplication>,
// with their agreed names, until those reach this branch.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvane::test {

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/corvane-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

template <class App = QCoreApplication>
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = new App(argc_, argv_); }
  void TearDown() override { delete app_; }

 private:
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  App* app_ = nullptr;
};

}  // namespace corvane::test
