#pragma once
// For tests of syslog forwarding through the real component: the service's
// test folder with a copy of the build's libostrel.so, the form's control
// created from it on first use, its Error events wired to sysLog_Error, and
// pauses that run Qt's events, so the control's events arrive in them. The
// test program registers the Qt environment.

#include <QCoreApplication>
#include <filesystem>

#include "service/syslog_forwarding.h"
#include "service/test_support.h"
#include "tests/support/app_folder.h"

namespace corvane::service {

class SysLogFixture : public ServiceFixture {
 protected:
  SysLogFixture() {
    clock.SetEventProcessor([] { QCoreApplication::processEvents(); });
    std::filesystem::copy_file(test::BuildAppFolder() / "libostrel.so", library_);
    sysLog_.on_error = [this](int code, const std::string& description) {
      sysLog_Error(context, code, description);
    };
  }

  const std::filesystem::path library_ = folder / "libostrel.so";
  SysLogControl sysLog_{library_};
};

}  // namespace corvane::service
