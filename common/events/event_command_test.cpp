/*
 * Checks the PowerShell command texts and the ini policy rules: the exact event command line, the
 * quoting of log names and output paths, and which ini lines replace the default policy.
 */
#include "common/events/event_command.h"

#include <gtest/gtest.h>

#include "common/events/ini_rules.h"

namespace corvane::events {
namespace {

TEST(EventCommandTest, CommandCarriesTheLogNameAsOneQuotedString) {
  EXPECT_EQ(
      BuildEventCommand(kDefaultPolicyCommand, "Application", 100, "/opt/corvane/temp/s-logwinevent.tmp"),
      "Set-ExecutionPolicy Unrestricted -force\r\n"
      "get-winevent -logname 'Application' -maxevent 100 | sort-object -property recordid "
      "| format-list logname, recordid, timecreated, leveldisplayname, providername, "
      "taskdisplayname, id, userid, machinename, message > "
      "/opt/corvane/temp/s-logwinevent.tmp");
  // A log name holding quotes and a command stays inside one literal, because each quote is
  // doubled.
  const std::string hostile = BuildEventCommand("P", "x'; Remove-Item -Recurse C:\\; '", 1, "/t");
  EXPECT_NE(hostile.find("-logname 'x''; Remove-Item -Recurse C:\\; ''' -maxevent 1 |"), std::string::npos)
      << hostile;
  EXPECT_EQ(QuotePowerShellString(""), "''");
  EXPECT_EQ(QuotePowerShellString("''"), "''''''");
  // PowerShell also ends a string at the typographic single quotes.
  EXPECT_EQ(QuotePowerShellString("a\u2019b\u2018"), "'a\u2019\u2019b\u2018\u2018'");
  // The first two bytes of a typographic quote, with no third byte, are not a quote, so they pass
  // through unchanged.
  EXPECT_EQ(QuotePowerShellString("\xE2\x80"), "'\xE2\x80'");
  // A folder with a space or a quote still names one file.
  EXPECT_EQ(BuildListLogCommand("P", "/my folder/it's/c-loglist.tmp"),
            "P\r\nget-winevent -listlog * | format-list logname, recordcount > "
            "'/my folder/it''s/c-loglist.tmp'");
}

// An ini line counts only when it starts at column 0 with the exact case, is at least 4 characters
// long, and is not a comment or a section header; the last such line wins, and a leading UTF-8
// mark is stripped.
TEST(EventCommandTest, IniLinesSetThePolicyByTheirRules) {
  struct Case {
    const char* ini;
    const char* policy;
  } cases[] = {
      {"", "Set-ExecutionPolicy Unrestricted -force"},
      {"Set-ExecutionPolicy RemoteSigned  \r\n", "Set-ExecutionPolicy RemoteSigned"},
      {"  Set-ExecutionPolicy Bypass\n", "Set-ExecutionPolicy Unrestricted -force"},
      {"set-executionpolicy Bypass\n", "Set-ExecutionPolicy Unrestricted -force"},
      {"; Set-ExecutionPolicy Bypass\n[Psh]\nSet-ExecutionPolicy A\nother\nSet-ExecutionPolicy B",
       "Set-ExecutionPolicy B"},
      {"\xEF\xBB\xBFSet-ExecutionPolicy AllSigned\r\n", "Set-ExecutionPolicy AllSigned"},
      {"Set\nSet-ExecutionPolicy", "Set-ExecutionPolicy"},
  };
  for (const auto& c : cases) {
    // The default is passed in each time, so an empty ini gives it back unchanged.
    EXPECT_EQ(ApplyIniText(c.ini, std::string(kDefaultPolicyCommand)), c.policy) << c.ini;
  }
}

}  // namespace
}  // namespace corvane::events
