// The cases of a multiversioned layer archived into a history table, over the road's
// model: editor1's PARCELS versioned as the version cases make it, its history table
// made, filled and appended to by the forms the back-end sends.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "test_bed/ora_archive_cases.h"
#include "test_bed/ora_mv_native_cases.h"
#include "test_bed/ora_raster_model.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// A history table of a versioned table as the DBMS keeps it: made by the back-end's
// DDL, its rows the fill and the archive steps write.
struct HistoryArchive {
  MvRoadModel* road = nullptr;
  LayerRowsModel* layers = nullptr;
  // The DBTUNE rows by keyword: parameter and value.
  std::map<std::string, std::map<std::string, std::string>> dbtune = {
      {"DEFAULTS", {{"B_STORAGE", "PCTFREE 0 INITRANS 4"}, {"UNICODE_STRING", "FALSE"}}}};

  std::string history_table = "PARCELS_H";
  // CHECK constraints that keep a column off one value, by "OWNER.TABLE": name, column,
  // value.
  std::map<std::string, std::vector<std::tuple<std::string, std::string, std::string>>> checks;
  // The check of `table` a row breaks, "" for none.
  std::string broken_check(const std::string& table, const MadeTables::Row& row) const {
    const auto found = checks.find(table);
    if (found == checks.end()) return "";
    for (const auto& [name, column, value] : found->second)
      if (const auto v = row.find(column); v != row.end() && v->second == value) return name;
    return "";
  }
  // The tables a case makes histories anew in, once its first history is one no longer.
  std::set<std::string> later_tables;
  static bool error(vyr::oci::ScriptedCall* c, int code, const std::string& text) {
    if (c) c->error = code, c->error_message = text;
    return true;
  }
  static constexpr const char* kOpen = "9999-12-31 23:59:59";
  bool history_named(const std::string& name) const {
    return MvRoadModel::upper(name) == owner + "." + history_table;
  }
  std::string owner = "EDITOR1";
  std::string next_value(const std::string& sequence) {
    auto found = road->sequences.find(MvRoadModel::upper(sequence));
    if (found == road->sequences.end()) {
      road->faults += "the history model: no sequence " + sequence + "\n";
      return "<null>";
    }
    const int64_t v = found->second.first;
    found->second.first += found->second.second;
    return std::to_string(v);
  }
  // The rows a state of a lineage reads: the base rows no delete of the lineage took, and
  // the lineage's adds rows no later delete of it took.
  std::vector<MadeTables::Row> state_rows(const MvRoadModel::Registration& r, int64_t lineage, int64_t state) {
    std::set<int64_t> in;
    if (const auto found = road->tree->lineages.find(lineage); found != road->tree->lineages.end())
      for (int64_t id : found->second)
        if (id <= state) in.insert(id);
    const std::string id = MvRoadModel::upper(r.rowid);
    std::set<std::string> base_gone;
    std::set<std::pair<std::string, std::string>> adds_gone;
    for (const auto& d : road->made->rows[MvRoadModel::deletes_of(r)]) {
      if (!in.count(std::atoll(d.at("DELETED_AT").c_str()))) continue;
      if (d.at("VYR_STATE_ID") == "0") base_gone.insert(d.at("VYR_DELETES_ROW_ID"));
      else adds_gone.insert({d.at("VYR_DELETES_ROW_ID"), d.at("VYR_STATE_ID")});
    }
    std::vector<MadeTables::Row> out;
    for (const auto& b : road->made->rows[r.owner + "." + r.table])
      if (!base_gone.count(b.at(id))) out.push_back(b);
    for (const auto& a : road->made->rows[MvRoadModel::adds_of(r)])
      if (in.count(std::atoll(a.at("VYR_STATE_ID").c_str())) && !adds_gone.count({a.at(id), a.at("VYR_STATE_ID")}) &&
          a.at("VYR_STATE_ID") != "0")
        out.push_back(a);
    return out;
  }
  const MvRoadModel::Registration* registration_of_adds(const std::string& adds) const {
    for (const auto& [id, r] : road->registry)
      if (MvRoadModel::adds_of(r) == MvRoadModel::upper(adds)) return &r;
    return nullptr;
  }
  // The states of a stretch of a lineage: after its start, up to its end; bound by
  // position after the moment, lineage first.
  std::set<int64_t> stretch(const vyr::oci::ScriptedCall& c) const {
    return stretch_of(std::atoll(c.value("#2").c_str()), std::atoll(c.value("#3").c_str()),
                      std::atoll(c.value("#4").c_str()));
  }
  std::set<int64_t> stretch_of(int64_t lineage, int64_t end, int64_t start) const {
    std::set<int64_t> in;
    if (const auto found = road->tree->lineages.find(lineage); found != road->tree->lineages.end())
      for (int64_t s : found->second)
        if (s > start && s <= end) in.insert(s);
    return in;
  }
  // The rows a stretch changed: its adds rows no delete of it took back, and its deletes
  // of rows it did not add.
  std::set<std::string> stretch_ids(const MvRoadModel::Registration& r, const vyr::oci::ScriptedCall& c) {
    const std::set<int64_t> in = stretch(c);
    const std::string id = MvRoadModel::upper(r.rowid);
    std::set<std::pair<std::string, std::string>> taken;
    for (const auto& d : road->made->rows[MvRoadModel::deletes_of(r)])
      if (in.count(std::atoll(d.at("DELETED_AT").c_str()))) taken.insert({d.at("VYR_DELETES_ROW_ID"), d.at("VYR_STATE_ID")});
    std::set<std::string> out;
    for (const auto& a : road->made->rows[MvRoadModel::adds_of(r)])
      if (in.count(std::atoll(a.at("VYR_STATE_ID").c_str())) && !taken.count({a.at(id), a.at("VYR_STATE_ID")}))
        out.insert(a.at(id));
    for (const auto& d : road->made->rows[MvRoadModel::deletes_of(r)]) {
      if (!in.count(std::atoll(d.at("DELETED_AT").c_str()))) continue;
      bool added_then = false;
      for (const auto& a : road->made->rows[MvRoadModel::adds_of(r)])
        added_then = added_then || (a.at(id) == d.at("VYR_DELETES_ROW_ID") && a.at("VYR_STATE_ID") == d.at("DELETED_AT"));
      if (!added_then) out.insert(d.at("VYR_DELETES_ROW_ID"));
    }
    return out;
  }
  // The PCTFREE a table or index was made with, when its storage names one.
  void keep_storage(const std::string& name, const std::string& storage) {
    static const vyr::testing::TextPattern pctfree("PCTFREE (\\d+).*", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(storage, m, pctfree)) road->storage[MvRoadModel::upper(name)] = m[1];
  }
  static std::string owner_of(const std::string& table) { return table.substr(0, table.find('.')); }
  // A table the model does not hold is not there when described.
  bool describes(vyr::oci::ScriptedCall& c) {
    static const vyr::testing::TextPattern all("SELECT \\* FROM \"(\\w+)\"\\.\"(\\w+)\"", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (!vyr::testing::text_match(c.sql, m, all) || road->columns.count(m[1].str() + "." + m[2].str())) return false;
    c.error = 942;
    c.error_message = "ORA-00942: table or view does not exist";
    return true;
  }

  bool forms(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    static const vyr::testing::TextPattern all("SELECT \\* FROM \"(\\w+)\"\\.\"(\\w+)\"", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, all) && !road->columns.count(m[1].str() + "." + m[2].str())) {
      cols->clear();
      return true;
    }
    // The history table made: its columns as the model names their types, no rows.
    static const vyr::testing::TextPattern made("CREATE TABLE (\\w+)\\.(\\w+) \\((.+)\\) (PCTFREE \\d+.*)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, made) && (m[2] == history_table || later_tables.count(m[2]))) {
      // A later history of the case's takes the model's forms from now on.
      if (c && later_tables.erase(m[2])) history_table = m[2];
      cols->clear();
      if (!c) return true;
      const std::string name = m[1].str() + "." + m[2].str();
      if (road->columns.count(name)) return error(c, 955, "ORA-00955: name is already used by an existing object");
      std::vector<MvRoadModel::Column> listed;
      const std::string list = m[3].str() + ", ";
      int depth = 0;
      for (size_t at = 0, i = 0; i < list.size(); ++i) {
        depth += list[i] == '(' ? 1 : list[i] == ')' ? -1 : 0;
        if (depth != 0 || list.compare(i, 2, ", ") != 0) continue;
        std::string item = list.substr(at, i - at), type;
        at = i + 2;
        const size_t space = item.find(' ');
        std::string column = MvRoadModel::upper(item.substr(0, space));
        type = item.substr(space + 1);
        if (type.rfind("MDSYS.", 0) == 0) type = type.substr(6);
        if (type.size() > 5 && type.compare(type.size() - 5, 5, " NULL") == 0 && type.find("NOT NULL") == std::string::npos)
          type = type.substr(0, type.size() - 5);
        listed.push_back({column, type});
      }
      road->columns[name] = listed;
      keep_storage(name, m[4]);
      road->made->tables.emplace(m[1], m[2]);
      road->made->rows[name];
      return true;
    }
    // The enabled checks of a table the model keeps, and one added to its history.
    if (sql == "SELECT search_condition,constraint_name FROM user_constraints WHERE table_name = :table_name AND owner "
               "= USER AND constraint_type = 'C' AND status = 'ENABLED'" && !checks.empty()) {
      *cols = {"SEARCH_CONDITION", "CONSTRAINT_NAME"};
      if (!c || !road->binds(*c, {{":TABLE_NAME", "#name"}})) return true;
      if (const auto found = checks.find(owner + "." + c->value(":TABLE_NAME")); found != checks.end())
        for (const auto& [name, column, value] : found->second)
          c->rows.push_back({MvRoadModel::upper(column) + " <> '" + value + "'", name});
      return true;
    }
    static const vyr::testing::TextPattern check_added("ALTER TABLE (\\w+\\.\\w+) ADD CHECK \\((\\w+) <> '([^']*)'\\)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, check_added) && history_named(m[1])) {
      cols->clear();
      if (!c) return true;
      const std::string table = MvRoadModel::upper(m[1]);
      checks[table].emplace_back("SYS_C" + std::to_string(checks[table].size() + 1), MvRoadModel::upper(m[2]), m[3]);
      for (const auto& row : road->made->rows[table])
        if (!broken_check(table, row).empty())
          return error(c, 2293, "ORA-02293: cannot validate (" + table + ") - check constraint violated");
      return true;
    }
    // The history's row-id column added, then numbered by the row-range block.
    static const vyr::testing::TextPattern added("ALTER TABLE (\\w+\\.\\w+) ADD (\\w+) INTEGER NULL", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, added) && road->columns.count(m[1])) {
      cols->clear();
      if (!c) return true;
      const std::string column = MvRoadModel::upper(m[2]);
      for (const auto& col : road->columns[m[1]])
        if (col.name == column) return error(c, 1430, "ORA-01430: column being added already exists in table");
      road->columns[m[1]].push_back({column, "NUMBER(38,0)"});
      for (auto& row : road->made->rows[m[1]]) row[column] = "<null>";
      return true;
    }
    static const vyr::testing::TextPattern numbered("DECLARE TYPE row_range_t IS RECORD .* UPDATE /\\*\\+ FIRST_ROWS \\*/ (\\w+\\.\\w+) SET    "
                                     "(\\w+) = \\(new_row_id - 1\\) \\+ ROWNUM WHERE .*", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, numbered) && road->columns.count(m[1])) {
      cols->clear();
      if (!c || !road->binds(*c, {})) return true;
      int64_t n = 0;
      for (auto& row : road->made->rows[m[1]]) row[MvRoadModel::upper(m[2])] = std::to_string(++n);
      return true;
    }
    // The history's objects: its row-id column made NOT NULL, its indexes (kept by name
    // with their first column), its row-id sequence.
    static const vyr::testing::TextPattern not_null("ALTER TABLE (\\w+\\.\\w+) MODIFY \\((\\w+) NOT NULL\\)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, not_null) && history_named(m[1])) {
      cols->clear();
      if (!c) return true;
      for (const auto& row : road->made->rows[m[1]])
        if (row.at(MvRoadModel::upper(m[2])) == "<null>")
          return error(c, 2296, "ORA-02296: cannot enable (" + m[1].str() + ") - null values found");
      for (auto& col : road->columns[m[1]])
        if (col.name == MvRoadModel::upper(m[2])) col.type = "NUMBER(38,0) NOT NULL";
      return true;
    }
    static const vyr::testing::TextPattern index(
        "CREATE +(UNIQUE )?INDEX (?:\\w+\\.)?(\\w+) (?:on|ON) (\\w+\\.\\w+) ?\\((\\w+)([ ,A-Za-z_]*)\\) ?(.*)", vyr::testing::TextCase::kept);
    // The history's indexes, and the domain index of a layer made again on its table.
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, index) &&
                       (history_named(m[3]) || (road->columns.count(MvRoadModel::upper(m[3])) &&
                                                m[6].str().find("MDSYS.SPATIAL_INDEX") != std::string::npos))) {
      cols->clear();
      if (!c) return true;
      const std::string table = MvRoadModel::upper(m[3]), name = MvRoadModel::upper(m[2]);
      for (const auto& [other, list] : road->indexes)
        for (const auto& held : list)
          if (std::get<0>(held) == name) return error(c, 955, "ORA-00955: name is already used by an existing object");
      road->indexes[table].emplace_back(name, m[1].matched, MvRoadModel::upper(m[4]));
      if (m[6].str().find("MDSYS.SPATIAL_INDEX") != std::string::npos) road->spatial_indexes.insert(name);
      // The columns past the first, each without its order.
      static const vyr::testing::TextPattern column("(\\w+)(?: +(?:ASC|DESC))?", vyr::testing::TextCase::kept);
      std::vector<std::string> columns = {MvRoadModel::upper(m[4])};
      const std::string rest = m[5].str();
      for (vyr::testing::TextMatches it(rest.begin(), rest.end(), column), end; it != end; ++it)
        if ((*it)[1] != "ASC" && (*it)[1] != "DESC") columns.push_back(MvRoadModel::upper((*it)[1]));
      if (columns.size() > 1) road->index_columns[name] = columns;
      keep_storage(owner_of(table) + "." + name, m[6]);
      return true;
    }
    static const vyr::testing::TextPattern sequence_made("CREATE SEQUENCE (\\w+\\.\\w+) START WITH (\\d+) INCREMENT BY (\\d+) NOCYCLE", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern sequence_dropped("DROP SEQUENCE (\\w+\\.\\w+)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, sequence_made) || vyr::testing::text_match(sql, m, sequence_dropped)) {
      cols->clear();
      if (!c) return true;
      const std::string name = MvRoadModel::upper(m[1]);
      if (m.size() > 2 && m[2].matched) {
        if (road->sequences.count(name)) return error(c, 955, "ORA-00955: name is already used by an existing object");
        road->sequences[name] = {std::stoll(m[2]), std::stoll(m[3])};
      } else if (!road->sequences.erase(name)) {
        return error(c, 2289, "ORA-02289: sequence does not exist");
      }
      return true;
    }
    // The first filling: the rows the state reads, each opened at the moment bound with
    // a history row id from the sequence.
    static const vyr::testing::TextPattern filled("DECLARE counter INTEGER DEFAULT 0;auto_commit INTEGER DEFAULT (\\d+); CURSOR "
                                   "archiving_cursor IS SELECT ([\\w,]+),:archiving_time,TO_DATE\\('9999-12-31 "
                                   "23:59:59','YYYY-MM-DD HH24:MI:SS'\\),\\((\\w+\\.\\w+)\\.nextval\\) FROM \\(SELECT "
                                   "b\\.[\\w,.]+ FROM (\\w+\\.\\w+) b WHERE .* FORALL i IN "
                                   "history_record\\.first\\.\\.history_record\\.last INSERT INTO (\\w+\\.\\w+) VALUES "
                                   "history_record\\(i\\);.*", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, filled) && history_named(m[5])) {
      cols->clear();
      if (!c || !road->binds(*c, {{":ARCHIVING_TIME", "#clock"},
                                  {":SOURCE_LINEAGE_NAME", "#lineage"},
                                  {":SOURCE_STATE_ID", "#state"}}))
        return true;
      const auto registration = road->of_table(m[4]);
      if (!registration) return road->faults += "the history model: a fill from no registration\n", true;
      std::vector<std::string> names;
      const std::string list = m[2].str() + ",";
      for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
        names.push_back(list.substr(at, comma - at));
      const std::string history = m[5];
      const std::vector<MvRoadModel::Column>& columns = road->columns[history];
      if (columns.size() != names.size() + 3) return road->faults += "the history model: a fill of other columns\n", true;
      for (const MadeTables::Row& read : state_rows(*registration, std::atoll(c->value(":SOURCE_LINEAGE_NAME").c_str()),
                                                    std::atoll(c->value(":SOURCE_STATE_ID").c_str()))) {
        MadeTables::Row row;
        for (size_t i = 0; i < names.size(); ++i) row[columns[i].name] = read.at(names[i]);
        row[columns[names.size()].name] = c->value(":ARCHIVING_TIME");
        row[columns[names.size() + 1].name] = kOpen;
        row[columns[names.size() + 2].name] = next_value(m[3]);
        if (const std::string broken = broken_check(history, row); !broken.empty()) {
          c->output(":sql_code", "-2290");
          c->output(":error_string", "ORA-02290: check constraint (" + broken + ") violated");
          return true;
        }
        road->made->rows[history].push_back(row);
      }
      c->output(":sql_code", "0");
      return true;
    }
    // The versions of a history current at a moment, as a query stream reads them: a
    // from-date not after it and a to-date after it. The dates are kept to the second,
    // so a fraction of a second after the moment changes neither comparison.
    static const vyr::testing::TextPattern as_of("SELECT ([\\w, ]+) FROM (\\w+\\.\\w+) WHERE \\((\\w+) <= (TO_DATE|TO_TIMESTAMP)\\('([^']+)', "
                                  "'[^']+'\\) AND (\\w+) > \\4\\('\\5', '[^']+'\\)\\)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, as_of) && road->columns.count(MvRoadModel::upper(m[2]))) {
      const std::string table = MvRoadModel::upper(m[2]);
      std::vector<std::string> names;
      const std::string list = m[1].str() + ",";
      for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
        names.push_back(MvRoadModel::upper(list.substr(list.find_first_not_of(' ', at), comma - list.find_first_not_of(' ', at))));
      cols->clear();
      for (const std::string& name : names)
        for (const auto& col : road->columns[table])
          if (col.name == name) cols->push_back(col.name + " " + col.type.substr(0, col.type.find(" NOT NULL")));
      if (cols->size() != names.size()) return error(c, 904, "ORA-00904: invalid identifier");
      if (!c || c->describe_only) return true;
      const std::string at = m[5].str().substr(0, 19), from = MvRoadModel::upper(m[3]), to = MvRoadModel::upper(m[6]);
      for (const auto& row : road->made->rows[table]) {
        if (!(row.at(from) <= at && row.at(to) > at)) continue;
        std::vector<std::string> values;
        for (const std::string& name : names) values.push_back(row.at(name));
        c->rows.push_back(values);
      }
      return true;
    }
    // The rows whose versions began or ended inside a window, each with its first
    // from-date and last to-date; with the stream's spatial filter, only those whose
    // version's shape has an envelope meeting the bound window's. The window's moments
    // carry a fraction of a second, which the dates kept to the second sort around.
    static const vyr::testing::TextPattern spans("SELECT (\\w+), MIN\\((\\w+)\\), MAX\\((\\w+)\\) FROM (\\w+\\.\\w+) WHERE (\\(?)\\(\\2 > :i1 "
                                  "AND \\2 <= :i2\\) OR \\(\\3 > :i3 AND \\3 <= :i4\\)\\)?(?: AND mdsys\\.sdo_filter\\((\\w+)\\.(\\w+), "
                                  "mdsys\\.SDO_GEOMETRY\\(:gtype1,:srid1,NULL,:elem_info1,:ordinates1\\), "
                                  "'querytype=window'\\) = 'TRUE')? GROUP BY \\1", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, spans) && history_named(m[4]) && m[5].matched == m[6].matched) {
      const std::string id = MvRoadModel::upper(m[1]), from = MvRoadModel::upper(m[2]), to = MvRoadModel::upper(m[3]);
      *cols = {id + " NUMBER(38,0)", "LEAST TIMESTAMP(6)", "GREATEST TIMESTAMP(6)"};
      if (!c || c->describe_only) return true;
      std::map<std::string, std::string> want = {
          {":I1", "#clock"}, {":I2", "#clock"}, {":I3", "#clock"}, {":I4", "#clock"}};
      if (m[6].matched)
        for (const char* b : {":GTYPE1", ":SRID1", ":ELEM_INFO1", ":ORDINATES1"}) want[b] = MvRoadModel::kind_of(b);
      if (!road->binds(*c, want)) return true;
      double window[4] = {};
      if (m[6].matched && !sdo_numbers_envelope(c->value(":ORDINATES1"), window))
        return road->faults += "the history model: no window in " + c->value(":ORDINATES1") + "\n", true;
      const std::string after = c->value(":I1"), until = c->value(":I2");
      std::map<int64_t, std::pair<std::string, std::string>> found;
      for (const auto& row : road->made->rows[MvRoadModel::upper(m[4])]) {
        const std::string& f = row.at(from);
        const std::string& t = row.at(to);
        if (!((f > after && f <= until) || (t > after && t <= until))) continue;
        if (m[6].matched) {
          double box[4];
          const std::string shape = row.count(MvRoadModel::upper(m[7])) ? row.at(MvRoadModel::upper(m[7])) : "<null>";
          if (shape == "<null>" || !sdo_shape_envelope(shape, box) || box[0] > window[2] || box[2] < window[0] ||
              box[1] > window[3] || box[3] < window[1])
            continue;
        }
        auto [at, fresh] = found.try_emplace(std::stoll(row.at(id)), f, t);
        if (!fresh) at->second = {std::min(at->second.first, f), std::max(at->second.second, t)};
      }
      for (const auto& [key, span] : found) c->rows.push_back({std::to_string(key), span.first, span.second});
      return true;
    }
    // The history table renamed in its owner's schema: its columns, rows and indexes go
    // with it.
    static const vyr::testing::TextPattern renamed("RENAME (\\w+) TO (\\w+)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, renamed) && MvRoadModel::upper(m[1]) == history_table) {
      cols->clear();
      if (!c) return true;
      const std::string from = owner + "." + history_table, to = owner + "." + MvRoadModel::upper(m[2]);
      if (road->columns.count(to) || road->made->tables.count({owner, MvRoadModel::upper(m[2])}))
        return error(c, 955, "ORA-00955: name is already used by an existing object");
      road->columns[to] = road->columns[from];
      road->columns.erase(from);
      road->made->rows[to] = road->made->rows[from];
      road->made->rows.erase(from);
      road->indexes[to] = road->indexes[from];
      road->indexes.erase(from);
      road->made->tables.erase({owner, history_table});
      // The grants stay with the table.
      std::set<std::tuple<std::string, std::string, std::string>> grants;
      for (const auto& [grantee, on, right] : road->made->grants)
        grants.emplace(grantee, on == from ? to : on, right);
      road->made->grants = grants;
      history_table = MvRoadModel::upper(m[2]);
      road->made->tables.emplace(owner, history_table);
      return true;
    }
    // The archive step's close: the open versions of the rows the stretch of the lineage
    // changed (its adds rows not deleted within it, its deletes of rows it did not add)
    // end at the moment bound first; the stretch's lineage, end and start states follow.
    static const vyr::testing::TextPattern closed("UPDATE (\\w+\\.\\w+) SET (\\w+) = :1 WHERE \\2 = to_date\\('9999-12-31 "
                                   "23:59:59','YYYY-MM-DD HH24:MI:SS'\\) AND (\\w+) IN \\(SELECT \\3 FROM "
                                   "(\\w+\\.A\\d+) a .*", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, closed) && history_named(m[1])) {
      cols->clear();
      if (!c) return true;
      const MvRoadModel::Registration* r = registration_of_adds(m[4]);
      if (!r) return road->faults += "the history model: a close over no registration's adds\n", true;
      std::map<std::string, std::string> want = {{"#1", "#free"}};
      for (int i = 2; i <= 10; ++i) want["#" + std::to_string(i)] = "#free";
      if (!road->binds(*c, want)) return true;
      const std::set<std::string> ids = stretch_ids(*r, *c);
      const std::string to = MvRoadModel::upper(m[2]), id = MvRoadModel::upper(m[3]);
      long n = 0;
      for (auto& row : road->made->rows[m[1]])
        if (row.at(to) == kOpen && ids.count(row.at(id))) row[to] = c->value("#1"), ++n;
      c->row_count = n;
      return true;
    }
    // The archive step's append: the stretch's adds rows that no delete of it took back
    // open versions at the moment, their history row ids from the sequence.
    static const vyr::testing::TextPattern appended("INSERT INTO (\\w+\\.\\w+) SELECT ([\\w,]+),:archiving_time,TO_DATE\\('9999-12-31 "
                                     "23:59:59','YYYY-MM-DD HH24:MI:SS'\\), +\\((\\w+\\.\\w+)\\.nextval\\)(?:, ([\\w,]+))? +FROM "
                                     "(\\w+\\.A\\d+) a INNER JOIN .*", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, appended) && history_named(m[1])) {
      cols->clear();
      if (!c) return true;
      const MvRoadModel::Registration* r = registration_of_adds(m[5]);
      if (!r) return road->faults += "the history model: an append from no registration's adds\n", true;
      if (!road->binds(*c, {{":ARCHIVING_TIME", "#clock"},
                            {":LINEAGE_NAME", "#lineage"},
                            {":STATE_ID", "#state"},
                            {":START_ID", "#int"}}))
        return true;
      const std::set<int64_t> in = stretch_of(std::atoll(c->value(":LINEAGE_NAME").c_str()),
                                              std::atoll(c->value(":STATE_ID").c_str()),
                                              std::atoll(c->value(":START_ID").c_str()));
      // The values in the history's column order: the columns before the dates, the
      // dates, the history row id, the columns after them; "" marks the three made here.
      std::vector<std::string> names;
      for (const std::string& part : {m[2].str(), std::string(",,"), m[4].str()}) {
        const std::string list = part + ",";
        for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
          if (part == ",," || comma > at) names.push_back(list.substr(at, comma - at));
      }
      const std::vector<MvRoadModel::Column>& columns = road->columns[m[1]];
      if (columns.size() != names.size()) return road->faults += "the history model: an append of other columns\n", true;
      std::set<std::pair<std::string, std::string>> taken;
      for (const auto& d : road->made->rows[MvRoadModel::deletes_of(*r)])
        if (in.count(std::atoll(d.at("DELETED_AT").c_str()))) taken.insert({d.at("VYR_DELETES_ROW_ID"), d.at("VYR_STATE_ID")});
      const std::string id = MvRoadModel::upper(r->rowid);
      long n = 0;
      for (const auto& a : std::vector<MadeTables::Row>(road->made->rows[MvRoadModel::adds_of(*r)])) {
        if (!in.count(std::atoll(a.at("VYR_STATE_ID").c_str())) || taken.count({a.at(id), a.at("VYR_STATE_ID")})) continue;
        MadeTables::Row row;
        for (size_t i = 0, made = 0; i < names.size(); ++i)
          row[columns[i].name] = !names[i].empty() ? a.at(MvRoadModel::upper(names[i]))
                                 : made++ == 0      ? c->value(":ARCHIVING_TIME")
                                 : made == 2        ? std::string(kOpen)
                                                    : next_value(m[3]);
        road->made->rows[m[1]].push_back(row);
        ++n;
      }
      c->row_count = n;
      return true;
    }
    // A column added to, renamed in or dropped from the business table, its adds table
    // or its history table.
    static const vyr::testing::TextPattern column_added("ALTER TABLE (\\w+\\.\\w+) ADD \\((\\w+) +(?:MDSYS\\.)?(\\w+(?:\\(\\d+(?:,\\d+)?\\))?) NULL\\) ?", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern column_renamed("ALTER TABLE (\\w+\\.\\w+) RENAME COLUMN (\\w+) TO (\\w+)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern column_dropped("ALTER TABLE (\\w+\\.\\w+) DROP \\((\\w+)\\) CASCADE CONSTRAINTS CHECKPOINT 5000", vyr::testing::TextCase::kept);
    for (const auto* form : {&column_added, &column_renamed, &column_dropped})
      if (vyr::testing::TextMatch m; vyr::testing::text_match(sql, m, *form) && road->columns.count(MvRoadModel::upper(m[1]))) {
        cols->clear();
        if (!c) return true;
        auto& list = road->columns[MvRoadModel::upper(m[1])];
        auto& rows = road->made->rows[MvRoadModel::upper(m[1])];
        const std::string column = MvRoadModel::upper(m[2]);
        auto held = std::find_if(list.begin(), list.end(), [&](const auto& col) { return col.name == column; });
        if (form == &column_added) {
          if (held != list.end()) return error(c, 1430, "ORA-01430: column being added already exists in table");
          list.push_back({column, m[3]});
          for (auto& row : rows) row[column] = "<null>";
          return true;
        }
        if (held == list.end()) return error(c, 904, "ORA-00904: \"" + column + "\": invalid identifier");
        if (form == &column_dropped) {
          list.erase(held);
          for (auto& row : rows) row.erase(column);
          return true;
        }
        held->name = MvRoadModel::upper(m[3]);
        for (auto& row : rows) {
          row[held->name] = row[column];
          row.erase(column);
        }
        return true;
      }
    // A layer's table renamed in its row.
    if (sql == "BEGIN /* Wendal plsql */ VYR.layers_util.change_layer_table_name (:table_name, :layer_id); :sql_code := "
               "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;") {
      cols->clear();
      if (!c || !road->binds(*c, {{":TABLE_NAME", "#name"}, {":LAYER_ID", "#int"}})) return true;
      const auto found = layers->layers.find(std::atoll(c->value(":LAYER_ID").c_str()));
      if (found == layers->layers.end()) {
        c->output(":sql_code", "-20026");
        c->output(":error_string", "ORA-20026: no such layer");
        return true;
      }
      found->second["TABLE_NAME"] = c->value(":TABLE_NAME");
      c->output(":sql_code", "0");
      return true;
    }
    // Whether a history table's keyword has an archive set.
    if (sql == "SELECT COUNT(*) FROM VYR.dbtune WHERE keyword = :archive_keyword") {
      *cols = {"COUNT NUMBER"};
      if (!c || !road->binds(*c, {{":ARCHIVE_KEYWORD", "#name"}})) return true;
      const auto found = dbtune.find(c->value(":ARCHIVE_KEYWORD"));
      c->rows.push_back({std::to_string(found == dbtune.end() ? 0 : found->second.size())});
      return true;
    }
    // A keyword's rows and the defaults', the values upper-cased or as stored.
    for (const bool upper : {true, false})
      if (sql == std::string("SELECT keyword, parameter_name, ") + (upper ? "UPPER(config_string)" : "config_string") +
                     " FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR keyword = :default_keyword") {
        *cols = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
        if (!c || !road->binds(*c, {{":UPPER_LYR_KEYWORD", "#name"}, {":DEFAULT_KEYWORD", "#name"}})) return true;
        std::set<std::string> keys = {c->value(":UPPER_LYR_KEYWORD"), c->value(":DEFAULT_KEYWORD")};
        for (const std::string& key : keys)
          if (const auto found = dbtune.find(key); found != dbtune.end())
            for (const auto& [parameter, value] : found->second)
              c->rows.push_back({key, parameter, upper ? MvRoadModel::upper(value) : value});
        return true;
      }
    return false;
  }
};

