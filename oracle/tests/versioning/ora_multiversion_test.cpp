// A registered table made multiversioned and back over the scripted client: the adds and
// deletes tables' DDL with and without a keyword's storage, delta referential integrity,
// the grants of writers and of the admin schema, a binary layer's trigger and storage
// rights; a failure injected at each step leaving neither companion behind with the
// first error kept; the refusals that send nothing; and the way back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../layers/ora_trigger_text.h"
#include "raster_store/ora_raster_column.h"
#include "../statement/ora_test_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();

namespace ora_multiversion_test {

using testing::OraInstanceTest;
using Rows = std::vector<std::vector<const char*>>;

int not_registered(void*, const VYRWCHAR*, DB_REGINFO*) { return QO_TABLE_NOREGISTERED; }

std::string text_bind(const char* name, const std::string& value) {
  return std::string(name) + " 1/" + std::to_string(value.size() * 2) + "=" + value;
}

const char* kGrantList =
    "SELECT DISTINCT grantee,privilege,grantable FROM all_tab_privs WHERE grantor = upper(:b1) and table_name = "
    "upper(:b2) ORDER BY grantee";
const char* kCatalogCount = "SELECT count(*) FROM ALL_CATALOG WHERE owner = :owner AND table_name = :table_name";
const char* kGrantsMade =
    "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name ORDER BY "
    "grantee";
const char* kIndexDescribe =
    "SELECT ind.index_name, ind.uniqueness, col.column_name FROM all_indexes ind, all_ind_columns col WHERE "
    "ind.table_owner = :owner_name and ind.table_name = :table_name and ind.index_name = col.index_name and "
    "ind.table_owner = col.table_owner and ind.table_name = col.table_name and ind.index_type not like 'FUNCTION%' "
    "ORDER BY ind.index_name, col.column_position";
const char* kIndexRead =
    "SELECT uic.index_name,uic.column_name,ui.uniqueness,ui.ityp_owner,ui.ityp_name, ui.parameters FROM "
    "user_ind_columns uic, user_indexes ui WHERE uic.index_name = ui.index_name AND uic.table_name = ui.table_name AND "
    "uic.table_name = :table_name AND (ui.ityp_name is NULL OR ui.ityp_name <> 'XMLINDEX') ORDER by "
    "uic.index_name,uic.column_position";
const char* kDefaults =
    "SELECT column_name,data_default,default_length FROM user_tab_columns WHERE table_name = :table_name AND "
    "default_length > 0";
const char* kChecks =
    "SELECT search_condition,constraint_name FROM user_constraints WHERE table_name = :table_name AND owner = USER AND "
    "constraint_type = 'C' AND status = 'ENABLED'";
const char* kStats = "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;";
const char* kAnalyzed = "SELECT last_analyzed FROM ALL_TABLES WHERE owner = :owner AND table_name = :table_name";
const char* kKeywordRead =
    "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
    "keyword = :default_keyword";
const char* kClearModified =
    "BEGIN /* Wendal plsql */ VYR.registry_util.clear_registration_modified (:registration_id); :sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

// Where a step stands in the conversion: what a failure there must drop again.
// kAddsMetadata: the adds table's spatial metadata row, not yet written.
enum Phase { kBefore, kAddsCreate, kAddsMetadata, kInAdds, kDeletesCreate, kInDeletes, kAfter };

struct Step {
  std::string sql;
  std::string binds;  // empty: binds nothing
  Rows rows;
  Phase phase;
  bool injectable;  // a DDL or statistics step a failure is tried at
  bool describe = false;
  bool trigger = false;  // a PL/SQL text the grammar does not take
};

struct Opts {
  bool keyword = false;
  bool delta_ri = false;
  bool writer = false;  // EDITOR holds SELECT and UPDATE
  bool layer = false;
  bool widen = false;  // the writer's rights on the table itself completed first
  bool sdo = false;    // the layer's shapes are SDO_GEOMETRY values of the table itself
};

const char* kDomainIndex =
    "select ai.index_name from all_indexes ai,all_ind_columns aic where ai.index_name = aic.index_name and ai.owner = "
    "aic.index_owner and aic.index_owner = :owner_name and aic.table_name = :table_name and aic.column_name = "
    ":column_name and ai.index_type = :index_type";
const char* kSdoIndexTable =
    "SELECT sdo_index_table FROM all_sdo_index_metadata asim, all_ind_columns aic WHERE asim.sdo_index_owner = "
    "aic.index_owner AND asim.sdo_index_name = aic.index_name AND aic.index_owner = :owner AND aic.table_name = "
    ":table_name AND column_name = :column_name";
const char* kSdoMetadataRead =
    "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
    "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
const char* kSdoMetadataInsert =
    "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
    "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))";
const char* kStDelete =
    "BEGIN /* Wendal plsql */ VYR.st_geom_cols_util.delete_st_geom_metadata(:owner,:table, :column); :sql_code := "
    "VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
const char* kSdoMetadataDelete =
    "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name";

std::vector<Step> conversion(const Opts& o) {
  std::vector<Step> s;
  const Rows grants = o.writer ? Rows{{"EDITOR", "SELECT", "NO"}, {"EDITOR", "UPDATE", "NO"}} : Rows{};
  s.push_back({kGrantList, ":b1 1/6=GIS; :b2 1/14=PARCELS", grants, kBefore, false});
  if (!o.writer) s.push_back({kCatalogCount, ":owner 1/6=GIS; :table_name 1/14=PARCELS", {{"1"}}, kBefore, false});
  if (o.widen) s.push_back({"GRANT INSERT, DELETE, SELECT ON GIS.PARCELS to  EDITOR", "", {}, kBefore, false});
  s.push_back({"SELECT * FROM \"GIS\".\"PARCELS\"", "", {}, kBefore, false, true});
  if (o.keyword)
    s.push_back({kKeywordRead, ":upper_lyr_keyword 1/2=K; :default_keyword 1/16=DEFAULTS",
                 {{"K", "A_STORAGE", "PCTFREE 5"},
                  {"K", "A_INDEX_ROWID", "TABLESPACE AIX"},
                  {"K", "A_INDEX_STATEID", "TABLESPACE APK"},
                  {"K", "D_STORAGE", "PCTFREE 1"},
                  {"K", "D_INDEX_STATE_ROWID", "TABLESPACE DIX"}},
                 kBefore, false});
  s.push_back({std::string("CREATE TABLE GIS.A7 (OBJECTID NUMBER(38,0) NOT NULL, NAME VARCHAR2(40) NULL, AREA "
                           "NUMBER(15,4) NULL, VYR_STATE_ID NUMBER(38,0) NOT NULL) ") +
                   (o.keyword ? "PCTFREE 5" : ""),
               "", {}, kAddsCreate, true});
  if (o.sdo) {
    // The layer's row copied for the adds table, its first two dimensions marked.
    s.push_back({kSdoMetadataRead,
                 ":table_name 5/16=PARCELS; :column_name 5/12=SHAPE",
                 {{"PARCELS", "SHAPE",
                   "MDSYS.SDO_DIM_ELEMENT('X', -400, 1000, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -300, 900, 0.5)", "4326"}},
                 kAddsMetadata, false});
    s.push_back({kSdoMetadataInsert,
                 "#1 5/6=A7; #2 5/12=SHAPE; #3 3/4=4326; #4 5/42=_Wendal_Delta_Table_; #5 4/8=-400; #6 4/8=1000; "
                 "#7 4/8=0.5; #8 5/42=_Wendal_Delta_Table_; #9 4/8=-300; #10 4/8=900; #11 4/8=0.5",
                 {}, kAddsMetadata, true});
  }
  s.push_back({std::string("CREATE INDEX A7_stateid_ix1 on GIS.A7 (VYR_STATE_ID) ") + (o.keyword ? "TABLESPACE AIX" : ""),
               "", {}, kInAdds, true});
  s.push_back({std::string("ALTER TABLE GIS.A7 ADD CONSTRAINT A7_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID)") +
                   (o.keyword ? " USING INDEX TABLESPACE APK" : ""),
               "", {}, kInAdds, true});
  if (o.delta_ri)
    s.push_back({"ALTER TABLE GIS.A7 ADD CONSTRAINT A7_STATES_FK FOREIGN KEY (VYR_STATE_ID) REFERENCES VYR.STATES "
                 "(state_id)",
                 "", {}, kInAdds, true});
  s.push_back({"GRANT SELECT,DELETE,UPDATE,INSERT ON GIS.A7 TO VYR", "", {}, kInAdds, true});
  // What the owner granted once the writer's rights were completed, if they were.
  const Rows made = o.widen ? Rows{{"EDITOR", "DELETE", "NO"}, {"EDITOR", "INSERT", "NO"}, {"EDITOR", "SELECT", "NO"},
                                   {"EDITOR", "UPDATE", "NO"}}
                            : grants;
  const char* writer_copy = o.widen ? "DELETE,INSERT,SELECT,UPDATE" : "SELECT,UPDATE, INSERT, DELETE";
  s.push_back({kGrantsMade, ":table_name 1/14=PARCELS", made, kInAdds, false});
  if (o.writer) s.push_back({std::string("GRANT ") + writer_copy + " ON GIS.A7 TO EDITOR", "", {}, kInAdds, true});
  s.push_back({kIndexDescribe, ":owner_name 1/6=GIS; :table_name 1/14=PARCELS",
               {{"R7_VYR_ROWID_UK", "UNIQUE", "OBJECTID"}, {"PARCELS_IX1", "NONUNIQUE", "NAME"}}, kInAdds, false});
  Rows indexes = {{"PARCELS_IX1", "NAME", "NONUNIQUE", nullptr, nullptr, nullptr},
                  {"R7_VYR_ROWID_UK", "OBJECTID", "UNIQUE", nullptr, nullptr, nullptr}};
  if (o.layer && !o.sdo) indexes.insert(indexes.begin(), {"A3_IX1", "SHAPE", "UNIQUE", nullptr, nullptr, nullptr});
  if (o.sdo) {
    indexes.insert(indexes.begin() + 1,
                   {"PARCELS_SIDX", "SHAPE", "NONUNIQUE", "MDSYS", "SPATIAL_INDEX", "sdo_indx_dims=2 layer_gtype='POLYGON'"});
    s.push_back({kDomainIndex, ":owner_name 5/8=GIS; :table_name 5/16=PARCELS; :column_name 5/12=SHAPE; :index_type 5/14=DOMAIN", {{"PARCELS_SIDX"}}, kInAdds, false});
  }
  s.push_back({kIndexRead, ":table_name 1/14=PARCELS", indexes, kInAdds, false});
  if (o.layer && !o.sdo) s.push_back({"CREATE INDEX A3_IX1_a on A7 (SHAPE) ", "", {}, kInAdds, true});
  // A_INDEX_USER's built-in text, the keyword setting none of its own.
  s.push_back({std::string("CREATE  INDEX PARCELS_IX1_a on A7 (NAME )") + (o.keyword ? "PCTFREE 0 INITRANS 4 NOLOGGING" : ""),
               "", {}, kInAdds, true});
  // The domain index made anew on the adds table, its parameters' quote doubled.
  if (o.sdo)
    s.push_back({"CREATE INDEX PARCELS_SIDX_a ON A7 (SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX PARAMETERS('sdo_indx_dims=2 "
                 "layer_gtype=''POLYGON''')",
                 "", {}, kInAdds, true});
  s.push_back({kDefaults, ":table_name 1/14=PARCELS", {{"NAME", "'none'", "6"}}, kInAdds, false});
  s.push_back({"ALTER TABLE GIS.A7 MODIFY \"NAME\" DEFAULT 'none'", "", {}, kInAdds, true});
  s.push_back({kChecks, ":table_name 1/14=PARCELS", {{"AREA >= 0", "PARCELS_CK1"}}, kInAdds, false});
  s.push_back({"ALTER TABLE GIS.A7 ADD CHECK (AREA >= 0)", "", {}, kInAdds, true});
  s.push_back({kStats, ":owner 1/6=GIS; :table_name 1/4=A7", {}, kInAdds, true});
  s.push_back({std::string("CREATE TABLE GIS.D7 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) "
                           "NOT NULL, VYR_STATE_ID NUMBER(38,0) NOT NULL) ") +
                   (o.keyword ? "PCTFREE 1" : ""),
               "", {}, kDeletesCreate, true});
  s.push_back({std::string("CREATE INDEX D7_idx1 on GIS.D7 (VYR_DELETES_ROW_ID,VYR_STATE_ID) ") +
                   (o.keyword ? "TABLESPACE DIX" : ""),
               "", {}, kInDeletes, true});
  s.push_back({std::string("ALTER TABLE GIS.D7 ADD CONSTRAINT D7_PK PRIMARY KEY "
                           "(DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID)") +
                   (o.keyword ? " USING INDEX TABLESPACE DIX" : ""),
               "", {}, kInDeletes, true});
  if (o.delta_ri) {
    s.push_back({"ALTER TABLE GIS.D7 ADD CONSTRAINT D7_STATES_FK1 FOREIGN KEY (DELETED_AT) REFERENCES VYR.STATES "
                 "(state_id)",
                 "", {}, kInDeletes, true});
    s.push_back({"ALTER TABLE GIS.D7 ADD CONSTRAINT D7_STATES_FK2 FOREIGN KEY (VYR_STATE_ID) REFERENCES VYR.STATES "
                 "(state_id)",
                 "", {}, kInDeletes, true});
  }
  s.push_back({"GRANT SELECT,DELETE,UPDATE,INSERT ON GIS.D7 TO VYR", "", {}, kInDeletes, true});
  s.push_back({kGrantsMade, ":table_name 1/14=PARCELS", made, kInDeletes, false});
  if (o.writer) s.push_back({std::string("GRANT ") + writer_copy + " ON GIS.D7 TO EDITOR", "", {}, kInDeletes, true});
  s.push_back({kStats, ":owner 1/6=GIS; :table_name 1/4=D7", {}, kInDeletes, true});
  if (o.writer && !o.widen) {
    // The writer's rights completed on both companions, never on the table itself.
    s.push_back({"GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.A7 to  EDITOR", "", {}, kAfter, true});
    s.push_back({"GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.D7 to  EDITOR", "", {}, kAfter, true});
  }
  s.push_back({"GRANT SELECT,DELETE,UPDATE,INSERT ON GIS.PARCELS TO VYR", "", {}, kAfter, true});
  if (o.sdo) {
    // The layer's and the adds table's index tables for the admin schema, no trigger.
    s.push_back({"GRANT SELECT,DELETE,UPDATE,INSERT ON S3 TO VYR", "", {}, kAfter, false});
    s.push_back({kSdoIndexTable, ":owner 5/8=GIS; :table_name 5/6=A7; :column_name 5/12=SHAPE", {{"MDRT_7A$"}}, kAfter, false});
    s.push_back({"GRANT SELECT,DELETE,UPDATE,INSERT ON MDRT_7A$ TO VYR", "", {}, kAfter, false});
  } else if (o.layer) {
    s.push_back({"DROP TRIGGER GIS.SPCOL_DEL_CASCADE_3", "", {}, kAfter, true});
    s.push_back({"GRANT SELECT,DELETE,UPDATE,INSERT ON S3 TO VYR", "", {}, kAfter, false});
    s.push_back({"GRANT SELECT,DELETE,UPDATE,INSERT ON F3 TO VYR", "", {}, kAfter, false});
    s.push_back({kAnalyzed, ":owner 1/6=GIS; :table_name 1/4=F3", {{"2026-01-02 03:04:05"}}, kAfter, false});
    s.push_back({kAnalyzed, ":owner 1/6=GIS; :table_name 1/4=S3", {{nullptr}}, kAfter, false});
    s.push_back({kStats, ":owner 1/6=GIS; :table_name 1/4=S3", {}, kAfter, false});
  }
  s.push_back({kAnalyzed, ":owner 1/6=GIS; :table_name 1/14=PARCELS", {{nullptr}}, kAfter, false});
  s.push_back({kStats, ":owner 1/6=GIS; :table_name 1/14=PARCELS", {}, kAfter, false});
  return s;
}

class OraMultiversionTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.registration_by_name_hook = not_registered;
    inst.raster_user_trigger = &db_rastercolumn_create_user_trigger;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    reg.registration_id = 7;
    reg.object_flags = 0x1 | 0x2;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    testing::not_oracle_lines(testing::trigger("GIS", "F3", "S3", 3, "PARCELS"));
  }
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A binary layer of id 3 on the table, its shapes in F3 and S3, in place of any before.
  void cache_layer(int32_t eflags = 0x1000000) {
    db_layer_cache_free(&inst);
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    QO_LAYER l{};
    l.layer_id = 3;
    l.eflags = eflags;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
    reg.object_flags |= 0x4;
  }
  void play(const Step& st) {
    script.expect(st.sql.c_str());
    if (st.describe) {
      script.column("OBJECTID", SQLT_NUM, 22, 38, 0, true);
      script.column("NAME", SQLT_CHR, 40);
      script.column("AREA", SQLT_NUM, 22, 15, 4);
    }
    // A read without rows still describes its columns.
    if (st.rows.empty() && !st.describe && st.sql.rfind("SELECT", 0) == 0)
      for (const char* c : {"C1", "C2", "C3"}) script.column(c, SQLT_CHR, 160);
    if (!st.binds.empty()) script.binds({st.binds});
    for (const auto& r : st.rows) script.row(r);
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    // The caller's transaction is ended by DDL alone: never committed or rolled back.
    std::stringstream ends(script.transactions());
    for (std::string end; std::getline(ends, end, ';');)
      if (end.find_first_not_of(' ') != std::string::npos)
        EXPECT_EQ(end.substr(end.find_first_not_of(' '), 10), "ddl-commit") << script.transactions();
    script.reset();
    vyr::common::db_dbtune_cache_free(&inst);
    vyr_xerr_clear(&inst.common.xerr);
  }
  DB_REGINFO reg{};
};

