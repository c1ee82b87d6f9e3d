// The identity and user of an open on the Altibase beds of the shared suites.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "../ab_scripted_client.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/sql_model.h"

namespace abbed {

inline std::vector<std::pair<int, std::string>> session_infos() {
  return {{17, "ALTIBASE"}, {18, "6.3.1.0.10"}};  // SQL_DBMS_NAME, SQL_DBMS_VER
}

inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  for (const auto& [type, value] : session_infos()) odbc.info(type, value.c_str());
  odbc.expect("SELECT USER_NAME() FROM DUAL");
  odbc.row({user});
}

// Altibase's geometry values from WKB and back, written here from the value's layout
// alone (not with the build's kit): type (16 bits), byte order (1), a flag byte, the
// total size (32 bits), the bounding rectangle (four doubles), then the body: a point's x
// and y; a line string's point count and points; a polygon's ring count and rings; a
// multi kind's member count and whole member values. Counts take 8 bytes. Little-endian
// WKB of two dimensions only.
namespace codec {

struct Reader {
  const std::string& in;
  size_t at = 0;
  bool ok = true;
  template <class T>
  T take() {
    T v{};
    if (at + sizeof v > in.size()) {
      ok = false;
      return v;
    }
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return v;
  }
};

template <class T>
void put(std::string* out, T v) {
  out->append(reinterpret_cast<const char*>(&v), sizeof v);
}

struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

// Points of a line or ring in WKB (count then x, y), into the value's body.
inline bool points(Reader& r, std::string* body, Box* box) {
  const uint32_t n = r.take<uint32_t>();
  put<uint64_t>(body, n);
  for (uint32_t i = 0; i < n && r.ok; ++i) {
    const double x = r.take<double>(), y = r.take<double>();
    put(body, x), put(body, y);
    box->add(x, y);
  }
  return r.ok;
}

inline std::string value(uint16_t type, const std::string& body, const Box& b) {
  std::string out;
  put(&out, type);
  out += '\1';
  out += '\1';
  put<uint32_t>(&out, uint32_t(40 + body.size()));
  put(&out, b.x0), put(&out, b.y0), put(&out, b.x1), put(&out, b.y1);
  return out + body;
}

inline std::string from_wkb_at(Reader& r) {
  if (r.take<uint8_t>() != 1) return "";
  const uint32_t t = r.take<uint32_t>();
  std::string body;
  Box box;
  switch (t) {
    case 1: {
      const double x = r.take<double>(), y = r.take<double>();
      put(&body, x), put(&body, y);
      box.add(x, y);
      return r.ok ? value(2001, body, box) : "";
    }
    case 2: return points(r, &body, &box) ? value(2003, body, box) : "";
    case 3: {
      const uint32_t rings = r.take<uint32_t>();
      put<uint64_t>(&body, rings);
      for (uint32_t i = 0; i < rings; ++i)
        if (!points(r, &body, &box)) return "";
      return value(2005, body, box);
    }
    case 4: case 5: case 6: {
      const uint32_t n = r.take<uint32_t>();
      put<uint64_t>(&body, n);
      for (uint32_t i = 0; i < n; ++i) {
        const std::string member = from_wkb_at(r);
        if (member.empty()) return "";
        double b[4];
        std::memcpy(b, member.data() + 8, sizeof b);
        box.add(b[0], b[1]), box.add(b[2], b[3]);
        body += member;
      }
      return value(uint16_t(t == 4 ? 2011 : t == 5 ? 2013 : 2015), body, box);
    }
    default: return "";
  }
}

inline std::string from_wkb(const std::string& wkb) {
  Reader r{wkb};
  return from_wkb_at(r);
}

inline bool wkb_points(Reader& r, std::string* out) {
  const uint64_t n = r.take<uint64_t>();
  put<uint32_t>(out, uint32_t(n));
  for (uint64_t i = 0; i < n && r.ok; ++i) put(out, r.take<double>()), put(out, r.take<double>());
  return r.ok;
}

inline std::string to_wkb_at(Reader& r) {
  const size_t start = r.at;
  const uint16_t type = r.take<uint16_t>();
  if (r.take<uint8_t>() != 1) return "";
  r.take<uint8_t>();
  const uint32_t size = r.take<uint32_t>();
  r.at = start + 40;
  if (!r.ok || start + size > r.in.size()) return "";
  std::string out(1, '\1');
  switch (type) {
    case 2001: put<uint32_t>(&out, 1), put(&out, r.take<double>()), put(&out, r.take<double>()); break;
    case 2003: put<uint32_t>(&out, 2), wkb_points(r, &out); break;
    case 2005: {
      put<uint32_t>(&out, 3);
      const uint64_t rings = r.take<uint64_t>();
      put<uint32_t>(&out, uint32_t(rings));
      for (uint64_t i = 0; i < rings && r.ok; ++i) wkb_points(r, &out);
      break;
    }
    case 2011: case 2013: case 2015: {
      put<uint32_t>(&out, type == 2011 ? 4 : type == 2013 ? 5 : 6);
      const uint64_t n = r.take<uint64_t>();
      put<uint32_t>(&out, uint32_t(n));
      for (uint64_t i = 0; i < n && r.ok; ++i) {
        const std::string member = to_wkb_at(r);
        if (member.empty()) return "";
        out += member;
      }
      break;
    }
    default: return "";
  }
  r.at = start + size;
  return r.ok ? out : "";
}

// "" for bytes that are no Altibase value (WKB, say).
inline std::string to_wkb(const std::string& v) {
  if (v.size() < 40 || v[2] != 1) return "";
  Reader r{v};
  return to_wkb_at(r);
}

}  // namespace codec

