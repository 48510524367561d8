/*
 * Runs parsed PowerShell statements against the event-log store, standing in for the few cmdlets
 * the programs send. RunScript parses the whole text first and runs nothing if it fails to parse.
 * Each statement then goes to RunStatement, which opens any redirection target and checks the
 * pipeline shape: Set-ExecutionPolicy alone, or Get-WinEvent through Sort-Object stages into a
 * final Format-List. It then passes the Object rows from GetWinEvent through SortObject into
 * FormatListOf. Bind gives every cmdlet PowerShell's parameter matching, and each failure is
 * thrown as a CommandError that RunScript turns into one error line and exit status 1.
 */
#include "tools/powershell/stand_in.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

#include "common/events/event_command.h"
#include "common/events/text_encoding.h"
#include "platform/text/ascii.h"
#include "platform/text/utf.h"
#include "tools/powershell/list_writer.h"
#include "tools/powershell/script.h"

namespace corvane::powershell {
namespace {

using platform::EqualsIgnoreAsciiCase;
using platform::StartsWithIgnoreAsciiCase;
using platform::ToLowerAscii;
using platform::Utf8ToUtf16;

// A failure of one statement: "<cmdlet> : <message>" on the error stream.
struct CommandError {
  // The cmdlet name printed before the colon; for an unrecognized term it is the term exactly as
  // typed.
  std::string command;
  std::string message;
};

// `*` and `?` wildcards, ignoring case, as -ListLog matches names.
bool WildcardMatch(std::string_view text, std::string_view pattern) {
  // Both sides are lowered first, so matching ignores ASCII case; star remembers the last '*' seen
  // and resume the text position it started from, for backtracking.
  const std::string t = ToLowerAscii(text), p = ToLowerAscii(pattern);
  size_t ti = 0, pi = 0, star = std::string::npos, resume = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++ti, ++pi;
    } else if (pi < p.size() && p[pi] == '*') {
      // The star first matches nothing; resume records where the text stood when it was met.
      star = pi++, resume = ti;
    } else if (star != std::string::npos) {
      // On a mismatch after a star, the star swallows one more text character and the pattern
      // restarts just after it. Example: pattern a*n on axn; the star first takes nothing, 'x'
      // fails against 'n', so the star takes 'x' and 'n' then matches.
      pi = star + 1, ti = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Parameters as PowerShell binds them: names ignore case and may be cut to
// any unambiguous prefix; the first bare value binds to `positional`.
struct ParameterSpec {
  std::string_view name;
  bool is_switch = false;
};

// Returns each bound parameter under its declared spelling with its value list; a switch binds to
// an empty list, so callers test presence with contains. Typed 'MaxEv' binds MaxEvents, while
// typed 'L' against LogName, MaxEvents and ListLog throws the ambiguity error listing -LogName
// -ListLog. A named parameter given twice keeps its last value.
std::map<std::string, std::vector<std::string>> Bind(const CommandCall& call, std::string_view display_name,
                                                     std::initializer_list<ParameterSpec> specs,
                                                     std::string_view positional) {
  std::map<std::string, std::vector<std::string>> bound;
  const auto& args = call.arguments;
  for (size_t i = 0; i < args.size(); ++i) {
    if (!args[i].parameter) {
      // A second bare value, or one after the positional parameter was already bound by name, has
      // nowhere to go; '-LogName A B' fails on 'B'.
      if (positional.empty() || bound.contains(std::string(positional))) {
        throw CommandError{
            std::string(display_name),
            "A positional parameter cannot be found that accepts argument '" + args[i].values.front() + "'."};
      }
      bound[std::string(positional)] = args[i].values;
      continue;
    }
    const std::string typed = *args[i].parameter;
    std::vector<const ParameterSpec*> matches;
    for (const auto& spec : specs) {
      // An exact name ends the search and discards prefix hits, so a name that is also a prefix of
      // a longer one still binds without ambiguity.
      if (EqualsIgnoreAsciiCase(spec.name, typed)) {
        matches = {&spec};
        break;
      }
      if (StartsWithIgnoreAsciiCase(spec.name, typed)) matches.push_back(&spec);
    }
    if (matches.empty()) {
      throw CommandError{std::string(display_name),
                         "A parameter cannot be found that matches parameter name '" + typed + "'."};
    }
    if (matches.size() > 1) {
      std::string names;
      for (const auto* spec : matches) names += " -" + std::string(spec->name);
      throw CommandError{std::string(display_name),
                         "Parameter cannot be processed because the "
                         "parameter name '" +
                             typed + "' is ambiguous. Possible matches include:" + names + "."};
    }
    const std::string name(matches.front()->name);
    if (matches.front()->is_switch) {
      bound[name] = {};
      continue;
    }
    // A non-switch parameter takes the next argument whole; if the next token is another parameter
    // name, the value counts as missing.
    if (i + 1 >= args.size() || args[i + 1].parameter) {
      throw CommandError{std::string(display_name), "Missing an argument for parameter '" + name + "'."};
    }
    bound[name] = args[++i].values;
  }
  return bound;
}

// One object on the pipeline: its properties in their own order.
using Object = std::vector<std::pair<std::string, std::string>>;

// Returns the first property whose name matches ignoring case; canonical, when given, receives the
// object's own spelling, which FormatListOf uses as the label.
const std::string* FindProperty(const Object& object, std::string_view name,
                                std::string* canonical = nullptr) {
  for (const auto& [label, value] : object) {
    if (EqualsIgnoreAsciiCase(label, name)) {
      if (canonical != nullptr) *canonical = label;
      return &value;
    }
  }
  return nullptr;
}

// Fixes the property order Format-List shows for an event; numeric fields become decimal text
// here, and SortObject parses them back to compare as numbers.
Object EventObject(const std::string& log, const platform::StoredEvent& e) {
  return {{"LogName", log},
          {"RecordId", std::to_string(e.RecordId)},
          {"TimeCreated", e.TimeCreated},
          {"LevelDisplayName", e.LevelDisplayName},
          {"ProviderName", e.ProviderName},
          {"TaskDisplayName", e.TaskDisplayName},
          {"Id", std::to_string(e.Id)},
          {"UserId", e.UserId},
          {"MachineName", e.MachineName},
          {"Message", e.Message}};
}

std::vector<Object> GetWinEvent(const CommandCall& call, const platform::EventLogStore& store) {
  constexpr std::string_view kName = "Get-WinEvent";
  // LogName is also the positional parameter, so 'get-winevent Application' reads that log.
  auto bound = Bind(call, kName, {{"LogName"}, {"MaxEvents"}, {"ListLog"}}, "LogName");
  std::vector<Object> objects;

  // -ListLog is handled first, so any -LogName or -MaxEvents given with it is ignored.
  if (bound.contains("ListLog")) {
    const auto logs = store.List();
    for (const auto& pattern : bound["ListLog"]) {
      bool found = false;
      for (const auto& log : logs) {
        if (!WildcardMatch(log.name, pattern)) continue;
        found = true;
        // A log whose record count is unknown gets an empty RecordCount, not 0.
        objects.push_back({{"LogName", log.name},
                           {"RecordCount", log.record_count ? std::to_string(*log.record_count) : ""}});
      }
      // Only a pattern without wildcards is an error when nothing matches; 'Foo*' matching nothing
      // just yields no rows.
      if (!found && pattern.find_first_of("*?") == std::string::npos) {
        throw CommandError{
            std::string(kName),
            "There is not an event log on the localhost computer that matches \"" + pattern + "\"."};
      }
    }
    return objects;
  }

  if (!bound.contains("LogName")) {
    throw CommandError{std::string(kName),
                       "This stand-in reads a log by -LogName or lists the "
                       "logs by -ListLog."};
  }
  const auto& names = bound["LogName"];
  if (names.size() != 1) {
    throw CommandError{std::string(kName), "This stand-in reads one log at a time."};
  }
  // Without -MaxEvents the limit is the largest Int64, which in effect reads the whole log.
  int64_t max_events = INT64_MAX;
  if (bound.contains("MaxEvents")) {
    const std::string& text = bound["MaxEvents"].front();
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), max_events);
    // The whole text must be a number: '5x' stops at 'x' and is refused, as is a value too large
    // for Int64.
    if (ec != std::errc() || end != text.data() + text.size()) {
      throw CommandError{std::string(kName),
                         "Cannot bind parameter 'MaxEvents'. Cannot convert "
                         "value \"" +
                             text + "\" to type \"System.Int64\"."};
    }
    // Zero and negatives get PowerShell's validation message; -MaxEvents 0 reports that the 0
    // argument is less than the minimum allowed range of 1.
    if (max_events < 1) {
      throw CommandError{std::string(kName), "Cannot validate argument on parameter 'MaxEvents'. The " +
                                                 text +
                                                 " argument is less than the minimum allowed range of 1."};
    }
  }
  // The name is looked up as the literal text it is; nothing in it is run.
  const std::string& name = names.front();
  const auto log = store.Find(name);
  if (!log) {
    throw CommandError{std::string(kName),
                       "There is not an event log on the localhost computer that matches \"" + name + "\"."};
  }
  // A store read failure thrown as runtime_error becomes a Get-WinEvent error line instead of
  // reaching RunScript's generic handler.
  std::optional<std::vector<platform::StoredEvent>> records;
  try {
    // Only the newest records are read, however long the log.
    records = store.ReadNewest(*log, static_cast<size_t>(max_events));
  } catch (const std::runtime_error& e) {
    throw CommandError{std::string(kName), e.what()};
  }
  // An absent result and an empty log both give the 'No events were found' message, so a
  // redirected file stays empty.
  if (!records || records->empty()) {
    throw CommandError{std::string(kName), std::string(events::kNoEventsFoundMessage)};
  }
  // Newest first, as the event log hands them out.
  for (auto record = records->rbegin(); record != records->rend(); ++record) {
    // Reverse iteration emits the newest record first; as the tests show, records 1, 2, 3 print as
    // 3, 2, 1 unless a Sort-Object stage reorders them.
    objects.push_back(EventObject(*log, *record));
  }
  return objects;
}

void SortObject(const CommandCall& call, std::vector<Object>& objects) {
  // Descending is a switch, so it never takes the next argument as its value.
  auto bound = Bind(call, "Sort-Object", {{"Property"}, {"Descending", true}}, "Property");
  const bool descending = bound.contains("Descending");
  const std::vector<std::string> properties = bound["Property"];
  // Compares by each property in turn; a property missing on either object, or equal on both,
  // passes to the next. If none decides, the objects count as equal and stable_sort keeps their
  // incoming order.
  const auto key_less = [&](const Object& a, const Object& b) {
    for (const auto& property : properties) {
      const std::string* x = FindProperty(a, property);
      const std::string* y = FindProperty(b, property);
      if (x == nullptr || y == nullptr) continue;
      int64_t nx = 0, ny = 0;
      // Both values must parse as integers for a numeric comparison, so RecordId '9' sorts before
      // '10', where text order would put '10' first; otherwise lowered text is compared.
      const bool numeric = std::from_chars(x->data(), x->data() + x->size(), nx).ec == std::errc() &&
                           std::from_chars(y->data(), y->data() + y->size(), ny).ec == std::errc() &&
                           !x->empty() && !y->empty();
      if (numeric ? nx == ny : EqualsIgnoreAsciiCase(*x, *y)) continue;
      const bool less = numeric ? nx < ny : ToLowerAscii(*x) < ToLowerAscii(*y);
      // Equal keys were skipped above, so negating less still gives a strict descending order.
      return descending ? !less : less;
    }
    return false;
  };
  std::stable_sort(objects.begin(), objects.end(), key_less);
}

std::u16string FormatListOf(const CommandCall& call, const std::vector<Object>& objects, int width) {
  auto bound = Bind(call, "Format-List", {{"Property"}}, "Property");
  const std::vector<std::string> wanted = bound["Property"];
  std::vector<ListObject> list;
  for (const auto& object : objects) {
    ListObject shown;
    // No property list, or a lone '*', shows every property in the object's own order.
    if (wanted.empty() || (wanted.size() == 1 && wanted.front() == "*")) {
      for (const auto& [label, value] : object) shown.emplace_back(Utf8ToUtf16(label), Utf8ToUtf16(value));
    } else {
      // Labels are the properties' own names, whatever the case typed; a
      // property the object lacks is left out.
      for (const auto& property : wanted) {
        std::string label;
        if (const std::string* value = FindProperty(object, property, &label)) {
          shown.emplace_back(Utf8ToUtf16(label), Utf8ToUtf16(*value));
        }
      }
    }
    list.push_back(std::move(shown));
  }
  return FormatList(list, width);
}

// Runs one statement; the redirection target is opened (and emptied) before
// the commands run, so a failing command leaves an empty file.
void RunStatement(const Statement& statement, const StandInContext& context) {
  // Append mode keeps existing content; otherwise opening truncates the target, even for
  // Set-ExecutionPolicy. Binary mode keeps the UTF-16 bytes unchanged.
  std::ofstream file;
  if (statement.output_file) {
    file.open(*statement.output_file,
              std::ios::binary | (statement.append ? std::ios::app : std::ios::trunc));
    if (!file) {
      throw CommandError{"out-file", "Could not find a part of the path '" + *statement.output_file + "'."};
    }
  }
  const auto& pipeline = statement.pipeline;
  // Cmdlet names are compared after lowering, so 'GET-WINEVENT' and 'Get-WinEvent' are the same
  // command.
  const std::string first = ToLowerAscii(pipeline.front().name);
  if (first == "set-executionpolicy") {
    if (pipeline.size() > 1) {
      throw CommandError{"Set-ExecutionPolicy", "This stand-in does not pipe this command."};
    }
    return;  // accepted; there is no execution policy here
  }
  if (first != "get-winevent") {
    throw CommandError{pipeline.front().name,
                       "The term '" + pipeline.front().name +
                           "' is not recognized as the name of a cmdlet, function, script file, "
                           "or operable program. Check the spelling of the name, or if a path "
                           "was included, verify that the path is correct and try again."};
  }
  // Every middle stage must be sort-object and format-list may only be last; the check below then
  // requires that last stage, so a bare get-winevent with no pipe also fails.
  for (size_t i = 1; i < pipeline.size(); ++i) {
    const std::string name = ToLowerAscii(pipeline[i].name);
    const bool last = i + 1 == pipeline.size();
    if (name != "sort-object" && !(last && name == "format-list")) {
      throw CommandError{pipeline[i].name,
                         "This stand-in pipes get-winevent only through "
                         "sort-object into a final format-list."};
    }
  }
  if (ToLowerAscii(pipeline.back().name) != "format-list") {
    throw CommandError{pipeline.front().name,
                       "This stand-in writes get-winevent's output only through format-list."};
  }

  std::vector<Object> objects = GetWinEvent(pipeline.front(), context.store);
  // Sort stages run in order and each is stable, so the last sort-object decides the final order
  // and earlier ones only break its ties.
  for (size_t i = 1; i + 1 < pipeline.size(); ++i) SortObject(pipeline[i], objects);
  const std::u16string text = FormatListOf(pipeline.back(), objects, context.width);
  // Unredirected output goes to the console as UTF-8; redirected output is written as UTF-16LE
  // with a byte-order mark.
  if (!statement.output_file) {
    context.console << platform::Utf16ToUtf8(text);
    return;
  }
  // An empty list leaves the truncated file empty rather than holding a lone byte-order mark.
  if (text.empty()) return;
  std::string bytes = events::EncodeUtf16LeWithBom(text);
  // When appending to a file that already has content, the 2-byte byte-order mark is dropped so it
  // appears only at the file's start.
  if (statement.append && file.tellp() > 0) bytes.erase(0, 2);
  file << bytes;
  file.close();
  // A write failure shows in the stream state only after close has flushed the bytes.
  if (!file) throw CommandError{"out-file", "Cannot write '" + *statement.output_file + "'."};
}

}  // namespace

