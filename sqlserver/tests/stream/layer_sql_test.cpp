// The SELECT of a layer query per storage kind (binary, geometry, geography, plain), the
// marker record the prepare and the binding share, the caller fragments it refuses, and
// the geometry-attribute rewrite of where and order-by texts.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "stream_fixture.h"
#include "stream/mss_layer_sql.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;
using U = std::u16string;

using MssLayerSqlText = Scripted;

// Builds one layer record for the constants below. Value-initialisation zeroes every field not set
// here, so two layers differ only in the four arguments. The id shows up in derived table names:
// id 7 gives gisdb.EDITOR1.f7 and id 9 gives gisdb.EDITOR1.VYR_GEOMETRY9 in the expected
// statements.
QO_LAYER make_layer(int32_t id, const char16_t* table, int32_t eflags, int32_t mask) {
  QO_LAYER l{};
  l.layer_id = id;
  // Database and owner together form the gisdb.EDITOR1. prefix the expected texts put before side
  // tables and log pool tables. Each copy passes the capacity of its own target field; the table
  // name has a different length constant from the other three.
  vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, table);
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  l.eflags = eflags;
  l.layer_mask = mask;
  l.privileges = QO_PRIV_SELECT;
  return l;
}

// The layers have static storage, so queries and case rows can hold their addresses for the whole
// run. The bit 0x1000000 goes with the join to the feature table f7, and the extra 0x200000 of the
// next layer with the added SHAPE.anno_text column.
const QO_LAYER kSqlBinary = make_layer(7, u"PARCELS", 0x1000000 | 0x10, 0);
const QO_LAYER kSqlBinaryAnno = make_layer(7, u"PARCELS", 0x1000000 | 0x200000, 0);
// The three ROADS layers share the flags and vary the mask: 0x800000 brings the join to the CAD
// side table, 0x2000000 brings the KWX_GEOMATTR_DATA column, and 0 brings neither. A change to
// these values changes which branch each expected statement stands for.
const QO_LAYER kSqlGeometry = make_layer(9, u"ROADS", 0x8000000, 0);
const QO_LAYER kSqlGeometryCad = make_layer(9, u"ROADS", 0x8000000, 0x800000);
const QO_LAYER kSqlGeometryAttr = make_layer(9, u"ROADS", 0x8000000, 0x2000000);
// The primary filter of this layer depends on the server level: at level 5 it is built from two
// markers, WKB and SRID, and at level 6 it takes one shape marker like a geometry layer.
const QO_LAYER kSqlGeography = make_layer(11, u"TRAILS", 0x8000, 0);
const QO_LAYER kSqlArchived = make_layer(13, u"ARCHIVED", 0x1000000, 0);

