/*
 * Helpers for the console's controls: a focus filter that selects a line edit's whole text, a
 * combo box selection that keeps values the list lacks, a flat tree widget setup, and window
 * placement measured in twips.
 */
#include "console/widgets.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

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
        // A zero-delay single shot runs selectAll after Qt has finished handling the focus event.
        // Passing the box as context drops the call if the box is destroyed first.
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
      }
    }
    // Passing the event on unchanged means the box still receives its focus.
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// The filter is parented to the box, so it is deleted along with it.
void SelectAllOnFocus(QLineEdit* box) { box->installEventFilter(new SelectAllFilter(box)); }

void ShowInList(QComboBox* list, const QString& text) {
  int index = list->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (index < 0) {
    list->addItem(text);
    index = list->count() - 1;
  }
  list->setCurrentIndex(index);
}

void SetUpReportList(QTreeWidget* list, const QStringList& captions) {
  list->setColumnCount(static_cast<int>(captions.size()));
  list->setHeaderLabels(captions);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->header()->setStretchLastSection(true);
}

void PlaceFrom(QWidget* window, const QWidget* reference, int right_twips, int down_twips) {
  const QPoint corner = reference->frameGeometry().topLeft();
  // Integer division drops the fraction: 100 twips become 6 pixels.
  window->move(corner.x() + right_twips / kTwipsPerPixel, corner.y() + down_twips / kTwipsPerPixel);
}

}  // namespace corvane::console
