// XML columns as the scripted Oracle database answers them: the engine's XML catalogue
// (VYR_XML_INDEXES, VYR_XML_INDEX_TAGS, VYR_XML_COLUMNS), written by xml_util's blocks
// from the values bound and read by the back-end's queries and the case's own reads on
// the road's embedded SQL engine; the DDL of the columns' side tables, their indexes,
// constraints, sequences and grants read by its forms into the road's model.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "test_bed/ora_history_archive_cases.h"
#include "test_bed/ora_logfile_model.h"
#include "test_bed/ora_mv_native_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_state_edit_cases.h"
#include "test_bed/ora_versioned_read_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/server_test_bed.h"
#include "vyr/testing/sql_model.h"
#include "vyr/testing/xml_element_texts.h"

namespace vyr::ora::testing {

struct XmlModel {
  MvRoadModel* road = nullptr;
  // The log files the searches make and read: their catalogue and ids, whose data
  // tables a query joins on the engine.
  std::shared_ptr<LogfileRows> logs;

  // Whether the log-file model answers the statement: the log files' tables and
  // sequence, and the DBTUNE read of the log files' keyword.
  bool for_logs(const std::string& sql, vyr::oci::ScriptedCall* c) const {
    if (!logs) return false;
    if (sql.find("VYR.dbtune") != std::string::npos)
      return !c || c->value(":UPPER_LYR_KEYWORD").rfind("LOGFILE_", 0) == 0;
    // A query joining a log file's rows is the engine's.
    if (sql.find(" XLF_") != std::string::npos) return false;
    return MvRoadModel::upper(sql).find("VYR_LOGFILE") != std::string::npos;
  }
  // The log files' data tables, for the engine's joins.
  std::map<std::string, VersionedReadModel::Table> logfile_tables() const {
    std::map<std::string, VersionedReadModel::Table> out;
    if (!logs) return out;
    for (const auto& [owner, schema] : logs->schemas) {
      if (!schema.data) continue;
      VersionedReadModel::Table t;
      t.columns = {"LOGFILE_DATA_ID", "VYR_ROW_ID"};
      for (const auto& [data_id, id] : schema.ids)
        t.rows.push_back({{"LOGFILE_DATA_ID", std::to_string(data_id)}, {"VYR_ROW_ID", std::to_string(id)}});
      out.emplace(owner + ".VYR_LOGFILE_DATA", std::move(t));
    }
    return out;
  }

  static constexpr const char* kIndexes = "VYR.VYR_XML_INDEXES";
  static constexpr const char* kTags = "VYR.VYR_XML_INDEX_TAGS";
  static constexpr const char* kColumns = "VYR.VYR_XML_COLUMNS";

  // The catalogue's tables, empty, and the admin's id generators.
  void install_catalogue() {
    // DBTUNE (its defaults' text type as the road's model answers it), which a case
    // writes under the name it gives it.
    road->columns["VYR.DBTUNE"] = {{"KEYWORD", "NVARCHAR2(32) NOT NULL"},
                                   {"PARAMETER_NAME", "NVARCHAR2(32) NOT NULL"},
                                   {"CONFIG_STRING", "NVARCHAR2(2000)"}};
    road->made->rows["VYR.DBTUNE"] = {{{"KEYWORD", "DEFAULTS"}, {"PARAMETER_NAME", "UNICODE_STRING"}, {"CONFIG_STRING", "FALSE"}}};
    road->columns[kIndexes] = {{"INDEX_ID", "NUMBER(38,0) NOT NULL"},
                               {"OWNER", "NVARCHAR2(32) NOT NULL"},
                               {"INDEX_NAME", "NVARCHAR2(160) NOT NULL"},
                               {"INDEX_TYPE", "NUMBER(38,0) NOT NULL"},
                               {"DESCRIPTION", "NVARCHAR2(64)"}};
    road->columns[kTags] = {{"INDEX_ID", "NUMBER(38,0) NOT NULL"}, {"TAG_ID", "NUMBER(38,0) NOT NULL"},
                            {"TAG_NAME", "NVARCHAR2(1024) NOT NULL"}, {"DATA_TYPE", "NUMBER(38,0) NOT NULL"},
                            {"TAG_ALIAS", "NUMBER(38,0)"}, {"DESCRIPTION", "NVARCHAR2(64)"},
                            {"IS_EXCLUDED", "NUMBER(38,0) NOT NULL"}};
    road->columns[kColumns] = {{"COLUMN_ID", "NUMBER(38,0) NOT NULL"}, {"REGISTRATION_ID", "NUMBER(38,0) NOT NULL"},
                               {"COLUMN_NAME", "NVARCHAR2(32) NOT NULL"}, {"INDEX_ID", "NUMBER(38,0)"},
                               {"MINIMUM_ID", "NUMBER(38,0)"}, {"CONFIG_KEYWORD", "NVARCHAR2(32)"},
                               {"XFLAGS", "NUMBER(38,0) NOT NULL"}};
    for (const char* t : {kIndexes, kTags, kColumns}) {
      road->made->tables.emplace("VYR", std::string(t).substr(4));
      road->made->rows[t];
    }
    for (const char* g : {"VYR.XML_INDEX_ID_GENERATOR", "VYR.XML_TAG_ID_GENERATOR", "VYR.XML_COLUMN_ID_GENERATOR"})
      road->sequences[g] = {1, 1};
  }

  std::vector<MadeTables::Row>& rows(const char* table) { return road->made->rows[table]; }
  static bool has(const std::string& sql, const char* part) { return sql.find(part) != std::string::npos; }
  // The package's refusal as its exception hands it back.
  static void refuse(vyr::oci::ScriptedCall* c, int code, const std::string& text) {
    c->output(":sql_code", std::to_string(code));
    c->output(":error_string", "ORA" + std::to_string(code) + ": " + text);
  }
  static void done(vyr::oci::ScriptedCall* c) { c->output(":sql_code", "0"); }

  // An index of a table: its name, its columns as written, and whether it is unique, a
  // key or a text index of Oracle Text.
  struct Index {
    std::string name, columns;
    bool unique = false, key = false, text = false;
  };
  std::map<std::string, std::vector<Index>> indexes;  // by "OWNER.TABLE"
  // Named constraints by name: the table they are on, and the columns of a key, unique
  // or foreign-key constraint as written.
  std::map<std::string, std::string> constraints, constraint_columns;

