#pragma once
// Text files shared with Windows machines: lines are written with CR LF and
// read with LF or CR LF. Failures throw std::runtime_error with a description
// that names the file, for the callers' error entries.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// Where a file lives decides how it is reached. A file the user names is
// opened as any program opens it. A file in the programs' own folders
// (Debug/, temp/) is never reached through a symbolic link and must be a
// regular file, so nobody can point a write of the service elsewhere or hang
// it on a FIFO; such a file that others can write loses that right when it
// is written.
enum class FilePlace { kAnywhere, kOwnFolder };

// New files get mode 0644 (less what the umask takes), whatever the place.

// Appends one line and its CR LF, creating the file when missing.
void AppendTextLine(const std::filesystem::path& path, std::string_view line,
                    FilePlace place = FilePlace::kAnywhere);
// Appends the lines, each with its CR LF, in one write.
void AppendTextLines(const std::filesystem::path& path, const std::vector<std::string>& lines,
                     FilePlace place = FilePlace::kAnywhere);
// Appends lines one at a time over a while (a filter pass) through one
// descriptor, opened at the first line, so that a line costs one write. Each
// line is in the file as soon as Append returns, as with AppendTextLine; a
// file removed meanwhile is created again at the next line.
class LineAppender {
 public:
  LineAppender(std::filesystem::path path, FilePlace place);
  ~LineAppender();
  LineAppender(const LineAppender&) = delete;
  LineAppender& operator=(const LineAppender&) = delete;

  void Append(std::string_view line);
  // Closes the file, throwing when that fails; the destructor closes quietly.
  void Close();

 private:
  std::filesystem::path path_;
  FilePlace place_;
  int fd_ = -1;
};

// Replaces the file with these lines, each ended by CR LF.
void WriteTextLines(const std::filesystem::path& path, const std::vector<std::string>& lines,
                    FilePlace place = FilePlace::kAnywhere);
// The file's lines without their line ends; a last line without an end counts.
std::vector<std::string> ReadTextLines(const std::filesystem::path& path,
                                       FilePlace place = FilePlace::kAnywhere);
// Splits text at LF, dropping a CR before it.
std::vector<std::string> SplitTextLines(std::string_view text);
// The same lines as views into `text`, for a reader that copies nothing.
std::vector<std::string_view> SplitTextLineViews(std::string_view text);
std::string ReadWholeFile(const std::filesystem::path& path, FilePlace place = FilePlace::kAnywhere);

}  // namespace corvane::platform
