// A binary layer's indexes and key constraints over the scripted client: the drops with
// a missing index no failure and the first other failure ending them, the creations
// with the keyword's storage and a layer with points, and the key proof through the
// owner's VYR_EXCEPTIONS with the tolerances of each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "layers/ora_layer_indexes.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/backend/layers.h"
#include "vyr/reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

const char* kExceptions =
    "CREATE TABLE MAPS.VYR_EXCEPTIONS (row_id rowid, owner NVARCHAR2(30),                         table_name "
    "NVARCHAR2(30), constraint_temp NVARCHAR2(30))                         STORAGE (initial 10K next 10K "
    "minextents 2 maxextents 249)";
const char* kAddPk =
    "ALTER TABLE MAPS.F9 ADD CONSTRAINT F9_PK PRIMARY KEY (FID)  USING INDEX PCTFREE 0 EXCEPTIONS INTO "
    "MAPS.VYR_EXCEPTIONS";
const char* kEnablePk = "ALTER TABLE MAPS.F9 ENABLE CONSTRAINT F9_PK  USING INDEX PCTFREE 0";
const char* kDropPk = "ALTER TABLE MAPS.F9 DROP PRIMARY KEY CASCADE";
const char* kAddFk =
    "ALTER TABLE MAPS.ROADS ADD CONSTRAINT A9_FK1 FOREIGN KEY (SHAPE) REFERENCES MAPS.F9 EXCEPTIONS INTO "
    "MAPS.VYR_EXCEPTIONS";
const char* kEnableFk = "ALTER TABLE MAPS.ROADS ENABLE CONSTRAINT A9_FK1 EXCEPTIONS INTO MAPS.VYR_EXCEPTIONS";
const char* kDisablePk = "ALTER TABLE MAPS.F9 DISABLE PRIMARY KEY CASCADE";
const char* kDropPkIndex = "DROP INDEX MAPS.F9_PK";

class OraLayerIndexesTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    ASSERT_EQ(db_dbtune_keyword_init(&k), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"F_INDEX_FID", u"PCTFREE 0"), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"F_INDEX_AREA", u"INITRANS 2"), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"F_INDEX_LEN", u"INITRANS 3"), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"S_INDEX_ALL", u"INITRANS 4"), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"S_INDEX_SP_FID", u"PCTFREE 6"), 0);
  }
  void TearDown() override {
    vyr::common::db_dbtune_keyword_free(&k);
    OraInstanceTest::TearDown();
  }
  QO_LAYER layer(const char16_t* owner, int32_t eflags = 0x10000000) {
    QO_LAYER l{};
    l.layer_id = 9;
    l.eflags = eflags;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, owner);
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    return l;
  }
  // Each statement with the ORA- code it fails with (0: it succeeds).
  void play(const std::vector<std::pair<const char*, int>>& steps) {
    for (const auto& [sql, ora] : steps) {
      script.expect(sql);
      if (ora) script.fail(ora, "ORA-failure");
    }
  }
  DB_DBTUNE_KEYWORD k{};
};

