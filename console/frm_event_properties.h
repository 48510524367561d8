#pragma once
// The event properties window frmEventProperties: one entry of the filter
// test in full, every field editable, and two buttons that send it as it
// stands by hand, as the event trap ("Send SNMP Trap") or as a syslog
// message ("Send Syslog Message"), to the receivers typed on the General
// page, saved or not. Nothing is written anywhere.

#include <QDialog>

#include "common/events/event_record.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane::console {

class FrmMain;

class FrmEventProperties : public QDialog {
 public:
  // `entry` as the test window lists it, its LogName the log of the rule
  // that caught it; `rule_position` that rule's place in the list, from 1.
  FrmEventProperties(FrmMain& main_window, QWidget* test_window, const EventRecord& entry, int rule_position);

  void cmdSendTrap_Click();
  void cmdSendSyslog_Click();

  // The entry as the fields hold it now.
  EventRecord Entry() const;

 private:
  void Form_Load(QWidget* test_window, const EventRecord& entry, int rule_position);

  FrmMain& main_;
  QLineEdit* txtIndex_ = nullptr;
  QLineEdit* txtDate_ = nullptr;
  QComboBox* cboSeverity_ = nullptr;
  QLineEdit* txtSource_ = nullptr;
  QLineEdit* txtCategory_ = nullptr;
  QLineEdit* txtEventID_ = nullptr;
  QLineEdit* txtUserName_ = nullptr;
  QLineEdit* txtComputer_ = nullptr;
  QPlainTextEdit* txtMessage_ = nullptr;
  QLineEdit* txtLogName_ = nullptr;
  QLineEdit* txtCatchByFltNr_ = nullptr;
  QPushButton* cmdSendTrap_ = nullptr;
  QPushButton* cmdSendSyslog_ = nullptr;
};

}  // namespace corvane::console
