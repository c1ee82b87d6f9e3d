// UPDATE STATISTICS of a registered table and the side tables a mask selects: the layer's
// feature and grid-index tables or its CAD table, the adds and deletes tables, every index
// of each table with "ALL", and the first failing side table ending the run with its code.
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_layer_flags.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

using msstest::N;

// ready() writes this and registration() copies it into object_flags, so a case picks the flags
// its registration reports without installing a different hook.
int32_t g_reg_flags = 0;

// Stands in for the registry lookup. The record is cleared before the name is compared, so a miss
// leaves zeros in it. Registration id 12 is the number that later shows up in A12 and D12, while
// the layer's side tables carry the layer id 7.
int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  // The comparison is case-sensitive on the narrowed name. editor1.roads ends here too, which is
  // what makes it the unregistered table of the last test.
  if (N(table) != "editor1.parcels") return QO_TABLE_NOREGISTERED;
  out->registration_id = 12;
  out->object_flags = g_reg_flags;
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_NAME_LEN, u"PARCELS");
  return 0;
}

// One parameter is bound, the bracketed three-part table name. A row comes back per key column,
// and key_ordinal > 0 keeps included columns out, so an index with two key columns gives two rows
// under one name. The doubled blanks belong to the expected text.
constexpr const char* kIndexList =
    "SELECT i.name, c.name, cast(i.is_unique as INTEGER),  cast(ic.is_descending_key as INTEGER),i.type FROM  "
    "sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = ic.object_id  AND i.index_id = ic.index_id INNER "
    "JOIN sys.columns c ON   ic.object_id = c.object_id AND ic.column_id = c.column_id WHERE  i.object_id = "
    "object_id(?) AND i.is_hypothetical = 0 AND ic.key_ordinal > 0 ORDER BY i.index_id, ic.key_ordinal";

class MssDbmsStatsMask : public msstest::Scripted {
 protected:
  DB_SERVER_CONFIG config_{};

  // PARCELS of EDITOR1 as layer 7 with the storage flags given, registered with the flags given.
  void ready(int32_t eflags, int32_t reg_flags) {
    // This has to come first, because the lines below already write through inst_.
    open_ready();
    g_reg_flags = reg_flags;
    inst_->common.hooks.registration_by_name_hook = registration;
    // Set before DB_instance_init, which receives config_; the layer is stored in the cache after
    // that call.
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    // The names repeat those that registration() returns, so the registered table and the cached
    // layer describe the same PARCELS. The layer id 7 supplies the suffix of F7, S7 and
    // VYR_GEOMETRY7.
    QO_LAYER l{};
    l.layer_id = 7;
    vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    l.eflags = eflags;
    l.privileges = QO_PRIV_SELECT;
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  }

  // Scripts the index list with one single-column, non-unique, ascending, nonclustered index per
  // name. An empty vector still describes the five columns but adds no row, which is how a table
  // without indexes looks. The bound table name differs from call to call, so the caller adds
  // binds() right afterwards.
  void expect_indexes(std::vector<const char*> names) {
    odbc_.expect(kIndexList);
    odbc_.column("index", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("column", SQL_WVARCHAR, 128, 0, false);
    odbc_.column("is_unique", SQL_INTEGER, 10, 0, false);
    odbc_.column("is_descending", SQL_INTEGER, 10, 0, false);
    odbc_.column("type", SQL_INTEGER, 10, 0, false);
    for (const char* n : names) odbc_.row({n, "c", "0", "0", "2"});
  }
};

// With neither the geometry storage type nor the CAD bit set, mask 0x10 leads to the F7 and S7
// tables. The native type with the CAD bit leads to VYR_GEOMETRY7, and the native type alone leads
// to no side table.
constexpr int32_t kBinary = 0;
constexpr int32_t kNativeCad = QO_STORAGE_GEOMETRY_TYPE | vyr::sqlserver::kLayerCad;
constexpr int32_t kNative = QO_STORAGE_GEOMETRY_TYPE;
// This one goes into the registration's object_flags, not the layer's eflags; without it a request
// for the adds table answers QO_TABLE_NOT_VERSIONED.
constexpr int32_t kMultiversioned = 8;

TEST_F(MssDbmsStatsMask, EachMaskUpdatesItsTables) {
  // eflags goes to the layer, reg_flags to the registration and mask to the call under test. sql
  // holds the statements in the order they must be sent; an empty list with rc 0 means the mask is
  // accepted and there is nothing to update.
  struct Case {
    const char* what;
    int32_t eflags, reg_flags, mask;
    std::vector<const char*> sql;
    int rc;
  };
  // The masks combine bits: 0x20 is the table itself and 0x10 the layer's side tables, so 0x30
  // gives PARCELS, then F7, then S7. In the same way 0x06 is 0x02 for the adds table A12 plus 0x04
  // for the deletes table D12.
  const Case cases[] = {
      {"the table", kBinary, 0, 0x20, {"UPDATE STATISTICS [GISDB].[EDITOR1].[PARCELS]  WITH FULLSCAN"}, 0},
      {"the table and a binary layer's tables",
       kBinary,
       0,
       0x30,
       {"UPDATE STATISTICS [GISDB].[EDITOR1].[PARCELS]  WITH FULLSCAN",
        "UPDATE STATISTICS [GISDB].[EDITOR1].[F7]  WITH FULLSCAN",
        "UPDATE STATISTICS [GISDB].[EDITOR1].[S7]  WITH FULLSCAN"},
       0},
      {"the CAD table of a native layer", kNativeCad, 0, 0x10,
       {"UPDATE STATISTICS [GISDB].[EDITOR1].[VYR_GEOMETRY7]  WITH FULLSCAN"}, 0},
      {"a native layer without CAD data has no side table", kNative, 0, 0x10, {}, 0},
      {"the adds and deletes tables",
       kNative,
       kMultiversioned,
       0x06,
       {"UPDATE STATISTICS [GISDB].[EDITOR1].[A12]  WITH FULLSCAN",
        "UPDATE STATISTICS [GISDB].[EDITOR1].[D12]  WITH FULLSCAN"},
       0},
      {"adds of a table that is not multiversioned", kNative, 0, 0x02, {}, QO_TABLE_NOT_VERSIONED},
  };
  for (const Case& c : cases) {
    // Each case opens its own instance and closes it at the end, so a layer cached with one case's
    // eflags does not serve the next.
    ready(c.eflags, c.reg_flags);
    for (const char* s : c.sql) odbc_.expect(s);
    EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"editor1.parcels", nullptr, u"FULLSCAN", c.mask), c.rc) << c.what;
    EXPECT_EQ(odbc_.faults(), "") << c.what;
    close();
  }
}

