// A table's definition as the model keeps it (its CREATE TABLE text in its schema's
// catalogue), read and rewritten in place: SQLite changes no column's declaration, so a
// DBMS's column change is the table's text with the column declared anew, its rows kept
// as SQLite stores them (by value).
#pragma once

#include <sqlite3.h>

#include <string>

#include "vyr/testing/sql_model.h"

namespace vyr::testing {

// The CREATE TABLE text of schema.table (the name compared without case), "" for none.
inline std::string model_table_definition(SqlModel& m, const std::string& schema, const std::string& table) {
  std::string definition;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(m.db(),
                         ("SELECT sql FROM " + schema + ".sqlite_master WHERE type = 'table' AND name = ?1 COLLATE "
                                                        "NOCASE")
                             .c_str(),
                         -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      definition = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  return definition;
}

// schema.table's definition replaced by `changed`: "" or why SQLite would not.
inline std::string model_redefine_table(SqlModel& m, const std::string& schema, const std::string& table,
                                        const std::string& changed) {
  sqlite3* db = m.db();
  std::string why;
  int version = 0;
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, ("PRAGMA " + schema + ".schema_version").c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  auto exec = [&](const std::string& sql) {
    char* e = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &e) != SQLITE_OK && why.empty()) why = e ? e : "failed";
    sqlite3_free(e);
  };
  int defensive = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
  exec("PRAGMA writable_schema = ON");
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           ("UPDATE " + schema + ".sqlite_master SET sql = ?2 WHERE type = 'table' AND name = ?1 "
                                                 "COLLATE NOCASE")
                               .c_str(),
                           -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, changed.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE && why.empty()) why = sqlite3_errmsg(db);
    } else if (why.empty()) {
      why = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
  }
  // The new schema version makes every connection read the definition afresh.
  exec("PRAGMA " + schema + ".schema_version = " + std::to_string(version + 1));
  exec("PRAGMA writable_schema = OFF");
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, defensive, nullptr);
  return why;
}

// A renamed table's grants under its new name, as the DBMS keeps a table's rights with
// it; a definition the model never undoes, so neither is this.
inline vyr::odbc::ScriptedAnswer model_grants_follow_rename(SqlModel& m, const std::string& schema,
                                                            const std::string& from, const std::string& to) {
  std::vector<vyr::odbc::ScriptedValue> names(3);
  for (auto& n : names) n.c_type = SQL_C_CHAR;
  names[0].bytes = schema, names[1].bytes = from, names[2].bytes = to;
  vyr::odbc::ScriptedAnswer moved;
  m.untracked([&] {
    moved = m.answer("UPDATE vyr_model_grants SET table_name = ?3 WHERE schema_name_ = ?1 AND table_name = ?2", names,
                     false);
  });
  return moved;
}

}  // namespace vyr::testing
