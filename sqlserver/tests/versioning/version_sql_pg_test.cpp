// SQL Server's versioned-read and difference texts checked by the rows they select: the
// shared model's state trees (vyr/testing/version_tree_model.h) are built on the
// PostgreSQL test bed and every text runs there (it is ANSI SQL, three-part names and
// all), next to the T-SQL grammar's reading of the same text and the lineage-use count
// the binder relies on.
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../mss_scripted.h"
#include "../pg_model_bed.h"
#include "connection/mss_instance.h"
#include "pq.h"
#include "stream/mss_grid_search.h"
#include "stream/mss_query_info.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/lineage_list.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/testing/version_tree_model.h"

namespace {

using U = std::u16string;
namespace pgt = vyr::pg::testing;

// Builds the model's state trees in PostgreSQL, has the SQL Server generator write the read or
// difference text for a state, runs it and compares the selected rows with the model's. An
// ancestor list is encoded into a state, turned into lineage text, placed in a DB_STATE_SELECT and
// generated into a derived table. The result is flattened to sorted "rowid:state" entries, so one
// string comparison catches missing, extra and repeated rows. The tree has to be built before any
// generated text runs, and the encoded lists stay alive until teardown.
class MssVersionSqlOnPostgres : public msstest::PgModelBed {
 protected:
  // The encoded lists are freed here because copies of a DB_STATE_INFO share the same list pointer
  // and none of them owns it.
  void TearDown() override {
    for (uint8_t* l : lists_) std::free(l);
    PgModelBed::TearDown();
  }

  // An empty first value counts as success, so setup statements must return no rows. A failed
  // assertion leaves this function only; the calling test goes on.
  void build(const std::vector<const char*>& setup) {
    for (const char* sql : setup) ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
  }

  // Ancestors go in as plain ids and come out as an encoded list allocated by db_lineage_encode.
  // The returned struct is valid until TearDown frees that list.
  DB_STATE_INFO state(int64_t id, int64_t lineage, const std::vector<int64_t>& ancestors) {
    DB_STATE_INFO s{};
    s.state_id = id;
    s.lineage_name = lineage;
    s.lineage_count = int32_t(ancestors.size());
    vyr::common::db_lineage_encode(ancestors.data(), s.lineage_count, &s.lineage_list);
    lists_.push_back(s.lineage_list);
    return s;
  }

  // Gives the lineage as literal text: the argument after &t is 0 here, while the read test passes
  // 1 to get the form with markers. The allocated text is copied and freed, and a null text
  // becomes an empty string.
  U lineage_of(const DB_STATE_INFO& s) {
    VYRWCHAR* t = nullptr;
    EXPECT_EQ(DB_state_lineage_string(inst_.get(), &s, nullptr, 0, &t, 0, 0, 0), 0);
    U out = t ? U(t) : U();
    std::free(t);
    return out;
  }

  // The rows "rowid:state" of the derived table, sorted; the statement is kept for the
  // grammar.
  std::string rows(const U& derived, const char* rowid) {
    const std::string sql = "SELECT " + std::string(rowid) + " || ':' || vyr_state_id FROM " + msstest::N(derived.c_str()) +
                            " ORDER BY " + rowid + ", vyr_state_id";
    statements_ += "SELECT * FROM " + msstest::N(derived.c_str()) + "\n";
    return first_column(sql);
  }

