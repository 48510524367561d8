// The two programs meet in the console's test event file: while
// Debug/use-c-logevent.txt exists, the service's filter pass reads the
// Debug/c-logevent.txt the console's "Test On" wrote, every rule from the
// first entry on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "common/events/event_file.h"
#include "platform/system/text_file.h"
#include "service/filter_engine.h"
#include "tests/console/stand_in_fixture.h"
#include "tests/support/qt_environment.h"

namespace corvane::console {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QApplication>);

class TestSwitchTest : public StandInConsoleTest {};

TEST_F(TestSwitchTest, TheServiceReadsTheConsolesTestFileFromTheStart) {
  Write("Application", "Error", "App", "crashed");
  Write("Application", "Warning", "App", "slow");
  StartWithRules({Rule("Application")});
  answer_dialog_ = [](QDialog& dialog) { dialog.reject(); };
  Find<QPushButton>("cmdTest")->click();
  ASSERT_EQ(dialogs_shown_, 1);
  ASSERT_THAT(messages_, IsEmpty());

  // The service, with its own event file of this poll empty and the log
  // slot long past these entries.
  platform::SimulatedClock service_clock{platform::TimePoint{}};
  service::ServiceContext context(service_clock);
  context.state.AppFolder = app_;
  context.state.DbConnectString = DbConnectString(app_);
  context.state.settings.SendMaxTraps = 10;
  context.state.log_slots[0].Log = "Application";
  context.state.log_slots[0].LastRecordId = 50;
  std::vector<std::string> entries;
  context.write_app_event = [&](std::string_view, std::string_view, std::string_view text,
                                service::EntryType) { entries.emplace_back(text); };
  std::vector<std::string> sent;
  const service::FilterSenders senders{
      .SendTrap =
          [&](const EventRecord& e, int16_t rule) {
            sent.push_back(std::to_string(rule) + " " + e.RecordId + " " + e.Message);
            return true;
          },
      .SendSyslog = nullptr};
  events::CreateEventFile(app_ / "Debug" / "s-logevent.txt");

  service::FilterTest(context, senders);
  EXPECT_THAT(sent, IsEmpty());

  platform::WriteTextLines(app_ / "Debug" / "use-c-logevent.txt", {});
  service::FilterTest(context, senders);
  EXPECT_THAT(sent, ElementsAre("1 1 crashed ", "1 2 slow "));
  EXPECT_THAT(entries, IsEmpty());
}

}  // namespace
}  // namespace corvane::console
