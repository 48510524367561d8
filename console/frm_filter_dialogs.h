#pragma once
// The two modal dialogs that create and change one filter rule on the
// filter page's list lvwFilter: frmFilterAdd inserts a new, enabled rule
// before the selected row and selects it; frmFilterEdit changes the selected
// row in place and leaves its check box alone. Neither touches the database:
// the page writes the list when it is left. An empty pattern box is stored
// as "*", which matches everything.

#include <QDialog>
#include <QStringList>
#include <functional>

#include "common/database/settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::console {

// The controls both dialogs share, in their tab order.
class FilterRuleDialog : public QDialog {
 public:
  void cmdCancel_Click();

 protected:
  FilterRuleDialog(QWidget* main_window, QTreeWidget* lvwFilter, const char* name, const char* caption);

  // The rule as the controls hold it, enabled.
  FilterRule EnteredRule() const;
  // Shows every value; a severity or action its list does not offer is
  // added to the list, so the rule keeps it unless the user picks another.
  void ShowRule(const FilterRule& rule);

  QTreeWidget* lvwFilter_;
  QComboBox* cboLog_ = nullptr;
  QComboBox* cboSeverityExp_ = nullptr;
  QComboBox* cboSeverity_ = nullptr;
  QLineEdit* txtSource_ = nullptr;
  QLineEdit* txtCategory_ = nullptr;
  QLineEdit* txtEventID_ = nullptr;
  QLineEdit* txtUserName_ = nullptr;
  QLineEdit* txtComputer_ = nullptr;
  QLineEdit* txtMessage_ = nullptr;
  QComboBox* cboAction_ = nullptr;
  QPushButton* cmdOK_ = nullptr;
  QPushButton* cmdCancel_ = nullptr;
};

class FrmFilterAdd : public FilterRuleDialog {
 public:
  // `monitored_logs`: the checked logs of the General page, in list order,
  // at least one. `rows_arrived` runs once the rule is in the list.
  FrmFilterAdd(QWidget* main_window, QTreeWidget* lvwFilter, const QStringList& monitored_logs,
               std::function<void()> rows_arrived);

  void cmdOK_Click();

 private:
  void Form_Load(QWidget* main_window, const QStringList& monitored_logs);

  std::function<void()> rows_arrived_;
};

class FrmFilterEdit : public FilterRuleDialog {
 public:
  // Edits the selected row of `lvwFilter`, which must have one.
  FrmFilterEdit(QWidget* main_window, QTreeWidget* lvwFilter, const QStringList& monitored_logs);

  void cmdOK_Click();

 private:
  void Form_Load(QWidget* main_window, const QStringList& monitored_logs);

  QTreeWidgetItem* row_ = nullptr;
};

}  // namespace corvane::console
