// Oracle's versioned reads checked by the rows they select: the shared model's state
// tree (vyr/testing/version_tree_model.h) is built on the PostgreSQL test bed and the
// standard view of every state runs there, with its lineage inline and bound (the named
// binds given as the bed's numbered markers, the hints left as the comments they are),
// joined to the lineage table by values (kind 3), restricted by a log file, a keyset,
// the XML query's searches and the spatial search's grid index. The insert sources
// (kinds 4 and 5) run with their outer joins ("(+)") written as the LEFT JOINs they mean,
// and the id list with the admin schema's collection as the array it carries. The texts
// as generated go to the Oracle grammar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "ora_outer_joins.h"
#include "pq.h"
#include "versioning/ora_version_query.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/testing/version_tree_model.h"

namespace vyr::ora {
namespace ora_version_query_pg_test {

using testing::OraInstanceTest;
using U = std::u16string;
namespace pgt = vyr::pg::testing;

class OraVersionQueryOnPostgres : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    ASSERT_TRUE(pgt::testbed_configured());
    ASSERT_TRUE(pgt::ensure_process_database());
    unsetenv("VYRPRETTYSQL");
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    // Oracle's name of the lineage table.
    ASSERT_EQ(pgt::pq_first_value(conn_, "CREATE VIEW vyr.state_lineages AS SELECT * FROM vyr.vyr_state_lineages"),
              "");
    for (const U& c : columns_) ptrs_.push_back(c.c_str());
    entry_.registration_id = 7;
    vyr::core::wcopy(entry_.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__7");
    vyr::core::wcopy(entry_.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"PID");
    entry_.column_count = int16_t(ptrs_.size());
    entry_.columns = ptrs_.data();
  }
  void TearDown() override {
    for (uint8_t* l : lists_) std::free(l);
    if (conn_) PQfinish(conn_);
    if (!statements_.empty()) {
      std::string why;
      EXPECT_TRUE(testing::oracle_grammar_accepts(statements_, &why)) << why;
    }
    OraInstanceTest::TearDown();
  }

  DB_STATE_INFO state(const vyr::testing::ReadTreeView& v) {
    DB_STATE_INFO s{};
    s.state_id = v.state;
    s.lineage_name = v.lineage_name;
    s.lineage_count = int32_t(v.ancestors.size());
    vyr::common::db_lineage_encode(v.ancestors.data(), s.lineage_count, &s.lineage_list);
    lists_.push_back(s.lineage_list);
    return s;
  }
  U lineage(const DB_STATE_INFO& s, int32_t bound) {
    VYRWCHAR* t = nullptr;
    EXPECT_EQ(DB_state_lineage_string(&inst, &s, nullptr, 0, &t, bound, 0, 0), 0);
    U out = t ? U(t) : U();
    std::free(t);
    return out;
  }
  std::string derived(const DB_STATE_SELECT& ss, OraVersionedRead* read, const OraSpatialContext* spatial = nullptr) {
    VYRWCHAR* t = nullptr;
    const int rc = db_state_select_generate_sql(&inst, read, &ss, spatial, u"VYR.PARCELS", u"VYR", 0, 0, &t, 0, nullptr);
    EXPECT_EQ(rc, 0);
    std::string out = t ? vyr::core::narrow(t) : "";
    std::free(t);
    return out;
  }
  // The rows "pid:state" of a derived table, sorted; its named binds as numbered markers
  // with the values the executor binds. A text rewritten for the bed gives the grammar
  // the text as generated.
  std::string rows(const std::string& view, const std::vector<std::pair<std::string, std::string>>& binds = {},
                   const std::string* generated = nullptr) {
    statements_ += "SELECT * FROM " + (generated ? *generated : view) + "\n";
    std::string sql = "SELECT pid || ':' || vyr_state_id FROM " + view + " ORDER BY pid, vyr_state_id";
    std::vector<std::string> values;
    for (const auto& [name, value] : binds) {
      const std::string marker = "$" + std::to_string(values.size() + 1);
      for (size_t at = sql.find(name); at != std::string::npos; at = sql.find(name, at + marker.size()))
        sql.replace(at, name.size(), marker);
      values.push_back(value);
    }
    if (sql.find(':', sql.find(" FROM ")) != std::string::npos && sql.find(" :") != std::string::npos)
      return "an unbound marker in " + sql;
    std::vector<const char*> ptrs;
    for (const std::string& v : values) ptrs.push_back(v.c_str());
    PGresult* r = PQexecParams(conn_, sql.c_str(), int(ptrs.size()), nullptr, ptrs.data(), nullptr, nullptr, 0);
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      out = std::string("error: ") + PQresultErrorMessage(r) + sql;
    } else {
      for (int i = 0; i < PQntuples(r); ++i) out += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
    }
    PQclear(r);
    return out;
  }

