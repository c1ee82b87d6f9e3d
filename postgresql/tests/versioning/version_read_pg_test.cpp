// Versioned reads run on the server against the hand-built state tree of the shared
// model (vyr/testing/version_tree_model.h), whose view of every state is written there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/pg_db_stream.h"
#include "registry/pg_deletes_probe.h"
#include "round_trips.h"
#include "statement/pg_renumber.h"
#include "statement/pg_session.h"
#include "statement/pg_trans.h"
#include "connection/pg_text.h"
#include "versioning/pg_version_sql.h"
#include "pq.h"
#include "systab_db.h"
#include "vyr/errors.h"
#include "vyr/testing/version_tree_model.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

using U = std::u16string;

std::string N(const VYRWCHAR* t) { return t ? vyr::core::narrow(t) : std::string(); }
std::string N(const U& t) { return vyr::core::narrow(t.c_str()); }

class VersionRead : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testbed_configured());
    unsetenv("VYRPRETTYSQL");
    db_ = std::make_unique<PqSession>(pq_conninfo(std::getenv("PGDATABASE")));
    ASSERT_TRUE(db_->ok()) << db_->error();
    inst_ = std::make_unique<DB_INSTANCE>();
    for (const char* sql : vyr::testing::read_tree_setup()) ASSERT_EQ(db_->value(sql), "") << sql;
  }

  U lineage(int64_t name, int64_t upto, int64_t after = -1) {
    U t = u"SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name = " +
          widen(std::to_string(name).c_str()) + u" AND  l.lineage_id <= " + widen(std::to_string(upto).c_str());
    if (after >= 0) t += u" AND l.lineage_id > " + widen(std::to_string(after).c_str());
    return t;
  }

  // Rows "pid:state" of the derived table, sorted, duplicates kept.
  std::string rows(const U& derived) {
    std::string sql = "SELECT pid || ':' || vyr_state_id FROM " + N(derived) + " ORDER BY pid, vyr_state_id";
    std::string out = db_->all_rows(sql);
    std::string joined;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) joined += (joined.empty() ? "" : " ") + line;
    return joined;
  }

  std::unique_ptr<PqSession> db_;
  std::unique_ptr<DB_INSTANCE> inst_;
};

struct Table {
  std::vector<U> columns{u"pid", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> ptrs;
  DB_STATE_SELECT_TABLE t{};
  Table() {
    for (const U& c : columns) ptrs.push_back(c.c_str());
    t.registration_id = 7;
    std::copy_n(u"v", 2, t.alias);
    std::copy_n(u"pid", 4, t.rowid_column);
    t.column_count = int16_t(ptrs.size());
    t.columns = ptrs.data();
  }
};

U generate(DB_INSTANCE* inst, DB_STATE_SELECT& ss, int64_t* count) {
  VYRWCHAR* text = nullptr;
  int rc = db_state_select_generate_sql(inst, nullptr, &ss, u"vyr.parcels", 0, 0, nullptr, &text, count);
  U out = rc == 0 && text ? U(text) : U();
  std::free(text);
  EXPECT_EQ(rc, 0);
  return out;
}

TEST_F(VersionRead, EveryStateSeesItsOwnRows) {
  const auto& cases = vyr::testing::read_tree_views();
  Table table;
  for (int32_t kind : {2, 4}) {
    for (const auto& c : cases) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " state " + std::to_string(c.state));
      DB_STATE_SELECT ss{};
      ss.filter_type = kind;
      ss.table_count = 1;
      ss.tables = &table.t;
      ss.state_id = c.state;
      ss.lineage_name = c.lineage_name;
      // Inline lineage text.
      U L = lineage(c.lineage_name, c.state);
      ss.lineage_text = L.c_str();
      int64_t count = -1;
      U view = generate(inst_.get(), ss, &count);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(rows(view), c.rows);

      // Bound lineage text: markers renumbered, (lineage name, state id) bound per pair.
      DB_STATE_INFO st{};
      st.state_id = c.state;
      st.lineage_name = c.lineage_name;
      VYRWCHAR* bound = nullptr;
      ASSERT_EQ(DB_state_lineage_string(inst_.get(), &st, nullptr, 0, &bound, 1, 0, 0), 0);
      ss.lineage_text = bound;
      view = generate(inst_.get(), ss, &count);
      std::free(bound);
      EXPECT_EQ(count, 6);
      U stmt = u"SELECT pid || ':' || vyr_state_id FROM " + view + u" ORDER BY pid, vyr_state_id";
      VYRWCHAR* renumbered = nullptr;
      int32_t markers = 0;
      ASSERT_EQ(db_sql_renumber_parameters(inst_.get(), stmt.c_str(), &renumbered, &markers), 0);
      ASSERT_EQ(markers, 6);
      std::string sql = N(renumbered);
      std::free(renumbered);
      std::vector<std::string> values;
      for (int i = 0; i < 3; ++i) {
        values.push_back(std::to_string(c.lineage_name));
        values.push_back(std::to_string(c.state));
      }
      std::vector<const char*> ptrs;
      for (const std::string& v : values) ptrs.push_back(v.c_str());
      PGresult* r = PQexecParams(db_->conn(), sql.c_str(), 6, nullptr, ptrs.data(), nullptr, nullptr, 0);
      ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r) << sql;
      std::string got;
      for (int i = 0; i < PQntuples(r); ++i) got += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
      PQclear(r);
      EXPECT_EQ(got, c.rows);
    }
  }
}