// Parses the whole text first, so a syntax error anywhere runs no statement and touches no file;
// the three lines mimic PowerShell's parser error. Otherwise statements run in order, a failing
// one does not stop the next, and the status is 1 if any failed.
int RunScript(std::string_view text, const StandInContext& context) {
  const auto parsed = ParseScript(text);
  if (const auto* error = std::get_if<ParseError>(&parsed)) {
    context.errors
        << "At line:1 char:1\n"
        << error->message << "\n"
        << "    + CategoryInfo          : ParserError: (:) [], ParentContainsErrorRecordException\n";
    return 1;
  }
  int status = 0;
  for (const auto& statement : std::get<std::vector<Statement>>(parsed)) {
    try {
      RunStatement(statement, context);
    } catch (const CommandError& error) {
      context.errors << error.command << " : " << error.message << "\n";
      status = 1;
    } catch (const std::exception& error) {
      // Any other exception is reported under the statement's first command name.
      context.errors << statement.pipeline.front().name << " : " << error.what() << "\n";
      status = 1;
    }
  }
  return status;
}

// An unset, non-numeric, partly numeric or non-positive value falls back to kDefaultWidth: '80'
// gives 80, while '80px' and '0' give the default.
int ListWidthFromEnvironment() {
  const char* text = std::getenv("CORVANE_PSH_WIDTH");
  if (text == nullptr) return kDefaultWidth;
  int width = 0;
  const std::string_view view(text);
  const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), width);
  if (ec != std::errc() || end != view.data() + view.size() || width < 1) return kDefaultWidth;
  return width;
}

}  // namespace corvane::powershell
