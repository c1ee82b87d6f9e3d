// A binary layer's storage tables over the scripted client: the size classes and their
// clamp, the statements by storage kind, keyword and flags, a failure at each step
// leaving nothing this call made, the grant copy, the storage-bit order, DDL names and
// the annotation column.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "layers/ora_layer_storage.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "../statement/ora_test_instance.h"

namespace {

using namespace vyr::ora;

// Checks how a layer's storage is sized, created, granted and undone, for the feature table F and
// the grid table S that carry the layer's number. The size estimate, the choice of storage kind
// and the name check are plain functions tested from tables of values. The creation tests queue
// the expected statements in the order they must arrive: feature table, its indexes, its grants,
// then the same for the grid table. Odd spacing in those texts is part of the comparison. The last
// tests cover the annotation column and the metadata row that takes the place of tables for an
// SDO_GEOMETRY layer.
TEST(OraLayerSizeTest, ClassesAndClamp) {
  struct Case {
    const char* what;
    // The number of features and of points per feature. With n at 0 the estimate is zero
    // throughout, whatever p is.
    int64_t n, p;
    int32_t size_class;
    // A next extent is a quarter of its initial one, truncated: 1795 / 4 gives 448. The fixed
    // table of class 4 differs, with 15728640 being 15 percent of 104857600.
    int64_t table, table_next, index, index_next, spix, spix_next, ix1, ix1_next, ix2, ix2_next;
  } cases[] = {
      {"no estimate", 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"1000 of 10 points, class 1", 1000, 10, 1, 472500, 118125, 18000, 4500, 240000, 60000, 33600, 8400, 28800,
       7200},
      {"class 2", 10000, 10, 2, 4725000, 1181250, 180000, 45000, 2400000, 600000, 336000, 84000, 288000, 72000},
      {"class 3 at 1.2", 100000, 10, 3, 37800000, 9450000, 1440000, 360000, 19200000, 4800000, 2688000, 672000,
       2304000, 576000},
      {"class 4: a fixed table, 1.15 elsewhere", 1000000, 10, 4, 104857600, 15728640, 13800000, 3450000, 184000000,
       46000000, 25760000, 6440000, 22080000, 5520000},
      {"the odd n: 1.6 n truncated", 7, 1, 1, 1795, 448, 126, 31, 1650, 412, 231, 57, 198, 49},
      {"a huge hint is clamped, not wrapped", INT64_MAX / 2, INT32_MAX, 4, 104857600, 15728640, kMaxStorageExtent,
       kMaxStorageExtent / 4, kMaxStorageExtent, kMaxStorageExtent / 4, kMaxStorageExtent, kMaxStorageExtent / 4,
       kMaxStorageExtent, kMaxStorageExtent / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the grid table the count is 1.6 n, cut to a whole number before it is multiplied. With n
    // = 7, 11.2 becomes 11, and 11 * 150 = 1650; cutting at the end would give 1680.
    const LayerSizeEstimate s = db_layer_size_estimate(c.n, c.p);
    EXPECT_EQ(s.size_class, c.size_class);
    EXPECT_EQ(s.table_initial, c.table);
    EXPECT_EQ(s.table_next, c.table_next);
    EXPECT_EQ(s.index_initial, c.index);
    EXPECT_EQ(s.index_next, c.index_next);
    EXPECT_EQ(s.spix_initial, c.spix);
    EXPECT_EQ(s.spix_next, c.spix_next);
    EXPECT_EQ(s.ix1_initial, c.ix1);
    EXPECT_EQ(s.ix1_next, c.ix1_next);
    EXPECT_EQ(s.ix2_initial, c.ix2);
    EXPECT_EQ(s.ix2_next, c.ix2_next);
  }
}

// Flags may hold several storage bits, and the first in a fixed order decides. That order isn't
// numeric: 0x1000000 wins over 0x2000000, but so does the larger 0x8000000. Bits that name no
// storage, such as 0x2, are ignored, and without a storage bit the kind is 0.
TEST(OraLayerStorageKindTest, FirstBitInOrder) {
  struct Case {
    int32_t eflags, kind;
  } cases[] = {
      {0, 0},
      {0x2000000 | 0x1000000, 0x1000000},   // LONG RAW before WKB
      {0x10000000 | 0x4000000, 0x4000000},  // ST_Geometry before BLOB
      {0x8000000 | 0x800000, 0x800000},     // topology before SDO_GEOMETRY
      {0x2000000 | 0x8000000, 0x8000000},
      {0x2000000 | 0x2, 0x2000000},
  };
  for (const Case& c : cases) EXPECT_EQ(db_storage_kind_of(c.eflags), c.kind) << std::hex << c.eflags;
}

// Identifiers can't be bound in DDL, so names enter the text as they are and have to be well
// formed. A quoted part may hold spaces and doubled quotes. A semicolon or line break is refused
// even inside quotes, as are an empty part, an open quote and a single quote mark in the middle.
TEST(OraDdlNameTest, PlainOrWellQuotedParts) {
  struct Case {
    const char16_t* name;
    int rc;
  } cases[] = {
      {u"F12", 0},
      {u"GIS.F12", 0},
      {u"\"My \"\"Maps\"\"\".ROADS", 0},
      {u"GIS$#_1.F1", 0},
      {u"", QO_INVALID_NAME},
      {u"GIS.", QO_INVALID_NAME},
      {u"ROADS; DROP TABLE X", QO_INVALID_NAME},
      {u"ROADS--", QO_INVALID_NAME},
      {u"\"a;b\".F1", QO_INVALID_NAME},
      {u"\"a\nb\"", QO_INVALID_NAME},
      {u"\"open", QO_INVALID_NAME},
      {u"\"a\"b\"", QO_INVALID_NAME},
  };
  for (const Case& c : cases) EXPECT_EQ(db_ddl_name_check(c.name), c.rc) << vyr::core::narrow(c.name);
}

// Ends in a comma with the parenthesis still open, since the points column and the rest depend on
// the case.
const char* kFeatCols =
    " (fid INTEGER NOT NULL, numofpts INTEGER NOT NULL, entity SMALLINT NOT NULL, eminx FLOAT(64) NOT NULL, "
    "eminy FLOAT(64) NOT NULL, emaxx FLOAT(64) NOT NULL, emaxy FLOAT(64) NOT NULL, eminz FLOAT(64) NULL, emaxz "
    "FLOAT(64) NULL, min_measure FLOAT(64) NULL, max_measure FLOAT(64) NULL, area FLOAT(64) NOT NULL, len FLOAT(64) "
    "NOT NULL, ";
const char* kSpixCols =
    " (sp_fid INTEGER NOT NULL,gx INTEGER NOT NULL, gy INTEGER NOT NULL,eminx INTEGER NOT NULL, eminy INTEGER NOT "
    "NULL,emaxx INTEGER NOT NULL, emaxy INTEGER NOT NULL)";
// Sorted by grantee, which puts one grantee's rows next to each other, so they can be merged into
// few GRANT statements.
const char* kGrants =
    "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name ORDER BY "
    "grantee";

class OraLayerStorageTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
  }
  // The default owner equals the instance's current user, and the created tables are then named
  // without a schema. Another owner makes the feature table qualified, as in MAPS.F1.
  QO_LAYER layer(int32_t id, int32_t eflags, const char16_t* owner = u"GIS") {
    QO_LAYER l{};
    l.layer_id = id;
    l.eflags = eflags;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, owner);
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    return l;
  }
  // The grant read of ROADS with one grantee's rows (none: no grants).
  void grants(const std::vector<std::vector<const char*>>& rows) {
    script.expect(kGrants);
    // The name bound is the business table's, whose grants are the source, not that of the new
    // storage table.
    script.binds({":table_name 1/10=ROADS"});
    // A query without rows still describes its columns.
    script.column("GRANTEE", SQLT_CHR, 128);
    script.column("PRIVILEGE", SQLT_CHR, 40);
    script.column("GRANTABLE", SQLT_CHR, 3);
    for (const auto& r : rows) script.row(r);
  }
  // Queues the texts in order. The word "grants" is a marker for a read of the grants that finds
  // none, so no GRANT statement follows it.
  void expect_all(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
      if (t == "grants") grants({});
      else script.expect(t.c_str());
    }
  }
};