TEST_F(OraLayerIndexesTest, DropsToleratesMissingAndStopAtAFailure) {
  struct Case {
    const char* what;
    bool spix;
    const char16_t* owner;
    std::vector<std::pair<const char*, int>> steps;
    int rc, rollbacks;
  } cases[] = {
      {"feature indexes, own layer", false, u"GIS",
       {{"DROP INDEX F9_UK1", 0}, {"DROP INDEX F9_AREA_IX2", 0}, {"DROP INDEX F9_LEN_IX3", 0}}, 0, 0},
      {"missing ones are dropped already", false, u"MAPS",
       {{"DROP INDEX MAPS.F9_UK1", 1418}, {"DROP INDEX MAPS.F9_AREA_IX2", 1418}, {"DROP INDEX MAPS.F9_LEN_IX3", 0}},
       0, 0},
      {"the first other failure ends them", false, u"GIS", {{"DROP INDEX F9_UK1", 0}, {"DROP INDEX F9_AREA_IX2", 54}},
       QO_FAILURE, 1},
      {"grid indexes", true, u"MAPS", {{"DROP INDEX MAPS.S9_ix1", 1418}, {"DROP INDEX MAPS.S9_ix2", 0}}, 0, 0},
      {"grid index refused", true, u"GIS", {{"DROP INDEX S9_ix1", 1031}}, QO_FAILURE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play(c.steps);
    const QO_LAYER l = layer(c.owner);
    EXPECT_EQ(c.spix ? db_layer_drop_spix_indices(&inst, l) : db_layer_drop_feat_indices(&inst, l), c.rc);
    EXPECT_EQ(script.counts().rollbacks, c.rollbacks);
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
  }
}

TEST_F(OraLayerIndexesTest, CreationsWithTheKeywordsStorage) {
  struct Case {
    const char* what;
    bool spix, keyword;
    int32_t eflags;
    std::vector<std::pair<const char*, int>> steps;
    int rc;
    const char* named;  // appended to the extended error
  } cases[] = {
      {"feature indexes with storage", false, true, 0x10000000,
       {{"CREATE UNIQUE INDEX MAPS.F9_UK1 ON MAPS.F9 (FID) PCTFREE 0", 0},
        {"CREATE INDEX MAPS.F9_AREA_IX2 ON MAPS.F9 (AREA) INITRANS 2", 0},
        {"CREATE INDEX MAPS.F9_LEN_IX3 ON MAPS.F9 (LEN) INITRANS 3", 0}},
       0, nullptr},
      {"a layer with points: UK1 alone, no keyword", false, false, 0x10000002,
       {{"CREATE UNIQUE INDEX MAPS.F9_UK1 ON MAPS.F9 (FID) ", 0}}, 0, nullptr},
      {"a failed index named and rolled back", false, true, 0x10000000,
       {{"CREATE UNIQUE INDEX MAPS.F9_UK1 ON MAPS.F9 (FID) PCTFREE 0", 0},
        {"CREATE INDEX MAPS.F9_AREA_IX2 ON MAPS.F9 (AREA) INITRANS 2", 1654}},
       QO_DB_IO_ERROR, "(MAPS.F9_AREA_IX2)"},
      {"grid indexes", true, true, 0x10000000,
       {{"CREATE UNIQUE INDEX MAPS.S9_ix1 on MAPS.S9 (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) INITRANS 4", 0},
        {"CREATE INDEX MAPS.S9_ix2 on MAPS.S9 (sp_fid) PCTFREE 6", 0}},
       0, nullptr},
      {"grid index failed", true, false, 0x10000000,
       {{"CREATE UNIQUE INDEX MAPS.S9_ix1 on MAPS.S9 (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) ", 0},
        {"CREATE INDEX MAPS.S9_ix2 on MAPS.S9 (sp_fid) ", 1654}},
       QO_DB_IO_ERROR, "(MAPS.S9_IX2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr_xerr_clear(&inst.common.xerr);
    play(c.steps);
    const QO_LAYER l = layer(u"MAPS", c.eflags);
    const DB_DBTUNE_KEYWORD* kw = c.keyword ? &k : nullptr;
    EXPECT_EQ(c.spix ? db_layer_create_spix_indices(&inst, l, kw) : db_layer_create_feat_indices(&inst, l, kw), c.rc);
    if (c.named) {
      EXPECT_EQ(inst.common.xerr.dbms_code, 1654);
      EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find(c.named), std::string::npos)
          << vyr::core::narrow(inst.common.xerr.message);
      EXPECT_EQ(script.counts().rollbacks, 1);
    }
    script.reset();
  }
}

// The proof of a loaded layer: the owner's exceptions table, the keys added (those there
// already enabled, a key that cannot be enabled made anew), then disabled with the key's
// index gone; every failure rolls back and names its object.
TEST_F(OraLayerIndexesTest, KeyProofAndItsTolerances) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> steps;
    int rc;
    const char* named;
  } cases[] = {
      {"keys proved", {{kExceptions, 0}, {kAddPk, 0}, {kAddFk, 0}, {kDisablePk, 0}, {kDropPkIndex, 1418}}, 0, nullptr},
      {"an exceptions table there is emptied, the owner's",
       {{kExceptions, 955}, {"DELETE FROM MAPS.VYR_EXCEPTIONS", 0}, {kAddPk, 0}, {kAddFk, 0}, {kDisablePk, 0},
        {kDropPkIndex, 0}},
       0, nullptr},
      {"no exceptions table", {{kExceptions, 1031}}, QO_DB_IO_ERROR, nullptr},
      {"a primary key there is enabled",
       {{kExceptions, 0}, {kAddPk, 2260}, {kEnablePk, 0}, {kAddFk, 0}, {kDisablePk, 0}, {kDropPkIndex, 0}}, 0,
       nullptr},
      {"a key that cannot be enabled is made anew",
       {{kExceptions, 0}, {kAddPk, 2275}, {kEnablePk, 2437}, {kDropPk, 2441}, {kAddPk, 0}, {kAddFk, 0},
        {kDisablePk, 0}, {kDropPkIndex, 0}},
       0, nullptr},
      {"duplicate feature ids", {{kExceptions, 0}, {kAddPk, 2437}}, QO_DB_IO_ERROR, "(MAPS.F9_PK)"},
      {"made anew and still refused", {{kExceptions, 0}, {kAddPk, 2275}, {kEnablePk, 2437}, {kDropPk, 0}, {kAddPk, 2437}},
       QO_DB_IO_ERROR, "(F9_PK)"},
      {"a foreign key there is enabled",
       {{kExceptions, 0}, {kAddPk, 0}, {kAddFk, 2275}, {kEnableFk, 0}, {kDisablePk, 0}, {kDropPkIndex, 0}}, 0,
       nullptr},
      {"rows without their shape", {{kExceptions, 0}, {kAddPk, 0}, {kAddFk, 2298}}, QO_DB_IO_ERROR, "(A9_FK1)"},
      {"the key cannot be disabled", {{kExceptions, 0}, {kAddPk, 0}, {kAddFk, 0}, {kDisablePk, 54}}, QO_DB_IO_ERROR,
       "(MAPS.F9_PK)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr_xerr_clear(&inst.common.xerr);
    play(c.steps);
    EXPECT_EQ(db_layer_prove_keys(&inst, layer(u"MAPS"), &k), c.rc);
    if (c.named) {
      EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find(c.named), std::string::npos)
          << vyr::core::narrow(inst.common.xerr.message);
      EXPECT_EQ(script.counts().rollbacks, 1);
    }
    script.reset();
  }
}

}  // namespace