TEST_F(MssDbmsStatsMask, AllIndexesOfTheTableAndItsLayerTables) {
  ready(kBinary, 0);
  // The schema name is asked for ahead of the first index list. The later calls in this test
  // script no second query for it.
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"EDITOR1"});
  expect_indexes({"F7_IX1"});
  odbc_.binds({"[GISDB].[EDITOR1].[F7]"});
  odbc_.expect("UPDATE STATISTICS [GISDB].[EDITOR1].[F7] [F7_IX1] ");
  expect_indexes({"S7_IX1"});
  odbc_.binds({"[GISDB].[EDITOR1].[S7]"});
  odbc_.expect("UPDATE STATISTICS [GISDB].[EDITOR1].[S7] [S7_IX1] ");
  // With "all" the table's own indexes come after those of F7 and S7, whereas a run without an
  // index name starts with PARCELS. Each index gets a statement of its own, in the order the list
  // returns them.
  expect_indexes({"R12_ROWID_UK", "PARCELS_IX"});
  odbc_.binds({"[GISDB].[EDITOR1].[PARCELS]"});
  odbc_.expect("UPDATE STATISTICS [GISDB].[EDITOR1].[PARCELS] [R12_ROWID_UK] ");
  odbc_.expect("UPDATE STATISTICS [GISDB].[EDITOR1].[PARCELS] [PARCELS_IX] ");
  ASSERT_EQ(DB_table_update_dbms_stats(inst_, u"editor1.parcels", u"all", nullptr, 0x30), 0) << odbc_.faults();

  // A table without an index answers -64; options outside UPDATE STATISTICS are refused first.
  expect_indexes({});
  odbc_.binds({"[GISDB].[EDITOR1].[PARCELS]"});
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"editor1.parcels", u"ALL", nullptr, 0x20), QO_INDEX_NOEXIST);
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"editor1.parcels", u"ALL", u"FULLSCAN; DROP TABLE t", 0x20),
            QO_INVALID_PARAM_VALUE);
}

TEST_F(MssDbmsStatsMask, AFailingSideTableEndsTheRunWithItsCode) {
  ready(kBinary, 0);
  odbc_.expect("UPDATE STATISTICS [GISDB].[EDITOR1].[PARCELS] ");
  odbc_.expect("UPDATE STATISTICS [GISDB].[EDITOR1].[F7] ");
  // The failure belongs to the statement expected just before it, the one for F7. Native error
  // 1222 is SQL Server's lock timeout and must surface as QO_LOCK_CONFLICT.
  odbc_.fail("42000", 1222, "Lock request time out period exceeded.");
  const int rc = DB_table_update_dbms_stats(inst_, u"editor1.parcels", nullptr, nullptr, 0x30);
  EXPECT_EQ(rc, QO_LOCK_CONFLICT) << odbc_.faults();
  // The error record has to name the statement that failed, since the return code alone does not
  // tell which of the tables was locked.
  EXPECT_NE(N(inst_->common.xerr.text).find("UPDATE STATISTICS [GISDB].[EDITOR1].[F7]"), std::string::npos)
      << N(inst_->common.xerr.message) << " | " << N(inst_->common.xerr.text);
  EXPECT_EQ(odbc_.statements().find("[S7]"), std::string::npos) << "the grid-index table is not reached";
}