// The tail closes the column list and may bring an annotation column before the parenthesis or a
// storage clause after it.
std::string feat(const char* name, const char* points, const char* tail) {
  return std::string("CREATE TABLE ") + name + kFeatCols + points + tail;
}

// The statements by kind, hints, keyword and flags; every one asserted in order.
TEST_F(OraLayerStorageTest, StatementsByKindKeywordAndFlags) {
  DB_DBTUNE_KEYWORD k{};
  ASSERT_EQ(db_dbtune_keyword_init(&k), 0);
  // The parameters get different values, so a clause put on the wrong table or index changes the
  // text.
  ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"F_STORAGE", u"PCTFREE 0 INITRANS 4"), 0);
  ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"F_INDEX_FID", u"PCTFREE 0"), 0);
  ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"F_INDEX_AREA", u"INITRANS 2"), 0);
  ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"F_INDEX_LEN", u"INITRANS 3"), 0);
  ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"S_STORAGE", u"PCTFREE 5"), 0);
  ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"S_INDEX_ALL", u"INITRANS 4"), 0);
  ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"S_INDEX_SP_FID", u"PCTFREE 6"), 0);
  // Begins with a space, and the index texts it follows end with one, so two spaces are expected
  // there.
  const std::string size_ix = " STORAGE (INITIAL 18000 NEXT 4500)";
  struct Case {
    const char* what;
    int32_t eflags;
    const char16_t* owner;
    // When false, no keyword is passed and the statements carry no storage clause.
    bool keyword;
    // An estimate above zero takes precedence: the first case passes the keyword as well, yet its
    // statements show just the computed sizes. With zeros the keyword's clauses are used.
    int64_t n, p;
    std::vector<std::string> sql;
  } cases[] = {
      {"LONG RAW sized by 1000 x 10", 0x1000000, u"GIS", true, 1000, 10,
       {feat("F1", "points LONG RAW", ") STORAGE (INITIAL 472500 NEXT 118125)"),
        "CREATE UNIQUE INDEX F1_UK1 ON F1 (FID) " + size_ix, "CREATE INDEX F1_AREA_IX2 ON F1 (AREA) " + size_ix,
        "CREATE INDEX F1_LEN_IX3 ON F1 (LEN) " + size_ix, "grants",
        std::string("CREATE TABLE S1") + kSpixCols + " STORAGE (INITIAL 240000 NEXT 60000)",
        "CREATE UNIQUE INDEX S1_ix1 on S1 (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid)  STORAGE (INITIAL 33600 NEXT 8400)",
        "CREATE INDEX S1_ix2 on S1 (sp_fid)  STORAGE (INITIAL 28800 NEXT 7200)", "grants"}},
      {"BLOB with the keyword's storage", 0x10000000, u"GIS", true, 0, 0,
       {feat("F1", "points BLOB", ") PCTFREE 0 INITRANS 4"), "CREATE UNIQUE INDEX F1_UK1 ON F1 (FID) PCTFREE 0",
        "CREATE INDEX F1_AREA_IX2 ON F1 (AREA) INITRANS 2", "CREATE INDEX F1_LEN_IX3 ON F1 (LEN) INITRANS 3", "grants",
        std::string("CREATE TABLE S1") + kSpixCols + " PCTFREE 5",
        "CREATE UNIQUE INDEX S1_ix1 on S1 (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) INITRANS 4",
        "CREATE INDEX S1_ix2 on S1 (sp_fid) PCTFREE 6", "grants"}},
      {"WKB with annotation, load-only: no index, grants still", 0x2000000 | 0x200000 | 0x100000, u"GIS", false, 0,
       0,
       {feat("F1", "points BLOB", ", anno_text NVARCHAR2(256) NULL)"), "grants",
        std::string("CREATE TABLE S1") + kSpixCols, "grants"}},
      {"points: only UK1; another owner's feature table qualified", 0x1000000 | 0x2, u"MAPS", false, 0, 0,
       {feat("MAPS.F1", "points LONG RAW", ")"), "CREATE UNIQUE INDEX F1_UK1 ON MAPS.F1 (FID) ", "grants",
        std::string("CREATE TABLE S1") + kSpixCols, "CREATE UNIQUE INDEX S1_ix1 on S1 (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) ",
        "CREATE INDEX S1_ix2 on S1 (sp_fid) ", "grants"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_all(c.sql);
    EXPECT_EQ(S_create_layer_tables(&inst, layer(1, c.eflags, c.owner), u"ROADS", c.keyword ? &k : nullptr,
                                             c.n, c.p),
              0);
    // The function asks for neither a commit nor a rollback itself.
    EXPECT_EQ(script.counts().commits, 0);
    EXPECT_EQ(script.counts().rollbacks, 0);
    script.reset();
  }
  vyr::common::db_dbtune_keyword_free(&k);
}

// The business table's grants on each storage table: the grantable ones with the grant
// option, UPDATE bringing INSERT and DELETE, a quoted grantee quoted again.
TEST_F(OraLayerStorageTest, GrantsCopied) {
  // The flags ask for the annotation column and suppress the indexes, so the grants follow the
  // table directly.
  script.expect((std::string("CREATE TABLE F1") + kFeatCols + "points BLOB, anno_text NVARCHAR2(256) NULL)").c_str());
  // EDITOR needs two statements because SELECT is grantable and UPDATE isn't. A null in the third
  // column counts as not grantable. For VIEWER, UPDATE adds INSERT alone, as DELETE is already in
  // the list.
  grants({{"EDITOR", "SELECT", "YES"},
          {"EDITOR", "UPDATE", "NO"},
          {"Mixed Case", "SELECT", "NO"},
          {"VIEWER", "SELECT", nullptr},
          {"VIEWER", "DELETE", "NO"},
          {"VIEWER", "UPDATE", "NO"}});
  script.expect("GRANT SELECT ON F1 TO EDITOR WITH GRANT OPTION");
  script.expect("GRANT UPDATE, INSERT, DELETE ON F1 TO EDITOR");
  script.expect("GRANT SELECT ON F1 TO \"Mixed Case\"");
  script.expect("GRANT SELECT,DELETE,UPDATE, INSERT ON F1 TO VIEWER");
  script.expect((std::string("CREATE TABLE S1") + kSpixCols).c_str());
  // The grants are read afresh for the second table. This read finds none, so S1 gets no GRANT.
  grants({});
  EXPECT_EQ(S_create_layer_tables(&inst, layer(1, 0x10000000 | 0x300000), u"ROADS", nullptr, 0, 0), 0);
}

// A failure at each step: -51 with the failed statement's code kept over the clean-up,
// each table this call made dropped, no commit or rollback of the caller's work.
TEST_F(OraLayerStorageTest, FailureAtEachStepLeavesNothing) {
  const std::string ft = feat("F3", "points BLOB", ")"), st = std::string("CREATE TABLE S3") + kSpixCols;
  // In order of execution, with the case's index pointing at the step that fails. Entries starting
  // with lower-case "grants" are markers for a read; the real statements start with GRANT and
  // don't match the prefix.
  const std::vector<std::string> steps = {ft,
                                          "CREATE UNIQUE INDEX F3_UK1 ON F3 (FID) ",
                                          "CREATE INDEX F3_AREA_IX2 ON F3 (AREA) ",
                                          "CREATE INDEX F3_LEN_IX3 ON F3 (LEN) ",
                                          "grants-F",
                                          "GRANT SELECT ON F3 TO EDITOR",
                                          st,
                                          "CREATE UNIQUE INDEX S3_ix1 on S3 (gx,gy,emaxx,emaxy,eminx,eminy,sp_fid) ",
                                          "CREATE INDEX S3_ix2 on S3 (sp_fid) ",
                                          "grants-S",
                                          "GRANT SELECT ON S3 TO EDITOR"};
  struct Case {
    size_t fail_at;
    // In reverse order of creation. A table whose own CREATE failed isn't listed: step 6 drops
    // just F3, while step 7, the first index on S3, drops both.
    std::vector<const char*> drops;
    const char* log;
  } cases[] = {
      {0, {}, "S_create_feat_table(F3) Error(1031)."},
      {1, {"DROP TABLE F3"}, "S_create_feat_table(UK1) Error(1031)."},
      {2, {"DROP TABLE F3"}, "S_create_feat_table(IX2) Error(1031)."},
      {3, {"DROP TABLE F3"}, "S_create_feat_table(IX3) Error(1031)."},
      {4, {"DROP TABLE F3"}, "unable to duplicate ROADS's grants"},
      {5, {"DROP TABLE F3"}, "unable to duplicate ROADS's grants"},
      {6, {"DROP TABLE F3"}, "S_create_spix_table(S3_) Error(1031)."},
      {7, {"DROP TABLE S3", "DROP TABLE F3"}, "S_create_spix_table(IX1) Error(1031)."},
      {8, {"DROP TABLE S3", "DROP TABLE F3"}, "S_create_spix_table(IX2) Error(1031)."},
      {9, {"DROP TABLE S3", "DROP TABLE F3"}, "S_create_spix_table, Error (-51), unable to duplicate"},
      {10, {"DROP TABLE S3", "DROP TABLE F3"}, "S_create_spix_table, Error (-51), unable to duplicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(steps[c.fail_at]);
    // The cases share the code 1031, so a value left by the previous one would pass the check
    // below unnoticed.
    vyr_xerr_clear(&inst.common.xerr);
    for (size_t i = 0; i <= c.fail_at; ++i) {
      if (steps[i].rfind("grants", 0) != 0) {
        script.expect(steps[i].c_str());
        if (i == c.fail_at) script.fail(1031, "ORA-01031: insufficient privileges");
      } else if (i == c.fail_at) {
        // The read of the grants itself refused: nothing is bound.
        script.expect(kGrants);
        script.fail_prepare(1031, "ORA-01031: insufficient privileges");
      } else {
        // One grant is enough to make the GRANT of the next step necessary.
        grants({{"EDITOR", "SELECT", "NO"}});
      }
    }
    // These run after the failure and succeed, and must not replace the error code already
    // recorded.
    for (const char* d : c.drops) script.expect(d);
    EXPECT_EQ(S_create_layer_tables(&inst, layer(3, 0x10000000), u"ROADS", nullptr, 0, 0), QO_DB_IO_ERROR);
    EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
    EXPECT_NE(log_text().find(c.log), std::string::npos) << log_text();
    EXPECT_EQ(script.counts().commits, 0);
    EXPECT_EQ(script.counts().rollbacks, 0);
    script.reset();
  }
}

TEST_F(OraLayerStorageTest, NoStorageOrWrongKindOrBadNameRunsNothing) {
  // The flag names no storage, so there is nothing to create and the call succeeds.
  EXPECT_EQ(DB_layer_create_tables(&inst, 4, u"ROADS", 0x20), 0);
  EXPECT_EQ(S_create_layer_tables(&inst, layer(4, 0x4000000), u"ROADS", nullptr, 0, 0),
            QO_UNSUPPORTED_STORAGE);
  // An unquoted name with a space can't go into DDL. The same check covers the business table's
  // name in the next call.
  EXPECT_EQ(S_create_layer_tables(&inst, layer(4, 0x1000000, u"MA PS"), u"ROADS", nullptr, 0, 0),
            QO_INVALID_NAME);
  EXPECT_EQ(S_create_layer_tables(&inst, layer(4, 0x1000000), u"ROADS;", nullptr, 0, 0), QO_INVALID_NAME);
  EXPECT_EQ(DB_layer_delete_anno_column(&inst, 4), QO_STORAGE_CHANGE_REFUSED);
  // A null layer is accepted and means nothing to do.
  EXPECT_EQ(DB_layer_alter_spix_table(&inst, nullptr), 0);
  // The script isn't reset in this test, so one count covers the calls above: refusals come before
  // the first statement, with no table left to drop.
  EXPECT_EQ(script.counts().executes, 0);
}

TEST_F(OraLayerStorageTest, AnnotationColumn) {
  // The statement names the table with its owner even when that is the current user, unlike the
  // creation of the tables. A column that exists already (1430) counts as success, so the call can
  // be repeated, while a missing table and a refusal have their own return codes.
  struct Case {
    const char* what;
    int32_t eflags;
    std::vector<const char*> sql;
    int ora;  // the last statement fails with it
    int rc;
  } cases[] = {
      {"binary: on the feature table", 0x10000000, {"ALTER TABLE GIS.F5 ADD anno_text NVARCHAR2(256) NULL"}, 0, 0},
      {"added twice", 0x10000000, {"ALTER TABLE GIS.F5 ADD anno_text NVARCHAR2(256) NULL"}, 1430, 0},
      {"no table", 0x1000000, {"ALTER TABLE GIS.F5 ADD anno_text NVARCHAR2(256) NULL"}, 942, QO_TABLE_NOEXIST},
      {"refused", 0x1000000, {"ALTER TABLE GIS.F5 ADD anno_text NVARCHAR2(256) NULL"}, 1031, QO_DB_IO_ERROR},
      {"ST_Geometry: the business table", 0x4000000, {"ALTER TABLE GIS.ROADS ADD anno_text NVARCHAR2(256) NULL"}, 0,
       0},
      {"SDO_GEOMETRY: the CAD column's failure ignored", 0x8000000,
       {"ALTER TABLE GIS.ROADS ADD QO_ANNO_CAD_DATA BLOB NULL", "ALTER TABLE GIS.ROADS ADD QO_ANNO_TEXT NVARCHAR2(256) NULL"},
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sql.size() == 1) script.expect(c.sql[0]);
    if (c.sql.size() == 2) {
      // The CAD column is there already.
      script.expect(c.sql[0]);
      // The second column must still be added after this error, so its statement is queued next.
      script.fail(1430, "ORA-01430: column being added already exists in table");
      script.expect(c.sql[1]);
    }
    // Applies to the statement queued last, hence it comes after the texts.
    if (c.ora) script.fail(c.ora, "refused");
    EXPECT_EQ(db_layer_add_anno_column(&inst, layer(5, c.eflags)), c.rc);
    script.reset();
  }
}


// The storage of an SDO_GEOMETRY layer is the column's metadata row: read, made from the
// layer's extent when there is none, its failures returned; no table is made.
TEST_F(OraLayerStorageTest, SdoLayerStorageIsItsMetadataRow) {
  // The long run of blanks belongs to the expected text. Both names are put in upper case by the
  // statement, so the binds can stay as the layer holds them.
  const char* select =
      "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
      "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)";
  // Each dimension takes four binds: name, lower bound, upper bound and tolerance.
  const char* insert =
      "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES (:1,:2,:3,"
      "MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))";
  struct Case {
    const char* what;
    bool held;      // the column has its row
    int read_ora;   // the read fails with it
    int insert_ora; // the insert fails with it
    int rc;
  } cases[] = {
      {"a row already there", true, 0, 0, 0},
      {"a row made from the extent", false, 0, 0, 0},
      {"a refused insert", false, 0, 1031, QO_NO_PERMISSIONS},
      {"a lost connection at the read", false, 3113, 0, QO_DB_CONNECTION_LOST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.dbms_release = 16;
    KxCoordRef* ref = nullptr;
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    QO_LAYER l = layer(7, 0x8000000 | 0x10);
    l.coordref = ref;
    // The axes get different bounds, 0 to 100 and 1 to 101, so swapped values would show in the
    // binds.
    l.minx = 0, l.miny = 1, l.maxx = 100, l.maxy = 101;
    script.expect(select);
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    if (c.read_ora) script.fail(c.read_ora, "refused");
    if (c.held)
      script.row({"ROADS", "SHAPE", "MDSYS.SDO_DIM_ELEMENT('X', 0, 100, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', 1, 101, 0.5)",
                  "0"});
    // The insert is expected just when the read worked and found nothing. A failed read must end
    // the call, since it doesn't show that the row is missing.
    if (!c.held && !c.read_ora) {
      script.expect(insert);
      script.binds({"#1 5/12=ROADS", "#2 5/12=SHAPE", "#3 3/4=<null>", "#4 5/4=X", "#5 4/8=0", "#6 4/8=100",
                    "#7 4/8=5e-07", "#8 5/4=Y", "#9 4/8=1", "#10 4/8=101", "#11 4/8=5e-07"});
      if (c.insert_ora) script.fail(c.insert_ora, "ORA-01031: insufficient privileges");
      if (!c.insert_ora) {
        // The geodetic rule reads the row it made: an srid-less row is no geodetic layer.
        script.expect(select);
        script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
      }
    }
    DB_DBTUNE_KEYWORD k{};
    ASSERT_EQ(db_dbtune_keyword_init(&k), 0);
    // These supply the dimension names bound as #4 and #8 in the insert.
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"SDO_DIMNAME_1", u"X"), 0);
    ASSERT_EQ(vyr::common::db_dbtune_store_param(&k, false, u"SDO_DIMNAME_2", u"Y"), 0);
    // Unlike the table statements, which report a general I/O error, a refused insert and a lost
    // connection come back under their own codes.
    EXPECT_EQ(S_create_sdo_layer_storage(&inst, l, &k), c.rc);
    vyr::common::db_dbtune_keyword_free(&k);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
    // The layer just borrows the reference, so it is freed once per case after the call.
    KxCoordRefFree(ref);
  }
}

}  // namespace
