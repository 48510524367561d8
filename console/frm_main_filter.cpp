// The Filter / Action page: the filter rules in their processing order,
// edited in the list lvwFilter and written to Event_Filter, whole, when the
// page is left, before an export or import, and when the window closes;
// and the filter file they move to and from.

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "console/filter_file.h"
#include "console/filter_rows.h"
#include "console/frm_filter_dialogs.h"
#include "console/frm_filter_test.h"
#include "console/frm_main.h"
#include "console/transaction.h"
#include "console/widgets.h"
#include "platform/system/text_file.h"

namespace corvane::console {
namespace {

using platform::MessageIcon;

constexpr int kMaxFilterRules = 25;
// The "Source" column, in twips, without and with the list's scroll bar.
constexpr int kSourceWidthTwips = 1700;
constexpr int kSourceWidthScrollingTwips = 1430;
constexpr int kRowsBeforeScrolling = 14;

constexpr std::string_view kNoMonitoredLog =
    "You must first check one or more\r\nEvent Logs to be monitoried.";
constexpr std::string_view kOnlyTextFiles = "Only Tab delimited Textfile Format (*.txt)\nare supported.";
constexpr std::string_view kNoCheckedLog = "One or more Logs must be checked";
constexpr std::string_view kTestError =
    "An Error Occured in Module: frmMain_cmdTest\r\n\r\n"
    "This could depend on a corrupt entry in the Log\r\n\r\n"
    "Try to read fewer entries or open the Event Viewer and\r\n"
    "Clear the Log\r\n";
// The choices of cboTestEntries and the number of newest entries each reads.
constexpr std::pair<std::string_view, int32_t> kTestEntries[] = {{"Last 5 Events", 5},
                                                                 {"Last 10 Events", 10},
                                                                 {"Last 50 Events", 50},
                                                                 {"Last 100 Events", 100},
                                                                 {"Last 200 Events", 200}};
constexpr const char* kFilterFileName = "Corvane.txt";
constexpr const char* kFilterFileFilter = "Text (Tab delimited) (*.txt)";

// A text column as the list shows it: an empty (Null) value as no text.
std::string TextOrEmpty(const Recordset& rs, std::string_view column) {
  return rs.Field(column).IsNull() ? std::string() : AsText(rs, column);
}

FilterRule StoredRule(const Recordset& rs) {
  FilterRule rule;
  const auto texts = FilterRuleTexts(rule);
  for (size_t i = 0; i < texts.size(); ++i) *texts[i] = TextOrEmpty(rs, kFilterTextColumns[i].name);
  rule.Enabled = AsBoolNullFalse(rs, "Enabled");
  return rule;
}

// Adds the rule as a new row of the open Event_Filter record set.
void AddStoredRule(Recordset& rs, const FilterRule& rule) {
  rs.AddNew();
  const auto texts = FilterRuleTexts(rule);
  for (size_t i = 0; i < texts.size(); ++i) rs.SetField(kFilterTextColumns[i].name, *texts[i]);
  rs.SetField("Enabled", rule.Enabled);
  rs.Update();
}

}  // namespace

QWidget* FrmMain::BuildFilterPage() {
  auto* page = Named(new QWidget, "pageEventFilter");
  lvwFilter_ = Named(new QTreeWidget, "lvwFilter");
  SetUpFilterList(lvwFilter_);
  // Wide enough for the values the editor offers, every column in view;
  // longer patterns show whole in their tool tips.
  const QFontMetrics metrics = lvwFilter_->fontMetrics();
  const auto fit = [&metrics](const char* widest) { return metrics.horizontalAdvance(widest) + 16; };
  const int check_box = lvwFilter_->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
  const std::pair<FilterColumn, int> widths[] = {
      {kColumnLog, check_box + fit("Application")}, {kColumnSeverityExp, fit("Exp")},
      {kColumnSeverity, fit("3 - Information")},    {kColumnSource, kSourceWidthTwips / kTwipsPerPixel},
      {kColumnCategory, fit("Category")},           {kColumnEventID, fit("Event ID")},
      {kColumnUserName, fit("User Name")},          {kColumnComputer, fit("Computer")},
      {kColumnMessage, fit("Message pattern")},     {kColumnAction, fit("Send Trap+Syslog")}};
  int total = 0;
  for (const auto& [column, width] : widths) {
    lvwFilter_->setColumnWidth(column, width);
    total += width;
  }
  lvwFilter_->setMinimumWidth(total + 2 * lvwFilter_->frameWidth() +
                              lvwFilter_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));

