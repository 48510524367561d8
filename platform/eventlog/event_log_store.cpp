#include "platform/eventlog/event_log_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/system/own_folder.h"
#include "platform/text/ascii.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "corvane-eventlog 1\n";
constexpr std::string_view kSuffix = ".evl";
constexpr size_t kFieldCount = 9;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

[[noreturn]] void FailErrno(const std::string& what, const fs::path& path) {
  Fail(what + " '" + path.string() + "': " + std::strerror(errno));
}

// A file descriptor holding a flock for as long as it lives.
class LockedFile {
 public:
  // A log file is a regular file of the store's own: a symbolic link is
  // never followed, and a FIFO or device among the logs fails at once
  // instead of hanging whoever opens it. A log that a writer replaced (to
  // drop its oldest records) while this one waited for the lock is opened
  // afresh, so nobody reads or writes the file that was replaced.
  LockedFile(const fs::path& path, int flags, int lock) : path_(path) {
    for (;;) {
      do {
        fd_ = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
      } while (fd_ < 0 && errno == EINTR);
      if (fd_ < 0 && errno == ELOOP)
        Fail("Not an event log file: '" + path.string() + "' is a symbolic link");
      if (fd_ < 0) return;
      struct stat info {};
      if (::fstat(fd_, &info) != 0) FailErrno("Cannot open event log", path);
      if (!S_ISREG(info.st_mode))
        Fail("Not an event log file: '" + path.string() + "' is not a regular file");
      int rc;
      do {
        rc = ::flock(fd_, lock);
      } while (rc < 0 && errno == EINTR);
      if (rc < 0) FailErrno("Cannot lock event log", path);
      struct stat now {};
      if (::lstat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino) return;
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  off_t Size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) FailErrno("Cannot read event log", path_);
    return info.st_size;
  }

  std::string ReadAt(off_t offset, size_t length) const {
    std::string data(length, '\0');
    size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd_, data.data() + done, length - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailErrno("Cannot read event log", path_);
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    data.resize(done);
    return data;
  }