  // The same with the lineage bound: each "?" numbered for PostgreSQL, each pair of
  // markers given the lineage name and the state id, as the binder gives them.
  std::string bound_rows(const U& derived, const char* rowid, int64_t uses, int64_t lineage_name, int64_t state) {
    // The statement is built as in rows() but not added to statements_, which receives the literal
    // form only.
    std::string sql = "SELECT " + std::string(rowid) + " || ':' || vyr_state_id FROM " + msstest::N(derived.c_str()) +
                      " ORDER BY " + rowid + ", vyr_state_id";
    std::string numbered;
    int markers = 0;
    // PostgreSQL wants numbered parameters, so "a = ? AND b = ?" becomes "a = $1 AND b = $2".
    // Every question mark is replaced, even inside quotes, so the text may not contain one as
    // data.
    for (char c : sql) numbered += c == '?' ? "$" + std::to_string(++markers) : std::string(1, c);
    // A marker count that differs from the generator's own count is returned as text, which then
    // fails the caller's row comparison and shows both numbers.
    if (markers != uses) return "markers " + std::to_string(markers) + " for " + std::to_string(uses) + " uses";
    std::vector<std::string> values;
    // Even positions take the lineage name and odd ones the state id. With six uses, $1, $3 and $5
    // are the name and $2, $4 and $6 the state.
    for (int i = 0; i < markers; ++i) values.push_back(std::to_string(i % 2 ? state : lineage_name));
    std::vector<const char*> ptrs;
    // Pointers are taken only once values is complete, since growing the vector could move the
    // strings and leave earlier pointers dangling.
    for (const std::string& v : values) ptrs.push_back(v.c_str());
    PGresult* r = PQexecParams(conn_, numbered.c_str(), markers, nullptr, ptrs.data(), nullptr, nullptr, 0);
    std::string out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      // The error and the numbered statement take the place of the rows, so a rejected text shows
      // up in the failed comparison.
      out = std::string("error: ") + PQresultErrorMessage(r) + numbered;
    } else {
      for (int i = 0; i < PQntuples(r); ++i) out += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
    }
    PQclear(r);
    return out;
  }

  // PostgreSQL accepts a three-part name only when the first part is the connected database, hence
  // db_name_.
  std::string table(const char* name) { return db_name_ + ".vyr." + name; }

  std::vector<uint8_t*> lists_;
};

// Owns the strings behind a DB_STATE_SELECT_TABLE: t.columns points into ptrs, and ptrs points
// into columns. An Entry must therefore outlive every select that uses its t, and a copied Entry
// would still point into the original.
struct Entry {
  std::vector<U> columns;
  std::vector<const VYRWCHAR*> ptrs;
  DB_STATE_SELECT_TABLE t{};
  Entry(int32_t registration, const char16_t* rowid, std::vector<U> cols) : columns(std::move(cols)) {
    for (const U& c : columns) ptrs.push_back(c.c_str());
    t.registration_id = registration;
    // Two characters are copied, the letter and its terminator; the row id copy below adds one to
    // the length for the same reason.
    std::copy_n(u"v", 2, t.alias);
    std::copy(rowid, rowid + std::char_traits<char16_t>::length(rowid) + 1, t.rowid_column);
    t.column_count = int16_t(ptrs.size());
    t.columns = ptrs.data();
  }
};

// Returns the derived table as a string and frees the generator's buffer. The return code goes out
// through rc, so the caller can assert on it; a null text gives an empty string.
U generate(DB_INSTANCE* inst, const DB_STATE_SELECT& ss, const std::string& table, int64_t* uses, int* rc) {
  VYRWCHAR* text = nullptr;
  const U name = msstest::W(table);
  *rc = vyr::sqlserver::db_state_select_generate_sql(inst, nullptr, &ss, name.c_str(), 0, 0, false, nullptr, &text,
                                                     uses);
  U out = text ? U(text) : U();
  std::free(text);
  return out;
}

TEST_F(MssVersionSqlOnPostgres, EveryStateSeesItsOwnRows) {
  build(vyr::testing::read_tree_setup());
  Entry entry(7, u"pid", {u"pid", u"name", u"VYR_STATE_ID"});
  // Both filter kinds are held to the same expected rows for each state.
  for (int32_t kind : {2, 4}) {
    for (const auto& v : vyr::testing::read_tree_views()) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " state " + std::to_string(v.state));
      const DB_STATE_INFO s = state(v.state, v.lineage_name, v.ancestors);
      // The select keeps only a pointer to this text, so L has to live until generate has run.
      const U L = lineage_of(s);
      DB_STATE_SELECT ss{};
      ss.filter_type = kind;
      ss.table_count = 1;
      ss.tables = &entry.t;
      ss.state_id = v.state;
      ss.lineage_name = v.lineage_name;
      ss.lineage_text = L.c_str();
      int64_t uses = -1;
      int rc = -1;
      const U view = generate(inst_.get(), ss, table("parcels"), &uses, &rc);
      ASSERT_EQ(rc, 0);
      // The count is six with literal lineage text too, so it reports places where the lineage is
      // used, not markers present.
      EXPECT_EQ(uses, 6);
      EXPECT_EQ(rows(view, "pid"), v.rows);
      VYRWCHAR* bound = nullptr;
      // The same view is generated again with markers in place of the literal lineage, and both
      // forms must select identical rows.
      ASSERT_EQ(DB_state_lineage_string(inst_.get(), &s, nullptr, 0, &bound, 1, 0, 0), 0);
      ss.lineage_text = bound;
      const U bound_view = generate(inst_.get(), ss, table("parcels"), &uses, &rc);
      // The text may go only after generate has read it; ss still holds the old pointer but is
      // rebuilt in the next pass.
      std::free(bound);
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(bound_rows(bound_view, "pid", uses, v.lineage_name, v.state), v.rows);
    }
  }
}

