/*
 * Reads and writes text through raw descriptors. File opens a path and, for the programs' own
 * folders, refuses links and anything that is not a regular file, and strips write rights from
 * others. The free functions and LineAppender write CR LF lines through it, or read the whole
 * content and split it. Each failure throws through Fail.
 */
#include "platform/system/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace corvane::platform {
namespace {

constexpr mode_t kNewFileMode = 0644;

// The message is what, then the quoted path, then the reason when one is given, such as Cannot
// open file 'a.txt': No such file or directory.
[[noreturn]] void Fail(std::string_view what, const std::filesystem::path& path, std::string_view why = {}) {
  std::string text = std::string(what) + " '" + path.string() + "'";
  if (!why.empty()) text += ": " + std::string(why);
  throw std::runtime_error(text);
}

[[noreturn]] void Fail(std::string_view what, const std::filesystem::path& path, int error) {
  Fail(what, path, std::strerror(error));
}

void WriteAllTo(int fd, std::string_view data, const std::filesystem::path& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    // Interrupted or would-block writes are retried, and a partial write loops on the rest.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) Fail("Cannot write file", path, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// An open descriptor, closed when it goes.
class File {
 public:
  File(const std::filesystem::path& path, int flags, FilePlace place, std::string_view failure)
      : path_(path) {
    // O_NOFOLLOW fails the open with ELOOP on a link, and O_NONBLOCK keeps the open of a FIFO from
    // waiting for its other end, so the fstat below can reject it.
    if (place == FilePlace::kOwnFolder) flags |= O_NOFOLLOW | O_NONBLOCK;
    do {
      fd_ = ::open(path.c_str(), flags | O_CLOEXEC, kNewFileMode);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0 && errno == ELOOP && place == FilePlace::kOwnFolder) {
      Fail(failure, path, "it is a symbolic link");
    }
    if (fd_ < 0) Fail(failure, path, errno);
    if (place != FilePlace::kOwnFolder) return;
    // A throwing constructor means no destructor runs, so the descriptor is closed here before
    // Fail throws.
    const auto refuse = [&](const std::string& why) {
      ::close(fd_);
      fd_ = -1;
      Fail(failure, path, why);
    };
    struct stat info {};
    if (::fstat(fd_, &info) != 0) refuse(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) refuse("it is not a regular file");
    // Others lose the right to write what this program writes.
    if ((flags & O_ACCMODE) != O_RDONLY && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        ::fchmod(fd_, info.st_mode & 07755) != 0) {
      // The mask 07755 clears only group and other write bits, so 0777 becomes 0755 and 0666
      // becomes 0644; a read-only open leaves the mode alone.
      refuse("others can write it, and that cannot be changed: " + std::string(std::strerror(errno)));
    }
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  void WriteAll(std::string_view data) { WriteAllTo(fd_, data, path_); }
  std::string ReadAll() {
    std::string data;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) Fail("Cannot read file", path_, errno);
      if (n == 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
    return data;
  }
  // The descriptor, which the caller closes from now on.
  int Release() { return std::exchange(fd_, -1); }
  // fd_ is cleared before close, so a throw here leaves nothing for the destructor to close again;
  // EINTR is not reported.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) Fail("Cannot write file", path_, errno);
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Every line, the last included, gets CR LF; an empty vector gives an empty string, so
// WriteTextLines with no lines empties the file.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

void AppendTextLine(const std::filesystem::path& path, std::string_view line, FilePlace place) {
  LineAppender out(path, place);
  out.Append(line);
  // Closed explicitly so that a failing close throws, which the destructor would not do.
  out.Close();
}

LineAppender::LineAppender(std::filesystem::path path, FilePlace place)
    : path_(std::move(path)), place_(place) {}

LineAppender::~LineAppender() {
  if (fd_ >= 0) ::close(fd_);
}

void LineAppender::Append(std::string_view line) {
  // A file unlinked since the last line would swallow this one unseen.
  struct stat info {};
  // An st_nlink of 0 means the open file was unlinked; closing it makes the next open create the
  // file again at path_.
  if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_nlink == 0) Close();
  if (fd_ < 0)
    fd_ = File(path_, O_WRONLY | O_CREAT | O_APPEND, place_, "Cannot open file for appending").Release();
  std::string data;
  data.reserve(line.size() + 2);
  data.append(line).append("\r\n");
  // The line and its CR LF sit in one buffer, so one write suffices unless the kernel takes less.
  WriteAllTo(fd_, data, path_);
}

void LineAppender::Close() {
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) Fail("Cannot write file", path_, errno);
}

void AppendTextLines(const std::filesystem::path& path, const std::vector<std::string>& lines,
                     FilePlace place) {
  File out(path, O_WRONLY | O_CREAT | O_APPEND, place, "Cannot open file for appending");
  out.WriteAll(Joined(lines));
  out.Close();
}

void WriteTextLines(const std::filesystem::path& path, const std::vector<std::string>& lines,
                    FilePlace place) {
  File out(path, O_WRONLY | O_CREAT | O_TRUNC, place, "Cannot create file");
  out.WriteAll(Joined(lines));
  out.Close();
}

std::string ReadWholeFile(const std::filesystem::path& path, FilePlace place) {
  File in(path, O_RDONLY, place, "Cannot open file");
  return in.ReadAll();
}

std::vector<std::string_view> SplitTextLineViews(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // One trailing CR is removed, so CR LF and LF endings give the same line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // The loop stops once start reaches the end, so text ending in LF adds no empty last line: a,
    // LF, b, LF gives two lines.
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  const std::vector<std::string_view> views = SplitTextLineViews(text);
  return {views.begin(), views.end()};
}

std::vector<std::string> ReadTextLines(const std::filesystem::path& path, FilePlace place) {
  return SplitTextLines(ReadWholeFile(path, place));
}

}  // namespace corvane::platform
