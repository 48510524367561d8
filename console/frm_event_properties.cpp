/*
 * Shows one event in a modal dialog and sends it by hand as an SNMP trap or a syslog message. The
 * constructor builds the fields and calls Form_Load to fill them from the EventRecord. Both send
 * buttons read the event back through Entry, so edits made in the boxes go into what is sent. The
 * log name and the catching rule's number sit in hidden boxes, so Entry and the trap read them
 * like the rest.
 */
#include "console/frm_event_properties.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "common/database/config_rules.h"
#include "common/forwarding/event_trap.h"
#include "common/forwarding/syslog_message.h"
#include "console/frm_main.h"
#include "console/hosted_controls.h"
#include "console/widgets.h"
#include "platform/text/utf.h"

namespace corvane::console {
namespace {

using platform::MessageIcon;

// Horizontal offset from the test window, passed to PlaceFrom.
constexpr int kOffsetFromTestWindowTwips = 1000;
// The manual trap's time-stamp: one minute, in hundredths of a second.
constexpr int64_t kManualTrapTimeStamp = 6000;
// Minimum width of each line field, in average characters.
constexpr int kFieldCharacters = 30;

QLineEdit* Field(const char* name) {
  auto* box = Named(new QLineEdit, name);
  box->setMinimumWidth(box->fontMetrics().averageCharWidth() * kFieldCharacters);
  return box;
}

// Converts between UTF-8 std::string and the boxes' QString text, one overload for each direction.
QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

// A port field's text as the number the component's port takes; a text
// that is no whole number is refused as a type mismatch.
int32_t PortNumber(const std::string& text) {
  // Spaces around the number are trimmed first, so " 514 " gives 514, while "514a" or an empty
  // text throws. That ends the syslog send with the General-tab hint.
  const QString trimmed = QString::fromStdString(text).trimmed();
  bool ok = false;
  const int32_t port = trimmed.toInt(&ok);
  if (!ok) throw std::runtime_error("Type mismatch: '" + text + "' is not a port number");
  return port;
}

}  // namespace

FrmEventProperties::FrmEventProperties(FrmMain& main_window, QWidget* test_window, const EventRecord& entry,
                                       int rule_position)
    : QDialog(test_window), main_(main_window) {
  setObjectName("frmEventProperties");
  setWindowTitle("  Event Properties");
  setModal(true);

  txtIndex_ = Field("txtIndex");
  txtDate_ = Field("txtDate");
  cboSeverity_ = DropDownList("cboSeverity", kRuleSeverities);
  txtSource_ = Field("txtSource");
  txtCategory_ = Field("txtCategory");
  txtEventID_ = Field("txtEventID");
  txtUserName_ = Field("txtUserName");
  txtComputer_ = Field("txtComputer");
  txtMessage_ = Named(new QPlainTextEdit, "txtMessage");
  txtMessage_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtMessage_->setMinimumHeight(txtMessage_->fontMetrics().lineSpacing() * 8);
  // Kept with the entry, never shown: what the trap says of the rule.
  txtLogName_ = Named(new QLineEdit(this), "txtLogName");
  txtCatchByFltNr_ = Named(new QLineEdit(this), "txtCatchByFltNr");
  txtLogName_->hide();
  txtCatchByFltNr_->hide();
  cmdSendTrap_ = Named(new QPushButton("Send SNMP Trap"), "cmdSendTrap");
  cmdSendSyslog_ = Named(new QPushButton("Send Syslog Message"), "cmdSendSyslog");

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  grid->setColumnMinimumWidth(2, fontMetrics().averageCharWidth() * 12);
  const std::pair<const char*, QWidget*> left[] = {
      {"Index:", txtIndex_}, {"Date:", txtDate_}, {"Severity:", cboSeverity_}, {"Source:", txtSource_}};
  const std::pair<const char*, QWidget*> right[] = {{"Category:", txtCategory_},
                                                    {"Event ID:", txtEventID_},
                                                    {"User Name:", txtUserName_},
                                                    {"Computer:", txtComputer_}};
  // Each grid row pairs a left label and box in columns 0 and 1 with a right-aligned label and box
  // in columns 2 and 3.
  for (int row = 0; row < 4; ++row) {
    grid->addWidget(new QLabel(left[row].first), row, 0);
    grid->addWidget(left[row].second, row, 1);
    auto* label = new QLabel(right[row].first);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 2);
    grid->addWidget(right[row].second, row, 3);
  }
  grid->addWidget(new QLabel("Message:"), 4, 0, Qt::AlignTop);
  // The message box spans columns 1 to 3.
  grid->addWidget(txtMessage_, 4, 1, 1, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdSendTrap_);
  buttons->addWidget(cmdSendSyslog_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(buttons);

  connect(cmdSendTrap_, &QPushButton::clicked, this, [this] { cmdSendTrap_Click(); });
  connect(cmdSendSyslog_, &QPushButton::clicked, this, [this] { cmdSendSyslog_Click(); });
  // Called last, once every box exists.
  Form_Load(test_window, entry, rule_position);
}

void FrmEventProperties::Form_Load(QWidget* test_window, const EventRecord& entry, int rule_position) {
  // Without a test window the dialog keeps its default place.
  if (test_window != nullptr) PlaceFrom(this, test_window, kOffsetFromTestWindowTwips, 0);
  txtIndex_->setText(Text(entry.RecordId));
  txtDate_->setText(Text(entry.TimeCreated));
  // A level the list does not offer ("1 - Fel", say) is shown as it is;
  // the trap and the syslog severity need only its first character.
  ShowInList(cboSeverity_, Text(entry.Level));
  txtSource_->setText(Text(entry.Source));
  txtCategory_->setText(Text(entry.Category));
  txtEventID_->setText(Text(entry.EventID));
  txtUserName_->setText(Text(entry.UserName));
  txtComputer_->setText(Text(entry.MachineName));
  txtMessage_->setPlainText(Text(entry.Message));
  txtLogName_->setText(Text(entry.LogName));
  // The rule's position is kept as text, and cmdSendTrap_Click reads it back from
  // txtCatchByFltNr_.
  txtCatchByFltNr_->setText(QString::number(rule_position));
}

// Reads the boxes rather than the original record; Level is the combo box's current text.
EventRecord FrmEventProperties::Entry() const {
  return {.LogName = Text(txtLogName_),
          .RecordId = Text(txtIndex_),
          .TimeCreated = Text(txtDate_),
          .Level = cboSeverity_->currentText().toStdString(),
          .Source = Text(txtSource_),
          .Category = Text(txtCategory_),
          .EventID = Text(txtEventID_),
          .UserName = Text(txtUserName_),
          .MachineName = Text(txtComputer_),
          .Message = txtMessage_->toPlainText().toStdString()};
}

void FrmEventProperties::cmdSendTrap_Click() {
  try {
    const FrmMain::SendFields fields = main_.SettingsFields();
    // The NMS address and port are joined as "address:port". The trap carries the fixed one-minute
    // time-stamp and variables built from the event and the rule number.
    ComposeAndSend(main_.snmpAgent(), {fields.NmsIpAddr + ":" + fields.NmsPort, fields.SourceIpAddr},
                   kEventTrapEnterprise, kManualTrapTimeStamp,
                   EventTrapVariables(Entry(), Text(txtCatchByFltNr_)));
    main_.PauseWithEvents(500);
  } catch (const std::exception&) {
    // Every failure shows the same message, without the exception's text.
    main_.Message({"Error when sending trap", "Corvane", MessageIcon::kStop});
  }
}

void FrmEventProperties::cmdSendSyslog_Click() {
  try {
    ostrel::ISysLog* sysLog = main_.sysLog();
    // Without a syslog component, the stored syslog error becomes the exception's text.
    if (sysLog == nullptr) throw std::runtime_error(main_.syslogError());
    const auto check = [this](ostrel::Status status, std::string_view member) {
      CheckSysLogCall(main_.state().AppFolder, status, member);
    };
    // The ports and host are set while the component is inactive; it is then activated to send and
    // deactivated after the pause.
    const FrmMain::SendFields fields = main_.SettingsFields();
    // A send that failed half-way may have left the component active, and
    // an active component refuses new ports: every later send would fail.
    ostrel::VariantBool active = ostrel::kVariantFalse;
    check(sysLog->get_Active(&active), "Active");
    if (active != ostrel::kVariantFalse) check(sysLog->put_Active(ostrel::kVariantFalse), "Active");
    check(sysLog->put_LocalPort(PortNumber(fields.SourcePort)), "LocalPort");
    check(sysLog->put_RemoteHost(platform::Utf8ToUtf16(fields.SyslogIpAddr)), "RemoteHost");
    check(sysLog->put_RemotePort(PortNumber(fields.SyslogPort)), "RemotePort");
    std::u16string result;
    check(sysLog->Config(u"UseLocalTime=True", &result), "Config");
    check(sysLog->put_Active(ostrel::kVariantTrue), "Active");
    const EventRecord entry = Entry();
    // The syslog severity comes from the Level text, and the message from Source and Message.
    check(sysLog->SendPacket(kSyslogFacility, SyslogSeverity(entry.Level),
                             platform::Utf8ToUtf16(SyslogMessage(entry.Source, entry.Message))),
          "SendPacket");
    main_.PauseWithEvents(500);
    check(sysLog->put_Active(ostrel::kVariantFalse), "Active");
  } catch (const std::exception& failure) {
    // Every failure, from the port numbers to the send, gets the same hint to check the General
    // tab.
    main_.Message({std::string(failure.what()) + "\r\n\r\nCheck Source IP/Port on the General Tab", "Corvane",
                   MessageIcon::kStop});
  }
}

}  // namespace corvane::console