  PGconn* conn_ = nullptr;
  std::vector<U> columns_{u"PID", u"NAME", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> ptrs_;
  DB_STATE_SELECT_TABLE entry_{};
  std::vector<uint8_t*> lists_;
  std::string statements_;
};

// The model's rows that a restriction keeps: "pid:state" entries whose pid is listed.
std::string kept(const std::string& rows, const std::vector<int>& keys) {
  std::istringstream in(rows);
  std::string out, entry;
  while (in >> entry) {
    const int id = std::stoi(entry.substr(0, entry.find(':')));
    for (int k : keys)
      if (k == id) out += (out.empty() ? "" : " ") + entry;
  }
  return out;
}

TEST_F(OraVersionQueryOnPostgres, EveryStateSeesItsOwnRows) {
  for (int32_t kind : {2, 3}) {
    for (const auto& v : vyr::testing::read_tree_views()) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " state " + std::to_string(v.state));
      const DB_STATE_INFO s = state(v);
      const U inline_text = lineage(s, 0), bound_text = lineage(s, 1);
      DB_STATE_SELECT ss{};
      ss.filter_type = kind;
      ss.table_count = 1;
      ss.tables = &entry_;
      ss.state_id = v.state;
      ss.lineage_name = v.lineage_name;
      ss.lineage_text = inline_text.c_str();
      OraVersionedRead read;
      read.stream = true;
      EXPECT_EQ(rows(derived(ss, &read)), v.rows);
      EXPECT_FALSE(read.source_lineage_bound);
      ss.lineage_text = bound_text.c_str();
      const std::string view = derived(ss, &read);
      ASSERT_NE(view.find(":source_state_id"), std::string::npos) << view;
      EXPECT_EQ(read.source_lineage_bound, kind == 3);
      EXPECT_EQ(rows(view, {{":source_lineage_name", std::to_string(v.lineage_name)},
                            {":source_state_id", std::to_string(v.state)}}),
                v.rows);
    }
  }
}

// The insert sources read each state's rows too: the deletes table outer-joined to the
// base branch (kind 4) and the adds branch joined to the lineage table by values (kind
// 5). Their "(+)" joins run as the LEFT JOINs they mean; the texts as generated go to
// the Oracle grammar.
TEST_F(OraVersionQueryOnPostgres, TheInsertSourcesSeeEachStatesRows) {
  for (int32_t kind : {4, 5}) {
    for (const auto& v : vyr::testing::read_tree_views()) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " state " + std::to_string(v.state));
      const DB_STATE_INFO s = state(v);
      const U inline_text = lineage(s, 0), bound_text = lineage(s, 1);
      DB_STATE_SELECT ss{};
      ss.filter_type = kind;
      ss.table_count = 1;
      ss.tables = &entry_;
      ss.state_id = v.state;
      ss.lineage_name = v.lineage_name;
      for (const U* text : {&inline_text, &bound_text}) {
        ss.lineage_text = text->c_str();
        OraVersionedRead read;
        read.stream = true;
        const std::string view = derived(ss, &read);
        ASSERT_NE(view.find(kind == 4 ? "NORMAL_FILTER_INSERT */" : "NORMAL_FILTER_INSERT_SL_JOIN */"),
                  std::string::npos)
            << view;
        const std::string runnable = testing::outer_joins::rewrite(testing::outer_joins::strip_comments(view));
        std::vector<std::pair<std::string, std::string>> binds;
        if (text == &bound_text)
          binds = {{":source_lineage_name", std::to_string(v.lineage_name)}, {":source_state_id", std::to_string(v.state)}};
        EXPECT_EQ(rows(runnable, binds, &view), v.rows);
      }
    }
  }
}

