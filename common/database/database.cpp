/*
 * Wraps SQLite behind a connection, a record set and typed column conversions. Connection owns one
 * sqlite3 handle, which OpenFile opens with a busy wait and a schema read, and which is closed on
 * destruction or Close. Recordset::Open copies a whole table into memory, rowid first. Field and
 * SetField work on the current row by column name, ignoring case. Update and Delete write back
 * through the connection pointer the record set keeps, so that connection must outlive it. The As*
 * conversions, mostly through WholeNumber, throw DatabaseError naming the table and column.
 */
#include "common/database/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <regex>
#include <utility>

#include "common/database/internal/sqlite_file.h"
#include "platform/clock/clock.h"
#include "platform/text/ascii.h"

namespace corvane {
namespace {

using platform::EqualsIgnoreAsciiCase;

// Long enough that a console rewriting a table never makes a service read
// fail at once, short enough that a stuck writer shows as an error.
constexpr int kBusyTimeoutMs = 5000;
// With 5000 / 20, a statement waits at most 250 times before it gives up.
constexpr int kBusyStepMs = 20;

// SQLite calls this while another connection holds the lock it needs; the
// count says how often it was called for this statement before.
int BusyWaitOnClock(void* clock, int count) {
  // Returning 0 makes SQLite stop waiting and report the busy error. Since count starts at 0,
  // calls 0 to 249 sleep and call 250 (250 × 20 = 5000) gives up.
  if (count * kBusyStepMs >= kBusyTimeoutMs) return 0;
  static_cast<platform::Clock*>(clock)->Sleep(platform::Duration(kBusyStepMs));
  return 1;
}

// Only spaces and tabs are stripped, so " 12\t" gives "12" and other whitespace stays.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Doubles any quote inside the name, so a"b becomes "a""b" and a name can't end the quoting.
std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Adds SQLite's message for the connection's last error when there is a connection, so the error
// shows both what was attempted and why it failed.
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  std::string text(what);
  if (db != nullptr) text += ": " + std::string(sqlite3_errmsg(db));
  throw DatabaseError(text);
}

// Owns one prepared statement for its scope; finalizing in the destructor releases it even when
// Fail throws while it is in use. Copying is deleted so that no two objects finalize the same
// statement.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // Only the first statement in sql is compiled; any text after it is never run.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
      Fail(db, "Cannot prepare statement");
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, const FieldValue& value) {
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            rc = sqlite3_bind_null(stmt_, index);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            rc = sqlite3_bind_int64(stmt_, index, v);
          } else if constexpr (std::is_same_v<T, double>) {
            rc = sqlite3_bind_double(stmt_, index, v);
          } else {
            // SQLITE_TRANSIENT makes SQLite copy the text at once, so the bound value may be a
            // temporary that is gone before Step runs.
            rc = sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          }
        },
        value.raw());
    if (rc != SQLITE_OK) Fail(db_, "Cannot bind value");
  }
  // True while a row is there.
  bool Step() {
    // Any other result, such as a busy timeout or a constraint failure, becomes a DatabaseError
    // carrying SQLite's message.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, "Statement failed");
  }
  // Builds the value from the column's storage class, so it comes back as the kind it was stored
  // as, not as the declared type.
  FieldValue Column(int index) const {
    switch (sqlite3_column_type(stmt_, index)) {
      case SQLITE_INTEGER:
        return FieldValue(static_cast<int64_t>(sqlite3_column_int64(stmt_, index)));
      case SQLITE_FLOAT:
        return FieldValue(sqlite3_column_double(stmt_, index));
      case SQLITE_NULL:
        return FieldValue();
      // Text and blob values both arrive here and are read as text; a null pointer, which a
      // zero-length value gives, becomes an empty string.
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        const int size = sqlite3_column_bytes(stmt_, index);
        return FieldValue(std::string(text == nullptr ? "" : text, static_cast<size_t>(size)));
      }
    }
  }
  int ColumnCount() const { return sqlite3_column_count(stmt_); }
  std::string ColumnName(int index) const { return sqlite3_column_name(stmt_, index); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Waits on locks on the clock when one is given and in real time otherwise, and passes the handle
// on only after the file has proved to be a database.
sqlite3* OpenFile(const std::filesystem::path& file, int flags, platform::Clock* clock = nullptr) {
  database_internal::SqliteHandle db = database_internal::OpenSqliteFile(file, flags);
  if (clock != nullptr) {
    sqlite3_busy_handler(db.get(), BusyWaitOnClock, clock);
  } else {
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  }
  // Reading the schema proves the file is a database, not just any file.
  char* error = nullptr;
  // Opening alone succeeds even for a file that isn't a database, so this query makes that case
  // fail with the file named.
  if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    throw DatabaseError("Cannot open database '" + file.string() + "': " + message);
  }
  return db.release();
}