// Runs of blanks count as one: the texts are compared word by word.
std::string squeeze(const U& text) {
  // Works by looking at the last character kept: a blank is skipped at the start or behind another
  // blank, so " a  b " ends as "a b". Blanks inside quoted literals are folded too, and tabs are
  // not. The narrowing cast assumes the statements are plain ASCII.
  std::string out;
  for (char16_t c : text) {
    // A blank before a comma survives, as only runs shrink. That is why expected FROM lists read
    // "ROADS , OWNERS" while select lists read "name, SHAPE".
    if (c == u' ' && (out.empty() || out.back() == ' ')) continue;
    out += static_cast<char>(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// One letter per marker: L log data id, C caller, T archive moment, S shape, W WKB, I SRID,
// O offset, P page size, D difference moment, K keyset id.
std::string marker_kinds(const MssLayerSql& q) {
  // Uses the numeric value of the marker kind as an index into the letter string, so the string
  // must stay in the order of the enumeration. Kind 1 gives L and kind 10 gives K; kind 0 gives a
  // blank, which no expected marker string contains. The result also fixes the order of the
  // markers, not just their number.
  std::string out;
  for (const MssQueryParam& p : q.params) out += " LCTSWIOPDK"[p.kind];
  return out;
}


// One row of the big table below, filled by position: a field added in the middle shifts every row
// after it. The statement is written as squeeze() leaves it, and the markers as marker_kinds()
// spells them.
struct Case {
  const char* name;
  const QO_LAYER* layer;
  std::vector<U> tables, columns;
  U where, order;
  // Zero is not the same as none: fill() attaches a log for any value from 0 up, so a row without
  // a log has to say -1.
  int32_t log_flags;  // -1 none
  int32_t log_pool;
  // When false the envelope stays as a new query has it, and the expected statement then carries
  // no spatial filter at all.
  bool envelope;
  int32_t level;
  int32_t method;
  // The number of parameters the caller claims to bring. It has to match the question marks in the
  // caller's texts that stand outside literals, or the build returns QO_INVALID_PARAM_VALUE.
  int32_t callers;
  bool append_shape;
  std::vector<MssQueryJoin> joins;
  bool paginate;
  std::string statement;
  std::string markers;
};

// Registrations of the fixture tables: ROADS and PARCELS have OBJECTID, ARCHIVED archives.
int fixture_registration(const U& table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  // Every fixture table gets OBJECTID as its row id column. The statements use it for QO_ROW_ID on
  // geometry layers, for the CAD side join and for matching log rows, whereas a binary layer's
  // QO_ROW_ID comes from its SHAPE column.
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  out->registration_id = 3;
  // The flags of ARCHIVED differ from the others in the bit 0x40000 alone. It is what makes "*" on
  // that table come out as a column list instead of a star.
  out->object_flags = table == u"ARCHIVED" ? 0x40004 : 4;
  // The record is already filled when this is returned, so a caller has to go by the return code
  // and not by the row id column to learn that OWNERS is unregistered.
  if (table == u"OWNERS") return QO_TABLE_NOREGISTERED;
  return 0;
}

// Gives the same two columns for whatever table is asked, which is why an expanded star over
// ARCHIVED reads "ARCHIVED.OBJECTID, ARCHIVED.name" and one over ROADS r reads "r.OBJECTID,
// r.name".
int fixture_columns(const U&, std::vector<U>* out) {
  *out = {u"OBJECTID", u"name"};
  return 0;
}

// A query over the fixture tables, as the stream's copy would hold it.
void fill(MssLayerSql& q, DB_INSTANCE* inst, const QO_LAYER* layer, const std::vector<U>& tables,
          const std::vector<U>& columns, const U& where, const U& order, int32_t method, int32_t callers,
          int32_t log_flags, int32_t log_pool) {
  // Sets the parts nearly all the tests share; joins, server level, envelope, prefix, keyset and
  // versioned reads are left to the caller. The layer is kept as a pointer, so it must outlive the
  // query. The last four arguments are method, caller parameters, log flags and log pool, in an
  // order unlike that of the Case fields.
  q.inst = inst;
  q.user = u"EDITOR1";
  q.layer = layer;
  q.tables = tables;
  q.columns = columns;
  q.where = where;
  q.order = order;
  q.query_method = method;
  q.caller_params = callers;
  // The two callbacks answer from the fixture functions above, so the registration and the column
  // list a statement depends on are fixed by this file.
  q.registration = fixture_registration;
  q.table_columns = fixture_columns;
  // A negative value leaves the query without a log. With one, the log table LF_ goes in front of
  // the FROM list and its restriction is wrapped around the caller's condition.
  if (log_flags >= 0) {
    q.has_log = true;
    q.log = msstest::parcels_log(log_flags, log_pool);
  }
}

// Builds each row's query anew and compares statement, marker order and parameter pairs. Marker
// order follows the text: with a pooled log and one caller parameter the log id is written ahead
// of the caller's condition, giving "LC", and paging behind a condition gives "COP" because OFFSET
// and FETCH close the statement.
TEST_F(MssLayerSqlText, StatementPerStorageKind) {
  open_ready();
  // The hint goes between the join kind and the word JOIN, giving "INNER HASH JOIN". The ON text
  // is the caller's and already contains the word ON.
  const MssQueryJoin inner{DB_JOIN_ITEM_TABLE, u"PARCELS", DB_JOIN_INNER, u"HASH", u"ON PARCELS.oid = OWNERS.oid",
                           DB_JOIN_ITEM_TABLE, u"OWNERS"};
  // A literal operand is written as it stands, alias included, in place of a table name. The row
  // using it still lists OWNERS among its tables, yet OWNERS appears in the statement only inside
  // the derived table.
  const MssQueryJoin derived{DB_JOIN_ITEM_TABLE, u"PARCELS", DB_JOIN_LEFT_OUTER, u"",
                             u"ON PARCELS.oid = d.oid", DB_JOIN_ITEM_LITERAL, u"(SELECT oid FROM OWNERS) d"};
  // The hidden columns placed behind the caller's when a binary layer's shape is selected. There
  // SHAPE is the alias of the joined feature table, while the bare SHAPE column before it belongs
  // to PARCELS.
  const std::string f7 = "SHAPE.fid F_fid,SHAPE.numofpts F_numofpts,SHAPE.entity F_entity,SHAPE.points F_points";
  const std::vector<Case> cases = {
      {"binary shape alone", &kSqlBinary, {u"PARCELS"}, {u"SHAPE"}, u"", u"", -1, 0, false, 7, 0, 0, false, {}, false,
       "select SHAPE, " + f7 + " from PARCELS LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE", ""},
      {"binary annotation columns", &kSqlBinaryAnno, {u"PARCELS"}, {u"name", u"SHAPE"}, u"", u"", -1, 0, false, 7, 0, 0,
       false, {}, false,
       "select name, SHAPE, " + f7 +
           ",SHAPE.anno_text F_anno_text from PARCELS LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE",
       ""},
      {"colliding bare name, caller marker, order", &kSqlBinary, {u"PARCELS"}, {u"area", u"owner_name"},
       u"where owner_name = ?", u"ORDER BY owner_name", -1, 0, false, 7, 0, 1, false, {}, false,
       "select PARCELS.area, owner_name from PARCELS where (owner_name = ?) ORDER BY owner_name", "C"},
      {"alias behind a single table dropped", &kSqlBinary, {u"EDITOR1.PARCELS p"}, {u"name"}, u"  \t ", u"", -1, 0,
       false, 7, 0, 0, false, {}, false, "select name from EDITOR1.PARCELS", ""},
      {"owner-qualified colliding name", &kSqlBinary, {u"EDITOR1.PARCELS"}, {u"len"}, u"", u"", -1, 0, false, 7, 0, 0,
       false, {}, false, "select EDITOR1.PARCELS.len from EDITOR1.PARCELS", ""},
      {"row id of a binary layer", &kSqlBinary, {u"PARCELS"}, {u"QO_ROW_ID"}, u"", u"", -1, 0, false, 7, 0, 0, false,
       {}, false, "select PARCELS.SHAPE QO_ROW_ID from PARCELS", ""},
      {"row id of a geometry layer is the registration's", &kSqlGeometry, {u"ROADS"}, {u"QO_ROW_ID"}, u"", u"", -1, 0,
       false, 7, 0, 0, false, {}, false, "select ROADS.OBJECTID QO_ROW_ID from ROADS", ""},
      {"geometry attributes and primary filter", &kSqlGeometry, {u"ROADS"}, {u"SHAPE.AREA", u"SHAPE"},
       u"SHAPE.len > 10", u"ORDER BY SHAPE.area", -1, 0, true, 7, 0, 0, false, {}, false,
       "select ROADS.SHAPE.STArea(), SHAPE from ROADS where (SHAPE.STLength() > 10) AND ROADS.SHAPE.Filter (?) = 1 "
       "ORDER BY SHAPE.STArea()",
       "S"},
      {"geography filter on an old server", &kSqlGeography, {u"TRAILS"}, {u"SHAPE"}, u"", u"", -1, 0, true, 5, 0, 0,
       false, {}, false, "select SHAPE from TRAILS WHERE TRAILS.SHAPE.Filter (geography::STGeomFromWKB(?,?)) = 1",
       "WI"},
      {"geography filter on a newer server", &kSqlGeography, {u"TRAILS"}, {u"SHAPE"}, u"", u"", -1, 0, true, 6, 0, 0,
       false, {}, false, "select SHAPE from TRAILS WHERE TRAILS.SHAPE.Filter (?) = 1", "S"},
      {"empty envelope, no filter", &kSqlGeometry, {u"ROADS"}, {u"SHAPE"}, u"", u"", -1, 0, false, 7, 0, 0, false, {},
       false, "select SHAPE from ROADS", ""},
      {"CAD side table", &kSqlGeometryCad, {u"ROADS"}, {u"SHAPE"}, u"", u"", -1, 0, false, 7, 0, 0, false, {}, false,
       "select SHAPE, gisdb.EDITOR1.VYR_GEOMETRY9.CAD from ROADS LEFT JOIN gisdb.EDITOR1.VYR_GEOMETRY9 ON "
       "gisdb.EDITOR1.VYR_GEOMETRY9.GEOMETRY_ID = ROADS.OBJECTID",
       ""},
      {"geometry attributes column", &kSqlGeometryAttr, {u"ROADS"}, {u"SHAPE"}, u"", u"", -1, 0, false, 7, 0, 0, false,
       {}, false, "select SHAPE, gisdb.EDITOR1.ROADS.KWX_GEOMATTR_DATA from ROADS", ""},
      {"shape appended", &kSqlGeometry, {u"ROADS"}, {u"name"}, u"", u"", -1, 0, false, 7, 0, 0, true, {}, false,
       "select name, ROADS.SHAPE from ROADS", ""},
      {"log file with a condition", &kSqlBinary, {u"PARCELS"}, {u"name"}, u"name = ?", u"", 0x10, 3, false, 7, 0, 1,
       false, {}, false,
       "select name from gisdb.EDITOR1.VYR_logpool_3 LF_, PARCELS where ( LF_.logfile_data_id = ? ) and (name = ?) "
       "and ( LF_.vyr_row_id = PARCELS.OBJECTID )",
       "LC"},
      {"log file without a condition", &kSqlBinary, {u"PARCELS"}, {u"name"}, u"", u"", 0x20, 0, false, 7, 0, 0, false,
       {}, false,
       "select name from gisdb.EDITOR1.VYR_logpool_3 LF_, PARCELS where ( LF_.logfile_data_id = ? and "
       "LF_.vyr_row_id = PARCELS.OBJECTID )",
       "L"},
      {"log file of its own table", &kSqlBinary, {u"PARCELS"}, {u"name"}, u"name = 'a'", u"", 0x10, 0, false, 7, 0, 0,
       false, {}, false,
       "select name from gisdb.EDITOR1.VYR_logpool_3 LF_, PARCELS where (name = 'a') and ( LF_.vyr_row_id = "
       "PARCELS.OBJECTID )",
       ""},
      {"log file of feature ids", &kSqlBinary, {u"PARCELS"}, {u"name"}, u"", u"", 0x10 | 0x4, 0, false, 7, 0, 0, false,
       {}, false, "select name from gisdb.EDITOR1.VYR_logpool_3 LF_, PARCELS where ( LF_.vyr_row_id = PARCELS.SHAPE )",
       ""},
      {"aliased layer table among two", &kSqlBinary, {u"PARCELS p", u"OWNERS o"}, {u"p.SHAPE", u"o.name"}, u"", u"",
       -1, 0, false, 7, 0, 0, false, {}, false,
       "select p.SHAPE, o.name, " + f7 + " from PARCELS p LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = p.SHAPE , "
       "OWNERS o",
       ""},
      {"inner join with a hint", nullptr, {u"PARCELS", u"OWNERS"}, {u"PARCELS.name", u"OWNERS.name"}, u"", u"", -1,
       0, false, 7, 0, 0, false, {inner}, false,
       "select PARCELS.name, OWNERS.name from PARCELS INNER HASH JOIN OWNERS ON PARCELS.oid = OWNERS.oid", ""},
      {"derived table joined", nullptr, {u"PARCELS", u"OWNERS"}, {u"PARCELS.name"}, u"d.oid > ?", u"", -1, 0, false,
       7, 0, 1, false, {derived}, false,
       "select PARCELS.name from PARCELS LEFT OUTER JOIN (SELECT oid FROM OWNERS) d ON PARCELS.oid = d.oid where "
       "(d.oid > ?)",
       "C"},
      {"paging at the very end", nullptr, {u"OWNERS"}, {u"name"}, u"name > ?", u"ORDER BY name", -1, 0, false, 7, 0,
       1, false, {}, true, "select name from OWNERS where (name > ?) ORDER BY name OFFSET ? ROWS FETCH NEXT ? ROWS ONLY",
       "COP"},
      {"archive moment", &kSqlArchived, {u"ARCHIVED"}, {u"name"}, u"", u"", -1, 0, false, 7, 6, 0, false, {}, false,
       "select name from ARCHIVED WHERE ARCHIVED.KWX_TO_DATE = ?", "T"},
      {"star of an archiving table lists its columns", nullptr, {u"ARCHIVED"}, {u"*"}, u"", u"", -1, 0, false, 7, 0,
       0, false, {}, false, "select ARCHIVED.OBJECTID, ARCHIVED.name from ARCHIVED", ""},
      {"star over two tables with a log file names both", &kSqlBinary, {u"PARCELS", u"OWNERS"}, {u"*"}, u"", u"", 0x10,
       0, false, 7, 0, 0, false, {}, false,
       "select PARCELS.*, OWNERS.*, " + f7 + " from gisdb.EDITOR1.VYR_logpool_3 LF_, PARCELS LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON "
       "SHAPE.fid = PARCELS.SHAPE , OWNERS where ( LF_.vyr_row_id = PARCELS.OBJECTID )",
       ""},
  };
  std::string statements;
  for (const Case& c : cases) {
    // Names the row in each failure message, as all rows share the same assertions.
    SCOPED_TRACE(c.name);
    MssLayerSql q;
    fill(q, inst_, c.layer, c.tables, c.columns, c.where, c.order, c.method, c.callers, c.log_flags, c.log_pool);
    q.joins = c.joins;
    q.paginate = c.paginate;
    // Must be set before the build, since the choice of filter text depends on it: the two TRAILS
    // rows are alike except for level 5 or 6 and expect "WI" and "S".
    q.server_level = c.level;
    if (c.envelope) {
      // Corners (10,10) and (20,20), an envelope with an extent in both directions. The values
      // never show in the statement, which only has markers for the filter shape.
      q.envelope[0] = q.envelope[1] = 10;
      q.envelope[2] = q.envelope[3] = 20;
    }
    // A fatal check: if the build fails there is no statement worth comparing, so the test stops
    // here and skips the remaining rows and the grammar check. The comparisons below only record a
    // failure and go on.
    ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, c.append_shape), 0);
    EXPECT_EQ(squeeze(q.statement), c.statement);
    EXPECT_EQ(marker_kinds(q), c.markers);
    // Each marker must yield two entries in the list of pairs: "COP" makes 6 and a statement
    // without markers makes 0. This catches a marker that is written into the text but left out of
    // the binding.
    EXPECT_EQ(db_layer_sql_param_pairs(q).size(), 2 * c.markers.size());
    statements += vyr::core::narrow(q.statement) + "\n";
  }
  // Each statement is one the independent T-SQL grammar takes (or a construct it lists
  // as beyond it).
  std::string why;
  // All statements go to the grammar in one call, one per line, with the reason for a refusal
  // returned in why. It guards against an expected text that matches the builder but is not valid
  // T-SQL itself.
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements, dir_, &why)) << why;
}

