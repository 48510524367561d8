#pragma once
// The filter list lvwFilter: one row per rule in processing order, a check
// box for Enabled, the log name as the row's text and the other nine values
// as its sub-items. The filter page, its dialogs and the filter test read
// and write rules through these, so the columns are laid out once.

#include <QStringList>

#include "common/database/settings.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::console {

// Column 0 is the row text; columns 1 to 9 the sub-items.
enum FilterColumn : int {
  kColumnLog = 0,
  kColumnSeverityExp,
  kColumnSeverity,
  kColumnSource,
  kColumnCategory,
  kColumnEventID,
  kColumnUserName,
  kColumnComputer,
  kColumnMessage,
  kColumnAction,
  kFilterColumnCount
};

// "Log Name", "Exp", "Severity", "Source", ... "Action".
QStringList FilterColumnCaptions();

// Gives the list its columns and check boxes.
void SetUpFilterList(QTreeWidget* list);

// A new row showing the rule, its box checked when the rule is enabled.
QTreeWidgetItem* MakeFilterRow(const FilterRule& rule);
// Replaces the row's ten texts; the check box stays as it is.
void SetFilterRowTexts(QTreeWidgetItem* row, const FilterRule& rule);
FilterRule FilterRowRule(const QTreeWidgetItem* row);

// The index of the selected row; -1 when none is.
int SelectedFilterRow(const QTreeWidget* list);
// Makes the row at `index` the current and only selected one.
void SelectFilterRow(QTreeWidget* list, int index);

}  // namespace corvane::console