TEST_F(OraMultiversionTest, ConversionScenarios) {
  struct Case {
    const char* what;
    Opts opts;
  } cases[] = {
      {"no keyword: default storage, keys without storage text", {}},
      {"a keyword: each index and key with its own parameter", {true, false, false}},
      {"delta referential integrity: the STATES foreign keys", {false, true, false}},
      {"a writer gets all four on both companions", {false, false, true}},
      {"asked for, the writer's rights on the table completed and copied", {false, false, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.delta_ri = c.opts.delta_ri;
    if (c.opts.keyword) vyr::core::wcopy(reg.config_keyword, DB_REGINFO_NAME_LEN, u"K");
    for (const Step& s : conversion(c.opts)) play(s);
    EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, c.opts.widen ? DB_MULTIVERSION_WIDEN_WRITER_GRANTS : 0),
              0);
    if (c.opts.widen) EXPECT_NE(log_text().find("granting EDITOR the missing privileges (mask 24)"), std::string::npos);
    next();
    reg.config_keyword[0] = 0;
  }
}

// A failure at each DDL or statistics step: both companions as far as they were made are
// dropped again, the first error stays the instance's, and nothing rolls the caller's
// transaction back.
// An SDO_GEOMETRY layer's adds table takes its spatial metadata row with it.
TEST_F(OraMultiversionTest, AFailureAtEachStepLeavesNeitherCompanion) {
  inst.delta_ri = 1;
  inst.dbms_release = 17;
  vyr::core::wcopy(reg.config_keyword, DB_REGINFO_NAME_LEN, u"K");
  Opts sdo{true, true, true, false};
  sdo.layer = sdo.sdo = true;
  struct Config {
    const char* what;
    Opts opts;
    int min_tried;
  } configs[] = {
      {"a keyword, delta referential integrity and a writer", {true, true, true, false}, 20},
      {"the same on an SDO_GEOMETRY layer", sdo, 22},
  };
  for (const Config& c : configs) {
    SCOPED_TRACE(c.what);
    if (c.opts.sdo) cache_layer(0x8000000);
    const std::vector<Step> steps = conversion(c.opts);
    int tried = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (!steps[i].injectable) continue;
      SCOPED_TRACE(steps[i].sql);
      ++tried;
      for (size_t k = 0; k <= i; ++k) play(steps[k]);
      script.fail(1652, "ORA-01652: unable to extend temp segment");
      const Phase p = steps[i].phase;
      if (p == kInDeletes) script.expect("DROP TABLE GIS.D7");
      if (p >= kAddsMetadata) {
        if (c.opts.sdo && p >= kInAdds) {
          script.expect(kSdoMetadataDelete);
          script.binds({":table_name 1/4=A7; :column_name 1/10=SHAPE"});
        }
        script.expect("DROP TABLE GIS.A7");
      }
      if (p == kAfter) script.expect("DROP TABLE GIS.D7");
      EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), QO_DB_IO_ERROR);
      EXPECT_EQ(inst.common.xerr.dbms_code, 1652);
      next();
    }
    EXPECT_GE(tried, c.min_tried);
  }
}