// A versioned read of a geometry layer's table: its rows come from the derived table of
// the state's read under that table's alias, and the primary filter names the shape
// column through the alias (the table's own name is not in scope there).
TEST_F(MssLayerSqlText, VersionedLayerFilteredThroughItsAlias) {
  // The three version vectors run parallel to the table list, one entry per table, with a non-zero
  // entry marking a table read through a version. The derived table's text replaces the table name
  // whole and must end with the same alias that stands in version_aliases.
  open_ready();
  MssLayerSql q;
  fill(q, inst_, &kSqlGeometry, {u"ROADS"}, {u"OBJECTID", u"SHAPE"}, u"", u"", 0, 0, -1, 0);
  q.server_level = 11;
  q.versioned = {3};
  q.version_aliases = {u"V__3"};
  // The alias b exists only inside the parentheses; outside them V__3 is the one name for these
  // rows, so a filter on ROADS.SHAPE would not resolve.
  q.version_texts = {u"(SELECT b.OBJECTID,b.SHAPE FROM ROADS b) V__3"};
  q.envelope[0] = q.envelope[1] = 10;
  q.envelope[2] = q.envelope[3] = 20;
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, false), 0);
  EXPECT_EQ(squeeze(q.statement),
            "select OBJECTID, SHAPE from (SELECT b.OBJECTID,b.SHAPE FROM ROADS b) V__3 WHERE V__3.SHAPE.Filter (?) = 1");
  EXPECT_EQ(marker_kinds(q), "S");
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(vyr::core::narrow(q.statement) + "\n", dir_, &why)) << why;
}