// The history model of the running case.
inline std::shared_ptr<HistoryArchive>& case_history() {
  static std::shared_ptr<HistoryArchive> model;
  return model;
}

// The history's model over the versioned PARCELS the case's servers made.
inline std::shared_ptr<HistoryArchive> history_archive_case() {
  const std::shared_ptr<MvRoadModel> road = case_mv_road();
  // The layer's shape column has its SDO metadata, as the layer's making wrote it.
  case_layer_rows()->metadata[{"EDITOR1", "PARCELS", "SHAPE"}] = {
      "MDSYS.SDO_DIM_ELEMENT('X', 0, 10, 0.0005), MDSYS.SDO_DIM_ELEMENT('Y', 0, 10, 0.0005)", "<null>"};
  auto history = std::make_shared<HistoryArchive>();
  history->road = road.get();
  history->layers = case_layer_rows().get();
  road->case_forms = [road = road.get(), history, rest = road->case_forms](const std::string& sql,
                                                                            std::vector<std::string>* cols,
                                                                            vyr::oci::ScriptedCall* c) {
    return history->forms(sql, cols, c) || archive_catalogue_forms(road, sql, cols, c) || rest(sql, cols, c);
  };
  road->case_describes = [history](vyr::oci::ScriptedCall& c) { return history->describes(c); };
  case_history() = history;
  return history;
}