  void WriteAt(off_t offset, std::string_view data) const {
    while (!data.empty()) {
      const ssize_t n = ::pwrite(fd_, data.data(), data.size(), offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailErrno("Cannot write event log", path_);
      data.remove_prefix(static_cast<size_t>(n));
      offset += n;
    }
  }

  void Truncate(off_t length) const {
    if (::ftruncate(fd_, length) < 0) FailErrno("Cannot truncate event log", path_);
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
};

// File names keep letters, digits, '-', '_' and inner dots; every other byte
// (slashes of channel names, spaces, '%', non-ASCII) becomes %HH.
std::string EncodeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (std::isalnum(c) != 0 && c < 0x80) {
      encoded += static_cast<char>(c);
    } else if (c == '-' || c == '_' || (c == '.' && i > 0)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return encoded;
}

std::optional<std::string> DecodeName(std::string_view encoded) {
  std::string name;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      name += encoded[i];
      continue;
    }
    unsigned value = 0;
    if (i + 2 >= encoded.size()) return std::nullopt;
    const auto [end, ec] = std::from_chars(encoded.data() + i + 1, encoded.data() + i + 3, value, 16);
    if (ec != std::errc() || end != encoded.data() + i + 3) return std::nullopt;
    name += static_cast<char>(value);
    i += 2;
  }
  return name;
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string FormatRecord(const StoredEvent& e) {
  std::string line = std::to_string(e.RecordId);
  for (const std::string_view field :
       {std::string_view(e.TimeCreated), std::string_view(e.LevelDisplayName),
        std::string_view(e.ProviderName), std::string_view(e.TaskDisplayName)}) {
    line += '\t';
    AppendEscaped(line, field);
  }
  line += '\t';
  line += std::to_string(e.Id);
  for (const std::string_view field :
       {std::string_view(e.UserId), std::string_view(e.MachineName), std::string_view(e.Message)}) {
    line += '\t';
    AppendEscaped(line, field);
  }
  line += '\n';
  return line;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<StoredEvent> ParseRecord(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    auto field = Unescape(line.substr(start, tab == std::string_view::npos ? line.npos : tab - start));
    if (!field) return std::nullopt;
    fields.push_back(std::move(*field));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != kFieldCount) return std::nullopt;
  const auto record_id = ParseInteger(fields[0]);
  const auto id = ParseInteger(fields[5]);
  if (!record_id || !id) return std::nullopt;
  return StoredEvent{*record_id, fields[1], fields[2], fields[3], fields[4],
                     *id,        fields[6], fields[7], fields[8]};
}

constexpr off_t kHeaderLength = static_cast<off_t>(kHeader.size());
constexpr size_t kBlock = 65536;

// Where the last line break before `end` lies, plus one: the start of the
// line that runs up to `end`; the header's end when there is none. Reads
// backwards in blocks, so it costs what that line costs.
off_t AfterLastLineBreak(const LockedFile& log, off_t end) {
  while (end > kHeaderLength) {
    const off_t start = std::max(kHeaderLength, end - static_cast<off_t>(kBlock));
    const std::string block = log.ReadAt(start, static_cast<size_t>(end - start));
    if (const size_t newline = block.rfind('\n'); newline != std::string::npos) {
      return start + static_cast<off_t>(newline) + 1;
    }
    end = start;
  }
  return kHeaderLength;
}

// Where the whole records of an open log end: after its last line break. A
// record torn by a writer that died mid-write lies beyond and is invisible.
off_t WholeLength(const LockedFile& log) {
  const off_t size = log.Size();
  if (size < kHeaderLength || log.ReadAt(0, kHeader.size()) != kHeader) {
    Fail("Not an event log file: '" + log.path().string() + "'");
  }
  return AfterLastLineBreak(log, size);
}

StoredEvent ParseLine(std::string_view line, const LockedFile& log) {
  auto record = ParseRecord(line);
  if (!record) Fail("Damaged event log '" + log.path().string() + "'");
  return std::move(*record);
}

// The newest `count` records of an open log, oldest first. Reads backwards
// from the end in blocks, so it costs what those records cost, whatever the
// size of the log.
std::vector<StoredEvent> ReadNewestRecords(const LockedFile& log, size_t count) {
  const off_t whole = WholeLength(log);
  std::vector<StoredEvent> newest_first;
  // Bytes [start, whole - 1) not yet split into lines: the final line break
  // is left out, so the lines are what lies between the breaks.
  off_t start = whole - 1;
  std::string unsplit;
  while (whole > kHeaderLength && newest_first.size() < count) {
    if (const size_t newline = unsplit.rfind('\n'); newline != std::string::npos) {
      newest_first.push_back(ParseLine(std::string_view(unsplit).substr(newline + 1), log));
      unsplit.resize(newline);
      continue;
    }
    if (start == kHeaderLength) {
      newest_first.push_back(ParseLine(unsplit, log));  // the oldest record
      break;
    }
    const off_t block_start = std::max(kHeaderLength, start - static_cast<off_t>(kBlock));
    unsplit.insert(0, log.ReadAt(block_start, static_cast<size_t>(start - block_start)));
    start = block_start;
  }
  return {newest_first.rbegin(), newest_first.rend()};
}

// The id of a log's oldest record, read from its first line.
std::optional<int64_t> OldestRecordId(const LockedFile& log, off_t whole) {
  std::string line;
  for (off_t at = kHeaderLength; at < whole; at += static_cast<off_t>(kBlock)) {
    line += log.ReadAt(at, std::min(kBlock, static_cast<size_t>(whole - at)));
    if (const size_t newline = line.find('\n'); newline != std::string::npos) {
      return ParseLine(std::string_view(line).substr(0, newline), log).RecordId;
    }
  }
  return std::nullopt;
}

// As an event log that reached its maximum size overwrites its oldest
// records: the newest records that fill three quarters of it are kept (the
// newest always), so this happens once in many appends. They go to a new
// file that replaces the log in one rename; whoever waits for the lock on the
// old file opens the new one.
void DropOldest(const LockedFile& log, off_t size, uint64_t max_size) {
  const off_t keep = std::max<off_t>(1, static_cast<off_t>(max_size / 4 * 3) - kHeaderLength);
  off_t from = std::max(kHeaderLength, size - keep);
  if (from > kHeaderLength) {
    // The first record that begins at or after that point; the newest at
    // least, even when it alone is larger.
    const std::string around = log.ReadAt(from - 1, static_cast<size_t>(size - from + 1));
    const size_t newline = around.find('\n');
    from =
        newline + 1 < around.size() ? from + static_cast<off_t>(newline) : AfterLastLineBreak(log, size - 1);
  }
  const std::string kept = log.ReadAt(from, static_cast<size_t>(size - from));
  const fs::path replacement = log.path().string() + ".new";
  ::unlink(replacement.c_str());
  const int fd = ::open(replacement.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) FailErrno("Cannot make room in event log", log.path());
  const std::string content = std::string(kHeader) + kept;
  bool written = true;
  for (std::string_view rest = content; written && !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) rest.remove_prefix(static_cast<size_t>(n));
  }
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(replacement.c_str(), log.path().c_str()) != 0) {
    const int error = errno;
    ::unlink(replacement.c_str());
    errno = error;
    FailErrno("Cannot make room in event log", log.path());
  }
}

}  // namespace

fs::path EventLogStore::DefaultFolder(const fs::path& app_folder) {
  const char* folder = std::getenv("CORVANE_EVENTLOG_DIR");
  if (folder != nullptr && *folder != '\0') return folder;
  return app_folder / "EventLogs";
}