// A stream's list of ids restricts both branches through the admin schema's collection:
// each state sees exactly its listed rows. The collection runs on the bed as the array
// it carries (the one rewrite of the text); the text as generated goes to the grammar.
TEST_F(OraVersionQueryOnPostgres, AnIdListKeepsTheStatesRowsItNames) {
  const std::string collection = "TABLE (CAST (:numtab AS VYR.vyrnumtab)) t";
  for (int32_t kind : {2, 3}) {
    for (const auto& v : vyr::testing::read_tree_views()) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " state " + std::to_string(v.state));
      const DB_STATE_INFO s = state(v);
      const U text = lineage(s, 0);
      DB_STATE_SELECT ss{};
      ss.filter_type = kind;
      ss.table_count = 1;
      ss.tables = &entry_;
      ss.state_id = v.state;
      ss.lineage_name = v.lineage_name;
      ss.lineage_text = text.c_str();
      OraVersionedRead read;
      read.stream = true;
      read.id_list = true;
      const std::string view = derived(ss, &read);
      EXPECT_TRUE(read.numtab_bound);
      std::string runnable = view;
      for (size_t at = runnable.find(collection); at != std::string::npos; at = runnable.find(collection, at))
        runnable.replace(at, collection.size(), "unnest(CAST(:numtab AS integer[])) AS t(column_value)");
      ASSERT_EQ(runnable.find("vyrnumtab"), std::string::npos) << view;
      EXPECT_EQ(rows(runnable, {{":numtab", "{1,3,10,12}"}}, &view), kept(v.rows, {1, 3, 10, 12}));
    }
  }
}

// A log file or a keyset of the table restricts both branches: each state sees exactly
// its rows the log file or the keyset lists, once each though an id is listed twice.
TEST_F(OraVersionQueryOnPostgres, LogFileAndKeysetKeepTheStatesRowsTheyList) {
  for (const char* sql :
       {"CREATE TABLE vyr.vyr_logfile_data (logfile_data_id integer, vyr_row_id integer)",
        "INSERT INTO vyr.vyr_logfile_data VALUES (31,1),(31,3),(31,10),(31,12),(31,3),(32,2),(32,5),(32,11)",
        "DROP TABLE IF EXISTS public.keyset_0",
        "CREATE TABLE public.keyset_0 (keyset_id integer, kval integer)",
        "INSERT INTO public.keyset_0 VALUES (1,2),(1,5),(1,11),(1,2),(2,1),(2,4)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  DB_LOGFILE_INFO log{};
  log.registration_id = 7;
  log.data_id = 31;
  log.flags = DB_LOG_ROWID;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"VYR.SEL1");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"PID");
  for (const auto& v : vyr::testing::read_tree_views()) {
    SCOPED_TRACE("state " + std::to_string(v.state));
    const DB_STATE_INFO s = state(v);
    const U text = lineage(s, 0);
    DB_STATE_SELECT ss{};
    ss.filter_type = 2;
    ss.table_count = 1;
    ss.tables = &entry_;
    ss.state_id = v.state;
    ss.lineage_name = v.lineage_name;
    ss.lineage_text = text.c_str();
    ss.log = &log;
    OraVersionedRead read;
    read.stream = true;
    const std::string logged = derived(ss, &read);
    ASSERT_TRUE(read.lf_data_id_bound);
    EXPECT_EQ(rows(logged, {{":lf_data_id", std::to_string(read.lf_data_id)}}), kept(v.rows, {1, 3, 10, 12}));
    ss.log = nullptr;
    OraVersionedRead keyed;
    keyed.stream = true;
    keyed.keyset_table_index = 0;
    keyed.keyset_key_column = u"KVAL";
    keyed.keyset_table_column = u"VYR.PARCELS.PID";
    const std::string view = derived(ss, &keyed);
    ASSERT_TRUE(keyed.keyset_bound);
    EXPECT_EQ(rows(view, {{":keyset_id", "1"}}), kept(v.rows, {2, 5, 11}));
  }
  ASSERT_EQ(pgt::pq_first_value(conn_, "DROP TABLE public.keyset_0"), "");
}