namespace {

using namespace vyr::ora;

class OraLayerAttrIndexesTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    ASSERT_EQ(db_dbtune_keyword_init(&k), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"B_INDEX_SHAPE", u"PCTFREE 1"), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"A_INDEX_SHAPE", u"PCTFREE 2"), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"B_INDEX_ROWID", u"PCTFREE 3"), 0);
  }
  void TearDown() override {
    vyr::common::db_dbtune_keyword_free(&k);
    OraInstanceTest::TearDown();
  }
  DB_DBTUNE_KEYWORD k{};
};

// Creations answer the statement's product code without a rollback; the row-id index
// tolerates its name taken but returns a missing row-id column.
TEST_F(OraLayerAttrIndexesTest, BusinessAddsAndRowIdIndexes) {
  QO_LAYER l{};
  l.layer_id = 9;
  vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"MAPS");
  vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  DB_REGINFO reg{};
  reg.registration_id = 4;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"MAPS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  const char* attr = "CREATE UNIQUE INDEX A9_IX1 on MAPS.ROADS (SHAPE) PCTFREE 1";
  const char* rowid = "CREATE UNIQUE INDEX R4_VYR_ROWID_UK on MAPS.ROADS (OBJECTID) PCTFREE 3";
  struct Case {
    const char* what;
    int op;  // 0 attribute, 1 history attribute, 2 adds, 3 row id
    const char* sql;
    int ora;
    int rc;
  } cases[] = {
      {"attribute index", 0, attr, 0, 0},
      {"attribute index refused", 0, attr, 1031, QO_NO_PERMISSIONS},
      {"a history table's repeats", 1, "CREATE INDEX A9_IX1 on MAPS.ROADS (SHAPE) PCTFREE 1", 0, 0},
      {"adds index", 2, "CREATE INDEX A9_IX1_a on MAPS.A4 (SHAPE) PCTFREE 2", 0, 0},
      {"adds index on a missing table", 2, "CREATE INDEX A9_IX1_a on MAPS.A4 (SHAPE) PCTFREE 2", 942,
       QO_TABLE_NOEXIST},
      {"row-id index", 3, rowid, 0, 0},
      {"row-id index there already", 3, rowid, 955, 0},
      {"no row-id column is returned", 3, rowid, 904, QO_COLUMN_NOEXIST},
      {"row-id index refused", 3, rowid, 1031, QO_NO_PERMISSIONS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vyr_xerr_clear(&inst.common.xerr);
    script.expect(c.sql);
    if (c.ora) script.fail(c.ora, "ORA-failure");
    int rc = 0;
    switch (c.op) {
      case 0: rc = db_layer_create_attr_index(&inst, l, &k, true); break;
      case 1: rc = db_layer_create_attr_index(&inst, l, &k, false); break;
      case 2: rc = db_layer_create_adds_index(&inst, l, 4, &k); break;
      default: rc = S_layer_enable_rowid_index(&inst, reg, &k); break;
    }
    EXPECT_EQ(rc, c.rc);
    if (c.rc != 0) {
      const std::string named = c.op == 2 ? "(A9_IX1_a)" : c.op == 3 ? "(R4_VYR_ROWID_UK)" : "(A9_IX1)";
      EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find(named), std::string::npos);
      EXPECT_NE(log_text().find("Execute Error"), std::string::npos);
    }
    EXPECT_EQ(script.counts().rollbacks, 0);
    script.reset();
  }
}

