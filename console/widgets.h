#pragma once
// Small helpers the console's windows build their controls with: controls
// carry their names (cmdAdd, lvwFilter, ...) as Qt object names, so tests
// find them by name.

#include <QComboBox>
#include <initializer_list>

class QLineEdit;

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

// From now on the box selects its whole text whenever it gets the focus,
// so typing replaces it.
void SelectAllOnFocus(QLineEdit* box);

}  // namespace corvane::console
