// The users' log-file tables as the scripted Oracle database keeps them: each schema's
// catalogue (VYR_LOGFILES), its shared data table (VYR_LOGFILE_DATA) and its id
// sequence, made by the DDL the back-end sends and read and written only by the forms
// it sends, each one's binds checked. Another user finds none of a schema's tables, as
// Oracle hides a table its user may not read (ORA-942).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_server_scripts.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// Whether a row meets a client's condition of terms joined by AND, each "column IS
// [NOT] NULL" or "column <op> value" (a number or a quoted text; <>, =, <, <=, >, >=),
// parentheses around it or a term; *ok false for any other condition.
inline bool row_meets_condition(const MadeTables::Row& row, std::string where, bool* ok) {
  const auto trim = [](std::string t) {
    for (;;) {
      t.erase(0, t.find_first_not_of(' '));
      t.erase(t.find_last_not_of(' ') + 1);
      if (t.size() < 2 || t.front() != '(' || t.back() != ')') return t;
      // Only a pair that encloses the whole text.
      int depth = 0;
      for (size_t i = 0; i < t.size(); ++i) {
        depth += t[i] == '(' ? 1 : t[i] == ')' ? -1 : 0;
        if (depth == 0 && i + 1 < t.size()) return t;
      }
      t = t.substr(1, t.size() - 2);
    }
  };
  where = trim(where);
  if (where.empty()) return true;
  bool all = true;
  for (size_t at = 0; at <= where.size();) {
    size_t end = where.find(" AND ", at);
    if (end == std::string::npos) end = where.size();
    const std::string term = trim(where.substr(at, end - at));
    at = end + 5;
    static const vyr::testing::TextPattern null_test("([A-Za-z_0-9]+) IS (NOT )?NULL", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern compare("([A-Za-z_0-9]+) (<>|!=|>=|<=|=|<|>) ('[^']*'|-?[0-9]+(?:\\.[0-9]+)?)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(term, m, null_test)) {
      const auto found = row.find(MvRoadModel::upper(m[1]));
      if (found == row.end()) return *ok = false;
      all = all && ((found->second == "<null>") != m[2].matched);
      continue;
    }
    if (!vyr::testing::text_match(term, m, compare)) return *ok = false;
    const auto found = row.find(MvRoadModel::upper(m[1]));
    if (found == row.end()) return *ok = false;
    if (found->second == "<null>") {
      all = false;
      continue;
    }
    const std::string op = m[2], value = m[3];
    int order = 0;
    if (value.front() == '\'') {
      const std::string text = value.substr(1, value.size() - 2);
      order = found->second < text ? -1 : found->second > text ? 1 : 0;
    } else {
      const double a = std::atof(found->second.c_str()), b = std::atof(value.c_str());
      order = a < b ? -1 : a > b ? 1 : 0;
    }
    all = all && ((op == "=" && order == 0) || ((op == "<>" || op == "!=") && order != 0) || (op == "<" && order < 0) ||
                  (op == "<=" && order <= 0) || (op == ">" && order > 0) || (op == ">=" && order >= 0));
  }
  return all;
}

struct LogfileRows {
  MvRoadModel* road = nullptr;
  using Row = std::map<std::string, std::string>;
  struct Schema {
    bool catalogue = false, data = false, sequence = false;
    int64_t next = 1;
    std::set<int> drawn_by;  // sessions whose NEXTVAL gave them a current value
    int64_t current = 0;
    std::vector<Row> logfiles;                        // by column, upper case
    std::vector<std::pair<int64_t, int64_t>> ids;     // (logfile_data_id, vyr_row_id), duplicates kept
  };
  std::map<std::string, Schema> schemas;  // by owner, upper case

  static std::string up(std::string s) { return MvRoadModel::upper(std::move(s)); }
  // A schema's log-file ids as the table "<OWNER>.VYR_LOGFILE_DATA" a read may join.
  static std::map<std::string, VersionedReadModel::Table> data_table(const std::string& owner, const Schema& s) {
    std::map<std::string, VersionedReadModel::Table> out;
    auto& t = out[owner + ".VYR_LOGFILE_DATA"];
    t.columns = {"LOGFILE_DATA_ID", "VYR_ROW_ID"};
    for (const auto& [d, id] : s.ids)
      t.rows.push_back({{"LOGFILE_DATA_ID", std::to_string(d)}, {"VYR_ROW_ID", std::to_string(id)}});
    return out;
  }
  // The schema a statement names, or null when the caller may not see its tables.
  Schema* visible(const std::string& owner, vyr::oci::ScriptedCall* c, bool* refused) {
    *refused = false;
    Schema& s = schemas[up(owner)];
    if (c && road->tree->session_user() != up(owner)) *refused = true;
    return &s;
  }
  static void refuse(vyr::oci::ScriptedCall* c) {
    c->error = 942;
    c->error_message = "ORA-00942: table or view does not exist";
  }
  Row* by(Schema& s, const std::string& column, const std::string& value) {
    for (Row& r : s.logfiles)
      if (r[column] == value) return &r;
    return nullptr;
  }
  static std::vector<std::string> catalogue_row(const Row& r, bool whole) {
    std::vector<std::string> out;
    for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                          "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"}) {
      if (!whole && out.size() == 7) break;
      out.push_back(r.count(c) ? r.at(c) : "<null>");
    }
    return out;
  }
  static std::vector<std::string> catalogue_columns(bool whole) {
    std::vector<std::string> all = {"LOGFILE_NAME NVARCHAR2(256)", "LOGFILE_ID NUMBER(38,0)",
                                    "LOGFILE_DATA_ID NUMBER(38,0)", "REGISTRATION_ID NUMBER(38,0)",
                                    "FLAGS NUMBER(38,0)", "SESSION_TAG NUMBER(38,0)", "COLUMN_NAME NVARCHAR2(32)",
                                    "LOGFILE_DATA_DB NVARCHAR2(32)", "LOGFILE_DATA_OWNER NVARCHAR2(32)",
                                    "LOGFILE_DATA_TABLE NVARCHAR2(98)"};
    if (!whole) all.resize(7);
    return all;
  }
  // The ids a data id holds, once each, in order.
  std::vector<int64_t> distinct(const Schema& s, int64_t data_id) const {
    std::set<int64_t> out;
    for (const auto& [d, id] : s.ids)
      if (d == data_id) out.insert(id);
    return {out.begin(), out.end()};
  }

  bool route(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    // A connection's end reads and purges its log files: the tree counts them as it counts
    // its own end statements (the lock and process ones, by connection id, stay its own).
    if (c && road->tree->is_end(sql) && sql.find(":vyr_id") == std::string::npos) road->tree->ends_seen.insert(sql);
    vyr::testing::TextMatch m;
    bool refused = false;
    // The probes of the catalogue and the data table: missing until made.
    static const vyr::testing::TextPattern probe("SELECT logfile_data_id FROM ([A-Z0-9_]+)\\.vyr_logfile(s|_data) ", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, probe)) {
      *cols = {"LOGFILE_DATA_ID NUMBER(38,0)"};
      Schema* s = visible(m[1], c, &refused);
      if (c && (refused || !(m[2] == "s" ? s->catalogue : s->data))) refuse(c);
      return true;
    }
    static const vyr::testing::TextPattern current("SELECT ([A-Z0-9_]+)\\.vyr_logfile_lid_gen\\.currval FROM DUAL", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern next("SELECT ([A-Z0-9_]+)\\.vyr_logfile_lid_gen\\.NEXTVAL FROM DUAL", vyr::testing::TextCase::kept);
    const bool is_next = vyr::testing::text_match(sql, m, next);
    if (is_next || vyr::testing::text_match(sql, m, current)) {
      *cols = {"NEXTVAL NUMBER"};
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->sequence) {
        c->error = 2289;
        c->error_message = "ORA-02289: sequence does not exist";
      } else if (is_next) {
        s->current = s->next++;
        s->drawn_by.insert(c->session);
        c->rows.push_back({std::to_string(s->current)});
      } else if (!s->drawn_by.count(c->session)) {
        c->error = 8002;
        c->error_message = "ORA-08002: sequence VYR_LOGFILE_LID_GEN.CURRVAL is not yet defined in this session";
      } else {
        c->rows.push_back({std::to_string(s->current)});
      }
      return true;
    }
    // The schema's tables, their indexes, the sequence and the admin's grants.
    static const vyr::testing::TextPattern made("(CREATE TABLE|CREATE INDEX|CREATE SEQUENCE|GRANT DELETE ON) ([A-Z0-9_]+)\\."
                                 "(vyr_logfiles|vyr_logfile_data|vyr_logfile_data_idx[12]|vyr_logfile_lid_gen)"
                                 "( .*)?", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, made)) {
      cols->clear();
      if (!c) return true;
      Schema* s = visible(m[2], c, &refused);
      const std::string verb = m[1], object = m[3];
      if (refused) {
        c->error = 1031;
        c->error_message = "ORA-01031: insufficient privileges";
        return true;
      }
      bool* flag = verb == "CREATE TABLE"      ? (object == "vyr_logfiles" ? &s->catalogue : &s->data)
                   : verb == "CREATE SEQUENCE" ? &s->sequence
                                               : nullptr;
      if (flag && *flag) {
        c->error = 955;
        c->error_message = "ORA-00955: name is already used by an existing object";
      } else if (flag) {
        *flag = true;
      }
      return true;
    }
    // A user's log-file keywords: DBTUNE holds none, the tables take the DBMS's defaults.
    if (sql == "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = "
               ":upper_lyr_keyword  OR keyword = :default_keyword" ||
        sql == "SELECT keyword, parameter_name, config_string FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
               "keyword = :default_keyword") {
      *cols = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
      if (c) road->binds(*c, {{":UPPER_LYR_KEYWORD", "LOGFILE_" + road->tree->session_user()},
                              {":DEFAULT_KEYWORD", "LOGFILE_DEFAULTS"}});
      return true;
    }
    static const vyr::testing::TextPattern registered(
        "INSERT INTO ([A-Z0-9_]+)\\.vyr_logfiles \\(logfile_name,logfile_id,logfile_data_id,registration_id,flags,"
        "session_tag,column_name,logfile_data_db,logfile_data_owner,logfile_data_table\\) VALUES \\(:name,:id,"
        ":data_id,:reg_id,:flags,:ses_tag, :col_name, :data_db, :data_owner, :data_table\\)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, registered)) {
      cols->clear();
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->catalogue) return refuse(c), true;
      if (!road->binds(*c, {{":NAME", "#free"},
                            {":ID", "#int"},
                            {":DATA_ID", "#int"},
                            {":REG_ID", "#int"},
                            {":FLAGS", "#int"},
                            {":SES_TAG", "#int"},
                            {":COL_NAME", "#name?"},
                            {":DATA_DB", "#name?"},
                            {":DATA_OWNER", "#name?"},
                            {":DATA_TABLE", "#name?"}}))
        return true;
      if (by(*s, "LOGFILE_NAME", c->value(":NAME")) || by(*s, "LOGFILE_ID", c->value(":ID"))) {
        c->error = 1;
        c->error_message = "ORA-00001: unique constraint (" + up(m[1]) + ".VYR_LOGFILES_UK) violated";
        return true;
      }
      s->logfiles.push_back({{"LOGFILE_NAME", c->value(":NAME")}, {"LOGFILE_ID", c->value(":ID")},
                             {"LOGFILE_DATA_ID", c->value(":DATA_ID")}, {"REGISTRATION_ID", c->value(":REG_ID")},
                             {"FLAGS", c->value(":FLAGS")}, {"SESSION_TAG", c->value(":SES_TAG")},
                             {"COLUMN_NAME", c->value(":COL_NAME")}, {"LOGFILE_DATA_DB", c->value(":DATA_DB")},
                             {"LOGFILE_DATA_OWNER", c->value(":DATA_OWNER")},
                             {"LOGFILE_DATA_TABLE", c->value(":DATA_TABLE")}});
      c->row_count = 1;
      return true;
    }
    // The catalogue's rows: by name, by registration, all, or the temporary ones.
    static const vyr::testing::TextPattern listed(
        "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name"
        "(,logfile_data_db, logfile_data_owner, logfile_data_table)? FROM ([A-Z0-9_]+)\\.vyr_logfiles"
        "( WHERE logfile_name = :log_name| WHERE \\(registration_id = :reg_id\\)| WHERE  MOD\\(flags,2\\) = 0 )?", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, listed)) {
      const bool whole = m[1].matched;
      Schema* s = visible(m[2], c, &refused);
      *cols = catalogue_columns(whole);
      if (!c) return true;
      const std::string where = m[3];
      // A connection's end reads its temporary log files: none without a catalogue.
      if (!s->catalogue && where.find("MOD") != std::string::npos) return true;
      if (refused || !s->catalogue) return refuse(c), true;
      std::map<std::string, std::string> want;
      if (where.find(":log_name") != std::string::npos) want[":LOG_NAME"] = "#name";
      if (where.find(":reg_id") != std::string::npos) want[":REG_ID"] = "#int";
      if (!road->binds(*c, want)) return true;
      for (const Row& r : s->logfiles) {
        if (want.count(":LOG_NAME") && r.at("LOGFILE_NAME") != c->value(":LOG_NAME")) continue;
        if (want.count(":REG_ID") && r.at("REGISTRATION_ID") != c->value(":REG_ID")) continue;
        if (where.find("MOD") != std::string::npos && std::atoll(r.at("FLAGS").c_str()) % 2 != 0) continue;
        c->rows.push_back(catalogue_row(r, whole));
      }
      return true;
    }
    // A catalogue row changed or deleted by its id or name.
    static const vyr::testing::TextPattern changed(
        "(UPDATE ([A-Z0-9_]+)\\.vyr_logfiles (?:set|SET) (logfile_data_id|flags|logfile_name) = "
        "(:lf_data_id|:flags|:logfile_name)|DELETE FROM ([A-Z0-9_]+)\\.vyr_logfiles) WHERE "
        "(logfile_id|logfile_name) = (:lf_id|:log_id|:log_name) ?", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, changed)) {
      cols->clear();
      if (!c) return true;
      const bool update = m[2].matched;
      Schema* s = visible(update ? m[2] : m[5], c, &refused);
      if (refused || !s->catalogue) return refuse(c), true;
      const std::string key = up(m[7]), set_bind = update ? up(m[4]) : "";
      std::map<std::string, std::string> want = {{key, MvRoadModel::kind_of(key)}};
      if (update) want[set_bind] = MvRoadModel::kind_of(set_bind);
      if (!road->binds(*c, want)) return true;
      const std::string column = up(m[6]);
      long n = 0;
      if (update) {
        for (Row& r : s->logfiles)
          if (r[column] == c->value(key.c_str())) r[up(m[3])] = c->value(set_bind.c_str()), ++n;
      } else {
        n = long(std::erase_if(s->logfiles, [&](Row& r) { return r[column] == c->value(key.c_str()); }));
      }
      c->row_count = n;
      return true;
    }
    // The connection's end: data no catalogue row holds goes.
    static const vyr::testing::TextPattern purge("DELETE FROM ([A-Z0-9_]+)\\.vyr_logfile_data WHERE logfile_data_id NOT IN \\(SELECT "
                                  "/\\*\\+ HASH_AJ \\*/ logfile_data_id from ([A-Z0-9_]+)\\.vyr_logfiles\\)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, purge) && m[1] == m[2]) {
      Schema* s = visible(m[1], c, &refused);
      cols->clear();
      // Without the user's tables the connection's end purges nothing.
      if (!c || (!s->catalogue && !refused)) return true;
      if (refused || !s->data) return refuse(c), true;
      std::set<std::string> held;
      for (const Row& r : s->logfiles) held.insert(r.at("LOGFILE_DATA_ID"));
      c->row_count = long(std::erase_if(s->ids, [&](const auto& e) { return !held.count(std::to_string(e.first)); }));
      return true;
    }
    // The ids of a data id: added in arrays, deleted one by one or all, counted, listed
    // once each, copied under another data id.
    static const vyr::testing::TextPattern forall_insert(
        "DECLARE BEGIN /\\* Wendal plsql \\*/ FORALL indx IN:start \\.\\. :end INSERT INTO ([A-Z0-9_]+)\\."
        "vyr_logfile_data \\(logfile_data_id,vyr_row_id\\) VALUES \\(:data_id\\(indx\\), :row_id\\(indx\\)\\); "
        "EXCEPTION WHEN OTHERS THEN RAISE; END; ", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, forall_insert)) {
      cols->clear();
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->data) return refuse(c), true;
      if (!road->binds(*c, {{":START", "#int"}, {":END", "#int"}, {":DATA_ID", "#list"}, {":ROW_ID", "#list"}}))
        return true;
      const std::vector<std::string> data = plsql_table_elements(c->value(":DATA_ID")),
                                     rows = plsql_table_elements(c->value(":ROW_ID"));
      const int64_t from = std::atoll(c->value(":START").c_str()), to = std::atoll(c->value(":END").c_str());
      for (int64_t i = from; i <= to; ++i) {
        if (i < 1 || size_t(i) > data.size() || size_t(i) > rows.size())
          return road->faults += "the log files' model: an array row " + std::to_string(i) + " not bound\n", true;
        s->ids.emplace_back(std::atoll(data[size_t(i - 1)].c_str()), std::atoll(rows[size_t(i - 1)].c_str()));
      }
      return true;
    }
    static const vyr::testing::TextPattern counted("SELECT count\\(DISTINCT vyr_row_id\\) FROM  ([A-Z0-9_]+)\\.vyr_logfile_data WHERE "
                                    "logfile_data_id = :id", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, counted)) {
      *cols = {"COUNT NUMBER"};
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->data) return refuse(c), true;
      if (road->binds(*c, {{":ID", "#int"}}))
        c->rows.push_back({std::to_string(distinct(*s, std::atoll(c->value(":ID").c_str())).size())});
      return true;
    }
    static const vyr::testing::TextPattern read_ids("SELECT DISTINCT vyr_row_id FROM ([A-Z0-9_]+)\\.vyr_logfile_data WHERE "
                                     "logfile_data_id = :(lf_data_id|data_id|id)( ORDER BY vyr_row_id)?", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, read_ids)) {
      *cols = {"VYR_ROW_ID NUMBER(38,0)"};
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->data) return refuse(c), true;
      const std::string key = ":" + up(m[2]);
      if (road->binds(*c, {{key, MvRoadModel::kind_of(key)}}))
        for (int64_t id : distinct(*s, std::atoll(c->value(key.c_str()).c_str()))) c->rows.push_back({std::to_string(id)});
      return true;
    }
    static const vyr::testing::TextPattern copied("INSERT INTO ([A-Z0-9_]+)\\.vyr_logfile_data \\(logfile_data_id, vyr_row_id\\) SELECT "
                                   "DISTINCT :lf_to_id, vyr_row_id FROM ([A-Z0-9_]+)\\.vyr_logfile_data WHERE "
                                   "logfile_data_id = :lf_from_id", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, copied) && m[1] == m[2]) {
      cols->clear();
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->data) return refuse(c), true;
      if (!road->binds(*c, {{":LF_TO_ID", "#int"}, {":LF_FROM_ID", "#int"}})) return true;
      const int64_t to = std::atoll(c->value(":LF_TO_ID").c_str());
      long n = 0;
      for (int64_t id : distinct(*s, std::atoll(c->value(":LF_FROM_ID").c_str()))) s->ids.emplace_back(to, id), ++n;
      c->row_count = n;
      return true;
    }
    // A change of the road's own tables by the rows of a log file (a copy of rows between
    // states): it runs on the engine, the log files' ids beside the tables.
    static const vyr::testing::TextPattern by_log(
        "(?:DELETE FROM|INSERT INTO) ([A-Z0-9_]+)\\.([A-Za-z0-9_]+) .* ([A-Z0-9_]+)\\.vyr_logfile_data .*",
        vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, by_log) && m[1] == m[3] && up(m[2]) != "VYR_LOGFILE_DATA") {
      cols->clear();
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->data) return refuse(c), true;
      std::vector<std::string> described;
      std::string why;
      if (!VersionedReadModel::answer(*road, sql, &described, c, &why, data_table(up(m[1]), *s), false, true))
        road->faults += "the log files' model changes no rows by \"" + sql + "\": " + why + "\n";
      return true;
    }
    // The ids a state sees among a log file's, written into another data id (a copy of
    // rows between states): the SELECT runs as a versioned read, the log files' ids
    // beside the tables.
    static const vyr::testing::TextPattern seen(
        "INSERT INTO ([A-Z0-9_]+)\\.vyr_logfile_data \\(logfile_data_id,vyr_row_id\\) (SELECT DISTINCT .*:logfile_data_id, .*)",
        vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, seen)) {
      cols->clear();
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->data) return refuse(c), true;
      const std::map<std::string, VersionedReadModel::Table> extra = data_table(up(m[1]), *s);
      vyr::oci::ScriptedCall read = *c;
      read.rows.clear();
      std::vector<std::string> described;
      std::string why;
      if (!VersionedReadModel::answer(*road, m[2].str(), &described, &read, &why, extra)) {
        road->faults += "the log files' model reads no ids of \"" + sql + "\": " + why + "\n";
        return true;
      }
      long n = 0;
      for (const auto& values : read.rows)
        if (values.size() == 2) s->ids.emplace_back(std::atoll(values[0].c_str()), std::atoll(values[1].c_str())), ++n;
      c->row_count = n;
      return true;
    }
    // A combination of log files (union, intersection, difference) written into a new
    // data id: its SELECT runs on an engine holding the schema's data rows.
    static const vyr::testing::TextPattern combined(
        "INSERT INTO ([A-Z0-9_]+)\\.vyr_logfile_data \\(logfile_data_id, ?vyr_row_id\\) (SELECT (DISTINCT )?[0-9]+, ?.*)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, combined) && sql.find(':') == std::string::npos) {
      cols->clear();
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->data) return refuse(c), true;
      const std::string select = vyr::testing::text_replace(m[2].str(), vyr::testing::TextPattern(m[1].str() + "\\.vyr_logfile_data", vyr::testing::TextCase::kept), "vyr_logfile_data");
      sqlite3* db = nullptr;
      sqlite3_open(":memory:", &db);
      std::string rows = "CREATE TABLE vyr_logfile_data (logfile_data_id INTEGER, vyr_row_id INTEGER);";
      for (const auto& [d, id] : s->ids)
        rows += "INSERT INTO vyr_logfile_data VALUES (" + std::to_string(d) + ", " + std::to_string(id) + ");";
      sqlite3_exec(db, rows.c_str(), nullptr, nullptr, nullptr);
      sqlite3_stmt* st = nullptr;
      long n = 0;
      if (sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        road->faults += "the log files' model runs no \"" + sql + "\": " + sqlite3_errmsg(db) + "\n";
      } else {
        std::vector<std::pair<int64_t, int64_t>> made;
        while (sqlite3_step(st) == SQLITE_ROW) made.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
        for (const auto& e : made) s->ids.push_back(e), ++n;
      }
      sqlite3_finalize(st);
      sqlite3_close(db);
      c->row_count = n;
      return true;
    }
    // A sort: each id's later rows of the data id move under the deleted mark.
    static const vyr::testing::TextPattern sorted(
        "UPDATE ([A-Z0-9_]+)\\.vyr_logfile_data LF1_ SET LF1_\\.logfile_data_id = :deleted_log WHERE "
        "LF1_\\.logfile_data_id = :lf_data_id1 AND LF1_\\.rowid > \\( SELECT MIN\\(LF2_\\.rowid\\) FROM "
        "([A-Z0-9_]+)\\.vyr_logfile_data LF2_ WHERE LF2_\\.logfile_data_id = :lf_data_id2 AND LF2_\\.vyr_row_id = "
        "LF1_\\.vyr_row_id \\)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, sorted) && m[1] == m[2]) {
      cols->clear();
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->data) return refuse(c), true;
      if (!road->binds(*c, {{":DELETED_LOG", "#int"}, {":LF_DATA_ID1", "#int"}, {":LF_DATA_ID2", "#int"}})) return true;
      const int64_t id = std::atoll(c->value(":LF_DATA_ID1").c_str());
      if (c->value(":LF_DATA_ID2") != c->value(":LF_DATA_ID1"))
        return road->faults += "the log files' model: a sort of two data ids\n", true;
      std::set<int64_t> seen;
      long n = 0;
      for (auto& [data, row] : s->ids)
        if (data == id && !seen.insert(row).second) data = std::atoll(c->value(":DELETED_LOG").c_str()), ++n;
      c->row_count = n;
      return true;
    }
    // The row ids of a case's table that meet a client's condition.
    static const vyr::testing::TextPattern picked("SELECT ([A-Z_0-9]+) FROM ([A-Z0-9_]+\\.[A-Z0-9_]+) WHERE (.+)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, picked) && road->made->rows.count(m[2])) {
      const std::string column = m[1], table = m[2], where = m[3];
      bool known = false;
      for (const MvRoadModel::Column& col : road->columns[table])
        if (col.name == column) *cols = {col.name + " " + col.type}, known = true;
      if (!known) return false;
      if (!c) return true;
      for (const auto& row : road->made->rows[table]) {
        bool ok = true;
        const bool meets = row_meets_condition(row, where, &ok);
        if (!ok) return road->faults += "the log files' model reads no condition " + where + "\n", true;
        if (meets) c->rows.push_back({row.at(column)});
      }
      return true;
    }
    // A case's table's rows that meet a client's condition take the values bound.
    static const vyr::testing::TextPattern updated("UPDATE ([A-Z0-9_]+\\.[A-Z0-9_]+) SET (.+?) WHERE (\\(.+)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, updated) && road->made->rows.count(m[1]) && road->of_table(m[1])) {
      const std::string table = m[1], where = m[3];
      std::vector<std::pair<std::string, std::string>> assigned;  // column, bind
      static const vyr::testing::TextPattern item(" *([A-Z_0-9]+) = (:[a-z0-9_]+) *", vyr::testing::TextCase::kept);
      const std::string sets = m[2];
      for (size_t at = 0; at <= sets.size();) {
        size_t comma = sets.find(',', at);
        if (comma == std::string::npos) comma = sets.size();
        vyr::testing::TextMatch one;
        const std::string piece = sets.substr(at, comma - at);
        if (!vyr::testing::text_match(piece, one, item)) return false;
        assigned.emplace_back(one[1], up(one[2]));
        at = comma + 1;
      }
      cols->clear();
      if (!c) return true;
      std::map<std::string, std::string> want;
      for (const auto& [column, bind] : assigned) want[bind] = MvRoadModel::kind_of(bind);
      if (!road->binds(*c, want)) return true;
      long n = 0;
      for (auto& row : road->made->rows[table]) {
        bool ok = true;
        const bool meets = row_meets_condition(row, where, &ok);
        if (!ok) return road->faults += "the log files' model reads no condition " + where + "\n", true;
        if (!meets) continue;
        for (const auto& [column, bind] : assigned) row[column] = c->value(bind.c_str());
        ++n;
      }
      c->row_count = n;
      return true;
    }
    static const vyr::testing::TextPattern emptied("DELETE FROM ([A-Z0-9_]+)\\.vyr_logfile_data WHERE logfile_data_id = :data_id", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, emptied)) {
      cols->clear();
      if (!c) return true;
      Schema* s = visible(m[1], c, &refused);
      if (refused || !s->data) return refuse(c), true;
      if (!road->binds(*c, {{":DATA_ID", "#int"}})) return true;
      const int64_t id = std::atoll(c->value(":DATA_ID").c_str());
      c->row_count = long(std::erase_if(s->ids, [id](const auto& e) { return e.first == id; }));
      return true;
    }
    return false;
  }

  // The rows of a schema's catalogue, as a count the case reads back.
  std::string count(const std::string& owner) {
    const auto found = schemas.find(up(owner));
    if (found == schemas.end() || !found->second.catalogue)
      return "ERROR: ORA-00942: table or view does not exist";
    return std::to_string(found->second.logfiles.size());
  }
};

