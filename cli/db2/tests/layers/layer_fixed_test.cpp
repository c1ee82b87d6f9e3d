// The layer exports DB2 builds without a table of their own: the administrator's read
// access to the layer's table, a grant on it, its metadata rows and cached record gone,
// and the answers that need no DBMS.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

class Db2LayerFixed : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"GISDB");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    layer_.layer_id = 12;
  }
  void expect_ddl(const std::string& sql, const char* state = nullptr, int native = 0) {
    scripted_db2().expect(sql.c_str());
    if (state) scripted_db2().fail(state, native, "refused");
  }
  QO_LAYER layer_{};
};

// Granted and revoked; a refusal for want of rights is no failure, a missing table is
// -37, any other refusal -51 with DB2's code kept.
TEST_F(Db2LayerFixed, TheAdministratorReadsTheLayersTable) {
  struct Case {
    int32_t grant;
    const char* sql;
    const char* state;
    int native;
    int rc;
  } cases[] = {
      {1, "GRANT SELECT ON GIS.ROADS TO USER VYR", nullptr, 0, 0},
      {0, "REVOKE SELECT ON GIS.ROADS FROM USER VYR", nullptr, 0, 0},
      {1, "GRANT SELECT ON GIS.ROADS TO USER VYR", "42501", -551, 0},
      {1, "GRANT SELECT ON GIS.ROADS TO USER VYR", "42704", -204, QO_TABLE_NOEXIST},
      {1, "GRANT SELECT ON GIS.ROADS TO USER VYR", "57011", -904, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql + std::string(" ") + (c.state ? c.state : ""));
    expect_ddl(c.sql, c.state, c.native);
    EXPECT_EQ(DB_layer_grant_vyr_privileges(inst_, &layer_, c.grant), c.rc);
    EXPECT_EQ(scripted_db2().faults(), "");
  }
}

// A writer reads too; DB2's refusal of the grantee is -105.
TEST_F(Db2LayerFixed, AGrantOnTheLayerGivesAWriterSelectToo) {
  expect_ddl("GRANT UPDATE, SELECT  ON GIS.ROADS TO EDITOR2");
  EXPECT_EQ(DB_layer_grant_access(inst_, &layer_, 4, 0, u"EDITOR2"), 0);
  expect_ddl("GRANT SELECT  ON GIS.ROADS TO EDITOR2", "42501", -551);
  EXPECT_EQ(DB_layer_grant_access(inst_, &layer_, 2, 0, u"EDITOR2"), QO_GRANT_REFUSED);
  EXPECT_EQ(scripted_db2().faults(), "");
}

// The layer's metadata rows are selected by its names, bound, and deleted.
TEST_F(Db2LayerFixed, TheLayersMetadataRowsGoWithIt) {
  scripted_db2().expect(
      "SELECT record_id FROM GISDB.VYR.METADATA WHERE object_name = ? AND object_owner = ? AND object_database = ?");
  scripted_db2().binds({"ROADS", "GIS", "GISDB"});
  scripted_db2().column("RECORD_ID", SQL_INTEGER, 10, 0, false);
  EXPECT_EQ(DB_layer_delete_sqltype_metadata(inst_, &layer_), 0) << "no rows: nothing to delete";
  EXPECT_EQ(scripted_db2().faults(), "");
}

// What DB2 answers without the DBMS.
TEST_F(Db2LayerFixed, TheFixedAnswers) {
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_layer_create_tables(inst_, 0, u"ROADS", 0), 0);
  EXPECT_EQ(DB_layer_disable_feat_indices(inst_, 12), 0);
  EXPECT_EQ(DB_layer_enable_spix_indices(inst_, 12), 0);
  EXPECT_EQ(DB_layer_create_user_trigger(inst_, &layer_), 0);
  EXPECT_EQ(DB_layer_add_anno_column(inst_, 12), 0);
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"ROADS", u"SHAPE", u"DEFAULTS"), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_layer_delete_feat_by_entity(inst_, 12, 1), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_layer_drop_views(inst_, 12), 0) << "a layer the cache does not hold";
  EXPECT_EQ(scripted_db2().statements(), before) << "nothing reached DB2";
}

}  // namespace
