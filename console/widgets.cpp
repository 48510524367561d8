#include "console/widgets.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace corvane::console {
namespace {

class SelectAllFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // After the event, because a mouse press that gave the focus would
    // place the cursor.
    if (event->type() == QEvent::FocusIn) {
      if (auto* box = qobject_cast<QLineEdit*>(watched)) {
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void SelectAllOnFocus(QLineEdit* box) { box->installEventFilter(new SelectAllFilter(box)); }

}  // namespace corvane::console
