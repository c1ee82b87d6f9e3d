// Dropping a layer's storage and its shapes over the scripted client: the locks and
// what a busy table or a failure after the first lock does (a rollback, never a commit
// of the caller's work), the drops past their failures, the entity conditions, and the
// highest feature id of a cached layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/ora_layer_drop.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// Fixture for layer 6 on GIS.ROADS. A test queues the statements the scripted client must see,
// then calls the drop or delete code. The functions that take a layer id find the layer in the
// cache SetUp creates, so cache() has to run before them; the calls that take the record itself
// need no cached entry.
class OraLayerDropTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    // The user decides how the drops name the storage tables: a layer of GIS gives F6 and S6, one
    // of MAPS gives MAPS.F6 and MAPS.S6. The business table carries its owner either way.
    inst.current_user = u"GIS";
    inst.common.backend = services();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    // Without the server's stamps a cached layer goes stale at every second.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  }
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  QO_LAYER layer(int32_t eflags, const char16_t* owner = u"GIS") {
    QO_LAYER l{};
    l.layer_id = 6;
    l.eflags = eflags;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, owner);
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    return l;
  }
  // Works on a copy of the record, because layer() leaves the coordinate reference null and the
  // stored row gets one here. The reference belongs to this helper, which frees it after the store
  // has returned.
  void cache(const QO_LAYER& l) {
    QO_LAYER row = l;
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
  // The order of the steps is the order the statements must arrive in. A non-zero code is attached
  // to the statement expected just before it, so fail has to follow its expect.
  void play(const std::vector<std::pair<const char*, int>>& steps) {
    for (const auto& [sql, ora] : steps) {
      script.expect(sql);
      if (ora) script.fail(ora, "ORA-failure");
    }
  }
};

TEST_F(OraLayerDropTest, LocksThenDrops) {
  const char* lock1 = "LOCK TABLE MAPS.F6,MAPS.S6 IN EXCLUSIVE MODE NOWAIT";
  const char* lock2 = "LOCK TABLE MAPS.ROADS IN EXCLUSIVE MODE NOWAIT";
  // The first drop fails with 2441 in the cases that get this far, and the answer is still 0: an
  // error from a drop doesn't stop the ones after it.
  const std::vector<std::pair<const char*, int>> drops = {
      {"ALTER TABLE MAPS.F6 DROP PRIMARY KEY CASCADE", 2441}, {"DROP TABLE MAPS.F6", 0}, {"DROP TABLE MAPS.S6", 0}};
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> steps;
    // A rollback is due just when the first lock was taken and the second refused: 0 then 54 gives
    // 1, while 54 on the first lock gives 0 because nothing is held yet. Code 942 on the first
    // lock means the storage is already gone, and the run goes on.
    int rc, rollbacks;
  } cases[] = {
      {"dropped", {{lock1, 0}, {lock2, 0}, drops[0], drops[1], drops[2]}, 0, 0},
      {"storage tables already gone", {{lock1, 942}, {lock2, 0}, drops[0], {"DROP TABLE MAPS.F6", 942},
                                        {"DROP TABLE MAPS.S6", 942}}, 0, 0},
      {"a storage table busy", {{lock1, 54}}, QO_LAYER_INUSE, 0},
      {"the business table busy: the first lock rolled back", {{lock1, 0}, {lock2, 54}}, QO_LAYER_INUSE, 1},
      {"the business lock fails", {{lock1, 0}, {lock2, 1031}}, QO_DB_IO_ERROR, 1},
      {"the storage lock fails", {{lock1, 1031}}, QO_DB_IO_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play(c.steps);
    EXPECT_EQ(S_drop_layer_tables(&inst, layer(0x10000000, u"MAPS")), c.rc);
    EXPECT_EQ(script.counts().rollbacks, c.rollbacks);
    EXPECT_EQ(script.counts().commits, 0);
    // Clears the counts too; without it the two rollback cases in a row would read 1 and then 2.
    script.reset();
  }
}

TEST_F(OraLayerDropTest, DropTablesLeavesTheCache) {
  cache(layer(0x10000000));
  play({{"LOCK TABLE F6,S6 IN EXCLUSIVE MODE NOWAIT", 0},
        {"LOCK TABLE GIS.ROADS IN EXCLUSIVE MODE NOWAIT", 0},
        {"ALTER TABLE F6 DROP PRIMARY KEY CASCADE", 0},
        {"DROP TABLE F6", 0},
        {"DROP TABLE S6", 0}});
  EXPECT_EQ(DB_layer_drop_tables(&inst, 6), 0);
  EXPECT_EQ(db_layer_cache_in_use(&inst), 0);
  script.reset();
  cache(layer(0x8000000));
  EXPECT_EQ(DB_layer_drop_tables(&inst, 6), 0);  // SDO_GEOMETRY: nothing to drop
  EXPECT_EQ(script.counts().executes, 0);
}

