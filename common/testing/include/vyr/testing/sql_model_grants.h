// The rights on users' tables as a scripted bed's model of its DBMS keeps them
// (vyr/testing/sql_model.h): the GRANT and REVOKE statements of a DBMS whose forms read
// alike (rights ON a list of names TO or FROM a list of grantees) kept as rows of one
// table, which the dialect's catalogue views read, and the bed's question whether a user
// holds a right.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vyr::testing {

// The table the grants are kept in: one row an object, grantee and right.
inline std::string model_grants_table() {
  return "CREATE TEMP TABLE vyr_model_grants (schema_name_ VARCHAR(128) COLLATE NOCASE, table_name VARCHAR(128) "
         "COLLATE NOCASE, grantee VARCHAR(128) COLLATE NOCASE, privilege VARCHAR(32) COLLATE NOCASE, grantable INT)";
}

// The grants of the database: a GRANT or REVOKE of rights on objects (ON a list of
// names of one or two parts, bracketed or not; a bare name is the session's user's) is
// kept as rows of vyr_model_grants, one an object, grantee and right, ALL being the
// four. A form without ON (a right on the database) changes nothing the model checks.
inline std::string grant_object_sql(const std::string& n, bool schema) {
  return schema ? "(CASE WHEN instr(" + n + ", '.') > 0 THEN substr(" + n + ", 1, instr(" + n + ", '.') - 1) ELSE "
                  "vyr_current_user() END)"
                : "(CASE WHEN instr(" + n + ", '.') > 0 THEN substr(" + n + ", instr(" + n + ", '.') + 1) ELSE " + n +
                      " END)";
}
inline std::vector<std::pair<std::string, std::string>> grant_rewrites() {
  // The rights, objects and grantees of the statement as JSON lists of words.
  const std::string rights = "'[\"' || replace(replace(replace(replace(upper('$R'), ' ', ''), 'ALLPRIVILEGES', 'ALL'), "
                             "'ALL', 'SELECT,INSERT,UPDATE,DELETE'), ',', '\",\"') || '\"]'";
  auto names = [](const std::string& list) {
    return "'[\"' || replace(lower(replace(replace(replace(replace('" + list + "', '[', ''), ']', ''), '\"', ''), ' ', "
           "'')), ',', '\",\"') || '\"]'";
  };
  auto with = [](std::string text, const std::string& r, const std::string& o, const std::string& g) {
    for (auto [from, to] : {std::pair<std::string, std::string>{"$R", r}, {"$O", o}, {"$G", g}})
      for (size_t i = 0; (i = text.find(from, i)) != std::string::npos; i += to.size()) text.replace(i, from.size(), to);
    return text;
  };
  auto grant = [&](const char* option) {
    return "INSERT INTO vyr_model_grants SELECT " + grant_object_sql("o.value", true) + ", " +
           grant_object_sql("o.value", false) + ", g.value, p.value, " + option + " FROM json_each(" + rights +
           ") p, json_each(" + names("$O") + ") o, json_each(" + names("$G") + ") g WHERE p.value <> ''";
  };
  const std::string where = "EXISTS (SELECT 1 FROM json_each(" + names("$O") + ") o WHERE schema_name_ = " +
                            grant_object_sql("o.value", true) + " AND table_name = " +
                            grant_object_sql("o.value", false) + ") AND grantee IN (SELECT value FROM json_each(" +
                            names("$G") + ")) AND privilege IN (SELECT value FROM json_each(" + rights + "))";
  const std::string objects = R"((?:OBJECT::)?([\w.\[\]",\s]+?))", list = R"(([\w\s,\[\]"]+?))";
  return {
      {R"(^\s*GRANT\s+([\w\s,]+?)\s+ON\s+)" + objects + R"(\s+TO\s+)" + list + R"(\s+WITH\s+GRANT\s+OPTION\s*$)",
       with(grant("1"), "$1", "$2", "$3")},
      {R"(^\s*GRANT\s+([\w\s,]+?)\s+ON\s+)" + objects + R"(\s+TO\s+)" + list + R"(\s*$)",
       with(grant("0"), "$1", "$2", "$3")},
      {R"(^\s*REVOKE\s+GRANT\s+OPTION\s+FOR\s+([\w\s,]+?)\s+ON\s+)" + objects + R"(\s+FROM\s+)" + list +
           R"((?:\s+CASCADE)?\s*$)",
       with("UPDATE vyr_model_grants SET grantable = 0 WHERE " + where, "$1", "$2", "$3")},
      {R"(^\s*REVOKE\s+([\w\s,]+?)\s+ON\s+)" + objects + R"(\s+FROM\s+)" + list + R"((?:\s+CASCADE)?\s*$)",
       with("DELETE FROM vyr_model_grants WHERE " + where, "$1", "$2", "$3")},
  };
}

// The model's SQL answering whether `user` holds `right` on "schema.table" ("SELECT",
// "UPDATE", ... ending in " WITH GRANT OPTION" for a grantable one): 'true' or 'false'.
// The owner (the user of the table's schema) holds every right.
inline std::string model_table_right_sql(const std::string& user, const std::string& table, const std::string& right) {
  const size_t dot = table.find('.');
  const std::string option = " WITH GRANT OPTION";
  const bool grantable =
      right.size() > option.size() && right.compare(right.size() - option.size(), option.size(), option) == 0;
  const std::string plain = grantable ? right.substr(0, right.size() - option.size()) : right;
  return "SELECT CASE WHEN lower('" + table.substr(0, dot) + "') = lower('" + user +
         "') OR EXISTS (SELECT 1 FROM vyr_model_grants WHERE schema_name_ = '" + table.substr(0, dot) +
         "' AND table_name = '" + table.substr(dot + 1) + "' AND privilege = '" + plain + "' AND grantee IN ('" +
         user + "', 'public')" + (grantable ? " AND grantable = 1" : "") + ") THEN 'true' ELSE 'false' END";
}

}  // namespace vyr::testing
