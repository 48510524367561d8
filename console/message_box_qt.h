#pragma once
// The console's message boxes: the injectable message-box function shown as
// a modal Qt message box. Tests answer the function instead and may build a
// box to look at it.

#include <QMessageBox>
#include <memory>

#include "platform/system/message_box.h"

namespace corvane::console {

// The box for `request`, not yet shown; CR LF line ends become Qt's.
std::unique_ptr<QMessageBox> MakeMessageBox(const platform::MessageBoxRequest& request,
                                            QWidget* parent = nullptr);

// Shows each request modally over the active window until it is answered.
platform::MessageBoxFunction QtMessageBox();

}  // namespace corvane::console