// The conditions the statement adds on the layer's table (the primary filter, the
// archive moment) name it as the FROM list leaves it in scope: by the alias written
// behind it among several tables, by the derived table's alias in a versioned read, and
// by its own name when a lone table's alias is dropped or there is none.
TEST_F(MssLayerSqlText, ConditionsNameTheLayerTableAsItIsInScope) {
  // Checks the table name in front of the added condition in each scope. For "ROADS r" beside
  // "OWNERS o" the alias stays in the FROM list and the filter reads r.SHAPE; for a lone
  // "EDITOR1.ROADS r" the alias is dropped and the filter reads ROADS.SHAPE, without the owner.
  open_ready();
  // This local type hides the Case of the enclosing namespace and has its own field order, so rows
  // cannot be moved between the two tables unchanged.
  struct Case {
    const char* name;
    const QO_LAYER* layer;
    std::vector<U> tables, columns;
    int32_t method;
    bool envelope, versioned;
    std::string statement;
  } cases[] = {
      {"filter of an aliased layer table among two", &kSqlGeometry, {u"ROADS r", u"OWNERS o"}, {u"r.SHAPE", u"o.name"},
       0, true, false, "select r.SHAPE, o.name from ROADS r , OWNERS o WHERE r.SHAPE.Filter (?) = 1"},
      {"filter of a lone aliased table", &kSqlGeometry, {u"EDITOR1.ROADS r"}, {u"SHAPE"}, 0, true, false,
       "select SHAPE from EDITOR1.ROADS WHERE ROADS.SHAPE.Filter (?) = 1"},
      {"filter of two tables without aliases", &kSqlGeometry, {u"ROADS", u"OWNERS"}, {u"ROADS.SHAPE"}, 0, true, false,
       "select ROADS.SHAPE from ROADS , OWNERS WHERE ROADS.SHAPE.Filter (?) = 1"},
      {"archive moment of an aliased layer table among two", &kSqlArchived, {u"ARCHIVED a", u"OWNERS o"},
       {u"a.name", u"o.name"}, 6, false, false,
       "select a.name, o.name from ARCHIVED a , OWNERS o WHERE a.KWX_TO_DATE = ?"},
      {"archive moment of a lone aliased table", &kSqlArchived, {u"ARCHIVED a"}, {u"name"}, 6, false, false,
       "select name from ARCHIVED WHERE ARCHIVED.KWX_TO_DATE = ?"},
      {"archive moment of a versioned read", &kSqlArchived, {u"ARCHIVED"}, {u"name"}, 6, false, true,
       "select name from (SELECT b.OBJECTID,b.name FROM ARCHIVED b) V__3 WHERE V__3.KWX_TO_DATE = ?"},
  };
  std::string statements;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MssLayerSql q;
    // Method 6 is what adds the archive moment condition on KWX_TO_DATE; method 0 leaves it out,
    // and the filter rows then depend on the envelope alone.
    fill(q, inst_, c.layer, c.tables, c.columns, u"", u"", c.method, 0, -1, 0);
    q.server_level = 11;
    if (c.versioned) {
      // One entry is enough here because the single versioned row has a single table. A versioned
      // row with two tables would need a second entry in each of the three vectors.
      q.versioned = {3};
      q.version_aliases = {u"V__3"};
      q.version_texts = {u"(SELECT b.OBJECTID,b.name FROM ARCHIVED b) V__3"};
    }
    if (c.envelope) {
      q.envelope[0] = q.envelope[1] = 10;
      q.envelope[2] = q.envelope[3] = 20;
    }
    ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, false), 0);
    EXPECT_EQ(squeeze(q.statement), c.statement);
    statements += vyr::core::narrow(q.statement) + "\n";
  }
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements, dir_, &why)) << why;
}