// Refusals: an undefined keyword before anything is made, a unique index (unless the
// caller allows it), another owner, and the kinds not built here, which send nothing.
TEST_F(OraMultiversionTest, Refusals) {
  vyr::core::wcopy(reg.config_keyword, DB_REGINFO_NAME_LEN, u"NOSUCH");
  std::vector<Step> steps = conversion({});
  for (size_t i = 0; i < 3; ++i) play(steps[i]);
  script.expect(kKeywordRead);
  script.binds({":upper_lyr_keyword 1/12=NOSUCH; :default_keyword 1/16=DEFAULTS"});
  script.row({"DEFAULTS", "A_STORAGE", "PCTFREE 9"});
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), QO_DBTUNE_KEYWORD_NOTFOUND);
  EXPECT_EQ(script.statements().find("CREATE"), std::string::npos);
  next();
  reg.config_keyword[0] = 0;

  // A unique index of the user's: -195 and the adds table dropped; none of the deletes.
  // The caller's option allows it, the copy not unique.
  for (int allow : {0, 1}) {
    SCOPED_TRACE(allow);
    for (const Step& s : steps) {
      if (s.sql == kIndexRead) {
        script.expect(kIndexRead);
        script.binds({":table_name 1/14=PARCELS"});
        script.row({"PARCELS_UX1", "NAME", "UNIQUE", nullptr, nullptr, nullptr});
        if (!allow) break;
        script.expect("CREATE  INDEX PARCELS_UX1_a on A7 (NAME )");
        continue;
      }
      if (s.sql.rfind("CREATE  INDEX", 0) == 0) continue;
      play(s);
    }
    if (!allow) script.expect("DROP TABLE GIS.A7");
    EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, allow ? DB_MULTIVERSION_ALLOW_UNIQUE_INDEXES : 0),
              allow ? 0 : QO_UNIQUE_INDEX_NOT_COPIED);
    next();
  }

  inst.current_user = u"EDITOR";
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), QO_NOT_OWNER);
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 0, 0), QO_NOT_OWNER);
  inst.current_user = u"GIS";
  reg.object_flags = 0x3;
  cache_layer(0);  // a layer of no storage kind known here
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), QO_OPERATION_NOT_AVAILABLE);
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID; DROP TABLE X");
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, 0);
  next();
}