// editor1 archives its versioned PARCELS, which editor2 may read, into a history table.
inline void script_history_of_two(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}, {"EDITOR2", "2"}}, {}, native_parcels_grants("SELECT", {"editor2"}));
  history_archive_case();
}
// The same, and editor1 renames the history's shape column by plain SQL.
inline void script_history_layer_of_two(vyr::oci::ScriptedOci& s) {
  script_history_of_two(s);
  MvRoadModel* road = case_mv_road().get();
  road->user_texts[{"editor1", "ALTER TABLE editor1.parcels_h RENAME COLUMN shape TO shape_kept"}] = [road] {
    for (auto& col : road->columns["EDITOR1.PARCELS_H"])
      if (col.name == "SHAPE") col.name = "SHAPE_KEPT";
    for (auto& row : road->made->rows["EDITOR1.PARCELS_H"]) {
      row["SHAPE_KEPT"] = row["SHAPE"];
      row.erase("SHAPE");
    }
    return std::string();
  };
}
// editor1 archives its versioned PARCELS, which editor2 may read, saves to DEFAULT and
// archives each save; the admin reads the history's rows, its layer and the archive
// record from the models.
inline void script_history_moments(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}, {"EDITOR2", "2"}}, {}, native_parcels_grants("SELECT", {"editor2"}));
  history_archive_case()->later_tables = {"PARCELS_H2"};
  MvRoadModel* road = case_mv_road().get();
  LayerRowsModel* layers = case_layer_rows().get();
  auto& reads = case_admin_reads();
  reads["SELECT layer_id FROM vyr.vyr_layers WHERE table_name = 'PARCELS_H'"] = [layers] {
    for (const auto& [id, row] : layers->layers)
      if (row.count("TABLE_NAME") && row.at("TABLE_NAME") == "PARCELS_H") return std::to_string(id);
    return std::string();
  };
  for (const std::string history : {"parcels_h", "parcels_h2"}) {
    const std::string table = "EDITOR1." + MvRoadModel::upper(history);
    reads["SELECT count(*) FROM editor1." + history] = [road, table] {
      const auto found = road->made->rows.find(table);
      return found == road->made->rows.end() ? std::string("ERROR: ORA-00942: table or view does not exist")
                                             : std::to_string(found->second.size());
    };
    reads["SELECT count(DISTINCT hist_oid) FROM editor1." + history] = [road, table] {
      std::set<std::string> ids;
      for (const auto& row : road->made->rows[table]) ids.insert(row.at("HIST_OID"));
      return std::to_string(ids.size());
    };
  }
  // A row of a state inserted by a session lost before its commit.
  road->plain_texts = [road](const std::string&, const std::string& text, std::string*) {
    static const vyr::testing::TextPattern lost("INSERT INTO editor1\\.a(\\d+) \\(objectid, descr, vyr_state_id\\) VALUES "
                                 "\\((\\d+), '(\\w+)', (\\d+)\\)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (!vyr::testing::text_match(text, m, lost) || !road->columns.count("EDITOR1.A" + m[1].str())) return false;
    MadeTables::Row row;
    for (const auto& col : road->columns["EDITOR1.A" + m[1].str()]) row[col.name] = "<null>";
    row["OBJECTID"] = m[2], row["DESCR"] = m[3], row["VYR_STATE_ID"] = m[4];
    road->made->rows["EDITOR1.A" + m[1].str()].push_back(row);
    return true;
  };
  reads["SELECT count(*) FROM vyr.vyr_archives"] = [road] {
    return std::to_string(road->made->rows["VYR.VYR_ARCHIVES"].size());
  };
  reads["SELECT archiving_regid || '|' || history_regid || '|' || from_date || '|' || to_date || '|' || archive_date "
        "FROM vyr.vyr_archives"] = [road] {
    const auto& rows = road->made->rows["VYR.VYR_ARCHIVES"];
    if (rows.empty()) return std::string();
    const auto& r = rows.front();
    return r.at("ARCHIVING_REGID") + "|" + r.at("HISTORY_REGID") + "|" + r.at("FROM_DATE") + "|" + r.at("TO_DATE") +
           "|" + r.at("ARCHIVE_DATE");
  };
}

