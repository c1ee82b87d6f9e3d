// The business-table writers checked by the rows every state reads afterwards: the
// shared model's read tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL
// test bed, the statements of making a state the base and of keeping one state's rows
// run there (their text is ANSI SQL, three-part names and all), with the in-place
// branches of the multiversioned view's triggers between two saves, and each state's
// view is read through this back-end's own versioned-read SQL before and after.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../mss_scripted.h"
#include "../parcels_model_bed.h"
#include "../pg_model_bed.h"
#include "../versioning/trigger_text.h"
#include "base_saves/mss_base_saves.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_instance.h"
#include "pq.h"
#include "stream/mss_version_sql.h"
#include "versioning/mss_mv_view.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/errors.h"
#include "vyr/common/lineage_list.h"
#include "vyr/testing/version_tree_model.h"

namespace {

using U = std::u16string;
namespace pgt = vyr::pg::testing;

class MssBaseSavesOnPostgres : public msstest::ParcelsModelBed {
 protected:
  void SetUp() override {
    PgModelBed::SetUp();
    if (HasFatalFailure()) return;
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    t_.business = msstest::W(db_name_ + ".vyr.parcels");
    t_.adds = msstest::W(db_name_ + ".vyr.a7");
    t_.deletes = msstest::W(db_name_ + ".vyr.d7");
    t_.rowid = u"pid";
    t_.lineages = msstest::W(db_name_ + ".vyr.vyr_state_lineages");
    t_.bracketed = false;
  }

  std::map<int64_t, std::string> views(bool with_base) {
    std::map<int64_t, std::string> out;
    for (const auto& v : vyr::testing::read_tree_views())
      if (with_base || v.state != 0) out[v.state] = view(v);
    return out;
  }

  // The steps in one transaction, each kept for the grammar; "" or the first failure.
  std::string run(const std::vector<vyr::sqlserver::MssBaseStep>& steps) {
    std::string out = pgt::pq_first_value(conn_, "BEGIN");
    for (const auto& step : steps) {
      const std::string sql = msstest::N(step.sql.c_str());
      statements_ += sql + "\n";
      if (out.empty()) out = pgt::pq_first_value(conn_, sql.c_str());
    }
    pgt::pq_first_value(conn_, out.empty() ? "COMMIT" : "ROLLBACK");
    return out;
  }

  // The save's statements on the test bed: each "?" numbered, the one T-SQL form (the
  // UPDATE of an alias joined in its FROM clause) written as PostgreSQL has it.
  class PgRunner : public vyr::sqlserver::MssSaveRunner {
   public:
    PgRunner(PGconn* c, std::string* kept) : c_(c), kept_(kept) {}
    int run(const U& sql, int, const std::vector<int64_t>& values,
            std::vector<std::pair<int64_t, int64_t>>* rows) override {
      std::string t = msstest::N(sql.c_str());
      *kept_ += t + "\n";
      if (t.rfind("UPDATE B SET ", 0) == 0) {
        const size_t from = t.find(" FROM "), join = t.find(" B INNER JOIN "), on = t.rfind(" ON ");
        t = "UPDATE " + t.substr(from + 6, join - from - 6) + " B SET " + t.substr(13, from - 13) + " FROM " +
            t.substr(join + 14, on - join - 14) + " WHERE " + t.substr(on + 4);
      }
      std::string numbered;
      int n = 0;
      for (char ch : t) numbered += ch == '?' ? "$" + std::to_string(++n) : std::string(1, ch);
      std::vector<std::string> text;
      for (int64_t v : values) text.push_back(std::to_string(v));
      std::vector<const char*> ptrs;
      for (const std::string& v : text) ptrs.push_back(v.c_str());
      if (n != int(values.size())) {
        failure = "markers " + std::to_string(n) + " for " + std::to_string(values.size()) + " values: " + t;
        return QO_INVALID_PARAM_VALUE;
      }
      PGresult* r = PQexecParams(c_, numbered.c_str(), n, nullptr, ptrs.data(), nullptr, nullptr, 0);
      const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
      if (!ok) failure = std::string(PQresultErrorMessage(r)) + numbered;
      for (int i = 0; ok && rows && i < PQntuples(r); ++i)
        rows->emplace_back(std::stoll(PQgetvalue(r, i, 0)), std::stoll(PQgetvalue(r, i, 1)));
      PQclear(r);
      return ok ? 0 : QO_DB_IO_ERROR;
    }
    std::string failure;