// For example, table Event_Log and column Log give " (Event_Log.Log)", the suffix that every
// conversion failure carries.
std::string Describe(std::string_view table, std::string_view column) {
  return " (" + std::string(table) + "." + std::string(column) + ")";
}

[[noreturn]] void FailConversion(std::string_view what, const Recordset& rs, std::string_view column) {
  throw DatabaseError(std::string(what) + Describe(rs.table(), column));
}

// A column's value as a whole number, as the read conversions take it:
// whole numbers as they are, reals rounded half to even, numeric text
// parsed; Null and other text fail.
int64_t WholeNumber(const Recordset& rs, std::string_view column) {
  // Field fails first for an unknown column or an empty record set, before any test of the value.
  const FieldValue& value = rs.Field(column);
  if (value.IsNull()) FailConversion("Invalid use of Null", rs, column);
  if (const auto* i = std::get_if<int64_t>(&value.raw())) return *i;
  double real = 0;
  if (const auto* d = std::get_if<double>(&value.raw())) {
    real = *d;
  } else {
    const std::string_view text = Trim(std::get<std::string>(value.raw()));
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), real);
    // The whole trimmed text must parse: "12" passes, while "12a" stops early and "" is empty, so
    // both fail as Type mismatch.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
      FailConversion("Type mismatch", rs, column);
    }
  }
  // The 9.0e18 bound keeps the rounded value inside int64_t before the cast; text such as "inf" or
  // "nan" fails here as Overflow.
  if (!std::isfinite(real) || std::fabs(real) > 9.0e18) FailConversion("Overflow", rs, column);
  // nearbyint rounds in the current rounding mode, which by default rounds to nearest even: 2.5
  // gives 2, 3.5 gives 4 and -0.5 gives 0.
  return static_cast<int64_t>(std::nearbyint(real));
}

}  // namespace

namespace database_internal {

// A failed open can still leave a handle holding the error message, so the message is read from it
// before it is closed; a null handle means allocation failed.
SqliteHandle OpenSqliteFile(const std::filesystem::path& file, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw DatabaseError("Cannot open database '" + file.string() + "': " + message);
  }
  return SqliteHandle(db);
}

}  // namespace database_internal

// Trailing slashes are dropped but at least one character is kept, so "/opt/app/" gives "Data
// Source=/opt/app/Corvane.mdb".
std::string DbConnectString(const std::filesystem::path& app_folder) {
  std::string folder = app_folder.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return DataSourceConnectString(folder + "/Corvane.mdb");
}

std::string DataSourceConnectString(const std::filesystem::path& file) {
  return "Data Source=" + file.string();
}

// Takes the first ';'-separated part whose trimmed key equals Data Source, ignoring ASCII case,
// and trims its value: "Mode=Read; data source = /srv/c.mdb ;" gives /srv/c.mdb. Parts without '='
// are skipped.
std::filesystem::path DataSourceOf(std::string_view connect_string) {
  size_t start = 0;
  // The <= lets the last part be examined even when no ';' follows it; after that part, start
  // becomes size + 1 and the loop ends.
  while (start <= connect_string.size()) {
    size_t end = connect_string.find(';', start);
    if (end == std::string_view::npos) end = connect_string.size();
    const std::string_view part = connect_string.substr(start, end - start);
    const size_t equals = part.find('=');
    if (equals != std::string_view::npos &&
        EqualsIgnoreAsciiCase(Trim(part.substr(0, equals)), "Data Source")) {
      return std::filesystem::path(std::string(Trim(part.substr(equals + 1))));
    }
    start = end + 1;
  }
  throw DatabaseError("The connection string names no Data Source");
}

Connection Connection::Open(std::string_view connect_string, platform::Clock* clock) {
  const auto file = DataSourceOf(connect_string);
  std::error_code error;
  // The error_code overload doesn't throw, so a path that can't be examined counts as missing, and
  // the message names the file.
  if (!std::filesystem::is_regular_file(file, error)) {
    throw DatabaseError("Could not find file '" + file.string() + "'");
  }
  return Connection(OpenFile(file, SQLITE_OPEN_READWRITE, clock));
}