// A binary layer: its shape index copied (unique there, allowed as the layer's), the
// cascade trigger dropped, the storage tables granted and analysed when never analysed;
// a failed grant there is logged and passed over.
TEST_F(OraMultiversionTest, BinaryLayer) {
  cache_layer();
  Opts o;
  o.layer = true;
  for (const Step& s : conversion(o)) play(s);
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), 0);
  next();
  for (const Step& s : conversion(o)) {
    play(s);
    if (s.sql == "GRANT SELECT,DELETE,UPDATE,INSERT ON S3 TO VYR") script.fail(1031, "ORA-01031: insufficient privileges");
  }
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), 0);
  EXPECT_NE(log_text().find("Unable to grant all rights for user VYR on S3."), std::string::npos);
  next();
  // A storage table's statistics failing is logged; the other's are not asked for.
  for (const Step& s : conversion(o)) {
    if (s.binds == ":owner 1/6=GIS; :table_name 1/4=S3") continue;
    if (s.binds != ":owner 1/6=GIS; :table_name 1/4=F3") {
      play(s);
      continue;
    }
    script.expect(s.sql.c_str());
    script.fail(942, "ORA-00942: table or view does not exist");
  }
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), 0);
  EXPECT_NE(log_text().find("Unable to ANALYZE VYR layer PARCELS."), std::string::npos);
  next();
  // The table's own statistics failing does not undo a conversion that is done.
  for (const Step& s : conversion(o)) play(s);
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), 0);
  EXPECT_NE(log_text().find("Unable to ANALYZE table GIS.PARCELS."), std::string::npos);
  next();
}

