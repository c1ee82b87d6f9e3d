// Informix as the model of the scripted bed (vyr/testing/sql_model.h) sees it: the
// statement forms the Informix build writes read as SQLite's (names qualified with
// their database, db:owner.table and db:"owner".table; the one-row table of the system
// database; SELECT FIRST n; MOD, USER and TODAY), names folded to lower case as Informix
// folds unquoted ones, and the catalogue tables of the database the build reads
// (systables, syscolumns, systabauth) kept over the model's own tables. The rights a
// GRANT gives and a REVOKE takes are the model's grants (vyr/testing/sql_model_grants.h),
// read through systabauth.
#pragma once

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "vyr/testing/sql_model.h"
#include "vyr/testing/sql_model_grants.h"

namespace ifxbed {

// The users whose tables the model keeps, each in a schema of its name.
inline const std::vector<std::string>& user_schemas() {
  static const std::vector<std::string> users = {"editor1", "editor2"};
  return users;
}

// systables over the model's schemas: each table (T) and view (V) of the engine's and
// the users' schemas, owner and name as Informix keeps them (lower case), numbered in the
// order the model made them (tabid from 100, as a database's own tables are).
inline std::string systables_view() {
  std::string rows;
  std::vector<std::string> schemas = {"vyr"};
  schemas.insert(schemas.end(), user_schemas().begin(), user_schemas().end());
  for (const std::string& schema : schemas)
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT '" + schema +
            "' AS owner, lower(name) AS tabname, CASE type WHEN 'view' THEN 'V' ELSE 'T' END AS tabtype, rowid AS "
            "seq FROM " +
            schema + ".sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_ifx_systables AS SELECT owner, tabname, tabtype, 99 + row_number() OVER (ORDER BY "
         "owner, seq) AS tabid FROM (" +
         rows + ")";
}

// systabauth over the model's grants: a row a table and grantee, tabauth its eight
// letters (select, update, insert, delete, index, alter, references, under: the letter
// upper case when grantable, '-' when not held), the owner's row of each user's table
// holding every right grantably.
inline std::string systabauth_view() {
  auto letter = [](const char* right, const char* held) {
    return std::string("CASE MAX(CASE WHEN privilege = '") + right +
           "' THEN 1 + grantable ELSE 0 END) WHEN 2 THEN upper('" + held + "') WHEN 1 THEN '" + held +
           "' ELSE '-' END";
  };
  std::string owners;
  for (const std::string& schema : user_schemas())
    owners += " UNION ALL SELECT '" + schema + "', '" + schema + "', lower(name), 'SUIDXAR-' FROM " + schema +
              ".sqlite_master WHERE type = 'table' AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_ifx_systabauth_rows AS SELECT lower(schema_name_) AS grantor, lower(grantee) AS "
         "grantee, lower(schema_name_) AS owner, lower(table_name) AS tabname, " +
         letter("SELECT", "s") + " || " + letter("UPDATE", "u") + " || '-' || " + letter("INSERT", "i") + " || " +
         letter("DELETE", "d") + " || " + letter("INDEX", "x") + " || " + letter("ALTER", "a") + " || " +
         letter("REFERENCES", "r") +
         " AS tabauth FROM vyr_model_grants GROUP BY schema_name_, table_name, grantee" + owners;
}

// The engine's tables the cases' requests read, in the forms the Informix build makes
// them (its system tables and shared-state tables), with the rows a fresh installation
// leaves: a change stamp of each stamped catalogue table. The server's start-up and end,
// which the bed scripts, read and write the others.
inline std::vector<std::string> engine_tables() {
  std::vector<std::string> made = {
      "CREATE TABLE vyr:vyr.tables_modified (table_name VARCHAR(32) NOT NULL, time_last_modified DATETIME YEAR TO "
      "SECOND NOT NULL, PRIMARY KEY (table_name) CONSTRAINT tables_modified_pk)",
      "CREATE TABLE vyr:vyr.table_registry (registration_id INTEGER NOT NULL, database_name VARCHAR(32) NOT NULL, "
      "owner VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, rowid_column VARCHAR(32), description "
      "VARCHAR(65), object_flags INTEGER NOT NULL, registration_date INTEGER NOT NULL, config_keyword VARCHAR(32), "
      "minimum_id BIGINT, imv_view_name VARCHAR(128), PRIMARY KEY (registration_id) CONSTRAINT registry_pk, UNIQUE "
      "(database_name,table_name,owner) CONSTRAINT registry_uk2)",
  };
  for (const char* stamped :
       {"layers", "table_registry", "vyr_xml_columns", "raster_columns", "historical_archives", "vyr_archives"})
    made.push_back(std::string("INSERT INTO vyr:vyr.tables_modified VALUES ('") + stamped + "',CURRENT)");
  return made;
}

// A table named without its owner belongs to the session's user.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> owned_create() {
  return {R"(^\s*CREATE\s+TABLE\s+\w+\s*\([\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
            static const std::regex head(R"(^(\s*CREATE\s+TABLE\s+)(\w+\s*\())", std::regex::icase);
            const std::string owned = std::regex_replace(text, head, "$1" + vyr::testing::lower_text(m.user()) + ".$2",
                                                         std::regex_constants::format_first_only);
            return m.answer(m.rewritten(owned), v, true);
          }};
}