// The log files' model of a case whose editor1 registers PARCELS of `rows` (OBJECTID,
// NAME; "<null>" for no name): the registration's row-id index made, the catalogue's
// rows counted back, for the connections `ends` (id and user).
inline std::shared_ptr<LogfileRows> logfile_road(vyr::oci::ScriptedOci& s, const std::map<std::string, std::string>& ends,
                                                 const std::string& setup,
                                                 const std::vector<std::pair<std::string, std::string>>& rows) {
  auto road = road_model(s, ends);
  road->user_texts[{"editor1", setup}] = [road = road.get(), rows] {
    road->made->tables.emplace("EDITOR1", "PARCELS");
    road->columns["EDITOR1.PARCELS"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"NAME", "VARCHAR2(20)"}};
    for (const auto& [id, name] : rows) road->made->rows["EDITOR1.PARCELS"].push_back({{"OBJECTID", id}, {"NAME", name}});
    return std::string();
  };
  auto logs = std::make_shared<LogfileRows>();
  logs->road = road.get();
  road->case_forms = [logs](const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    return logs->route(sql, cols, c);
  };
  road->user_texts[{"editor1", "SELECT count(*) FROM editor1.vyr_logfiles"}] = [logs] { return logs->count("EDITOR1"); };
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING"};
  road->on_ddl = [road = road.get()](const std::string& sql) {
    if (sql.rfind("CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS", 0) == 0)
      road->indexes["EDITOR1.PARCELS"].emplace_back("R1_VYR_ROWID_UK", true, "OBJECTID");
  };
  return logs;
}

