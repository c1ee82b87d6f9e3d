// Load-only and normal I/O modes of a layer over the scripted client: each index the
// load drops comes back with the same definition, the trigger is disabled and enabled
// unless the table is multiversioned, the row-id index is left alone while the instance
// keeps it, the keys are proved on the way back, and the grid check's outcomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "layers/ora_layer_io_modes.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "../statement/ora_test_instance.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
// The grid rebuild fixture puts the result in inst.common.backend before it sets up the layer
// cache.
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// The literals join into one statement, and the long runs of blanks are part of its text. kProof
// starts with it because the two ADD CONSTRAINT statements name this table in their EXCEPTIONS
// INTO clause.
const char* kExc =
    "CREATE TABLE GIS.VYR_EXCEPTIONS (row_id rowid, owner NVARCHAR2(30),                         table_name "
    "NVARCHAR2(30), constraint_temp NVARCHAR2(30))                         STORAGE (initial 10K next 10K "
    "minextents 2 maxextents 249)";
// The order matters. The foreign key from ROADS needs F9's primary key to exist, and CASCADE then
// disables that foreign key along with the primary key. The duplicate-ids case takes only the
// first two entries, since a failed primary key ends the sequence there.
const std::vector<std::string> kProof = {
    kExc, "ALTER TABLE F9 ADD CONSTRAINT F9_PK PRIMARY KEY (FID)  EXCEPTIONS INTO GIS.VYR_EXCEPTIONS",
    "ALTER TABLE ROADS ADD CONSTRAINT A9_FK1 FOREIGN KEY (SHAPE) REFERENCES F9 EXCEPTIONS INTO GIS.VYR_EXCEPTIONS",
    "ALTER TABLE F9 DISABLE PRIMARY KEY CASCADE", "DROP INDEX F9_PK"};
// The three indexes of the feature table, on FID, AREA and LEN. The normal-mode tests expect them
// to be dropped in this order too, before anything is proved or made again.
const std::vector<std::string> kFeatSpixDrops = {"DROP INDEX F9_UK1", "DROP INDEX F9_AREA_IX2",
                                                 "DROP INDEX F9_LEN_IX3"};
const std::vector<std::string> kSpixDrops = {"DROP INDEX S9_ix1", "DROP INDEX S9_ix2"};

// Appends the lists in the order given, so a case reads as the sequence of statements it expects.
// Single statements are wrapped in braces to join as lists of one.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Layer id 9 and registration id 4 run through all the names expected here: F9, S9 and A9_IX1 come
// from the layer, A4 and R4_VYR_ROWID_UK from the registration. Changing either id means changing
// the expected texts as well.
class OraLayerIoModesTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    ref.xyunits = 1000;
    ref.zunits = ref.munits = 1;
  }
  // Builds a layer on GIS.ROADS(SHAPE) whose eflags select the storage and whose grid sizes select
  // the spatial index. gsize3 stays 0 from the value initialisation. The coordref is borrowed from
  // the fixture, so the layer must not outlive it.
  QO_LAYER layer(int32_t eflags, double g1, double g2 = 0) {
    QO_LAYER l{};
    l.layer_id = 9;
    l.eflags = eflags;
    l.gsize1 = g1;
    l.gsize2 = g2;
    l.coordref = &ref;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    return l;
  }
  // The registration of the same table. Without rowid the row-id column's name stays empty; with
  // it, the name turns up as OBJECTID in the text of the row-id index.
  DB_REGINFO reg(int32_t flags, bool rowid) {
    DB_REGINFO r{};
    r.registration_id = 4;
    r.object_flags = flags;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    if (rowid) vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return r;
  }
  // Each text in order; a missing index answers ORA-1418 where the case says so.
  void play(const std::vector<std::string>& texts, const std::string& fail_text = "", int ora = 0) {
    // The failure goes to the expectation queued just before it. fail_text is compared with the
    // whole text, so it must repeat an entry exactly, trailing blank included. The default empty
    // text matches no entry, and every statement then succeeds.
    for (const std::string& t : texts) {
      script.expect(t.c_str());
      if (t == fail_text) script.fail(ora, "ORA-failure");
    }
  }
  // Shared by address with each layer that layer() returns, so a field set here later, such as
  // srid in the ST_Geometry test, is seen through those layers too.
  KxCoordRef ref{};
};