  std::string user() const { return road->tree->session_user(); }
  // A name as the dictionary holds it: unquoted names in upper case, a bare one in the
  // session user's schema.
  std::string qualified(std::string name) const {
    name = MvRoadModel::upper(name);
    return name.find('.') == std::string::npos ? user() + "." + name : name;
  }
  static std::string trim(const std::string& t) {
    const size_t a = t.find_first_not_of(" \t");
    return a == std::string::npos ? "" : t.substr(a, t.find_last_not_of(" \t") + 1 - a);
  }
  // The items of a list at depth 0 of its parentheses.
  static std::vector<std::string> items(const std::string& list) {
    std::vector<std::string> out;
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i <= list.size(); ++i) {
      if (i == list.size() || (list[i] == ',' && depth == 0)) {
        out.push_back(trim(list.substr(from, i - from)));
        from = i + 1;
      } else if (list[i] == '(') {
        ++depth;
      } else if (list[i] == ')') {
        --depth;
      }
    }
    return out;
  }
  // The text between the parenthesis at `open` and the one closing it.
  static std::string inside(const std::string& t, size_t open) {
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
      if (t[i] == '(') ++depth;
      if (t[i] == ')' && --depth == 0) return t.substr(open + 1, i - open - 1);
    }
    return "";
  }
  static std::string model_type(std::string type) {
    type = MvRoadModel::upper(trim(type));
    for (const char* tail : {" NOT NULL", " NULL"})
      if (type.ends_with(tail)) return model_type(type.substr(0, type.size() - std::string(tail).size())) + (std::string(tail) == " NOT NULL" ? " NOT NULL" : "");
    if (type == "INTEGER") return "NUMBER(38,0)";
    if (type == "DOUBLE PRECISION") return "NUMBER";
    return type;
  }
  void table_made(const std::string& name, const std::vector<MvRoadModel::Column>& columns) {
    const size_t dot = name.find('.');
    road->made->tables.emplace(name.substr(0, dot), name.substr(dot + 1));
    road->made->rows[name];
    if (road->committed) road->committed->rows[name];
    road->columns[name] = columns;
    described(name);
  }
  // The table as OCIDescribeAny finds it: its columns as the model holds them.
  unsigned next_object_id = 90001;
  void described(const std::string& name) {
    road->client->describe_object(name.c_str(), OCI_PTYPE_TABLE, next_object_id++);
    static const vyr::testing::TextPattern sized(R"((\w+)\((\d+)(?:,(\d+))?\)( NOT NULL)?)", vyr::testing::TextCase::kept);
    for (const MvRoadModel::Column& col : road->columns[name]) {
      vyr::testing::TextMatch m;
      const bool nullable = col.type.find("NOT NULL") == std::string::npos;
      if (vyr::testing::text_match(col.type, m, sized) && m[1] == "NUMBER") {
        road->client->describe_column(col.name.c_str(), SQLT_NUM, 22, std::stoi(m[2]), m[3].matched ? std::stoi(m[3]) : 0,
                                      nullable);
      } else if (vyr::testing::text_match(col.type, m, sized)) {
        road->client->describe_column(col.name.c_str(), SQLT_CHR, std::stoi(m[2]) * (m[1] == "NVARCHAR2" ? 2 : 1), 0, 0,
                                      nullable);
        if (m[1] == "NVARCHAR2") road->client->describe_column_form(SQLCS_NCHAR);
      } else if (col.type.rfind("BLOB", 0) == 0) {
        road->client->describe_column(col.name.c_str(), SQLT_BLOB, 4000, 0, 0, nullable);
      } else if (col.type.rfind("CLOB", 0) == 0) {
        road->client->describe_column(col.name.c_str(), SQLT_CLOB, 4000, 0, 0, nullable);
      } else if (col.type.rfind("XMLTYPE", 0) == 0) {
        road->client->describe_column(col.name.c_str(), SQLT_NTY, 2000, 0, 0, nullable);
        road->client->describe_column_object("XMLTYPE", "SYS");
      } else {
        road->client->describe_column(col.name.c_str(), SQLT_NUM, 22, 0, -127, nullable);
      }
    }
  }
  void table_dropped(const std::string& name) {
    const size_t dot = name.find('.');
    road->made->tables.erase({name.substr(0, dot), name.substr(dot + 1)});
    road->made->rows.erase(name);
    if (road->committed) road->committed->rows.erase(name);
    road->columns.erase(name);
    indexes.erase(name);
    std::erase_if(constraints, [&](const auto& k) { return k.second == name; });
    for (auto it = road->made->grants.begin(); it != road->made->grants.end();)
      it = std::get<1>(*it) == name ? road->made->grants.erase(it) : std::next(it);
  }

  // The DDL the back-end sends, read by its forms into the model's tables, indexes,
  // constraints, sequences and grants; a form it does not read is a fault.
  void ddl(const std::string& text, vyr::oci::ScriptedCall* c) {
    const std::string sql = trim(text);
    static const vyr::testing::TextPattern create_table(R"(CREATE TABLE (\S+)\s*\((.*))", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern create_index(
        R"(CREATE (UNIQUE )?INDEX (\w+) (?:on|ON) (\S+) \(([^)]*)\)\s*(INDEXTYPE IS CTXSYS\.CONTEXT)?.*)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern add_column(R"(ALTER TABLE (\S+) ADD (\w+) (.*))", vyr::testing::TextCase::kept);
    // A column of the DBMS's XML type, kept as binary XML.
    static const vyr::testing::TextPattern add_xml_column(
        R"(ALTER TABLE (\S+) ADD \((\w+) XMLTYPE\) XMLTYPE COLUMN "?\w+"? STORE AS BINARY XML)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern add_constraint(R"(ALTER TABLE (\S+) ADD CONSTRAINT (\w+) .*)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern drop_column(R"(ALTER TABLE (\S+) DROP COLUMN (\w+))", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern drop_table(R"((?:DROP|drop) (?:TABLE|table) (\S+)(?: CASCADE CONSTRAINTS)?)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern drop_constraint(R"(ALTER TABLE (\S+) DROP CONSTRAINT (\w+))", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern drop_index(R"(DROP INDEX (\S+))", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern sequence(R"(CREATE SEQUENCE (\S+) INCREMENT BY (\d+) START WITH (\d+).*)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern drop_sequence(R"(DROP SEQUENCE (\S+))", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern grant(
        R"((GRANT|REVOKE) ([A-Z, ]+) ON (\S+) (?:to|TO|from|FROM)\s+(\S+)(?: WITH GRANT OPTION)?)", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern truncate(R"((?:truncate|TRUNCATE) (?:table|TABLE) (\S+)(?: (?:drop|DROP) (?:storage|STORAGE))?)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, truncate)) {
      const std::string name = qualified(m[1]);
      if (!road->columns.count(name)) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
        return;
      }
      road->made->rows[name].clear();
      return;
    }
    if (vyr::testing::text_match(sql, m, create_table)) {
      const std::string name = qualified(m[1]);
      if (road->columns.count(name)) {
        c->error = 955;
        c->error_message = "ORA-00955: name is already used by an existing object";
        return;
      }
      std::vector<MvRoadModel::Column> columns;
      for (const std::string& item : items(inside(sql, sql.find('(')))) {
        if (MvRoadModel::upper(item).rfind("CONSTRAINT ", 0) == 0) {
          std::istringstream words(item);
          std::string word, constraint, kind;
          words >> word >> constraint >> kind;
          constraints[MvRoadModel::upper(constraint)] = name;
          if (MvRoadModel::upper(kind) == "PRIMARY")
            indexes[name].push_back({MvRoadModel::upper(constraint), inside(item, item.find('(')), true, true, false});
          continue;
        }
        const size_t blank = item.find_first_of(" \t");
        columns.push_back({MvRoadModel::upper(item.substr(0, blank)), model_type(item.substr(blank + 1))});
      }
      table_made(name, columns);
      return;
    }
    if (vyr::testing::text_match(sql, m, create_index)) {
      const std::string table = qualified(m[3]);
      if (!road->columns.count(table)) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
        return;
      }
      indexes[table].push_back({MvRoadModel::upper(m[2]), m[4], m[1].matched, false, m[5].matched});
      return;
    }
    // The model enforces no keys: a constraint switched off or on stays as it is.
    static const vyr::testing::TextPattern switched(R"(ALTER TABLE (\S+) (?:DISABLE|ENABLE) CONSTRAINT (\w+))", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, switched)) {
      if (!constraints.count(MvRoadModel::upper(m[2]))) {
        c->error = 2431;
        c->error_message = "ORA-02431: cannot disable constraint (" + m[2].str() + ") - no such constraint";
      }
      return;
    }
    if (vyr::testing::text_match(sql, m, drop_constraint)) {
      if (!constraints.erase(MvRoadModel::upper(m[2]))) {
        c->error = 2443;
        c->error_message = "ORA-02443: Cannot drop constraint  - nonexistent constraint";
      }
      return;
    }
    if (vyr::testing::text_match(sql, m, add_constraint)) {
      constraints[MvRoadModel::upper(m[2])] = qualified(m[1]);
      static const vyr::testing::TextPattern keyed(R"((?:FOREIGN KEY|PRIMARY KEY|UNIQUE) ?\(([^)]*)\))", vyr::testing::TextCase::kept);
      if (vyr::testing::TextMatch km; vyr::testing::text_search(sql, km, keyed))
        constraint_columns[MvRoadModel::upper(m[2])] = MvRoadModel::upper(trim(km[1]));
      return;
    }
    if (vyr::testing::text_match(sql, m, drop_column)) {
      auto& columns = road->columns[qualified(m[1])];
      const std::string column = MvRoadModel::upper(m[2]);
      std::erase_if(columns, [&](const MvRoadModel::Column& k) { return k.name == column; });
      for (auto& row : road->made->rows[qualified(m[1])]) row.erase(column);
      // The constraints on the column alone go with it.
      std::erase_if(constraints, [&](const auto& k) {
        const auto on = constraint_columns.find(k.first);
        return k.second == qualified(m[1]) && on != constraint_columns.end() && on->second == column;
      });
      described(qualified(m[1]));
      return;
    }
    if (vyr::testing::text_match(sql, m, add_xml_column)) {
      road->columns[qualified(m[1])].push_back({MvRoadModel::upper(m[2]), "XMLTYPE"});
      described(qualified(m[1]));
      return;
    }
    if (vyr::testing::text_match(sql, m, add_column)) {
      road->columns[qualified(m[1])].push_back({MvRoadModel::upper(m[2]), model_type(m[3])});
      described(qualified(m[1]));
      return;
    }
    if (vyr::testing::text_match(sql, m, drop_table)) {
      const std::string name = qualified(m[1]);
      if (!road->columns.count(name)) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
        return;
      }
      table_dropped(name);
      return;
    }
    if (vyr::testing::text_match(sql, m, drop_index)) {
      const std::string name = MvRoadModel::upper(m[1]);
      for (auto& [table, list] : indexes)
        std::erase_if(list, [&](const Index& k) { return k.name == name || qualified(k.name) == qualified(name); });
      return;
    }
    if (vyr::testing::text_match(sql, m, sequence)) {
      road->sequences[qualified(m[1])] = {std::stoll(m[3]), std::stoll(m[2])};
      return;
    }
    if (vyr::testing::text_match(sql, m, drop_sequence)) {
      const std::string name = qualified(m[1]);
      if (!road->sequences.erase(name)) {
        c->error = 2289;
        c->error_message = "ORA-02289: sequence does not exist";
      }
      road->public_sequences.erase(name);
      return;
    }
    if (vyr::testing::text_match(sql, m, grant)) {
      const std::string object = qualified(m[3]), grantee = MvRoadModel::upper(m[4]);
      if (road->sequences.count(object)) {
        if (grantee == "PUBLIC") road->public_sequences.insert(object);
        return;
      }
      for (const std::string& right : items(m[2])) {
        if (m[1] == "GRANT") road->made->grants.emplace(grantee, object, MvRoadModel::upper(right));
        else road->made->grants.erase({grantee, object, MvRoadModel::upper(right)});
      }
      return;
    }
    if (sql.rfind("BEGIN DBMS_STATS", 0) == 0) {
      road->binds(*c, {{":OWNER", "#name"}, {":TABLE_NAME", "#name"}});
      return;
    }
    // The buffer cache keeping a LOB column's blocks changes no row.
    static const vyr::testing::TextPattern lob_cache(R"(ALTER TABLE (\S+) MODIFY LOB\(\w+\) \(CACHE\))", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, lob_cache) && road->columns.count(qualified(m[1]))) return;
    road->faults += "the XML model reads no DDL \"" + sql + "\"\n";
  }

  // The rows each savepoint of the open transaction goes back to.
  std::map<std::string, std::map<std::string, std::vector<MadeTables::Row>>> savepoints;

  // Whether a text names a table the session user keeps, by its bare name.
  bool names_own_table(const std::string& sql) const {
    const std::string own = user() + ".";
    for (const auto& [table, list] : road->columns)
      if (table.rfind(own, 0) == 0 && VersionedReadModel::names_table(sql, table.substr(own.size()))) return true;
    return false;
  }

  // A document table's deleted rows take their index rows along (the index table's
  // foreign key deletes on cascade).
  void cascade_doc_delete(const std::string& table) {
    static const vyr::testing::TextPattern doc(R"((\w+)\.VYR_XML_DOC(\d+))", vyr::testing::TextCase::ignored);
    vyr::testing::TextMatch dm;
    if (!vyr::testing::text_match(table, dm, doc)) return;
    const std::string idx = MvRoadModel::upper(dm[1].str()) + ".VYR_XML_IDX" + dm[2].str();
    const auto found = road->made->rows.find(idx);
    if (found == road->made->rows.end()) return;
    std::set<std::string> kept;
    for (const MadeTables::Row& r : road->made->rows[MvRoadModel::upper(table)])
      if (const auto id = r.find("VYR_XML_ID"); id != r.end()) kept.insert(id->second);
    std::erase_if(found->second, [&](const MadeTables::Row& r) {
      const auto id = r.find("VYR_XML_ID");
      return id != r.end() && !kept.count(id->second);
    });
  }

  bool route(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    // The back-end's DBTUNE reads run on the engine over the rows the case wrote.
    if (sql.rfind("SELECT ", 0) == 0 && sql.find(" FROM VYR.dbtune ") != std::string::npos) {
      std::string why;
      if (!VersionedReadModel::answer(*road, sql, cols, c, &why))
        road->faults += "the XML model reads no \"" + sql + "\": " + why + "\n";
      return true;
    }
    static const vyr::testing::TextPattern savepoint(R"((ROLLBACK TO )?SAVEPOINT (\w+))", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch sm; vyr::testing::text_match(sql, sm, savepoint)) {
      cols->clear();
      if (!c || c->describe_only) return true;
      if (!sm[1].matched) {
        savepoints[sm[2]] = road->made->rows.as_map();
      } else if (const auto held = savepoints.find(sm[2]); held != savepoints.end()) {
        road->made->rows = held->second;
      } else {
        c->error = 1086;
        c->error_message = "ORA-01086: savepoint '" + sm[2].str() + "' never established in this session";
      }
      return true;
    }
    // The model's tables carry no triggers.
    if (sql == "SELECT TRIGGER_BODY FROM ALL_TRIGGERS WHERE TABLE_OWNER = :owner AND TABLE_NAME = :table_name AND "
               "TRIGGER_NAME LIKE :trigger_name ESCAPE '\\'") {
      *cols = {"TRIGGER_BODY"};
      return true;
    }
    // The rights the owner granted a user on a table, from the grants the model keeps.
    if (sql == "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_MADE WHERE GRANTEE = :grantee AND OWNER = :owner AND "
               "TABLE_NAME = :table_name") {
      *cols = {"PRIVILEGE VARCHAR2(40)"};
      if (!c || c->describe_only ||
          !road->binds(*c, {{":GRANTEE", "#name"}, {":OWNER", "#name"}, {":TABLE_NAME", "#name"}}))
        return true;
      const std::string object = c->value(":OWNER") + "." + c->value(":TABLE_NAME");
      for (const auto& [grantee, table, right] : road->made->grants)
        if (grantee == c->value(":GRANTEE") && table == object) c->rows.push_back({right});
      return true;
    }
    // A table dropped: its row-id sequence looked up, and no locator or metadata rows.
    if (sql == "SELECT COUNT(*) FROM ALL_SEQUENCES WHERE sequence_owner = :owner AND sequence_name = :sequence_name") {
      *cols = {"COUNT(*) NUMBER"};
      if (c && !c->describe_only && road->binds(*c, {{":OWNER", "#name"}, {":SEQUENCE_NAME", "#name"}}))
        c->rows.push_back({std::to_string(road->sequences.count(c->value(":OWNER") + "." + c->value(":SEQUENCE_NAME")))});
      return true;
    }
    if (no_table_metadata_forms(sql, cols, c)) return true;
    // The XML cases' tables are no layers: a layer looked up by its table is not there.
    if (sql.rfind("SELECT layer_id, ly.description, ", 0) == 0 &&
        sql.ends_with(" AND ly.table_name = :table_name AND ly.owner = :owner_name")) {
      *cols = {"LAYER_ID NUMBER(38,0)"};
      for (int i = 2; i <= 47; ++i) cols->push_back("C" + std::to_string(i) + " VARCHAR2(4000)");
      if (c && !c->describe_only) road->binds(*c, {{":TABLE_NAME", "#name"}, {":OWNER_NAME", "#name"}});
      return true;
    }
    // A query of the session user's own tables by their bare names, as Oracle resolves
    // them, runs on the embedded engine.
    if (sql.rfind("SELECT ", 0) == 0 && names_own_table(sql)) {
      std::string why;
      if (!VersionedReadModel::answer(*road, sql, cols, c, &why, logfile_tables()))
        road->faults += "the XML model reads no \"" + sql + "\": " + why + "\n";
      return true;
    }
    // A delete by each value of a bound array, as FORALL runs it.
    static const vyr::testing::TextPattern forall(
        R"(DECLARE BEGIN /\* Wendal plsql \*/ FORALL indx IN:start \.\. :end DELETE FROM (\S+) WHERE (\w+) = :(\w+)\(indx\); EXCEPTION WHEN OTHERS THEN RAISE; END; ?)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch fm; vyr::testing::text_match(sql, fm, forall) && road->columns.count(qualified(fm[1]))) {
      cols->clear();
      if (!c || c->describe_only) return true;
      const std::string key = ":" + MvRoadModel::upper(fm[3]);
      if (!road->binds(*c, {{":START", "#int"}, {":END", "#int"}, {key, MvRoadModel::kind_of(key)}})) return true;
      std::string list = c->value(key.c_str());
      std::set<std::string> values;
      if (list.size() >= 2 && list.front() == '[' && list.back() == ']') {
        list = list.substr(1, list.size() - 2) + ",";
        for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
          values.insert(trim(list.substr(at, comma - at)));
      }
      const std::string column = MvRoadModel::upper(fm[2]);
      long n = 0;
      std::erase_if(road->made->rows[qualified(fm[1])], [&](const MadeTables::Row& r) {
        const auto v = r.find(column);
        const bool gone = v != r.end() && values.count(v->second);
        n += gone;
        return gone;
      });
      cascade_doc_delete(qualified(fm[1]));
      c->row_count = n;
      return true;
    }
    // The DBMS's domain indexes on a column of the user's table: the model's text indexes
    // on that column alone.
    static const vyr::testing::TextPattern domain_indexes(
        R"(SELECT i\.index_name FROM user_indexes i, user_ind_columns ic WHERE i\.index_name = ic\.index_name AND i\.index_type = 'DOMAIN' AND i\.table_owner = :owner AND i\.table_name = :table_name AND ic\.column_name = :column_name)",
        vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, domain_indexes)) {
      *cols = {"INDEX_NAME VARCHAR2"};
      if (!c || c->describe_only) return true;
      const auto bound = [&](const char* name) {
        const auto v = c->bound.find(name);
        return v == c->bound.end() ? std::string() : MvRoadModel::upper(v->second);
      };
      for (const Index& i : indexes[bound(":OWNER") + "." + bound(":TABLE_NAME")])
        if (i.text && MvRoadModel::upper(trim(i.columns)) == bound(":COLUMN_NAME")) c->rows.push_back({i.name});
      return true;
    }
    for (const char* verb :
         {"CREATE ", "ALTER ", "GRANT ", "DROP ", "REVOKE ", "BEGIN DBMS_STATS", "truncate ", "TRUNCATE ", "drop "})
      if (sql.rfind(verb, 0) == 0) {
        cols->clear();
        if (c && !c->describe_only) ddl(sql, c);
        return true;
      }
    // The next value of a generator the model holds.
    static const vyr::testing::TextPattern nextval(R"(SELECT (\S+)\.NEXTVAL FROM dual)", vyr::testing::TextCase::ignored);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, nextval)) {
      const auto seq = road->sequences.find(qualified(m[1]));
      if (seq == road->sequences.end()) return false;
      *cols = {"NEXTVAL NUMBER"};
      if (!c) return true;
      c->rows.push_back({std::to_string(seq->second.first)});
      seq->second.first += seq->second.second;
      return true;
    }
    // A change of a table the model keeps runs on the embedded engine, its rows kept.
    static const vyr::testing::TextPattern change(R"(^(UPDATE|DELETE FROM|INSERT INTO) (\w+(?:\.\w+)?)\b(.*)$)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, change) && road->columns.count(qualified(m[2]))) {
      cols->clear();
      if (!c || c->describe_only) return true;
      std::string rest = m[3].str();
      // An insert names its table's alias (a version's rows go in so): the engine's
      // inserts take none.
      static const vyr::testing::TextPattern insert_alias(R"(^ \w+ \()", vyr::testing::TextCase::kept);
      if (m[1] == "INSERT INTO" && vyr::testing::text_search(rest, insert_alias)) rest = rest.substr(rest.find(" (", 1));
      const std::string text = m[1].str() + " " + qualified(m[2]) + rest;
      std::vector<std::string> none;
      std::string why;
      // An array execution runs once a row.
      std::vector<std::map<std::string, std::string>> rows = c->bound_rows;
      if (rows.empty()) rows.push_back(c->bound);
      long changed = 0;
      for (const auto& values : rows) {
        vyr::oci::ScriptedCall one;
        one.sql = text;
        one.bound = values;
        if (!VersionedReadModel::answer(*road, text, &none, &one, &why, {}, false, true)) {
          road->faults += "the XML model runs no \"" + sql + "\": " + why + "\n";
          return true;
        }
        changed += one.row_count > 0 ? one.row_count : 0;
      }
      if (m[1] == "DELETE FROM") cascade_doc_delete(qualified(m[2]));
      c->row_count = changed;
      return true;
    }
    // A text index brought up to date: the model's text search reads the rows as they are.
    static const vyr::testing::TextPattern sync(
        R"(BEGIN CTXSYS\.CTX_DDL\.SYNC_INDEX\('(\w+)'(?: , '(?:[^']|'')*')?\); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;)", vyr::testing::TextCase::kept);
    if (vyr::testing::TextMatch sm; vyr::testing::text_match(sql, sm, sync)) {
      cols->clear();
      if (!c || c->describe_only || !road->binds(*c, {})) return true;
      bool known = false;
      for (const auto& [table, list] : indexes)
        for (const Index& i : list) known = known || (i.text && i.name == MvRoadModel::upper(sm[1]));
      if (!known) return refuse(c, -20000, "Oracle Text error: DRG-10502: index " + sm[1].str() + " does not exist"), true;
      c->output(":sql_code", "0");
      return true;
    }
    if (has(sql, ".xml_util.")) {
      cols->clear();
      if (c) xml_util(sql, *c);
      return true;
    }
    return false;
  }

  // A case's own read of the model's tables, run on the road's engine: the first value
  // of its first row ("" for none or NULL). False for a text naming none of them.
  bool plain_read(std::string text, std::string* out) {
    if (text.rfind("SELECT ", 0) != 0) return false;
    // The engine's tables under the names Oracle gives them.
    static const vyr::testing::TextPattern registry(R"(\bvyr\.vyr_table_registry\b)", vyr::testing::TextCase::ignored);
    text = vyr::testing::text_replace(text, registry, "VYR.TABLE_REGISTRY");
    text = vyr::testing::text_replace(text, vyr::testing::TextPattern(R"(\bvyr\.vyr_dbtune\b)", vyr::testing::TextCase::ignored), "VYR.DBTUNE");
    bool names = VersionedReadModel::names_table(text, "VYR.TABLE_REGISTRY");
    for (const auto& [table, list] : road->columns) names = names || VersionedReadModel::names_table(text, table);
    if (!names) return false;
    vyr::oci::ScriptedCall c;
    c.sql = text;
    std::vector<std::string> cols;
    std::string why;
    if (!VersionedReadModel::answer(*road, text, &cols, &c, &why, {}, true)) {
      *out = "ERROR: " + why;
      return true;
    }
    *out = c.rows.empty() || c.rows[0].empty() || c.rows[0][0] == "<null>" ? "" : c.rows[0][0];
    return true;
  }

  // A case's own changes of the model's tables ("; " between statements), run on the
  // engine: "" when all ran, "ERROR: ..." else; false for a text with any other statement.
  bool plain_change(const std::string& text, std::string* out) {
    static const vyr::testing::TextPattern change(R"(^(UPDATE|DELETE FROM|INSERT INTO) (\w+\.\w+)\b(.*)$)", vyr::testing::TextCase::ignored);
    std::vector<std::string> statements;
    bool quoted = false;
    size_t from = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] == '\'') quoted = !quoted;
      if (i == text.size() || (!quoted && text.compare(i, 2, "; ") == 0)) {
        statements.push_back(text.substr(from, i - from));
        from = i + 2;
      }
    }
    // DBTUNE under the name Oracle gives it.
    for (std::string& st : statements)
      st = vyr::testing::text_replace(st, vyr::testing::TextPattern(R"(\bvyr\.vyr_dbtune\b)", vyr::testing::TextCase::ignored), "VYR.DBTUNE");
    for (const std::string& st : statements) {
      vyr::testing::TextMatch m;
      if (!vyr::testing::text_match(st, m, change) || !road->columns.count(MvRoadModel::upper(m[2]))) return false;
    }
    for (const std::string& st : statements) {
      vyr::oci::ScriptedCall c;
      c.sql = st;
      std::vector<std::string> none;
      std::string why;
      if (!VersionedReadModel::answer(*road, st, &none, &c, &why, {}, true, true)) {
        *out = "ERROR: " + why;
        return true;
      }
    }
    *out = "";
    return true;
  }
  // A column's kind as the dictionary types it: NUMBER(n,0) whole numbers, character and
  // CLOB types text, BLOB and RAW bytes, XMLTYPE xml; "" for no such column.
  std::string column_kind(const std::string& schema, const std::string& table, const std::string& column) const {
    const auto found = road->columns.find(MvRoadModel::upper(schema + "." + table));
    if (found == road->columns.end()) return "";
    for (const MvRoadModel::Column& col : found->second) {
      if (col.name != MvRoadModel::upper(column)) continue;
      std::string type = col.type;
      if (const size_t nn = type.find(" NOT NULL"); nn != std::string::npos) type.erase(nn);
      if (vyr::testing::text_match(type, vyr::testing::TextPattern(R"(NUMBER\(\d+(,0)?\)|INTEGER)", vyr::testing::TextCase::kept))) return "integer";
      if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos) return "text";
      if (type == "BLOB" || type.find("RAW") != std::string::npos) return "bytes";
      if (type.find("XMLTYPE") != std::string::npos) return "xml";
      return type;
    }
    return "";
  }
  // The text of an element of each row's document of an XMLTYPE column, in key order.
  std::string xml_element_texts(const std::string& table, const std::string& key, const std::string& column,
                                const std::string& element) {
    return vyr::testing::xml_element_texts_of(
        list({.table = table, .columns = {key, column}, .order = key, .column_sep = "\x1f", .row_sep = "\x1e"}),
        element);
  }
  // A table's indexes but its key, in name order, and its keys, as the dictionary lists them.
  std::string secondary_indexes(const std::string& schema, const std::string& table) const {
    const auto found = indexes.find(MvRoadModel::upper(schema + "." + table));
    std::vector<std::string> names;
    if (found != indexes.end())
      for (const Index& i : found->second)
        if (!i.key) names.push_back(i.name);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
  }
  int64_t count_constraints(const std::string& table, const std::string& name) const {
    const auto found = constraints.find(MvRoadModel::upper(name));
    return found != constraints.end() && found->second == MvRoadModel::upper(table) ? 1 : 0;
  }
  int64_t primary_keys(const std::string& schema, const std::string& table) const {
    if (!road->columns.count(MvRoadModel::upper(schema + "." + table))) return 0;
    const auto found = indexes.find(MvRoadModel::upper(schema + "." + table));
    int64_t n = 0;
    if (found != indexes.end())
      for (const Index& i : found->second) n += i.key;
    return n;
  }

  // A case's listing of the model's rows, run on the engine: its columns joined by the
  // list's separators, "ERROR: ..." when the engine cannot read it.
  std::string list(const vyr::testing::ServerTestBed::RowList& l) {
    std::string text = "SELECT ";
    for (size_t i = 0; i < l.columns.size(); ++i) {
      const vyr::testing::ServerTestBed::ListedColumn c = vyr::testing::ServerTestBed::listed_column(l.columns[i]);
      if (!c.form.empty() && c.form != "hex") return "ERROR: the XML model lists no " + l.columns[i];
      text += (i ? ", " : "") + (c.form == "hex" ? "lower(hex(" + c.column + "))" : c.column);
    }
    text += " FROM " + l.table;
    if (!l.where.empty()) text += " WHERE " + l.where;
    if (!l.order.empty()) text += " ORDER BY " + l.order;
    static const vyr::testing::TextPattern registry(R"(\bvyr\.vyr_table_registry\b)", vyr::testing::TextCase::ignored);
    text = vyr::testing::text_replace(text, registry, "VYR.TABLE_REGISTRY");
    vyr::oci::ScriptedCall c;
    c.sql = text;
    std::vector<std::string> cols;
    std::string why;
    if (!VersionedReadModel::answer(*road, text, &cols, &c, &why, {}, true)) return "ERROR: " + why;
    std::string out;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      if (r) out += l.row_sep;
      for (size_t k = 0; k < c.rows[r].size(); ++k)
        out += (k ? l.column_sep : "") + (c.rows[r][k] == "<null>" ? std::string() : c.rows[r][k]);
    }
    return out;
  }
  // The rows of a side table whose text holds the word, as Oracle Text's CONTAINS finds a
  // word: whole, without regard to case.
  int64_t text_search_rows(const std::string& table, const std::string& word) {
    const std::string name = MvRoadModel::upper(table);
    const auto rows = road->made->rows.find(name);
    if (rows == road->made->rows.end()) return -1;
    const char* column = name.find(".VYR_XML_IDX") != std::string::npos ? "TEXT_TAG" : "XML_DOC_VAL";
    const vyr::testing::TextPattern whole("\\b" + word + "\\b", vyr::testing::TextCase::ignored);
    int64_t n = 0;
    for (const auto& row : rows->second)
      if (const auto v = row.find(column); v != row.end() && v->second != "<null>") n += vyr::testing::text_search(v->second, whole);
    return n;
  }

  // xml_util's procedures, as the installed package does them to the catalogue.
  void xml_util(const std::string& sql, vyr::oci::ScriptedCall& c) {
    const auto v = [&c](const char* k) { return c.value(k); };
    if (has(sql, "xml_util.xml_indexes_def_insert(")) {
      if (!road->binds(c, {{":INDEX_ID", "#int"},
                           {":INDEX_NAME", "#name"},
                           {":OWNER", "#name"},
                           {":INDEX_TYPE", "#name"},
                           {":DESCRIPTION", "#free"}}))
        return;
      for (const auto& r : rows(kIndexes))
        if (r.at("OWNER") == v(":OWNER") && r.at("INDEX_NAME") == v(":INDEX_NAME"))
          return refuse(&c, -20333, "XML index exists");
      rows(kIndexes).push_back({{"INDEX_ID", v(":INDEX_ID")}, {"OWNER", v(":OWNER")}, {"INDEX_NAME", v(":INDEX_NAME")},
                                {"INDEX_TYPE", v(":INDEX_TYPE")}, {"DESCRIPTION", v(":DESCRIPTION")}});
      return done(&c);
    }
    if (has(sql, "xml_util.xml_index_tags_def_insert(")) {
      if (!road->binds(c, {{":INDEX_ID", "#int"},
                           {":TAG_ID", "#int"},
                           {":TAG_NAME", "#free"},
                           {":DATA_TYPE", "#int"},
                           {":ALIAS", "#free"},
                           {":DESCRIPTION", "#free"},
                           {":IS_EXCLUDED", "#name"}}))
        return;
      rows(kTags).push_back({{"INDEX_ID", v(":INDEX_ID")}, {"TAG_ID", v(":TAG_ID")}, {"TAG_NAME", v(":TAG_NAME")},
                             {"DATA_TYPE", v(":DATA_TYPE")}, {"TAG_ALIAS", v(":ALIAS")},
                             {"DESCRIPTION", v(":DESCRIPTION")}, {"IS_EXCLUDED", v(":IS_EXCLUDED")}});
      return done(&c);
    }
    if (has(sql, "xml_util.xml_columns_def_insert(")) {
      if (!road->binds(c, {{":COLUMN_ID", "#int"},
                           {":REGISTRATION_ID", "#registration"},
                           {":COLUMN_NAME", "#name"},
                           {":MINIMUM_ID", "#int?"},
                           {":CONFIG_KEYWORD", "#name?"},
                           {":XFLAGS", "#int"}}))
        return;
      for (const auto& r : rows(kColumns))
        if (r.at("REGISTRATION_ID") == v(":REGISTRATION_ID") && r.at("COLUMN_NAME") == v(":COLUMN_NAME"))
          return refuse(&c, -20331, "already an XML column");
      rows(kColumns).push_back({{"COLUMN_ID", v(":COLUMN_ID")}, {"REGISTRATION_ID", v(":REGISTRATION_ID")},
                                {"COLUMN_NAME", v(":COLUMN_NAME")}, {"INDEX_ID", "<null>"},
                                {"MINIMUM_ID", v(":MINIMUM_ID")}, {"CONFIG_KEYWORD", v(":CONFIG_KEYWORD")},
                                {"XFLAGS", v(":XFLAGS")}});
      return done(&c);
    }
    // -1 leaves a number as it is, a NULL keyword the keyword; index 0 is none.
    if (has(sql, "xml_util.xml_columns_def_update(")) {
      if (!road->binds(c, {{":COLUMN_ID", "#int"},
                           {":INDEX_ID", "#int"},
                           {":MINIMUM_ID", "#int?"},
                           {":CONFIG_KEYWORD", "#name?"},
                           {":XFLAGS", "#int"}}))
        return;
      for (auto& r : rows(kColumns)) {
        if (r.at("COLUMN_ID") != v(":COLUMN_ID")) continue;
        if (v(":INDEX_ID") != "-1") r["INDEX_ID"] = v(":INDEX_ID") == "0" ? "<null>" : v(":INDEX_ID");
        if (v(":MINIMUM_ID") != "-1") r["MINIMUM_ID"] = v(":MINIMUM_ID");
        if (v(":CONFIG_KEYWORD") != "<null>") r["CONFIG_KEYWORD"] = v(":CONFIG_KEYWORD");
        if (v(":XFLAGS") != "-1") r["XFLAGS"] = v(":XFLAGS");
        return done(&c);
      }
      return refuse(&c, -20339, "no such XML column");
    }
    if (has(sql, "xml_util.xml_columns_def_delete(")) {
      if (!road->binds(c, {{":COLUMN_ID", "#int"}})) return;
      const size_t before = rows(kColumns).size();
      std::erase_if(rows(kColumns), [&](const MadeTables::Row& r) { return r.at("COLUMN_ID") == v(":COLUMN_ID"); });
      if (rows(kColumns).size() == before) return refuse(&c, -20339, "no such XML column");
      return done(&c);
    }
    if (has(sql, "xml_util.xml_index_tags_def_delete(")) {
      if (!road->binds(c, {{":INDEX_ID", "#int"}, {":TAG_LIST", "#list"}})) return;
      std::string list = v(":TAG_LIST");
      std::set<std::string> ids;
      if (list.size() >= 2 && list.front() == '[' && list.back() == ']') {
        list = list.substr(1, list.size() - 2) + ",";
        for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
          ids.insert(trim(list.substr(at, comma - at)));
      }
      std::erase_if(rows(kTags), [&](const MadeTables::Row& r) {
        return r.at("INDEX_ID") == v(":INDEX_ID") && ids.count(r.at("TAG_ID"));
      });
      return done(&c);
    }
    if (has(sql, "xml_util.xml_index_tags_def_update(")) {
      if (!road->binds(c, {{":INDEX_ID", "#int"},
                           {":TAG_NAME", "#free"},
                           {":ALIAS", "#free"},
                           {":DESCRIPTION", "#free"},
                           {":IS_EXCLUDED", "#name"}}))
        return;
      for (auto& r : rows(kTags))
        if (r.at("INDEX_ID") == v(":INDEX_ID") && r.at("TAG_NAME") == v(":TAG_NAME")) {
          r["TAG_ALIAS"] = v(":ALIAS");
          r["DESCRIPTION"] = v(":DESCRIPTION");
          r["IS_EXCLUDED"] = v(":IS_EXCLUDED");
          return done(&c);
        }
      return refuse(&c, -20477, "no such XML index tag");
    }
    if (has(sql, "xml_util.xml_indexes_def_update(")) {
      if (!road->binds(c, {{":INDEX_ID", "#int"}, {":INDEX_NAME", "#name"}, {":DESCRIPTION", "#free"}})) return;
      for (auto& r : rows(kIndexes))
        if (r.at("INDEX_ID") == v(":INDEX_ID")) {
          r["INDEX_NAME"] = v(":INDEX_NAME");
          r["DESCRIPTION"] = v(":DESCRIPTION");
          return done(&c);
        }
      return refuse(&c, -20334, "XML index does not exist");
    }
    if (has(sql, "xml_util.xml_indexes_def_delete(")) {
      if (!road->binds(c, {{":OWNER", "#name"}, {":INDEX_NAME", "#name"}})) return;
      std::set<std::string> gone;
      std::erase_if(rows(kIndexes), [&](const MadeTables::Row& r) {
        const bool match = r.at("OWNER") == v(":OWNER") && r.at("INDEX_NAME") == v(":INDEX_NAME");
        if (match) gone.insert(r.at("INDEX_ID"));
        return match;
      });
      if (gone.empty()) return refuse(&c, -20334, "XML index does not exist");
      // The tags go with their definition, as the key cascades.
      std::erase_if(rows(kTags), [&](const MadeTables::Row& r) { return gone.count(r.at("INDEX_ID")) > 0; });
      return done(&c);
    }
    road->faults += "the XML model plays no \"" + sql + "\"\n";
  }
};

