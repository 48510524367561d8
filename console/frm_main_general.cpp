// The General page: the settings record's controls, the monitored-log list
// and the help boxes.

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <initializer_list>

#include "common/database/config_rules.h"
#include "console/frm_add_logs.h"
#include "console/frm_main.h"
#include "console/widgets.h"

namespace corvane::console {
namespace {

// Each help line ends with CR LF, as the help boxes are written.
constexpr const char* kHelpDropDup =
    "Events that has equal Severity + \r\n"
    "Source + Category + EventID + \r\n"
    "UserName + Computer + Message \r\n"
    "and occurs during the same day\r\n";
// After HelpBox turns each CR LF into a line feed and drops the final one, this text shows as
// exactly four lines, and the box is sized to those four.
constexpr const char* kHelpSendInfoTrap =
    "If no new Events has been \r\n"
    "logged for x days it could \r\n"
    "indicate a corrupt log \r\n"
    "file\r\n";
constexpr const char* kHelpSyslogPort =
    "According RFC 3164 the Syslog\r\n"
    "Source Port should be 514.\r\n"
    "If this port is in use you can enter \r\n"
    "0, which means use a random port.\r\n";

// Where each help box shows, in twips from the page's top left corner.
struct HelpPosition {
  // Twips from the page's top edge. ToggleHelpBox divides this by kTwipsPerPixel, truncating, to
  // get the box's y in pixels.
  int top;
  // Twips from the page's left edge, converted the same way to the box's x in pixels.
  int left;
};
// The help-label test expects this box at pixel (624, 128), which is 9360 / 15 and 1920 / 15.
constexpr HelpPosition kDropDupPosition{1920, 9360};
// With the same divisor, 9480 and 4440 twips give pixel (632, 296), the place the help-label test
// expects for this box.
constexpr HelpPosition kSendInfoTrapPosition{4440, 9480};
// This is the same place as the drop-duplicate box. If both boxes are open, the one shown last is
// raised over the other.
constexpr HelpPosition kSyslogPortPosition{1920, 9360};

// Builds a named line edit whose minimum width is the advance of `widest_text` in the box's own
// font. That way a larger application font widens the box instead of cutting its text.
QLineEdit* TextBox(const char* name, const QString& widest_text) {
  auto* box = Named(new QLineEdit, name);
  // Room for the widest value the box is meant for, at any font size.
  const int text_width = box->fontMetrics().horizontalAdvance(widest_text);
  // A fixed 16 pixels is added to the measured text. For the port boxes, BuildGeneralPage later
  // makes this the maximum width too, so those boxes never grow.
  box->setMinimumWidth(text_width + 16);
  return box;
}

// A QLabel emits no click signal. BuildGeneralPage installs FrmMain as the event filter of each
// such label, and eventFilter maps a mouse release on one of them to its Click handler.
QLabel* HelpLabel(const char* name) {
  auto* label = Named(new QLabel("?"), name);
  QFont font("Arial");
  font.setBold(true);
  label->setFont(font);
  // The hand cursor is the only hint that the "?" can be clicked.
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

// The box is a child of `page` but is never put in a layout. It floats over the page's other
// widgets at the position ToggleHelpBox gives it, and it starts hidden.
QPlainTextEdit* HelpBox(const char* name, const char* text, QWidget* page) {
  auto* box = Named(new QPlainTextEdit(page), name);
  box->setReadOnly(true);
  QString shown = QString::fromLatin1(text);
  // The help strings end each line with CR LF. Turning each pair into one line feed keeps one
  // break per line, so split('\n') below counts the shown lines.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Without the chop, the trailing line feed would add an empty fifth line to kHelpDropDup, and
  // one more lineSpacing to the computed height.
  if (shown.endsWith('\n')) shown.chop(1);
  box->setPlainText(shown);
  // No scroll bars and no wrapping: the fixed size computed below must show every line whole.
  // Wrapping would change the line count that the height depends on.
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Sized to its text, so no line is cut whatever the font.
  const QFontMetrics metrics = box->fontMetrics();
  // The width is the widest line's advance. For example, lines of 150, 170, 160 and 180 pixels
  // give width 180.
  int width = 0;
  const QStringList lines = shown.split('\n');
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  // The frame and the document margin are counted on both sides, plus 4. For example, a frame
  // width of 1 and a margin of 4 give 2 * (1 + 4) + 4 = 14.
  const int frame = 2 * (box->frameWidth() + static_cast<int>(box->document()->documentMargin())) + 4;
  // With the numbers above, four lines at 15 pixels of line spacing make the box 180 + 14 + 4 =
  // 198 wide and 4 * 15 + 14 = 74 high.
  box->setFixedSize(width + frame + 4, static_cast<int>(lines.size()) * metrics.lineSpacing() + frame);
  // ToggleHelpBox tests isHidden to decide between showing and hiding, so every box must start
  // hidden.
  box->hide();
  return box;
}

}  // namespace

// Creates the General page's widgets into FrmMain's members and lays them out. It then adds the
// floating help boxes, sizes the page to hold them, binds each control to a settings column
// through adcGeneral_, and connects the handlers. eventFilter and the Click handlers use these
// members, so this must run first.
QWidget* FrmMain::BuildGeneralPage() {
  auto* page = Named(new QWidget, "pageGeneral");
  // These sample texts are used only to size the boxes: a full dotted quad for the addresses and a
  // five-digit number for the ports.
  const QString address_width = "255.255.255.255";
  const QString port_width = "65535";

  // The receivers and this computer: one frame each.
  auto receiver_frame = [](const char* name, const char* caption, QLineEdit* address, const char* port_label,
                           QWidget* port_row) {
    // Each receiver gets a group box with a two-row form. `port_row` may be a plain port box or a
    // row widget that also holds a help label.
    auto* frame = Named(new QGroupBox(caption), name);
    auto* form = new QFormLayout(frame);
    form->addRow("IP Address:", address);
    form->addRow(port_label, port_row);
    return frame;
  };
  txtNmsIpAddr_ = TextBox("txtNmsIpAddr", address_width);
  txtNmsPort_ = TextBox("txtNmsPort", port_width);
  txtSyslogIpAddr_ = TextBox("txtSyslogIpAddr", address_width);
  txtSyslogPort_ = TextBox("txtSyslogPort", port_width);
  txtSourceIpAddr_ = TextBox("txtSourceIpAddr", address_width);
  txtSourcePort_ = TextBox("txtSourcePort", port_width);
  lblHelpSyslogPort_ = HelpLabel("lblHelpSyslogPort");
  // The source port row puts the syslog-port "?" right beside its box, inside the form's field
  // column.
  auto* source_port_row = new QWidget;
  auto* source_port_layout = new QHBoxLayout(source_port_row);
  source_port_layout->setContentsMargins(0, 0, 0, 0);
  source_port_layout->addWidget(txtSourcePort_);
  source_port_layout->addWidget(lblHelpSyslogPort_);
  // The stretch packs the box and the label to the left instead of spreading them across the row.
  source_port_layout->addStretch(1);
  // Setting the maximum equal to the minimum from TextBox fixes the port boxes' width. The address
  // boxes keep only a minimum and may widen with their frame.
  for (QLineEdit* port : {txtNmsPort_, txtSyslogPort_, txtSourcePort_})
    port->setMaximumWidth(port->minimumWidth());

  auto* receivers = new QHBoxLayout;
  receivers->addWidget(
      receiver_frame("fraTrapReceiver", "Trap Receiver", txtNmsIpAddr_, "Port:", txtNmsPort_));
  receivers->addWidget(
      receiver_frame("fraSyslogReceiver", "Syslog Receiver", txtSyslogIpAddr_, "Port:", txtSyslogPort_));
  receivers->addWidget(receiver_frame("fraSendingSource", "Sending Source (this computer)", txtSourceIpAddr_,
                                      "Syslog Port:", source_port_row));

  // The service's behaviour: polling, trap cap, duplicates, watchdog.
  cboLogCheckInterval_ = DropDownList("cboLogCheckInterval", {"1", "2", "3", "4", "5", "10"});
  cboSendMaxTraps_ = DropDownList("cboSendMaxTraps", {"5", "10", "20", "50"});
  chkDropDuplicate_ = Named(new QCheckBox("Drop Duplicate Events (Same Day)"), "chkDropDuplicate");
  cboDropDupMess_ = DropDownList("cboDropDupMess", kDropDupMessTexts);
  chkTrapNoEvent_ = Named(new QCheckBox("Send Info Trap If No Event Has Been"), "chkTrapNoEvent");
  cboNoEventDays_ = DropDownList("cboNoEventDays", {"1", "2", "3", "4", "5", "7", "14", "30"});
  chkCaseSensitive_ = Named(new QCheckBox("Filter Rules Are Case Sensitive"), "chkCaseSensitive");
  lblHelpDropDup_ = HelpLabel("lblHelpDropDup");
  lblHelpSendInfoTrap_ = HelpLabel("lblHelpSendInfoTrap");
  // Kept bound to their columns, never shown.
  chkFirstTimeStartup_ = Named(new QCheckBox("FirstTimeStartup", page), "chkFirstTimeStartup");
  chkDebugMode_ = Named(new QCheckBox("Debug Mode", page), "chkDebugMode");
  chkFirstTimeStartup_->hide();
  chkDebugMode_->hide();

  // Grid columns: 0 holds captions and check boxes, 1 the lists, and 2 the units. Column 2 takes
  // all spare width, and column 3 keeps room for the "?" labels.
  auto* options = new QGridLayout;
  options->setColumnStretch(2, 1);
  // Three average characters keep column 3 wide enough for the bold "?" even when no label is laid
  // out yet.
  options->setColumnMinimumWidth(3, fontMetrics().averageCharWidth() * 3);
  // The indent is the width of three capital M's in the form's font. It is used as a left margin,
  // so "Message:" and "Logged For:" sit under their check box's caption at any font size.
  const int indent = fontMetrics().horizontalAdvance("MMM");
  auto indented = [indent](const char* text) {
    auto* label = new QLabel(text);
    label->setContentsMargins(indent, 0, 0, 0);
    return label;
  };
  // The row++ in the last call of each group starts the next row. Rows end up as: 0 interval, 1
  // send max, 2 gap, 3 drop-duplicate, 4 message, 5 gap, 6 no-event trap, 7 logged for, 8 gap, 9
  // case sensitive. Row 10 takes the stretch.
  int row = 0;
  options->addWidget(new QLabel("Log Check Interval:"), row, 0);
  options->addWidget(cboLogCheckInterval_, row, 1);
  options->addWidget(new QLabel("Minutes"), row++, 2);
  options->addWidget(new QLabel("Send Max:"), row, 0);
  options->addWidget(cboSendMaxTraps_, row, 1);
  options->addWidget(new QLabel("Traps Per Interval"), row++, 2);
  options->setRowMinimumHeight(row++, fontMetrics().height() / 2);
  // The check box spans columns 0 to 2, so its long caption is not limited to column 0's width.
  options->addWidget(chkDropDuplicate_, row, 0, 1, 3);
  options->addWidget(lblHelpDropDup_, row++, 3);
  options->addWidget(indented("Message:"), row, 0);
  // Spanning columns 1 and 2 with left alignment lets the message list take its own width instead
  // of column 1's.
  options->addWidget(cboDropDupMess_, row++, 1, 1, 2, Qt::AlignLeft);
  options->setRowMinimumHeight(row++, fontMetrics().height() / 2);
  options->addWidget(chkTrapNoEvent_, row, 0, 1, 3);
  options->addWidget(lblHelpSendInfoTrap_, row++, 3);
  options->addWidget(indented("Logged For:"), row, 0);
  options->addWidget(cboNoEventDays_, row, 1);
  options->addWidget(new QLabel("Days"), row++, 2);
  options->setRowMinimumHeight(row++, fontMetrics().height() / 2);
  options->addWidget(chkCaseSensitive_, row++, 0, 1, 3);
  // The stretch row below the last check box pushes every option to the top of the page.
  options->setRowStretch(row, 1);

  // The logs the service reads.
  auto* logs_frame = Named(new QGroupBox("Event Logs To Monitor"), "fraEventLogs");
  // One column and no root decoration make the tree a flat list. cmdAddLogs_Click gives FrmAddLogs
  // a pointer to this widget.
  lvwLog_ = Named(new QTreeWidget, "lvwLog");
  lvwLog_->setColumnCount(1);
  lvwLog_->setHeaderLabels({"Log Name"});
  lvwLog_->setRootIsDecorated(false);
  lvwLog_->header()->setStretchLastSection(true);
  // Channel names are long; their ends tell them apart.
  lvwLog_->setTextElideMode(Qt::ElideMiddle);
  cmdAddLogs_ = Named(new QPushButton("Add / Remove Log Files"), "cmdAddLogs");
  auto* logs_layout = new QVBoxLayout(logs_frame);
  logs_layout->addWidget(lvwLog_, 1);
  // The list takes all extra height, and the button stays at its size on the right.
  logs_layout->addWidget(cmdAddLogs_, 0, Qt::AlignRight);

  auto* lower = new QHBoxLayout;
  // The stretch factors 3 and 2 give the options three fifths of the spare width and the log frame
  // two fifths.
  lower->addLayout(options, 3);
  lower->addSpacing(fontMetrics().averageCharWidth() * 2);
  lower->addWidget(logs_frame, 2);
  auto* rows = new QVBoxLayout(page);
  rows->addLayout(receivers);
  // Only the lower part stretches, so the receiver frames keep their natural height.
  rows->addLayout(lower, 1);

  // The help boxes are created after the layout is set. As children of `page` outside any layout,
  // they cover the page's other widgets when shown.
  txtHelpDropDup_ = HelpBox("txtHelpDropDup", kHelpDropDup, page);
  txtHelpSendInfoTrap_ = HelpBox("txtHelpSendInfoTrap", kHelpSendInfoTrap, page);
  txtHelpSyslogPort_ = HelpBox("txtHelpSyslogPort", kHelpSyslogPort, page);
  // The boxes show at fixed places; the page is at least wide and high
  // enough to hold them whole.
  int right = 0;
  int bottom = 0;
  // Each pair joins a box with its place. The structured binding reads them back as `box` and
  // `at`.
  for (const auto& [box, at] :
       {std::pair{txtHelpDropDup_, kDropDupPosition}, std::pair{txtHelpSendInfoTrap_, kSendInfoTrapPosition},
        std::pair{txtHelpSyslogPort_, kSyslogPortPosition}}) {
    // The same truncating division ToggleHelpBox uses, so the bound matches where the box really
    // lands.
    right = std::max(right, at.left / kTwipsPerPixel + box->width());
    bottom = std::max(bottom, at.top / kTwipsPerPixel + box->height());
  }
  // An 8-pixel border beyond the furthest box. The help-label test checks that each shown box lies
  // whole inside the page's rect.
  page->setMinimumSize(right + 8, bottom + 8);

  // Each text or list control is tied to a column with a kind. The tests show a whole-number field
  // stores " 1162 " as 1162. A text such as "16x2" fails the save with the update error, and none
  // of the record's fields are written.
  adcGeneral_.Bind(txtNmsIpAddr_, "NmsIpAddr", RecordBinder::Kind::kText);
  adcGeneral_.Bind(txtNmsPort_, "NmsPort", RecordBinder::Kind::kWholeNumber);
  adcGeneral_.Bind(txtSyslogIpAddr_, "SyslogIpAddr", RecordBinder::Kind::kText);
  adcGeneral_.Bind(txtSyslogPort_, "SyslogPort", RecordBinder::Kind::kWholeNumber);
  adcGeneral_.Bind(txtSourceIpAddr_, "SourceIpAddr", RecordBinder::Kind::kText);
  adcGeneral_.Bind(txtSourcePort_, "SourcePort", RecordBinder::Kind::kWholeNumber);
  adcGeneral_.Bind(cboLogCheckInterval_, "LogCheckInterval", RecordBinder::Kind::kWholeNumber);
  adcGeneral_.Bind(cboSendMaxTraps_, "SendMaxTraps", RecordBinder::Kind::kWholeNumber);
  // Check boxes are bound without a kind and are stored as true or false.
  adcGeneral_.Bind(chkDropDuplicate_, "DropDuplicate");
  adcGeneral_.Bind(cboDropDupMess_, "DropDupMess", RecordBinder::Kind::kText);
  adcGeneral_.Bind(chkTrapNoEvent_, "TrapNoEvent");
  adcGeneral_.Bind(cboNoEventDays_, "NoEventDays", RecordBinder::Kind::kWholeNumber);
  adcGeneral_.Bind(chkCaseSensitive_, "CaseSensitive");
  adcGeneral_.Bind(chkFirstTimeStartup_, "FirstTimeStartup");
  adcGeneral_.Bind(chkDebugMode_, "DebugMode");

  // Only this handler is run through Guarded, which is given the handler's name. The check box
  // handlers below are called directly.
  connect(cmdAddLogs_, &QPushButton::clicked, this,
          [this] { Guarded("cmdAddLogs_Click", [this] { cmdAddLogs_Click(); }); });
  // As a check box's Click, these follow every change of the value, the
  // ones a refresh of the record makes included.
  connect(chkDropDuplicate_, &QCheckBox::toggled, this, [this] { chkDropDuplicate_Click(); });
  connect(chkTrapNoEvent_, &QCheckBox::toggled, this, [this] { chkTrapNoEvent_Click(); });
  // The labels' clicks arrive in eventFilter, because FrmMain watches these three objects.
  for (QLabel* label : {lblHelpDropDup_, lblHelpSendInfoTrap_, lblHelpSyslogPort_})
    label->installEventFilter(this);
  for (QLineEdit* box :
       {txtNmsIpAddr_, txtNmsPort_, txtSourceIpAddr_, txtSourcePort_, txtSyslogIpAddr_, txtSyslogPort_}) {
    // The focus test shows the whole stored text, such as "162", selected once the box takes the
    // focus.
    SelectAllOnFocus(box);
  }
  return page;
}

// Acts only on a mouse release and only when the watched object is one of the three help labels.
// Every event, those included, is then passed on to the base filter, so nothing is swallowed here.
bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == lblHelpDropDup_) lblHelpDropDup_Click();
    if (watched == lblHelpSendInfoTrap_) lblHelpSendInfoTrap_Click();
    if (watched == lblHelpSyslogPort_) lblHelpSyslogPort_Click();
  }
  // The base result is returned, so the label still receives its own release event.
  return QWidget::eventFilter(watched, event);
}