// The select-list items the statement writes on the layer's table (geometry attributes,
// the appended shape, the row id, the geometry-attribute column, "*", a colliding bare
// name) and the client's columns on a versioned table name the table as the FROM list
// leaves it in scope: its name, the alias written behind it among several tables, or
// the versioned read's alias.
TEST_F(MssLayerSqlText, SelectItemsNameTheLayerTableAsItIsInScope) {
  // Each item is tried against several shapes of the FROM list, so a name that is right for one
  // table but out of scope for another shape is noticed. The comparison is textual: a versioned
  // read expects "V__3.OBJECTID AS QO_ROW_ID", a plain one "ROADS.OBJECTID QO_ROW_ID" without AS.
  open_ready();
  // Used for both the input and the expected text, so the two cannot drift apart. The row on
  // PARCELS uses it as well: the builder splices the text in as given and does not compare it with
  // the table's name.
  const std::string roads = "(SELECT b.OBJECTID,b.name,b.SHAPE FROM ROADS b) V__3";
  struct Case {
    const char* name;
    const QO_LAYER* layer;
    std::vector<U> tables, columns;
    bool append_shape, versioned;  // versioned: the first table is read under V__3
    std::string statement;
  } cases[] = {
      {"geometry attribute, one table", &kSqlGeometry, {u"ROADS"}, {u"SHAPE.AREA"}, false, false,
       "select ROADS.SHAPE.STArea() from ROADS"},
      {"geometry attribute, two tables", &kSqlGeometry, {u"ROADS", u"OWNERS"}, {u"SHAPE.AREA", u"OWNERS.name"}, false,
       false, "select ROADS.SHAPE.STArea(), OWNERS.name from ROADS , OWNERS"},
      {"geometry attribute, aliased among two", &kSqlGeometry, {u"ROADS r", u"OWNERS o"}, {u"SHAPE.LEN", u"o.name"},
       false, false, "select r.SHAPE.STLength(), o.name from ROADS r , OWNERS o"},
      {"geometry attribute, versioned read", &kSqlGeometry, {u"ROADS"}, {u"SHAPE.NUMOFPTS"}, false, true,
       "select V__3.SHAPE.STNumPoints() from " + roads},
      {"appended shape, two tables", &kSqlGeometry, {u"ROADS", u"OWNERS"}, {u"OWNERS.name"}, true, false,
       "select OWNERS.name, ROADS.SHAPE from ROADS , OWNERS"},
      {"appended shape, aliased among two", &kSqlGeometry, {u"ROADS r", u"OWNERS o"}, {u"o.name"}, true, false,
       "select o.name, r.SHAPE from ROADS r , OWNERS o"},
      {"appended shape, versioned read", &kSqlGeometry, {u"ROADS"}, {u"name"}, true, true,
       "select name, V__3.SHAPE from " + roads},
      {"appended shape, versioned layer table among two", &kSqlGeometry, {u"ROADS", u"OWNERS"}, {u"OWNERS.name"},
       true, true, "select OWNERS.name, V__3.SHAPE from " + roads + " , OWNERS"},
      {"row id, two tables", &kSqlGeometry, {u"ROADS", u"OWNERS"}, {u"QO_ROW_ID"}, false, false,
       "select ROADS.OBJECTID QO_ROW_ID from ROADS , OWNERS"},
      {"row id, aliased among two", &kSqlGeometry, {u"ROADS r", u"OWNERS o"}, {u"QO_ROW_ID"}, false, false,
       "select r.OBJECTID QO_ROW_ID from ROADS r , OWNERS o"},
      {"row id, versioned read", &kSqlGeometry, {u"ROADS"}, {u"QO_ROW_ID"}, false, true,
       "select V__3.OBJECTID AS QO_ROW_ID from " + roads},
      {"geometry-attribute column, two tables", &kSqlGeometryAttr, {u"ROADS", u"OWNERS"},
       {u"ROADS.SHAPE", u"OWNERS.name"}, false, false,
       "select ROADS.SHAPE, OWNERS.name, gisdb.EDITOR1.ROADS.KWX_GEOMATTR_DATA from ROADS , OWNERS"},
      {"geometry-attribute column, aliased among two", &kSqlGeometryAttr, {u"ROADS r", u"OWNERS o"},
       {u"r.SHAPE", u"o.name"}, false, false, "select r.SHAPE, o.name, r.KWX_GEOMATTR_DATA from ROADS r , OWNERS o"},
      {"geometry-attribute column, versioned read", &kSqlGeometryAttr, {u"ROADS"}, {u"SHAPE"}, false, true,
       "select SHAPE, V__3.KWX_GEOMATTR_DATA from " + roads},
      {"star, versioned read", &kSqlGeometry, {u"ROADS"}, {u"*"}, false, true, "select V__3.* from " + roads},
      {"star expanded over two aliased tables", &kSqlGeometryAttr, {u"ROADS r", u"OWNERS o"}, {u"*"}, false, false,
       "select r.OBJECTID, r.name, o.*, r.KWX_GEOMATTR_DATA from ROADS r , OWNERS o"},
      {"colliding bare name, versioned read", &kSqlBinary, {u"PARCELS"}, {u"area"}, false, true,
       "select V__3.area from " + roads},
      {"client's qualified column, versioned read", &kSqlGeometry, {u"ROADS"}, {u"ROADS.name", u"EDITOR1.ROADS.SHAPE"},
       false, true, "select V__3.name, V__3.SHAPE from " + roads},
      {"client's aggregate, versioned read", &kSqlGeometry, {u"ROADS"}, {u"count(EDITOR1.ROADS.OBJECTID)"}, false, true,
       "select count(V__3.OBJECTID) from " + roads},
      {"client's column of a plain table beside a versioned one", &kSqlGeometry, {u"ROADS", u"OWNERS"},
       {u"ROADS.name", u"OWNERS.name"}, false, true, "select V__3.name, OWNERS.name from " + roads + " , OWNERS"},
      {"client's columns through a lone table's dropped alias", &kSqlGeometry, {u"EDITOR1.ROADS r"},
       {u"r.name", u"count(r.OBJECTID)", u"r.SHAPE.AREA"}, false, false,
       "select EDITOR1.ROADS.name, count(EDITOR1.ROADS.OBJECTID), ROADS.SHAPE.STArea() from EDITOR1.ROADS"},
      {"client's column through a lone versioned table's dropped alias", &kSqlGeometry, {u"ROADS r"}, {u"r.name"},
       false, true, "select V__3.name from " + roads},
  };
  std::string statements;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MssLayerSql q;
    fill(q, inst_, c.layer, c.tables, c.columns, u"", u"", 0, 0, -1, 0);
    q.server_level = 11;
    if (c.versioned) {
      // The vectors are sized to the table list before the first entry is set. For ROADS and
      // OWNERS this gives {3, 0}, and the zero keeps OWNERS a plain table with its own name.
      q.versioned.assign(c.tables.size(), 0);
      q.version_aliases.assign(c.tables.size(), U());
      q.version_texts.assign(c.tables.size(), U());
      q.versioned[0] = 3;
      q.version_aliases[0] = u"V__3";
      // Widens character by character, which is right only because the text is plain ASCII.
      q.version_texts[0] = U(roads.begin(), roads.end());
    }
    // The feature table is never joined in this mode, so the FROM list holds nothing but the row's
    // own tables and the naming can be read off directly.
    ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNever, c.append_shape), 0);
    EXPECT_EQ(squeeze(q.statement), c.statement);
    statements += vyr::core::narrow(q.statement) + "\n";
  }
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements, dir_, &why)) << why;
}

// The caller's where and order-by texts name a lone table by the alias the FROM list
// drops: they name it by the table instead, literals and longer names left as written.
TEST_F(MssLayerSqlText, ALoneTablesDroppedAliasInTheCallersTexts) {
  open_ready();
  MssLayerSql q;
  // The qualifier is matched without regard to case, so both p.area and P.name become
  // EDITOR1.PARCELS names. The p in gp.q is the tail of a longer name and 'p.x' is a literal; a
  // plain search and replace would damage both.
  fill(q, inst_, nullptr, {u"EDITOR1.PARCELS p"}, {u"p.name"}, u"p.area > 5 and p.name <> 'p.x' and gp.q = 1",
       u"ORDER BY P.name", 0, 0, -1, 0);
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNever, false), 0);
  EXPECT_EQ(squeeze(q.statement),
            "select EDITOR1.PARCELS.name from EDITOR1.PARCELS where (EDITOR1.PARCELS.area > 5 and EDITOR1.PARCELS.name "
            "<> 'p.x' and gp.q = 1) ORDER BY EDITOR1.PARCELS.name");
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(vyr::core::narrow(q.statement) + "\n", dir_, &why)) << why;
}