// editor1 alone archives its versioned PARCELS.
inline void script_history_of_one(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}}, {}, {});
  history_archive_case();
}

// editor1 alone archives its versioned PARCELS, whose indexes and storage the case sets.
inline void script_history_storage(vyr::oci::ScriptedOci& s) {
  // editor1's server makes the table, tries the enable under each keyword, reads the
  // history's registration.
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}}, {{"EDITOR1", "2"}, {"EDITOR1", "3"}, {"EDITOR1", "4"}}, {});
  const std::shared_ptr<HistoryArchive> history = history_archive_case();
  MvRoadModel* road = case_mv_road().get();
  // The keyword's storage rows and the one of its archive set, as the case writes them.
  const std::vector<std::tuple<std::string, std::string, std::string>> rows = {
      {"PARCELS", "B_STORAGE", "PCTFREE 90"},
      {"PARCELS", "B_INDEX_USER", "PCTFREE 70"},
      {"PARCELS_ARCHIVE", "B_STORAGE", "PCTFREE 60"},
      {"PARCELS_ARCHIVE", "B_INDEX_TO_DATE", "PCTFREE 55"}};
  std::string values;
  for (const auto& [keyword, parameter, text] : rows)
    values += (values.empty() ? "" : ", ") + ("('" + keyword + "', '" + parameter + "', '" + text + "')");
  case_admin_reads()["INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES " + values] =
      [history = history.get(), rows] {
        for (const auto& [keyword, parameter, text] : rows) history->dbtune[keyword][parameter] = text;
        return std::string();
      };
  for (const std::string keyword : {"NOSUCH", "PARCELS"})
    case_admin_reads()["UPDATE vyr.vyr_table_registry SET config_keyword = '" + keyword +
                       "' WHERE table_name = 'parcels'"] = [road, keyword] {
      for (auto& [id, r] : road->registry)
        if (r.table == "PARCELS") r.keyword = keyword;
      return std::string();
    };
  road->user_texts[{"editor1", "CREATE INDEX parcels_descr ON editor1.parcels (descr); "
                               "CREATE UNIQUE INDEX parcels_shape_descr ON editor1.parcels (descr, objectid)"}] = [road] {
    road->indexes["EDITOR1.PARCELS"].emplace_back("PARCELS_DESCR", false, "DESCR");
    road->indexes["EDITOR1.PARCELS"].emplace_back("PARCELS_SHAPE_DESCR", true, "DESCR");
    road->index_columns["PARCELS_SHAPE_DESCR"] = {"DESCR", "OBJECTID"};
    return std::string();
  };
}


