/*
 * Builds the filter test's result window, with an upper list of the tested rules and their hit
 * counts and a lower list of the stored entries for whichever rule is double-clicked. The
 * constructor creates both lists and connects the header clicks and double-clicks, then Form_Load
 * fills the rule rows from rules_ and results_, sizes the columns and the window, and opens the
 * main window's SNMP agent. A double-click on a rule refills lvwEvent from results_.TestHitStore
 * and records the rule as listed_rule_. A header click re-sorts the entries. A double-click on an
 * entry rebuilds an EventRecord from the row's cells and shows it in FrmEventProperties. done and
 * the destructor both call Form_Unload, whose flag closes the agent at most once.
 */
#include "console/frm_filter_test.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <exception>

#include "console/filter_rows.h"
#include "console/frm_event_properties.h"
#include "console/frm_main.h"
#include "console/widgets.h"

namespace corvane::console {
namespace {

using platform::MessageIcon;

// The double-click hint is set 25 spaces apart from the window's name in the title.
const QString kCaption = QStringLiteral("  Event Filter Test Result") + QString(25, ' ') +
                         QStringLiteral("Double-click on a Row To Show More Info");
const QString kEntriesCaption = QStringLiteral("Entries in Log");
const QString kMatchingCaption = QStringLiteral("Matching Events from Selected Log Filter");
// Appended after kMatchingCaption and the optional store-full note in fraEntries' title.
const QString kMatchingTail =
    QString(21, ' ') + QStringLiteral("Double-click to Send SNMP Trap or Syslog Message") + QString(5, ' ');
const QString kStoreFullNote = QStringLiteral(" (last 200 events is shown)");

// lvwEvent's columns.
enum EventColumn : int {
  // This order must match the QStringList built in lvwHit_DblClick and kEventCaptions, because
  // lvwEvent_DblClick reads the cells back by these indices.
  kEventDate = 0,
  kEventSeverity,
  kEventSource,
  kEventID,
  kEventMessage,
  kEventCategory,
  kEventUserName,
  kEventComputer,
  kEventIndex,
  // The number of columns, used to give every cell its tooltip.
  kEventColumnCount
};
const QStringList kEventCaptions = {"Date and Time", "Severity",  "Source",   "Event ID", "Message",
                                    "Category",      "User Name", "Computer", "Index"};
// The hit count uses the first column past the shared filter columns, matching
// FilterColumnCaptions with "Hits" appended.
constexpr int kHitsColumn = kFilterColumnCount;

// Widths in twips, as the window has always set them.
constexpr int kLogNameWidthTwips = 1900;
// The narrower log column is used once lvwHit has kHitRowsBeforeScrolling rows or more.
constexpr int kLogNameWidthScrollingTwips = 1630;
constexpr int kHitRowsBeforeScrolling = 12;
constexpr int kMessageWidthTwips = 6520;
// The narrower message column is used once more than kEventRowsBeforeScrolling entries are listed.
constexpr int kMessageWidthScrollingTwips = 6250;
constexpr int kEventRowsBeforeScrolling = 10;
constexpr int kOffsetFromMainTwips = 500;

// Returns a number only when the whole string parses. "42" gives 42, while "", "42a", " 42" and
// "+42" give nothing. A leading '-' is accepted, and a value beyond the range of long long gives
// nothing.
std::optional<long long> WholeNumber(const QString& text) {
  const std::string digits = text.toStdString();
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A row of lvwEvent. Cells compare as text, except record ids and event ids,
// which compare as numbers when both are: as text, entry 10 would come
// before entry 9.
class EventRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;

  // A row that is not in a tree compares by column 0. If either cell is not a whole number, both
  // compare as text, so "9" sorts before "10" but "9" against "abc" is ordered as text.
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
    if (column == kEventIndex || column == kEventID) {
      const auto mine = WholeNumber(text(column));
      const auto theirs = WholeNumber(other.text(column));
      if (mine && theirs) return *mine < *theirs;
    }
    return text(column) < other.text(column);
  }
};

QTreeWidget* ReportList(const char* name, const QStringList& captions) {
  auto* list = Named(new QTreeWidget, name);
  SetUpReportList(list, captions);
  return list;
}

// Room for each caption and for values like `widest`, at any font size.
void FitColumns(QTreeWidget* list, const std::vector<const char*>& widest) {
  // Each column gets the wider of its caption and its sample, plus 24 pixels. Columns past the end
  // of the samples, or with an empty sample such as Message, fit only their caption.
  const QFontMetrics metrics = list->fontMetrics();
  for (int column = 0; column < list->columnCount(); ++column) {
    const QString sample = static_cast<size_t>(column) < widest.size() ? widest[column] : "";
    const int text = std::max(metrics.horizontalAdvance(list->headerItem()->text(column)),
                              metrics.horizontalAdvance(sample));
    list->setColumnWidth(column, text + 24);
  }
}

int TotalWidth(const QTreeWidget* list) {
  int width = 0;
  for (int column = 0; column < list->columnCount(); ++column) width += list->columnWidth(column);
  // The sum of all column widths plus the frame on both sides; the window is sized from the wider
  // of the two lists.
  return width + 2 * list->frameWidth();
}

}  // namespace