// A deletes table the planner has no figures for is read once into a hashed list: the
// same rows in every state (a base row without a row id too), a plan that hashes both
// lists whatever the tables hold, and the look-up decides by the catalogue's figures alone.
TEST_F(VersionRead, DeletesWithoutFiguresHashedOnceSeeTheSameRows) {
  struct {
    int64_t state, lineage_name;
    const char* rows;
  } cases[] = {
      {0, 1, "1:0 2:0 3:0 4:0 5:0"},
      {2, 1, "1:1 3:0 4:0 5:0"},
      {3, 1, "1:3 2:3 3:0 4:0 5:3 12:3"},
      {4, 4, "1:4 2:0 3:4 10:1 11:4"},
  };
  Table table;
  auto count_of = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (int32_t kind : {2, 4}) {
    for (const auto& c : cases) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " state " + std::to_string(c.state));
      DB_STATE_SELECT ss{};
      ss.filter_type = kind;
      ss.table_count = 1;
      ss.tables = &table.t;
      ss.state_id = c.state;
      ss.lineage_name = c.lineage_name;
      U L = lineage(c.lineage_name, c.state);
      ss.lineage_text = L.c_str();
      PgVersionedRead rd;
      rd.probe_deletes = true;
      VYRWCHAR* text = nullptr;
      int64_t count = -1;
      ASSERT_EQ(db_state_select_generate_sql(inst_.get(), &rd, &ss, u"vyr.parcels", 0, 0, nullptr, &text, &count), 0);
      U view = text ? U(text) : U();
      std::free(text);
      const std::string sql = N(view);
      EXPECT_EQ(count_of(sql, "NOT IN"), 2u) << sql;
      EXPECT_EQ(count_of(sql, "NOT EXISTS"), 0u) << sql;
      EXPECT_EQ(rows(view), c.rows);
      const std::string plan = db_->all_rows("EXPLAIN SELECT * FROM " + sql);
      EXPECT_EQ(count_of(plan, "hashed SubPlan"), 2u) << plan;
      EXPECT_EQ(count_of(plan, "Anti Join"), 0u) << plan;
    }
  }

  // A base row without a row id is in every state, in both forms.
  ASSERT_EQ(db_->value("INSERT INTO vyr.parcels VALUES (NULL, 'no id')"), "");
  for (bool hashed : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(hashed ? "hashed" : "anti join") + " state " + std::to_string(c.state));
      DB_STATE_SELECT ss{};
      ss.filter_type = 2;
      ss.table_count = 1;
      ss.tables = &table.t;
      ss.state_id = c.state;
      ss.lineage_name = c.lineage_name;
      U L = lineage(c.lineage_name, c.state);
      ss.lineage_text = L.c_str();
      PgVersionedRead rd;
      rd.probe_deletes = hashed;
      VYRWCHAR* text = nullptr;
      int64_t count = -1;
      ASSERT_EQ(db_state_select_generate_sql(inst_.get(), &rd, &ss, u"vyr.parcels", 0, 0, nullptr, &text, &count), 0);
      U view = text ? U(text) : U();
      std::free(text);
      EXPECT_EQ(db_->value("SELECT count(*) FROM " + N(view) + " WHERE pid IS NULL"), "1");
    }
  }
  ASSERT_EQ(db_->value("DELETE FROM vyr.parcels WHERE pid IS NULL"), "");

  Session s("");
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(db_->value("CREATE TABLE vyr.d8 (vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint)"),
            "");
  struct {
    const char* sql;  // run first
    const VYRWCHAR* table;
    bool probe;
  } tables[] = {
      {"", u"vyr.d7", true},               // rows, never analysed
      {"", u"vyr.d8", false},              // empty
      {"", u"vyr.d99", false},             // no such table
      {"ANALYZE vyr.d8", u"vyr.d8", false},
      {"INSERT INTO vyr.d8 VALUES (0,1,1)", u"vyr.d8", true},  // rows since it was seen empty
      {"ANALYZE vyr.d7", u"vyr.d7", false},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(N(t.table) + " after \"" + t.sql + "\"");
    if (*t.sql) {
      ASSERT_EQ(db_->value(t.sql), "");
    }
    bool probe = !t.probe;
    EXPECT_EQ(db_deletes_need_probe(s.get(), t.table, &probe), 0);
    EXPECT_EQ(probe, t.probe);
  }
}