// The DDL a raster column sends on a table the road's model keeps: the raster-id
// column, its index and its trigger (kept by name, its checks not played).
inline bool raster_column_ddl(MvRoadModel& road, OraRasterModel& raster, const std::string& sql,
                              std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern added("ALTER TABLE (\\w+\\.\\w+) ADD \\((\\w+) INTEGER DEFAULT NULL\\)", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern indexed("CREATE (UNIQUE )?INDEX (\\w+) ON (\\w+\\.\\w+) \\((\\w+)\\) .*", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern trigger("CREATE OR REPLACE TRIGGER (\\w+) .* ON (\\w+) FOR EACH ROW .*", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (vyr::testing::text_match(sql, m, added) && road.columns.count(MvRoadModel::upper(m[1]))) {
    cols->clear();
    if (!c) return true;
    const std::string table = MvRoadModel::upper(m[1]), column = MvRoadModel::upper(m[2]);
    for (const auto& col : road.columns[table])
      if (col.name == column) return HistoryArchive::error(c, 1430, "ORA-01430: column being added already exists in table");
    road.columns[table].push_back({column, "NUMBER(38,0)"});
    for (auto& row : road.made->rows[table]) row[column] = "<null>";
    return true;
  }
  if (vyr::testing::text_match(sql, m, indexed) && road.columns.count(MvRoadModel::upper(m[3]))) {
    cols->clear();
    if (c) road.indexes[MvRoadModel::upper(m[3])].emplace_back(MvRoadModel::upper(m[2]), m[1].matched, MvRoadModel::upper(m[4]));
    return true;
  }
  // A column dropped from a road table takes the indexes on it along.
  static const vyr::testing::TextPattern column_dropped("ALTER TABLE (\\w+\\.\\w+) DROP COLUMN (\\w+)", vyr::testing::TextCase::kept);
  if (vyr::testing::text_match(sql, m, column_dropped) && road.columns.count(MvRoadModel::upper(m[1]))) {
    cols->clear();
    if (!c) return true;
    const std::string table = MvRoadModel::upper(m[1]), column = MvRoadModel::upper(m[2]);
    auto& list = road.columns[table];
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& k) { return k.name == column; });
    if (found == list.end()) return HistoryArchive::error(c, 904, "ORA-00904: \"" + column + "\": invalid identifier");
    list.erase(found);
    for (auto& row : road.made->rows[table]) row.erase(column);
    std::erase_if(road.indexes[table], [&](const auto& index) {
      const auto more = road.index_columns.find(std::get<0>(index));
      return std::get<2>(index) == column ||
             (more != road.index_columns.end() &&
              std::find(more->second.begin(), more->second.end(), column) != more->second.end());
    });
    return true;
  }
  if (vyr::testing::text_match(sql, m, trigger) && road.columns.count(raster.qualified(m[2]))) {
    cols->clear();
    if (c) raster.triggers[raster.qualified(m[1])] = raster.qualified(m[2]);
    return true;
  }
  return false;
}

// The history table as the dictionary describes it once made, so that its drop finds
// it; its drop takes its rows, indexes and checks along.
inline bool history_table_ddl(
    HistoryArchive& history, const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c,
    const std::function<bool(const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)>& rest) {
  MvRoadModel& road = *history.road;
  static const vyr::testing::TextPattern made("CREATE TABLE (\\w+\\.\\w+) \\(.*", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern dropped("drop table (\\w+\\.\\w+)", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (vyr::testing::text_match(sql, m, made) && history.history_named(m[1])) {
    const bool answered = rest(sql, cols, c);
    if (answered && c && !c->error && road.columns.count(MvRoadModel::upper(m[1])))
      road.client->describe_object(MvRoadModel::upper(m[1]).c_str(), OCI_PTYPE_TABLE, 72001);
    return answered;
  }
  if (vyr::testing::text_match(sql, m, dropped) && history.history_named(m[1])) {
    cols->clear();
    if (!c) return true;
    const std::string table = MvRoadModel::upper(m[1]);
    if (!road.columns.count(table)) return HistoryArchive::error(c, 942, "ORA-00942: table or view does not exist");
    road.made->tables.erase({HistoryArchive::owner_of(table), table.substr(table.find('.') + 1)});
    road.made->rows.erase(table);
    road.columns.erase(table);
    road.indexes.erase(table);
    history.checks.erase(table);
    road.client->describe_dropped(table.c_str());
    return true;
  }
  // The drop looks for the table's numbering sequence.
  if (sql == "SELECT COUNT(*) FROM ALL_SEQUENCES WHERE sequence_owner = :owner AND sequence_name = :sequence_name") {
    *cols = {"COUNT(*) NUMBER"};
    if (c && road.binds(*c, {{":OWNER", "#name"}, {":SEQUENCE_NAME", "#name"}}))
      c->rows.push_back({std::to_string(road.sequences.count(c->value(":OWNER") + "." + c->value(":SEQUENCE_NAME")))});
    return true;
  }
  return false;
}

// A statement on the raster column's tables that reads tables of the road's model (the
// copies of the rasters a state's rows name): those tables, and the state lineages, copied
// into the raster model's engine as temporary tables, the statement made to read them.
// False when the statement reads none or names the raster model's tables not at all.
inline bool mirror_road_tables(MvRoadModel& road, OraRasterModel& raster, const std::string& sql, std::string* out) {
  const std::string up = MvRoadModel::upper(sql);
  const std::set<std::string> held = raster.held_tables();
  std::vector<std::string> named;
  for (const auto& [table, columns] : road.columns)
    if (vyr::testing::text_search(up, vyr::testing::TextPattern("\\b" + vyr::testing::text_replace(table, vyr::testing::TextPattern("\\."), "\\.") + "\\b", vyr::testing::TextCase::kept)))
      named.push_back(table);
  if (named.empty() || !raster.names_held_table(sql, held)) return false;
  std::string text = sql, run;
  for (const std::string& table : named) {
    const std::string mirror = "MIRROR_" + vyr::testing::text_replace(table, vyr::testing::TextPattern("\\.", vyr::testing::TextCase::kept), "_");
    std::string list, rows;
    // A number column keeps numbers, which the lineages' ids and the rasters' ids meet.
    for (const auto& col : road.columns[table])
      list += (list.empty() ? "" : ", ") + col.name + (col.type.rfind("NUMBER", 0) == 0 ? " NUMERIC" : "");
    for (const auto& row : road.made->rows[table]) {
      std::string values;
      for (const auto& col : road.columns[table]) {
        const auto v = row.find(col.name);
        const std::string value = v == row.end() || v->second == "<null>" ? "NULL" : "'" + vyr::testing::text_replace(v->second, vyr::testing::TextPattern("'", vyr::testing::TextCase::kept), "''") + "'";
        values += (values.empty() ? "" : ", ") + value;
      }
      rows += (rows.empty() ? "" : ", ") + ("(" + values + ")");
    }
    run += "DROP TABLE IF EXISTS temp." + mirror + "; CREATE TEMP TABLE " + mirror + " (" + list + ");";
    if (!rows.empty()) run += " INSERT INTO temp." + mirror + " VALUES " + rows + ";";
    text = vyr::testing::text_replace(text, vyr::testing::TextPattern("\\b" + vyr::testing::text_replace(table, vyr::testing::TextPattern("\\.", vyr::testing::TextCase::kept), "\\.") + "\\b", vyr::testing::TextCase::ignored),
                              "temp." + mirror);
  }
  std::string lineages;
  for (const auto& [lineage, states] : road.tree->lineages)
    for (int64_t state : states)
      lineages += (lineages.empty() ? "" : ", ") + ("(" + std::to_string(lineage) + ", " + std::to_string(state) + ")");
  run += "DROP TABLE IF EXISTS temp.MIRROR_LINEAGES; CREATE TEMP TABLE MIRROR_LINEAGES (lineage_name, lineage_id);";
  if (!lineages.empty()) run += " INSERT INTO temp.MIRROR_LINEAGES VALUES " + lineages + ";";
  text = vyr::testing::text_replace(text, vyr::testing::TextPattern("\\bVYR\\.state_lineages\\b", vyr::testing::TextCase::ignored), "temp.MIRROR_LINEAGES");
  char* error = nullptr;
  if (sqlite3_exec(raster.engine->db(), run.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    raster.faults += std::string("the road's tables copied: ") + (error ? error : "?") + "\n";
    sqlite3_free(error);
    return false;
  }
  *out = text;
  return true;
}

// editor1 archives its versioned PARCELS, which editor2 may read, into a history table,
// a raster column on the way: the raster model keeps the catalogue and the raster
// column's tables, the road's model the versioned table and its history.
inline void script_history_rasters_of_two(vyr::oci::ScriptedOci& s) {
  script_history_of_two(s);
  const std::shared_ptr<MvRoadModel> road = case_mv_road();
  auto raster = std::make_shared<OraRasterModel>();
  raster->road = road.get();
  raster->shared = true;
  // The layers are the road's.
  if (std::string e = raster->reset(); !e.empty()) raster->faults += "the raster model: " + e + "\n";
  else if (e = raster->engine->run("DROP TABLE VYR.LAYERS", ""); !e.empty()) raster->faults += "the raster model: " + e + "\n";
  case_raster_model() = raster;
  // The case's unchecked CHECK on the business table, and its drop.
  road->plain_texts = [history = case_history().get()](const std::string&, const std::string& text, std::string* out) {
    static const vyr::testing::TextPattern added(R"(ALTER TABLE (\w+)\.(\w+) ADD CONSTRAINT (\w+) CHECK \((\w+) <> '([^']*)'\) ENABLE NOVALIDATE)",
                                  vyr::testing::TextCase::ignored);
    static const vyr::testing::TextPattern dropped(R"(ALTER TABLE (\w+)\.(\w+) DROP CONSTRAINT (\w+))", vyr::testing::TextCase::ignored);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(text, m, added)) {
      history->checks[MvRoadModel::upper(m[1].str() + "." + m[2].str())].emplace_back(
          MvRoadModel::upper(m[3]), MvRoadModel::upper(m[4]), m[5]);
    } else if (vyr::testing::text_match(text, m, dropped)) {
      auto& list = history->checks[MvRoadModel::upper(m[1].str() + "." + m[2].str())];
      std::erase_if(list, [&](const auto& check) { return std::get<0>(check) == MvRoadModel::upper(m[3]); });
    } else {
      return false;
    }
    out->clear();
    return true;
  };
  s.transaction_ends([raster](int session, bool commit) { raster->transaction_end(session, commit); });
  road->stamps["RASTER_COLUMNS"] = "2026-01-01 00:00:00";
  road->case_forms = [raster, road = road.get(), history = case_history().get(), rest = road->case_forms](
                         const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    // The catalogue lists the tables of both models.
    if (sql == "SELECT count(*) FROM ALL_CATALOG WHERE owner = :owner AND table_name = :table_name") {
      *cols = {"COUNT NUMBER"};
      if (c && road->binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}}))
        c->rows.push_back({std::to_string(road->made->tables.count({c->value(":OWNER"), c->value(":TABLE_NAME")}) +
                                          raster->count_tables(c->value(":OWNER"), c->value(":TABLE_NAME"), true))});
      return true;
    }
    if (raster_column_ddl(*road, *raster, sql, cols, c)) return true;
    if (history_table_ddl(*history, sql, cols, c, rest)) return true;
    // The raster column's tables are the raster model's; what names none of them is
    // the road's first (its layers and spatial references among them).
    std::string bare = sql;
    std::erase(bare, '"');
    // A lock of the road's tables is the road's.
    if (sql.rfind("LOCK TABLE ", 0) == 0 && !raster->takes(bare)) return rest(sql, cols, c);
    const std::string up = MvRoadModel::upper(bare);
    const bool references_alone =
        up.find("SPATIAL_REFERENCES") != std::string::npos && up.find("RASTER_COLUMNS") == std::string::npos;
    if (std::string mirrored; !references_alone && mirror_road_tables(*road, *raster, sql, &mirrored))
      return raster->run_statement(mirrored, cols, c);
    if (!references_alone && raster->takes(bare)) return raster->route(sql, cols, c) || rest(sql, cols, c);
    return rest(sql, cols, c) || raster->route(sql, cols, c);
  };
  road->case_describes = [raster, rest = road->case_describes](vyr::oci::ScriptedCall& c) {
    std::string bare = c.sql;
    std::erase(bare, '"');
    std::vector<std::string> cols;
    return raster->takes(bare) ? raster->route(c.sql, &cols, &c) : rest(c);
  };
}

// The history cases that run over the road's model, by "Suite.Case".
inline const std::map<std::string, CaseScript>& history_archive_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"HistoryArchivesOnOracle.ARenamedHistoryTableTakesTheNextSave", script_history_of_two},
      {"HistoryArchivesOnOracle.ColumnChangesReachTheHistoryTable", script_history_of_one},
      {"HistoryArchivesOnOracle.EachSaveToDefaultIsReadAsItWasAtEveryMoment", script_history_moments},
      {"HistoryArchivesOnOracle.TheHistoryTableKeepsTheLayerOfItsBusinessTable", script_history_layer_of_two},
      {"HistoryArchivesOnOracle.TheHistoryTableKeepsTheRastersItsVersionsName", script_history_rasters_of_two},
      {"HistoryArchivesOnOracle.TheHistoryTableTakesTheIndexesAndTheArchiveStorage", script_history_storage},
  };
  return table;
}

}  // namespace vyr::ora::testing