   private:
    PGconn* c_;
    std::string* kept_;
  };

  // Versions at the given states, the table marked modified in each; then the save of
  // `state` (of `lineage_name`) in one transaction: "" or the first failure.
  std::string save(int64_t state, int64_t lineage_name, const std::vector<std::pair<int64_t, int64_t>>& heads) {
    // Made once on a tree, refilled for each save.
    for (const char* sql : {"CREATE TABLE IF NOT EXISTS vyr.vyr_states (state_id bigint, lineage_name bigint)",
                            "CREATE TABLE IF NOT EXISTS vyr.vyr_versions (state_id bigint)",
                            "CREATE TABLE IF NOT EXISTS vyr.vyr_mvtables_modified (state_id bigint, registration_id "
                            "integer)",
                            "DELETE FROM vyr.vyr_states", "DELETE FROM vyr.vyr_versions",
                            "DELETE FROM vyr.vyr_mvtables_modified"})
      EXPECT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    for (const auto& h : heads) {
      const std::string id = std::to_string(h.first);
      for (const std::string& sql : {"INSERT INTO vyr.vyr_states VALUES (" + id + "," + std::to_string(h.second) + ")",
                                     "INSERT INTO vyr.vyr_versions VALUES (" + id + ")",
                                     "INSERT INTO vyr.vyr_mvtables_modified VALUES (" + id + ", 7)"})
        EXPECT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    }
    vyr::sqlserver::MssSaveTarget x;
    x.t = t_;
    x.table = msstest::W(db_name_ + ".vyr.parcels");
    x.rowid_column = u"pid";
    x.states = vyr::sqlserver::db_make_states_table_name(inst_.get());
    x.versions = vyr::sqlserver::db_make_versions_table_name(inst_.get());
    x.modified = vyr::sqlserver::db_make_mvtables_modified_table_name(inst_.get());
    x.columns = {u"pid", u"name"};
    x.registration_id = 7;
    x.state = state;
    x.lineage_name = lineage_name;
    DB_STATE_INFO s{};
    s.state_id = state;
    s.lineage_name = lineage_name;
    DB_LINEAGE_SUBQUERY q{};
    EXPECT_EQ(DB_state_lineage_subquery(inst_.get(), &s, &q), 0);
    x.lineage = q.text;
    std::free(q.text);
    PgRunner runner(conn_, &statements_);
    pgt::pq_first_value(conn_, "BEGIN");
    const int rc = vyr::sqlserver::db_save_to_base_steps(inst_.get(), x, runner);
    pgt::pq_first_value(conn_, rc == 0 ? "COMMIT" : "ROLLBACK");
    return rc == 0 ? "" : runner.failure + " (" + std::to_string(rc) + ")";
  }