// The XML model of the running case, null when it keeps none.
inline std::shared_ptr<XmlModel>& case_xml() {
  static std::shared_ptr<XmlModel> model;
  return model;
}

// The road's model with the XML catalogue on it, its plain SQL read by its forms.
inline std::shared_ptr<XmlModel> xml_model(vyr::oci::ScriptedOci& s, const std::map<std::string, std::string>& ends) {
  auto road = road_model(s, ends);
  auto xml = std::make_shared<XmlModel>();
  xml->road = road.get();
  xml->install_catalogue();
  xml->logs = std::make_shared<LogfileRows>();
  xml->logs->road = road.get();
  road->case_forms = [xml = xml.get()](const std::string& sql, std::vector<std::string>* cols,
                                       vyr::oci::ScriptedCall* c) {
    if (xml->for_logs(sql, c) && xml->logs->route(sql, cols, c)) return true;
    return xml->route(sql, cols, c);
  };
  // The log files editor1 keeps: none while the first has not made their catalogue.
  road->user_texts[{"editor1", "SELECT count(*) FROM editor1.vyr_logfiles"}] = [logs = xml->logs] {
    const std::string n = logs->count("EDITOR1");
    return n.rfind("ERROR", 0) == 0 ? std::string("0") : n;
  };
  case_xml() = xml;
  case_plain_sql_road() = road;
  return xml;
}

