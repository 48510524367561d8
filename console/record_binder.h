#pragma once
// The General page's data control: binds text boxes, drop-down lists and
// check boxes to the columns of one table's first record. Refresh reads the
// record and shows it; Commit writes the pending edits (the controls whose
// value the user or the console changed since they were shown) into their
// columns, all in one UPDATE of that record, and nothing when there are
// none. Each operation opens and closes its own connection.

#include <QString>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/database/database.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace corvane::platform {
class Clock;
}

namespace corvane::console {

class RecordBinder {
 public:
  // How a text box's or list's text goes into its column: as text, or as a
  // whole number (a text that is not one, an empty one included, fails the
  // commit, so a value the service cannot read never reaches it).
  enum class Kind { kText, kWholeNumber };

  void Bind(QLineEdit* box, std::string column, Kind kind);
  void Bind(QComboBox* list, std::string column, Kind kind);
  void Bind(QCheckBox* box, std::string column);

  void SetConnectionString(std::string connect_string) { connect_string_ = std::move(connect_string); }
  void SetRecordSource(std::string table) { table_ = std::move(table); }
  // The clock that waits for another connection's lock.
  void SetClock(platform::Clock* clock) { clock_ = clock; }

  // Reads the first record and shows it in every bound control; a table
  // without records, or without a control's column, shows empty controls.
  // Edits not committed are dropped. Throws DatabaseError.
  void Refresh();
  // Writes the pending edits into the first record. Nothing happens without
  // a record (none was read) or without pending edits. Throws DatabaseError
  // (a value that does not convert, a locked database); the edits then stay
  // pending.
  void Commit();

  bool HasPendingEdits() const;

 private:
  using Control = std::variant<QLineEdit*, QComboBox*, QCheckBox*>;
  // What a control shows: its text, or its check state.
  using Shown = std::variant<QString, bool>;
  struct Binding {
    Control control;
    std::string column;
    Kind kind = Kind::kText;
    Shown shown;  // as Refresh left it
  };

  void Show(Binding& binding, const Recordset& record, bool column_exists);
  static Shown Current(const Control& control);
  FieldValue ValueToStore(const Binding& binding) const;

  std::vector<Binding> bindings_;
  std::string connect_string_;
  std::string table_;
  platform::Clock* clock_ = nullptr;
  bool has_record_ = false;
};

}  // namespace corvane::console