// The deletes table's probe is a catalogue read run once: one round trip (its parse with
// its execution), no savepoint and nothing held after it when nothing was held before,
// so the versioned query's statements after it need none; with a write held it keeps
// its savepoint and the write stays.
TEST_F(VersionRead, TheDeletesProbeHoldsNothing) {
  Session s("");
  ASSERT_TRUE(s.ok());
  DB_INSTANCE* inst = s.get();
  ASSERT_EQ(db_->value("CREATE TABLE vyr.d9 (vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint)"),
            "");
  ASSERT_EQ(db_->value("INSERT INTO vyr.d9 VALUES (0,1,1)"), "");
  struct Seen {
    PGconn* primary;
    int savepoints = 0;
  } seen{inst->primary};
  inst->exec_observer = [](void* ctx, PGconn* c, const char* sql) {
    auto* o = static_cast<Seen*>(ctx);
    if (c != o->primary) return;
    if (std::string(sql).rfind("SAVEPOINT", 0) == 0) ++o->savepoints;
  };
  inst->exec_observer_ctx = &seen;
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "a write held" : "nothing held");
    ASSERT_EQ(db_trans_commit(inst), 0);
    if (held) ASSERT_EQ(db_execute_direct_primary(inst, u"CREATE TEMP TABLE probe_held (id int4)", 0, 0), 0);
    ASSERT_EQ(db_trans_primary_holds_nothing(inst), !held);
    seen.savepoints = 0;
    bool probe = false;
    // Round trips: each Sync the client sent is one.
    const size_t syncs = vyr::pg::testing::syncs_sent(
        inst->primary, [&] { EXPECT_EQ(db_deletes_need_probe(inst, u"vyr.d9", &probe), 0); });
    EXPECT_TRUE(probe);
    EXPECT_EQ(seen.savepoints, held ? 1 : 0);
    EXPECT_EQ(db_trans_primary_holds_nothing(inst), !held);
    EXPECT_EQ(syncs, 1u);
  }
  inst->exec_observer = nullptr;
  // The write held before the probe is still there.
  EXPECT_EQ(db_execute_direct_primary(inst, u"INSERT INTO probe_held VALUES (1)", 0, 0), 0);
}

TEST_F(VersionRead, DifferencesBetweenTwoStates) {
  // Source state 3 (lineage 1) against state 4 (lineage 4); common ancestor 1.
  U L = lineage(1, 3), LD = lineage(4, 4), LS = lineage(1, 3, 1), LX = lineage(4, 4, 1), LP = lineage(1, 2, 1);
  // Source state 0 against state 4: no source-only part.
  U L0 = lineage(1, 0), LX0 = lineage(4, 4, 0);
  struct {
    int32_t kind;
    bool from_base;
    const char* rows;
  } cases[] = {
      {6, false, "3:0"},      // unchanged in 3, updated in 4
      {7, false, "4:0"},      // unchanged in 3, deleted in 4
      {8, false, "2:3"},      // updated in 3, unchanged in 4
      {9, false, "1:3"},      // updated on both sides
      {10, false, "5:3"},     // updated in 3, deleted in 4
      {11, false, "12:3"},    // inserted in 3
      {12, false, "1:3 2:3 5:3"},
      {13, false, "10:1"},    // deleted in 3: the added row 10 in its last version
      {14, false, "2:3"},     // restored in 3
      {15, false, "12:3"},
      {17, false, ""},
      {6, true, "1:0 3:0"},   // from the base state: updated in 4
      {7, true, "4:0 5:0"},   // from the base state: deleted in 4 and not added again
      {11, true, ""},         // no source-only part: nothing inserted
      {13, true, ""},
  };
  Table table;
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.from_base ? " from state 0" : " from state 3"));
    DB_STATE_SELECT ss{};
    ss.filter_type = c.kind;
    ss.table_count = 1;
    ss.tables = &table.t;
    ss.difference_state_id = 4;
    ss.difference_lineage_name = 4;
    ss.difference_lineage_text = LD.c_str();
    if (c.from_base) {
      ss.state_id = 0;
      ss.lineage_name = 1;
      ss.lineage_text = L0.c_str();
      ss.difference_only_text = LX0.c_str();
      // The server reads "nothing on the source side" as the kind that returns no rows.
      if (c.kind >= 8) ss.filter_type = 17;
    } else {
      ss.state_id = 3;
      ss.lineage_name = 1;
      ss.lineage_text = L.c_str();
      ss.source_only_text = LS.c_str();
      ss.difference_only_text = LX.c_str();
      ss.past_text = LP.c_str();
    }
    int64_t count = -1;
    U view = generate(inst_.get(), ss, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rows(view), c.rows) << N(view);
  }
}