// The caller's where, order-by and ON texts on a versioned read: each qualifier that
// names a versioned table becomes its alias, found on a folded copy and spliced into the
// text as written; literals, longer names and a short form two tables share stay.
TEST_F(MssLayerSqlText, VersionAliasesInTheCallersTexts) {
  // Calls the rewrite directly, without building a statement. The first three tables are versioned
  // and OWNERS is not. PARCELS appears under two owners, so only an owner-qualified form tells
  // them apart: Editor1.Parcels becomes V__6, gis.parcels becomes V__5, and bare parcels stays.
  open_ready();
  MssLayerSql q;
  fill(q, inst_, nullptr, {u"gisdb.EDITOR1.ROADS", u"GIS.PARCELS", u"EDITOR1.PARCELS", u"OWNERS"}, {u"name"}, u"",
       u"", 0, 0, -1, 0);
  q.versioned = {3, 5, 6, 0};
  q.version_aliases = {u"V__3", u"V__5", u"V__6", u""};
  // Counts how often the rewrite asks for the current database. The callback holds a reference to
  // this local, so the query must not be used beyond this function.
  int asked = 0;
  q.current_database = [&asked]() {
    ++asked;
    // Upper case on purpose beside the lower-case gisdb in the table list: the two must still
    // count as the same database, or EDITOR1.ROADS and the bare ROADS would not be recognised.
    return U(u"GISDB");
  };
  struct Rewrite {
    U text;
    std::string expected;
  } cases[] = {
      {u"ROADS.name = 'Main St' and Editor1.Parcels.pid = gis.parcels.pid",
       "V__3.name = 'Main St' and V__6.pid = V__5.pid"},
      {u"parcels.pid = 1", "parcels.pid = 1"},  // two tables' short form names neither
      {u"gisdb.editor1.roads.shape IS NULL or EDITOR1.ROADS.a = roads.b and Roads.c = 1",
       "V__3.shape IS NULL or V__3.a = V__3.b and V__3.c = 1"},
      {u"myroads.a = 1 and x.roads.b = 2 and #roads.c = 3 and \"roads\".d = 4",
       "myroads.a = 1 and x.roads.b = 2 and #roads.c = 3 and \"roads\".d = 4"},
      {u"name = 'roads.x' and ROADS.x = 'it''s ROADS.y' and N'ROADS.z' = ROADS.z",
       "name = 'roads.x' and V__3.x = 'it''s ROADS.y' and N'ROADS.z' = V__3.z"},
      {u"OWNERS.oid = (ROADS.oid)", "OWNERS.oid = (V__3.oid)"},
  };
  for (const Rewrite& c : cases) {
    const U out = db_layer_sql_version_aliases(q, c.text);
    EXPECT_EQ(vyr::core::narrow(out), c.expected) << vyr::core::narrow(c.text);
  }
  // Six texts, six questions. The third text has four qualifiers to replace, so asking again for
  // each qualifier would push the count above six.
  EXPECT_EQ(asked, int(std::size(cases)));

  // A database other than the current one: only the fully qualified form names it.
  q.tables = {u"otherdb.EDITOR1.ROADS"};
  q.versioned = {3};
  q.version_aliases = {u"V__3"};
  EXPECT_EQ(vyr::core::narrow(db_layer_sql_version_aliases(q, u"otherdb.editor1.roads.a = roads.b")),
            "V__3.a = roads.b");
  // Nothing read through a version: the text stays, the database is not asked.
  q.versioned = {0};
  // Zero marks the table as not versioned although an alias is still present, so the alias alone
  // must not trigger a rewrite. The counter is reset to show that the early way out comes before
  // the database is asked.
  asked = 0;
  EXPECT_EQ(vyr::core::narrow(db_layer_sql_version_aliases(q, u"EDITOR1.ROADS.a = 1")), "EDITOR1.ROADS.a = 1");
  EXPECT_EQ(asked, 0);
}

// The whole statement of a versioned read joined to a plain table: the ON text, the
// where text (with the geometry-attribute rewrite behind it) and the order-by text name
// the layer's table by its alias.
TEST_F(MssLayerSqlText, VersionedJoinStatementRewritesEveryCallerText) {
  // Runs the rewrites together, where their order matters. Roads.SHAPE.area first becomes
  // V__3.SHAPE.area and then V__3.SHAPE.STArea(). The leading "where" of the caller's text is
  // taken off and the rest put in parentheses, so the filter added with AND applies to the whole
  // condition.
  open_ready();
  const std::string roads = "(SELECT b.OBJECTID,b.name,b.oid,b.SHAPE FROM ROADS b) V__3";
  MssLayerSql q;
  fill(q, inst_, &kSqlGeometry, {u"ROADS", u"OWNERS"}, {u"ROADS.name", u"OWNERS.name"},
       u"where roads.name <> 'ROADS.x' and Roads.SHAPE.area > ?", u"ORDER BY EDITOR1.ROADS.name", 0, 1, -1, 0);
  // The join names its left side by the table, not by the alias; the builder finds the versioned
  // entry for it and writes the derived table there.
  q.joins = {{DB_JOIN_ITEM_TABLE, u"ROADS", DB_JOIN_LEFT_OUTER, u"", u"ON ROADS.oid = OWNERS.oid",
              DB_JOIN_ITEM_TABLE, u"OWNERS"}};
  q.server_level = 11;
  q.versioned = {3, 0};
  q.version_aliases = {u"V__3", u""};
  q.version_texts = {U(roads.begin(), roads.end()), u""};
  q.envelope[0] = q.envelope[1] = 10;
  q.envelope[2] = q.envelope[3] = 20;
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, true), 0);
  EXPECT_EQ(squeeze(q.statement),
            "select V__3.name, OWNERS.name, V__3.SHAPE from " + roads +
                " LEFT OUTER JOIN OWNERS ON V__3.oid = OWNERS.oid where (V__3.name <> 'ROADS.x' and "
                "V__3.SHAPE.STArea() > ?) AND V__3.SHAPE.Filter (?) = 1 ORDER BY V__3.name");
  // The caller's marker comes first because its condition is written ahead of the filter. Swapping
  // the two would bind the shape to the area comparison.
  EXPECT_EQ(marker_kinds(q), "CS");
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(vyr::core::narrow(q.statement) + "\n", dir_, &why)) << why;
}

// What the readers are told: the hidden columns behind the caller's, the shape-only road,
// the feature-table join asked for by mode.
TEST_F(MssLayerSqlText, RecordedRolesAndModes) {
  // Reuses one query for several builds, so each build has to set its results anew: shape_only
  // goes from true to false and feature_columns from 4 to 0. The registration callback is first
  // set for the CAD layer, whose side join needs the row id column.
  open_ready();
  MssLayerSql q;
  q.inst = inst_;
  q.user = u"EDITOR1";
  q.tables = {u"PARCELS"};
  q.columns = {u"SHAPE"};
  q.layer = &kSqlBinary;
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, false), 0);
  EXPECT_TRUE(q.shape_only);
  EXPECT_TRUE(q.filter_in_process);
  // The four hidden columns fid, numofpts, entity and points; readers need the count to tell them
  // from the columns the caller asked for.
  EXPECT_EQ(q.feature_columns, 4);
  EXPECT_EQ(q.fetch_kind, 2);

  // A where text makes the rows come through the full fetch; the geometry layer never
  // takes the shape-only road.
  q.where = u"name = 'x'";
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, false), 0);
  EXPECT_FALSE(q.shape_only);
  // The where text is removed before the layer is changed, so that shape_only being false below
  // comes from the geometry layer and not from a leftover condition.
  q.where.clear();
  q.layer = &kSqlGeometryCad;
  q.tables = {u"ROADS"};
  q.registration = fixture_registration;
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, false), 0);
  EXPECT_FALSE(q.shape_only);
  // The one extra column is the CAD column of the side table, placed behind the caller's SHAPE.
  EXPECT_EQ(q.extra_columns, 1);
  EXPECT_TRUE(q.cad_side_join);

  // Mode 1 joins the feature table without a shape column, mode 2 never, and a column
  // read through the spatial column asks for it in mode 0.
  q.layer = &kSqlBinary;
  q.tables = {u"PARCELS"};
  q.columns = {u"name"};
  // The join is written although nothing in the select list uses it, and no hidden columns are
  // added, since the shape itself is not selected.
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinAlways, false), 0);
  EXPECT_EQ(squeeze(q.statement), "select name from PARCELS LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE");
  q.columns = {u"SHAPE"};
  // The reverse case: the shape is selected, but without the join there is nothing to take hidden
  // columns from, so their count has to fall back to 0.
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNever, false), 0);
  EXPECT_EQ(squeeze(q.statement), "select SHAPE from PARCELS");
  EXPECT_EQ(q.feature_columns, 0);
  // On a binary layer SHAPE.numofpts is a real column of the joined feature table and stays as
  // written. On a geometry layer the same text would turn into a call of STNumPoints().
  q.columns = {u"name", u"SHAPE.numofpts"};
  ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, false), 0);
  EXPECT_TRUE(q.feature_columns_needed);
  EXPECT_EQ(squeeze(q.statement),
            "select name, SHAPE.numofpts from PARCELS LEFT JOIN gisdb.EDITOR1.f7 SHAPE ON SHAPE.fid = PARCELS.SHAPE");
}

