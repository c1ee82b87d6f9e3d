// The set-up driver's install against the Informix build through the scripted driver,
// over a model of an empty Informix database that holds only the spatial extension's
// tables: the release table, the system and lineage tables, the shared-state tables,
// DBTUNE and SERVER_CONFIG, and every routine family (the Java step passed over as a
// missing archive); then a second run over the database the first one left, an upgrade
// that finds every step current and writes nothing.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_kwx_util.h"
#include "instance/ifx_procedures.h"
#include "vyr/backend_api.h"
#include "vyr/common/setup.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"

namespace {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedColumnDesc;

// The text's first word on, lower case.
std::string folded(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

ScriptedAnswer refused(const char* sqlstate, int native, const std::string& message) {
  ScriptedAnswer a;
  a.known = true;
  a.fails = true;
  a.sqlstate = sqlstate;
  a.native = native;
  a.message = message;
  return a;
}

// An Informix database as the install meets it. The engine's tables are those a CREATE
// TABLE made (a DROP TABLE takes one away): a statement that reads or writes one not
// made yet is refused as a missing table (-206) at prepare. It counts the rows inserted
// into each table and keeps none to change: an UPDATE or DELETE outside a routine
// touches no row. It knows the indexes made; no older trigger is left to drop (-634).
// Its routines are those a CREATE made: a call of another is refused (-674); the
// release routine answers the installed set's release, every other routine its
// success. The version table keeps the row written into it, DBTUNE and SERVER_CONFIG
// the rows their routines wrote. The connected login holds RESOURCE; every other count
// is 0; the driver names its types as Informix does. A query's columns are INTEGER where
// they count or number something, DATETIME for CURRENT, else text.
class EmptyInformix : public vyr::odbc::ScriptedModel {
 public:
  std::set<std::string> tables = {"spatial_references", "geometry_columns"};
  std::set<std::string> routines;
  // The routines called, in order; the statements that found nothing to change.
  std::vector<std::string> calls;
  std::set<std::string> untouched;
  // What the kwx_util functions' release routine answers.
  int kwx_util_release = vyr::informix::kKwxUtilRelease;

  ScriptedAnswer prepare(const std::string& sql) override {
    ScriptedAnswer a;
    a.known = true;
    const std::string l = folded(sql);
    if (l.rfind("sqlgettypeinfo(", 0) == 0) {
      a.columns.push_back({"TYPE_NAME", SQL_WVARCHAR, 128, 0, false, ""});
      return described_[sql] = a.columns, a;
    }
    static const std::regex touches(R"(^(select|insert|update|delete|alter|lock)\b)");
    if (const std::string t = engine_table(l); !t.empty() && std::regex_search(l, touches) && !tables.count(t))
      return refused("42S02", -206, "The specified table (" + t + ") is not in the database.");
    if (const std::string r = called(l); !r.empty() && !routines.count(r))
      return refused("42000", -674, "Routine (" + r + ") can not be resolved.");
    if (l.rfind("select", 0) == 0 || !called(l).empty()) {
      for (const std::string& item : select_list(l)) {
        static const std::regex number(R"(count|max\(|min\(|sum\(|_id\b|release|major|minor|bugfix|flags|num_)");
        if (item.find("current") != std::string::npos)
          a.columns.push_back({"c", SQL_TYPE_TIMESTAMP, 19, 0, true, ""});
        else if (std::regex_search(item, number))
          a.columns.push_back({"c", SQL_INTEGER, 10, 0, true, ""});
        else
          a.columns.push_back({"c", SQL_VARCHAR, 254, 0, true, ""});
      }
    }
    described_[sql] = a.columns;
    return a;
  }

  ScriptedAnswer execute(const std::string& sql, const std::vector<vyr::odbc::ScriptedValue>& values,
                         const std::string&) override {
    ScriptedAnswer a;
    a.known = true;
    a.columns = described_[sql];
    const std::string l = folded(sql);
    static const std::regex table_ddl(R"(^(create|drop)\s+table\s+(?:\w+:)?(?:vyr\.)?(\w+))");
    static const std::regex routine_ddl(R"(^create\s+(?:procedure|function)\s+(?:\w+:)?(?:vyr\.)?(\w+))");
    static const std::regex index_ddl(R"(^create\s+(?:unique\s+)?index\s+(\w+))");
    std::smatch m;
    const std::string t = engine_table(l);
    if (std::regex_search(l, m, table_ddl)) {
      if (m[1] == "create") tables.insert(m[2]);
      else tables.erase(m[2]);
      rows_.erase(m[2]);
    } else if (std::regex_search(l, m, routine_ddl)) {
      routines.insert(m[1]);
    } else if (std::regex_search(l, m, index_ddl)) {
      indexes_.insert(m[1]);
    } else if (l.rfind("insert into", 0) == 0) {
      rows_[t] += 1;
    } else if (l.rfind("update", 0) == 0 || l.rfind("delete", 0) == 0) {
      // The model keeps no rows of these tables: a change finds none.
      a.no_data = true;
      untouched.insert(sql);
      return a;
    } else if (l.rfind("drop trigger", 0) == 0) {
      untouched.insert(sql);
      return refused("42000", -634, "Object not found.");
    }
    if (!called(l).empty()) calls.push_back(called(l));
    if (l.rfind("sqlgettypeinfo(", 0) == 0) {
      static const std::map<std::string, std::string> names = {
          {"4", "integer"}, {"5", "smallint"}, {"-114", "bigint"}, {"1", "char"}, {"12", "varchar"},
          {"8", "float"},   {"3", "decimal"},  {"-103", "clob"},  {"-102", "blob"}};
      if (auto n = names.find(l.substr(15, l.size() - 16)); n != names.end()) a.rows.push_back({n->second});
    } else if (l.rfind("insert into", 0) == 0 && t == "version") {
      release_.clear();
      for (const auto& v : values) release_.push_back(v.bytes);
    } else if (called(l) == "insert_dbtune" || called(l) == "insert_server_config") {
      std::vector<std::string> row;
      for (const auto& v : values) row.push_back(v.null ? "" : v.bytes);
      (called(l) == "insert_dbtune" ? dbtune_ : server_config_).push_back(row);
      a.rows.push_back({"0"});
    } else if (l.rfind("select keyword, parameter_name", 0) == 0 && t == "dbtune") {
      // The kept rows in the columns asked for, of the keywords bound when there are any.
      for (const auto& row : dbtune_) {
        bool wanted = values.empty();
        for (const auto& v : values) wanted = wanted || v.bytes == row[0];
        if (wanted) a.rows.emplace_back(row.begin(), row.begin() + std::min(row.size(), a.columns.size()));
      }
    } else if (l.rfind("select prop_name, char_prop_value, num_prop_value from", 0) == 0) {
      a.rows = server_config_;
    } else if (l.rfind("select", 0) == 0 && t == "version" && !release_.empty()) {
      a.rows.push_back(release_);
    } else if (l.rfind("select current", 0) == 0) {
      a.rows.push_back({"2026-03-29 02:30:00"});
    } else if (l.find("rtrim(user)") != std::string::npos) {
      a.rows.push_back({"vyr"});
    } else if (l.find("informix.sysusers") != std::string::npos) {
      a.rows.push_back({"1"});
    } else if (called(l) == "release_procedure") {
      a.rows.push_back({std::to_string(vyr::informix::kProcedureRelease)});
    } else if (called(l) == "kwx_util_rel_proc") {
      a.rows.push_back({std::to_string(kwx_util_release)});
    } else if (l.find("informix.sysprocedures") != std::string::npos) {
      // The named routines that a CREATE made.
      int found = 0;
      for (const std::string& r : routines) found += l.find("'" + r + "'") != std::string::npos;
      a.rows.push_back({std::to_string(found)});
    } else if (l.find("sysindexes") != std::string::npos && !values.empty()) {
      a.rows.push_back({indexes_.count(folded(values[0].bytes)) ? "1" : "0"});
    } else if (std::regex_search(l, m, std::regex(R"(^select count\(\*\) from\s+(?:\w+:)?vyr\.(\w+)$)"))) {
      a.rows.push_back({std::to_string(rows_[m[1]])});
    } else if (l.find("lineage_name = 0 and lineage_id = 0") != std::string::npos && tables.count("state_lineages")) {
      a.rows.push_back({"1", "0"});  // the root row the lineage table was made with
    } else if (l.find("count(") != std::string::npos || l.find("count (") != std::string::npos ||
               !called(l).empty()) {
      a.rows.push_back(std::vector<std::string>(std::max<size_t>(a.columns.size(), 1), "0"));
    }
    return a;
  }

 private:
  // The engine's table a statement names first (in the database form or as vyr.<name>).
  static std::string engine_table(const std::string& l) {
    static const std::regex named(R"((?:from|into|update|table|on)\s+(?:\w+:)?vyr\.(\w+))");
    std::smatch m;
    return std::regex_search(l, m, named) ? std::string(m[1]) : "";
  }
  // The engine's routine a call names.
  static std::string called(const std::string& l) {
    static const std::regex call(R"(^\{\s*call\s+(?:\w+:)?(?:vyr\.)?(\w+)|^execute\s+(?:function|procedure)\s+(?:\w+:)?(?:vyr\.)?(\w+))");
    std::smatch m;
    if (!std::regex_search(l, m, call)) return "";
    return m[1].matched ? m[1] : m[2];
  }
  static std::vector<std::string> select_list(const std::string& l) {
    const size_t from = l.find(" from ");
    if (l.rfind("select", 0) != 0 || from == std::string::npos) return {"result count"};
    std::vector<std::string> items(1);
    int depth = 0;
    for (size_t i = 6; i < from; ++i) {
      if (l[i] == '(') ++depth;
      if (l[i] == ')') --depth;
      if (l[i] == ',' && depth == 0) items.emplace_back();
      else items.back() += l[i];
    }
    return items;
  }
  std::map<std::string, std::vector<ScriptedColumnDesc>> described_;
  std::vector<std::string> release_;
  std::vector<std::vector<std::string>> dbtune_, server_config_;
  std::map<std::string, int> rows_;  // the rows inserted into each engine table
  std::set<std::string> indexes_;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class InformixSetupRoad : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    // No archive and no dbtune file under the home: the Java step and the DBTUNE load
    // take their missing-file paths.
    setenv("DIZUVEV", dir_.c_str(), 1);
    odbc_.model(&db_);
  }
  void TearDown() override {
    Scripted::TearDown();
    odbc_.model(nullptr);
    unsetenv("DIZUVEV");
  }
  int run_setup() {
    VYRWCHAR* msg = nullptr;
    const int rc = DB_wendal_setup(u"", u"", "informix", u"VYRSCRIPT", u"", u"vyr", u"pw", nullptr, VYR_SETUP_INSTALL,
                                   0, log_, &msg);
    if (msg) message_ = vyr::core::narrow(msg);
    std::free(msg);
    return rc;
  }
  // Where the statement beginning with `start` was sent, or npos.
  static size_t sent_at(const std::vector<std::string>& sent, const std::string& start) {
    for (size_t i = 0; i < sent.size(); ++i)
      if (sent[i].rfind(start, 0) == 0) return i;
    return std::string::npos;
  }
  EmptyInformix db_;
  std::string message_;
};

TEST_F(InformixSetupRoad, AnInstallFromAnEmptyDatabaseRunsEveryStepInOrder) {
  ASSERT_EQ(run_setup(), 0) << message_ << "\n" << odbc_.faults() << "\n" << log_text();
  const std::vector<std::string> sent = lines(odbc_.statements());
  // The steps in the driver's order: the release and system tables (the layers table by
  // its bare name), the lineage table, the shared state, the routines, then DBTUNE's rows
  // and the server settings.
  const std::string made = "CREATE TABLE VYRSCRIPT:vyr.";
  std::vector<size_t> order;
  for (const std::string& start :
       {made + "version", std::string("CREATE TABLE layers"), made + "table_registry", made + "states",
        made + "versions", made + "state_lineages", made + "column_registry", made + "vyr_layer_stats",
        made + "layer_locks", made + "process_information", made + "dbtune", made + "server_config",
        std::string("CREATE PROCEDURE VYRSCRIPT:vyr.release_procedure"),
        std::string("CREATE FUNCTION VYRSCRIPT:vyr.kwx_util_rel_proc"), std::string("{call VYRSCRIPT:vyr.insert_dbtune"),
        std::string("{ call VYRSCRIPT:vyr.insert_server_config")}) {
    const size_t at = sent_at(sent, start);
    EXPECT_NE(at, std::string::npos) << "never sent: " << start;
    if (at != std::string::npos) order.push_back(at);
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // The installer's 24 creators: the Java step (passed over, its archive missing) and
  // every SPL family, each routine created under its name and granted to PUBLIC only
  // where a peer runs it.
  EXPECT_EQ(vyr::informix::db_routine_families().size() + 1, 24u);
  const std::set<std::string>& created = db_.routines;
  for (const auto& family : vyr::informix::db_routine_families())
    for (const auto& r : family.routines) {
      SCOPED_TRACE(r.name);
      EXPECT_EQ(created.count(folded(r.name)), 1u);
      const std::string grant =
          std::string("GRANT EXECUTE ON ") + (r.short_name ? "vyr." : "VYRSCRIPT:vyr.") + r.name + " TO PUBLIC";
      EXPECT_EQ(sent_at(sent, grant) != std::string::npos, r.public_execute);
    }
  // The five kwx_util functions, each granted to every login.
  for (const char* name : vyr::informix::db_kwx_util_function_names()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(created.count(name), 1u);
    EXPECT_NE(sent_at(sent, std::string("GRANT EXECUTE ON VYRSCRIPT:vyr.") + name + " TO PUBLIC"), std::string::npos);
  }
  // The 36 server settings, each written once; DBTUNE's built-in rows.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                          [](const std::string& s) { return s.rfind("{ call VYRSCRIPT:vyr.insert_server_config", 0) == 0; }),
            36);
  EXPECT_GT(std::count_if(sent.begin(), sent.end(),
                          [](const std::string& s) { return s.rfind("{call VYRSCRIPT:vyr.insert_dbtune", 0) == 0; }),
            0);
  const std::string text = log_text();
  for (const char* line : {"VERSION table created...", "STATE_LINEAGES table created...", "LAYER_STATS table created...",
                           "Could not access JAR file"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // Nothing taken back.
  EXPECT_EQ(odbc_.transactions().find("rollback"), std::string::npos);
}

TEST_F(InformixSetupRoad, ARerunOverTheInstalledDatabaseWritesNothing) {
  ASSERT_EQ(run_setup(), 0) << message_ << "\n" << odbc_.faults() << "\n" << log_text();
  const std::set<std::string> tables = db_.tables;
  const std::set<std::string> routines = db_.routines;
  const size_t calls_before = db_.calls.size();
  db_.untouched.clear();
  odbc_.reset();
  odbc_.model(&db_);
  // The release is in place: an upgrade that has nothing to do.
  ASSERT_EQ(run_setup(), 0) << message_ << "\n" << odbc_.faults() << "\n" << log_text();
  EXPECT_EQ(db_.tables, tables);
  EXPECT_EQ(db_.routines, routines);
  // Nothing is created, altered, inserted or dropped; a delete or update is there only
  // where it finds no row, a trigger dropped only where an older release might have left
  // one. The routines called only read: the release check and the clean-up of dead
  // connections' rows.
  std::string changes;
  static const std::regex writes(R"(^\s*(CREATE|DROP|ALTER|INSERT|DELETE|UPDATE|REVOKE)\b)", std::regex::icase);
  for (const std::string& s : lines(odbc_.statements()))
    if (std::regex_search(s, writes) && !db_.untouched.count(s)) changes += s + "\n";
  EXPECT_EQ(changes, "");
  EXPECT_EQ(std::set<std::string>(db_.calls.begin() + calls_before, db_.calls.end()),
            (std::set<std::string>{"release_procedure", "kwx_util_rel_proc", "purge_processes"}));
}

// The kwx_util functions checked on their own: a rerun over a database whose functions
// are of an older release, or where one is missing, makes all five again and changes
// nothing else.
TEST_F(InformixSetupRoad, ARerunReplacesOlderOrMissingKwxUtilFunctionsAlone) {
  ASSERT_EQ(run_setup(), 0) << message_ << "\n" << odbc_.faults() << "\n" << log_text();
  struct Case {
    const char* what;
    int release;
    const char* missing;
  };
  for (const Case& c : {Case{"older release", 1, nullptr}, Case{"one missing", 2, "archive_view_name"}}) {
    SCOPED_TRACE(c.what);
    db_.kwx_util_release = c.release;
    if (c.missing) db_.routines.erase(c.missing);
    db_.untouched.clear();
    odbc_.reset();
    odbc_.model(&db_);
    ASSERT_EQ(run_setup(), 0) << message_ << "\n" << odbc_.faults() << "\n" << log_text();
    std::vector<std::string> changes;
    static const std::regex writes(R"(^\s*(CREATE|DROP|ALTER|INSERT|DELETE|UPDATE|REVOKE)\b)", std::regex::icase);
    const std::vector<std::string> sent = lines(odbc_.statements());
    for (const std::string& s : sent)
      if (std::regex_search(s, writes) && !db_.untouched.count(s)) changes.push_back(s);
    std::vector<std::string> expected;
    for (const char* name : vyr::informix::db_kwx_util_function_names())
      expected.push_back(std::string("DROP FUNCTION VYRSCRIPT:vyr.") + name);
    for (const char* name : vyr::informix::db_kwx_util_function_names()) {
      expected.push_back(std::string("CREATE FUNCTION VYRSCRIPT:vyr.") + name);
      EXPECT_NE(sent_at(sent, std::string("GRANT EXECUTE ON VYRSCRIPT:vyr.") + name + " TO PUBLIC"), std::string::npos);
    }
    ASSERT_EQ(changes.size(), expected.size()) << ::testing::PrintToString(changes);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(changes[i].rfind(expected[i], 0), 0u) << changes[i];
    EXPECT_EQ(db_.routines.count("archive_view_name"), 1u);
    db_.kwx_util_release = vyr::informix::kKwxUtilRelease;
  }
}

}  // namespace