TEST_F(VersionRead, PredefinedSegmentQueries) {
  auto stream = std::make_unique<DB_STREAM>();
  stream->common.instance = inst_.get();
  DB_REGINFO reg{};
  reg.registration_id = 7;
  std::copy_n(u"vyr", 4, reg.owner);
  std::copy_n(u"parcels", 8, reg.table_name);
  std::copy_n(u"pid", 4, reg.rowid_column);
  struct {
    int32_t kind;
    int32_t wide;
    const char* rows;  // lineage 1 after state 1 up to state 3
  } cases[] = {
      {1, 1, "1|1|3|3\n2|1|3|3\n5|1|3|3\n12|1|3|3\n"},
      {1, 0, "1|1|3|3\n2|1|3|3\n5|1|3|3\n12|1|3|3\n"},
      {2, 1, "1|1|3|3\n2|1|2|2\n5|1|3|3\n10|1|2|2\n"},
      {2, 0, "1|1|3|3\n2|1|2|2\n5|1|3|3\n10|1|2|2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.wide);
    inst_->cfg_int64types = c.wide;
    VYRWCHAR* text = nullptr;
    ASSERT_EQ(DB_registered_table_make_predefined_query(stream.get(), &reg, nullptr, c.kind, &text), 0);
    EXPECT_EQ(stream->query_kind, c.kind);
    std::string sql = N(text);
    std::free(text);
    const char* values[] = {"1", "1", "3"};
    PGresult* r = PQexecParams(db_->conn(), sql.c_str(), 3, nullptr, values, nullptr, nullptr, 0);
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r) << sql;
    std::string got;
    for (int i = 0; i < PQntuples(r); ++i)
      for (int j = 0; j < PQnfields(r); ++j) got += std::string(PQgetvalue(r, i, j)) + (j + 1 < PQnfields(r) ? "|" : "\n");
    // Without 64-bit types every aggregate is an integer.
    if (!c.wide) {
      for (int j = 1; j < PQnfields(r); ++j) EXPECT_EQ(PQftype(r, j), 23u) << j;
    }
    PQclear(r);
    EXPECT_EQ(got, c.rows);
  }
  VYRWCHAR* text = reinterpret_cast<VYRWCHAR*>(&reg);
  for (int32_t kind : {0, 4}) {
    EXPECT_EQ(DB_registered_table_make_predefined_query(stream.get(), &reg, nullptr, kind, &text), QO_REDUCED_BUILD);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(stream->query_kind, kind);
  }
}