// editor1 registers PARCELS (three rows) and keeps log files of its ids; editor2 is
// refused editor1's.
inline void script_logfile_owner_road(vyr::oci::ScriptedOci& s) {
  auto logs = logfile_road(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}},
                           "CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                           "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'), (7, 'c')",
                           {{"1", "a"}, {"2", "b"}, {"7", "c"}});
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  logs->road->install(s);
}

// editor1 registers PARCELS (four rows, one without a name) and updates rows by
// conditions, each update's rows logged into a log file of its own.
// editor1's parcels of `rows` (the statement that makes them and their id and name),
// worked on by one server.
inline void script_logfile_parcels(vyr::oci::ScriptedOci& s, const std::string& values,
                                   const std::vector<std::pair<std::string, std::string>>& rows) {
  auto logs = logfile_road(s, {{"1", "EDITOR1"}},
                           "CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                           "INSERT INTO editor1.parcels VALUES " + values,
                           rows);
  script_thread_start(s, "EDITOR1", "1");
  logs->road->install(s);
}

inline void script_logfile_of_an_update(vyr::oci::ScriptedOci& s) {
  script_logfile_parcels(s, "(1, 'a'), (2, 'b'), (7, 'c'), (8, NULL)",
                         {{"1", "a"}, {"2", "b"}, {"7", "c"}, {"8", "<null>"}});
}