  cmdAdd_ = Named(new QPushButton("Add..."), "cmdAdd");
  cmdEdit_ = Named(new QPushButton("Edit..."), "cmdEdit");
  cmdRemove_ = Named(new QPushButton("Remove"), "cmdRemove");
  cmdUp_ = Named(new QPushButton("Move Up"), "cmdUp");
  cmdDown_ = Named(new QPushButton("Move Down"), "cmdDown");
  cmdImport_ = Named(new QPushButton("Import"), "cmdImport");
  cmdExport_ = Named(new QPushButton("Export"), "cmdExport");
  // The filter test's button and the count of newest entries it reads.
  cmdTest_ = Named(new QPushButton("Test On"), "cmdTest");
  cboTestEntries_ = Named(new QComboBox, "cboTestEntries");
  for (const auto& [text, count] : kTestEntries) cboTestEntries_->addItem(QString::fromUtf8(text));

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {cmdAdd_, cmdEdit_, cmdRemove_}) buttons->addWidget(button);
  buttons->addSpacing(metrics.averageCharWidth() * 2);
  buttons->addWidget(cmdUp_);
  buttons->addWidget(cmdDown_);
  buttons->addSpacing(metrics.averageCharWidth() * 2);
  buttons->addWidget(cmdImport_);
  buttons->addWidget(cmdExport_);
  buttons->addStretch(1);
  buttons->addWidget(cmdTest_);
  buttons->addWidget(cboTestEntries_);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(lvwFilter_, 1);
  layout->addLayout(buttons);

  const auto on_click = [this](QPushButton* button, const char* procedure, void (FrmMain::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, procedure, handler] { Guarded(procedure, [this, handler] { (this->*handler)(); }); });
  };
  on_click(cmdAdd_, "cmdAdd_Click", &FrmMain::cmdAdd_Click);
  on_click(cmdEdit_, "cmdEdit_Click", &FrmMain::cmdEdit_Click);
  on_click(cmdRemove_, "cmdRemove_Click", &FrmMain::cmdRemove_Click);
  on_click(cmdUp_, "cmdUp_Click", &FrmMain::cmdUp_Click);
  on_click(cmdDown_, "cmdDown_Click", &FrmMain::cmdDown_Click);
  on_click(cmdImport_, "cmdImport_Click", &FrmMain::cmdImport_Click);
  on_click(cmdExport_, "cmdExport_Click", &FrmMain::cmdExport_Click);
  // The test catches its own failures, with its own message.
  connect(cmdTest_, &QPushButton::clicked, this, [this] { cmdTest_Click(); });
  connect(lvwFilter_, &QTreeWidget::itemDoubleClicked, this,
          [this] { Guarded("lvwFilter_DblClick", [this] { lvwFilter_DblClick(); }); });
  return page;
}

void FrmMain::EnterFilterPage() {
  FormStartUp_Filter();
  SetSourceColumnWidth();
  cboTestEntries_->setCurrentIndex(0);
}

QStringList FrmMain::MonitoredLogNames() const {
  QStringList names;
  for (int i = 0; i < lvwLog_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = lvwLog_->topLevelItem(i);
    if (row->checkState(0) == Qt::Checked) names.push_back(row->text(0));
  }
  return names;
}

std::vector<FilterRule> FrmMain::ListedRules() const {
  std::vector<FilterRule> rules;
  for (int i = 0; i < lvwFilter_->topLevelItemCount(); ++i)
    rules.push_back(FilterRowRule(lvwFilter_->topLevelItem(i)));
  return rules;
}

void FrmMain::FormStartUp_Filter() {
  filter_list_loaded_ = false;
  try {
    Connection connection = OpenDatabase();
    lvwFilter_->clear();
    Recordset rules = Recordset::Open(connection, "Event_Filter");
    const QStringList monitored = MonitoredLogNames();
    while (!rules.Eof()) {
      const FilterRule rule = StoredRule(rules);
      if (monitored.contains(QString::fromStdString(rule.Log))) {
        lvwFilter_->addTopLevelItem(MakeFilterRow(rule));
        rules.MoveNext();
      } else if (log_list_loaded_) {
        // A rule may only name a monitored log.
        rules.Delete();
      } else {
        // Without the whole log list there is no telling which logs are
        // monitored: the rule stays, and the list is not saved.
        rules.MoveNext();
      }
    }
    filter_list_loaded_ = log_list_loaded_;
  } catch (const std::exception&) {
    ReportModuleError("modCorvane", "FormStartUp_Filter", "");
  }
  SelectFilterRow(lvwFilter_, 0);
  SetFilterControlsEnabled(lvwFilter_->topLevelItemCount() > 0);
}

