/*
 * Builds the console's FileDialogFunction. Each call opens a modal QFileDialog over the active
 * window, set up from the request either to save under any name or to open an existing file, and
 * returns the first chosen path.
 */
#include "console/file_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace corvane::console {

FileDialogFunction QtFileDialog() {
  return [](const FileDialogRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), QString(), QString(),
                       QString::fromStdString(request.filter));
    const bool save = request.kind == FileDialogRequest::Kind::kSave;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.default_suffix));
    dialog.selectFile(QString::fromStdString(request.file_name));
    // Cancel, or an accept with nothing selected, gives the empty path that callers read as no
    // choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().first().toStdString();
  };
}

}  // namespace corvane::console
