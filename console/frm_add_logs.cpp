/*
 * Runs the dialog that lists the machine's event logs and edits the main window's monitored list.
 * Form_Load has PowerShell write the listing to a temp file, parses it and adds a checkable row
 * for each log with a record count. The Add and Remove buttons then copy the checked names into
 * monitored_logs_ or delete matching rows there, and close the dialog. The buttons act only on
 * rows Form_Load added.
 */
#include "console/frm_add_logs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <system_error>

#include "common/events/event_command.h"
#include "common/events/log_list.h"
#include "console/frm_main.h"
#include "console/widgets.h"
#include "platform/system/text_file.h"

namespace corvane::console {
namespace {

namespace fs = std::filesystem;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// Name given to mod.TempFile for PowerShell's output; each listing removes it and writes it again.
constexpr std::string_view kListTempFile = "c-loglist.tmp";
// Horizontal offset from the main window, passed to PlaceFrom.
constexpr int kDialogLeftTwips = 2200;
// Room for a long channel name before it is cut.
constexpr int kNameCharacters = 60;

// Returns the first top-level row whose column-0 text equals name exactly, case included; null
// when no row does.
QTreeWidgetItem* RowNamed(QTreeWidget* list, const QString& name) {
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i);
  }
  return nullptr;
}

}  // namespace

FrmAddLogs::FrmAddLogs(FrmMain& main_window, QTreeWidget* monitored_logs)
    : QDialog(&main_window), main_(main_window), monitored_logs_(monitored_logs) {
  setObjectName("frmAddLogs");
  setWindowTitle("  Add / Remove Log Files");
  setModal(true);

  lvwLog_ = Named(new QTreeWidget, "lvwLog");
  lvwLog_->setColumnCount(2);
  lvwLog_->setHeaderLabels({"Log Name", "Records"});
  lvwLog_->setRootIsDecorated(false);
  lvwLog_->setUniformRowHeights(true);
  lvwLog_->setTextElideMode(Qt::ElideMiddle);
  lvwLog_->header()->setStretchLastSection(false);
  lvwLog_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvwLog_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  const QFontMetrics metrics = lvwLog_->fontMetrics();
  // Sized to the caption plus a seven-digit count, with 16 pixels to spare.
  lvwLog_->setColumnWidth(1, metrics.horizontalAdvance("Records 9999999") + 16);
  lvwLog_->setMinimumSize(metrics.averageCharWidth() * kNameCharacters, metrics.lineSpacing() * 18);
  cmdAddSel_ = Named(new QPushButton("Add Selected To Monitor List"), "cmdAddSel");
  cmdRemSel_ = Named(new QPushButton("Remove Selected From Monitor List"), "cmdRemSel");
  cmdCancel_ = Named(new QPushButton("Cancel"), "cmdCancel");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdAddSel_);
  buttons->addWidget(cmdRemSel_);
  buttons->addStretch(1);
  buttons->addWidget(cmdCancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lvwLog_, 1);
  layout->addLayout(buttons);

  connect(cmdAddSel_, &QPushButton::clicked, this, [this] { cmdAddSel_Click(); });
  connect(cmdRemSel_, &QPushButton::clicked, this, [this] { cmdRemSel_Click(); });
  connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  PlaceFrom(this, &main_window, kDialogLeftTwips, 0);
}

bool FrmAddLogs::Form_Load() {
  ModCorvane& mod = main_.modCorvane();
  const fs::path output = mod.TempFile(kListTempFile);
  const std::string command = events::BuildListLogCommand(main_.state().PolicyCommand, output);
  try {
    // What an earlier listing left must never pass for this one's.
    std::error_code error;
    // remove with an error_code reports no error when the file is absent, so only a file that
    // exists and cannot be deleted stops the listing.
    fs::remove(output, error);
    if (error) throw std::runtime_error("Cannot remove '" + output.string() + "': " + error.message());
    // A first failure asks Retry or Cancel. Cancel returns false so the caller closes the dialog;
    // a failed retry shows a message and returns true, leaving the list empty.
    if (!mod.PshRunCmd(command)) {
      const MessageAnswer answer = main_.Message({"Timeout Running Powershell Script:\r\n\r\n" + command, "",
                                                  MessageIcon::kNone, MessageButtons::kRetryCancel});
      if (answer != MessageAnswer::kRetry) return false;
      if (!mod.PshRunCmd(command)) {
        main_.Message({"Problem Running Powershell Script:\r\n\r\n" + command, ""});
        return true;
      }
    }
    // symlink_status checks the path itself rather than a link's target.
    if (!fs::exists(fs::symlink_status(output))) {
      main_.Message({"Missing Output File: " + output.string(), ""});
      return true;
    }
    const std::vector<events::ListedLog> logs =
        events::ParseLogList(platform::ReadWholeFile(output, platform::FilePlace::kOwnFolder));
    mod.WritePshCommand(command);
    // Fewer than two listed logs gets a message pointing to the saved command file.
    if (logs.size() < 2) {
      main_.Message(
          {"No Logs Found. The Psh Cmdlet Could Be Found at:\r\n" + mod.PshCommandFile().string(), ""});
    }
    for (const events::ListedLog& log : logs) {
      // No count: PowerShell could not read the log.
      if (log.record_count.empty()) continue;
      auto* row = new QTreeWidgetItem(
          lvwLog_, QStringList{QString::fromStdString(log.name), QString::fromStdString(log.record_count)});
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setCheckState(0, Qt::Unchecked);
      row->setToolTip(0, row->text(0));
      row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
  } catch (const std::exception& failure) {
    main_.Message({"Powershell Error: " + std::string(failure.what()), "Corvane frmAddLogs_Form_Load",
                   MessageIcon::kWarning});
  }
  return true;
}

void FrmAddLogs::cmdAddSel_Click() {
  for (int i = 0; i < lvwLog_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* chosen = lvwLog_->topLevelItem(i);
    // Unchecked rows and names already in the monitored list are skipped, so Add does not
    // duplicate a name.
    if (chosen->checkState(0) != Qt::Checked || RowNamed(monitored_logs_, chosen->text(0)) != nullptr)
      continue;
    // Not monitored until it is checked on the General page.
    auto* row = new QTreeWidgetItem(monitored_logs_, QStringList{chosen->text(0)});
    row->setToolTip(0, row->text(0));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
  }
  accept();
}

void FrmAddLogs::cmdRemSel_Click() {
  for (int i = 0; i < lvwLog_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* chosen = lvwLog_->topLevelItem(i);
    if (chosen->checkState(0) != Qt::Checked) continue;
    // Deleting a QTreeWidgetItem takes it out of its tree; when RowNamed finds nothing, deleting
    // the null pointer does nothing.
    delete RowNamed(monitored_logs_, chosen->text(0));
  }
  accept();
}

void FrmAddLogs::cmdCancel_Click() { reject(); }

}  // namespace corvane::console
