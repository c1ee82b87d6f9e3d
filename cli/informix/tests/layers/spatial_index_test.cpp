// A table's spatial index on Informix: a bare table's R-tree under the caller's name, made
// again under the name the catalogue gives its one index over the spatial column (none
// -64, two -558, nothing dropped), a layer's made again through its own index functions;
// another owner's table and names that are no identifiers send nothing.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "layer_rows_fixture.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

// Both halves of the UNION take owner and table, so the query has four parameters. The first half
// gives one row for each key column of a B-tree index. A negative key part means descending, so
// part -3 is column 3 with is_descending 1. The second half finds indexes built with
// st_geometry_ops, whose key text carries the operator class id in brackets. Taking that out
// leaves the column number, so with class id 101 the text 4[101] becomes 4.
constexpr const char* kDescribe =
    "SELECT idx_name, col_name, is_unique, is_descending, 0 FROM ( SELECT si.idxname AS idx_name, sc.colname AS "
    "col_name, CASE WHEN si.idxtype = 'U' THEN 1 ELSE 0 END AS is_unique, CASE WHEN "
    "ikeyextractcolno(si.indexkeys, i.indexpart) < 0 THEN 1 ELSE 0 END AS is_descending, i.indexpart + 1 AS "
    "col_seq FROM informix.systables st, informix.sysindices si, informix.syscolumns sc, informix.sysams sa, "
    "TABLE(MULTISET{0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}) AS i(indexpart) WHERE st.owner = ? AND st.tabname = ? "
    "AND st.tabtype = 'T' AND si.tabid = st.tabid AND sc.tabid = st.tabid AND sa.am_id = si.amid AND sa.am_name = "
    "'btree' AND sc.colno = ABS(ikeyextractcolno(si.indexkeys, i.indexpart)) UNION SELECT si.idxname, sc.colname, 0, "
    "0, 1 FROM informix.systables st, informix.sysindices si, informix.syscolumns sc, informix.sysopclasses so WHERE "
    "st.owner = ? AND st.tabname = ? AND si.tabid = st.tabid AND sc.tabid = st.tabid AND so.amid = si.amid AND "
    "so.opclassname = 'st_geometry_ops' AND sc.colno = REPLACE(si.indexkeys::lvarchar,'['||so.opclassid||']','') ) "
    "ix ORDER BY idx_name, col_seq";
// Lists the R-tree indexes on one table, whatever column they cover. A layer's rebuild runs it
// between its DROP and its CREATE.
constexpr const char* kRtreeIndex =
    " SELECT  si.idxname  FROM    systables st, sysindices si, sysams sa  WHERE   st.tabtype = 'T' AND  st.owner = ?  "
    "AND  st.tabname = ? AND  si.tabid = st.tabid AND  si.amid = sa.am_id AND  sa.am_name = 'rtree' ";

// Bare tables: no registration hook is installed here, so an index can only be found through the
// table's catalogue rows.
class InformixSpatialIndex : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // Opening the connection has its own traffic. Clearing it here lets the tests compare
    // statements() and transactions() with exactly what they caused themselves.
    odbc_.reset();
  }
  // Ties the statement to the first connection as well as to its text, so index DDL belongs to the
  // caller's own connection.
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // The table's indexes: rows of name and column, one column each.
  void expect_indexes(const std::vector<std::pair<const char*, const char*>>& rows) {
    expect(kDescribe);
    // The pair appears twice because each half of the UNION has its own owner and table
    // parameters.
    odbc_.binds({"editor1", "roads", "editor1", "roads"});
    odbc_.column("idx_name", SQL_WVARCHAR, 160, 0, false);
    odbc_.column("col_name", SQL_WVARCHAR, 32, 0, false);
    for (const char* c : {"is_unique", "is_descending", "kind"}) odbc_.column(c, SQL_INTEGER, 10, 0, false);
    for (const auto& [index, column] : rows) odbc_.row({index, column, "0", "0", "1"});
  }
  // The record is zeroed first, so a test sets the name and nothing else.
  static SPATIAL_INDEX_INFO named(const char16_t* name) {
    SPATIAL_INDEX_INFO info{};
    vyr::core::wcopy(info.index_name, DB_SPATIAL_INDEX_NAME_LEN, name);
    return info;
  }
};