TEST_F(OraLayerIoModesTest, LoadOnlyDropsAndEmpties) {
  struct Case {
    const char* what;
    int32_t eflags, reg_flags;
    bool keep;
    // Two failures of a feature index drop differ. After ORA-1418 on F9_AREA_IX2 the drop of
    // F9_LEN_IX3 still follows, but after ORA-54 on F9_UK1 the other two feature drops are skipped
    // and the work goes on with the truncation of S9. Both runs end with 0.
    std::vector<std::string> sql;
    std::string fail_text;
    // ora is the error the scripted statement raises, rc what the call must return. ORA-942 on the
    // truncation ends the run as QO_LAYER_NOEXIST, with the feature indexes already dropped. For
    // ST_Geometry, ORA-1031 on A9_IX1 is returned at once, and A9_IX1_a is not tried although the
    // table is multiversioned.
    int ora, rc;
  } cases[] = {
      {"binary layer", 0x10000000, 0, false,
       join({{"ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 DISABLE"}, kFeatSpixDrops, {"TRUNCATE TABLE S9 REUSE STORAGE"},
             kSpixDrops, {"DROP INDEX A9_IX1", "DROP INDEX GIS.R4_VYR_ROWID_UK"}}),
       "DROP INDEX F9_AREA_IX2", 1418, 0},
      {"multiversioned, row-id index kept: no trigger, the adds index", 0x1000000, DB_REG_MULTIVERSION, true,
       join({kFeatSpixDrops, {"TRUNCATE TABLE S9 REUSE STORAGE"}, kSpixDrops,
             {"DROP INDEX A9_IX1", "DROP INDEX A9_IX1_a"}}),
       "", 0, 0},
      {"a failed trigger or index drop does not stop it", 0x2000000, 0, true,
       join({{"ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 DISABLE"}, {"DROP INDEX F9_UK1"},
             {"TRUNCATE TABLE S9 REUSE STORAGE"}, kSpixDrops, {"DROP INDEX A9_IX1"}}),
       "DROP INDEX F9_UK1", 54, 0},
      {"no grid table", 0x10000000, 0, true,
       join({{"ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 DISABLE"}, kFeatSpixDrops, {"TRUNCATE TABLE S9 REUSE STORAGE"}}),
       "TRUNCATE TABLE S9 REUSE STORAGE", 942, QO_LAYER_NOEXIST},
      {"ST_Geometry: the attribute index's failure returned", 0x4000000, DB_REG_MULTIVERSION, false,
       {"DROP INDEX A9_IX1"}, "DROP INDEX A9_IX1", 1031, QO_NO_PERMISSIONS},
      {"topology: the adds index alone", 0x800000, DB_REG_MULTIVERSION, false, {"DROP INDEX A9_IX1_a"}, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The instance is shared by the cases, so the setting is written for each one. With false, a
    // binary layer also loses R4_VYR_ROWID_UK; the topology case has false as well and still
    // expects no such drop.
    inst.keep_rowid_index = c.keep;
    play(c.sql, c.fail_text, c.ora);
    EXPECT_EQ(db_layer_load_only(&inst, layer(c.eflags, 100), reg(c.reg_flags, true)), c.rc);
    script.reset();
  }
}

TEST_F(OraLayerIoModesTest, NormalModeProvesTheKeysAndRemakesTheIndexes) {
  // No keyword is passed in this test, so the texts end with the blank after the column list. Only
  // the index on FID is unique.
  const std::vector<std::string> remade = {"CREATE UNIQUE INDEX F9_UK1 ON F9 (FID) ",
                                           "CREATE INDEX F9_AREA_IX2 ON F9 (AREA) ",
                                           "CREATE INDEX F9_LEN_IX3 ON F9 (LEN) "};
  struct Case {
    const char* what;
    // -1 stands for no spatial index. Neither -1 nor 0 leads to a refill of S9 here, though its
    // two indexes are dropped in both cases. With 100 and 50 the second level is smaller than the
    // first, which is refused only after the other indexes are back.
    double g1, g2;
    int32_t reg_flags;
    bool keep;
    // Every index is dropped before the proof, even when the load has already removed it. A stop
    // in between therefore leaves them gone: when ORA-2437 reports duplicate ids at the primary
    // key, no CREATE INDEX follows. A trigger that can't be enabled stops the call earlier, before
    // the first drop.
    std::vector<std::string> sql;
    std::string fail_text;
    // ORA-1408 on the row-id index says that its column is already indexed, so it counts as
    // success. ORA-2437 on the primary key and ORA-1031 on the trigger both come back as
    // QO_DB_IO_ERROR.
    int ora, rc;
  } cases[] = {
      {"no spatial index: every index back as it was", -1, 0, 0, false,
       join({{"ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 ENABLE"}, kFeatSpixDrops, kSpixDrops,
             {"DROP INDEX A9_IX1", "DROP INDEX GIS.R4_VYR_ROWID_UK"}, kProof, remade,
             {"CREATE UNIQUE INDEX A9_IX1 on GIS.ROADS (SHAPE) ",
              "CREATE UNIQUE INDEX R4_VYR_ROWID_UK on GIS.ROADS (OBJECTID) "}}),
       "", 0, 0},
      {"multiversioned history table, row-id index kept", 0, 0, DB_REG_MULTIVERSION | 0x100000, true,
       join({kFeatSpixDrops, kSpixDrops, {"DROP INDEX A9_IX1", "DROP INDEX A9_IX1_a"}, kProof, remade,
             {"CREATE INDEX A9_IX1 on GIS.ROADS (SHAPE) ", "CREATE INDEX A9_IX1_a on GIS.A4 (SHAPE) "}}),
       "", 0, 0},
      {"invalid grid sizes: all but the grid, then -1012", 100, 50, DB_REG_MULTIVERSION, true,
       join({kFeatSpixDrops, kSpixDrops, {"DROP INDEX A9_IX1", "DROP INDEX A9_IX1_a"}, kProof, remade,
             {"CREATE UNIQUE INDEX A9_IX1 on GIS.ROADS (SHAPE) ", "CREATE INDEX A9_IX1_a on GIS.A4 (SHAPE) "}}),
       "", 0, QO_INVALID_GRID_SIZES},
      {"duplicate feature ids stop it", -1, 0, DB_REG_MULTIVERSION, true,
       join({kFeatSpixDrops, kSpixDrops, {"DROP INDEX A9_IX1", "DROP INDEX A9_IX1_a"},
             {kProof[0], kProof[1]}}),
       kProof[1], 2437, QO_DB_IO_ERROR},
      {"the trigger cannot be enabled", -1, 0, 0, true, {"ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 ENABLE"},
       "ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 ENABLE", 1031, QO_DB_IO_ERROR},
      {"a row-id index there already", -1, 0, 0, false,
       join({{"ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 ENABLE"}, kFeatSpixDrops, kSpixDrops,
             {"DROP INDEX A9_IX1", "DROP INDEX GIS.R4_VYR_ROWID_UK"}, kProof, remade,
             {"CREATE UNIQUE INDEX A9_IX1 on GIS.ROADS (SHAPE) ",
              "CREATE UNIQUE INDEX R4_VYR_ROWID_UK on GIS.ROADS (OBJECTID) "}}),
       "CREATE UNIQUE INDEX R4_VYR_ROWID_UK on GIS.ROADS (OBJECTID) ", 1408, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.keep_rowid_index = c.keep;
    play(c.sql, c.fail_text, c.ora);
    QO_LAYER l = layer(0x10000000, c.g1, c.g2);
    EXPECT_EQ(db_layer_normal_io(&inst, l, reg(c.reg_flags, true), nullptr), c.rc);
    // The refused sizes are logged with three decimals. The third is the gsize3 that layer()
    // leaves at 0, hence 0.000.
    if (c.rc == QO_INVALID_GRID_SIZES)
      EXPECT_NE(log_text().find("Couldn't build spatial index with parameters (100.000, 50.000, 0.000)"),
                std::string::npos);
    script.reset();
  }
}

// A topology layer has no feature table: back in normal mode it gets its trigger enabled
// (a missing one is no failure) and, when multiversioned, the adds index the load dropped.
TEST_F(OraLayerIoModesTest, NormalModeOfATopologyLayerRemakesOnlyTheAddsIndex) {
  // Used both as an expected statement and as the failing text, so the exact comparison in play()
  // finds it.
  const std::string create = "CREATE INDEX A9_IX1_a on GIS.A4 (SHAPE) ";
  struct Case {
    const char* what;
    int32_t eflags, reg_flags;
    std::vector<std::string> sql;
    std::string fail_text;
    // The same ORA-1031 has two results: QO_DB_IO_ERROR when the trigger can't be enabled,
    // QO_NO_PERMISSIONS when the adds index can't be created. ORA-4080, a trigger that does not
    // exist, and ORA-1418, an index that does not exist, both end as 0.
    int ora, rc;
  } cases[] = {
      {"plain: the trigger alone", 0x800000, 0, {"ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 ENABLE"},
       "ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 ENABLE", 4080, 0},
      {"no storage bit, trigger refused", 0, 0, {"ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 ENABLE"},
       "ALTER TRIGGER GIS.SPCOL_DEL_CASCADE_9 ENABLE", 1031, QO_DB_IO_ERROR},
      {"multiversioned: the adds index again", 0x800000, DB_REG_MULTIVERSION, {"DROP INDEX A9_IX1_a", create}, "", 0,
       0},
      {"multiversioned, no adds index to drop", 0x800000, DB_REG_MULTIVERSION, {"DROP INDEX A9_IX1_a", create},
       "DROP INDEX A9_IX1_a", 1418, 0},
      {"multiversioned, the creation refused", 0x800000, DB_REG_MULTIVERSION, {"DROP INDEX A9_IX1_a", create}, create,
       1031, QO_NO_PERMISSIONS},
  };
  // The registration names a row-id column and the instance does not keep its index, yet no case
  // expects a statement for R4_VYR_ROWID_UK: this path leaves that index alone.
  inst.keep_rowid_index = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    play(c.sql, c.fail_text, c.ora);
    QO_LAYER l = layer(c.eflags, -1);
    EXPECT_EQ(db_layer_normal_io(&inst, l, reg(c.reg_flags, true), nullptr), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// Back from load-only, an ST_Geometry layer gets the type's index again (the old one
// dropped first), its row-id index, and the index of its adds table's twin: with its
// grid sizes, or with grid 0 as the layer was made (the type picks its grids); a layer
// without an index (grid -1) gets only its row-id index.
TEST_F(OraLayerIoModesTest, NormalModeOfAnStGeometryLayerMakesTheTypesIndexes) {
  inst.admin_schema = u"VYR";
  inst.st_owner = u"VYR";
  inst.st_release_read = 1;
  // The layer's own srid. The query on spatial_references is bound to 41 and answers 3, and 3 is
  // what reaches the index block as :srid.
  ref.srid = 41;
  // The block puts the grid list together on the server. With g1 = 1000, the other levels 0 and
  // srid 3 the middle part reads "ST_GRIDS = 1000 ST_SRID = 3 ST_COMMIT_ROWS = 10000 ", set
  // between str1 and str2. Errors are caught inside, so a failed creation shows in :sql_code and
  // :error_str and not as a failure of the call.
  const char* block =
      "declare str1      varchar2(1024);str2      varchar2(1024);grids     varchar2(256);g1 number := 0;g2 number := "
      "0;g3 number := 0;srid      integer;stmt      varchar2(2000);cur       integer;nrows     integer; begin str1 := "
      ":str1; str2 := :str2; g1 := :g1; g2 := :g2; g3 := :g3; srid := :srid; grids := 'ST_GRIDS = ' || to_char(g1); "
      "if g3 > 0 then grids := grids || ':' || to_char(g2) || ':' || to_char(g3); elsif g2 > 0 then grids := grids || "
      "':' || to_char(g2); end if; grids := grids || ' ST_SRID = ' || to_char(srid) || ' ST_COMMIT_ROWS = 10000 '; "
      "stmt := str1 || grids || str2; cur := dbms_sql.open_cursor; dbms_sql.parse(cur, stmt, dbms_sql.native); nrows "
      ":= dbms_sql.execute(cur); dbms_sql.close_cursor(cur); :sql_code := 0; EXCEPTION WHEN OTHERS THEN :sql_code := "
      "SQLCODE; :error_str := SQLERRM; end;";
  // Kept as text because the bind is compared as text. The lambda below captures it by reference,
  // so each round's new value reaches its expectations.
  std::string g1 = "1000";
  // Queues one index creation: the srid lookup, the drop of the old index, which may be missing,
  // then the block. head ends inside an open quote that tail closes.
  auto index = [&](const char* drop, const std::string& head) {
    script.expect("SELECT auth_srid FROM VYR.spatial_references WHERE srid = :srid_in");
    script.binds({":srid_in 3/4=41"});
    script.row({"3"});
    script.expect(drop);
    script.fail(1418, "ORA-01418: specified index does not exist");
    script.expect(block);
    const std::string tail = " PCTFREE 0 INITRANS 4') ";
    // Each entry is name, type/length and value. Text lengths are two bytes a character: the 24
    // characters of tail give 48. The two outputs are still null when the block is sent.
    script.binds({":str1 1/" + std::to_string(head.size() * 2) + "=" + head,
                  ":str2 1/" + std::to_string(tail.size() * 2) + "=" + tail, ":g1 4/8=" + g1, ":g2 4/8=0",
                  ":g3 4/8=0", ":srid 3/4=3", ":sql_code 3/8=<null>", ":error_str 1/1024=<null>"});
    script.output(":sql_code", "0");
  };
  // The keyword is filled once for all rounds and freed after the loop.
  DB_DBTUNE_KEYWORD k{};
  ASSERT_EQ(db_dbtune_keyword_init(&k), 0);
  // 0 still makes both indexes, with :g1 bound to 0; -1 makes neither, and the row-id index is the
  // only statement left. There is no trigger statement in any round, since the table is
  // multiversioned.
  for (const char* grid : {"1000", "0", "-1"}) {
    SCOPED_TRACE(grid);
    g1 = grid;
    const bool indexed = g1 != "-1";
    // The row-id index comes between the two spatial ones, so the expectations are split around
    // it. The heads also differ by one blank: PARAMETERS(' for the business table, PARAMETERS ('
    // for the adds table.
    if (indexed)
      index("DROP INDEX GIS.A9_IX1",
            "CREATE INDEX GIS.A9_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX PARAMETERS('");
    script.expect("CREATE UNIQUE INDEX R4_VYR_ROWID_UK on GIS.ROADS (OBJECTID) ");
    if (indexed)
      index("DROP INDEX GIS.A9_IX1_a",
            "CREATE INDEX GIS.A9_IX1_a ON GIS.A4(SHAPE) INDEXTYPE IS VYR.ST_SPATIAL_INDEX PARAMETERS ('");
    QO_LAYER l = layer(0x4000000, std::stod(g1));
    EXPECT_EQ(db_layer_normal_io(&inst, l, reg(DB_REG_MULTIVERSION, true), &k), 0);
    EXPECT_EQ(script.faults(), "") << script.params_log();
  }
  vyr::common::db_dbtune_keyword_free(&k);
}

TEST_F(OraLayerIoModesTest, SpatialIndexParameters) {
  struct Case {
    int32_t eflags;
    double g1, g2, g3;
    int rc;
    // The call may rewrite the layer it checks. An SDO layer given 1000 comes back with -2, while
    // the refused pair 100, 50 leaves gsize1 at 100. The ST_Geometry pair 1000, 3000 rises from
    // level to level and passes.
    double want_g1;
  } cases[] = {
      {0x10000000, -1, 0, 0, 0, -1},
      {0x10000000, 0, 0, 0, 0, 0},
      {0x10000000, 1000, 0, 0, 0, 1000},
      {0x10000000, 100, 50, 0, QO_INVALID_GRID_SIZES, 100},  // levels out of order
      {0x4000000, 1000, 3000, 0, 0, 1000},
      {0x8000000, 1000, 0, 0, 0, -2},  // Oracle Spatial takes no grid
  };
  for (const Case& c : cases) {
    QO_LAYER l = layer(c.eflags, c.g1, c.g2);
    l.gsize3 = c.g3;
    EXPECT_EQ(DB_layer_verify_spatial_index_parameters(&l), c.rc) << std::hex << c.eflags << " " << c.g1;
    EXPECT_EQ(l.gsize1, c.want_g1);
  }
  EXPECT_EQ(DB_layer_verify_spatial_index_parameters(nullptr), QO_INVALID_POINTER);
}

}  // namespace

namespace {

// An SDO_GEOMETRY layer back in normal mode: its metadata read, the attribute index
// dropped (one that is not there is no failure), and Oracle Spatial's index made again
// when the layer has one; a refused drop stops the switch.
TEST_F(OraLayerIoModesTest, NormalModeOfAnSdoLayerRemakesItsSpatialIndex) {
  const char* metadata =
      "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
      "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
  struct Case {
    const char* what;
    // Passed straight to the call. When false, the old index is still dropped but no creation
    // follows.
    bool rebuild;
    int drop_ora;
    int rc;
  } cases[] = {
      {"rebuilt", true, 0, 0},
      {"no index to drop, rebuilt", true, 1418, 0},
      {"no spatial index", false, 0, 0},
      {"the drop refused", true, 1031, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.dbms_release = 16;
    // The grid size -2 is the value the parameter check gives to an SDO layer.
    const QO_LAYER l = layer(0x8000000 | 0x10, -2);
    script.expect(metadata);
    // Type 5 is a null-terminated string: five characters and the terminator, two bytes each, make
    // 12.
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    script.row({"ROADS", "SHAPE", "MDSYS.SDO_DIM_ELEMENT('X', 0, 100, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 0, 100, 0.5)",
                "0"});
    script.expect("drop index GIS.A9_IX1");
    if (c.drop_ora) script.fail(c.drop_ora, "refused");
    // A refused drop has rebuild set too, so the return code decides as well: after ORA-1031
    // neither the look at the column nor the creation may be sent.
    if (c.rebuild && c.rc == 0) {
      // Before the creation the shape column is described, and here it answers as the named type
      // MDSYS.SDO_GEOMETRY.
      script.expect("SELECT SHAPE FROM GIS.ROADS");
      script.column("SHAPE", SQLT_NTY, 0);
      script.column_object("SDO_GEOMETRY", "MDSYS");
      script.expect("CREATE INDEX GIS.A9_IX1 ON GIS.ROADS(SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX ");
    }
    EXPECT_EQ(S_sdo_set_normal_io_mode(&inst, l, DB_REGINFO{}, nullptr, c.rebuild), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

}  // namespace

namespace {

// Back from load-only with a valid grid, a binary layer's grid table is refilled from its
// features after the keys are proved, and its two indexes come back after the others.
class OraLayerGridRebuildTest : public OraLayerIoModesTest {
 protected:
  // The tests need a layer that comes from the cache, so this stores one with a grid of 1000. The
  // base set-up has to run first, because layer() uses the fixture's coordref and the cache uses
  // inst.
  void SetUp() override {
    OraLayerIoModesTest::SetUp();
    inst.common.backend = services();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    // A constant stamp, so the layers never look changed between two calls.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    inst.release.release = 103006;
    inst.release.major = 10, inst.release.minor = 1;
    QO_LAYER row = layer(0x10000000, 1000);
    // The row gets a coordref of its own in place of the fixture's, with origins of 0 and units of
    // 1. It belongs to this function, which frees it once the layer is stored.
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(row.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraLayerIoModesTest::TearDown();
  }
  // Points at the entry the store handed back. The cache owns it, so it must not be used after
  // TearDown frees the cache.
  QO_LAYER* cached = nullptr;
};

TEST_F(OraLayerGridRebuildTest, NormalModeRefillsTheGridTableThenIndexesIt) {
  const char* read = "SELECT fid, eminx, eminy, emaxx, emaxy from F9 ORDER BY fid";
  // The drops of S9's indexes appear twice on purpose: once with all the others before the proof,
  // and again after the truncation, just before the refill.
  const std::vector<std::string> before =
      join({kFeatSpixDrops, kSpixDrops, {"DROP INDEX A9_IX1", "DROP INDEX A9_IX1_a"}, kProof,
            {"TRUNCATE TABLE S9 REUSE STORAGE"}, kSpixDrops});
  play(before);
  script.expect(read);
  script.column("FID", SQLT_NUM, 22, 38, 0);
  for (const char* c : {"EMINX", "EMINY", "EMAXX", "EMAXY"}) script.column(c, SQLT_FLT, 8);
  // With a grid of 1000, the box from 10 to 20 lies in cell 0, 0. The box from 1500 to 1600 in x
  // lies in column 1, since both ends divided by 1000 give 1, and in row 0. Each feature therefore
  // gives a single grid row.
  script.row({"1", "10", "10", "20", "20"});
  script.row({"2", "1500", "10", "1600", "20"});
  script.expect("INSERT INTO S9 VALUES ( :fid, :gx, :gy, :eminx, :eminy, :emaxx, :emaxy )");
  // One INSERT is expected with two sets of binds, one for each feature, in the order of the fids
  // read.
  script.binds({":fid 3/8=1", ":gx 3/8=0", ":gy 3/8=0", ":eminx 3/8=10", ":eminy 3/8=10", ":emaxx 3/8=20",
                ":emaxy 3/8=20"});
  script.binds({":fid 3/8=2", ":gx 3/8=1", ":gy 3/8=0", ":eminx 3/8=1500", ":eminy 3/8=10", ":emaxx 3/8=1600",
                ":emaxy 3/8=20"});
  // The grid table's indexes come after the refill, behind those of the feature and business
  // tables and ahead of the adds index. The row-id index is absent because the instance keeps it.
  play({"CREATE UNIQUE INDEX F9_UK1 ON F9 (FID) ", "CREATE INDEX F9_AREA_IX2 ON F9 (AREA) ",
        "CREATE INDEX F9_LEN_IX3 ON F9 (LEN) ", "CREATE UNIQUE INDEX A9_IX1 on GIS.ROADS (SHAPE) ",
        "CREATE UNIQUE INDEX S9_ix1 on S9 (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) ",
        "CREATE INDEX S9_ix2 on S9 (sp_fid) ", "CREATE INDEX A9_IX1_a on GIS.A4 (SHAPE) "});
  inst.keep_rowid_index = true;
  EXPECT_EQ(db_layer_normal_io(&inst, *cached, reg(DB_REG_MULTIVERSION, true), nullptr), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
  script.reset();

  // A rebuild that fails leaves the layer without the indexes that would follow it.
  play(before);
  script.expect(read);
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_NE(db_layer_normal_io(&inst, *cached, reg(DB_REG_MULTIVERSION, true), nullptr), 0);
  const std::string sent = script.statements();
  // The search starts at the read of the features, because the proof before it has already sent a
  // CREATE TABLE for the exceptions.
  EXPECT_EQ(sent.find("CREATE", sent.find(read)), std::string::npos) << sent;
}

}  // namespace
