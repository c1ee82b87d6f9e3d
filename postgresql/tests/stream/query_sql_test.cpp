// Statements of layer queries as the builder writes them (no server): one table of
// cases with their exact texts and the parameter list in marker order; fragments that
// would stack a statement; rowset sizing.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/pg_db_stream.h"
#include "versioning/pg_query_sql.h"
#include "stream/pg_stream_query.h"
#include "connection/pg_text.h"
#include "vyr/core/queryinfo.h"

using namespace vyr::pg;

namespace {

using U = std::u16string;

// Stops at the first zero unit, as it passes a pointer without a length. The narrow form is what
// the expected texts are written in and what a failure prints.
std::string N(const U& s) {
  std::string out;
  out = vyr::core::narrow(s.c_str());
  return out;
}

// One layer query and what the builder should make of it. The tables below fill it by position, so
// a new field belongs at the end with a default, as unknown_srid does; anywhere else it would
// shift the values of existing cases.
struct Case {
  const char* what;
  std::vector<U> tables, columns;
  U where, postfix;
  bool postgis_layer = false;
  bool log = false;
  bool keyset = false;
  // The number of values the caller supplies, which may differ from the number of markers in the
  // where clause.
  int32_t caller_params = 0;
  std::vector<PgQueryJoin> joins;
  const char* statement;
  // Parameter kinds in the order in which their markers stand in the statement text.
  std::vector<int32_t> params;
  int32_t unknown_srid = -1;
};

// Turns a case into a query that builds without a server: the two lookups the builder would need a
// connection for are replaced by fixed answers.
PgQuery make(const Case& c) {
  PgQuery q;
  q.tables = c.tables;
  q.columns = c.columns;
  q.where = c.where;
  q.postfix = c.postfix;
  q.joins = c.joins;
  q.unknown_srid = c.unknown_srid;
  if (c.postgis_layer) {
    q.layer_owner = u"editor1", q.layer_table = u"roads", q.layer_column = u"shape";
    q.storage = PG_STORAGE_POSTGIS;
  }
  // The log file joins on the row-id column of its registration, here objectid, which the expected
  // texts show as LF_.vyr_row_id = editor1.roads.objectid.
  if (c.log) {
    q.has_log = true;
    wcopy(q.log.data_table, DB_LOG_PART_LEN, u"vyr_logfile_data");
    wcopy(q.log.data_owner, DB_LOG_PART_LEN, u"editor1");
    wcopy(q.log.table_name, DB_LOG_TABLE_LEN, u"editor1.roads");
    wcopy(q.log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    wcopy(q.log.reginfo.owner, DB_REGINFO_NAME_LEN, u"editor1");
    wcopy(q.log.reginfo.table_name, DB_REGINFO_TABLE_LEN, u"roads");
    q.log_select_flags = 1;
  }
  if (c.keyset) {
    // Joins the keyset's lval with the pid of parcels. The query table decides where the
    // restriction goes, so tests change that field to reach the other paths.
    q.keyset = {true, u"vyr.keyset_7", u"lval", 3, u"parcels", u"pid"};
  }
  // Answers that no table is registered; tests that depend on a registration install their own
  // lookup.
  q.registration = [](const U&, DB_REGINFO*) { return -220; };
  // The flag marks the shape column. A star is expanded from this list, so the shape can be
  // wrapped in its conversion while the other columns are written plainly.
  q.table_columns = [](const U&, std::vector<PgTableColumn>* out) {
    *out = {{u"objectid", false}, {u"name", false}, {u"shape", true}};
    return 0;
  };
  return q;
}

// The texts are compared exactly, double blanks included. Points to note: a shape moves behind the
// other columns, count gets its cast just for a single table and not when one is already there,
// and a table named B in a join is written in lower case.
TEST(QuerySql, StatementsAndMarkerOrder) {
  PgParamInfo two_ints[2] = {{PG_CT_INTEGER, 4}, {PG_CT_NSTRING, 20}};
  std::vector<Case> cases = {
      {"one table, two columns", {u"t"}, {u"a", u"b"}, u"", u"", false, false, false, 0, {},
       "select  a,  b  from  t  ", {}},
      {"leading blanks and where are dropped", {u"t"}, {u"a"}, u"  \tWHERE a > 1", u"", false, false, false, 0, {},
       "select  a  from  t   where (a > 1)", {}},
      {"count gets its cast once", {u"t"}, {u"count(*)", u"count(a)::bigint"}, u"", u"", false, false, false, 0, {},
       "select  count(*)::int,  count(a)::bigint  from  t  ", {}},
      {"count in a join stays as written", {u"t", u"u"}, {u"count(*)"}, u"", u"", false, false, false, 0, {},
       "select  count(*)  from  t , u  ", {}},
      {"PostGIS shape as EWKB after the other columns", {u"editor1.roads"}, {u"shape", u"name"}, u"", u"", true,
       false, false, 0, {},
       "select  name,  st_asewkb(ST_setSRID(editor1.roads.shape,-1)) AS shape  from  editor1.roads  ", {}},
      {"PostGIS star expands column by column", {u"editor1.roads"}, {u"*"}, u"", u"", true, false, false, 0, {},
       "select  editor1.roads.objectid,  editor1.roads.name,  st_asewkb(ST_setSRID(editor1.roads.shape,-1)) AS shape  "
       "from  editor1.roads  ",
       {}},
      {"PostGIS 2 and later: the shape read with the unknown SRID itself", {u"editor1.roads"}, {u"shape", u"name"},
       u"", u"", true, false, false, 0, {},
       "select  name,  st_asewkb(ST_setSRID(editor1.roads.shape,0)) AS shape  from  editor1.roads  ", {}, 0},
      {"PostGIS 2 and later: star expansion likewise", {u"editor1.roads"}, {u"*"}, u"", u"", true, false, false, 0,
       {},
       "select  editor1.roads.objectid,  editor1.roads.name,  st_asewkb(ST_setSRID(editor1.roads.shape,0)) AS shape  "
       "from  editor1.roads  ",
       {}, 0},
      {"log file with a where clause: the where clause once", {u"editor1.roads"}, {u"name"}, u"name = ?", u"", false,
       true, false, 1, {},
       "select  name  from  editor1.vyr_logfile_data LF_, editor1.roads   where ( LF_.logfile_data_id = $2 ) and "
       "(name = $1) and (  LF_.vyr_row_id = editor1.roads.objectid )",
       {PG_QP_LOG_DATA_ID, PG_QP_CALLER}},
      {"log file without a where clause", {u"editor1.roads"}, {u"name"}, u"", u"", false, true, false, 0, {},
       "select  name  from  editor1.vyr_logfile_data LF_, editor1.roads   where  ( LF_.logfile_data_id = $1 and  "
       "LF_.vyr_row_id = editor1.roads.objectid )",
       {PG_QP_LOG_DATA_ID}},
      {"keyset marker first, caller markers next, pagination last", {u"parcels"}, {u"pid"}, u"pid > ?",
       u"LIMIT ? OFFSET ?", false, false, true, 2, {},
       "select  pid  from  (SELECT DISTINCT lval FROM vyr.keyset_7 WHERE keyset_id = ?) KS, parcels   where (pid > $2) "
       "AND  (KS.lval = parcels.pid)  LIMIT ? OFFSET ?",
       {PG_QP_KEYSET, PG_QP_CALLER, PG_QP_LIMIT, PG_QP_OFFSET}},
      {"cross join writes no condition", {u"a", u"b"}, {u"x"}, u"", u"", false, false, false, 0,
       {{DB_JOIN_ITEM_TABLE, u"a", DB_JOIN_CROSS, u"", u"ON a.id = b.id", DB_JOIN_ITEM_TABLE, u"b"}},
       "select  x  from  a  CROSS JOIN    b ", {}},
      {"left join with its condition", {u"a", u"b"}, {u"x"}, u"", u"", false, false, false, 0,
       {{DB_JOIN_ITEM_TABLE, u"a", DB_JOIN_LEFT_OUTER, u"", u"ON a.id = b.id", DB_JOIN_ITEM_TABLE, u"B"}},
       "select  x  from  a  LEFT OUTER  JOIN    b  ON a.id = b.id ", {}},
  };
  for (const Case& c : cases) {
    PgQuery q = make(c);
    // Case has no field for pagination, so the case is found by its description. The two strings
    // must stay identical, or the LIMIT and OFFSET parameters would not be expected to appear.
    if (c.what == std::string("keyset marker first, caller markers next, pagination last")) q.paginate = 1;
    // The build needs no stream for these queries, hence the null first argument.
    ASSERT_EQ(db_query_build_statement(nullptr, q, c.caller_params, two_ints, false, false, false), 0) << c.what;
    EXPECT_EQ(N(q.statement), c.statement) << c.what;
    std::vector<int32_t> kinds;
    for (const PgQueryParam& p : q.params) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, c.params) << c.what;
  }
}

// A caller's numbered markers bind the values they name, wherever they stand: one
// parameter per marker, carrying its value's number and type.
TEST(QuerySql, CallerMarkersBindTheValuesTheyName) {
  // The two definitions differ in type, so a value bound in the wrong place shows in client_type
  // as well as in the index.
  PgParamInfo defs[2] = {{PG_CT_INTEGER, 4}, {PG_CT_NSTRING, 20}};
  Case c{"", {u"t"}, {u"a"}, u"b = $2 AND a > $1 OR c = $2", u"", false, false, false, 2, {}, "", {}};
  PgQuery q = make(c);
  ASSERT_EQ(db_query_build_statement(nullptr, q, 2, defs, false, false, false), 0);
  // Markers are renumbered from left to right, so $2, $1, $2 becomes $1, $2, $3. The second value
  // is used twice and therefore bound twice.
  EXPECT_EQ(N(q.statement), "select  a  from  t   where (b = $1 AND a > $2 OR c = $3)");
  ASSERT_EQ(q.params.size(), 3u);
  // Indexes count the caller's values from 0, while the markers in the text count from 1: $2 in
  // the clause is index 1.
  const int32_t values[3] = {1, 0, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(q.params[i].kind, PG_QP_CALLER);
    EXPECT_EQ(q.params[i].index, values[i]);
    EXPECT_EQ(q.params[i].client_type, defs[values[i]].type);
  }
  // A marker naming a value the caller did not give is refused.
  PgQuery more = make(Case{"", {u"t"}, {u"a"}, u"b = $3", u"", false, false, false, 2, {}, "", {}});
  EXPECT_EQ(db_query_build_statement(nullptr, more, 2, defs, false, false, false), -66);
}

// Columns the builder needs for itself are put after the caller's and counted, so that they can be
// kept apart from the ones asked for.
TEST(QuerySql, AddedColumnsAreHiddenAndCounted) {
  Case c{"", {u"editor1.roads"}, {u"name"}, u"", u"", true, true, false, 0, {}, "", {}};
  PgQuery q = make(c);
  q.geomattr = true;
  q.log_select_flags = 2;  // the log file keys on the registration's row ids
  // The first flag asks for the shape and the second for the row id; the geometry attributes were
  // requested in the query itself.
  ASSERT_EQ(db_query_build_statement(nullptr, q, 0, nullptr, true, true, false), 0);
  EXPECT_EQ(N(q.select_text),
            "select  name,  (editor1.roads.objectid),  st_asewkb(ST_setSRID(editor1.roads.shape,-1)) AS shape,  "
            "editor1.roads.KWX_GEOMATTR_DATA  ");
  // Shape, row id and geometry attributes make three; the flags below tell which of them were
  // added.
  EXPECT_EQ(q.hidden_columns, 3);
  EXPECT_TRUE(q.shape_extra && q.rowid_added && q.geomattr_added);
  // A layer of neither storage kind has no shape to add.
  q.storage = 0;
  // The query still holds the texts of the successful build above, so this also shows that a
  // failing build clears them and no caller can run a stale statement.
  EXPECT_EQ(db_query_build_statement(nullptr, q, 0, nullptr, true, false, false), -196);
  EXPECT_TRUE(q.statement.empty()) << "a failed build leaves no texts";
}

// The check follows quotes, so a semicolon within a literal or a quoted name is accepted and a
// doubled quote does not end its literal. The builder puts the clause in parentheses and adds text
// behind it: a stray closing parenthesis would end that group early, and a comment would swallow
// whatever follows.
TEST(QuerySql, FragmentsThatWouldStackOrUnbalanceAreRefused) {
  struct {
    U text;
    int rc;
  } cases[] = {
      {u"a = 1; DROP TABLE t", -42}, {u"a = 'x;y'", 0},      {u"a = 'it''s'", 0}, {u"(a = 1", -42},
      {u"a = 1)", -42},              {u"name = 'open", -42}, {u"a = 1 -- rest", -42}, {u"\"odd;name\" = 2", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(db_sql_fragment_check(c.text), c.rc) << N(c.text);
  // The same refusal reached through the builder, which shows that a where clause is checked
  // before it becomes part of a statement.
  Case where_case{"", {u"t"}, {u"a"}, u"a = 1; DELETE FROM t", u"", false, false, false, 0, {}, "", {}};
  PgQuery q = make(where_case);
  EXPECT_EQ(db_query_build_statement(nullptr, q, 0, nullptr, false, false, false), -42);
}

// Rows are the budget divided by the sum of the entries, at least 1 and at most the maximum. Sizes
// 4 and 8 both take 8 + 8 = 16, so 1000 / 32 gives 31 rows. Ten characters take 20 bytes, rounded
// to 24, plus 8 makes 32, and 280 / 32 gives 8.
TEST(QuerySql, RowsetSizing) {
  bool variable = false;
  struct {
    std::vector<int32_t> sizes, types;
    int32_t budget, maximum;
    int32_t rows;
    bool variable;
  } cases[] = {
      {{4, 8}, {23, 701}, 1000, 250, 1000 / (16 + 16), false},  // each entry: size rounded to 8, plus 8
      {{4}, {23}, 8, 250, 1, false},                            // wider than the budget: one row
      {{4}, {23}, 1000000, 250, 250, false},                    // capped at the caller's maximum
      {{-1, 4}, {17, 23}, 1000, 250, 1000 / (16 + 16), true},   // variable-length binary
      {{10}, {1043}, 280, 250, 280 / 32, false},                // two bytes per character
  };
  for (const auto& c : cases) {
    // The flag is shared by all cases and is true after the fourth, so the fifth passes only if
    // the function also writes false. A size of -1 counts as an entry of 16.
    EXPECT_EQ(db_rowset_size_for(c.sizes, c.types, c.budget, c.maximum, 1, &variable), c.rows);
    EXPECT_EQ(variable, c.variable);
  }
}

}  // namespace

namespace {

// A state select reading every table whose alias is given through its versioned view.
struct Versioned {
  // Owns the entries that ss.tables points to, so the object has to outlive every build that uses
  // ss and must not be copied: the copy would point into the original's vector.
  std::vector<DB_STATE_SELECT_TABLE> tables;
  DB_STATE_SELECT ss{};
  explicit Versioned(const std::vector<const char16_t*>& aliases) {
    for (const char16_t* a : aliases) {
      DB_STATE_SELECT_TABLE t{};
      // A null alias gives registration 0, which stands for a table read plainly.
      t.registration_id = a ? 7 : 0;
      if (a) wcopy(t.alias, DB_STATE_SELECT_ALIAS_LEN, a);
      tables.push_back(t);
    }
    ss.lineage_name = 11, ss.state_id = 12;
    ss.table_count = int32_t(tables.size());
    // Set after the loop, because the vector may move its entries while it grows.
    ss.tables = tables.data();
  }
};

// The view a versioned read would put in place of the table: two markers.
void fake_views(PgQuery& q) {
  // The view is made from the query handed to the callback, so the callback captures nothing and
  // stays valid if the query is copied. For editor1.roads under the alias v0 it gives (SELECT *
  // FROM editor1.roads WHERE lineage = ? AND state <= ?) v0.
  q.versioned_view = [](const PgQuery& qq, size_t index, bool lineage, bool, U* view, std::vector<PgQueryParam>* params) {
    *view = u"(SELECT * FROM " + qq.tables[index] + u" WHERE lineage = ? AND state <= ?) " +
            U(qq.state_select->tables[index].alias);
    if (lineage) *view += u"";
    // The order has to follow the two markers in the view text: lineage first, then state.
    // Swapped, each marker would get the other's value.
    params->push_back({PG_QP_LINEAGE_NAME, PG_CT_INT64, 8, -1});
    params->push_back({PG_QP_STATE_ID, PG_CT_INT64, 8, -1});
    return 0;
  };
}

TEST(QuerySql, AliasPrefixesAndRewriting) {
  PgQuery q;
  q.user = u"editor1";
  q.current_db = u"gisdb";
  q.tables = {u"gisdb.editor1.roads", u"gis.parcels", u"editor1.parcels"};
  Versioned v({u"v0", u"v1", u"v2"});
  q.state_select = &v.ss;
  std::vector<PgAliasPrefix> p = db_query_build_alias_prefixes(q);
  std::vector<std::string> got;
  for (const PgAliasPrefix& a : p) got.push_back(N(a.prefix) + "=" + N(a.alias));
  // "parcels." fits two tables and names neither; the current database adds the short forms.
  EXPECT_EQ(got, (std::vector<std::string>{"gisdb.editor1.roads.=v0", "gis.parcels.=v1", "editor1.parcels.=v2",
                                           "editor1.roads.=v0", "roads.=v0"}));
  struct {
    U in;
    const char* out;
  } cases[] = {
      {u"ROADS.name = 'x' and Editor1.Parcels.pid = gis.parcels.pid", "v0.name = 'x' and v2.pid = v1.pid"},
      {u"parcels.pid = 1", "parcels.pid = 1"},                  // ambiguous: left as written
      {u"myroads.a = 1 and x.roads.b = 2", "myroads.a = 1 and x.roads.b = 2"},  // inside other names
      {u"name = 'roads.x'", "name = 'roads.x'"},                // literals stay as written
      {u"gisdb.editor1.roads.shape IS NULL", "v0.shape IS NULL"},
  };
  // Set by hand, because no build has run that would set it.
  q.uses_aliases = true;
  // Names match in any case, but only from the start of a name: "myroads." and "x.roads." contain
  // a prefix and stay untouched. Finding nothing to replace is a success, not an error.
  for (const auto& c : cases) {
    // The clause is rewritten in place, so each case works on a copy of its input.
    U text = c.in;
    ASSERT_EQ(db_where_clause_apply_aliases(q, text), 0);
    EXPECT_EQ(N(text), c.out) << N(c.in);
  }
  // A database other than the current one gives only the fully qualified prefix.
  q.tables = {u"otherdb.editor1.roads"};
  // A separate object whose single alias matches the shortened table list; it has to live as long
  // as the query points to its select.
  Versioned one({u"v0"});
  q.state_select = &one.ss;
  EXPECT_EQ(db_query_build_alias_prefixes(q).size(), 1u);
}

// One query that combines a view, a keyset and a caller's value, where each piece shifts the
// numbers of the markers behind it.
TEST(QuerySql, VersionedViewsPlugInWithTheirMarkersInTextOrder) {
  Case c{"", {u"editor1.roads"}, {u"name", u"count(objectid)", u"shape"}, u"editor1.roads.name LIKE ?",
         u"ORDER BY roads.name", true, false, true, 1, {}, "", {}};
  PgQuery q = make(c);
  // Makes the bare prefix "roads." valid, which the ORDER BY clause relies on to become v0.name.
  q.user = u"editor1";
  q.keyset.query_table = u"other";  // restricts a plain table: its marker opens the FROM text
  Versioned v({u"v0"});
  q.state_select = &v.ss;
  PgParamInfo one[1] = {{PG_CT_NSTRING, 20}};
  // Without the versioned SQL the versioned read is refused.
  EXPECT_EQ(db_query_build_statement(nullptr, q, 1, one, false, false, false), -1008);
  fake_views(q);
  // The caller's marker is $4, because the keyset and the two markers of the view stand before it
  // in the text. The parameter list checked below has the same order.
  ASSERT_EQ(db_query_build_statement(nullptr, q, 1, one, false, false, false), 0);
  EXPECT_EQ(N(q.statement),
            "select  v0.name,  count(v0.objectid)::int,  st_asewkb(ST_setSRID(v0.shape,-1)) AS shape  from  "
            "(SELECT DISTINCT lval FROM vyr.keyset_7 WHERE keyset_id = ?) KS, (SELECT * FROM editor1.roads WHERE "
            "lineage = ? AND state <= ?) v0   where (v0.name LIKE $4) AND  (KS.lval = other.pid)  ORDER BY v0.name");
  std::vector<int32_t> kinds;
  for (const PgQueryParam& p : q.params) kinds.push_back(p.kind);
  EXPECT_EQ(kinds, (std::vector<int32_t>{PG_QP_KEYSET, PG_QP_LINEAGE_NAME, PG_QP_STATE_ID, PG_QP_CALLER}));
  EXPECT_TRUE(q.uses_aliases && q.lineage_params);
  EXPECT_EQ(q.state_params, 2);
  // A keyset on the versioned table itself goes inside its view: no KS join here.
  q.keyset.query_table = u"editor1.roads";
  // Builds again on the same query, so the results of the first build must not leak into the
  // second.
  ASSERT_EQ(db_query_build_statement(nullptr, q, 1, one, false, false, false), 0);
  EXPECT_EQ(q.statement.find(u"KS"), U::npos);
  EXPECT_EQ(q.keyset_in_view, 0);
}

TEST(QuerySql, RowIdPseudoColumnStarFormsAndArchiveColumns) {
  // What a registration lookup should answer for one table: its flags and its row-id column, empty
  // if it has none.
  struct Reg {
    U table;
    int32_t flags;
    const char16_t* rowid;
  };
  // The list is taken by value and captured by copy, because the lookup runs long after this call
  // has returned.
  auto with_regs = [](PgQuery& q, std::vector<Reg> regs) {
    q.registration = [regs](const U& t, DB_REGINFO* out) {
      for (const Reg& r : regs)
        if (r.table == t) {
          *out = DB_REGINFO{};
          // The entry is reset before it is filled, so no field keeps a value from an earlier
          // lookup.
          out->object_flags = r.flags;
          wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
          // Stores the last part of the name, while the owner is always editor1. That is why the
          // plain table b appears as editor1.b.id in the expected text.
          wcopy(out->table_name, DB_REGINFO_TABLE_LEN, db_query_split_name(t).back().c_str());
          wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, r.rowid);
          return 0;
        }
      return -220;
    };
  };
  // The row-id name works in any case and needs exactly one source: a single table without a
  // row-id column gives -169, and several tables that do not single out one layer give -144. A
  // star keeps as many name parts as the table has, in lower case.
  struct {
    const char* what;
    std::vector<U> tables, columns;
    std::vector<Reg> regs;
    int rc;
    const char* select;
  } cases[] = {
      {"registered row-id column", {u"editor1.roads"}, {u"QO_ROW_ID"}, {{u"editor1.roads", 1, u"objectid"}}, 0,
       "select  editor1.roads.objectid AS QO_ROW_ID  "},
      {"no row-id column registered", {u"editor1.roads"}, {u"qo_row_id"}, {{u"editor1.roads", 4, u""}}, -169, ""},
      {"unregistered table", {u"editor1.roads"}, {u"QO_ROW_ID"}, {}, -169, ""},
      {"two layers: ambiguous", {u"a", u"b"}, {u"QO_ROW_ID"}, {{u"a", 5, u"id"}, {u"b", 5, u"id"}}, -144, ""},
      {"no layer among several", {u"a", u"b"}, {u"QO_ROW_ID"}, {}, -144, ""},
      {"one layer among several", {u"a", u"b"}, {u"QO_ROW_ID"}, {{u"b", 5, u"id"}}, 0,
       "select  editor1.b.id AS QO_ROW_ID  "},
      {"star at level 1", {u"t"}, {u"*"}, {}, 0, "select  t.*  "},
      {"star at level 3", {u"Editor1.T"}, {u"*"}, {}, 0, "select  editor1.t.*  "},
      {"star at level 4", {u"gisdb.editor1.t"}, {u"*"}, {}, 0, "select  gisdb.editor1.t.*  "},
      {"archiving table: star without the archive columns", {u"t"}, {u"*"}, {{u"t", 0x40000, u""}}, 0,
       "select  objectid,  name  "},
  };
  for (const auto& c : cases) {
    PgQuery q;
    q.user = u"editor1";
    q.tables = c.tables;
    q.columns = c.columns;
    with_regs(q, c.regs);
    // The same six columns for every table. Just the archiving table has its star expanded from
    // them, and four of the six are left out there, whichever case they are written in; the other
    // stars stay as stars.
    q.table_columns = [](const U&, std::vector<PgTableColumn>* out) {
      *out = {{u"objectid", false}, {u"kwx_from_dat_x", false}, {u"name", false}, {u"KWX_TO_DATE", false},
              {u"kwx_archive_oid", false}, {u"kwx_geomattr_data", false}};
      return 0;
    };
    EXPECT_EQ(db_query_build_statement(nullptr, q, 0, nullptr, false, false, false), c.rc) << c.what;
    // The text is compared for successful builds alone, as a failed one leaves none.
    if (c.rc == 0) {
      EXPECT_EQ(N(q.select_text), c.select) << c.what;
    }
  }
}

// An empty standalone log file has no data id to restrict by, so the condition is reduced to the
// row-id join and nothing is bound.
TEST(QuerySql, EmptyStandaloneLogFileJoinsWithoutDataId) {
  Case c{"", {u"editor1.roads"}, {u"name"}, u"", u"", false, true, false, 0, {}, "", {}};
  PgQuery q = make(c);
  q.log.flags = DB_LOG_STANDALONE;
  q.log_rows = 0;
  ASSERT_EQ(db_query_build_statement(nullptr, q, 0, nullptr, false, false, false), 0);
  EXPECT_EQ(N(q.where_text), " where  ( LF_.vyr_row_id = editor1.roads.objectid )");
  EXPECT_TRUE(q.params.empty()) << "no data-id marker";
  // The same log file with rows takes its data id.
  q.log_rows = 3;
  ASSERT_EQ(db_query_build_statement(nullptr, q, 0, nullptr, false, false, false), 0);
  EXPECT_EQ(q.params.size(), 1u);
}

// The hint goes between the join kind and JOIN, which explains the two blanks when it is empty. A
// cross join ignores its hint.
TEST(QuerySql, JoinKeywords) {
  struct {
    int32_t kind;
    U hint;
    const char* text;
    int rc;
  } cases[] = {{DB_JOIN_INNER, u"", " INNER  JOIN ", 0},
               {DB_JOIN_LEFT_OUTER, u"", " LEFT OUTER  JOIN ", 0},
               {DB_JOIN_RIGHT_OUTER, u"", " RIGHT OUTER  JOIN ", 0},
               {DB_JOIN_FULL_OUTER, u"/*+x*/", " FULL OUTER /*+x*/ JOIN ", 0},
               {DB_JOIN_CROSS, u"ignored", " CROSS JOIN ", 0},
               {9, u"", "", -66}};
  for (const auto& c : cases) {
    U text;
    // An unknown kind is refused before anything is appended, so the text stays empty.
    EXPECT_EQ(db_query_append_join_keyword(text, c.kind, c.hint), c.rc);
    EXPECT_EQ(N(text), c.text);
  }
}

TEST(QuerySql, QueryInfoStartsEmpty) {
  DB_QUERYINFO info;
  // Fills the record with a nonzero pattern first, because memory that happened to be zero would
  // pass the checks without being initialized. The pointers are meaningless at this point, so the
  // function has to overwrite them without following or freeing them.
  std::memset(&info, 0x5a, sizeof info);
  MUB_initialize_queryinfo(&info);
  EXPECT_EQ(info.table_count, 0);
  EXPECT_EQ(info.tables, nullptr);
  EXPECT_EQ(info.where, nullptr);
  EXPECT_EQ(info.row_limit, 0);
  EXPECT_EQ(info.query_kind, 0);
}

}  // namespace