// The insert sources restricted by a log file (kinds 4 and 5) or a keyset (kind 5, the
// one that carries it): each state's rows the list names, once each, their outer joins
// run as the LEFT JOINs they mean.
TEST_F(OraVersionQueryOnPostgres, TheInsertSourcesKeepTheStatesRowsTheyAreListed) {
  for (const char* sql :
       {"CREATE TABLE vyr.vyr_logfile_data (logfile_data_id integer, vyr_row_id integer)",
        "INSERT INTO vyr.vyr_logfile_data VALUES (31,1),(31,3),(31,10),(31,12),(31,3),(32,2),(32,5),(32,11)",
        "DROP TABLE IF EXISTS public.keyset_0",
        "CREATE TABLE public.keyset_0 (keyset_id integer, kval integer)",
        "INSERT INTO public.keyset_0 VALUES (1,2),(1,5),(1,11),(1,2),(2,1),(2,4)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  DB_LOGFILE_INFO log{};
  log.registration_id = 7;
  log.data_id = 31;
  log.flags = DB_LOG_ROWID;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"VYR.SEL1");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"PID");
  struct Case {
    int32_t kind;
    bool keyset;
  } cases[] = {{4, false}, {5, false}, {5, true}};
  for (const Case& c : cases) {
    for (const auto& v : vyr::testing::read_tree_views()) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.keyset ? " keyset" : " log file") + " state " +
                   std::to_string(v.state));
      const DB_STATE_INFO s = state(v);
      const U text = lineage(s, 0);
      DB_STATE_SELECT ss{};
      ss.filter_type = c.kind;
      ss.table_count = 1;
      ss.tables = &entry_;
      ss.state_id = v.state;
      ss.lineage_name = v.lineage_name;
      ss.lineage_text = text.c_str();
      ss.log = c.keyset ? nullptr : &log;
      OraVersionedRead read;
      read.stream = true;
      if (c.keyset) {
        read.keyset_table_index = 0;
        read.keyset_key_column = u"KVAL";
        read.keyset_table_column = u"VYR.PARCELS.PID";
      }
      const std::string view = derived(ss, &read);
      ASSERT_EQ(read.lf_data_id_bound, !c.keyset) << view;
      ASSERT_EQ(read.keyset_bound, c.keyset) << view;
      const std::string runnable = testing::outer_joins::rewrite(testing::outer_joins::strip_comments(view));
      const std::vector<std::pair<std::string, std::string>> binds = {
          {c.keyset ? ":keyset_id" : ":lf_data_id", c.keyset ? "1" : std::to_string(read.lf_data_id)}};
      EXPECT_EQ(rows(runnable, binds, &view), c.keyset ? kept(v.rows, {2, 5, 11}) : kept(v.rows, {1, 3, 10, 12}));
    }
  }
  ASSERT_EQ(pgt::pq_first_value(conn_, "DROP TABLE public.keyset_0"), "");
}