// Caller fragments stay one balanced piece of the engine's statement; names are names.
TEST_F(MssLayerSqlText, HostileFragmentsAndWrongQueries) {
  // Each row spoils one part of an otherwise plain query and expects a particular code: a syntax
  // error for free text that is not one balanced piece, an invalid name for table operands, and an
  // invalid parameter value when markers and parameter count disagree.
  open_ready();
  // Filled by position like the tables above; rc is the code the build must return, and there is
  // no statement to compare.
  struct Bad {
    const char* name;
    const QO_LAYER* layer;
    std::vector<U> tables, columns;
    U where, order, prefix;
    MssQueryJoin join;
    int32_t method, callers, log_flags;
    int rc;
  };
  // An empty join has a join kind of zero, which the loop reads as no join at all.
  const MssQueryJoin none{};
  // The first row shows why counting parentheses is not enough. Wrapped by the builder, "1=1) or
  // (1=1" becomes "(1=1) or (1=1)", which balances, yet the OR then stands outside the log
  // restriction. The depth must never fall below its starting level at any point of the fragment.
  const std::vector<Bad> cases = {
      {"where closing the log restriction", &kSqlBinary, {u"PARCELS"}, {u"name"}, u"1=1) or (1=1", u"", u"", none, 0, 0,
       0x10, QO_SQL_SYNTAX_ERROR},
      {"second statement in where", nullptr, {u"OWNERS"}, {u"name"}, u"x = 1; DROP TABLE OWNERS", u"", u"", none, 0,
       0, -1, QO_SQL_SYNTAX_ERROR},
      {"open literal", nullptr, {u"OWNERS"}, {u"name"}, u"name = 'abc", u"", u"", none, 0, 0, -1,
       QO_SQL_SYNTAX_ERROR},
      {"comment in order-by", nullptr, {u"OWNERS"}, {u"name"}, u"", u"ORDER BY name --", u"", none, 0, 0, -1,
       QO_SQL_SYNTAX_ERROR},
      {"prefix with a statement end", nullptr, {u"OWNERS"}, {u"name"}, u"", u"", u"TOP 5;", none, 0, 0, -1,
       QO_SQL_SYNTAX_ERROR},
      {"column with a statement end", nullptr, {u"OWNERS"}, {u"name; DROP TABLE x"}, u"", u"", u"", none, 0, 0, -1,
       QO_SQL_SYNTAX_ERROR},
      {"join condition closing a parenthesis", nullptr, {u"PARCELS", u"OWNERS"}, {u"name"}, u"", u"", u"",
       {DB_JOIN_ITEM_TABLE, u"PARCELS", DB_JOIN_INNER, u"", u"ON a = b)", DB_JOIN_ITEM_TABLE, u"OWNERS"}, 0, 0, -1,
       QO_SQL_SYNTAX_ERROR},
      {"derived table with a second statement", nullptr, {u"PARCELS", u"OWNERS"}, {u"name"}, u"", u"", u"",
       {DB_JOIN_ITEM_TABLE, u"PARCELS", DB_JOIN_CROSS, u"", u"", DB_JOIN_ITEM_LITERAL, u"(SELECT 1) d; SELECT 2"}, 0,
       0, -1, QO_SQL_SYNTAX_ERROR},
      {"table name with a statement", nullptr, {u"OWNERS; DROP TABLE x"}, {u"name"}, u"", u"", u"", none, 0, 0, -1,
       QO_INVALID_NAME},
      {"join operand that is no name", nullptr, {u"PARCELS", u"OWNERS"}, {u"name"}, u"", u"", u"",
       {DB_JOIN_ITEM_TABLE, u"PARCELS", DB_JOIN_INNER, u"", u"ON 1 = 1", DB_JOIN_ITEM_TABLE, u"OWNERS o(x)"}, 0, 0,
       -1, QO_INVALID_NAME},
      {"caller marker without a parameter", nullptr, {u"OWNERS"}, {u"name"}, u"name = ?", u"", u"", none, 0, 0, -1,
       QO_INVALID_PARAM_VALUE},
      {"marker inside a literal is no marker", nullptr, {u"OWNERS"}, {u"name"}, u"name = '?'", u"", u"", none, 0, 1,
       -1, QO_INVALID_PARAM_VALUE},
      {"unknown geometry attribute", &kSqlGeometry, {u"ROADS"}, {u"SHAPE.PERIMETER"}, u"", u"", u"", none, 0, 0, -1,
       QO_INTEGRITY_VIOLATION},
      {"row id without a layer", nullptr, {u"OWNERS"}, {u"QO_ROW_ID"}, u"", u"", u"", none, 0, 0, -1,
       QO_NO_OUTPUT_BUFFER},
      {"row id of another table", &kSqlBinary, {u"PARCELS", u"OWNERS"}, {u"OWNERS.QO_ROW_ID"}, u"", u"", u"", none, 0,
       0, -1, QO_NO_OUTPUT_BUFFER},
      {"archive differences before any classification of the connection", nullptr, {u"OWNERS"}, {u"name"}, u"", u"",
       u"", none, 9, 0, -1, QO_INVALID_PARAM_VALUE},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    MssLayerSql q;
    fill(q, inst_, c.layer, c.tables, c.columns, c.where, c.order, c.method, c.callers, c.log_flags, 0);
    q.prefix = c.prefix;
    if (c.join.join_kind) q.joins = {c.join};
    // A non-fatal check, so one wrong code does not keep the later rows from running.
    EXPECT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, false), c.rc);
  }
}