// The rows of a view that a keyset keeps: "rowid:state" entries whose row id is listed.
std::string kept(const std::string& rows, const std::vector<int>& keys) {
  // Splits on spaces and reads the id before the colon: "3:5 4:2" with key 3 keeps "3:5". A key
  // listed twice would repeat its entry, so the key lists hold each id once.
  std::istringstream in(rows);
  std::string out, entry;
  while (in >> entry) {
    const int id = std::stoi(entry.substr(0, entry.find(':')));
    for (int k : keys)
      if (k == id) out += (out.empty() ? "" : " ") + entry;
  }
  return out;
}

// A keyset on the versioned table restricts both branches of the state's read: each
// state sees exactly its rows whose id the keyset lists, once each though the keyset
// lists an id twice, and the keyset id is bound at both markers.
TEST_F(MssVersionSqlOnPostgres, KeysetKeepsTheStatesRowsItLists) {
  build(vyr::testing::read_tree_setup());
  build({"CREATE TABLE vyr.keyset_t (keyset_id integer, lvalue integer)",
         "INSERT INTO vyr.keyset_t VALUES (1,1),(1,3),(1,10),(1,12),(1,3),(2,2),(2,5),(2,11),(3,99)"});
  inst_->keyset_table = u"vyr.keyset_t";
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{u"vyr", "1_1"};
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst_.get(), &caller, &options), 0);
  stream->query_info = new vyr::sqlserver::MssQueryInfo();
  vyr::sqlserver::MssQueryInfo& info = *stream->query_info;
  info.keyset.active = true;
  info.keyset.value_column = u"lvalue";
  info.keyset.table = msstest::W(table("parcels"));
  info.keyset.column = u"pid";
  Entry entry(7, u"pid", {u"pid", u"name", u"VYR_STATE_ID"});
  // The ids expected for each keyset in the table above. Keyset 1 names 3 once although the table
  // holds it twice, and keyset 3 expects nothing because its only value, 99, matches no row.
  const std::vector<std::pair<int, std::vector<int>>> keysets = {{1, {1, 3, 10, 12}}, {2, {2, 5, 11}}, {3, {}}};
  for (const auto& v : vyr::testing::read_tree_views()) {
    const DB_STATE_INFO st = state(v.state, v.lineage_name, v.ancestors);
    const U L = lineage_of(st);
    DB_STATE_SELECT ss{};
    ss.filter_type = 2;
    ss.table_count = 1;
    ss.tables = &entry.t;
    ss.state_id = v.state;
    ss.lineage_name = v.lineage_name;
    ss.lineage_text = L.c_str();
    for (const auto& [id, keys] : keysets) {
      SCOPED_TRACE("state " + std::to_string(v.state) + " keyset " + std::to_string(id));
      for (int32_t index : {0, 1}) {
        // The keyset applies to its own table's read only.
        info.keyset_table_index = index;
        // Cleared before each call so that the count checked below, two or zero, comes from this
        // call alone.
        info.keyset_param_count = 0;
        VYRWCHAR* text = nullptr;
        int64_t uses = 0;
        const U name = msstest::W(table("parcels"));
        ss.table_count = 2;
        Entry other(7, u"pid", {u"pid", u"name", u"VYR_STATE_ID"});
        // A second table entry makes index 1 a real position in the select. The copies of t still
        // point into entry and other, which both outlive the call.
        DB_STATE_SELECT_TABLE two[2] = {entry.t, other.t};
        ss.tables = two;
        ASSERT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst_.get(), stream, &ss, name.c_str(), 0, 0, false,
                                                               nullptr, &text, &uses),
                  0);
        const U view = text ? U(text) : U();
        std::free(text);
        // The select goes back to the single entry because the two-element array ends with this
        // pass.
        ss.table_count = 1;
        ss.tables = &entry.t;
        EXPECT_EQ(uses, 6);
        // The keyset is tied to the other table here, so the read must carry no keyset marker and
        // return the state's full rows.
        if (index == 1) {
          EXPECT_EQ(info.keyset_param_count, 0);
          EXPECT_EQ(rows(view, "pid"), v.rows);
          continue;
        }
        EXPECT_EQ(info.keyset_param_count, 2);
        std::string sql = "SELECT pid || ':' || vyr_state_id FROM " + msstest::N(view.c_str()) +
                          " ORDER BY pid, vyr_state_id";
        statements_ += "SELECT * FROM " + msstest::N(view.c_str()) + "\n";
        std::string numbered;
        int markers = 0;
        for (char c : sql) numbered += c == '?' ? "$" + std::to_string(++markers) : std::string(1, c);
        // One marker for each of the two branches, and both receive the same keyset id.
        ASSERT_EQ(markers, 2);
        const std::string value = std::to_string(id);
        const char* values[] = {value.c_str(), value.c_str()};
        PGresult* r = PQexecParams(conn_, numbered.c_str(), 2, nullptr, values, nullptr, nullptr, 0);
        std::string got;
        if (PQresultStatus(r) != PGRES_TUPLES_OK) got = std::string("error: ") + PQresultErrorMessage(r);
        // The status is tested again in the loop condition so that an error message already in got
        // is left as it is.
        for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
          got += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
        PQclear(r);
        EXPECT_EQ(got, kept(v.rows, keys));
      }
    }
  }
  // DB_stream_free leaves the struct itself allocated, so it is freed separately afterwards.
  DB_stream_free(stream);
  std::free(stream);
}