// A layer whose shapes are SDO_GEOMETRY values of the table: the adds table gets the
// layer's metadata row and its Spatial index built anew, the index tables go to the
// admin schema and no trigger is dropped; a failed grant there is logged and passed over.
TEST_F(OraMultiversionTest, SdoGeometryLayer) {
  inst.dbms_release = 17;
  cache_layer(0x8000000);
  Opts o;
  o.layer = o.sdo = true;
  for (const Step& s : conversion(o)) play(s);
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), 0);
  next();
  for (const Step& s : conversion(o)) {
    play(s);
    if (s.sql == "GRANT SELECT,DELETE,UPDATE,INSERT ON MDRT_7A$ TO VYR")
      script.fail(1031, "ORA-01031: insufficient privileges");
  }
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), 0);
  EXPECT_NE(log_text().find("Unable to grant all rights for user VYR on MDRT_7A$."), std::string::npos);
  next();
  // A layer without a metadata row of its own: none is written for the adds table, and
  // a later failure deletes none.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    for (const Step& s : conversion(o)) {
      if (s.sql == kSdoMetadataInsert) continue;
      if (s.sql == kSdoMetadataRead) {
        script.expect(kSdoMetadataRead);
        script.binds({s.binds});
        for (const char* c : {"TABLE_NAME", "COLUMN_NAME", "DIMINFO", "SRID"}) script.column(c, SQLT_CHR, 160);
        continue;
      }
      play(s);
      if (fails && s.sql.rfind("CREATE INDEX A7_stateid_ix1", 0) == 0) {
        script.fail(1652, "ORA-01652: unable to extend temp segment");
        script.expect("DROP TABLE GIS.A7");
        break;
      }
    }
    EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), fails ? QO_DB_IO_ERROR : 0);
    next();
  }
}

// Back to single version: both companions locked and dropped, the modified list
// cleared, the admin schema's edit rights on the table revoked; a layer's orphan shapes
// deleted and its trigger made again. A companion already gone is no failure; another
// failed drop is the answer once the rest was done.
TEST_F(OraMultiversionTest, BackToSingleVersion) {
  const std::string out = ":registration_id 3/4=7; :sql_code 3/4=0; :error_string 5/1024=";
  auto tail = [&]() {
    script.expect(kClearModified);
    script.binds({out});
    script.expect("REVOKE DELETE,UPDATE,INSERT ON GIS.PARCELS FROM VYR");
  };
  script.expect("LOCK TABLE GIS.A7 IN EXCLUSIVE MODE");
  script.expect("DROP TABLE GIS.A7");
  script.expect("LOCK TABLE GIS.D7 IN EXCLUSIVE MODE");
  script.expect("DROP TABLE GIS.D7");
  tail();
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 0, 0), 0);
  next();

  script.expect("LOCK TABLE GIS.A7 IN EXCLUSIVE MODE");
  script.fail(942, "ORA-00942: table or view does not exist");
  script.expect("DROP TABLE GIS.A7");
  script.fail(942, "ORA-00942: table or view does not exist");
  script.expect("LOCK TABLE GIS.D7 IN EXCLUSIVE MODE");
  script.expect("DROP TABLE GIS.D7");
  script.fail(1031, "ORA-01031: insufficient privileges");
  tail();
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 0, 0), QO_NO_PERMISSIONS);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  EXPECT_NE(log_text().find("Unable to LOCK table GIS.A7 for drop, continuing."), std::string::npos);
  next();

  // The package's refusal ends it.
  script.expect("LOCK TABLE GIS.A7 IN EXCLUSIVE MODE");
  script.expect("DROP TABLE GIS.A7");
  script.expect("LOCK TABLE GIS.D7 IN EXCLUSIVE MODE");
  script.expect("DROP TABLE GIS.D7");
  script.expect(kClearModified);
  script.binds({out});
  script.output(":sql_code", "-20220");
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 0, 0), -220);
  next();

  cache_layer();
  script.expect("LOCK TABLE GIS.A7 IN EXCLUSIVE MODE");
  script.expect("DROP TABLE GIS.A7");
  script.expect("LOCK TABLE GIS.D7 IN EXCLUSIVE MODE");
  script.expect("DROP TABLE GIS.D7");
  script.expect(kClearModified);
  script.binds({out});
  script.expect("DELETE FROM F3 WHERE NOT EXISTS (SELECT SHAPE FROM GIS.PARCELS WHERE GIS.PARCELS.SHAPE = F3.fid)");
  script.expect("DELETE FROM S3 WHERE NOT EXISTS (SELECT SHAPE FROM GIS.PARCELS WHERE GIS.PARCELS.SHAPE = S3.sp_fid)");
  script.expect(testing::trigger("GIS", "F3", "S3", 3, "PARCELS").c_str());
  script.expect("REVOKE DELETE,UPDATE,INSERT ON GIS.PARCELS FROM VYR");
  script.expect("REVOKE DELETE,UPDATE,INSERT ON F3 FROM VYR");
  // One never granted is no failure.
  script.fail(1927, "ORA-01927: cannot REVOKE privileges you did not grant");
  script.expect("REVOKE DELETE,UPDATE,INSERT ON S3 FROM VYR");
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 0, 0), 0);
  EXPECT_EQ(log_text().find("Unable to revoke"), std::string::npos);
  next();

  // Shapes in the table: the adds table's metadata goes with it, no feature table is
  // touched; a failed delete is the answer.
  inst.dbms_release = 17;
  struct InTable {
    const char* what;
    int32_t eflags;
    std::string sql, binds;
  } in_table[] = {
      {"SDO_GEOMETRY", 0x8000000, kSdoMetadataDelete, ":table_name 1/4=A7; :column_name 1/10=SHAPE"},
      {"ST_Geometry", 0x4000000, kStDelete, ":owner 5/8=GIS; :table 5/6=A7; :column 5/12=SHAPE; :sql_code 3/4=0; :error_string 5/1024="},
  };
  for (const InTable& t : in_table) {
    SCOPED_TRACE(t.what);
    cache_layer(t.eflags);
    for (bool fails : {false, true}) {
      script.expect("LOCK TABLE GIS.A7 IN EXCLUSIVE MODE");
      script.expect("DROP TABLE GIS.A7");
      script.expect("LOCK TABLE GIS.D7 IN EXCLUSIVE MODE");
      script.expect("DROP TABLE GIS.D7");
      script.expect(kClearModified);
      script.binds({out});
      script.expect(t.sql.c_str());
      script.binds({t.binds});
      if (fails) script.fail(1031, "ORA-01031: insufficient privileges");
      else script.expect("REVOKE DELETE,UPDATE,INSERT ON GIS.PARCELS FROM VYR");
      EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 0, 0), fails ? QO_DB_IO_ERROR : 0);
      next();
    }
  }
}