// editor1's server over the XML model.
inline void script_xml_editor1(vyr::oci::ScriptedOci& s) {
  xml_model(s, {{"1", "EDITOR1"}});
  script_thread_start(s, "EDITOR1", "1");
  case_mv_road()->install(s);
}

// editor1's server (id 1) over the XML model, and while it serves, editor2's (id 2).
inline void script_xml_editor1_and_editor2(vyr::oci::ScriptedOci& s) {
  xml_model(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}});
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  case_mv_road()->install(s);
}

// editor1's server over the XML model, its versioned BOOKS archived into BOOKS_H: the
// history's numbering, fill and archive steps are the history model's forms.
inline void script_xml_history_editor1(vyr::oci::ScriptedOci& s) {
  script_xml_editor1(s);
  MvRoadModel* road = case_mv_road().get();
  auto history = std::make_shared<HistoryArchive>();
  history->road = road;
  history->history_table = "BOOKS_H";
  // The history's own statements go to its model first: the XML model makes the table
  // and its added columns (as the client describes them), and reads any query.
  road->case_forms = [history, road, rest = road->case_forms](const std::string& sql, std::vector<std::string>* cols,
                                                              vyr::oci::ScriptedCall* c) {
    const std::string text = MvRoadModel::upper(sql);
    static const vyr::testing::TextPattern own_sequence("CREATE SEQUENCE \\w+\\.\\w+ START WITH \\d+ INCREMENT BY \\d+ NOCYCLE", vyr::testing::TextCase::kept);
    static const vyr::testing::TextPattern column_added("ALTER TABLE \\S+ ADD \\w+ .*", vyr::testing::TextCase::kept);
    const bool history_first =
        (text.find(history->history_table) != std::string::npos && text.rfind("CREATE TABLE ", 0) != 0 &&
         text.rfind("SELECT ", 0) != 0 && !vyr::testing::text_match(text, column_added)) ||
        vyr::testing::text_match(sql, own_sequence);
    if (history_first && history->forms(sql, cols, c)) return true;
    return archive_catalogue_forms(road, sql, cols, c) || rest(sql, cols, c) || history->forms(sql, cols, c);
  };
  road->case_describes = [history](vyr::oci::ScriptedCall& c) { return history->describes(c); };
}

