// Index rebuild per mask: the table and the engine's tables beside it, the row-id index
// found among the table's unique one-column indexes, and a failure reported as -1 with
// the DBMS's code kept, the groups before it rebuilt and committed.
#include <string>
#include <vector>

#include "../index_list_script.h"
#include "../mss_scripted.h"
#include "layer_fixture.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/reginfo.h"

namespace {

using msstest::Scripted;

class MssIndexRebuild : public Scripted {
 protected:
  void ready() {
    open_ready();
    ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
  }
  void cache_layer(int32_t storage) {
    QO_LAYER l = msstest::parcels_layer(storage);
    QO_LAYER* out = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &l, &out, LAYER_STORE_ADD), 0);
  }
};

TEST_F(MssIndexRebuild, TableSpatialAndVersionedGroups) {
  ready();
  cache_layer(0x1000000);
  const DB_REGINFO reg = msstest::parcels_registration(DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION);
  // With the table's own indexes asked for, the spatial step leaves a12_ix1 to them.
  odbc_.expect("ALTER INDEX ALL ON gisdb.editor1.parcels REBUILD ");
  odbc_.expect("ALTER INDEX ALL ON gisdb.editor1.f12 REBUILD ");
  odbc_.expect("ALTER INDEX ALL ON gisdb.editor1.s12 REBUILD ");
  odbc_.expect("ALTER INDEX ALL ON gisdb.editor1.a7 REBUILD ");
  odbc_.expect("ALTER INDEX ALL ON gisdb.editor1.d7 REBUILD ");
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_table_rebuild_index(inst_, u"ignored", 0x10 | 2 | 4, &reg), 0);
  EXPECT_EQ(odbc_.counts().commits - commits, 5) << "each statement committed";

  // Without it: the row-id index and the layer's own index.
  odbc_.expect("ALTER INDEX R7_VYR_ROWID_UK ON gisdb.editor1.parcels REBUILD");
  odbc_.expect("ALTER INDEX a12_ix1 ON gisdb.editor1.parcels REBUILD");
  odbc_.expect("ALTER INDEX ALL ON gisdb.editor1.f12 REBUILD ");
  odbc_.expect("ALTER INDEX ALL ON gisdb.editor1.s12 REBUILD ");
  ASSERT_EQ(DB_table_rebuild_index(inst_, nullptr, 2, &reg), 0);

  // A failure is -1 with the DBMS's code kept; the later groups are not run.
  odbc_.expect("ALTER INDEX R7_VYR_ROWID_UK ON gisdb.editor1.parcels REBUILD");
  odbc_.expect("ALTER INDEX a12_ix1 ON gisdb.editor1.parcels REBUILD");
  odbc_.fail("42000", 1105, "filegroup full");
  EXPECT_EQ(DB_table_rebuild_index(inst_, nullptr, 2 | 4, &reg), QO_FAILURE);
  EXPECT_EQ(inst_->common.xerr.code, QO_DBMS_STORAGE_FULL);
  EXPECT_NE(log_text().find("S_rebuild_index_spatial (gisdb.editor1.parcels) ExImmed Error"), std::string::npos);
  // Nothing asked, nothing done.
  EXPECT_EQ(DB_table_rebuild_index(inst_, nullptr, 0, &reg), 0);
}

// Without the engine's row-id index the first unique one-column index on the row-id
// column is rebuilt.
TEST_F(MssIndexRebuild, RowIdIndexFoundAmongTheTablesIndexes) {
  ready();
  inst_->schema_name = u"editor1";
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO*) -> int32_t {
    return QO_TABLE_NOREGISTERED;
  };
  cache_layer(0x1000000);
  const DB_REGINFO reg = msstest::parcels_registration(DB_REG_ROWID_COLUMN);
  odbc_.expect("ALTER INDEX R7_VYR_ROWID_UK ON gisdb.editor1.parcels REBUILD");
  odbc_.fail("42S12", 1088, "Cannot find the object \"R7_VYR_ROWID_UK\"");
  msstest::expect_index_list(odbc_);
  odbc_.binds({"[GISDB].[EDITOR1].[PARCELS]"});
  odbc_.row({"z_two", "objectid", "1", "0", "2"});
  odbc_.row({"z_two", "zone", "1", "0", "2"});
  odbc_.row({"y_plain", "objectid", "0", "0", "2"});
  odbc_.row({"x_unique", "objectid", "1", "0", "2"});
  odbc_.expect("ALTER INDEX [x_unique] ON gisdb.editor1.parcels REBUILD");
  odbc_.expect("ALTER INDEX ALL ON gisdb.editor1.a7 REBUILD ");
  odbc_.expect("ALTER INDEX ALL ON gisdb.editor1.d7 REBUILD ");
  ASSERT_EQ(DB_table_rebuild_index(inst_, nullptr, 4, &reg), 0);
}

TEST_F(MssIndexRebuild, CallersTableNameIsQuoted) {
  ready();
  odbc_.expect("ALTER INDEX ALL ON [EDITOR1].[ROADS] REBUILD ");
  ASSERT_EQ(DB_table_rebuild_index(inst_, u"roads", 0x10, nullptr), 0);
  EXPECT_EQ(DB_table_rebuild_index(inst_, u"roads rebuild; drop table t", 0x10, nullptr), QO_INVALID_NAME);
}

}  // namespace