// An SQL-text query of parcels with an automatic log file.
inline void script_logfile_of_an_sql_text_query(vyr::oci::ScriptedOci& s) {
  script_logfile_parcels(s, "(1, 'a'), (2, 'b'), (7, 'c'), (8, 'd')", {{"1", "a"}, {"2", "b"}, {"7", "c"}, {"8", "d"}});
}

// The log-file cases, by "Suite.Case".
inline const std::map<std::string, CaseScript>& logfile_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"LogfilesOnOracle.AnUpdateRecordsTheRowsItChangesInTheAutomaticLogFile", script_logfile_of_an_update},
      {"LogfilesOnOracle.AnSqlTextQueryRecordsTheRowsItReturnsInTheAutomaticLogFile",
       script_logfile_of_an_sql_text_query},
      {"LogfilesOnOracle.OwnerRoadAndAnotherUsersRefusals", script_logfile_owner_road},
  };
  return table;
}

// The log files' ids of `files` as tables a versioned read may join
// ("<OWNER>.VYR_LOGFILE_DATA"), for a restore or a copy by a log file's rows.
inline std::function<std::map<std::string, VersionedReadModel::Table>()> logfile_data_tables(
    const std::shared_ptr<LogfileRows>& files) {
  return [files] {
    std::map<std::string, VersionedReadModel::Table> out;
    for (const auto& [owner, schema] : files->schemas)
      if (schema.data) out.merge(LogfileRows::data_table(owner, schema));
    return out;
  };
}

}  // namespace vyr::ora::testing
