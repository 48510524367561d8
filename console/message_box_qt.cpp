/*
 * Turns a platform message-box request into a Qt message box and wraps showing it as the console's
 * injectable message-box function. Icon and button kinds are mapped onto Qt's, and the pressed
 * button is mapped back, with anything but Retry or Ok left to ClosedAnswer for the request's
 * buttons.
 */
#include "console/message_box_qt.h"

#include <QApplication>

namespace corvane::console {
namespace {

QMessageBox::Icon IconOf(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::kInformation:
      return QMessageBox::Information;
    case platform::MessageIcon::kWarning:
      return QMessageBox::Warning;
    case platform::MessageIcon::kStop:
      return QMessageBox::Critical;
    case platform::MessageIcon::kNone:
      // kNone falls out of the switch to NoIcon, as would any value outside the enum.
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const platform::MessageBoxRequest& request, QWidget* parent) {
  QString text = QString::fromStdString(request.text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QMessageBox::StandardButtons buttons = request.buttons == platform::MessageButtons::kRetryCancel
                                                   ? QMessageBox::Retry | QMessageBox::Cancel
                                                   : QMessageBox::Ok;
  auto box = std::make_unique<QMessageBox>(IconOf(request.icon), QString::fromStdString(request.title), text,
                                           buttons, parent);
  // Plain text, so characters that look like markup in a message show as written.
  box->setTextFormat(Qt::PlainText);
  return box;
}

platform::MessageBoxFunction QtMessageBox() {
  return [](const platform::MessageBoxRequest& request) {
    // The box is a temporary, destroyed once exec returns and its answer is read.
    switch (MakeMessageBox(request, QApplication::activeWindow())->exec()) {
      case QMessageBox::Retry:
        return platform::MessageAnswer::kRetry;
      case QMessageBox::Ok:
        return platform::MessageAnswer::kOk;
      // Cancel or closing the box lands here; ClosedAnswer picks the answer that fits the buttons
      // offered.
      default:
        return platform::ClosedAnswer(request.buttons);
    }
  };
}

}  // namespace corvane::console