Connection Connection::Create(const std::filesystem::path& file) {
  Connection connection(OpenFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  // Set on every Create, so a file that already existed in another journal mode is switched to a
  // rollback journal.
  connection.Execute("PRAGMA journal_mode=DELETE");
  return connection;
}

// Leaving null behind means the moved-from object's destructor does nothing.
Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { Close(); }

// Nulling the pointer makes Close safe to repeat; sqlite3_close_v2 defers the real close while
// statements remain unfinalized.
void Connection::Close() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Connection::HasColumn(std::string_view table, std::string_view column) {
  if (db_ == nullptr) throw DatabaseError("The connection is closed");
  Statement info(db_, "SELECT name FROM pragma_table_info(?)");
  info.Bind(1, FieldValue(std::string(table)));
  while (info.Step()) {
    const FieldValue name = info.Column(0);
    if (const auto* text = std::get_if<std::string>(&name.raw());
        text && EqualsIgnoreAsciiCase(*text, column)) {
      return true;
    }
  }
  return false;
}

void Connection::Execute(std::string_view sql) {
  if (db_ == nullptr) throw DatabaseError("The connection is closed");
  // Table and column must each be a single run of non-space characters, followed by at least one
  // more word, with case ignored; anything else goes to SQLite's own parser.
  static const std::regex kAlterColumn(R"(^\s*ALTER\s+TABLE\s+(\S+)\s+ALTER\s+COLUMN\s+(\S+)\s+\S.*$)",
                                       std::regex::icase);
  std::match_results<std::string_view::const_iterator> match;
  if (std::regex_match(sql.begin(), sql.end(), match, kAlterColumn)) {
    if (!HasColumn(match[1].str(), match[2].str())) {
      throw DatabaseError("Cannot alter column '" + match[2].str() + "' of table '" + match[1].str() +
                          "': no such column");
    }
    return;
  }
  // Stepping to the end runs the statement fully, and any rows it returns are discarded.
  Statement statement(db_, sql);
  while (statement.Step()) {
  }
}

Recordset Recordset::Open(Connection& connection, std::string_view table) {
  if (connection.handle() == nullptr) throw DatabaseError("The connection is closed");
  Recordset rs(connection, std::string(table));
  {
    Statement exists(connection.handle(),
                     "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE");
    exists.Bind(1, FieldValue(std::string(table)));
    exists.Step();
    if (exists.Column(0) == FieldValue(int64_t{0})) {
      throw DatabaseError("The table '" + std::string(table) + "' does not exist");
    }
  }
  Statement select(connection.handle(), "SELECT rowid, * FROM " + QuoteIdentifier(table) + " ORDER BY rowid");
  // Result column 0 is the rowid, so names and values both start at 1 and columns_[k] names
  // values[k].
  for (int i = 1; i < select.ColumnCount(); ++i) rs.columns_.push_back(select.ColumnName(i));
  // Rows arrive in ascending rowid order, and the whole table is read before Open returns, so no
  // statement stays open.
  while (select.Step()) {
    Row row;
    row.rowid = std::get<int64_t>(select.Column(0).raw());
    for (int i = 1; i < select.ColumnCount(); ++i) row.values.push_back(select.Column(i));
    row.changed.assign(row.values.size(), false);
    rs.rows_.push_back(std::move(row));
  }
  return rs;
}

// Searches in order and takes the first match, ignoring ASCII case; an unknown name throws with
// table and column, so a schema without the column fails only the read that needs it.
size_t Recordset::ColumnIndex(std::string_view column) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (EqualsIgnoreAsciiCase(columns_[i], column)) return i;
  }
  throw DatabaseError("Item cannot be found in the collection" + Describe(table_, column));
}

Recordset::Row& Recordset::Current() {
  if (Eof()) throw DatabaseError("No current record in table '" + table_ + "'");
  return rows_[position_];
}

const Recordset::Row& Recordset::Current() const {
  if (Eof()) throw DatabaseError("No current record in table '" + table_ + "'");
  return rows_[position_];
}

const FieldValue& Recordset::Field(std::string_view column) const {
  const size_t index = ColumnIndex(column);
  return Current().values[index];
}

// Marking the column as changed is what makes Update write it; columns never set are left out of
// the statement.
void Recordset::SetField(std::string_view column, FieldValue value) {
  const size_t index = ColumnIndex(column);
  Row& row = Current();
  row.values[index] = std::move(value);
  row.changed[index] = true;
}

// Rowid 0 tells Update to insert, and the new row becomes current at once so that SetField fills
// it.
void Recordset::AddNew() {
  Row row;
  row.values.resize(columns_.size());
  row.changed.assign(columns_.size(), false);
  rows_.push_back(std::move(row));
  position_ = rows_.size() - 1;
}