// The XML columns of the table come from the connection's XML-column cache, which reads
// the registry joined to VYR_xml_columns by the table's bound names: each column's
// document and index tables are analyzed (an index table that is not there is passed
// over); a registration with XML columns none of which is listed answers -343.
TEST_F(MssDbmsStatsMask, TheDocumentAndIndexTablesOfEachXmlColumn) {
  constexpr int32_t kXmlColumns = 0x2000;
  const char* columns_read =
      "SELECT r.database_name, r.owner,  r.table_name, x.column_name, x.column_id, x.index_id, x.registration_id,  "
      "x.minimum_id, x.config_keyword,x.xflags FROM gisdb.vyr.VYR_table_registry r, gisdb.vyr.VYR_xml_columns x "
      "WHERE r.registration_id = x.registration_id AND (( r.table_name = ?  AND r.owner = ?  AND r.database_name = ? "
      "))";
  // Shared by both halves of the test, so the empty result of the second half has the same shape
  // as the filled one. The nullable flags allow the nullptr values in the rows below.
  auto describe_columns = [&] {
    for (const char* c : {"database_name", "owner", "table_name", "column_name"})
      odbc_.column(c, SQL_WVARCHAR, 128, 0, false);
    for (const char* c : {"column_id", "index_id", "registration_id", "minimum_id"})
      odbc_.column(c, SQL_INTEGER, 10, 0, true);
    odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("xflags", SQL_INTEGER, 10, 0, false);
  };
  ready(kNative, kXmlColumns);
  inst_->common.hooks.xml_stamp_get = [](void*) -> int64_t { return 5; };
  odbc_.expect(columns_read);
  odbc_.binds({"parcels", "editor1", "gisdb"});
  describe_columns();
  // The table suffix comes from column_id, here 3 and then 4, and not from registration id 12.
  // index_id is null in both rows, and the index tables are tried all the same.
  odbc_.row({"gisdb", "EDITOR1", "PARCELS", "DEED", "3", nullptr, "12", "1", "DEFAULTS", "2"});
  odbc_.row({"gisdb", "EDITOR1", "PARCELS", "SURVEY", "4", nullptr, "12", nullptr, nullptr, "2"});
  for (const char* t : {"VYR_XML_DOC3", "VYR_XML_IDX3", "VYR_XML_DOC4", "VYR_XML_IDX4"})
    odbc_.expect(("UPDATE STATISTICS [GISDB].[EDITOR1].[" + std::string(t) + "] ").c_str());
  // This attaches to the last statement of the loop, VYR_XML_IDX4. Native error 208 means the
  // object does not exist, so the call still returns 0.
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.EDITOR1.vyr_xml_idx4'.");
  ASSERT_EQ(DB_table_update_dbms_stats(inst_, u"editor1.parcels", nullptr, nullptr, 0x80), 0) << odbc_.faults();
  EXPECT_NE(odbc_.params_log().find("1=parcels;2=editor1;3=gisdb;"), std::string::npos) << odbc_.params_log();
  // Closing and opening again gives the second half a new instance, so the column list is read
  // once more, this time without rows.
  close();

  ready(kNative, kXmlColumns);
  odbc_.expect(columns_read);
  odbc_.binds({"parcels", "editor1", "gisdb"});
  describe_columns();
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"editor1.parcels", nullptr, nullptr, 0x80), QO_NOT_XML_COLUMN)
      << odbc_.faults();
}
}  // namespace

namespace {

// A table that is not registered, in a database without the engine's tables: the
// statistics of its indexes, or of the table itself when it has none.
TEST_F(MssDbmsStatsMask, AnUnregisteredTableWithoutTheEngineTables) {
  ready(kBinary, 0);
  inst_->system_tables = 0;
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"EDITOR1"});
  expect_indexes({"ROADS_IX"});
  odbc_.binds({"[GISDB].[EDITOR1].[ROADS]"});
  odbc_.expect("UPDATE STATISTICS [GISDB].[EDITOR1].[ROADS] [ROADS_IX] ");
  // 246 is 0x80 + 0x40 + 0x20 + 0x10 + 0x04 + 0x02. For an unregistered table the bits for side
  // tables add no statement: the one index found is updated and the run ends with 0.
  ASSERT_EQ(DB_table_update_dbms_stats(inst_, u"editor1.roads", nullptr, nullptr, 246), 0) << odbc_.faults();
  expect_indexes({});
  odbc_.binds({"[GISDB].[EDITOR1].[ROADS]"});
  odbc_.expect("UPDATE STATISTICS [GISDB].[EDITOR1].[ROADS] ");
  ASSERT_EQ(DB_table_update_dbms_stats(inst_, u"editor1.roads", nullptr, nullptr, 0x20), 0) << odbc_.faults();
  expect_indexes({});
  odbc_.binds({"[GISDB].[EDITOR1].[ROADS]"});
  // The index list is empty as in the call before, but 0x10 lacks the table bit 0x20, so there is
  // no fallback to the table's own statistics and the answer is QO_INDEX_NOEXIST.
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"editor1.roads", nullptr, nullptr, 0x10), QO_INDEX_NOEXIST);
}

}  // namespace
