#pragma once
// Small helpers the console's windows build their controls with: controls
// carry their names (cmdAdd, lvwFilter, ...) as Qt object names, so tests
// find them by name.

#include <QComboBox>
#include <initializer_list>
#include <span>
#include <string_view>

class QLineEdit;
class QTreeWidget;

namespace corvane::console {

// Sizes and places given in twips convert at this rate.
inline constexpr int kTwipsPerPixel = 15;

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

inline QComboBox* DropDownList(const char* name, std::initializer_list<const char*> values) {
  auto* list = Named(new QComboBox, name);
  for (const char* value : values) list->addItem(value);
  return list;
}

inline QComboBox* DropDownList(const char* name, std::span<const std::string_view> values) {
  auto* list = Named(new QComboBox, name);
  for (const std::string_view value : values) {
    list->addItem(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
  }
  return list;
}

// From now on the box selects its whole text whenever it gets the focus,
// so typing replaces it.
void SelectAllOnFocus(QLineEdit* box);

// Selects `text` in `list`, adding it first when the list does not offer it,
// so a value outside the list is kept unless the user picks another.
void ShowInList(QComboBox* list, const QString& text);

// A flat list of rows with `captions` as its column headers, one row
// selected at a time, the last column taking the room left.
void SetUpReportList(QTreeWidget* list, const QStringList& captions);

// Moves `window` to `reference`'s top-left corner (its frame's) and on by
// the given twips to the right and down.
void PlaceFrom(QWidget* window, const QWidget* reference, int right_twips, int down_twips);

}  // namespace corvane::console