// results_ is kept as a reference, so the caller's TestResults must outlive this window. rules_ is
// a moved-in copy.
FrmFilterTest::FrmFilterTest(FrmMain& main_window, std::vector<FilterRule> rules, const TestResults& results)
    : QDialog(&main_window), main_(main_window), rules_(std::move(rules)), results_(results) {
  setObjectName("frmFilterTest");
  setWindowTitle(kCaption);
  setModal(true);

  fraHit_ = Named(new QGroupBox("Hits/Alarm Rates"), "fraHit");
  QStringList hit_captions = FilterColumnCaptions();
  hit_captions.push_back("Hits");
  lvwHit_ = ReportList("lvwHit", hit_captions);
  // The header is right-aligned to match the hit cells, which Form_Load aligns right.
  lvwHit_->headerItem()->setTextAlignment(kHitsColumn, Qt::AlignRight | Qt::AlignVCenter);
  FitColumns(lvwHit_, {"", "Exp", "3 - Information", "Source pattern", "Category", "Event ID", "User Name",
                       "Computer", "Message pattern", "Send Trap+Syslog", "99999"});
  (new QVBoxLayout(fraHit_))->addWidget(lvwHit_);

  fraEntries_ = Named(new QGroupBox(kEntriesCaption), "fraEntries");
  lvwEvent_ = ReportList("lvwEvent", kEventCaptions);
  FitColumns(lvwEvent_, {"2026-12-31 23:59:59", "3 - Information", "Service Control Manager", "99999", "",
                         "Application Crashing", "S-1-5-21-0000000000", "HOST01.example.local", "9999999"});
  // Sorting is not switched on for the widget. The indicator and clickable sections only serve
  // lvwEvent_ColumnClick, which sorts explicitly.
  lvwEvent_->header()->setSortIndicatorShown(true);
  lvwEvent_->header()->setSectionsClickable(true);
  (new QVBoxLayout(fraEntries_))->addWidget(lvwEvent_);

  auto* layout = new QVBoxLayout(this);
  // Extra height is split 2 to 3 between the rule list and the entry list.
  layout->addWidget(fraHit_, 2);
  layout->addWidget(fraEntries_, 3);

  connect(lvwHit_, &QTreeWidget::itemDoubleClicked, this, [this] { lvwHit_DblClick(); });
  connect(lvwEvent_->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { lvwEvent_ColumnClick(column); });
  connect(lvwEvent_, &QTreeWidget::itemDoubleClicked, this, [this] { lvwEvent_DblClick(); });
  // Runs last, so every widget and connection exists before the lists are filled.
  Form_Load();
}

// Covers a window destroyed without done having run; Form_Unload's flag keeps the agent from being
// closed twice.
FrmFilterTest::~FrmFilterTest() { Form_Unload(); }

void FrmFilterTest::Form_Load() {
  PlaceFrom(this, &main_, kOffsetFromMainTwips, kOffsetFromMainTwips);
  for (size_t i = 0; i < rules_.size(); ++i) {
    QTreeWidgetItem* row = MakeFilterRow(rules_[i]);
    // The rule's check box belongs to the filter page; here it is a list.
    row->setData(kColumnLog, Qt::CheckStateRole, QVariant());
    row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
    // A rule past the end of TestHitCount shows 0 rather than reading out of range.
    const int32_t hits = i < results_.TestHitCount.size() ? results_.TestHitCount[i] : 0;
    row->setText(kHitsColumn, QString::number(hits));
    row->setTextAlignment(kHitsColumn, Qt::AlignRight | Qt::AlignVCenter);
    lvwHit_->addTopLevelItem(row);
  }
  const int log_width = lvwHit_->topLevelItemCount() < kHitRowsBeforeScrolling ? kLogNameWidthTwips
                                                                               : kLogNameWidthScrollingTwips;
  // Twips are converted to pixels through kTwipsPerPixel.
  lvwHit_->setColumnWidth(kColumnLog, log_width / kTwipsPerPixel);
  lvwEvent_->setColumnWidth(kEventMessage, kMessageWidthTwips / kTwipsPerPixel);
  fraEntries_->setTitle(kEntriesCaption);
  // The window is 48 pixels wider than the wider list and 560 pixels high.
  resize(std::max(TotalWidth(lvwHit_), TotalWidth(lvwEvent_)) + 48, 560);
  // If opening the agent throws, the error is shown with a stop icon and agent_open_ stays false,
  // so Form_Unload skips Close. The window still opens.
  try {
    main_.snmpAgent().Open();
    agent_open_ = true;
  } catch (const std::exception& failure) {
    main_.Message(
        {"An Error Occured in Module: frmFilterTest_Form_Load\r\n\r\n" + std::string(failure.what()),
         "Corvane", MessageIcon::kStop});
  }
}

