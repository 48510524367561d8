#pragma once
// The file dialog goes through one injectable function: the console shows a
// Qt file dialog, tests choose the file themselves.

#include <functional>
#include <string>

namespace corvane::console {

struct FileDialogRequest {
  enum class Kind { kSave, kOpen };
  Kind kind = Kind::kOpen;
  // The name offered at first; may be empty.
  std::string file_name;
  // In Qt's form: "Text (Tab delimited) (*.txt)".
  std::string filter;
  // Added to a name the user types without an extension.
  std::string default_suffix;
};

// The chosen file's path; empty when the user cancels.
using FileDialogFunction = std::function<std::string(const FileDialogRequest&)>;

// Shows a modal file dialog over the active window for each request.
FileDialogFunction QtFileDialog();

}  // namespace corvane::console