TEST_F(OraLayerAttrIndexesTest, DropsOfMissingIndexesSucceed) {
  struct Case {
    const char* sql;
    int ora, rc;
    int op;  // 0 attribute, 1 adds, 2 row id
  } cases[] = {
      {"DROP INDEX A9_IX1", 0, 0, 0},
      {"DROP INDEX A9_IX1", 1418, 0, 0},
      {"DROP INDEX A9_IX1_a", 1418, 0, 1},
      {"DROP INDEX MAPS.R4_VYR_ROWID_UK", 1418, 0, 2},
      {"DROP INDEX MAPS.R4_VYR_ROWID_UK", 1031, QO_NO_PERMISSIONS, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    script.expect(c.sql);
    if (c.ora) script.fail(c.ora, "ORA-failure");
    const int rc = c.op == 0   ? DB_layer_disable_attr_indices(&inst, 9)
                   : c.op == 1 ? DB_layer_disable_adds_indices(&inst, 9, 4)
                               : S_layer_disable_rowid_index(&inst, u"MAPS", 4);
    EXPECT_EQ(rc, c.rc);
    script.reset();
  }
}

const char* kLayerById =
    "SELECT layer_id, ly.description, gsize1, gsize2, gsize3, minx, miny, maxx, maxy, minz, minm, maxz, maxm, eflags, "
    "layer_mask, ly.database_name, ly.table_name, ly.owner, spatial_column, cdate, layer_config, optimal_array_size, "
    "stats_date, ly.minimum_id, base_layer_id, sr.falsex, sr.falsey, sr.xyunits, sr.falsez,sr.zunits, sr.falsem, "
    "sr.munits, sr.srtext, ly.srid,sr.object_flags,sr.xycluster_tol, sr.zcluster_tol, sr.mcluster_tol,sr2.falsex, "
    "sr2.falsey, sr2.xyunits, sr2.falsez,sr2.zunits, sr2.falsem, sr2.munits, ly.secondary_srid,sr2.object_flags FROM "
    "VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 ON ly.secondary_srid = sr2.srid, "
    "VYR.spatial_references sr WHERE ly.layer_id = :layer_id AND ly.srid = sr.srid";

// The spatial-index table by the layer's storage: S<id> of the owner for binary kinds,
// the bare S<id> for a layer that cannot be read, the DBMS's index table for SDO_GEOMETRY
// (a failed lookup logged, the name kept), nothing for another storage.
TEST_F(OraLayerIndexesTest, SpatialIndexTableByStorageKind) {
  inst.common.backend = services();
  inst.admin_schema = u"VYR";
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.global_privileges_read = 1;
  inst.global_privileges = 30;  // the ANY TABLE privileges: no grant is read
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  struct Stored {
    int32_t id;
    int32_t eflags;
  } stored[] = {{3, 0x1000000}, {4, 0x2000000}, {5, 0x10000000}, {6, 0x8000000}, {7, 0x800000}};
  for (const Stored& st : stored) {
    QO_LAYER l = layer(u"MAPS", st.eflags);
    l.layer_id = st.id;
    l.privileges = QO_PRIV_SELECT;
    // The cache keeps one layer a table.
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, (u"ROADS" + std::u16string(1, char16_t(u'0' + st.id))).c_str());
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
  }
  const char* sdo =
      "SELECT sdo_index_table FROM all_sdo_index_metadata asim, all_ind_columns aic WHERE asim.sdo_index_owner = "
      "aic.index_owner AND asim.sdo_index_name = aic.index_name AND aic.index_owner = :owner AND aic.table_name = "
      ":table_name AND column_name = :column_name";
  struct Case {
    const char* what;
    int32_t id;
    const char* row;  // the SDO_GEOMETRY lookup's row; nullptr: it fails with ORA-00942
    const char* name;
  } cases[] = {
      {"binary long raw", 3, nullptr, "MAPS.S3"},     {"binary blob", 4, nullptr, "MAPS.S4"},
      {"binary wkb", 5, nullptr, "MAPS.S5"},          {"sdo found", 6, "MDRT_61$", "MDRT_61$"},
      {"sdo refused", 6, nullptr, "kept"},            {"topology", 7, nullptr, ""},
      {"no such layer", 99, nullptr, "S99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.id == 6) {
      script.expect(sdo);
      script.binds({":owner 5/10=MAPS", ":table_name 5/14=ROADS6", ":column_name 5/12=SHAPE"});
      if (c.row) script.row({c.row});
      else script.fail(942, "ORA-00942: table or view does not exist");
    }
    // Not cached: the layer table is read, and holds no such row.
    if (c.id == 99) script.expect(kLayerById);
    std::u16string name = u"kept";
    db_make_spix_table_name(&inst, nullptr, c.id, &name);
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), c.name);
  }
  EXPECT_NE(log_text().find("ERROR getting spatial index table. Error: -51 DBMS error code: 942 "),
            std::string::npos);
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

}  // namespace