  vyr::sqlserver::MssDeltaTables t_;
};

// State 1 made the base over the segment 0, 1 (state 0 removed): its children 2 and 4
// and their descendant 3 read what they read before; the business table holds what
// state 1 read, and no delta row names state 0 or 1 any more.
TEST_F(MssBaseSavesOnPostgres, MakingAStateTheBaseLeavesEveryStateItsRows) {
  const auto before = views(false);
  ASSERT_EQ(before.at(1), "1:v1 1 2:base 2 3:base 3 4:base 4 5:base 5 10:new 10");
  ASSERT_EQ(before.at(3), "1:v3 1 2:back 2 3:base 3 4:base 4 5:v3 5 12:new 12");
  EXPECT_EQ(run(vyr::sqlserver::db_state_base_steps(t_, u"pid, name", u"a.pid, a.name", u"0,1", u"0", 1)), "");
  EXPECT_EQ(views(false), before);
  EXPECT_EQ(first_column("SELECT pid || ':' || name FROM vyr.parcels ORDER BY pid"), before.at(1));
  EXPECT_EQ(first_column("SELECT count(*) FROM vyr.a7 WHERE vyr_state_id IN (0, 1)"), "0");
  EXPECT_EQ(first_column("SELECT count(*) FROM vyr.d7 WHERE deleted_at IN (0, 1) OR vyr_state_id = 1"), "0");
}

// A lineage made the base up to a leaf (state 3 over 0, 1, 2, 3 after state 4 is gone):
// the business table reads as state 3 did, and both delta tables are empty of lineage 1.
TEST_F(MssBaseSavesOnPostgres, MakingALeafTheBaseWritesItsViewIntoTheTable) {
  for (const char* sql : {"DELETE FROM vyr.a7 WHERE vyr_state_id = 4", "DELETE FROM vyr.d7 WHERE deleted_at = 4"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "");
  const auto before = views(false);
  EXPECT_EQ(run(vyr::sqlserver::db_state_base_steps(t_, u"pid, name", u"a.pid, a.name", u"0,1,2,3", u"0,1,2", 3)), "");
  EXPECT_EQ(first_column("SELECT pid || ':' || name FROM vyr.parcels ORDER BY pid"), before.at(3));
  EXPECT_EQ(first_column("SELECT (SELECT count(*) FROM vyr.a7) + (SELECT count(*) FROM vyr.d7)"), "0");
}

// A binary layer's shapes when a state is made the base: every version holds a feature
// id of its own (pid * 100 + state), except an update of attributes only and a restore,
// which keep the base row's. The feature log is filled before the steps, and the logged
// features that no business or adds row uses afterwards go; what stays is exactly what
// the rows use, the shared ones among the logged included. Both forms of the log's
// table: its own, and one shared under data ids.
TEST_F(MssBaseSavesOnPostgres, MakingABinaryLayersStateTheBaseLeavesOnlyItsUsedFeatures) {
  const struct {
    const char* what;
    int64_t high;
    const char16_t *segment, *removed;
    bool drop_state_4, keyed;
    const char* features;  // what stays
  } cases[] = {
      {"state 1 with its descendants kept", 1, u"0,1", u"0", false, true,
       "101 103 104 200 300 304 400 500 1001 1104 1203"},
      {"the leaf 3 after state 4 went", 3, u"0,1,2,3", u"0,1,2", true, false, "103 200 300 400 500 1203"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    std::vector<std::string> setup = {
        "ALTER TABLE vyr.parcels ADD COLUMN shape integer", "UPDATE vyr.parcels SET shape = pid * 100",
        "ALTER TABLE vyr.a7 ADD COLUMN shape integer", "UPDATE vyr.a7 SET shape = pid * 100 + vyr_state_id",
        "UPDATE vyr.a7 SET shape = pid * 100 WHERE vyr_state_id = 3 AND pid IN (2, 5)",
        std::string("CREATE TABLE vyr.flog (") + (c.keyed ? "logfile_data_id integer, " : "") + "vyr_row_id integer)"};
    if (c.drop_state_4)
      setup.insert(setup.end(), {"DELETE FROM vyr.a7 WHERE vyr_state_id = 4", "DELETE FROM vyr.d7 WHERE deleted_at = 4"});
    setup.push_back("CREATE TABLE vyr.f7 AS SELECT shape AS fid FROM vyr.parcels UNION SELECT shape FROM vyr.a7");
    for (const std::string& sql : setup) ASSERT_EQ(pgt::pq_first_value(conn_, sql.c_str()), "") << sql;
    const std::string fill = msstest::N(
        vyr::sqlserver::db_state_base_feature_fill(t_, u"vyr.flog", c.keyed, 7, u"shape", u"shape", c.segment, c.removed)
            .c_str());
    statements_ += fill + "\n";
    ASSERT_EQ(pgt::pq_first_value(conn_, fill.c_str()), "") << fill;
    const auto steps = vyr::sqlserver::db_state_base_steps(t_, u"pid, name, shape", u"a.pid, a.name, a.shape",
                                                           c.segment, c.removed, c.high);
    ASSERT_EQ(run(steps), "");
    // The orphan rule: a logged feature that no row uses.
    const std::string orphans = std::string("DELETE FROM vyr.f7 WHERE fid IN (SELECT vyr_row_id FROM vyr.flog") +
                                (c.keyed ? " WHERE logfile_data_id = 7" : "") +
                                ") AND NOT EXISTS (SELECT 1 FROM vyr.parcels WHERE shape = fid) AND NOT EXISTS "
                                "(SELECT 1 FROM vyr.a7 WHERE shape = fid)";
    ASSERT_EQ(pgt::pq_first_value(conn_, orphans.c_str()), "");
    const std::string left = first_column("SELECT fid FROM vyr.f7 ORDER BY fid");
    EXPECT_EQ(left, c.features);
    EXPECT_EQ(left, first_column("SELECT shape FROM vyr.parcels UNION SELECT shape FROM vyr.a7 ORDER BY 1"));
  }
}

// Saving a lineage to base: the business table reads as the saved state did, and every
// other version's state (the one branching off a shared ancestor whose rows the save
// takes away, or the one whose lineage the save's changes would otherwise reach) reads
// what it read before. Both directions of the tree's fork are saved, each on a fresh
// tree.
TEST_F(MssBaseSavesOnPostgres, SavingToBaseKeepsWhatEveryOtherVersionReads) {
  using Heads = std::vector<std::pair<int64_t, int64_t>>;
  struct Case {
    int64_t state, lineage_name;
    Heads heads;  // the versions' states, the saved one among them
    const char* before = nullptr;  // a change of the tree first
  };
  // Saving 4 with versions at 2 and 3: state 2 reads row 1 as state 1 wrote it, which
  // the save takes away; its child 3 had replaced that version and must not see the
  // copy 2 now gets.
  const Case cases[] = {{3, 1, {{3, 1}, {4, 4}}}, {4, 4, {{3, 1}, {4, 4}}}, {2, 1, {{2, 1}, {3, 1}, {4, 4}}},
                        {4, 4, {{2, 1}, {3, 1}, {4, 4}}},
                        // Row 1, updated by the lineage, is no longer in the business table:
                        // the update reaches nothing and its new version is inserted.
                        {3, 1, {{3, 1}, {4, 4}}, "DELETE FROM vyr.parcels WHERE pid = 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("save state " + std::to_string(c.state) + " among " + std::to_string(c.heads.size()) + " versions");
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    if (c.before) ASSERT_EQ(pgt::pq_first_value(conn_, c.before), "");
    const auto before = views(false);
    ASSERT_EQ(save(c.state, c.lineage_name, c.heads), "");
    EXPECT_EQ(first_column("SELECT pid || ':' || name FROM vyr.parcels ORDER BY pid"), before.at(c.state));
    // The versions' states: the saved one reads the business table now.
    const auto after = views(false);
    for (const auto& h : c.heads) EXPECT_EQ(after.at(h.first), before.at(h.first)) << "state " << h.first;
    EXPECT_EQ(first_column("SELECT count(*) FROM vyr.a7 WHERE vyr_state_id IN (SELECT lineage_id FROM vyr.vyr_state_lineages "
                    "WHERE lineage_name = " + std::to_string(c.lineage_name) + " AND lineage_id <= " +
                    std::to_string(c.state) + ")"),
              "0");
  }
}

// A copy the save of version 4 kept in state 3 (row 3 as the base had it; the base now
// holds 4's) deleted there through the multiversioned view's DELETE trigger, in a session
// and in the DEFAULT version: the in-place branch of the trigger as it is written runs on
// the bed for that row, and state 3's save then deletes the row from the business table
// (row 11, 4's insert that 3 never saw, stays). Without the mark's delete the save took
// the hiding of the business row for another save's and kept 4's row 3.
TEST_F(MssBaseSavesOnPostgres, AKeptCopyDeletedThroughTheViewIsDeletedByItsVersionsSave) {
  DB_REGINFO r{};
  r.registration_id = 7;
  r.object_flags = DB_REG_MULTIVERSION;
  const U db = msstest::W(db_name_);
  std::copy(db.begin(), db.end(), r.database_name);
  std::copy_n(u"vyr", 3, r.owner);
  std::copy_n(u"parcels", 7, r.table_name);
  std::copy_n(u"pid", 3, r.rowid_column);
  std::copy_n(u"parcels_mv", 10, r.imv_view_name);
  const U columns[] = {u"pid", u"name", u"VYR_STATE_ID"};
  const VYRWCHAR* names[] = {columns[0].c_str(), columns[1].c_str(), columns[2].c_str()};
  VYRWCHAR* made = nullptr;
  ASSERT_EQ(vyr::sqlserver::db_imv_trigger_make_sql(inst_.get(), &r, nullptr, names, 3, 1, 0, &made), 0);
  const std::string trigger = msstest::N(made);
  std::free(made);
  // The statements between a branch's opening and its END, on row 3 of state 3.
  auto branch = [&](const std::string& after, const std::string& open, const std::string& end) {
    const size_t from = trigger.find(open, trigger.find(after));
    const size_t to = trigger.find(end, from + open.size());
    if (from == std::string::npos || to == std::string::npos) return std::string("no branch in ") + trigger;
    std::string sql = msstest::statements_of(trigger.substr(from + open.size(), to - from - open.size()));
    for (const char* v : {"@row_id", "@current_state", "@old_state_id"})
      for (size_t at; (at = sql.find(v)) != std::string::npos;) sql.replace(at, std::strlen(v), "3");
    return sql;
  };
  const std::string session = branch("  IF @g_is_default = '0'\n", "    ELSE\n    BEGIN\n", "    END\n");
  const std::string in_default =
      branch("BEGIN -- editing default version\n", "        ELSE\n        BEGIN\n", "        END\n");
  ASSERT_NE(session.find(';'), std::string::npos) << "the branch drops the mark: " << session;
  const std::string adds_only = session.substr(0, session.find(';')) + "\n";
  const struct {
    const char* what;
    const std::string& sql;
    const char* base;  // after state 3's save
  } cases[] = {
      {"in an edit session", session, "1:v3 1 2:back 2 5:v3 5 11:new 11 12:new 12"},
      {"in the DEFAULT version's state", in_default, "1:v3 1 2:back 2 5:v3 5 11:new 11 12:new 12"},
      {"the adds row's delete alone", adds_only, "1:v3 1 2:back 2 3:v4 3 5:v3 5 11:new 11 12:new 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    ASSERT_EQ(save(4, 4, {{3, 1}, {4, 4}}), "");
    ASSERT_EQ(first_column("SELECT name FROM vyr.parcels WHERE pid = 3"), "v4 3");
    ASSERT_EQ(first_column("SELECT name FROM vyr.a7 WHERE pid = 3 AND vyr_state_id = 3"), "base 3") << "the kept copy";
    statements_ += c.sql;
    ASSERT_EQ(pgt::pq_first_value(conn_, c.sql.c_str()), "") << c.sql;
    ASSERT_EQ(first_column("SELECT count(*) FROM vyr.a7 WHERE pid = 3 AND vyr_state_id = 3"), "0") << c.sql;
    ASSERT_EQ(save(3, 1, {{3, 1}}), "");
    EXPECT_EQ(first_column("SELECT pid || ':' || name FROM vyr.parcels ORDER BY pid"), c.base);
  }
}

// The UPDATE trigger of vyr.parcels's view, its names the bed's: it reads the adds
// table's column types from the catalogue, so its text comes from an instance on the
// scripted driver (database gisdb, owner gis) answered pid, name and the state.
std::string update_trigger_on_bed() {
  const std::string dir = msstest::make_temp_dir();
  vyr::odbc::ScriptedOdbc odbc(msstest::odbc_dir(), msstest::registered_drivers());
  std::string out;
  VYR_ERRLOG* log = nullptr;
  setenv("DIZUVEV", dir.c_str(), 1);
  if (odbc.ok() && MUB_errlog_open_path((dir + "/vyr_mss.log").c_str(), "a+", &log) == 0) {
    msstest::script_session(odbc);
    msstest::script_read_only_check(odbc);
    DB_INSTANCE_HOOKS hooks{};
    std::copy_n(u"host1", 6, hooks.server_part);
    DB_INSTANCE* inst = nullptr;
    if (DB_instance_open(nullptr, nullptr, u"gisdb", u"editor1", u"secret", &hooks, 0, &inst, log) == 0) {
      msstest::script_column_types_query(odbc);
      odbc.binds({"a7", "gis"});
      odbc.row({"pid", "int", "4", "10", "0"});
      odbc.row({"name", "nvarchar", "80", "0", "0"});
      odbc.row({"VYR_STATE_ID", "bigint", "8", "19", "0"});
      DB_REGINFO r{};
      r.registration_id = 7;
      r.object_flags = DB_REG_MULTIVERSION;
      std::copy_n(u"gisdb", 5, r.database_name);
      std::copy_n(u"gis", 3, r.owner);
      std::copy_n(u"parcels", 7, r.table_name);
      std::copy_n(u"pid", 3, r.rowid_column);
      std::copy_n(u"parcels_mv", 10, r.imv_view_name);
      const U columns[] = {u"pid", u"name", u"VYR_STATE_ID"};
      const VYRWCHAR* names[] = {columns[0].c_str(), columns[1].c_str(), columns[2].c_str()};
      VYRWCHAR* made = nullptr;
      if (vyr::sqlserver::db_imv_trigger_make_sql(inst, &r, nullptr, names, 3, 2, 0, &made) == 0) out = msstest::N(made);
      std::free(made);
      DB_instance_close(inst);
    }
    MUB_errlog_close(log);
  }
  EXPECT_EQ(odbc.faults(), "");
  unsetenv("DIZUVEV");
  std::system(("rm -rf '" + dir + "'").c_str());
  for (size_t at; (at = out.find("gisdb.gis.")) != std::string::npos;) out.replace(at, 10, "vyr.");
  return out;
}

// The same for a kept copy changed through the view's UPDATE trigger: state 3's save
// writes the new name over 4's row 3; the adds row's update alone leaves 4's row, the
// copy's mark taking the edit for another save's copy.
TEST_F(MssBaseSavesOnPostgres, AKeptCopyChangedThroughTheViewIsWrittenByItsVersionsSave) {
  const std::string trigger = update_trigger_on_bed();
  ASSERT_NE(trigger.find("INSTEAD OF UPDATE"), std::string::npos) << trigger;
  auto branch = [&](const std::string& after, const std::string& open, const std::string& end) {
    const size_t from = trigger.find(open, trigger.find(after));
    const size_t to = trigger.find(end, from + open.size());
    if (from == std::string::npos || to == std::string::npos) return std::string("no branch in ") + trigger;
    std::string sql = msstest::statements_of(trigger.substr(from + open.size(), to - from - open.size()));
    for (const char* v : {"@old_row_id", "@current_state"})
      for (size_t at; (at = sql.find(v)) != std::string::npos;) sql.replace(at, std::strlen(v), "3");
    for (size_t at; (at = sql.find("@upd_name")) != std::string::npos;) sql.replace(at, 9, "'edited 3'");
    return sql;
  };
  const std::string session = branch("  IF @g_is_default = '0'\n", "    ELSE\n    BEGIN\n", "    END\n");
  const std::string in_default =
      branch("      IF (@old_state_id != @current_state)\n", "      ELSE\n      BEGIN\n", "      END\n");
  ASSERT_NE(session.find(';'), std::string::npos) << "the branch drops the mark: " << session;
  const std::string adds_only = session.substr(0, session.find(';')) + "\n";
  const struct {
    const char* what;
    const std::string& sql;
    const char* base;  // after state 3's save
  } cases[] = {
      {"in an edit session", session, "1:v3 1 2:back 2 3:edited 3 5:v3 5 11:new 11 12:new 12"},
      {"in the DEFAULT version's state", in_default, "1:v3 1 2:back 2 3:edited 3 5:v3 5 11:new 11 12:new 12"},
      {"the adds row's update alone", adds_only, "1:v3 1 2:back 2 3:v4 3 5:v3 5 11:new 11 12:new 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    ASSERT_EQ(save(4, 4, {{3, 1}, {4, 4}}), "");
    ASSERT_EQ(first_column("SELECT name FROM vyr.a7 WHERE pid = 3 AND vyr_state_id = 3"), "base 3") << "the kept copy";
    statements_ += c.sql;
    ASSERT_EQ(pgt::pq_first_value(conn_, c.sql.c_str()), "") << c.sql;
    ASSERT_EQ(first_column("SELECT name FROM vyr.a7 WHERE pid = 3 AND vyr_state_id = 3"), "edited 3") << c.sql;
    ASSERT_EQ(save(3, 1, {{3, 1}}), "");
    EXPECT_EQ(first_column("SELECT pid || ':' || name FROM vyr.parcels ORDER BY pid"), c.base);
  }
}

// Keeping one state's rows: the business table takes each state's view in turn (from a
// fresh tree each time), whatever lineage the state is on.
TEST_F(MssBaseSavesOnPostgres, KeepingOneStateGivesTheTableThatStatesView) {
  for (const auto& v : vyr::testing::read_tree_views()) {
    SCOPED_TRACE("state " + std::to_string(v.state));
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    const std::string expected = view(v);
    EXPECT_EQ(run(vyr::sqlserver::db_single_version_steps(t_, u"a.pid, a.name", v.state, v.lineage_name)), "");
    EXPECT_EQ(first_column("SELECT pid || ':' || name FROM vyr.parcels ORDER BY pid, name"), expected);
  }
}

}  // namespace