bool EventLogStore::IsValidName(std::string_view name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

fs::path EventLogStore::FileOf(std::string_view name) const {
  if (!IsValidName(name)) Fail("Invalid event log name '" + std::string(name) + "'");
  std::string file = EncodeName(name);
  file += kSuffix;
  if (file.size() > 255) Fail("Event log name too long: '" + std::string(name) + "'");
  return folder_ / file;
}

std::optional<std::string> EventLogStore::Find(std::string_view name) const {
  if (!IsValidName(name)) return std::nullopt;
  std::error_code error;
  if (fs::exists(FileOf(name), error)) return std::string(name);
  std::optional<std::string> found;
  for (const auto& log : List()) {
    if (!EqualsIgnoreAsciiCase(log.name, name)) continue;
    if (found) return std::nullopt;  // ambiguous
    found = log.name;
  }
  return found;
}

void EventLogStore::Create(std::string_view name) {
  const fs::path file = FileOf(name);
  if (const auto existing = Find(name)) Fail("The event log '" + *existing + "' exists already");
  MakeFolder();
  LockedFile out(file, O_RDWR | O_CREAT | O_EXCL, LOCK_EX);
  if (!out.is_open()) FailErrno("Cannot create event log", file);
  out.WriteAt(0, kHeader);
}

void EventLogStore::Clear(std::string_view name) {
  const auto stored = Find(name);
  if (!stored) Fail("There is no event log '" + std::string(name) + "'");
  const fs::path file = FileOf(*stored);
  LockedFile log(file, O_RDWR, LOCK_EX);
  if (!log.is_open()) FailErrno("Cannot open event log", file);
  (void)WholeLength(log);  // refuses to clear what is not a log
  log.Truncate(kHeaderLength);
}

int64_t EventLogStore::Append(std::string_view name, StoredEvent event) {
  const auto stored = Find(name);
  const fs::path file = FileOf(stored ? *stored : name);
  if (!stored) MakeFolder();
  LockedFile log(file, O_RDWR | O_CREAT, LOCK_EX);
  if (!log.is_open()) FailErrno("Cannot open event log", file);
  if (log.Size() == 0) log.WriteAt(0, kHeader);
  const off_t whole = WholeLength(log);
  // A record torn by a writer that died mid-write is dropped, so the new one
  // starts on a line of its own.
  if (whole < log.Size()) log.Truncate(whole);
  const std::vector<StoredEvent> last = ReadNewestRecords(log, 1);
  if (!last.empty() && last.back().RecordId == std::numeric_limits<int64_t>::max()) {
    Fail("The event log '" + std::string(name) + "' is full: its last record id is the largest there is");
  }
  event.RecordId = last.empty() ? 1 : last.back().RecordId + 1;
  const std::string line = FormatRecord(event);
  log.WriteAt(whole, line);
  const off_t size = whole + static_cast<off_t>(line.size());
  if (static_cast<uint64_t>(size) > max_size_) DropOldest(log, size, max_size_);
  return event.RecordId;
}

std::optional<std::vector<StoredEvent>> EventLogStore::Read(std::string_view name) const {
  return ReadNewest(name, std::numeric_limits<size_t>::max());
}

std::optional<std::vector<StoredEvent>> EventLogStore::ReadNewest(std::string_view name, size_t count) const {
  const auto stored = Find(name);
  if (!stored) return std::nullopt;
  const fs::path file = FileOf(*stored);
  LockedFile log(file, O_RDONLY, LOCK_SH);
  if (!log.is_open()) FailErrno("Cannot open event log", file);
  return ReadNewestRecords(log, count);
}

uint64_t EventLogStore::DefaultMaxSize() {
  const char* text = std::getenv("CORVANE_EVENTLOG_MAX_SIZE");
  uint64_t size = 0;
  if (text != nullptr) {
    const std::string_view view(text);
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), size);
    if (ec == std::errc() && end == view.data() + view.size() && size > 0) return size;
  }
  return kDefaultMaxSize;
}

void EventLogStore::MakeFolder() const {
  // Others may read the logs but never add to them: a line they could add
  // would come out as an event.
  if (!CreateFolders(folder_, FolderAccess::kOthersMayRead)) FailErrno("Cannot create the folder", folder_);
}

std::vector<LogSummary> EventLogStore::List() const {
  std::vector<LogSummary> logs;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_, error)) {
    const std::string file = entry.path().filename().string();
    if (!file.ends_with(kSuffix)) continue;
    auto name = DecodeName(std::string_view(file).substr(0, file.size() - kSuffix.size()));
    if (!name || !IsValidName(*name)) continue;
    LogSummary summary{*name, std::nullopt};
    try {
      LockedFile log(entry.path(), O_RDONLY, LOCK_SH);
      if (log.is_open()) {
        // Ids grow by one and only the oldest records are ever dropped, so
        // the first and the last record tell the count.
        const off_t whole = WholeLength(log);
        const auto oldest = OldestRecordId(log, whole);
        const auto newest = ReadNewestRecords(log, 1);
        summary.record_count = oldest && !newest.empty() ? newest.back().RecordId - *oldest + 1 : 0;
      }
    } catch (const std::runtime_error&) {
      // Listed all the same, with no count, as an unreadable log is.
    }
    logs.push_back(std::move(summary));
  }
  std::sort(logs.begin(), logs.end(), [](const LogSummary& a, const LogSummary& b) {
    const std::string la = ToLowerAscii(a.name), lb = ToLowerAscii(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  return logs;
}

std::string LocalComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

}  // namespace corvane::platform
