// Texts of versioned reads that are fixed word for word: lineage texts and subqueries,
// marker counts of the filter kinds, the predefined queries, the multiversioned and
// archive views. Their results on a real server are checked in version_read_pg_test.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/pg_db_stream.h"
#include "connection/pg_text.h"
#include "tables/pg_table_util.h"
#include "versioning/pg_query_sql.h"
#include "versioning/pg_version_sql.h"
#include "versioning/pg_versioning_util.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

using namespace vyr::pg;

namespace {

using U = std::u16string;

// A null pointer prints as a visible word, so expectations can tell it from an empty text.
std::string N(const VYRWCHAR* t) { return t ? vyr::core::narrow(t) : std::string("<null>"); }

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& s, const std::string& w) {
  size_t n = 0;
  for (size_t at = s.find(w); at != std::string::npos; at = s.find(w, at + 1)) ++n;
  return n;
}

// Needs no server: the generators under test work on a bare instance. The fixture also owns the
// encoded lineage lists that its states point to.
class VersionSql : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable belongs to the whole process and one test below sets it without clearing it, so
    // each test starts by removing it. Otherwise line breaks could enter the exact texts compared
    // here.
    unsetenv("VYRPRETTYSQL");
    inst_ = std::make_unique<DB_INSTANCE>();
  }
  // A state on lineage 4 whose ancestors are 0, 1 and 3.
  DB_STATE_INFO state(int64_t id, std::vector<int64_t> lineage) {
    DB_STATE_INFO s{};
    s.state_id = id;
    s.lineage_name = 4;
    s.lineage_count = int32_t(lineage.size());
    // An empty lineage is not encoded, so such a state carries a null list and a count of 0.
    if (!lineage.empty()) db_lineage_encode(lineage.data(), s.lineage_count, &s.lineage_list);
    // The returned state shares this pointer with the fixture, so a test must not free it. Null
    // entries are harmless, since free ignores them.
    lists_.push_back(s.lineage_list);
    return s;
  }
  void TearDown() override {
    for (uint8_t* l : lists_) std::free(l);
  }
  std::unique_ptr<DB_INSTANCE> inst_;
  std::vector<uint8_t*> lists_;
};

TEST_F(VersionSql, LineageStringBoundAndInline) {
  DB_STATE_INFO s = state(7, {0, 1, 3});
  VYRWCHAR* text = nullptr;
  // The first argument after the output pointer chooses the form: 1 writes markers, 0 writes the
  // state's values into the text.
  ASSERT_EQ(DB_state_lineage_string(inst_.get(), &s, nullptr, 0, &text, 1, 0, 0), 0);
  // Two blanks between the last AND and the state condition, as the pieces are joined.
  EXPECT_EQ(N(text),
            "SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name = $1 AND  l.lineage_id <= $2");
  std::free(text);
  // The name is written with its sign, so a negative one must come out as -9 in the inline form.
  s.lineage_name = -9;
  ASSERT_EQ(DB_state_lineage_string(inst_.get(), &s, nullptr, 0, &text, 0, 0, 0), 0);
  EXPECT_EQ(N(text), "SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name = -9 AND  l.lineage_id <= 7");
  std::free(text);
  EXPECT_EQ(DB_state_lineage_string(inst_.get(), &s, nullptr, 0, nullptr, 0, 0, 0), QO_INVALID_POINTER);
}