inline vyr::testing::SqlDialect build_dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "Informix";
  d.schemas = {"vyr", "editor1", "editor2"};
  // Unquoted names fold to lower case, and the driver describes them so.
  d.names_upper = false;
  d.expression_types = true;
  d.integer_type = "INTEGER";
  d.text_type = "VARCHAR(64)";
  d.bytes_type = "BYTE";
  d.types = {{"SERIAL", 4}, {"SERIAL8", -5}, {"INT8", -5}, {"LVARCHAR", 12}, {"BYTE", -4}, {"TEXT", -1},
             {"DATETIME", 93}};
  // A missing table is -206, a missing column -217, a table made twice -310, a
  // duplicate key -268, a NULL where none may go -391.
  d.natives = {{"42S02", -206}, {"42S22", -217}, {"42S01", -310}, {"23000", -268}};
  d.seed = {vyr::testing::model_grants_table(), systables_view(), systabauth_view()};
  for (std::string& made : engine_tables()) d.seed.push_back(std::move(made));
  d.procedures = {owned_create()};
  d.rewrites = {
      // An object named with its database (vyr:vyr.layers, vyr:"editor1".towns): the
      // model has one database.
      {R"(\b\w+:(?=("?)\w+\1\.))", ""},
      // The system database's one-row table.
      {R"(\bsysmaster:informix\.sysdual\b)", "(SELECT 1 AS dummy)"},
      {R"(\binformix\.systables\b)", "vyr_ifx_systables"},
      {R"(\binformix\.systabauth\b)", "vyr_ifx_systabauth_rows"},
      {R"(^(\s*SELECT\s+)FIRST\s+(\d+)\s+([\s\S]*)$)", "$1$3 LIMIT $2"},
      // A constraint's name follows it; a time's fields are named; the clock is CURRENT.
      {R"((\b(?:PRIMARY\s+KEY|UNIQUE|FOREIGN\s+KEY)\s*\([^()]*\)(?:\s+REFERENCES\s+[\w.:]+\s*\([^()]*\))?)\s+CONSTRAINT\s+\w+)",
       "$1"},
      {R"(\bDATETIME\s+YEAR\s+TO\s+(?:SECOND|FRACTION(?:\s*\(\s*\d\s*\))?)\b)", "DATETIME"},
      {R"(\bDEFAULT\s+CURRENT\s+YEAR\s+TO\s+SECOND\b)", "DEFAULT CURRENT_TIMESTAMP"},
      {R"(\bCURRENT(?:\s+YEAR\s+TO\s+(?:SECOND|FRACTION(?:\s*\(\s*\d\s*\))?))?\b(?!_))",
       "vyr_timestamp(datetime('now', 'localtime'))"},
      // The bed's plain SQL names PostgreSQL's types: Informix's in their place.
      {R"(\bbytea\b)", "BYTE"},
      {R"(\bSERIAL8?\s*(?:\(\s*\d+\s*\))?)", "INTEGER"},
      {R"(\bINT8\b)", "BIGINT"},
      {R"(\bLVARCHAR\b)", "VARCHAR"},
      {R"(\bMOD\s*\(\s*([^,()]+?)\s*,\s*([^,()]+?)\s*\))", "(($1) % ($2))"},
      {R"(\bRTRIM\s*\(\s*USER\s*\))", "vyr_current_user()"},
      {R"(\bUSER\b(?!\s*\())", "vyr_current_user()"},
  };
  for (auto& grant : vyr::testing::grant_rewrites()) d.rewrites.push_back(std::move(grant));
  // A session's lock mode and isolation, and rights on the database, change nothing the
  // model checks.
  d.session_settings = {R"(SET\s+LOCK\s+MODE\s+TO\s+(?:NOT\s+)?WAIT(?:\s+\d+)?\s*)",
                        R"(SET\s+ISOLATION\s+TO\s+[\w\s]+)", R"((GRANT|REVOKE) (?![\s\S]*\sON\s)[\s\S]*)"};
  return d;
}

// Built once a program; each bed takes a copy.
inline vyr::testing::SqlDialect dialect() {
  static const vyr::testing::SqlDialect built = build_dialect();
  return built;
}

}  // namespace ifxbed
