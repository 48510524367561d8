/*
 * Binds Qt text boxes, lists and check boxes to one table's first record. Each control keeps a
 * baseline of what it showed. Refresh reads the record into every control through Show and retakes
 * the baselines. Commit converts only the controls that differ from their baseline, writes them in
 * one Update and then retakes the baselines.
 */
#include "console/record_binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <charconv>
#include <limits>

#include "console/widgets.h"

namespace corvane::console {
namespace {

// Merges several lambdas into one visitor, so std::visit calls the one that takes the variant's
// current pointer type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void RecordBinder::Bind(QLineEdit* box, std::string column, Kind kind) {
  // Until the first Refresh, the control's state at bind time is the baseline, so HasPendingEdits
  // already counts a change made before any Refresh.
  bindings_.push_back({box, std::move(column), kind, Current(box)});
}

void RecordBinder::Bind(QComboBox* list, std::string column, Kind kind) {
  bindings_.push_back({list, std::move(column), kind, Current(list)});
}

void RecordBinder::Bind(QCheckBox* box, std::string column) {
  bindings_.push_back({box, std::move(column), Kind::kText, Current(box)});
}

RecordBinder::Shown RecordBinder::Current(const Control& control) {
  return std::visit(Overloaded{[](QLineEdit* box) -> Shown { return box->text(); },
                               [](QComboBox* list) -> Shown { return list->currentText(); },
                               [](QCheckBox* box) -> Shown { return box->isChecked(); }},
                    control);
}

void RecordBinder::Show(Binding& binding, const Recordset& record, bool column_exists) {
  // A control shows empty in three cases: no record was read, the table lacks the column, or the
  // field is Null.
  const bool empty = !has_record_ || !column_exists || record.Field(binding.column).IsNull();
  std::visit(Overloaded{[&](QLineEdit* box) {
                          box->setText(empty ? QString() : ToQString(AsText(record, binding.column)));
                        },
                        [&](QComboBox* list) {
                          if (empty) {
                            list->setCurrentIndex(-1);
                            return;
                          }
                          // A stored value the list does not offer is shown
                          // all the same, so a commit never changes it
                          // unasked.
                          ShowInList(list, ToQString(AsText(record, binding.column)));
                        },
                        [&](QCheckBox* box) { box->setChecked(!empty && AsBool(record, binding.column)); }},
             binding.control);
  // The baseline is read back from the control rather than taken from the record, so it equals
  // what the widget really holds (for example a list item ShowInList added) and HasPendingEdits
  // starts false.
  binding.shown = Current(binding.control);
}

void RecordBinder::Refresh() {
  Connection connection = Connection::Open(connect_string_, clock_);
  Recordset record = Recordset::Open(connection, table_);
  has_record_ = !record.Eof();
  // A file older than the controls lacks some columns: their controls show
  // nothing, and an edit of one fails the commit.
  for (Binding& binding : bindings_) Show(binding, record, connection.HasColumn(table_, binding.column));
}

bool RecordBinder::HasPendingEdits() const {
  for (const Binding& binding : bindings_) {
    if (Current(binding.control) != binding.shown) return true;
  }
  return false;
}

FieldValue RecordBinder::ValueToStore(const Binding& binding) const {
  const Shown now = Current(binding.control);
  if (const bool* checked = std::get_if<bool>(&now)) return FieldValue(*checked);
  // Numbers are parsed from the trimmed text, so " 42 " stores 42, while a text column keeps the
  // text untrimmed.
  const std::string text = std::get<QString>(now).trimmed().toStdString();
  if (binding.kind == Kind::kText) return FieldValue(std::get<QString>(now).toStdString());
  int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must parse and fit in int32. "4x" stops early at x, and "3000000000" is above
  // 2147483647, so both throw.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
    throw DatabaseError("Type mismatch: '" + text + "' is not a whole number (" + table_ + "." +
                        binding.column + ")");
  }
  return FieldValue(number);
}

void RecordBinder::Commit() {
  if (!has_record_ || !HasPendingEdits()) return;
  // Every value is converted before the database is touched, so a wrong
  // one writes nothing.
  std::vector<std::pair<const Binding*, FieldValue>> edits;
  for (const Binding& binding : bindings_) {
    // ValueToStore may throw here, before any connection is opened, so every baseline stays as it
    // was and the edits remain pending.
    if (Current(binding.control) != binding.shown) edits.emplace_back(&binding, ValueToStore(binding));
  }
  Connection connection = Connection::Open(connect_string_, clock_);
  Recordset record = Recordset::Open(connection, table_);
  for (auto& [binding, value] : edits) record.SetField(binding->column, std::move(value));
  record.Update();
  // This is reached only when Update succeeded. Retaking the baselines makes the written values
  // the new shown state, so HasPendingEdits turns false.
  for (Binding& binding : bindings_) binding.shown = Current(binding.control);
}

}  // namespace corvane::console