void FrmMain::SaveFilterPage() {
  // A list that missed rules of the table would drop them; the save fails,
  // so the user learns that the list's edits were not written.
  if (!filter_list_loaded_) throw std::runtime_error("The rule list was not read whole");
  Connection connection = OpenDatabase();
  Transaction transaction(connection);
  Recordset rules = Recordset::Open(connection, "Event_Filter");
  while (!rules.Eof()) rules.Delete();
  for (int i = 0; i < lvwFilter_->topLevelItemCount(); ++i) {
    AddStoredRule(rules, FilterRowRule(lvwFilter_->topLevelItem(i)));
  }
  rules.Close();
  transaction.Commit();
}

void FrmMain::SetSourceColumnWidth() {
  const int twips =
      lvwFilter_->topLevelItemCount() < kRowsBeforeScrolling ? kSourceWidthTwips : kSourceWidthScrollingTwips;
  lvwFilter_->setColumnWidth(kColumnSource, twips / kTwipsPerPixel);
}

void FrmMain::SetFilterControlsEnabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{cmdEdit_, cmdRemove_, cmdUp_, cmdDown_, cmdTest_,
                                                          cmdExport_, cboTestEntries_}) {
    control->setEnabled(enabled);
  }
}

void FrmMain::cmdTest_Click() {
  try {
    if (MonitoredLogNames().isEmpty()) {
      ShowMessage(std::string(kNoCheckedLog), MessageIcon::kInformation);
      return;
    }
    cmdTest_->setEnabled(false);
    int32_t count = kTestEntries[0].second;
    for (const auto& [text, entries] : kTestEntries) {
      if (cboTestEntries_->currentText() == QString::fromUtf8(text)) count = entries;
    }
    // The rules as the list shows them, also when they are not saved yet.
    modCorvane_.GetEventLogPsh(ListedRules(), count);
    cmdTest_->setEnabled(true);
    FilterTest();
  } catch (const std::exception&) {
    ShowMessage(std::string(kTestError), MessageIcon::kStop);
    cmdTest_->setEnabled(true);
  }
}

void FrmMain::FilterTest() {
  const std::vector<FilterRule> rules = ListedRules();
  try {
    modCorvane_.MatchTestEvents(rules,
                                {.case_sensitive = chkCaseSensitive_->isChecked(),
                                 .drop_duplicate = chkDropDuplicate_->isChecked(),
                                 .drop_dup_mess = cboDropDupMess_->currentText().toStdString()},
                                test_results_);
  } catch (const std::exception& failure) {
    ReportModuleError("modCorvane", "FilterTest", failure.what());
    return;
  }
  FrmFilterTest window(*this, rules, test_results_);
  ShowModal(window);
}

void FrmMain::ShowModal(QDialog& dialog) {
  if (env_.show_modal) {
    env_.show_modal(dialog);
  } else {
    dialog.exec();
  }
}

void FrmMain::cmdAdd_Click() {
  if (lvwFilter_->topLevelItemCount() >= kMaxFilterRules) {
    ShowMessage("Could not add more Filters. " + std::to_string(kMaxFilterRules) + " is max.",
                MessageIcon::kInformation);
    return;
  }
  const QStringList monitored = MonitoredLogNames();
  if (monitored.isEmpty()) {
    ShowMessage(std::string(kNoMonitoredLog), MessageIcon::kInformation);
    return;
  }
  FrmFilterAdd dialog(this, lvwFilter_, monitored, [this] { SetFilterControlsEnabled(true); });
  ShowModal(dialog);
  SetSourceColumnWidth();
}

void FrmMain::cmdEdit_Click() {
  if (SelectedFilterRow(lvwFilter_) < 0) return;
  FrmFilterEdit dialog(this, lvwFilter_, MonitoredLogNames());
  ShowModal(dialog);
}

