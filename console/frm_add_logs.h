#pragma once
// The dialog frmAddLogs: every event log of the machine with its record
// count, as `get-winevent -listlog *` reports them, to add to or remove
// from the General page's list of monitored logs. It changes only that
// list, by exact (case-sensitive) names; the page writes the list when it
// is left. A log PowerShell gives no count for cannot be read and is not
// offered.

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace corvane::console {

class FrmMain;

class FrmAddLogs : public QDialog {
 public:
  // `monitored_logs` is the main window's lvwLog.
  FrmAddLogs(FrmMain& main_window, QTreeWidget* monitored_logs);

  // Lists the logs. False when the dialog is to close at once: the time-out
  // message was cancelled.
  bool Form_Load();
  void cmdAddSel_Click();
  void cmdRemSel_Click();
  void cmdCancel_Click();

 private:
  FrmMain& main_;
  QTreeWidget* monitored_logs_;
  QTreeWidget* lvwLog_ = nullptr;
  QPushButton* cmdAddSel_ = nullptr;
  QPushButton* cmdRemSel_ = nullptr;
  QPushButton* cmdCancel_ = nullptr;
};

}  // namespace corvane::console
