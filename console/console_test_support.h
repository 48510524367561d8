#pragma once
// What the console's tests share: the whole content of a database file as
// text (its schema and every row), to show that an operation changed it or
// left it alone, and the screenshots a reviewer looks at.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <string>

namespace corvane::test {

inline std::string DatabaseDump(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string dump;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "(cannot open " + file.string() + ")";
  }
  auto collect = [](void* out, int columns, char** values, char** names) {
    auto& text = *static_cast<std::string*>(out);
    for (int i = 0; i < columns; ++i) {
      text += names[i];
      text += '=';
      text += values[i] != nullptr ? values[i] : "<Null>";
      text += i + 1 < columns ? ", " : "\n";
    }
    return 0;
  };
  sqlite3_exec(db, "SELECT name, sql FROM sqlite_master ORDER BY name", collect, &dump, nullptr);
  for (const char* table : {"Settings_General", "Event_Log", "Event_Filter"}) {
    dump += std::string("-- ") + table + "\n";
    sqlite3_exec(db, (std::string("SELECT * FROM ") + table + " ORDER BY rowid").c_str(), collect, &dump,
                 nullptr);
  }
  sqlite3_close(db);
  return dump;
}

// Writes `widget` as it looks now to <build>/screenshots/<name>.png.
inline void SaveScreenshot(QWidget* widget, const std::string& name) {
  const std::filesystem::path folder = CORVANE_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  const auto file = folder / (name + ".png");
  EXPECT_TRUE(widget->grab().save(QString::fromStdString(file.string()))) << file;
}

}  // namespace corvane::test
