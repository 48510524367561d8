// The wildcard compare against the C library's fnmatch on the same patterns,
// translated to its syntax ("#" becomes "[0-9]"), over typical event fields.
// fnmatch runs in the C locale and in C.UTF-8; the second is the fair
// comparison, as ours reads UTF-8 and folds Unicode case. The worst cases
// hold a pattern that does not match against a 32 KiB message.

#include <benchmark/benchmark.h>
#include <fnmatch.h>
#include <locale.h>

#include <string>
#include <vector>

#include "common/wildcard/wildcard.h"

namespace {

struct Case {
  const char* value;
  const char* pattern;  // our syntax
  const char* fnmatch_pattern;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"Service Control Manager", "*", "*"},
      {"Service Control Manager", "Service Control*", "Service Control*"},
      {"7036", "70##", "70[0-9][0-9]"},
      {"4624", "46[0-9]?", "46[0-9]?"},
      {"S-1-5-21-3623811015-3361044348-30300820-1013", "S-1-5-21-*-1013", "S-1-5-21-*-1013"},
      {"HOST01.example.local", "host0?.*", "host0?.*"},
      {"HOST01.example.local", "[!x]*[.]local", "[!x]*[.]local"},
      {"The Windows Update service entered the running state. The service terminated "
       "unexpectedly after the third consecutive failure of the worker process. ",
       "*service*terminated*failure*", "*service*terminated*failure*"},
      {"The Windows Update service entered the running state. The service terminated "
       "unexpectedly after the third consecutive failure of the worker process. ",
       "*disk*full*", "*disk*full*"},
  };
  return cases;
}

// fnmatch reads the thread's locale; each run sets its own.
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name) : locale_(newlocale(LC_ALL_MASK, name, locale_t{})) {
    if (locale_ == locale_t{}) throw std::runtime_error(std::string("no locale ") + name);
    previous_ = uselocale(locale_);
  }
  ~ThreadLocale() {
    uselocale(previous_);
    freelocale(locale_);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t locale_;
  locale_t previous_;
};

// One compare over every case per iteration.
template <typename Match>
void RunCases(benchmark::State& state, Match match) {
  for (auto _ : state) {
    for (const Case& c : Cases()) benchmark::DoNotOptimize(match(c));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Cases().size()));
}

void BM_StringCompareBin(benchmark::State& state) {
  RunCases(state, [](const Case& c) {
    return corvane::WildcardMatch(c.value, c.pattern, corvane::CaseMode::kBinary);
  });
}

void BM_StringCompareText(benchmark::State& state) {
  RunCases(state, [](const Case& c) {
    return corvane::WildcardMatch(c.value, c.pattern, corvane::CaseMode::kText);
  });
}

void BM_FnmatchBinary(benchmark::State& state, const char* locale) {
  ThreadLocale in(locale);
  RunCases(state, [](const Case& c) { return fnmatch(c.fnmatch_pattern, c.value, FNM_NOESCAPE); });
}

void BM_FnmatchCaseFold(benchmark::State& state, const char* locale) {
  ThreadLocale in(locale);
  RunCases(state,
           [](const Case& c) { return fnmatch(c.fnmatch_pattern, c.value, FNM_NOESCAPE | FNM_CASEFOLD); });
}

BENCHMARK(BM_StringCompareBin);
BENCHMARK_CAPTURE(BM_FnmatchBinary, C, "C");
BENCHMARK_CAPTURE(BM_FnmatchBinary, C_UTF8, "C.UTF-8");
BENCHMARK(BM_StringCompareText);
BENCHMARK_CAPTURE(BM_FnmatchCaseFold, C, "C");
BENCHMARK_CAPTURE(BM_FnmatchCaseFold, C_UTF8, "C.UTF-8");

// 32 KiB of message text without the word "error": plain English, or
// Cyrillic words (two bytes a letter) between ASCII ones.
std::string LongMessage(bool cyrillic) {
  const std::string words = cyrillic ? "Служба остановлена event retry сбой rendered "
                                     : "The service entered the "
                                       "stopped state retry "
                                       "rendered ";
  std::string text;
  while (text.size() + words.size() <= 32 * 1024) text += words;
  return text;
}

enum Engine { kOurs, kFnmatchUtf8 };

void BM_WorstCase(benchmark::State& state, const char* pattern, bool cyrillic, corvane::CaseMode mode,
                  Engine engine) {
  const std::string value = LongMessage(cyrillic);
  const bool text = mode == corvane::CaseMode::kText;
  ThreadLocale in("C.UTF-8");
  for (auto _ : state) {
    const bool matched = engine == kOurs
                             ? corvane::WildcardMatch(value, pattern, mode)
                             : fnmatch(pattern, value.c_str(), FNM_NOESCAPE | (text ? FNM_CASEFOLD : 0)) == 0;
    if (matched) state.SkipWithError("matched");
    benchmark::DoNotOptimize(matched);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(value.size()));
}

BENCHMARK_CAPTURE(BM_WorstCase, error_ascii_bin, "*error*", false, corvane::CaseMode::kBinary, kOurs)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WorstCase, error_ascii_text, "*error*", false, corvane::CaseMode::kText, kOurs)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WorstCase, error_cyrillic_text, "*error*", true, corvane::CaseMode::kText, kOurs)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WorstCase, fnmatch_error_ascii_text, "*error*", false, corvane::CaseMode::kText,
                  kFnmatchUtf8)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WorstCase, fnmatch_error_cyrillic_text, "*error*", true, corvane::CaseMode::kText,
                  kFnmatchUtf8)
    ->Unit(benchmark::kMicrosecond);
// Many stars, and a long run that almost matches at every place: the cost
// must stay a small multiple of one scan, never grow with the stars.
BENCHMARK_CAPTURE(BM_WorstCase, many_stars_text, "*e*r*r*o*r*e*r*r*o*r*x*", false, corvane::CaseMode::kText,
                  kOurs)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WorstCase, near_misses_text, "*the service entered the stopped state retry renderex*",
                  false, corvane::CaseMode::kText, kOurs)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