// The bed's users (each with its schema on the model) and their ids in the dictionary.
inline const std::vector<std::pair<std::string, int>>& users() {
  static const std::vector<std::pair<std::string, int>> u = {{"vyr", 1}, {"editor1", 2}, {"editor2", 3}};
  return u;
}

// The dictionary tables the build reads, as views over the tables the model holds in
// the users' schemas (the model's own, named vyr_model_..., left out). Names are upper
// case, as Altibase folds unquoted ones. A table's id is its place in its schema's
// catalogue under a block of its user's, so it stays while other tables come and go; a
// column's id and an index's are made of their table's. A column's type number matters
// for the geometry type (10003) only. Each index of the table is an index here (the
// model makes no key SQLite keeps as the row id, so every key has its index); the
// primary key is the table's one constraint (type 3).
inline std::vector<std::string> dictionary_views() {
  std::string tables;
  for (const auto& [user, id] : users())
    tables += std::string(tables.empty() ? "" : " UNION ALL ") + "SELECT " + std::to_string(id) +
              " * 100000 + m.rowid AS table_id, " + std::to_string(id) +
              " AS user_id, upper(m.name) AS table_name, CASE m.type WHEN 'view' THEN 'V' ELSE 'T' END AS "
              "table_type, '" + user + "' AS schema_, m.name AS name_ FROM " + user +
              ".sqlite_master m WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\' "
              "AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
  std::string type = "CASE";
  for (const auto& [name, number] : std::vector<std::pair<const char*, int>>{
           {"GEOMETRY", 10003}, {"BIGINT", -5}, {"SMALLINT", 5}, {"INT", 4}, {"NVARCHAR", -9}, {"VARCHAR", 12},
           {"CHAR", 1}, {"NUMERIC", 2}, {"DOUBLE", 8}, {"REAL", 7}, {"DATE", 9}, {"BLOB", 30}, {"CLOB", 40}})
    type += std::string(" WHEN upper(c.type) LIKE '") + name + "%' THEN " + std::to_string(number);
  type += " ELSE 12 END";
  return {
      "CREATE TEMP VIEW vyr_ab_sys_tables_ AS " + tables,
      "CREATE TEMP VIEW vyr_ab_sys_columns_ AS SELECT t.table_id * 1000 + c.cid + 1 AS column_id, t.table_id, "
      "t.user_id, upper(c.name) AS column_name, c.cid + 1 AS column_order, " + type +
      " AS data_type, c.dflt_value AS default_val, CASE c.\"notnull\" WHEN 1 THEN 'F' ELSE 'T' END AS is_nullable "
      "FROM vyr_ab_sys_tables_ t, pragma_table_info(t.name_, t.schema_) c",
      "CREATE TEMP VIEW vyr_ab_sys_indices_ AS SELECT t.table_id * 100 + l.seq AS index_id, t.table_id, t.user_id, "
      "upper(l.name) AS index_name, CASE l.\"unique\" WHEN 1 THEN 'T' ELSE 'F' END AS is_unique, (SELECT count(*) FROM "
      "pragma_index_info(l.name, t.schema_)) AS column_cnt, l.origin AS origin_ FROM vyr_ab_sys_tables_ t, "
      "pragma_index_list(t.name_, t.schema_) l",
      "CREATE TEMP VIEW vyr_ab_sys_index_columns_ AS SELECT t.table_id * 100 + l.seq AS index_id, "
      "t.table_id * 1000 + x.cid + 1 AS column_id, x.seqno AS index_col_order, CASE x.\"desc\" WHEN 1 THEN 'D' ELSE "
      "'A' END AS sort_order FROM vyr_ab_sys_tables_ t, pragma_index_list(t.name_, t.schema_) l, "
      "pragma_index_xinfo(l.name, t.schema_) x WHERE x.key = 1",
      "CREATE TEMP VIEW vyr_ab_sys_constraints_ AS SELECT '__SYS_CON_PRIMARY_ID_' || i.table_id AS constraint_name, "
      "i.table_id, i.user_id, i.index_id, 3 AS constraint_type FROM vyr_ab_sys_indices_ i WHERE i.origin_ = 'pk'",
  };
}

