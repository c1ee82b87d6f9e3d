// The business table of a binary layer altered over the scripted client, a failure
// injected at each step: what this call added goes again (the column only when it added
// it, the trigger it made), the user's table is never dropped, and the caller's
// transaction is neither committed nor rolled back. Then truncation and the NULLing of
// the spatial column in committed windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"
#include "ora_trigger_text.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

int not_registered(void*, const VYRWCHAR*, DB_REGINFO*) { return QO_TABLE_NOREGISTERED; }

const char* kAlterCount = "SELECT COUNT(*) FROM GIS.ROADS t WHERE t.SHAPE IS NOT NULL";
const char* kAlterAdd = "ALTER TABLE GIS.ROADS ADD (SHAPE INTEGER DEFAULT NULL)";
const char* kAlterDropColumn = "ALTER TABLE GIS.ROADS DROP COLUMN SHAPE";
const char* kAlterIndex = "CREATE UNIQUE INDEX A7_IX1 on GIS.ROADS (SHAPE) ";
const char* kSdoIndexProbe = "SELECT SHAPE FROM GIS.ROADS";
const char* kSdoIndex = "CREATE INDEX GIS.A7_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX ";
const char* kAlterDropTrigger = "DROP TRIGGER GIS.SPCOL_DEL_CASCADE_7";

class OraLayerAlterTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.registration_by_name_hook = not_registered;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    // Without the server's stamps a cached layer goes stale at every second.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    l.layer_id = 7;
    l.eflags = 0x1000000 | 0x10;
    l.gsize1 = 100;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    vyr::ora::testing::not_oracle_lines(vyr::ora::testing::trigger("GIS", "F7", "S7"));
  }
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  void cache(const QO_LAYER& layer) {
    QO_LAYER row = layer;
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
  QO_LAYER l{};
};