// The spatial search's grid join keeps, in both branches, the rows whose shape the grid
// index lists in the window's cells (or among the overflow rows) with an envelope that
// meets the window, each once though its shape lies in several cells.
TEST_F(OraVersionQueryOnPostgres, GridCandidatesKeepTheStatesRowsInTheWindow) {
  for (const char* sql :
       {"ALTER TABLE vyr.parcels ADD shape integer", "UPDATE vyr.parcels SET shape = pid",
        "ALTER TABLE vyr.a7 ADD shape integer", "UPDATE vyr.a7 SET shape = pid",
        "CREATE TABLE vyr.s9 (sp_fid integer, gx integer, gy integer, eminx integer, eminy integer, emaxx integer, "
        "emaxy integer)",
        // Shapes 1 and 10 in the window's cells (1 in two of them), 3 an overflow row,
        // 4 in a cell of the window with an envelope outside it, 5 and 11 outside.
        "INSERT INTO vyr.s9 VALUES (1,2,2,200,200,350,250),(1,3,2,200,200,350,250),(10,4,4,400,400,420,420),"
        "(3,-1,-1,0,0,900,900),(4,2,3,100,100,150,150),(5,8,8,800,800,850,850),(11,0,0,0,0,50,50)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  QO_LAYER layer{};
  layer.layer_id = 9;
  layer.eflags = 0x1000000;
  layer.gsize1 = 100;
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"VYR");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  // Cells 2..4 by 2..4, the window (180,180)-(450,450) as maxx, maxy, minx, miny.
  const std::vector<std::pair<std::string, std::string>> window = {
      {":1", "2"}, {":2", "4"}, {":3", "2"}, {":4", "4"}, {":5", "450"}, {":6", "450"}, {":7", "180"}, {":8", "180"}};
  for (int32_t grid : {3, 4, 10, 11}) {
    for (bool envelope_order : {false, true}) {
      OraSpatialContext spatial;
      spatial.layer = &layer;
      spatial.layer_id = 9;
      spatial.spatial_column = u"SHAPE";
      spatial.grid_kind = grid;
      spatial.envelope_order = envelope_order;
      for (const auto& v : vyr::testing::read_tree_views()) {
        SCOPED_TRACE("grid " + std::to_string(grid) + (envelope_order ? " in cell order" : "") + " state " +
                     std::to_string(v.state));
        const DB_STATE_INFO s = state(v);
        const U text = lineage(s, 0);
        DB_STATE_SELECT ss{};
        ss.filter_type = grid == 4 ? 3 : 2;
        ss.table_count = 1;
        ss.tables = &entry_;
        ss.state_id = v.state;
        ss.lineage_name = v.lineage_name;
        ss.lineage_text = text.c_str();
        OraVersionedRead read;
        read.stream = true;
        const std::string view = derived(ss, &read, &spatial);
        ASSERT_EQ(read.grid_markers, 4);
        EXPECT_EQ(rows(view, window), kept(v.rows, {1, 3, 10}));
      }
    }
  }
}

// The XML query's searches of the table restrict both branches the same way: a column
// searched in its document table, and a column whose document ids a log file holds
// (each row once though the log file names its document twice).
TEST_F(OraVersionQueryOnPostgres, XmlSearchesKeepTheStatesRowsTheyFind) {
  for (const char* sql :
       {"ALTER TABLE vyr.parcels ADD doc integer", "UPDATE vyr.parcels SET doc = pid + 100",
        "ALTER TABLE vyr.a7 ADD doc integer", "UPDATE vyr.a7 SET doc = pid + 100",
        "CREATE TABLE vyr.vyr_xml_doc5 (vyr_xml_id integer, tag text)",
        "INSERT INTO vyr.vyr_xml_doc5 SELECT 100 + g, CASE WHEN g IN (1, 3, 10, 12) THEN 'a' ELSE 'b' END "
        "FROM generate_series(1, 12) g",
        "CREATE TABLE vyr.docs_sel (vyr_row_id integer)", "INSERT INTO vyr.docs_sel VALUES (102),(105),(111),(105)"})
    ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  columns_.push_back(u"DOC");
  ptrs_.clear();
  for (const U& c : columns_) ptrs_.push_back(c.c_str());
  entry_.column_count = int16_t(ptrs_.size());
  entry_.columns = ptrs_.data();
  DB_LOGFILE_INFO docs{};
  docs.flags = DB_LOG_STANDALONE;
  vyr::core::wcopy(docs.name, DB_LOG_NAME_LEN, u"VYR.DOCS");
  vyr::core::wcopy(docs.data_owner, DB_LOG_PART_LEN, u"VYR");
  vyr::core::wcopy(docs.data_table, DB_LOG_PART_LEN, u"DOCS_SEL");
  struct {
    OraVersionXmlColumn column;
    std::vector<int> found;
  } cases[] = {{{u"VYR", u"PARCELS", u"DOC", 5, u"VYR.vyr_xml_doc5.tag = 'a'", nullptr}, {1, 3, 10, 12}},
               {{u"VYR", u"PARCELS", u"DOC", 6, u"", &docs}, {2, 5, 11}}};
  for (const auto& c : cases) {
    for (const auto& v : vyr::testing::read_tree_views()) {
      SCOPED_TRACE("column " + std::to_string(c.column.column_id) + " state " + std::to_string(v.state));
      const DB_STATE_INFO s = state(v);
      const U text = lineage(s, 0);
      DB_STATE_SELECT ss{};
      ss.filter_type = 2;
      ss.table_count = 1;
      ss.tables = &entry_;
      ss.state_id = v.state;
      ss.lineage_name = v.lineage_name;
      ss.lineage_text = text.c_str();
      OraVersionedRead read;
      read.stream = true;
      read.xml = {c.column};
      EXPECT_EQ(rows(derived(ss, &read)), kept(v.rows, c.found));
    }
  }
}

}  // namespace ora_version_query_pg_test
}  // namespace vyr::ora