// Only changed columns are written. For an existing row with columns 0 and 2 changed, the
// statement is UPDATE "t" SET "a" = ?, "c" = ? WHERE rowid = ?, with the values bound at 1 and 2
// and the rowid at 3. A new row with nothing changed is inserted with DEFAULT VALUES.
void Recordset::Update() {
  Row& row = Current();
  sqlite3* db = connection_->handle();
  if (db == nullptr) throw DatabaseError("The connection is closed");
  std::vector<size_t> changed;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (row.changed[i]) changed.push_back(i);
  }
  if (row.rowid == 0) {
    std::string sql = "INSERT INTO " + QuoteIdentifier(table_);
    if (changed.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t i : changed) {
        names += (names.empty() ? "" : ", ") + QuoteIdentifier(columns_[i]);
        marks += marks.empty() ? "?" : ", ?";
      }
      sql += " (" + names + ") VALUES (" + marks + ")";
    }
    Statement insert(db, sql);
    int index = 1;
    for (size_t i : changed) insert.Bind(index++, row.values[i]);
    insert.Step();
    // Storing the new rowid makes a later Update of this record an UPDATE rather than a second
    // insert.
    row.rowid = sqlite3_last_insert_rowid(db);
  } else if (!changed.empty()) {
    std::string sets;
    for (size_t i : changed) sets += (sets.empty() ? "" : ", ") + QuoteIdentifier(columns_[i]) + " = ?";
    Statement update(db, "UPDATE " + QuoteIdentifier(table_) + " SET " + sets + " WHERE rowid = ?");
    int index = 1;
    for (size_t i : changed) update.Bind(index++, row.values[i]);
    update.Bind(index, FieldValue(row.rowid));
    update.Step();
    // No changed row means the rowid is gone, deleted by another connection since the read, so the
    // edit fails instead of being silently lost.
    if (sqlite3_changes(db) == 0) {
      throw DatabaseError("Row cannot be located for updating in table '" + table_ + "'");
    }
  }
  row.changed.assign(columns_.size(), false);
}

void Recordset::Delete() {
  Row& row = Current();
  // A record added but never updated has no row in the file, so it is only dropped from memory.
  if (row.rowid != 0) {
    sqlite3* db = connection_->handle();
    if (db == nullptr) throw DatabaseError("The connection is closed");
    Statement remove(db, "DELETE FROM " + QuoteIdentifier(table_) + " WHERE rowid = ?");
    remove.Bind(1, FieldValue(row.rowid));
    remove.Step();
  }
  // position_ stays the same, so the next row becomes current, or Eof follows once the last row
  // has been deleted.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(position_));
}

// Whole numbers come back in decimal and reals in to_chars' shortest form, so 2.5 gives "2.5"; if
// to_chars failed, the result would be empty.
std::string AsText(const Recordset& rs, std::string_view column) {
  const FieldValue& value = rs.Field(column);
  if (value.IsNull()) FailConversion("Invalid use of Null", rs, column);
  if (const auto* text = std::get_if<std::string>(&value.raw())) return *text;
  if (const auto* i = std::get_if<int64_t>(&value.raw())) return std::to_string(*i);
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value.raw()));
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

// For example, 40000 or -32769 fails as Overflow.
int16_t AsInt16(const Recordset& rs, std::string_view column) {
  const int64_t n = WholeNumber(rs, column);
  if (n < std::numeric_limits<int16_t>::min() || n > std::numeric_limits<int16_t>::max()) {
    FailConversion("Overflow", rs, column);
  }
  return static_cast<int16_t>(n);
}

// 65535 passes, while 65536 or -1 fails as Overflow, since the range is checked on the wide value.
uint16_t AsPort(const Recordset& rs, std::string_view column) {
  const int64_t n = WholeNumber(rs, column);
  if (n < 0 || n > std::numeric_limits<uint16_t>::max()) FailConversion("Overflow", rs, column);
  return static_cast<uint16_t>(n);
}

int32_t AsInt32(const Recordset& rs, std::string_view column) {
  const int64_t n = WholeNumber(rs, column);
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
    FailConversion("Overflow", rs, column);
  }
  return static_cast<int32_t>(n);
}

// The text True/Yes or False/No counts in any ASCII case after trimming. Other text goes through
// WholeNumber, so "-1" is true, "0.4" rounds to 0 and is false, and "maybe" is a Type mismatch.
bool AsBool(const Recordset& rs, std::string_view column) {
  const FieldValue& value = rs.Field(column);
  if (value.IsNull()) FailConversion("Invalid use of Null", rs, column);
  if (const auto* text = std::get_if<std::string>(&value.raw())) {
    const std::string_view t = Trim(*text);
    if (EqualsIgnoreAsciiCase(t, "True") || EqualsIgnoreAsciiCase(t, "Yes")) return true;
    if (EqualsIgnoreAsciiCase(t, "False") || EqualsIgnoreAsciiCase(t, "No")) return false;
  }
  return WholeNumber(rs, column) != 0;
}

// Null is false without error, but any other value goes through AsBool and can still fail.
bool AsBoolNullFalse(const Recordset& rs, std::string_view column) {
  return rs.Field(column).IsNull() ? false : AsBool(rs, column);
}

}  // namespace corvane
