#pragma once
// The filter test's result window frmFilterTest: one row per rule of the
// test with its hits, disabled rules included with 0; a double-click on a
// rule lists the entries it caught (the first 250), which sort by any
// column; a double-click on an entry opens it in frmEventProperties to be
// sent by hand. The window opens the main window's SNMP agent for those
// sends and closes it again when it closes.

#include <QDialog>
#include <vector>

#include "common/database/settings.h"
#include "common/events/event_record.h"
#include "console/mod_corvane.h"

class QGroupBox;
class QTreeWidget;

namespace corvane::console {

class FrmMain;

class FrmFilterTest : public QDialog {
 public:
  // `rules` are the rule rows the test matched, in list order, and
  // `results` what it found for each.
  FrmFilterTest(FrmMain& main_window, std::vector<FilterRule> rules, const TestResults& results);
  ~FrmFilterTest() override;

  void Form_Load();
  void Form_Unload();
  void lvwHit_DblClick();
  void lvwEvent_ColumnClick(int column);
  void lvwEvent_DblClick();

  void done(int result) override;

 private:
  FrmMain& main_;
  std::vector<FilterRule> rules_;
  const TestResults& results_;
  // The rule whose entries lvwEvent lists; -1 before the first.
  int listed_rule_ = -1;
  int sort_column_ = 0;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
  bool agent_open_ = false;

  QGroupBox* fraHit_ = nullptr;
  QTreeWidget* lvwHit_ = nullptr;
  QGroupBox* fraEntries_ = nullptr;
  QTreeWidget* lvwEvent_ = nullptr;
};

}  // namespace corvane::console
