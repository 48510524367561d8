/*
 * Works out the policy line: ApplyIniText goes through the ini lines and keeps the last matching
 * one, and ReadPolicyCommand supplies the default and the file's text.
 */
#include "common/events/ini_rules.h"

#include <stdexcept>

#include "common/events/event_command.h"
#include "platform/system/text_file.h"

namespace corvane::events {

std::string ApplyIniText(std::string_view ini_text, std::string policy_command) {
  // An editor's UTF-8 mark would otherwise hide a setting on the first line.
  if (ini_text.starts_with("\xEF\xBB\xBF")) ini_text.remove_prefix(3);
  for (std::string_view line : platform::SplitTextLines(ini_text)) {
    // The length test uses the untrimmed line, and the match below is at column 0 and
    // case-sensitive.
    if (line.size() < 4 || line.front() == ';' || line.front() == '[') continue;
    if (!line.starts_with("Set-ExecutionPolicy")) continue;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    policy_command = std::string(line);
  }
  return policy_command;
}

std::string ReadPolicyCommand(const std::filesystem::path& ini_file) {
  std::string policy_command(kDefaultPolicyCommand);
  std::error_code error;
  // An error while checking the file counts as its absence, which gives the default.
  if (!std::filesystem::exists(ini_file, error)) return policy_command;
  // An existing path that is not a regular file, such as a folder, throws instead of falling back
  // to the default.
  if (!std::filesystem::is_regular_file(ini_file, error)) {
    throw std::runtime_error("Cannot read file '" + ini_file.string() + "': not a regular file");
  }
  return ApplyIniText(platform::ReadWholeFile(ini_file), std::move(policy_command));
}

}  // namespace corvane::events