// A raster column's table: its catalogue row read first; its own index (unique on the
// table) is not copied but made again on the adds table, not unique and with the raster
// column's keyword's storage when it names one; an ST_Raster column also gets its trigger
// on the adds table. Block tables lose the business table's trigger (versions share
// their rasters) and their tables go to the admin schema, an ST_Raster column's blocks
// and auxiliary tables alone. A GeoRaster column goes the block tables' way.
const char* kRasterCatalogue =
    "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
    "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
    "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT OUTER JOIN "
    "VYR.spatial_references b ON a.srid = b.srid WHERE owner = :owner AND table_name = :table_name";
const char* kStRasterAddsTrigger =
    "create or replace trigger RASTER_LAYER_9_a before insert or delete or update of IMG on GIS.A7 for each row begin "
    "if inserting then vyr.st_raster_util.triggerInsert (:new.IMG, 9); end if; if updating then "
    "vyr.st_raster_util.triggerUpdate (:new.IMG, :old.IMG, 9); end if; if deleting then "
    "vyr.st_raster_util.triggerDelete (:old.IMG); end if; end;";

Step raster_catalogue_read(const char* mask, const char* keyword) {
  return {kRasterCatalogue, ":owner 1/6=GIS; :table_name 1/14=PARCELS",
          {{"9", nullptr, nullptr, "GIS", "PARCELS", "IMG", "1700000000", keyword, nullptr, "0", mask, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
          kBefore, false};
}

std::vector<Step> raster_conversion(bool st_raster, bool keyword, const char* mask = nullptr) {
  std::vector<Step> out = {raster_catalogue_read(mask ? mask : st_raster ? "196608" : "65536", keyword ? "RK" : nullptr)};
  for (Step s : conversion({})) {
    if (s.sql == kIndexDescribe) s.rows.push_back({"VYR_RIX_9", "UNIQUE", "IMG"});
    if (s.sql == kIndexRead) s.rows.push_back({"VYR_RIX_9", "IMG", "UNIQUE", nullptr, nullptr, nullptr});
    out.push_back(s);
    if (s.sql == "ALTER TABLE GIS.A7 MODIFY \"NAME\" DEFAULT 'none'") {
      if (keyword)
        out.push_back({kKeywordRead, ":upper_lyr_keyword 1/4=RK; :default_keyword 1/16=DEFAULTS",
                       {{"RK", "A_INDEX_RASTER", "TABLESPACE RIX"}}, kInAdds, false});
      out.push_back({std::string("CREATE INDEX vyr_rix_9_a on GIS.A7 (IMG") + (st_raster ? ".raster_id" : "") + ") " +
                         (keyword ? "TABLESPACE RIX" : ""),
                     "", {}, kInAdds, true});
      if (st_raster) out.push_back({kStRasterAddsTrigger, "", {}, kInAdds, true});
    }
    if (s.sql == "GRANT SELECT,DELETE,UPDATE,INSERT ON GIS.PARCELS TO VYR") {
      if (!st_raster) out.push_back({"DROP TRIGGER RASTER_LAYER_9", "", {}, kAfter, false});
      for (const char* t : {"RAS", "BND", "BLK", "AUX"}) {
        if (st_raster && (t == std::string("RAS") || t == std::string("BND"))) continue;
        out.push_back({std::string("GRANT SELECT,DELETE,UPDATE,INSERT ON GIS.VYR_") + t + "_9 TO VYR", "", {}, kAfter,
                       false});
        out.push_back({kAnalyzed, std::string(":owner 1/6=GIS; :table_name 1/18=VYR_") + t + "_9",
                       {{"2026-01-02 03:04:05"}}, kAfter, false});
      }
    }
  }
  return out;
}

TEST_F(OraMultiversionTest, ARasterColumnsIndexAndTablesFollowItsStorage) {
  reg.object_flags = 0x3 | 0x40;
  struct Case {
    const char* what;
    bool st_raster, keyword;
    const char* mask;
  } cases[] = {
      {"block tables", false, false, nullptr},
      {"block tables, the raster column's keyword", false, true, nullptr},
      {"ST_Raster values", true, false, nullptr},
      {"GeoRaster values", false, true, "131072"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Step& s : raster_conversion(c.st_raster, c.keyword, c.mask)) play(s);
    EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), 0);
    EXPECT_EQ(script.statements().find("vyr_rix_9 "), std::string::npos) << "the table's own raster index copied";
    db_rastercolumn_cache_free(&inst);
    next();
  }
  // Passed over when they fail: the trigger's drop and a raster table's grant.
  for (const Step& s : raster_conversion(false, false)) {
    play(s);
    if (s.sql == "DROP TRIGGER RASTER_LAYER_9" || s.sql == "GRANT SELECT,DELETE,UPDATE,INSERT ON GIS.VYR_BLK_9 TO VYR")
      script.fail(1031, "ORA-01031: insufficient privileges");
  }
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), 0);
  EXPECT_NE(log_text().find("Unable to drop raster column trigger."), std::string::npos);
  EXPECT_NE(log_text().find("Unable to grant all rights for user VYR on GIS.VYR_BLK_9."), std::string::npos);
  db_rastercolumn_cache_free(&inst);
  next();
  // The adds table's trigger failing undoes the adds table.
  for (const Step& s : raster_conversion(true, false)) {
    play(s);
    if (s.sql == kStRasterAddsTrigger) {
      script.fail(4098, "ORA-04098: trigger is invalid and failed re-validation");
      break;
    }
  }
  script.expect("DROP TABLE GIS.A7");
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 1, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 4098);
  db_rastercolumn_cache_free(&inst);
  next();
}