// An ST_Geometry layer has no storage of its own: its column's entry in the type's
// catalogue goes, by the package, and the package's refusal is the answer.
TEST_F(OraLayerDropTest, DropTablesOfAnStGeometryLayerDeletesItsColumnsMetadata) {
  inst.admin_schema = u"VYR";
  inst.st_owner = u"VYR";
  struct Case {
    // The block catches its own exceptions, so the execute succeeds and the error arrives as a
    // value in :sql_code. That is why these codes are fed through output and not through fail.
    const char* code;
    // -20020, in the range PL/SQL keeps for application errors, comes back as -20; -942 becomes
    // the general QO_DB_IO_ERROR, not a missing-table code.
    int rc;
  } cases[] = {{"0", 0}, {"-20020", -20}, {"-942", QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    cache(layer(0x4000000));
    script.expect(
        "BEGIN /* Wendal plsql */ VYR.st_geom_cols_util.delete_st_geom_metadata(:owner,:table, :column); :sql_code := "
        "VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; "
        "END;");
    // Each entry reads name, type/size, value. The sizes of the input strings count two bytes a
    // character and a terminator: GIS is (3 + 1) * 2 = 8, ROADS is (5 + 1) * 2 = 12.
    script.binds({":owner 5/8=GIS", ":table 5/12=ROADS", ":column 5/12=SHAPE", ":sql_code 3/4=0",
                  ":error_string 5/1024="});
    script.output(":sql_code", c.code);
    EXPECT_EQ(DB_layer_drop_tables(&inst, 6), c.rc);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    db_layer_cache_remove(&inst, 6);
    script.reset();
  }
}

// A low bit of the mask selects the entity equal to the bit shifted right by one, and that value
// plus 256: 0x10 gives 8 and 264, 0x2 gives 1 and 257, 0x1 gives 0 and 256. Bit 0x40000 adds
// entity > 256. An SDO_GEOMETRY layer gets an empty text, since its shapes are chosen by geometry
// type.
TEST_F(OraLayerDropTest, EntityConditions) {
  struct Case {
    int32_t eflags, mask;
    const char* sql;
  } cases[] = {
      {0x10000000, 0x10 | 0x40000,
       "UPDATE GIS.ROADS SET SHAPE = NULL   WHERE SHAPE IN (select fid from GIS.F6 WHERE entity > 256 OR entity = 8 OR "
       "entity = 264)"},
      {0x1000000, 0x2 | 0x1,
       "UPDATE GIS.ROADS SET SHAPE = NULL   WHERE SHAPE IN (select fid from GIS.F6 WHERE entity = 1 OR entity = 257 "
       "OR entity = 0 OR entity = 256)"},
      {0x4000000, 0x8 | 0x4,
       "UPDATE GIS.ROADS a SET a.SHAPE = NULL   WHERE a.SHAPE.entity = 4 OR a.SHAPE.entity = 260 OR a.SHAPE.entity = "
       "2 OR a.SHAPE.entity = 258"},
      {0x8000000, 0x2, ""},
  };
  std::string sent;
  for (const Case& c : cases) {
    EXPECT_EQ(vyr::core::narrow(db_delete_by_entity_text(layer(c.eflags), c.mask)), c.sql) << std::hex << c.mask;
    if (c.sql[0]) sent += std::string(c.sql) + "\n";
  }
  EXPECT_EQ(db_entity_condition(0, u""), u"");
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(sent, &why)) << why;
}

TEST_F(OraLayerDropTest, DeleteByEntityCommitsItsUpdate) {
  cache(layer(0x10000000));
  // An empty mask chooses nothing: the answer is 0 and no UPDATE is sent. Sent without a
  // condition, the UPDATE would clear the whole column.
  EXPECT_EQ(DB_layer_delete_feat_by_entity(&inst, 6, 0), 0);
  EXPECT_EQ(script.counts().executes, 0);
  script.expect("UPDATE GIS.ROADS SET SHAPE = NULL   WHERE SHAPE IN (select fid from GIS.F6 WHERE entity = 8 OR entity = 264)");
  EXPECT_EQ(DB_layer_delete_feat_by_entity(&inst, 6, 0x10), 0);
  EXPECT_EQ(script.counts().commits, 1);
  script.reset();
  script.expect("UPDATE GIS.ROADS SET SHAPE = NULL   WHERE SHAPE IN (select fid from GIS.F6 WHERE entity = 8 OR entity = 264)");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_layer_delete_feat_by_entity(&inst, 6, 0x10), QO_DB_IO_ERROR);
  EXPECT_EQ(script.counts().commits, 0);
}

