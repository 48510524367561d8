#pragma once
// Qt's application object for a whole test program, made once before the
// first test and deleted after the last, so sockets watched by socket
// notifiers and timers have an event dispatcher on the test's thread. The
// console's tests take QApplication; the rest QCoreApplication. Register it
// once per program:
//   const auto* const kQt =
//       ::testing::AddGlobalTestEnvironment(new corvane::test::QtEnvironment<>);

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

namespace corvane::test {

template <class App = QCoreApplication>
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { app_ = std::make_unique<App>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<App> app_;
};

}  // namespace corvane::test