// Leading blanks go first, then the keyword in any letter case, but only if a blank directly
// follows it. When nothing remains the result is null, so "where" with trailing blanks gives null
// while a bare "where" is kept as ordinary text.
TEST_F(VersionSql, SkipWhereKeyword) {
  struct {
    const char16_t* in;
    const char* out;
  } cases[] = {
      {u"", "<null>"},
      {u" \t ", "<null>"},
      {u"where   ", "<null>"},
      {u"  WHERE a = 1", "a = 1"},
      {u"wHeRe \t b > 2", "b > 2"},
      {u"where\ta = 1", "where\ta = 1"},  // a tab is no keyword end
      {u"where", "where"},
      {u"wherever = 1", "wherever = 1"},
      {u"  x = 1", "x = 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(N(db_skip_where_keyword(c.in)), c.out) << N(c.in);
  EXPECT_EQ(db_skip_where_keyword(nullptr), nullptr);
}

TEST_F(VersionSql, LineageSubqueriesCarryTheirValues) {
  DB_STATE_INFO s = state(7, {0, 1, 3});
  const std::string head = "SELECT l.lineage_id FROM vyr.vyr_state_lineages l ";
  DB_LINEAGE_SUBQUERY r{};
  // The call fills in the text and the ids but must leave this field as the caller set it.
  r.identifier = 99;
  ASSERT_EQ(DB_state_lineage_subquery(inst_.get(), &s, &r), 0);
  EXPECT_EQ(N(r.text), head + "WHERE l.lineage_name = $1 AND l.lineage_id <= $2");
  // The upper bound is the id of the state itself, 7, although its lineage list stops at 3.
  EXPECT_EQ(r.high_id, 7);
  EXPECT_EQ(r.lineage_name, 4);
  EXPECT_EQ(r.identifier, 99);
  std::free(r.text);

  // Clearing the struct drops the text pointer, so each text has to be freed before the struct is
  // reused.
  r = {};
  // This form includes the start state, with >=, while the sublineage form below leaves it out,
  // with >.
  ASSERT_EQ(DB_state_partial_lineage_subquery(inst_.get(), &s, 1, &r), 0);
  EXPECT_EQ(N(r.text), head + "WHERE l.lineage_name = $1 AND l.lineage_id <= $2 AND l.lineage_id >= $3");
  EXPECT_EQ(r.low_id, 1);
  EXPECT_EQ(r.high_id, 7);
  std::free(r.text);

  r = {};
  // Only the sublineage form is shown to depend on this flag: with 0 it writes the values inline,
  // whereas the calls above produced markers with the flag at 0.
  r.bind = 1;
  ASSERT_EQ(DB_state_partial_sublineage_subquery(inst_.get(), &s, 3, &r), 0);
  EXPECT_EQ(N(r.text), head + "WHERE l.lineage_name = $1 AND l.lineage_id <= $2 AND l.lineage_id > $3");
  std::free(r.text);
  r = {};
  ASSERT_EQ(DB_state_partial_sublineage_subquery(inst_.get(), &s, 3, &r), 0);
  EXPECT_EQ(N(r.text), head + "WHERE l.lineage_name = 4 AND l.lineage_id <= 7 AND l.lineage_id > 3");
  // The ids are reported for the inline text as well, so a caller can read them in either form.
  EXPECT_EQ(r.low_id, 3);
  EXPECT_EQ(r.high_id, 7);
  EXPECT_EQ(r.lineage_name, 4);
  std::free(r.text);

  int64_t ids[] = {5};
  r = {};
  // A list of one id uses it as both bounds, so the range holds just 5.
  ASSERT_EQ(DB_state_list_subquery(inst_.get(), ids, 1, 12, &r), 0);
  EXPECT_EQ(N(r.text), head + "WHERE l.lineage_name = $1 AND l.lineage_id <= $2 AND l.lineage_id >= $3");
  EXPECT_EQ(r.low_id, 5);
  EXPECT_EQ(r.high_id, 5);
  EXPECT_EQ(r.lineage_name, 12);
  std::free(r.text);
  int64_t many[] = {2, 6, 9};
  r = {};
  // Only the ends of the list, 2 and 9, reach the result. The 6 in between is covered by the range
  // and not named.
  ASSERT_EQ(DB_state_list_subquery(inst_.get(), many, 3, 12, &r), 0);
  EXPECT_EQ(r.low_id, 2);
  EXPECT_EQ(r.high_id, 9);
  std::free(r.text);
  // An empty list has no ends to form a range from and is refused.
  EXPECT_EQ(DB_state_list_subquery(inst_.get(), many, 0, 12, &r), QO_INVALID_POINTER);
}

// The start is looked up in the encoded list, not compared with the state's id. Start 7 is
// therefore refused for state 7 with the list 0, 1, 3 and accepted once 7 is in the list.
TEST_F(VersionSql, PartialSubqueriesRefuseAStartOffTheLineage) {
  struct {
    std::vector<int64_t> lineage;
    int64_t start;
    int rc;
  } cases[] = {
      {{0, 1, 3}, 2, QO_STATE_NOT_IN_LINEAGE},
      {{}, 0, QO_STATE_NOT_IN_LINEAGE},         // empty lineage list
      {{0, 1, 3}, 7, QO_STATE_NOT_IN_LINEAGE},  // the state itself is not in its list
      {{0, 1, 3, 7}, 7, 0},
      {{0, 1, 3}, 0, 0},
  };
  for (const auto& c : cases) {
    DB_STATE_INFO s = state(7, c.lineage);
    // Both forms must give the same answer for a start, although one includes it in its range and
    // the other does not.
    for (bool sub : {false, true}) {
      DB_LINEAGE_SUBQUERY r{};
      // Any non-null address will do here; it is never read as text.
      r.text = reinterpret_cast<VYRWCHAR*>(&r);  // must be cleared on refusal
      int rc = sub ? DB_state_partial_sublineage_subquery(inst_.get(), &s, c.start, &r)
                   : DB_state_partial_lineage_subquery(inst_.get(), &s, c.start, &r);
      EXPECT_EQ(rc, c.rc) << c.start << " sub " << sub;
      // Only a successful call hands over a text to free.
      if (rc == 0)
        std::free(r.text);
      else
        EXPECT_EQ(r.text, nullptr);
    }
  }
}

// A state select of one table "editor1.parcels" (registration 7, row id pid).
struct Select {
  // The pointers form a chain: ss points to table, table to column_ptrs, and those to the strings
  // in columns. A copied or moved Select would still point into the old object, so it is built and
  // used in place.
  std::vector<U> columns{u"pid", u"name", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> column_ptrs;
  DB_STATE_SELECT_TABLE table{};
  DB_STATE_SELECT ss{};
  // The lineage texts by role: L for the source state, LD for the difference state, LS and LX for
  // the parts only one side has, LP for the past. ss keeps bare pointers to them, so they live
  // here as members.
  U L, LD, LS, LX, LP;
  // The bound flag changes only L and LS. The other three texts are inline in both cases, so any
  // marker counted comes from the source side.
  explicit Select(int32_t kind, bool bound) {
    // Pointers are taken only after columns is complete, since a growing vector may move its
    // strings and leave earlier pointers dangling.
    for (const U& c : columns) column_ptrs.push_back(c.c_str());
    table.registration_id = 7;
    // The lengths passed to copy_n include the terminating zero: "v1" is copied as 3 characters.
    std::copy_n(u"v1", 3, table.alias);
    std::copy_n(u"pid", 4, table.rowid_column);
    table.column_count = int16_t(column_ptrs.size());
    table.columns = column_ptrs.data();
    U head = u"SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name = ";
    L = bound ? head + u"$1 AND  l.lineage_id <= $2" : head + u"1 AND  l.lineage_id <= 3";
    LD = head + u"4 AND  l.lineage_id <= 4";
    // This text carries three markers where L carries two, because it also has a lower bound.
    LS = bound ? head + u"$1 AND l.lineage_id <= $2 AND l.lineage_id > $3" : head + u"1 AND l.lineage_id <= 3 AND l.lineage_id > 1";
    LX = head + u"4 AND l.lineage_id <= 4 AND l.lineage_id > 1";
    LP = head + u"1 AND l.lineage_id <= 2 AND l.lineage_id > 1";
    ss.filter_type = kind;
    ss.state_id = 3;
    ss.difference_state_id = 4;
    ss.lineage_text = L.c_str();
    ss.difference_lineage_text = LD.c_str();
    ss.source_only_text = LS.c_str();
    ss.difference_only_text = LX.c_str();
    ss.past_text = LP.c_str();
    ss.table_count = 1;
    ss.tables = &table;
  }
};

// The count tells a caller how many values to bind. Kind 2 gives 6: one pair of lineage name and
// state id in the base branch and two pairs in the adds branch, with two values to a pair.
TEST_F(VersionSql, MarkerCountsPerKind) {
  // Kind, count with a bound source lineage (and bound source-only part), with inline ones.
  struct {
    int32_t kind;
    int64_t bound;
    // The label is part of the output: it stands in an SQL comment right after the first SELECT.
    const char* label;
  } cases[] = {
      {2, 6, "Wendal NORMAL_FILTER"},   {4, 6, "Wendal NORMAL_FILTER_INSERT"},
      {6, 6, "Wendal DIFF_NOCHANGE_UPDATE"}, {7, 6, "Wendal DIFF_NOCHANGE_DELETE"},
      {8, 4, "Wendal DIFF_UPDATE_NOCHANGE"}, {9, 4, "Wendal DIFF_UPDATE_UPDATE"},
      {10, 4, "Wendal DIFF_UPDATE_DELETE"},  {11, 6, "Wendal VERSION INSERT"},
      {12, 8, "Wendal DIFF_UPDATE"},         {13, 12, "Wendal DIFF_DELETE"},
      {14, 4, "Wendal DIFF_RESTORE"},        {15, 4, "Wendal DIFF_INSERT_RESTORE"},
      {17, 0, "Wendal DIFF_RETURNS_NO_ROWS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    for (bool bound : {true, false}) {
      Select sel(c.kind, bound);
      VYRWCHAR* text = nullptr;
      // Starting from -1 makes sure that an expected count of 0 was really written by the call.
      int64_t count = -1;
      ASSERT_EQ(db_state_select_generate_sql(inst_.get(), nullptr, &sel.ss, u"editor1.parcels", 0, 0, nullptr, &text,
                                             &count),
                0);
      std::string t = N(text);
      std::free(text);
      EXPECT_EQ(count, bound ? c.bound : 0) << t;
      // Searching backwards from position 0 can match only at the very start, so this checks the
      // prefix.
      EXPECT_EQ(t.rfind(std::string("(SELECT /* ") + c.label + " */ ", 0), 0u) << t;
      // The select is wrapped in parentheses and closed with the table's alias, ready to stand in
      // a FROM clause.
      EXPECT_EQ(t.substr(t.size() - 4), ") v1") << t;
    }
  }
}

// The accepted kinds have gaps, so numbers just beside and between valid ones are tried. The
// second half covers output into a buffer of the caller's own.
TEST_F(VersionSql, UnknownKindsAndFullBuffers) {
  for (int32_t kind : {0, 1, 3, 5, 16, 18}) {
    Select sel(kind, true);
    VYRWCHAR* text = nullptr;
    // A refused call must reset the count as well, so it starts from a value other than 0.
    int64_t count = 5;
    EXPECT_EQ(db_state_select_generate_sql(inst_.get(), nullptr, &sel.ss, u"editor1.parcels", 0, 0, nullptr, &text,
                                           &count),
              QO_INVALID_PARAM_VALUE)
        << kind;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(text, nullptr);
  }
  Select sel(2, true);
  VYRWCHAR small[64];
  // A size other than 0 makes the call write into the buffer p points to; the calls with size 0
  // return an allocated text that must be freed.
  VYRWCHAR* p = small;
  int64_t count = 0;
  EXPECT_EQ(db_state_select_generate_sql(inst_.get(), nullptr, &sel.ss, u"editor1.parcels", 0, 64, nullptr, &p, &count),
            QO_SQL_BUFFER_FULL);
  std::vector<VYRWCHAR> big(8192);
  p = big.data();
  ASSERT_EQ(db_state_select_generate_sql(inst_.get(), nullptr, &sel.ss, u"editor1.parcels", 0, 8192, nullptr, &p, &count),
            0);
  // The pointer has not moved, so the text lies in the caller's buffer and there is nothing to
  // free.
  EXPECT_EQ(p, big.data());
  EXPECT_EQ(count, 6);
}

TEST_F(VersionSql, StandardFilterSelectList) {
  Select sel(2, false);
  // Replacing the strings invalidates the pointers taken by the constructor, so the pointer list,
  // the count and table.columns are all rebuilt before the call.
  sel.columns = {u"pid", u"NULL", u"count(*)", u"vyr_state_id", u"shape"};
  sel.column_ptrs.clear();
  for (const U& c : sel.columns) sel.column_ptrs.push_back(c.c_str());
  sel.table.column_count = int16_t(sel.column_ptrs.size());
  sel.table.columns = sel.column_ptrs.data();
  std::copy_n(u"Bv", 3, sel.table.alias);
  PgVersionedRead rd;
  rd.geomattr = true;
  // The spatial column is given in upper case while the column list has it in lower case; the
  // geometry attribute column must still appear in both branches.
  rd.spatial_column = u"SHAPE";
  VYRWCHAR* text = nullptr;
  int64_t count = 0;
  ASSERT_EQ(db_state_select_generate_sql(inst_.get(), &rd, &sel.ss, u"editor1.parcels", 0, 0, nullptr, &text, &count), 0);
  std::string t = N(text);
  std::free(text);
  // The base branch reports state 0; the adds branch the row's own; expressions stay bare.
  EXPECT_NE(t.find("(SELECT /* Wendal NORMAL_FILTER */ b.pid,NULL,count(*),0  AS vyr_state_id,b.shape,"
                   "b.KWX_GEOMATTR_DATA FROM"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("UNION ALL SELECT a.pid,NULL,count(*),a.vyr_state_id,a.shape,a.KWX_GEOMATTR_DATA FROM"),
            std::string::npos)
      << t;
  // The adds table is named after the registration: the letter a and the number 7, in the schema
  // of the base table.
  EXPECT_NE(t.find(" editor1.a7 a  INNER JOIN vyr.vyr_state_lineages l ON a.VYR_STATE_ID = l.lineage_id "), std::string::npos)
      << t;
  EXPECT_EQ(t.substr(t.size() - 4), ") Bv");

  // Pretty-printing adds line breaks and changes nothing else.
  setenv("VYRPRETTYSQL", "1", 1);
  SQL_STRING pretty;
  db_sql_string_init(&pretty);
  pretty.pretty = 1;
  int64_t c2 = 0;
  // With a string object passed in, the text is collected there, so the output pointer may be
  // null.
  ASSERT_EQ(db_state_select_generate_sql(inst_.get(), &rd, &sel.ss, u"editor1.parcels", 0, 0, &pretty, nullptr, &c2), 0);
  std::string pt = N(pretty.text);
  db_sql_string_free(&pretty);
  // Without this check the comparison below would also pass if no line break had been added at
  // all.
  EXPECT_GT(occurrences(pt, "\n"), 10u);
  std::string joined;
  for (char ch : pt)
    if (ch != '\n') joined += ch;
  // Removing the line breaks must restore the plain text exactly, so a break may never take the
  // place of a blank.
  EXPECT_EQ(joined, t);
}

TEST_F(VersionSql, DifferenceFormsDropEmptyParts) {
  // Source state 0: one branch and no copy of the source lineage.
  for (int32_t kind : {6, 7}) {
    Select sel(kind, true);
    // State 0 has nothing of its own beyond the base, so the source-only text is null as well.
    sel.ss.state_id = 0;
    sel.ss.source_only_text = nullptr;
    VYRWCHAR* text = nullptr;
    int64_t count = 0;
    ASSERT_EQ(db_state_select_generate_sql(inst_.get(), nullptr, &sel.ss, u"editor1.parcels", 0, 0, nullptr, &text,
                                           &count),
              0);
    std::string t = N(text);
    std::free(text);
    // The source lineage text still holds markers here, so a count of 0 shows that it was not put
    // into the statement.
    EXPECT_EQ(count, 0) << kind;
    EXPECT_EQ(t.find("UNION ALL"), std::string::npos) << t;
  }
  // Without a difference-only part kinds 11 and 15 lose their extra join.
  for (int32_t kind : {11, 15}) {
    Select sel(kind, false);
    sel.ss.difference_only_text = nullptr;
    VYRWCHAR* text = nullptr;
    int64_t count = 0;
    ASSERT_EQ(db_state_select_generate_sql(inst_.get(), nullptr, &sel.ss, u"editor1.parcels", 0, 0, nullptr, &text,
                                           &count),
              0);
    std::string t = N(text);
    std::free(text);
    // Each kind names its extra join differently, so the fragment to look for depends on the kind.
    EXPECT_EQ(t.find(kind == 11 ? "asec4" : "a2 ON"), std::string::npos) << t;
  }
  // Kind 12 counts only the source-only part.
  Select sel(12, true);
  U inline_ls = sel.LX;
  // The source lineage keeps its markers and only this part becomes inline. The count still falls
  // to 0, so the lineage text adds nothing to it for this kind.
  sel.ss.source_only_text = inline_ls.c_str();
  VYRWCHAR* text = nullptr;
  int64_t count = -1;
  ASSERT_EQ(db_state_select_generate_sql(inst_.get(), nullptr, &sel.ss, u"editor1.parcels", 0, 0, nullptr, &text, &count),
            0);
  std::free(text);
  EXPECT_EQ(count, 0);
}

// Log file and keyset are joined inside both branches of the standard filter, so most pieces are
// expected twice. The column on the row side varies with the flags, and the data-id condition with
// the flags and the pool table.
TEST_F(VersionSql, LogFileAndKeysetPieces) {
  DB_LOGFILE_INFO log{};
  std::copy_n(u"editor1", 8, log.data_owner);
  std::copy_n(u"vyr_logdata_3", 14, log.data_table);
  log.data_id = 42;
  log.reginfo.registration_id = 7;
  std::copy_n(u"pid", 4, log.reginfo.rowid_column);
  std::copy_n(u"parcel_no", 10, log.column_name);
  PgKeyset ks;
  ks.active = true;
  ks.keyset_table = u"editor1.keyset_9";
  ks.keyset_column = u"lvalue";
  ks.query_column = u"editor1.parcels.pid";
  struct {
    int32_t flags, pool;
    bool bind;
    // A standalone log without a pool table has no data id to compare, even when values are bound;
    // with a pool table the condition returns.
    const char* data_id;  // the data-id condition, "" when there is none
    const char* join_column;
  } cases[] = {
      {0, 0, false, " AND LF_.logfile_data_id = 42 ", "pid"},
      {0, 0, true, " AND LF_.logfile_data_id = $1 ", "pid"},
      {DB_LOG_STANDALONE, 0, true, "", "pid"},
      {DB_LOG_STANDALONE, 2, false, " AND LF_.logfile_data_id = 42 ", "pid"},
      {DB_LOG_USER_COLUMN, 0, false, " AND LF_.logfile_data_id = 42 ", "parcel_no"},
  };
  for (const auto& c : cases) {
    log.flags = c.flags;
    log.pool_table = c.pool;
    Select sel(2, true);
    sel.ss.log = &log;
    PgVersionedRead rd;
    rd.bind_values = c.bind;
    // The read holds only a pointer to the keyset, which therefore has to outlive the call.
    rd.keyset = &ks;
    rd.keyset_table_index = 0;
    VYRWCHAR* text = nullptr;
    int64_t count = 0;
    ASSERT_EQ(db_state_select_generate_sql(inst_.get(), &rd, &sel.ss, u"editor1.parcels", 0, 0, nullptr, &text, &count),
              0);
    std::string t = N(text);
    std::free(text);
    SCOPED_TRACE(t);
    EXPECT_EQ(occurrences(t, *c.data_id ? "(SELECT DISTINCT logfile_data_id, vyr_row_id FROM editor1.vyr_logdata_3) LF_ INNER JOIN "
                                         : "(SELECT DISTINCT vyr_row_id FROM editor1.vyr_logdata_3) LF_ INNER JOIN "),
              2u);
    // The pieces keep their own numbering, so $1 appears in both keyset selects. The markers list,
    // not the number in the text, tells which value belongs where.
    EXPECT_EQ(occurrences(t, " (SELECT DISTINCT lvalue FROM editor1.keyset_9 WHERE keyset_id = $1) KS INNER JOIN "), 2u);
    EXPECT_EQ(occurrences(t, " ON KS.lvalue = b.pid "), 1u);
    // With the user column flag the log rows are matched on parcel_no instead of the registered
    // row id.
    EXPECT_EQ(occurrences(t, std::string(" ON LF_.vyr_row_id = a.") + c.join_column + " "), 1u);
    if (*c.data_id) {
      EXPECT_EQ(occurrences(t, c.data_id), 2u);
    }
    else EXPECT_EQ(occurrences(t, "logfile_data_id"), 0u);
    // Markers in text order: keyset, one lineage pair, data id; keyset, two pairs, data id.
    std::vector<int32_t> want = {PG_QP_KEYSET, PG_QP_LINEAGE_NAME, PG_QP_STATE_ID};
    bool id_marker = c.bind && *c.data_id;
    if (id_marker) want.push_back(PG_QP_LOG_DATA_ID);
    for (int32_t k : {PG_QP_KEYSET, PG_QP_LINEAGE_NAME, PG_QP_STATE_ID, PG_QP_LINEAGE_NAME, PG_QP_STATE_ID}) want.push_back(k);
    if (id_marker) want.push_back(PG_QP_LOG_DATA_ID);
    // The list has 3 entries for the base branch and 5 for the adds branch, 8 in all, or 10 when
    // both branches also bind the data id.
    EXPECT_EQ(rd.markers, want);
    // Only bound data ids are counted here, one for each branch.
    EXPECT_EQ(rd.log_params, id_marker ? 2 : 0);
    EXPECT_EQ(rd.keyset_mode, 2);
  }
}

// The view name is copied without its terminator; the zeroed struct supplies it, so the name must
// be shorter than the field.
DB_REGINFO registration(const char16_t* view) {
  DB_REGINFO r{};
  r.registration_id = 7;
  std::copy_n(u"editor1", 8, r.owner);
  std::copy_n(u"parcels", 8, r.table_name);
  std::copy_n(u"pid", 4, r.rowid_column);
  U v(view);
  std::copy(v.begin(), v.end(), r.imv_view_name);
  return r;
}

// The view carries no markers or fixed ids: it calls the session functions for lineage name and
// state, so one stored definition follows whatever state is current.
TEST_F(VersionSql, MultiversionedViewText) {
  DB_REGINFO reg = registration(u"parcels_mv");
  // NULL stays bare in both branches. The state column of a base row is written as pid minus
  // itself, which is 0 for any row that has a pid.
  const VYRWCHAR* cols[] = {u"pid", u"NULL", u"VYR_STATE_ID"};
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(S_make_imv_view_sql(inst_.get(), &reg, cols, 3, 0, &text), 0);
  EXPECT_EQ(N(text),
            "CREATE OR REPLACE VIEW editor1.parcels_mv AS SELECT b.pid,NULL,b.pid - b.pid  AS VYR_STATE_ID "
            "FROM editor1.parcels b WHERE NOT EXISTS (SELECT * FROM (SELECT VYR_DELETES_ROW_ID FROM editor1.d7 WHERE "
            "DELETED_AT IN (SELECT l.lineage_id FROM vyr.vyr_state_lineages l WHERE l.lineage_name =  "
            "vyr.VYR_current_lineage_name() AND l.lineage_id <= vyr.VYR_current_state()) AND VYR_STATE_ID = 0) d "
            "WHERE b.pid = d.VYR_DELETES_ROW_ID)  UNION ALL SELECT a.pid,NULL,a.VYR_STATE_ID  FROM editor1.a7 a,"
            "vyr.vyr_state_lineages SL WHERE NOT EXISTS (SELECT * FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM "
            "editor1.d7 WHERE DELETED_AT IN (SELECT l.lineage_id  FROM vyr.vyr_state_lineages l  WHERE "
            "l.lineage_name = vyr.VYR_current_lineage_name() AND l.lineage_id <= vyr.VYR_current_state()) AND "
            "VYR_STATE_ID > 0) d WHERE a.pid = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) AND "
            "a.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = vyr.VYR_current_lineage_name() AND "
            "SL.lineage_id <= vyr.VYR_current_state()");
  std::free(text);
  // A fixed buffer too small for the statement.
  VYRWCHAR small[100];
  VYRWCHAR* p = small;
  EXPECT_EQ(S_make_imv_view_sql(inst_.get(), &reg, cols, 3, 100, &p), QO_SQL_BUFFER_FULL);
}

TEST_F(VersionSql, ArchiveViewAndTriggerFunction) {
  DB_REGINFO reg = registration(u"parcels_cur");
  std::vector<DB_COLUMN_DEF> cols(5);
  // The mixed letter case is deliberate input: the history columns must be recognised in either
  // case, yet column lists repeat the names as given here.
  const char16_t* names[] = {u"PID", u"name", u"KWX_FROM_DATE", u"kwx_to_date", u"kwx_archive_oid"};
  for (size_t i = 0; i < cols.size(); ++i) {
    U n(names[i]);
    std::copy(n.begin(), n.end(), cols[i].name);
  }
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(S_make_nv_archive_view_sql(inst_.get(), &reg, cols.data(), 5, &text), 0);
  // The view hides the three history columns and keeps only rows whose end date is the open end,
  // so each row appears in its current version.
  EXPECT_EQ(N(text), "CREATE OR REPLACE VIEW editor1.parcels_cur AS SELECT PID,name FROM editor1.parcels WHERE "
                     "kwx_to_date = '9999-12-31 23:59:59' ");
  std::free(text);

  SQL_STRING v;
  db_sql_string_init(&v);
  ASSERT_EQ(S_add_nv_insert_values(inst_.get(), &reg, cols.data(), 5, &v), 0);
  // An insert takes its row id from l_rowid, which the trigger function fills through next_rowid.
  // The kwx_archive_oid column gets no value in any of these lists.
  EXPECT_EQ(N(v.text), "l_rowid,new.name,current_timestamp(3) AT TIME ZONE 'UTC' ,'9999-12-31 23:59:59'");
  db_sql_string_free(&v);
  ASSERT_EQ(S_add_nv_update_values(inst_.get(), &reg, cols.data(), 5, &v), 0);
  // An update keeps the row id it is given and starts the new version at curr_time. The string is
  // filled again after being freed, without a second init.
  EXPECT_EQ(N(v.text), "new.pid,new.name,curr_time ,'9999-12-31 23:59:59'");
  db_sql_string_free(&v);

  ASSERT_EQ(S_make_nv_archive_trigger_function_sql(inst_.get(), &reg, cols.data(), 5, &text), 0);
  std::string t = N(text);
  std::free(text);
  EXPECT_EQ(t.rfind("CREATE OR REPLACE FUNCTION nvv_update_7() \nRETURNS TRIGGER AS $$ \n", 0), 0u) << t;
  EXPECT_NE(t.find("Select next_rowid('editor1', 'parcels') INTO l_rowid;"), std::string::npos) << t;
  EXPECT_EQ(occurrences(t, "INSERT INTO  editor1.parcels (PID,name,KWX_FROM_DATE,kwx_to_date) VALUES ("), 2u) << t;
  // Every open-end literal is year first, whatever the server's date style.
  EXPECT_EQ(occurrences(t, "kwx_to_date = '9999-12-31 23:59:59'"), 4u) << t;
  // A version opened at this moment is not closed into an empty one: a delete drops it,
  // an update changes it in place.
  EXPECT_EQ(occurrences(t, "DELETE FROM editor1.parcels WHERE pid = old.pid AND kwx_to_date = '9999-12-31 23:59:59' "
                           "AND kwx_from_date = curr_time AND pg_xact_status("),
            1u)
      << t;
  EXPECT_EQ(occurrences(t, "AND kwx_to_date = '9999-12-31 23:59:59' AND NOT (kwx_from_date = curr_time AND "
                           "pg_xact_status("),
            1u)
      << t;
  // The closing update skips a version that this still running transaction opened at the same
  // moment. It then finds no row, and this branch overwrites that version instead of adding
  // another one.
  EXPECT_EQ(occurrences(t, "= 'in progress');\n   IF NOT FOUND "
                           "THEN\n    UPDATE editor1.parcels SET (PID,name,KWX_FROM_DATE,kwx_to_date) = ("
                           "new.pid,new.name,curr_time ,'9999-12-31 23:59:59')"),
            1u)
      << t;
  EXPECT_EQ(t.find("12.31.9999"), std::string::npos) << t;

  // Names go into DDL unquoted: anything but a plain identifier is refused.
  const char16_t* bad[] = {u"o'x", u"a b", u"x;drop"};
  for (const char16_t* b : bad) {
    U name(b);
    // Each bad name is put in turn into owner, table and view name, and all three generators must
    // refuse it wherever it stands.
    for (int which = 0; which < 3; ++which) {
      DB_REGINFO odd = registration(u"v");
      VYRWCHAR* field = which == 0 ? odd.owner : which == 1 ? odd.table_name : odd.imv_view_name;
      std::copy(name.begin(), name.end(), field);
      // The new name may be shorter than the one it replaces, so it needs its own terminator or
      // the tail of the old name would remain.
      field[name.size()] = 0;
      text = reinterpret_cast<VYRWCHAR*>(&odd);
      EXPECT_EQ(S_make_nv_archive_trigger_function_sql(inst_.get(), &odd, cols.data(), 5, &text), QO_INVALID_NAME);
      EXPECT_EQ(S_make_nv_archive_view_sql(inst_.get(), &odd, cols.data(), 5, &text), QO_INVALID_NAME);
      const VYRWCHAR* imv_cols[] = {u"pid"};
      EXPECT_EQ(S_make_imv_view_sql(inst_.get(), &odd, imv_cols, 1, 0, &text), QO_INVALID_NAME);
    }
  }
}

}  // namespace

namespace {

// The view a layer query puts in place of a versioned table: every column of the table,
// the lineage always bound, the keyset and the log file applied inside.
TEST(VersionedView, LayerQueryPlugsInTheStandardFilter) {
  // This test does not use the fixture, so it has to clear the variable itself.
  unsetenv("VYRPRETTYSQL");
  auto inst = std::make_unique<DB_INSTANCE>();
  PgQuery q;
  q.tables = {u"editor1.parcels", u"gis.roads"};
  std::vector<DB_STATE_SELECT_TABLE> tables(2);
  tables[0].registration_id = 7;
  std::copy_n(u"v0", 3, tables[0].alias);
  // Neither a filter kind nor a lineage text is set. The generator refuses kind 0, so the view
  // call has to supply both before it builds the text.
  DB_STATE_SELECT ss{};
  ss.lineage_name = 4;
  ss.state_id = 9;
  ss.table_count = 2;
  ss.tables = tables.data();
  // The query keeps a pointer, so the state select and its table array must stay alive until the
  // last call below.
  q.state_select = &ss;
  // The look-up stands in for the catalogue and goes by the table's name, so gis.roads fails
  // whatever the select says about it.
  q.registration = [](const U& t, DB_REGINFO* out) {
    if (t != u"editor1.parcels") return int(QO_TABLE_NOREGISTERED);
    out->registration_id = 7;
    std::copy_n(u"pid", 4, out->rowid_column);
    return 0;
  };
  q.table_columns = [](const U&, std::vector<PgTableColumn>* out) {
    *out = {{u"pid", false}, {u"shape", true}, {u"kwx_geomattr_data", false}};
    return 0;
  };
  q.has_log = true;
  q.log_restricts = true;
  q.log_in_view = true;
  q.log.reginfo.registration_id = 7;
  q.log.data_id = 5;
  std::copy_n(u"pid", 4, q.log.reginfo.rowid_column);
  std::copy_n(u"vyr_logdata", 12, q.log.data_table);
  q.keyset.active = true;
  q.keyset.keyset_table = u"editor1.keyset_1";
  q.keyset.keyset_column = u"ivalue";
  q.keyset.query_column = u"pid";
  q.keyset_in_view = 0;

  U view;
  std::vector<PgQueryParam> params;
  // The index 0 picks editor1.parcels; the call returns the derived table's text together with the
  // list of parameters to bind.
  ASSERT_EQ(db_query_versioned_view(inst.get(), q, 0, false, false, &view, &params), 0);
  std::string t = N(view.c_str());
  EXPECT_EQ(t.rfind("(SELECT /* Wendal NORMAL_FILTER */ b.pid,b.shape,b.kwx_geomattr_data FROM (SELECT DISTINCT "
                    "logfile_data_id, vyr_row_id FROM vyr_logdata) LF_ INNER JOIN  (SELECT DISTINCT ivalue FROM editor1.keyset_1 WHERE keyset_id = $1) KS INNER JOIN  "
                    "editor1.parcels b  ON KS.ivalue = b.pid  ON LF_.vyr_row_id = b.pid ",
                    0),
            0u)
      << t;
  EXPECT_EQ(t.substr(t.size() - 4), ") v0");
  std::vector<int32_t> kinds;
  for (const PgQueryParam& p : params) kinds.push_back(p.kind);
  // The base branch needs four values: keyset, one lineage pair and data id. The adds branch needs
  // six, because it has two pairs, which makes ten in text order.
  EXPECT_EQ(kinds, (std::vector<int32_t>{PG_QP_KEYSET, PG_QP_LINEAGE_NAME, PG_QP_STATE_ID, PG_QP_LOG_DATA_ID,
                                         PG_QP_KEYSET, PG_QP_LINEAGE_NAME, PG_QP_STATE_ID, PG_QP_LINEAGE_NAME,
                                         PG_QP_STATE_ID, PG_QP_LOG_DATA_ID}));
  // One parameter is listed for each marker in the text, even where a marker number repeats.
  EXPECT_EQ(occurrences(t, "$"), params.size());

  // A table that is not registered is refused with the look-up's code.
  tables[1].registration_id = 8;
  std::copy_n(u"v1", 3, tables[1].alias);
  EXPECT_EQ(db_query_versioned_view(inst.get(), q, 1, false, false, &view, &params), QO_TABLE_NOREGISTERED);
}

}  // namespace