// Altibase's sequences, kept in a table of the model in their owner's schema (where the
// owner's triggers read them): CREATE SEQUENCE with a start and an increment (-62 when
// the name is taken), NEXTVAL as one row of DUAL, DROP SEQUENCE (-37 for a name that is
// none). A value NEXTVAL drew stays drawn whatever becomes of the transaction; one a
// trigger draws for a row goes with the row. A sequence with a maximum or cycling is
// not the model's.
namespace sequences {

using vyr::odbc::ScriptedAnswer;
using Values = std::vector<vyr::odbc::ScriptedValue>;

inline ScriptedAnswer refused(const std::string& sqlstate, const std::string& message) {
  ScriptedAnswer a;
  a.known = true, a.fails = true, a.sqlstate = sqlstate, a.message = message;
  return a;
}
inline std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Whether schema `owner` holds sequence `name`; false too when the model could not read
// it, its answer in `a` then.
inline bool held(vyr::testing::SqlModel& m, const std::string& owner, const std::string& name, ScriptedAnswer* a) {
  m.untracked(
      [&] { *a = m.answer("SELECT count(*) FROM " + owner + ".vyr_model_sequences WHERE name = '" + name + "'", {}); });
  return a->known && !a->fails && !a->rows.empty() && a->rows[0][0] != "0";
}

inline std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> procedures() {
  auto made = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex parts(
        R"(^\s*CREATE\s+SEQUENCE\s+(\w+)\.(\w+)\s+INCREMENT\s+BY\s+(-?\d+)\s+START\s+WITH\s+(\d+))", std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, parts);
    const std::string owner = g[1].str(), name = upper(g[2].str());
    ScriptedAnswer a;
    if (held(m, owner, name, &a)) return refused("42S01", "Duplicate object name " + name);
    if (!a.known || a.fails) return a;
    m.untracked([&] {
      a = m.answer("INSERT INTO " + owner + ".vyr_model_sequences VALUES ('" + name + "', " + g[4].str() + ", " +
                       g[3].str() + ")",
                   {});
    });
    return a;
  };
  auto next = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex parts(R"(^\s*SELECT\s+(\w+)\.(\w+)\.NEXTVAL)", std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, parts);
    const std::string owner = g[1].str(), name = upper(g[2].str());
    ScriptedAnswer a;
    if (!held(m, owner, name, &a)) return a.known && !a.fails ? refused("42S02", "Sequence not found " + name) : a;
    m.untracked([&] {
      a = m.answer("UPDATE " + owner + ".vyr_model_sequences SET next = next + step WHERE name = '" + name +
                       "' RETURNING next - step",
                   {});
    });
    a.columns = {{"NEXTVAL", -5, 19, 0, false, ""}};
    return a;
  };
  auto dropped = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex parts(R"(^\s*DROP\s+SEQUENCE\s+(\w+)\.(\w+))", std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, parts);
    const std::string owner = g[1].str(), name = upper(g[2].str());
    ScriptedAnswer a;
    if (!held(m, owner, name, &a)) return a.known && !a.fails ? refused("42S02", "Sequence not found " + name) : a;
    m.untracked([&] { a = m.answer("DELETE FROM " + owner + ".vyr_model_sequences WHERE name = '" + name + "'", {}); });
    return a;
  };
  return {{R"(^\s*CREATE\s+SEQUENCE\s+\w+\.\w+\s+INCREMENT\s+BY\s+-?\d+\s+START\s+WITH\s+\d+\s+)"
           R"((?:CACHE\s+\d+\s*)?$)",
           made},
          {R"(^\s*SELECT\s+\w+\.\w+\.NEXTVAL\s+FROM\s+dual\s*$)", next},
          {R"(^\s*DROP\s+SEQUENCE\s+\w+\.\w+\s*$)", dropped}};
}

}  // namespace sequences