// Back to single version with a raster column: an ST_Raster column's adds rows are
// deleted before the drop (their trigger lets the values' rasters go); block tables get
// the business table's trigger back.
TEST_F(OraMultiversionTest, BackToSingleVersionWithARasterColumn) {
  reg.object_flags = 0x3 | 0x40;
  const std::string out = ":registration_id 3/4=7; :sql_code 3/4=0; :error_string 5/1024=";
  for (bool st_raster : {true, false}) {
    SCOPED_TRACE(st_raster);
    play(raster_catalogue_read(st_raster ? "196608" : "65536", nullptr));
    script.expect("LOCK TABLE GIS.A7 IN EXCLUSIVE MODE");
    if (st_raster) script.expect("DELETE FROM GIS.A7");
    script.expect("DROP TABLE GIS.A7");
    script.expect("LOCK TABLE GIS.D7 IN EXCLUSIVE MODE");
    script.expect("DROP TABLE GIS.D7");
    script.expect(kClearModified);
    script.binds({out});
    if (!st_raster) {
      script.expect(
          "CREATE OR REPLACE TRIGGER RASTER_LAYER_9 AFTER INSERT OR DELETE OR UPDATE OF IMG ON PARCELS FOR EACH ROW "
          "DECLARE CURSOR rasterID_cursor (newID NUMBER) IS SELECT raster_id FROM GIS.VYR_RAS_9 WHERE newID = "
          "raster_id; rid NUMBER; e EXCEPTION; BEGIN IF INSERTING AND (:new.IMG IS NOT NULL) OR UPDATING AND (:new.IMG "
          "IS NOT NULL AND :old.IMG IS NULL) THEN OPEN rasterID_cursor (:new.IMG); FETCH rasterID_cursor INTO rid; IF "
          "rasterID_cursor%NOTFOUND THEN RAISE e; END IF; CLOSE rasterID_cursor; END IF; IF DELETING OR UPDATING AND "
          "(:new.IMG IS NULL AND :old.IMG IS NOT NULL) THEN UPDATE GIS.VYR_RAS_9 SET raster_flags = raster_id WHERE "
          "raster_id = :old.IMG; END IF; IF UPDATING AND (:new.IMG IS NOT NULL AND :old.IMG IS NOT NULL AND :new.IMG != "
          ":old.IMG) THEN RAISE e; END IF; EXCEPTION WHEN e THEN raise_application_error (-20015, 'Invalid raster ID "
          "'||TO_CHAR(:new.IMG)); END;");
      script.fail(1031, "ORA-01031: insufficient privileges");
    }
    script.expect("REVOKE DELETE,UPDATE,INSERT ON GIS.PARCELS FROM VYR");
    // The trigger's failure is the answer once the rest is done.
    EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 0, 0), st_raster ? 0 : QO_DB_IO_ERROR);
    db_rastercolumn_cache_free(&inst);
    next();
  }
  // GeoRaster values: the business table's GeoRaster trigger made again.
  play(raster_catalogue_read("131072", nullptr));
  script.expect("LOCK TABLE GIS.A7 IN EXCLUSIVE MODE");
  script.expect("DROP TABLE GIS.A7");
  script.expect("LOCK TABLE GIS.D7 IN EXCLUSIVE MODE");
  script.expect("DROP TABLE GIS.D7");
  script.expect(kClearModified);
  script.binds({out});
  script.expect("BEGIN MDSYS.SDO_GEOR_UTL.createDMLTrigger (:table_name, :column_name); END;");
  script.binds({":table_name 1/14=PARCELS; :column_name 1/6=IMG"});
  script.expect("REVOKE DELETE,UPDATE,INSERT ON GIS.PARCELS FROM VYR");
  EXPECT_EQ(DB_registered_table_multiversion(&inst, &reg, 0, 0), 0);
  db_rastercolumn_cache_free(&inst);
  next();
}