TEST_F(OraLayerAlterTest, AFailureAtEachStepTakesBackWhatThisCallAdded) {
  const std::string trig = vyr::ora::testing::trigger("GIS", "F7", "S7");
  struct Step {
    std::string sql;
    int ora;
    const char* row;  // the count's answer
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int rc;
  } cases[] = {
      {"all steps", {{kAlterCount, 0, "0"}, {kAlterAdd, 0, nullptr}, {trig, 0, nullptr}, {kAlterIndex, 0, nullptr}}, 0},
      {"the column holds values", {{kAlterCount, 0, "3"}}, QO_INVALID_SPATIAL_COLUMN},
      {"the table is busy while counting", {{kAlterCount, 54, nullptr}}, QO_LAYER_INUSE},
      {"a missing column counts as no values",
       {{kAlterCount, 904, nullptr}, {kAlterAdd, 0, nullptr}, {trig, 0, nullptr}, {kAlterIndex, 0, nullptr}},
       0},
      {"the ADD refused", {{kAlterCount, 0, "0"}, {kAlterAdd, 1031, nullptr}}, QO_DB_IO_ERROR},
      {"the table gone at the ADD", {{kAlterCount, 0, "0"}, {kAlterAdd, 942, nullptr}}, QO_NO_PERMISSIONS},
      {"the trigger refused: the added column goes",
       {{kAlterCount, 0, "0"}, {kAlterAdd, 0, nullptr}, {trig, 1031, nullptr}, {kAlterDropColumn, 0, nullptr}},
       QO_NO_PERMISSIONS},
      {"the index refused: the trigger and the column go",
       {{kAlterCount, 0, "0"},
        {kAlterAdd, 0, nullptr},
        {trig, 0, nullptr},
        {kAlterIndex, 1654, nullptr},
        {kAlterDropTrigger, 0, nullptr},
        {kAlterDropColumn, 0, nullptr}},
       QO_DB_IO_ERROR},
      {"a column that was there stays when the index is refused",
       {{kAlterCount, 0, "0"}, {kAlterAdd, 1430, nullptr}, {trig, 0, nullptr}, {kAlterIndex, 1654, nullptr}, {kAlterDropTrigger, 0, nullptr}},
       QO_DB_IO_ERROR},
      {"the column list already indexed counts as made",
       {{kAlterCount, 0, "0"}, {kAlterAdd, 0, nullptr}, {trig, 0, nullptr}, {kAlterIndex, 1408, nullptr}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Step& s : c.steps) {
      script.expect(s.sql.c_str());
      if (s.ora) script.fail(s.ora, "ORA-failure");
      if (s.row) script.row({s.row});
    }
    QO_LAYER layer = l;
    EXPECT_EQ(DB_layer_alter_user_table(&inst, &layer, nullptr), c.rc);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    EXPECT_EQ(script.counts().rollbacks, 0);
    EXPECT_EQ(script.statements().find("DROP TABLE"), std::string::npos) << "the user's table stays";
    script.reset();
  }
}

// Load-only: the trigger is made disabled and no index follows; a versioned table gets
// the column on its adds table too and no trigger.
TEST_F(OraLayerAlterTest, LoadOnlyVersionedAndNativeKinds) {
  l.eflags |= 0x100000;
  cache(l);
  script.expect(kAlterCount);
  script.row({"0"});
  script.expect(kAlterAdd);
  script.expect(vyr::ora::testing::trigger("GIS", "F7", "S7").c_str());
  script.expect("ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_7 DISABLE");
  EXPECT_EQ(DB_layer_alter_user_table(&inst, &l, nullptr), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  l.eflags &= ~0x100000;
  DB_REGINFO reg{};
  reg.registration_id = 4;
  reg.object_flags = 0x8;
  script.expect(
      "SELECT COUNT(*) FROM (SELECT t.SHAPE FROM GIS.A4 t WHERE t.SHAPE IS NOT NULL UNION SELECT tt.SHAPE FROM "
      "GIS.ROADS tt WHERE tt.SHAPE IS NOT NULL)");
  script.row({"0"});
  script.expect(kAlterAdd);
  script.expect("ALTER TABLE GIS.A4 ADD (SHAPE INTEGER DEFAULT NULL)");
  script.fail(1031, "ORA-01031: insufficient privileges");
  script.expect(kAlterDropColumn);
  EXPECT_EQ(DB_layer_alter_user_table(&inst, &l, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
  script.reset();
}

// An SDO_GEOMETRY layer's column: added when missing, taken as it is when there (the
// registration then holds the column's metadata and the index is made either way), a
// view left without DDL; a failure after the ADD takes the column back, and a refused storage
// clause is named.
TEST_F(OraLayerAlterTest, SdoGeometryColumns) {
  const char* probe = "SELECT t.SHAPE FROM GIS.ROADS t";
  const char* view = "SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table";
  const char* add = "ALTER TABLE GIS.ROADS ADD (SHAPE MDSYS.SDO_GEOMETRY NULL)";
  const char* metadata =
      "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
      "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
  struct Case {
    const char* what;
    bool there;       // the column exists
    bool on_view;
    int32_t reg_flags;
    int add_ora;      // the ADD fails with it
    bool rowid_fails; // the row-id column cannot be added
    std::vector<const char*> index;  // the index's statements
    int rc;
    int32_t want_reg_flags;
  } cases[] = {
      {"a column still to be added", false, false, 0x1, 0, false, {kSdoIndexProbe, kSdoIndex}, 0, 0x20001},
      {"a column that is there", true, false, 0x1, 0, false, {kSdoIndexProbe, kSdoIndex}, 0, 0x20001},
      {"a view", true, true, 0x1, 0, false, {}, 0, 0x81},
      {"a storage clause refused", false, false, 0x1, 1735, false, {}, QO_DB_IO_ERROR, 0x1},
      {"no row-id column to be had", false, false, 0, 0, true, {}, QO_DB_IO_ERROR, 0x20003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.dbms_release = 16;
    QO_LAYER sdo = l;
    sdo.eflags = 0x8000000 | 0x10;
    sdo.gsize1 = -2;
    cache(sdo);
    DB_REGINFO reg{};
    reg.registration_id = 4;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    if (c.reg_flags & 1) vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg.object_flags = c.reg_flags;
    script.expect(kAlterCount);
    if (c.there) script.row({"2"});
    else script.fail(904, "ORA-00904: invalid identifier");
    script.expect(probe);
    if (c.there) {
      script.column("SHAPE", SQLT_NTY, 0);
      script.column_object("SDO_GEOMETRY", "MDSYS");
    } else {
      script.fail(904, "ORA-00904: invalid identifier");
    }
    script.expect(view);
    script.binds({":owner 1/6=GIS", ":view_table 1/10=ROADS"});
    script.column("VIEW_NAME", SQLT_CHR, 128);
    if (c.on_view) script.row({"ROADS"});
    if (!c.there) {
      script.expect(add);
      if (c.add_ora) script.fail(c.add_ora, "ORA-01735: invalid ALTER TABLE option");
    }
    if (c.rowid_fails) {
      script.expect("SELECT t.OBJECTID FROM GIS.ROADS t");
      script.fail(904, "ORA-00904: invalid identifier");
      script.expect("ALTER TABLE GIS.ROADS ADD OBJECTID INTEGER NULL");
      script.fail(1031, "ORA-01031: insufficient privileges");
      script.expect(kAlterDropColumn);
    }
    const bool on = !c.on_view && !c.add_ora && !c.rowid_fails;
    if (on) {
      script.expect(metadata);
      script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
      script.row({"ROADS", "SHAPE", "MDSYS.SDO_DIM_ELEMENT('X', 0, 100, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 0, 100, 0.5)",
                  "0"});
      for (const char* sql : c.index) {
        script.expect(sql);
        if (sql == kSdoIndexProbe) {
          script.column("SHAPE", SQLT_NTY, 0);
          script.column_object("SDO_GEOMETRY", "MDSYS");
        }
      }
    }
    EXPECT_EQ(DB_layer_alter_user_table(&inst, &sdo, &reg), c.rc);
    EXPECT_EQ(reg.object_flags, c.want_reg_flags);
    EXPECT_EQ(sdo.eflags & 0x20000000, c.on_view ? 0x20000000 : 0);
    if (c.add_ora == 1735) EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Invalid STORAGE option or clause.");
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
    db_layer_cache_free(&inst);
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  }
}

// An ST_Geometry layer's missing column is added with the type's LOB storage (the
// built-in clause without a keyword); a refused storage clause is named and nothing
// else runs.
TEST_F(OraLayerAlterTest, StGeometryColumnAddedWithItsLobStorage) {
  const char* add =
      "ALTER TABLE GIS.ROADS ADD (SHAPE VYR.ST_GEOMETRY NULL) LOB (SHAPE.points) STORE AS (CHUNK 8K CACHE ENABLE "
      "STORAGE IN ROW PCTVERSION 1)";
  QO_LAYER st = l;
  st.eflags = 0x4000000 | 0x10 | 0x100000;  // load-only: no index follows
  DB_REGINFO reg{};
  reg.registration_id = 4;
  reg.object_flags = 0x1;
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  script.expect(kAlterCount);
  script.fail(904, "ORA-00904: invalid identifier");
  script.expect("SELECT t.SHAPE FROM GIS.ROADS t");
  script.fail(904, "ORA-00904: invalid identifier");
  script.expect("SELECT view_name FROM all_views WHERE owner = :owner AND view_name = :view_table");
  script.binds({":owner 1/6=GIS", ":view_table 1/10=ROADS"});
  script.column("VIEW_NAME", SQLT_CHR, 128);
  script.expect(add);
  script.fail(1735, "ORA-01735: invalid ALTER TABLE option");
  EXPECT_EQ(DB_layer_alter_user_table(&inst, &st, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1735);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Invalid STORAGE option or clause.");
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 0);
}

const char* kAlterKeyRange = "SELECT min(SHAPE), max(SHAPE) FROM GIS.ROADS";
const char* kAlterNullWindow =
    "UPDATE GIS.ROADS SET SHAPE = NULL WHERE SHAPE > :low_key AND SHAPE < :high_key";

std::vector<std::string> window_binds(long long low) {
  return {":low_key 3/8=" + std::to_string(low), ":high_key 3/8=" + std::to_string(low + 10001)};
}

// Truncation: both tables emptied, the trigger off while the column is NULLed in
// committed windows, on again after, then a commit; inside a user transaction the rows
// are deleted instead, so that no DDL ends it.
TEST_F(OraLayerAlterTest, TruncateKeepsTheBusinessRows) {
  cache(l);
  struct Case {
    const char* what;
    bool user_transaction;
    int fail_at;  // the statement that fails, -1 none
    int rc, commits;
  } cases[] = {
      {"outside a user transaction: the window and the end committed", false, -1, 0, 2},
      {"inside one: DELETE, no commit", true, -1, 0, 0},
      {"another session holds the tables", false, 0, QO_LAYER_INUSE, 0},
      {"the key range fails: the trigger stays off, no commit", false, 5, QO_DB_IO_ERROR, 0},
      {"the window fails: the trigger stays off, no commit", false, 6, QO_DB_IO_ERROR, 0},
      {"the window fails inside a user transaction: neither committed nor rolled back", true, 6,
       QO_DB_IO_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.own_trans.user_transaction = c.user_transaction;
    std::vector<std::string> steps = {"LOCK TABLE F7,S7 IN EXCLUSIVE MODE NOWAIT",
                                      "LOCK TABLE GIS.ROADS IN EXCLUSIVE MODE NOWAIT"};
    if (c.user_transaction) {
      steps.push_back("DELETE FROM S7");
      steps.push_back("DELETE FROM F7");
    } else {
      steps.push_back("truncate table S7 reuse storage");
      steps.push_back("truncate table F7 reuse storage");
    }
    steps.push_back("ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_7 DISABLE");
    steps.push_back(kAlterKeyRange);
    steps.push_back(kAlterNullWindow);
    steps.push_back("ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_7 ENABLE");
    for (int i = 0; i < int(steps.size()); ++i) {
      script.expect(steps[size_t(i)].c_str());
      if (steps[size_t(i)] == kAlterKeyRange) script.row({"1", "12"});
      if (steps[size_t(i)] == kAlterNullWindow) script.binds(window_binds(0));
      if (i == c.fail_at) {
        script.fail(i == 0 ? 54 : 1013, "ORA-failure");
        break;
      }
    }
    EXPECT_EQ(DB_layer_truncate(&inst, 7, nullptr), c.rc);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, c.commits);
    EXPECT_EQ(script.counts().rollbacks, 0);
    EXPECT_EQ(script.statements().find("DROP"), std::string::npos);
    script.reset();
  }
  inst.own_trans.user_transaction = 0;
}

// A filter restricts every window, kept in its parentheses; a versioned table's adds
// rows follow, keyed like the table. Keys past 2^31 are bound as 64-bit numbers and the
// windows start at the one that holds the smallest key, on the same boundaries.
TEST_F(OraLayerAlterTest, NullingWithAFilterAndAnAddsTable) {
  DB_REGINFO reg{};
  reg.registration_id = 4;
  reg.object_flags = 0x8;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  const long long big = 2147480000LL;  // 2^31 - 3,648
  script.expect("SELECT min(SHAPE), max(SHAPE) FROM GIS.ROADS");
  script.row({"2147483650", "2147503650"});
  // Prepared once, run once a window.
  script.expect("UPDATE GIS.ROADS SET SHAPE = NULL WHERE (CODE = 3) AND SHAPE > :low_key AND SHAPE < :high_key");
  for (long long low : {big, big + 10000, big + 20000}) script.binds(window_binds(low));
  script.expect("SELECT min(SHAPE), max(SHAPE) FROM GIS.A4");
  script.row({"3", "10000"});
  script.expect("UPDATE GIS.A4 SET SHAPE = NULL WHERE (CODE = 3) AND SHAPE > :low_key AND SHAPE < :high_key");
  script.binds(window_binds(0));
  EXPECT_EQ(DB_layer_null_spatial_column(&inst, &l, &reg, u"where CODE = 3"), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 4);
  script.reset();

  // An empty table, and one whose keys are all 0 or below, run no UPDATE.
  DB_REGINFO plain{};
  for (std::vector<const char*> range : {std::vector<const char*>{nullptr, nullptr}, {"-5", "0"}}) {
    script.expect(kAlterKeyRange);
    script.row(range);
    EXPECT_EQ(DB_layer_null_spatial_column(&inst, &l, &plain, nullptr), 0);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
  }

  // A failing window: the windows before it stay committed, the code is logged.
  script.expect(kAlterKeyRange);
  script.row({"1", "25000"});
  script.expect(kAlterNullWindow);
  script.binds(window_binds(0));
  script.binds(window_binds(10000));
  script.fail_execution(2, 1013, "ORA-01013: user requested cancel");
  EXPECT_EQ(DB_layer_null_spatial_column(&inst, &l, &plain, nullptr), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("DB_layer_null_spatial_column() Error executing SQL (1013)."), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.counts().rollbacks, 0);
  script.reset();
}

// A condition that would leave its parentheses, end the statement or hide the rest in a
// comment is refused before any SQL.
TEST_F(OraLayerAlterTest, NullingRefusesAConditionThatLeavesItsParentheses) {
  DB_REGINFO plain{};
  for (const char16_t* bad : {u"CODE = 3) OR (1 = 1", u"CODE = 3; DELETE FROM GIS.ROADS", u"CODE = 3 --",
                              u"CODE = 3 /* x */", u"NAME = 'open", u"(CODE = 3"}) {
    SCOPED_TRACE(vyr::core::narrow(bad));
    EXPECT_EQ(DB_layer_null_spatial_column(&inst, &l, &plain, bad), QO_SQL_SYNTAX_ERROR);
    EXPECT_EQ(script.statements(), "");
  }
}

}  // namespace