// The BEFORE INSERT trigger the build makes of an autoincrement column, as what it does:
// a row that brings no value for the column takes the sequence's next one. SQLite's
// trigger sets no value of the row, so it inserts the row itself with that value and
// leaves the one sent (the column is NOT NULL, which the row sent does not meet). The
// row is written with the columns the table has when the trigger is made. The sequence
// must be the table owner's. ALTER TRIGGER disables, enables or compiles it (a disabled
// trigger leaves the row as sent, which its NOT NULL column refuses); DROP TRIGGER drops
// it. Either of a trigger that is none: -37.
namespace triggers {

using vyr::odbc::ScriptedAnswer;
using Values = std::vector<vyr::odbc::ScriptedValue>;

// The model's name of trigger `name` of schema `owner` ("" for none: a refusal in `a`
// then, or the model's failure).
inline std::string named(vyr::testing::SqlModel& m, const std::string& owner, const std::string& name,
                         ScriptedAnswer* a) {
  m.untracked([&] {
    *a = m.answer("SELECT name FROM " + owner + ".sqlite_master WHERE type = 'trigger' AND name = '" + name +
                      "' COLLATE NOCASE",
                  {});
  });
  if (!a->known || a->fails) return "";
  if (a->rows.empty()) {
    *a = sequences::refused("42S02", "Trigger not found " + sequences::upper(name));
    return "";
  }
  return a->rows[0][0];
}

inline std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> procedures() {
  auto made = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex parts(
        R"(^\s*CREATE\s+TRIGGER\s+(\w+)\.(\w+)\s+BEFORE\s+INSERT\s+ON\s+(\w+)\.(\w+)\s+REFERENCING\s+NEW\s+ROW\s+)"
        R"((\w+)\s+FOR\s+EACH\s+ROW\s+AS\s+BEGIN\s+IF\s+\w+\.(\w+)\s+IS\s+NULL\s+THEN\s+SELECT\s+(\w+)\.(\w+)\.)"
        R"(NEXTVAL\s+INTO)",
        std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, parts);
    const std::string owner = g[3].str(), table = g[4].str(), column = g[6].str(),
                      trigger = sequences::upper(g[2].str()), sequence = sequences::upper(g[8].str());
    ScriptedAnswer a;
    const std::string schema = sequences::upper(owner);
    if (sequences::upper(g[1].str()) != schema || sequences::upper(g[7].str()) != schema) {
      a.why = "the model keeps a trigger and its sequence in the table owner's schema only";
      return a;
    }
    m.untracked([&] { a = m.answer("SELECT name FROM pragma_table_info('" + table + "', '" + owner + "')", {}); });
    if (!a.known || a.fails) return a;
    if (a.rows.empty()) return sequences::refused("42S02", "Table not found " + sequences::upper(table));
    std::string names, values;
    bool found = false;
    for (const auto& row : a.rows) {
      const bool numbered = sequences::upper(row[0]) == sequences::upper(column);
      found = found || numbered;
      names += (names.empty() ? "" : ", ") + std::string("\"") + row[0] + "\"";
      values += (values.empty() ? "" : ", ") + (numbered ? std::string("next - step") : "NEW.\"" + row[0] + "\"");
    }
    if (!found) return sequences::refused("42S22", "Column not found " + sequences::upper(column));
    const std::string which = " FROM vyr_model_sequences WHERE name = '" + sequence + "'";
    const std::string body = "SELECT RAISE(ABORT, 'Sequence not found " + sequence + "') WHERE NOT EXISTS (SELECT 1" +
                             which + "); UPDATE vyr_model_sequences SET next = next + step WHERE name = '" + sequence +
                             "'; INSERT INTO \"" + table + "\" (" + names + ") SELECT " + values + which +
                             "; SELECT RAISE(IGNORE);";
    m.untracked([&] {
      a = m.answer("CREATE TRIGGER " + owner + "." + trigger + " BEFORE INSERT ON \"" + table +
                       "\" FOR EACH ROW WHEN NEW.\"" + column + "\" IS NULL AND NOT EXISTS (SELECT 1 FROM "
                       "vyr_model_triggers_off WHERE name = '" + trigger + "') BEGIN " + body + " END",
                   {});
    });
    return a;
  };
  auto altered = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex parts(R"(^\s*ALTER\s+TRIGGER\s+(\w+)\.(\w+)\s+(\w+))", std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, parts);
    const std::string owner = g[1].str(), how = sequences::upper(g[3].str());
    ScriptedAnswer a;
    const std::string name = named(m, owner, g[2].str(), &a);
    if (name.empty() || how == "COMPILE") return a;
    const std::string off = owner + ".vyr_model_triggers_off";
    m.untracked([&] {
      a = m.answer(how == "DISABLE" ? "INSERT OR IGNORE INTO " + off + " VALUES ('" + sequences::upper(name) + "')"
                                    : "DELETE FROM " + off + " WHERE name = '" + sequences::upper(name) + "'",
                   {});
    });
    return a;
  };
  auto dropped = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex parts(R"(^\s*DROP\s+TRIGGER\s+(\w+)\.(\w+))", std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, parts);
    const std::string owner = g[1].str();
    ScriptedAnswer a;
    const std::string name = named(m, owner, g[2].str(), &a);
    if (name.empty()) return a;
    m.untracked([&] {
      a = m.answer("DROP TRIGGER " + owner + ".\"" + name + "\"", {});
      if (a.known && !a.fails)
        (void)m.answer("DELETE FROM " + owner + ".vyr_model_triggers_off WHERE name = '" + sequences::upper(name) +
                           "'",
                       {});
    });
    return a;
  };
  return {{R"(^\s*CREATE\s+TRIGGER\s+\w+\.\w+\s+BEFORE\s+INSERT\s+ON\s+\w+\.\w+\s+REFERENCING\s+NEW\s+ROW\s+(\w+)\s+)"
           R"(FOR\s+EACH\s+ROW\s+AS\s+BEGIN\s+IF\s+\1\.(\w+)\s+IS\s+NULL\s+THEN\s+SELECT\s+\w+\.\w+\.NEXTVAL\s+INTO\s+)"
           R"(\1\.\2\s+FROM\s+DUAL\s*;\s*END\s+IF\s*;\s*EXCEPTION\s+WHEN\s+OTHERS\s+THEN\s+RAISE\s*;\s*END\s*;\s*$)",
           made},
          {R"(^\s*ALTER\s+TRIGGER\s+\w+\.\w+\s+(?:DISABLE|ENABLE|COMPILE)\s*$)", altered},
          {R"(^\s*DROP\s+TRIGGER\s+\w+\.\w+\s*$)", dropped}};
}

}  // namespace triggers