TEST_F(InformixSpatialIndex, ABareTablesIndexUnderTheCallersName) {
  expect(" CREATE INDEX roads_sidx ON editor1.roads ( shape ST_Geometry_Ops )  USING RTREE ");
  const SPATIAL_INDEX_INFO info = named(u"roads_sidx");
  ASSERT_EQ(DB_table_create_spatial_index_with_info(inst_, u"roads", u"shape", &info), 0);
  // The same request again, now refused by the server. Only a nonzero result is required, not a
  // particular code.
  expect(" CREATE INDEX roads_sidx ON editor1.roads ( shape ST_Geometry_Ops )  USING RTREE ");
  odbc_.fail("HY000", -350, "Index already exists on column.");
  EXPECT_NE(DB_table_create_spatial_index_with_info(inst_, u"roads", u"shape", &info), 0);
}

TEST_F(InformixSpatialIndex, ARebuildMakesTheColumnsOneIndexAgainUnderItsName) {
  // The index over code must be passed over, and SHAPE must match the caller's shape despite the
  // difference in case. The DROP and CREATE then use the index name from the catalogue, since the
  // caller gives none, and the column as the caller wrote it.
  expect_indexes({{"roads_ix", "code"}, {"roads_sidx", "SHAPE"}});
  expect("DROP INDEX editor1.roads_sidx");
  expect(" CREATE INDEX roads_sidx ON editor1.roads ( shape ST_Geometry_Ops )  USING RTREE ");
  ASSERT_EQ(DB_table_rebuild_spatial_index(inst_, u"roads", u"shape"), 0);

  // Zero and two matches over shape. The lone index over code counts as no match, and with two
  // there is no telling which one to make again.
  struct Case {
    std::vector<std::pair<const char*, const char*>> rows;
    int rc;
  } cases[] = {
      {{{"roads_ix", "code"}}, QO_INDEX_NOEXIST},
      {{{"roads_a", "shape"}, {"roads_b", "shape"}}, QO_MULTIPLE_SPATIAL_INDEXES},
  };
  for (const Case& c : cases) {
    // Without this, the DROP of the successful rebuild above would still be in statements() and
    // the search for it below would find it.
    odbc_.reset();
    expect_indexes(c.rows);
    EXPECT_EQ(DB_table_rebuild_spatial_index(inst_, u"roads", u"shape"), c.rc);
    EXPECT_EQ(odbc_.statements().find("DROP"), std::string::npos) << "nothing dropped";
  }
  // A failed drop keeps the index: nothing is made.
  odbc_.reset();
  expect_indexes({{"roads_sidx", "shape"}});
  expect("DROP INDEX editor1.roads_sidx");
  odbc_.fail("42000", -134, "No permission.");
  EXPECT_NE(DB_table_rebuild_spatial_index(inst_, u"roads", u"shape"), 0);
  EXPECT_EQ(odbc_.statements().find("CREATE"), std::string::npos);
}

// A bare table's one index over the column described by name and dropped by it; no
// index is nothing to drop, two are refused.
TEST_F(InformixSpatialIndex, DescribeAndDropFindTheColumnsOneIndex) {
  expect_indexes({{"roads_ix", "code"}, {"roads_sidx", "SHAPE"}});
  SPATIAL_INDEX_INFO info{};
  ASSERT_EQ(DB_table_describe_spatial_index(inst_, u"roads", u"shape", &info), 0);
  EXPECT_EQ(vyr::core::wstr(info.index_name), u"roads_sidx");
  // The minimum lying above the maximum marks the extent as empty, so a caller cannot take it for
  // real bounds.
  EXPECT_GT(info.minx, info.maxx) << "no extent is described";
  // The drop reads the catalogue for itself and does not rely on the describe before it, so the
  // rows are scripted again.
  expect_indexes({{"roads_sidx", "shape"}});
  expect("DROP INDEX editor1.roads_sidx");
  ASSERT_EQ(DB_table_drop_spatial_index(inst_, u"roads", u"shape"), 0);
  // The whole record since SetUp is one commit on the first connection: the drop's work is
  // committed and nothing is rolled back.
  EXPECT_EQ(odbc_.transactions(), "commit " + std::to_string(first_) + ";");

  // The two calls differ when no index matches: describe reports QO_INDEX_NOEXIST, while drop
  // succeeds because its goal is already met. A rebuild in the same state fails. Two matches stop
  // both calls.
  struct Case {
    std::vector<std::pair<const char*, const char*>> rows;
    int describe_rc, drop_rc;
  } cases[] = {
      {{{"roads_ix", "code"}}, QO_INDEX_NOEXIST, 0},
      {{{"roads_a", "shape"}, {"roads_b", "shape"}}, QO_MULTIPLE_SPATIAL_INDEXES, QO_MULTIPLE_SPATIAL_INDEXES},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_indexes(c.rows);
    EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"roads", u"shape", &info), c.describe_rc);
    expect_indexes(c.rows);
    EXPECT_EQ(DB_table_drop_spatial_index(inst_, u"roads", u"shape"), c.drop_rc);
    EXPECT_EQ(odbc_.statements().find("DROP"), std::string::npos) << "nothing dropped";
  }
  // Starts from an empty record, so the last check covers all three refusals below: a bad column,
  // a bad table and a null result pointer are each turned down before the catalogue is read.
  odbc_.reset();
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"roads", u"shape )", &info), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_drop_spatial_index(inst_, u"roads; DROP TABLE x", u"shape"), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"roads", u"shape", nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.statements(), "");
}