void FrmFilterTest::Form_Unload() {
  if (!agent_open_) return;
  // The flag is cleared before Close, so done followed by the destructor closes only once, and a
  // Close that throws is not tried again.
  agent_open_ = false;
  main_.snmpAgent().Close();
}

// Closes the agent as soon as accept, reject or Escape ends the dialog, not only when the window
// is destroyed.
void FrmFilterTest::done(int result) {
  Form_Unload();
  QDialog::done(result);
}

void FrmFilterTest::lvwHit_DblClick() {
  QTreeWidgetItem* selected = lvwHit_->currentItem();
  if (selected == nullptr) return;
  // The row's position is the rule's index in rules_ and TestHitStore, because Form_Load adds one
  // row per rule in order.
  const int rule = lvwHit_->indexOfTopLevelItem(selected);
  lvwEvent_->clear();
  // Recorded so that lvwEvent_DblClick names this rule even after another rule row is selected.
  listed_rule_ = rule;
  // The test kept the first hits of the rule, at most kTestStoreLimit.
  const std::vector<EventRecord>& store = results_.TestHitStore[static_cast<size_t>(rule)];
  const int shown = static_cast<int>(store.size());
  for (const EventRecord& e : store) {
    auto* row =
        new EventRow(QStringList{QString::fromStdString(e.TimeCreated), QString::fromStdString(e.Level),
                                 QString::fromStdString(e.Source), QString::fromStdString(e.EventID),
                                 QString::fromStdString(e.Message), QString::fromStdString(e.Category),
                                 QString::fromStdString(e.UserName), QString::fromStdString(e.MachineName),
                                 QString::fromStdString(e.RecordId)});
    // Every cell's tooltip holds its full text, for cells cut off by the column width.
    for (int column = 0; column < kEventColumnCount; ++column) row->setToolTip(column, row->text(column));
    lvwEvent_->addTopLevelItem(row);
  }
  // Reapplies the last chosen column and order, so a new rule's entries come up sorted like the
  // previous ones.
  lvwEvent_->sortItems(sort_column_, sort_order_);
  lvwEvent_->header()->setSortIndicator(sort_column_, sort_order_);
  // The note appears when exactly kTestStoreLimit entries were kept, the count at which the store
  // stops taking hits.
  const QString note = shown == kTestStoreLimit ? kStoreFullNote : QString();
  fraEntries_->setTitle(kMatchingCaption + note + kMatchingTail);
  const int message_width =
      shown <= kEventRowsBeforeScrolling ? kMessageWidthTwips : kMessageWidthScrollingTwips;
  lvwEvent_->setColumnWidth(kEventMessage, message_width / kTwipsPerPixel);
}

void FrmFilterTest::lvwEvent_ColumnClick(int column) {
  sort_column_ = column;
  // Every click flips the order, whether or not the column changed. From the start, the first
  // click on any header sorts descending, and a click on another header after that sorts
  // ascending.
  sort_order_ = sort_order_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  lvwEvent_->sortItems(sort_column_, sort_order_);
  lvwEvent_->header()->setSortIndicator(sort_column_, sort_order_);
}

void FrmFilterTest::lvwEvent_DblClick() {
  const QTreeWidgetItem* row = lvwEvent_->currentItem();
  // Does nothing when the list is empty, when no row is current, or when no rule has been listed
  // yet.
  if (lvwEvent_->topLevelItemCount() == 0 || row == nullptr || listed_rule_ < 0) return;
  // The rule is the one whose entries are listed, whichever rule row has
  // been selected since: the trap names the rule that caught the entry.
  const EventRecord entry{.LogName = rules_[static_cast<size_t>(listed_rule_)].Log,
                          .RecordId = row->text(kEventIndex).toStdString(),
                          .TimeCreated = row->text(kEventDate).toStdString(),
                          .Level = row->text(kEventSeverity).toStdString(),
                          .Source = row->text(kEventSource).toStdString(),
                          .Category = row->text(kEventCategory).toStdString(),
                          .EventID = row->text(kEventID).toStdString(),
                          .UserName = row->text(kEventUserName).toStdString(),
                          .MachineName = row->text(kEventComputer).toStdString(),
                          .Message = row->text(kEventMessage).toStdString()};
  // The rule's position is passed counting from 1. The properties dialog lives on the stack, so
  // ShowModal must block until it closes.
  FrmEventProperties properties(main_, this, entry, listed_rule_ + 1);
  main_.ShowModal(properties);
}

}  // namespace corvane::console