TEST_F(VersionRead, MultiversionedViewFollowsTheCurrentState) {
  // Stand-ins of the session functions: the state is read from a one-row table.
  const char* setup[] = {
      "CREATE TABLE vyr.cur (state bigint, lineage bigint)",
      "INSERT INTO vyr.cur VALUES (3, 1)",
      "CREATE FUNCTION vyr.VYR_current_state() RETURNS bigint AS 'SELECT state FROM vyr.cur' LANGUAGE sql",
      "CREATE FUNCTION vyr.VYR_current_lineage_name() RETURNS bigint AS 'SELECT lineage FROM vyr.cur' LANGUAGE sql",
  };
  for (const char* sql : setup) ASSERT_EQ(db_->value(sql), "") << sql;
  DB_REGINFO reg{};
  reg.registration_id = 7;
  std::copy_n(u"vyr", 4, reg.owner);
  std::copy_n(u"parcels", 8, reg.table_name);
  std::copy_n(u"pid", 4, reg.rowid_column);
  std::copy_n(u"parcels_mv", 11, reg.imv_view_name);
  const VYRWCHAR* cols[] = {u"pid", u"name", u"vyr_state_id"};
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(S_make_imv_view_sql(inst_.get(), &reg, cols, 3, 0, &text), 0);
  ASSERT_EQ(db_->value(N(text)), "") << N(text);
  std::free(text);
  struct {
    const char* cur;
    const char* rows;
  } cases[] = {
      {"3, 1", "1:3 2:3 3:0 4:0 5:3 12:3"},
      {"4, 4", "1:4 2:0 3:4 10:1 11:4"},
      {"2, 1", "1:1 3:0 4:0 5:0"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(db_->value(std::string("UPDATE vyr.cur SET (state, lineage) = (") + c.cur + ")"), "");
    EXPECT_EQ(rows(u"vyr.parcels_mv"), c.rows) << c.cur;
  }
}

TEST_F(VersionRead, ArchiveViewAndTriggerKeepHistory) {
  const char* setup[] = {
      "CREATE TABLE vyr.roads (rid integer, name text, kwx_from_date timestamp, kwx_to_date timestamp, "
      "kwx_archive_oid serial)",
      "CREATE SEQUENCE vyr.roads_ids START 100",
      "CREATE FUNCTION next_rowid(o text, t text) RETURNS integer AS "
      "'SELECT nextval(''vyr.roads_ids'')::integer' LANGUAGE sql",
  };
  for (const char* sql : setup) ASSERT_EQ(db_->value(sql), "") << sql;
  DB_REGINFO reg{};
  reg.registration_id = 9;
  std::copy_n(u"vyr", 4, reg.owner);
  std::copy_n(u"roads", 6, reg.table_name);
  std::copy_n(u"rid", 4, reg.rowid_column);
  std::copy_n(u"roads_cur", 10, reg.imv_view_name);
  std::vector<DB_COLUMN_DEF> cols(5);
  const char16_t* names[] = {u"rid", u"name", u"kwx_from_date", u"kwx_to_date", u"kwx_archive_oid"};
  for (size_t i = 0; i < cols.size(); ++i) std::copy_n(names[i], U(names[i]).size() + 1, cols[i].name);
  VYRWCHAR* view = nullptr;
  VYRWCHAR* fn = nullptr;
  ASSERT_EQ(S_make_nv_archive_view_sql(inst_.get(), &reg, cols.data(), 5, &view), 0);
  ASSERT_EQ(S_make_nv_archive_trigger_function_sql(inst_.get(), &reg, cols.data(), 5, &fn), 0);
  ASSERT_EQ(db_->value(N(view)), "");
  ASSERT_EQ(db_->value(N(fn)), "");
  std::free(view);
  std::free(fn);
  ASSERT_EQ(db_->value("CREATE TRIGGER roads_cur_t INSTEAD OF INSERT OR UPDATE OR DELETE ON vyr.roads_cur "
                       "FOR EACH ROW EXECUTE PROCEDURE nvv_update_9()"),
            "");
  // The same edits under both date styles: the open end must be understood either way.
  for (const char* style : {"ISO, MDY", "ISO, DMY"}) {
    SCOPED_TRACE(style);
    ASSERT_EQ(db_->value(std::string("SET DateStyle = '") + style + "'"), "");
    ASSERT_EQ(db_->value("TRUNCATE vyr.roads"), "");
    const char* edits[] = {
        "INSERT INTO vyr.roads_cur (rid, name) VALUES (1, 'main')",
        "INSERT INTO vyr.roads_cur (name) VALUES ('side')",
        "UPDATE vyr.roads_cur SET name = 'high' WHERE rid = 1",
        "DELETE FROM vyr.roads_cur WHERE name = 'side'",
    };
    for (const char* e : edits) ASSERT_EQ(db_->value(e), "") << e;
    EXPECT_EQ(db_->all_rows("SELECT rid, name FROM vyr.roads_cur ORDER BY rid"), "1|high\n");
    // Every version of the history: the open one, the closed update, the closed delete.
    EXPECT_EQ(db_->all_rows("SELECT rid >= 100, name, kwx_to_date = '9999-12-31 23:59:59' FROM vyr.roads "
                            "ORDER BY name"),
              "f|high|t\nf|main|f\nt|side|f\n");
  }
}

}  // namespace