inline const std::map<std::string, CaseScript>& xml_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"XmlColumnsOnOracle.AHistoryTableKeepsTheDocumentOfEveryVersion", script_xml_history_editor1},
      {"XmlColumnsOnOracle.AnIndexChangeKeepsTheRowsOfTheTagsItKeeps", script_xml_editor1},
      {"XmlColumnsOnOracle.ANativeColumnIsTheDbmsXmlTypeWithItsIndexes", script_xml_editor1},
      {"XmlColumnsOnOracle.TheLastNativeColumnDeletedTakesTheNativeMark", script_xml_editor1},
      {"XmlColumnsOnOracle.AColumnWithoutAStorageTakesTheKeywords", script_xml_editor1},
      {"XmlColumnsOnOracle.ARegisteredColumnsStorageFollowsTheKeyword", script_xml_editor1},
      {"XmlColumnsOnOracle.AnExistingColumnIsTakenOverOnlyWhenItIsAnEmptyNullableInteger", script_xml_editor1},
      {"XmlColumnsOnOracle.AnIndexChangeThatStoppedHalfWayIsFinishedByTheNextOne", script_xml_editor1},
      {"XmlColumnsOnOracle.ColumnWithAnIndexKeepsItsTablesAndIsReindexedWhenTheIndexChanges", script_xml_editor1},
      {"XmlColumnsOnOracle.DocumentsInAVersionLeaveDefaultAsItWas", script_xml_editor1},
      {"XmlColumnsOnOracle.DocumentsOfAnotherUsersProtectedVersionStayAsTheyAre", script_xml_editor1},
      {"XmlColumnsOnOracle.DocumentsTravelWithTheRowsOfAStream", script_xml_editor1},
      {"XmlColumnsOnOracle.GrantsOnTheTableReachItsXmlTables", script_xml_editor1},
      {"XmlColumnsOnOracle.IndexDefinitionsAreStoredReadListedAndDeleted", script_xml_editor1_and_editor2},
      {"XmlColumnsOnOracle.LoadOnlyModeDropsTheXmlIndexesAndNormalModeRebuildsThem", script_xml_editor1},
      {"XmlColumnsOnOracle.LogFileAndPropertySearchesReadTheRowsOfTheirDocuments", script_xml_editor1},
      {"XmlColumnsOnOracle.NativeColumnsTakeTheClientsDocumentsAndHandThemBackAsDocuments", script_xml_editor1},
      {"XmlColumnsOnOracle.TableColumnAddOfAnXmlColumnIsANativeColumn", script_xml_editor1},
      {"XmlColumnsOnOracle.TableColumnDropOfAnXmlColumnTakesItsTablesAlong", script_xml_editor1},
      {"XmlColumnsOnOracle.TextDocumentsKeepTheirDeclaredEncoding", script_xml_editor1},
      {"XmlColumnsOnOracle.TruncateAndDeleteOfATableTakeItsXmlColumnsAlong", script_xml_editor1},
      {"XmlColumnsOnOracle.XPathSearchesOfAVersionedTableReadTheStatesDocuments", script_xml_editor1},
      {"XmlColumnsOnOracle.XPathSearchesReadTheRowsOfTheMatchingDocuments", script_xml_editor1},
  };
  return table;
}

}  // namespace vyr::ora::testing
