/*
 * Maps filter rules to rows of a QTreeWidget and back. MakeFilterRow and SetFilterRowTexts write a
 * rule's ten texts into columns by position through FilterRuleTexts, with Enabled as the check box
 * on the log column. FilterRowRule reads the row back the same way, and the selection helpers find
 * rows by top-level index.
 */
#include "console/filter_rows.h"

#include <QTreeWidget>

#include "console/filter_file.h"
#include "console/widgets.h"

namespace corvane::console {

QStringList FilterColumnCaptions() {
  return {"Log Name", "Exp",       "Severity", "Source",  "Category",
          "Event ID", "User Name", "Computer", "Message", "Action"};
}

void SetUpFilterList(QTreeWidget* list) { SetUpReportList(list, FilterColumnCaptions()); }

QTreeWidgetItem* MakeFilterRow(const FilterRule& rule) {
  auto* row = new QTreeWidgetItem;
  row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  SetFilterRowTexts(row, rule);
  // The box sits on the log column, which is where FilterRowRule reads Enabled.
  row->setCheckState(kColumnLog, rule.Enabled ? Qt::Checked : Qt::Unchecked);
  return row;
}

void SetFilterRowTexts(QTreeWidgetItem* row, const FilterRule& rule) {
  const auto texts = FilterRuleTexts(rule);
  // Column n takes the rule's nth text value, and the tool tip repeats the text.
  for (int column = 0; column < kFilterColumnCount; ++column) {
    const QString text = QString::fromStdString(*texts[static_cast<size_t>(column)]);
    row->setText(column, text);
    row->setToolTip(column, text);
  }
}

FilterRule FilterRowRule(const QTreeWidgetItem* row) {
  FilterRule rule;
  const auto texts = FilterRuleTexts(rule);
  for (int column = 0; column < kFilterColumnCount; ++column) {
    *texts[static_cast<size_t>(column)] = row->text(column).toStdString();
  }
  rule.Enabled = row->checkState(kColumnLog) == Qt::Checked;
  return rule;
}

int SelectedFilterRow(const QTreeWidget* list) {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
}

void SelectFilterRow(QTreeWidget* list, int index) {
  QTreeWidgetItem* row = list->topLevelItem(index);
  // An index outside the list, -1 included, selects nothing.
  if (row == nullptr) return;
  list->setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list->scrollToItem(row);
}

}  // namespace corvane::console