// Grants on every table of a multiversioned registration: an edit privilege brings all
// four on both companions; a revoke leaves them to a grantee still editing the table and
// takes the edit rights there from one who no longer does. Then whether the companions
// hold rows, a missing adds table counting as empty.
TEST_F(OraMultiversionTest, GrantsRevokesAndDeltaRows) {
  reg.object_flags = 0x3 | 0x8;
  script.expect("GRANT UPDATE, SELECT ON GIS.PARCELS to  EDITOR");
  script.expect("GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.A7 to  EDITOR");
  script.expect("GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.D7 to  EDITOR");
  EXPECT_EQ(DB_registered_table_grant_access(&inst, &reg, 0x4, 0, u"editor"), 0);
  next();
  script.expect("GRANT SELECT ON GIS.PARCELS to  VIEWER WITH GRANT OPTION");
  script.expect("GRANT SELECT ON GIS.A7 to  VIEWER WITH GRANT OPTION");
  script.expect("GRANT SELECT ON GIS.D7 to  VIEWER WITH GRANT OPTION");
  EXPECT_EQ(DB_registered_table_grant_access(&inst, &reg, 0x2, 1, u"viewer"), 0);
  next();

  const char* held =
      "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_MADE WHERE GRANTEE = :grantee AND OWNER = :owner AND TABLE_NAME = "
      ":table_name";
  struct Revoke {
    const char* what;
    int32_t revoked;
    std::vector<const char*> held;
    std::vector<std::string> sql;
  } revokes[] = {
      {"UPDATE from a grantee keeping INSERT: the companions stay", 0x4, {"SELECT", "UPDATE", "INSERT"},
       {"REVOKE UPDATE ON GIS.PARCELS from EDITOR"}},
      {"the last edit privilege: the companions' edit rights go too", 0x4, {"SELECT", "UPDATE"},
       {"REVOKE UPDATE ON GIS.PARCELS from EDITOR", "REVOKE UPDATE, INSERT, DELETE ON GIS.A7 from EDITOR",
        "REVOKE UPDATE, INSERT, DELETE ON GIS.D7 from EDITOR"}},
  };
  for (const Revoke& r : revokes) {
    SCOPED_TRACE(r.what);
    for (int i = 0; i < 2; ++i) {
      script.expect(held);
      script.binds({":grantee 1/12=EDITOR; :owner 1/6=GIS; :table_name 1/14=PARCELS"});
      for (const char* p : r.held) script.row({p});
    }
    for (const std::string& sql : r.sql) script.expect(sql.c_str());
    EXPECT_EQ(DB_registered_table_revoke_access(&inst, &reg, r.revoked, u"editor"), 0);
    next();
  }

  int32_t rows = -1;
  struct Delta {
    const char* what;
    int adds_ora;  // 0 no row, 1 a row, else the failure
    int deletes_ora;
    int rc, flag;
  } deltas[] = {
      {"both empty", 0, 0, 0, 0},
      {"an adds row answers without the deletes table", 1, -1, 0, 1},
      {"no adds table, a deletes row", 942, 1, 0, 1},
      {"a failed read", 1031, -1, QO_DB_IO_ERROR, 0},
  };
  for (const Delta& d : deltas) {
    SCOPED_TRACE(d.what);
    auto one = [&](const char* sql, int ora) {
      script.expect(sql);
      script.column("1", SQLT_NUM, 22);
      if (ora == 1) script.row({"1"});
      else if (ora > 1) script.fail(ora, "ORA-00942: table or view does not exist");
    };
    one("SELECT 1 FROM GIS.A7 WHERE ROWNUM = 1", d.adds_ora);
    if (d.deletes_ora >= 0) one("SELECT 1 FROM GIS.D7 WHERE ROWNUM = 1", d.deletes_ora);
    EXPECT_EQ(DB_registered_table_has_delta_rows(&inst, &reg, &rows), d.rc);
    EXPECT_EQ(rows, d.flag);
    next();
  }
  reg.object_flags = 0x3;
  EXPECT_EQ(DB_registered_table_has_delta_rows(&inst, &reg, &rows), 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(script.counts().executes, 0);
}

// The versioned view is edited in the table's place: every grant and revoke on the
// table reaches it, as on the table itself.
TEST_F(OraMultiversionTest, GrantsAndRevokesReachTheVersionedView) {
  reg.object_flags = 0x3 | 0x8;
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"PARCELS_MV");
  const char* held =
      "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_MADE WHERE GRANTEE = :grantee AND OWNER = :owner AND TABLE_NAME = "
      ":table_name";
  struct Step {
    const char* what;
    bool grant;
    int32_t mask;
    std::vector<const char*> held;  // before a revoke
    std::vector<std::string> sql;
  } steps[] = {
      {"select and update",
       true,
       0x6,
       {},
       {"GRANT UPDATE, SELECT ON GIS.PARCELS to  EDITOR", "GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.A7 to  EDITOR",
        "GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.D7 to  EDITOR",
        "GRANT UPDATE, SELECT ON GIS.PARCELS_MV to  EDITOR"}},
      {"an edit brings select to the view too",
       true,
       0x10,
       {},
       {"GRANT DELETE, SELECT ON GIS.PARCELS to  EDITOR", "GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.A7 to  EDITOR",
        "GRANT UPDATE, INSERT, DELETE, SELECT ON GIS.D7 to  EDITOR",
        "GRANT DELETE, SELECT ON GIS.PARCELS_MV to  EDITOR"}},
      {"update taken back from a grantee keeping delete: the companions stay, the view loses it",
       false,
       0x4,
       {"SELECT", "UPDATE", "DELETE"},
       {"REVOKE UPDATE ON GIS.PARCELS from EDITOR", "REVOKE UPDATE ON GIS.PARCELS_MV from EDITOR"}},
      {"the last edit taken back",
       false,
       0x12,
       {"SELECT", "DELETE"},
       {"REVOKE SELECT, DELETE ON GIS.PARCELS from EDITOR", "REVOKE ALL ON GIS.A7 from EDITOR",
        "REVOKE ALL ON GIS.D7 from EDITOR", "REVOKE SELECT, DELETE ON GIS.PARCELS_MV from EDITOR"}},
  };
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    if (!k.grant)
      for (int i = 0; i < 2; ++i) {
        script.expect(held);
        script.binds({":grantee 1/12=EDITOR; :owner 1/6=GIS; :table_name 1/14=PARCELS"});
        for (const char* p : k.held) script.row({p});
      }
    for (const std::string& sql : k.sql) script.expect(sql.c_str());
    EXPECT_EQ(k.grant ? DB_registered_table_grant_access(&inst, &reg, k.mask, 0, u"editor")
                      : DB_registered_table_revoke_access(&inst, &reg, k.mask, u"editor"),
              0);
    next();
  }
}

}  // namespace ora_multiversion_test
}  // namespace vyr::ora