// A keyset restricts its table through the KS derived table and its comparison, with the
// keyset id's marker where the text has it; on a versioned table its derived table does
// it, and the statement adds nothing but that table's markers.
TEST_F(MssLayerSqlText, KeysetRestriction) {
  // Follows the keyset marker through the text. The KS derived table stands in the FROM list,
  // ahead of every condition, so its marker precedes the others: with a log and a caller parameter
  // the order is "KLC", even though the log table itself is listed before KS.
  open_ready();
  const MssQueryJoin inner{DB_JOIN_ITEM_TABLE, u"PARCELS", DB_JOIN_INNER, u"", u"ON PARCELS.oid = OWNERS.oid",
                           DB_JOIN_ITEM_TABLE, u"OWNERS"};
  // Ends in a comma because it is placed in front of the remaining FROM list. KEYVAL and the
  // temporary table's name must agree with the values set on the query below.
  const std::string ks = "(SELECT DISTINCT KEYVAL FROM ##keyset_4_gisdb_t WHERE keyset_id = ?) KS,";
  struct KeysetCase {
    const char* name;
    std::vector<U> tables;
    U keyset_table;
    U where;
    int32_t callers, log_flags;
    std::vector<MssQueryJoin> joins;
    bool versioned;
    std::string statement, markers;
  };
  const std::vector<KeysetCase> cases = {
      {"plain table", {u"OWNERS"}, u"OWNERS", u"", 0, -1, {}, false,
       "select name from " + ks + " OWNERS WHERE (KS.KEYVAL = OWNERS.oid)", "K"},
      {"behind the client's condition", {u"OWNERS"}, u"OWNERS", u"name > ?", 1, -1, {}, false,
       "select name from " + ks + " OWNERS where (name > ?) AND (KS.KEYVAL = OWNERS.oid)", "KC"},
      {"with a log file: the keyset marker comes first", {u"PARCELS"}, u"PARCELS", u"name > ?", 1, 0x20, {}, false,
       "select name from gisdb.EDITOR1.VYR_logpool_3 LF_, " + ks +
           " PARCELS where ( LF_.logfile_data_id = ? ) and (name > ?) and ( LF_.vyr_row_id = PARCELS.OBJECTID ) AND "
           "(KS.KEYVAL = PARCELS.oid)",
       "KLC"},
      {"in a join list", {u"PARCELS", u"OWNERS"}, u"OWNERS", u"", 0, -1, {inner}, false,
       "select name from " + ks + " PARCELS INNER JOIN OWNERS ON PARCELS.oid = OWNERS.oid WHERE (KS.KEYVAL = "
       "OWNERS.oid)",
       "K"},
      {"versioned table applies it inside", {u"OWNERS"}, u"OWNERS", u"name > ?", 1, -1, {}, true,
       "select name from (SELECT ? x UNION ALL SELECT ? x) v where (name > ?)", "KKC"},
  };
  std::string statements;
  for (const KeysetCase& c : cases) {
    SCOPED_TRACE(c.name);
    MssLayerSql q;
    fill(q, inst_, nullptr, c.tables, {u"name"}, c.where, u"", 0, c.callers, c.log_flags, 0);
    q.joins = c.joins;
    q.keyset.active = true;
    // The id never appears in the statement, which has only a marker for it; the value travels
    // with the parameters.
    q.keyset.keyset_id = 5;
    q.keyset.value_column = u"KEYVAL";
    // Two table names are in play: this is the table being restricted, and keyset_table below is
    // the one holding the key values. The comparison KS.KEYVAL = OWNERS.oid is put together from
    // value_column, this table and column.
    q.keyset.table = c.keyset_table;
    q.keyset.column = u"oid";
    q.keyset_table = u"##keyset_4_gisdb_t";
    if (c.versioned) {
      // The versioned read's own text, with its two keyset markers.
      q.versioned = {3};
      q.version_aliases = {u"v"};
      q.version_texts = {u"(SELECT ? x UNION ALL SELECT ? x) v"};
      q.keyset_in_version = 0;
      // Has to equal the number of question marks in the version's text. Here it is two, so the
      // parameters start with "KK" before the caller's "C"; a different number would shift every
      // parameter behind them.
      q.keyset_version_markers = 2;
    }
    ASSERT_EQ(db_stream_build_layer_sql(q, kLayerSqlJoinNeeded, false), 0);
    EXPECT_EQ(squeeze(q.statement), c.statement);
    EXPECT_EQ(marker_kinds(q), c.markers);
    statements += vyr::core::narrow(q.statement) + "\n";
  }
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(statements, dir_, &why)) << why;

  // The keyset's table enters the text: it must be a name.
  MssLayerSql bad;
  // The table list itself is valid here, so the refusal can only come from the keyset's table
  // name.
  fill(bad, inst_, nullptr, {u"OWNERS"}, {u"name"}, u"", u"", 0, 0, -1, 0);
  bad.keyset.active = true;
  bad.keyset.value_column = u"KEYVAL";
  bad.keyset.table = u"OWNERS o; DROP TABLE x";
  bad.keyset.column = u"oid";
  bad.keyset_table = u"##keyset_4_gisdb_t";
  EXPECT_EQ(db_stream_build_layer_sql(bad, kLayerSqlJoinNeeded, false), QO_INVALID_NAME);
}

// Calls the rewrite alone, so neither the fixture nor an instance is needed. The column is found
// without regard to case and kept as the caller spelled it: shape.AREA becomes shape.STArea().
// XSHAPE.area, SHAPE.areas and SHAPE.area() must stay, which requires checking the characters on
// both sides of a match.
TEST(MssLayerSqlRewrite, GeometryAttributesOutsideLiterals) {
  struct Rewrite {
    U text;
    std::string expected;
  };
  const std::vector<Rewrite> cases = {
      {u"SHAPE.area > 10", "SHAPE.STArea() > 10"},
      {u"shape.AREA > 1 and SHAPE.len < 2 or SHAPE.area < 5", "shape.STArea() > 1 and SHAPE.STLength() < 2 or SHAPE.STArea() < 5"},
      {u"ROADS.SHAPE.numofpts = 3", "ROADS.SHAPE.STNumPoints() = 3"},
      {u"name = 'Main St' and SHAPE.area > 1", "name = 'Main St' and SHAPE.STArea() > 1"},
      {u"note = 'SHAPE.area' and x = 'it''s SHAPE.len'", "note = 'SHAPE.area' and x = 'it''s SHAPE.len'"},
      {u"XSHAPE.area > 1 and SHAPE.areas > 1 and SHAPE.area() > 1", "XSHAPE.area > 1 and SHAPE.areas > 1 and SHAPE.area() > 1"},
  };
  for (const Rewrite& c : cases) {
    const U out = db_where_map_geometry_attributes(nullptr, c.text, u"SHAPE");
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
  }
}

// This count is what the caller's parameter number is held against. Single and double quotes both
// hide a question mark, and a doubled quote does not end a literal: 'it''s ?' counts 0, while a =
// '?' and b = ? counts 1.
TEST(MssLayerSqlRewrite, MarkersCountOutsideQuotes) {
  struct Markers {
    U text;
    int count;
  };
  const std::vector<Markers> cases = {
      {u"a = ? and b = ?", 2}, {u"a = '?' and b = ?", 1}, {u"\"odd?name\" = ?", 1}, {u"a = 'it''s ?'", 0}};
  for (const Markers& c : cases) EXPECT_EQ(vyr::common::db_sql_count_markers(c.text), c.count);
}

}  // namespace
