/*
 * Builds the dialog shared by adding and editing one filter rule, and its two variants, which move
 * a rule between the dialog's controls and the rows of the filter page's tree widget.
 * FilterRuleDialog lays out the condition group, sets the tab order and wires Cancel. Each
 * subclass then wires OK to its own handler and runs its own Form_Load, which places the dialog
 * and fills the log list. The add variant inserts a row made from EnteredRule before the selected
 * row, selects it and runs its callback. The edit variant shows its row through ShowRule and
 * overwrites that row's texts on OK.
 */
#include "console/frm_filter_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/database/config_rules.h"
#include "console/filter_rows.h"
#include "console/widgets.h"

namespace corvane::console {
namespace {

// Dialogs open at the main window's top, this far right of its left edge.
constexpr int kDialogLeftTwips = 2200;
// Room for a long channel name or pattern before the text scrolls.
constexpr int kFieldCharacters = 48;

// Every pattern box is built the same way: named, at least kFieldCharacters average characters
// wide at the current font, and handed to SelectAllOnFocus.
QLineEdit* PatternBox(const char* name) {
  auto* box = Named(new QLineEdit, name);
  box->setMinimumWidth(box->fontMetrics().averageCharWidth() * kFieldCharacters);
  SelectAllOnFocus(box);
  return box;
}

// An empty box reads back as "*", the pattern the help labels give for any series of characters. A
// box holding only spaces is not empty and is kept as typed.
QString PatternOf(const QLineEdit* box) { return box->text().isEmpty() ? QStringLiteral("*") : box->text(); }

}  // namespace

FilterRuleDialog::FilterRuleDialog(QWidget* main_window, QTreeWidget* lvwFilter, const char* name,
                                   const char* caption)
    : QDialog(main_window), lvwFilter_(lvwFilter) {
  setObjectName(name);
  setWindowTitle(caption);
  setModal(true);

  cboLog_ = Named(new QComboBox, "cboLog");
  // The width comes from a character count rather than from the items, so the box does not change
  // size as Form_Load fills it with log names of different lengths.
  cboLog_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cboLog_->setMinimumContentsLength(kFieldCharacters);
  cboSeverityExp_ = DropDownList("cboSeverityExp", kSeverityComparisons);
  cboSeverityExp_->setEditable(true);
  // What is typed is the rule's comparison, never a new entry of the list.
  cboSeverityExp_->setInsertPolicy(QComboBox::NoInsert);
  // Room for a comparison typed by hand as well.
  cboSeverityExp_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cboSeverityExp_->setMinimumContentsLength(4);
  cboSeverity_ = DropDownList("cboSeverity", kRuleSeverities);
  txtSource_ = PatternBox("txtSource");
  txtCategory_ = PatternBox("txtCategory");
  txtEventID_ = PatternBox("txtEventID");
  txtUserName_ = PatternBox("txtUserName");
  txtComputer_ = PatternBox("txtComputer");
  txtMessage_ = PatternBox("txtMessage");
  cboAction_ = DropDownList("cboAction", kFilterActionTexts);
  cmdOK_ = Named(new QPushButton("&OK"), "cmdOK");
  cmdOK_->setDefault(true);
  cmdCancel_ = Named(new QPushButton("Cancel"), "cmdCancel");

  auto* fraCondition = Named(new QGroupBox("Condition"), "fraCondition");
  auto* grid = new QGridLayout(fraCondition);
  // Only column 2 stretches. Spare width goes to the fields that span columns 1 and 2, while the
  // labels and cboSeverityExp keep their own size.
  grid->setColumnStretch(2, 1);
  int row = 0;
  grid->addWidget(new QLabel("Log Name:"), row, 0);
  grid->addWidget(cboLog_, row++, 1, 1, 2);
  grid->addWidget(new QLabel("Severity:"), row, 0);
  grid->addWidget(cboSeverityExp_, row, 1);
  // cboSeverity sits alone in column 2 and is left-aligned, so it keeps its list width instead of
  // stretching with the column.
  grid->addWidget(cboSeverity_, row++, 2, Qt::AlignLeft);
  const std::pair<const char*, QLineEdit*> boxes[] = {
      {"Source:", txtSource_},      {"Category:", txtCategory_}, {"Event ID:", txtEventID_},
      {"User Name:", txtUserName_}, {"Computer:", txtComputer_}, {"Message:", txtMessage_}};
  for (const auto& [label, box] : boxes) {
    grid->addWidget(new QLabel(label), row, 0);
    // Each pattern box spans columns 1 and 2 of its own row, and row advances once per label.
    grid->addWidget(box, row++, 1, 1, 2);
  }
  grid->addWidget(new QLabel("Action On Match:"), row, 0);
  grid->addWidget(cboAction_, row++, 1, 1, 2, Qt::AlignLeft);
  // An empty row half a line high separates the fields from the two help labels below them.
  grid->setRowMinimumHeight(row++, fontMetrics().height() / 2);
  grid->addWidget(Named(new QLabel("Use ? to represent any single character"), "lblInfo1"), row++, 0, 1, 3);
  grid->addWidget(Named(new QLabel("User * to represent any series of characters"), "lblInfo2"), row++, 0, 1,
                  3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK_);
  buttons->addWidget(cmdCancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fraCondition);
  layout->addLayout(buttons);
  // With SetFixedSize the dialog takes its layout's size hint and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  QWidget* order[] = {cboLog_,      cboSeverityExp_, cboSeverity_, txtSource_, txtCategory_, txtEventID_,
                      txtUserName_, txtComputer_,    txtMessage_,  cboAction_, cmdOK_,       cmdCancel_};
  // Starting at index 1 links each widget to the one before it. The 12 widgets give 11 links, from
  // cboLog_ through to cmdCancel_.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Only Cancel is wired here. OK is connected by each subclass to its own cmdOK_Click.
  connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

void FilterRuleDialog::cmdCancel_Click() { reject(); }

// Builds a fresh rule with Enabled always true. Log, severity and action are the combo texts,
// including a comparison typed by hand, and the six patterns pass through PatternOf.
FilterRule FilterRuleDialog::EnteredRule() const {
  FilterRule rule;
  rule.Enabled = true;
  rule.Log = cboLog_->currentText().toStdString();
  // A comparison typed by hand is kept as typed.
  rule.SeverityExp = cboSeverityExp_->currentText().toStdString();
  rule.Severity = cboSeverity_->currentText().toStdString();
  rule.Source = PatternOf(txtSource_).toStdString();
  rule.Category = PatternOf(txtCategory_).toStdString();
  rule.EventID = PatternOf(txtEventID_).toStdString();
  rule.UserName = PatternOf(txtUserName_).toStdString();
  rule.Computer = PatternOf(txtComputer_).toStdString();
  rule.Message = PatternOf(txtMessage_).toStdString();
  rule.Action = cboAction_->currentText().toStdString();
  return rule;
}

// Log, severity and action go through ShowInList. The editable comparison box takes any text
// directly. Patterns are shown exactly as stored, so a stored "*" appears as "*" rather than as an
// empty box.
void FilterRuleDialog::ShowRule(const FilterRule& rule) {
  ShowInList(cboLog_, QString::fromStdString(rule.Log));
  cboSeverityExp_->setCurrentText(QString::fromStdString(rule.SeverityExp));
  ShowInList(cboSeverity_, QString::fromStdString(rule.Severity));
  txtSource_->setText(QString::fromStdString(rule.Source));
  txtCategory_->setText(QString::fromStdString(rule.Category));
  txtEventID_->setText(QString::fromStdString(rule.EventID));
  txtUserName_->setText(QString::fromStdString(rule.UserName));
  txtComputer_->setText(QString::fromStdString(rule.Computer));
  txtMessage_->setText(QString::fromStdString(rule.Message));
  ShowInList(cboAction_, QString::fromStdString(rule.Action));
}

FrmFilterAdd::FrmFilterAdd(QWidget* main_window, QTreeWidget* lvwFilter, const QStringList& monitored_logs,
                           std::function<void()> rows_arrived)
    : FilterRuleDialog(main_window, lvwFilter, "frmFilterAdd", "  Add New Filter"),
      rows_arrived_(std::move(rows_arrived)) {
  // cmdOK_ is the default button, so Enter in a field also runs cmdOK_Click.
  connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  Form_Load(main_window, monitored_logs);
}

void FrmFilterAdd::Form_Load(QWidget* main_window, const QStringList& monitored_logs) {
  PlaceFrom(this, main_window, kDialogLeftTwips, 0);
  cboLog_->addItems(monitored_logs);
  // The header requires at least one monitored log, so index 0 exists. Action is chosen by text
  // and changes only if the list holds "Send Trap".
  cboLog_->setCurrentIndex(0);
  cboSeverityExp_->setCurrentIndex(0);
  cboSeverity_->setCurrentIndex(0);
  cboAction_->setCurrentText("Send Trap");
}

void FrmFilterAdd::cmdOK_Click() {
  // Before the selected rule; at the end when no row is selected, and so
  // first in an empty list.
  int position = SelectedFilterRow(lvwFilter_);
  // With rows 0 to 4 and row 2 selected, the rule goes in at 2 and the old row 2 moves to 3. With
  // nothing selected, position becomes 5, the end of the list.
  if (position < 0) position = lvwFilter_->topLevelItemCount();
  lvwFilter_->insertTopLevelItem(position, MakeFilterRow(EnteredRule()));
  // The selection moves to the new row, so a following add inserts before it.
  SelectFilterRow(lvwFilter_, position);
  // The callback is optional; an empty function is skipped.
  if (rows_arrived_) rows_arrived_();
  accept();
}

// row_ is taken from the selection at construction, so the dialog edits the row selected when it
// opened, whatever the selection does afterwards.
FrmFilterEdit::FrmFilterEdit(QWidget* main_window, QTreeWidget* lvwFilter, const QStringList& monitored_logs)
    : FilterRuleDialog(main_window, lvwFilter, "frmFilterEdit", "  Edit Filter"),
      row_(lvwFilter->topLevelItem(SelectedFilterRow(lvwFilter))) {
  connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  Form_Load(main_window, monitored_logs);
}

void FrmFilterEdit::Form_Load(QWidget* main_window, const QStringList& monitored_logs) {
  PlaceFrom(this, main_window, kDialogLeftTwips, 0);
  const FilterRule rule = FilterRowRule(row_);
  // The rule's own log first, so it is always offered, even when it is no
  // longer monitored.
  const QString own_log = QString::fromStdString(rule.Log);
  // With own log "System" and monitored logs "Application" and "System", the list becomes System,
  // then Application, with no duplicate.
  cboLog_->addItem(own_log);
  for (const QString& log : monitored_logs) {
    if (log != own_log) cboLog_->addItem(log);
  }
  // ShowRule runs after the list is filled, so ShowInList finds the rule's log at index 0.
  ShowRule(rule);
}

void FrmFilterEdit::cmdOK_Click() {
  // Overwrites the captured row in place: no row is added, and the list order stays the same.
  SetFilterRowTexts(row_, EnteredRule());
  accept();
}

}  // namespace corvane::console