// Reads the six address and port boxes as they stand on screen, edited or not, rather than from
// the stored record. Designated initializers must follow SendFields' declaration order.
FrmMain::SendFields FrmMain::SettingsFields() const {
  return {.NmsIpAddr = txtNmsIpAddr_->text().toStdString(),
          .NmsPort = txtNmsPort_->text().toStdString(),
          .SyslogIpAddr = txtSyslogIpAddr_->text().toStdString(),
          .SyslogPort = txtSyslogPort_->text().toStdString(),
          .SourceIpAddr = txtSourceIpAddr_->text().toStdString(),
          .SourcePort = txtSourcePort_->text().toStdString()};
}

// Opens FrmAddLogs on the stack over the log list and shows it modally, but only when its
// Form_Load returns true.
void FrmMain::cmdAddLogs_Click() {
  // Disabled while the dialog is open, so a second click cannot start another one.
  cmdAddLogs_->setEnabled(false);
  FrmAddLogs dialog(*this, lvwLog_);
  // Both a refused load and a closed dialog fall through to re-enabling the button.
  if (dialog.Form_Load()) ShowModal(dialog);
  cmdAddLogs_->setEnabled(true);
}

// Runs on every toggle, so the message list is usable only while duplicates are dropped. The list
// keeps its value while disabled.
void FrmMain::chkDropDuplicate_Click() { cboDropDupMess_->setEnabled(chkDropDuplicate_->isChecked()); }