// The table that carries the spatial filter reads, in both branches, only the row
// versions whose feature the grid index lists in the filter envelope's cells (or among
// the overflow rows) with an envelope that meets the filter's, each once, and carries
// the candidate's id and envelope.
TEST_F(MssVersionSqlOnPostgres, GridIndexKeepsTheStatesRowsInTheEnvelope) {
  // The index rows are placed by f % 200. A version of row 3 written in state 5 has feature 305,
  // and 305 % 200 = 105 puts it in cell 0 with envelope 10 to 20. Row 4 in the same state has 405,
  // which leaves 5, so it goes to cell 7 with envelope 700 to 720. This holds while state ids stay
  // below 100.
  build(vyr::testing::read_tree_setup());
  // Feature ids: 100 times the row id for base rows, plus the writing state for versions.
  // Odd rows lie in the filter's cells, 5 as an overflow row; even rows far away; row 3
  // is listed in two cells.
  build({"ALTER TABLE vyr.parcels ADD shape bigint", "UPDATE vyr.parcels SET shape = pid * 100",
         "ALTER TABLE vyr.a7 ADD shape bigint", "UPDATE vyr.a7 SET shape = pid * 100 + vyr_state_id",
         "CREATE TABLE vyr.s7 (gx integer, gy integer, eminx bigint, eminy bigint, emaxx bigint, emaxy bigint, "
         "sp_fid bigint)",
         "INSERT INTO vyr.s7 SELECT CASE WHEN f % 200 >= 100 THEN 0 ELSE 7 END, CASE WHEN f % 200 >= 100 THEN 0 ELSE 7 "
         "END, CASE WHEN f % 200 >= 100 THEN 10 ELSE 700 END, CASE WHEN f % 200 >= 100 THEN 10 ELSE 700 END, "
         "CASE WHEN f % 200 >= 100 THEN 20 ELSE 720 END, CASE WHEN f % 200 >= 100 THEN 20 ELSE 720 END, f FROM "
         "(SELECT shape FROM vyr.parcels UNION ALL SELECT shape FROM vyr.a7) x(f) WHERE f / 100 <> 5",
         "INSERT INTO vyr.s7 SELECT 1, 0, 10, 10, 20, 20, f FROM (SELECT shape FROM vyr.parcels UNION ALL SELECT "
         "shape FROM vyr.a7) x(f) WHERE f / 100 = 3",
         "INSERT INTO vyr.s7 SELECT -1, -1, 0, 0, 900, 900, f FROM (SELECT shape FROM vyr.parcels UNION ALL SELECT "
         "shape FROM vyr.a7) x(f) WHERE f / 100 = 5"});
  QO_LAYER layer{};
  layer.layer_id = 7;
  const U db = msstest::W(db_name_);
  vyr::core::wcopy(layer.database_name, QO_LAYER_NAME_LEN, db.c_str());
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"vyr");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"parcels");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"shape");
  vyr::sqlserver::MssSpatialFilterInfo spatial;
  spatial.layer = &layer;
  spatial.extent_mode = 3;
  // Cells are 100 wide, so an envelope from 0 to 250 spans cells 0 to 2 on each axis. Both cells
  // that list row 3 are inside and cell 7 is outside.
  const int64_t grid[3] = {100, 0, 0};
  const int64_t envelope[4] = {0, 0, 250, 250};
  const std::vector<int64_t> cell_values = vyr::sqlserver::db_grid_search_values(grid, envelope);
  ASSERT_EQ(cell_values.size(), 12u);
  Entry entry(7, u"pid", {u"pid", u"name", u"VYR_STATE_ID"});
  for (const auto& v : vyr::testing::read_tree_views()) {
    SCOPED_TRACE("state " + std::to_string(v.state));
    const DB_STATE_INFO st = state(v.state, v.lineage_name, v.ancestors);
    const U L = lineage_of(st);
    DB_STATE_SELECT ss{};
    ss.filter_type = 2;
    ss.table_count = 1;
    ss.tables = &entry.t;
    ss.state_id = v.state;
    ss.lineage_name = v.lineage_name;
    ss.lineage_text = L.c_str();
    VYRWCHAR* text = nullptr;
    int64_t uses = 0;
    // Starts at -1 so that a generator that never sets the count cannot pass the check.
    int32_t markers = -1;
    const U name = msstest::W(table("parcels"));
    ASSERT_EQ(vyr::sqlserver::db_state_select_generate_sql(inst_.get(), nullptr, &ss, name.c_str(), 0, 0, false,
                                                           nullptr, &text, &uses, &spatial, &markers),
              0);
    const U view = text ? U(text) : U();
    std::free(text);
    EXPECT_EQ(uses, 6);
    ASSERT_EQ(markers, 24) << "one search per branch";
    const std::string sql = "SELECT pid || ':' || vyr_state_id || ':' || sp_fid || ':' || eminx || ':' || emaxy FROM " +
                            msstest::N(view.c_str()) + " ORDER BY pid, vyr_state_id";
    statements_ += "SELECT * FROM " + msstest::N(view.c_str()) + "\n";
    std::string numbered;
    int count = 0;
    for (char c : sql) numbered += c == '?' ? "$" + std::to_string(++count) : std::string(1, c);
    ASSERT_EQ(count, 24);
    std::vector<std::string> values;
    // Each branch has its own copy of the search, so the twelve values are supplied twice, whole
    // and in the same order.
    for (int branch = 0; branch < 2; ++branch)
      for (int64_t x : cell_values) values.push_back(std::to_string(x));
    std::vector<const char*> ptrs;
    for (const std::string& x : values) ptrs.push_back(x.c_str());
    PGresult* r = PQexecParams(conn_, numbered.c_str(), count, nullptr, ptrs.data(), nullptr, nullptr, 0);
    std::string got;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) got = std::string("error: ") + PQresultErrorMessage(r) + numbered;
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
      got += (i ? " " : "") + std::string(PQgetvalue(r, i, 0));
    PQclear(r);
    // The model's rows of the state whose row id is odd, with the candidate's columns.
    std::string want;
    // The expected text is derived from the model's rows: an entry "3:5" becomes "3:5:305:10:20".
    // Row 3 sits in two cells, so a join that failed to remove duplicates would show it twice.
    std::istringstream in(v.rows);
    for (std::string e; in >> e;) {
      const int id = std::stoi(e.substr(0, e.find(':')));
      const int64_t state_id = std::stoll(e.substr(e.find(':') + 1));
      if (id % 2 == 0) continue;
      // Matches the ids written in the setup. Base rows carry state 0, so for them the sum is just
      // 100 times the row id.
      const int64_t fid = int64_t(id) * 100 + state_id;
      // Row 5 is indexed only as an overflow row with envelope 0 to 900, so its candidate columns
      // differ from the 10 and 20 of the other odd rows.
      want += (want.empty() ? "" : " ") + e + ":" + std::to_string(fid) + (id == 5 ? ":0:900" : ":10:20");
    }
    EXPECT_EQ(got, want);
  }
}