TEST_F(InformixSpatialIndex, AnotherOwnersTableAndNamesThatAreNoIdentifiersSendNothing) {
  const SPATIAL_INDEX_INFO info = named(u"");
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst_, u"ann.roads", u"shape"), QO_NOT_OWNER);
  EXPECT_EQ(DB_table_rebuild_spatial_index(inst_, u"roads", u"shape )"), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"roads; DROP TABLE x", u"shape", &info), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_spatial_index(inst_, u"roads", u"shape )"), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_spatial_index_with_info(inst_, u"roads", u"shape", nullptr), QO_INVALID_POINTER);
  // One check for all five calls above: ownership, names and the null pointer are each judged
  // before any SQL is sent.
  EXPECT_EQ(odbc_.statements(), "");
}

int32_t own_parcels(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  // Matches only the owner-qualified name. The tests pass plain parcels, so the engine has to add
  // editor1 before it asks.
  if (vyr::core::wstr(table) != u"editor1.parcels") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 12;
  // Marks the table as carrying a layer, which sends the calls below to the layer's index instead
  // of the catalogue search.
  out->object_flags = DB_REG_LAYER;
  return 0;
}

// The same entry points as for bare tables, with a registration hook that reports a layer on
// editor1.parcels.
class InformixLayerSpatialIndex : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    // Each test starts with a new cache, so the layer's row has to be read by the SELECT scripted
    // below.
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    inst_->common.hooks.registration_by_name_hook = own_parcels;
  }
  // editor1's parcels layer 7 read by its table and column, with its owner's rights.
  void expect_parcels_layer() {
    expect(ifxtest::layer_select("ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = "
                                 "? AND ly.owner = ?")
               .c_str());
    odbc_.binds({"VYRSCRIPT", "parcels", "shape", "editor1"});
    ifxtest::declare_layer_columns(odbc_);
    // The layer's id ends up in its index name: id 7 gives A7_IX1 in the tests below.
    odbc_.row(ifxtest::listed_row("7", "editor1", "134479888"));
    expect(ifxtest::kTableGrants);
    odbc_.binds({"editor1", "parcels", "editor1", "editor1", "editor1", "editor1"});
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    odbc_.row({"s--------"});
  }
};

// A layer's index is the layer's own: dropped and made by its index functions, never
// found among the table's indexes.
TEST_F(InformixLayerSpatialIndex, ALayersRebuildGoesThroughItsIndexFunctions) {
  expect_parcels_layer();
  // The order matters: the old index goes first, then the table is searched for any R-tree left.
  // The search is given no rows, so the CREATE follows under the same name, and the statistics are
  // refreshed last, once the new index exists.
  expect("DROP INDEX A7_IX1");
  expect(kRtreeIndex);
  odbc_.binds({"editor1", "parcels"});
  odbc_.column("idxname", SQL_WVARCHAR, 32, 0, false);
  expect("CREATE INDEX A7_IX1 on editor1.parcels (shape St_Geometry_Ops) using RTree ");
  expect("UPDATE STATISTICS FOR TABLE editor1.parcels");
  ASSERT_EQ(DB_table_rebuild_spatial_index(inst_, u"parcels", u"shape"), 0);
  // These words open the bare table's catalogue query, so their absence shows that path was not
  // taken.
  EXPECT_EQ(odbc_.statements().find("SELECT idx_name"), std::string::npos);
}

// A layer's index is dropped by its own name; a failed drop leaves the layer's row as it
// was.
TEST_F(InformixLayerSpatialIndex, ALayersDropGoesThroughItsOwnIndexName) {
  expect_parcels_layer();
  expect("DROP INDEX A7_IX1");
  odbc_.fail("42000", -134, "No permission.");
  EXPECT_NE(DB_table_drop_spatial_index(inst_, u"parcels", u"shape"), 0);
  EXPECT_EQ(odbc_.statements().find("update_layer"), std::string::npos) << "the layer's row is not written";
  // After the failed drop there is no second try through the catalogue either.
  EXPECT_EQ(odbc_.statements().find("SELECT idx_name"), std::string::npos);
}

}  // namespace
