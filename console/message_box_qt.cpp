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
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const platform::MessageBoxRequest& request, QWidget* parent) {
  QString text = QString::fromStdString(request.text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto box = std::make_unique<QMessageBox>(IconOf(request.icon), QString::fromStdString(request.title), text,
                                           QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  return box;
}

platform::MessageBoxFunction QtMessageBox() {
  return [](const platform::MessageBoxRequest& request) {
    MakeMessageBox(request, QApplication::activeWindow())->exec();
  };
}

}  // namespace corvane::console