TEST_F(MssVersionSqlOnPostgres, EveryDifferenceKindSelectsTheRowsThatChangedThatWay) {
  build(vyr::testing::difference_tree_setup());
  std::vector<DB_STATE_INFO> states;
  for (const auto& st : vyr::testing::difference_tree_states())
    states.push_back(state(st.id, st.lineage_name, st.ancestors));
  // Returns a reference into states, which is complete by now and must not grow while the
  // references are in use. An id that is not found yields the first state.
  auto by_id = [&](int64_t id) -> const DB_STATE_INFO& {
    for (const DB_STATE_INFO& s : states)
      if (s.state_id == id) return s;
    return states.front();
  };
  Entry entry(8, u"lid", {u"lid", u"name", u"VYR_STATE_ID"});
  for (const auto& c : vyr::testing::difference_tree_cases()) {
    SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(c.kind) + ", state " + std::to_string(c.a) +
                 " against " + std::to_string(c.b));
    const DB_STATE_INFO &a = by_id(c.a), &b = by_id(c.b);
    VYRWCHAR *xs = nullptr, *xd = nullptr, *past = nullptr;
    int64_t common = 0;
    // The order of the two states decides whose lineage is reduced: a against b gives the
    // source-only list, and the swapped call gives the difference-only list. A null text means
    // there is nothing to list.
    ASSERT_EQ(DB_state_sublineage_string(inst_.get(), &a, &b, nullptr, 8, &common, &xs, 0, 0), 0);
    ASSERT_EQ(DB_state_sublineage_string(inst_.get(), &b, &a, nullptr, 8, &common, &xd, 0, 0), 0);
    ASSERT_EQ(DB_state_past_sublineage_string(inst_.get(), &a, &b, nullptr, 8, &common, &past), 0);
    int32_t kind = c.kind;
    // A kind whose list is null is switched to 17 before generating. Kinds 8 to 16 depend on the
    // source-only list, 6, 7, 9 and 10 on the difference-only list, and 14 also on the past list.
    // Kind 9 therefore needs two lists, and once it has become 17 the later tests no longer match.
    if (!xs && kind >= 8 && kind <= 16) kind = 17;
    if (!xd && (kind == 6 || kind == 7 || kind == 9 || kind == 10)) kind = 17;
    if (!past && kind == 14) kind = 17;
    // Both full lineages are held as locals because the select stores only pointers to them.
    const U ls = lineage_of(a), ld = lineage_of(b);
    DB_STATE_SELECT ss{};
    ss.filter_type = kind;
    ss.table_count = 1;
    ss.tables = &entry.t;
    ss.state_id = a.state_id;
    ss.lineage_name = a.lineage_name;
    ss.lineage_text = ls.c_str();
    ss.difference_state_id = b.state_id;
    ss.difference_lineage_name = b.lineage_name;
    ss.difference_lineage_text = ld.c_str();
    ss.source_only_text = xs;
    ss.difference_only_text = xd;
    ss.past_text = past;
    int64_t uses = -1;
    int rc = -1;
    const U view = generate(inst_.get(), ss, table("lots"), &uses, &rc);
    // These texts are released through the library's own function, after generate has used them
    // and before the assertion, so a failed case does not leak them.
    for (VYRWCHAR* t : {xs, xd, past}) DB_state_list_string_free(inst_.get(), t);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(rows(view, "lid"), c.rows);
  }
}

}  // namespace