void FrmMain::lvwFilter_DblClick() { cmdEdit_Click(); }

void FrmMain::cmdRemove_Click() {
  const int index = SelectedFilterRow(lvwFilter_);
  if (index < 0) return;
  delete lvwFilter_->takeTopLevelItem(index);
  const int count = lvwFilter_->topLevelItemCount();
  if (count == 0) {
    SetFilterControlsEnabled(false);
  } else {
    // The row that moved into its place, or the new last one.
    SelectFilterRow(lvwFilter_, std::min(index, count - 1));
  }
  SetSourceColumnWidth();
}

void FrmMain::MoveSelectedFilter(int step) {
  const int from = SelectedFilterRow(lvwFilter_);
  const int to = from + step;
  if (from < 0 || to < 0 || to >= lvwFilter_->topLevelItemCount()) return;
  // The row moves whole: its texts and its check box.
  QTreeWidgetItem* row = lvwFilter_->takeTopLevelItem(from);
  lvwFilter_->insertTopLevelItem(to, row);
  SelectFilterRow(lvwFilter_, to);
}

void FrmMain::cmdUp_Click() { MoveSelectedFilter(-1); }

void FrmMain::cmdDown_Click() { MoveSelectedFilter(+1); }

void FrmMain::cmdExport_Click() {
  // A page that could not be saved would export the table without the
  // edits the list shows.
  if (!UpdateBeforeFormChange()) return;
  ExportFilters();
}

void FrmMain::cmdImport_Click() {
  if (MonitoredLogNames().isEmpty()) {
    ShowMessage(std::string(kNoMonitoredLog), MessageIcon::kInformation);
    return;
  }
  // The import ends by reloading the list from the table, so edits that
  // could not be saved would be lost.
  if (!UpdateBeforeFormChange()) return;
  ImportFilters();
  SetSourceColumnWidth();
  if (lvwFilter_->topLevelItemCount() > 0) SetFilterControlsEnabled(true);
}

std::string FrmMain::ChooseFilterFile(FileDialogRequest::Kind kind, std::string file_name) {
  if (!env_.file_dialog) return {};
  std::string chosen = env_.file_dialog({.kind = kind,
                                         .file_name = std::move(file_name),
                                         .filter = kFilterFileFilter,
                                         .default_suffix = "txt"});
  if (chosen.empty()) return {};
  if (!HasFilterFileExtension(chosen)) {
    ShowMessage(std::string(kOnlyTextFiles), MessageIcon::kInformation);
    return {};
  }
  return chosen;
}

void FrmMain::ExportFilters() {
  const std::string file = ChooseFilterFile(FileDialogRequest::Kind::kSave, kFilterFileName);
  if (file.empty()) return;
  try {
    std::vector<FilterRule> rules;
    {
      Connection connection = OpenDatabase();
      for (Recordset rs = Recordset::Open(connection, "Event_Filter"); !rs.Eof(); rs.MoveNext()) {
        rules.push_back(StoredRule(rs));
      }
    }
    // Every line is made before the file is touched, so a rule that cannot
    // be written leaves an earlier export as it was.
    platform::WriteTextLines(file, FilterFileLines(rules));
  } catch (const std::exception& failure) {
    ReportModuleError("modCorvane", "ExportFilters", failure.what());
  }
}

void FrmMain::ImportFilters() {
  const std::string file = ChooseFilterFile(FileDialogRequest::Kind::kOpen, "");
  if (file.empty()) return;
  try {
    // The whole file is read and checked before the table is touched.
    const std::vector<FilterRule> lines = ParseFilterFile(ReadFilterFile(file));
    const QStringList monitored = MonitoredLogNames();
    Connection connection = OpenDatabase();
    // All of it or, after a failure, none: a poll never reads half an import.
    Transaction transaction(connection);
    Recordset rules = Recordset::Open(connection, "Event_Filter");
    for (const FilterRule& rule : lines) {
      if (rules.RecordCount() >= kMaxFilterRules) break;
      if (monitored.contains(QString::fromStdString(rule.Log))) AddStoredRule(rules, rule);
    }
    rules.Close();
    transaction.Commit();
  } catch (const std::exception& failure) {
    ReportModuleError("modCorvane", "ImportFilters", failure.what());
    return;
  }
  PauseWithEvents(500);
  FormStartUp_Filter();
}

}  // namespace corvane::console