// An SDO_GEOMETRY layer's shapes chosen by geometry type: all 36 slots bound, the
// chosen kinds' types first and zeros after, the nil bit as a NULL type; the UPDATE is
// committed, a failure is -51 without a commit.
TEST_F(OraLayerDropTest, DeleteByEntityOfAnSdoLayerBindsTheGeometryTypes) {
  cache(layer(0x8000000));
  std::string slots;
  for (int i = 0; i < 36; ++i) slots += (i ? ",:" : ":") + std::to_string(i);
  const std::string head = "UPDATE GIS.ROADS x SET x.SHAPE = NULL  WHERE x.SHAPE.SDO_GTYPE IN (" + slots + ")";
  // Twelve types a kind, so points, lines and areas together are 3 * 12 = 36 and fill the slots
  // exactly.
  const std::vector<int> points = {2001, 3001, 4001, 3301, 4301, 4401, 2005, 3005, 4005, 3305, 4305, 4405};
  const std::vector<int> lines = {2002, 3002, 4002, 3302, 4302, 4402, 2006, 3006, 4006, 3306, 4306, 4406};
  const std::vector<int> areas = {2003, 3003, 4003, 3303, 4303, 4403, 2007, 3007, 4007, 3307, 4307, 4407};
  struct Case {
    const char* what;
    int32_t mask;
    std::vector<std::vector<int>> kinds;
    bool nil;
    int ora, rc;
  } cases[] = {
      {"areas and points: points first", 0x10 | 0x2, {points, areas}, false, 0, 0},
      {"simple lines are lines", 0x8, {lines}, false, 0, 0},
      {"nil shapes only: zeros and the NULL type", 0x1, {}, true, 0, 0},
      {"every kind", 0x1 | 0x2 | 0x4 | 0x10 | 0x40000, {points, lines, areas}, true, 0, 0},
      {"refused", 0x2, {points}, false, 1031, QO_DB_IO_ERROR},
  };
  std::string sent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sql = head + (c.nil ? " OR x.SHAPE.SDO_GTYPE is NULL" : "");
    sent += sql + "\n";
    script.expect(sql.c_str());
    std::vector<int> values;
    for (const auto& k : c.kinds) values.insert(values.end(), k.begin(), k.end());
    // Points and areas take 24 slots and leave 12 zeros; the nil mask alone binds 36 zeros and
    // relies on the NULL test for its rows.
    values.resize(36, 0);
    std::vector<std::string> binds;
    for (size_t i = 0; i < values.size(); ++i) binds.push_back(":" + std::to_string(i) + " 3/4=" + std::to_string(values[i]));
    script.binds(binds);
    if (c.ora) script.fail(c.ora, "ORA-01031: insufficient privileges");
    EXPECT_EQ(DB_layer_delete_feat_by_entity(&inst, 6, c.mask), c.rc);
    EXPECT_EQ(script.faults(), "") << script.params_log();
    EXPECT_EQ(script.counts().commits, c.rc == 0 ? 1 : 0);
    script.reset();
  }
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(sent, &why)) << why;
}

TEST_F(OraLayerDropTest, MaxFid) {
  cache(layer(0x10000000));
  struct Case {
    const char* value;  // null: NULL, as MAX gives on an empty table
    int ora;
    int rc;
    int64_t want;
  } cases[] = {
      {"9000000000", 0, 0, 9000000000LL},
      {nullptr, 0, 0, 0},
      {"1", 1031, QO_DB_IO_ERROR, 0},
  };
  for (const Case& c : cases) {
    script.expect("SELECT MAX(FID) FROM GIS.F6");
    script.column("MAX(FID)", SQLT_NUM, 22);
    if (c.ora) script.fail(c.ora, "ORA-01031: insufficient privileges");
    else script.row({c.value});
    // A start value that no case expects, so a 0 afterwards proves the call wrote it, on a NULL
    // maximum and on a failure alike. The first case, 9000000000, needs more than 32 bits.
    int64_t v = -5;
    EXPECT_EQ(DB_layer_get_max_fid(&inst, 6, &v), c.rc);
    EXPECT_EQ(v, c.want);
    script.reset();
  }
  // The entry cached above has to go, so that id 6 is found as the ST_Geometry layer, which has no
  // feature table to ask.
  db_layer_cache_clear(&inst);
  cache(layer(0x4000000));
  int64_t v = 0;
  EXPECT_EQ(DB_layer_get_max_fid(&inst, 6, &v), QO_UNSUPPORTED_STORAGE);
}

}  // namespace