// Altibase on the model: its DUAL table, USER_NAME() and SYSTIMESTAMP, and the
// GEOMETRY columns (their functions are the model's under the OGC names), the procedure
// that registers one, and column comments; the dictionary over the model's tables, the
// sequences and the autoincrement columns' triggers.
inline vyr::testing::SqlDialect dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "Altibase";
  d.schemas = {"EDITOR1", "EDITOR2", "VYR", "SYSTEM_"};
  d.seed = vyr::testing::ogc_spatial_catalogue("SYSTEM_");
  // The bed's users, each granted the ANY TABLE rights (the build compares a table's
  // owner with the session's user exactly, and the bed's users are named in lower case;
  // the dictionary's reads compare a name with UPPER(?), so the names compare without case).
  d.seed.push_back("CREATE TABLE SYSTEM_.SYS_USERS_ (user_id INTEGER, user_name VARCHAR(128) COLLATE NOCASE)");
  for (const auto& [user, id] : users())
    d.seed.push_back("INSERT INTO SYSTEM_.SYS_USERS_ VALUES (" + std::to_string(id) + ", '" + user + "')");
  for (const char* s : {"CREATE TABLE SYSTEM_.SYS_GRANT_SYSTEM_ (grantee_id INTEGER, priv_id INTEGER)",
                        "INSERT INTO SYSTEM_.SYS_GRANT_SYSTEM_ SELECT user_id, p FROM SYSTEM_.SYS_USERS_, "
                        "(SELECT 220 AS p UNION SELECT 222 UNION SELECT 224 UNION SELECT 225)"})
    d.seed.push_back(s);
  d.seed.push_back(
      "CREATE TABLE SYSTEM_.SYS_COMMENTS_ (user_name VARCHAR(128), table_name VARCHAR(128), column_name VARCHAR(128), "
      "comments VARCHAR(4000), PRIMARY KEY (user_name, table_name, column_name))");
  // The model's own tables of each user's sequences and disabled triggers.
  for (const auto& [user, id] : users())
    for (const char* kept : {"vyr_model_sequences (name VARCHAR(128) PRIMARY KEY, next INTEGER, step INTEGER)",
                             "vyr_model_triggers_off (name VARCHAR(128) PRIMARY KEY)"})
      d.seed.push_back("CREATE TABLE " + user + "." + kept);
  for (const std::string& v : dictionary_views()) d.seed.push_back(v);
  for (auto& p : sequences::procedures()) d.procedures.push_back(std::move(p));
  for (auto& p : triggers::procedures()) d.procedures.push_back(std::move(p));
  d.procedure_results = {{R"(^\s*SELECT\s+\w+\.\w+\.NEXTVAL\s+FROM\s+dual\s*$)", {{"NEXTVAL", -5, 19, 0, false, ""}}}};
  d.rewrites = {
      {R"(\s+FROM\s+DUAL\b)", ""},
      {R"(\bUSER_NAME\s*\(\s*\))", "vyr_current_user()"},
      {R"(\bUSER_ID\s*\(\s*\))",
       "(SELECT user_id FROM SYSTEM_.SYS_USERS_ WHERE UPPER(user_name) = UPPER(vyr_current_user()))"},
      {R"(\bSYSTIMESTAMP\b)", "CURRENT_TIMESTAMP"},
      // An emptied table, as its rows deleted.
      {R"(^\s*TRUNCATE\s+TABLE\s+([\w.]+)\s*$)", "DELETE FROM $1"},
      // The dictionary's tables over the model's (dictionary_views).
      {R"(\bsystem_\.(sys_tables_|sys_columns_|sys_indices_|sys_index_columns_|sys_constraints_)\b)", "vyr_ab_$1"},
      // The procedure that registers a geometry column, as what it does.
      {R"(^\s*EXECUTE\s+AddGeometryColumns\s*\(UPPER\(\?\),UPPER\(\?\),UPPER\(\?\),\?\)\s*$)",
       "INSERT INTO SYSTEM_.GEOMETRY_COLUMNS (f_table_schema, f_table_name, f_geometry_column, srid, "
       "coord_dimension) VALUES (UPPER(?), UPPER(?), UPPER(?), ?, 2)"},
      // A column's comment, kept in the comments catalogue.
      {R"(^\s*COMMENT\s+ON\s+COLUMN\s+(\w+)\.(\w+)\.(\w+)\s+IS\s+('(?:[^']|'')*')\s*$)",
       "INSERT OR REPLACE INTO SYSTEM_.SYS_COMMENTS_ VALUES (UPPER('$1'), UPPER('$2'), UPPER('$3'), $4)"},
  };
  d.types = {{"GEOMETRY", 10003}};
  d.shape_from_wkb = codec::from_wkb;
  d.shape_to_wkb = codec::to_wkb;
  d.shape_type = "GEOMETRY";
  return d;
}

}  // namespace abbed