void FrmMain::chkTrapNoEvent_Click() { cboNoEventDays_->setEnabled(chkTrapNoEvent_->isChecked()); }

// Hides a shown box. Otherwise it moves the box to the given place converted from twips,
// truncating, and then shows it. For example, 1920 and 9360 twips give pixel (624, 128).
void FrmMain::ToggleHelpBox(QPlainTextEdit* box, int top_twips, int left_twips) {
  if (!box->isHidden()) {
    box->hide();
    return;
  }
  // QWidget::move takes x first, so left comes before top here, the reverse of the argument order.
  box->move(left_twips / kTwipsPerPixel, top_twips / kTwipsPerPixel);
  // Raising puts the box above the page's other children, including a help box already open at the
  // same place.
  box->raise();
  box->show();
}

void FrmMain::lblHelpDropDup_Click() {
  ToggleHelpBox(txtHelpDropDup_, kDropDupPosition.top, kDropDupPosition.left);
}

void FrmMain::lblHelpSendInfoTrap_Click() {
  ToggleHelpBox(txtHelpSendInfoTrap_, kSendInfoTrapPosition.top, kSendInfoTrapPosition.left);
}

// Uses the same place as the drop-duplicate box, so this box opens exactly over it.
void FrmMain::lblHelpSyslogPort_Click() {
  ToggleHelpBox(txtHelpSyslogPort_, kSyslogPortPosition.top, kSyslogPortPosition.left);
}

}  // namespace corvane::console
