// Optimizer statistics over the scripted client: a table, its indexes, one named index
// and the family of tables kept beside it, chosen by the statistics flags; flags 246
// passing over what is missing; DBMS_STATS's refusals as product codes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../layers/ora_layer_row_script.h"
#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_read.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
// Declared here so that SetUp can plug the Oracle services into the instance's common part,
// through which the shared caches reach the backend.
vyr::common::BackendServices* services();
}

namespace {

using namespace oratest;

// Layer flags for the two scripted layers: kSt goes to ROADS and kBinary to RIVERS, whose layer
// has the separate tables F3 and S3.
constexpr int32_t kSt = 0x4000000, kBinary = 0x1000000;

// A global because the registration hook is a plain function and cannot capture. The test that
// sets it must set it back, or NOTES stays registered for the tests after it.
bool g_notes_xml = false;

// ROADS is multiversioned (registration 7), RIVERS registered plainly, NOTES with XML
// columns when a case says so, the rest not.
int32_t registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  // The comparison is exact, so the code under test must have added the owner and raised the case
  // before it asks: the tests pass "roads", the hook sees GIS.ROADS.
  const std::u16string t(table);
  if (g_notes_xml && t == u"GIS.NOTES") {
    *out = DB_REGINFO{};
    vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
    out->registration_id = 8;
    out->object_flags = DB_REG_XML;
    return 0;
  }
  // Anything else counts as unregistered, which makes flag 0x02 on NOTES answer
  // QO_TABLE_NOT_VERSIONED.
  if (t != u"GIS.ROADS" && t != u"GIS.RIVERS") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  // This id names the adds table: 7 gives A7. RIVERS gets the same id but not the multiversion
  // flag.
  out->registration_id = 7;
  if (t == u"GIS.ROADS") out->object_flags = DB_REG_MULTIVERSION;
  return 0;
}

class OraDbmsStatsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = vyr::ora::services();
    inst.global_privileges_read = 1;
    // A stamp that does not move keeps the cached layers current, so the cases need not script
    // another read of the layer list. The raster stamp below stands still in the same way.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    inst.common.hooks.registration_by_name_hook = registration;
    inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
    ASSERT_EQ(db_layer_cache_init(&inst, 500), 0);
    // Fills the layer cache with ROADS as layer 1 and RIVERS as layer 3. These two are then
    // answered from the cache, while a table outside it costs a layer read, scripted by no_layer.
    script.expect((kColumns + kFrom + "ly.srid = sr.srid").c_str());
    script.row(values(layer_row(1, "GIS", "ROADS", "SHAPE", kSt)));
    script.row(values(layer_row(3, "GIS", "RIVERS", "SHAPE", kBinary)));
    ASSERT_EQ(DB_cache_all_layers(&inst), 0);
    ASSERT_EQ(script.faults(), "");
    // Drops the setup's statements, so that each test's checks cover its own SQL alone.
    script.reset();
  }
  // The caches belong to the instance, so they are freed before the base class takes it down.
  void TearDown() override {
    db_rastercolumn_cache_free(&inst);
    vyr::ora::db_layer_list_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // The describe that opens each accepted update. RIVERS passes false although it has a layer: its
  // SHAPE is a plain number, not an object column.
  void describe(const char* table, bool spatial) {
    script.expect(("SELECT * FROM GIS." + std::string(table)).c_str());
    script.column("ID", SQLT_NUM, 22, 38, 0, false);
    if (spatial) {
      script.column("SHAPE", SQLT_NTY, 40);
      script.column_object("ST_GEOMETRY", "VYR");
    } else {
      script.column("SHAPE", SQLT_NUM, 22, 9, 0);
    }
  }
  // The layer read of a table that is no layer's: the 47 columns described, no row.
  void no_layer(const std::string& table) {
    script.expect((kColumns + kFrom + "ly.srid = sr.srid AND ly.table_name = :table_name AND ly.owner = :owner_name")
                      .c_str());
    for (int i = 1; i <= 47; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
    script.binds({":table_name 1/" + std::to_string(table.size() * 2) + "=" + table, ":owner_name 1/6=GIS"});
  }
  // The listing gives the names to gather, in this order. An empty list scripts a table without
  // indexes.
  void indexes(const char* table, const std::vector<const char*>& names) {
    script.expect("SELECT index_name FROM all_indexes WHERE table_owner = :table_owner AND table_name = :table_name");
    script.binds({":table_owner 1/6=GIS", ":table_name 1/" + std::to_string(std::string(table).size() * 2) + "=" + table});
    script.column("INDEX_NAME", SQLT_CHR, 128);
    for (const char* n : names) script.row({n});
  }
  void expect(const std::string& sql) { script.expect(sql.c_str()); }
  // The raster catalogue read of a table: no row, or column 9 of the storage kind given
  // (bits 16-17 of its mask).
  void raster(const std::string& table, int kind = -1) {
    expect(
        "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, "
        "config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, "
        "falsem, munits, srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT "
        "OUTER JOIN VYR.spatial_references b ON a.srid = b.srid WHERE owner = :owner AND table_name = :table_name");
    script.binds({":owner 1/6=GIS", ":table_name 1/" + std::to_string(table.size() * 2) + "=" + table});
    for (int i = 1; i <= 23; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 2048);
    // Leaving before the row gives an empty result: the table has no raster column.
    if (kind < 0) return;
    // Kind 1 becomes the mask 65536, kind 2 becomes 131072.
    const std::string mask = std::to_string(kind << 16);
    // The first value, 9, is the column id that ends the raster table names, as in VYR_BND_9.
    script.row({"9", nullptr, nullptr, "GIS", table.c_str(), "IMG", "1700000000", nullptr, nullptr, "0", mask.c_str(),
                "-180", "-90", "1000000", "0", "1", "0", "1", "GEOGCS[\"GCS_WGS_1984\"]", "12", "0.0001", nullptr, "2"});
  }
  // The names go to DBMS_STATS bound, never inside its text.
  void gather(const std::string& kind, const std::string& name) {
    // Indexes and tables differ in the procedure called, in the named argument and in the bind.
    const bool index = kind == "index";
    expect("BEGIN DBMS_STATS.gather_" + kind + "_stats(ownname => :o, " + (index ? "indname => :i" : "tabname => :t") +
           "); END;");
    // A quoted name is bound with its quotes, and they count in the length: "Rv'ix" is 7
    // characters, so 14 bytes.
    script.binds({":o 1/6=GIS", std::string(index ? ":i" : ":t") + " 1/" + std::to_string(name.size() * 2) + "=" + name});
  }
  // Checks that a named index belongs to the table. Here the name is bound bare, without quotes,
  // as the dictionary stores it. The caller scripts the count: 1 lets the gather go ahead, 0
  // answers QO_INDEX_NOEXIST.
  void index_count(const std::string& index, const std::string& table) {
    expect("SELECT COUNT(*) FROM all_indexes WHERE index_name = :index_name AND table_name = :table_name AND "
           "table_owner = :table_owner");
    script.binds({":index_name 1/" + std::to_string(index.size() * 2) + "=" + index,
                  ":table_name 1/" + std::to_string(table.size() * 2) + "=" + table, ":table_owner 1/6=GIS"});
  }
};

// The walks by flags and index argument; each case scripts what it must send.
TEST_F(OraDbmsStatsTest, TablesAndIndexesByFlags) {
  struct Case {
    const char* why;
    const char16_t* table;
    // Null takes the table and the family chosen by the flags, "all" in any case takes the table's
    // indexes, and any other text names a single index.
    const char16_t* index;
    int32_t flags;
    // Fills the script just before the call. A closure, because each case needs its own mix of the
    // fixture's helpers.
    std::function<void()> statements;
    int rc;
  } cases[] = {
      {"0x20 on a spatial table gathers it once", u"roads", nullptr, 0x20,
       [&] {
         describe("ROADS", true);
         gather("table", "ROADS");
       },
       0},
      {"a quoted index name holding a quote is looked up and gathered bound", u"rivers", u"gis.\"Rv'ix\"", 0x20,
       [&] {
         describe("RIVERS", false);
         index_count("Rv'ix", "RIVERS");
         script.row({"1"});
         gather("index", "\"Rv'ix\"");
       },
       0},
      {"246 on a plain table: the table and its indexes", u"notes", nullptr, 246,
       [&] {
         describe("NOTES", false);
         // 246 is 0x80 + 0x40 + 0x20 + 0x10 + 0x04 + 0x02, so it includes flags that fail for
         // NOTES when given alone: 0x02, 0x40 and 0x80. Together they are passed over and the call
         // answers 0.
         gather("table", "NOTES");
         no_layer("NOTES");
         raster("NOTES");
         // The layer and raster reads come again because the first ones found nothing to keep; the
         // tables and their indexes are worked through in separate passes.
         no_layer("NOTES");
         raster("NOTES");
         no_layer("NOTES");
         indexes("NOTES", {"NOTES_IX"});
         gather("index", "NOTES_IX");
       },
       0},
      {"adds table of an unversioned table", u"notes", nullptr, 0x02,
       [&] {
         // The describe is the sole statement: the refusal comes before anything is gathered.
         describe("NOTES", false);
       },
       QO_TABLE_NOT_VERSIONED},
      {"ALL in any case: every index of the table, a mixed-case one quoted", u"rivers", u"all", 0x20,
       [&] {
         describe("RIVERS", false);
         indexes("RIVERS", {"RIVERS_IX1", "Rivers_ix2"});
         gather("index", "RIVERS_IX1");
         // The dictionary's mixed-case name has to be quoted, or Oracle would fold it to upper
         // case and miss the index. RIVERS_IX1 goes bare.
         gather("index", "\"Rivers_ix2\"");
       },
       0},
      {"an index of another table", u"rivers", u"roads_ix", 0x20,
       [&] {
         describe("RIVERS", false);
         index_count("ROADS_IX", "RIVERS");
         script.row({"0"});
       },
       QO_INDEX_NOEXIST},
      {"an index of the table", u"rivers", u"gis.rivers_ix", 0x20,
       [&] {
         describe("RIVERS", false);
         // The owner prefix is split off and the name raised to upper case before the lookup.
         index_count("RIVERS_IX", "RIVERS");
         script.row({"1"});
         gather("index", "RIVERS_IX");
       },
       0},
      {"an index with flags 246", u"rivers", u"rivers_ix", 246, [&] { describe("RIVERS", false); },
       QO_INDEX_NOEXIST},
      {"adds table of a multiversioned layer table", u"roads", nullptr, 0x02,
       [&] {
         describe("ROADS", true);
         // A7 is named after registration 7. It is gathered twice, and the script holds the call
         // to that count.
         gather("table", "A7");
         gather("table", "A7");
       },
       0},
      {"a binary layer's feature and spatial-index tables", u"rivers", nullptr, 0x10,
       [&] {
         describe("RIVERS", false);
         gather("table", "F3");
         // Both names come from layer id 3. Afterwards the indexes of F3 are listed, but not those
         // of S3.
         gather("table", "S3");
         no_layer("F3");
         indexes("F3", {"F3_UK"});
         gather("index", "F3_UK");
       },
       0},
      {"raster tables of a table without a raster column", u"notes", nullptr, 0x40,
       [&] {
         describe("NOTES", false);
         // With 0x40 alone, finding no raster column is the answer, where 246 passes over it.
         raster("NOTES");
       },
       QO_NO_RASTER_COLUMN},
      {"a block-table raster column's tables, then the indexes of its band and block tables", u"notes", nullptr, 0x40,
       [&] {
         describe("NOTES", false);
         raster("NOTES", 1);
         for (const char* t : {"VYR_BND_9", "VYR_BLK_9", "VYR_AUX_9", "VYR_RAS_9"}) gather("table", t);
         // The raster column found is now cached, so the index pass reads no catalogue again. Of
         // the four tables, the band and block ones have their indexes listed.
         no_layer("NOTES");
         no_layer("VYR_BND_9");
         indexes("VYR_BND_9", {"VYR_BND_9_PK"});
         gather("index", "VYR_BND_9_PK");
         no_layer("VYR_BLK_9");
         indexes("VYR_BLK_9", {"VYR_BLK_9_UK"});
         gather("index", "VYR_BLK_9_UK");
       },
       0},
      {"a GeoRaster column's raster-data table", u"notes", nullptr, 0x40,
       [&] {
         describe("NOTES", false);
         raster("NOTES", 2);
         // Storage kind 2 has one raster table in place of the four of kind 1.
         gather("table", "VYR_RDT_9");
         no_layer("NOTES");
         no_layer("VYR_RDT_9");
         indexes("VYR_RDT_9", {"VYR_RDT_9_PK"});
         gather("index", "VYR_RDT_9_PK");
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    c.statements();
    EXPECT_EQ(DB_table_update_dbms_stats(&inst, c.table, c.index, nullptr, c.flags), c.rc);
    EXPECT_EQ(script.faults(), "") << script.statements();
    script.reset();
    // NOTES changes its raster column from case to case. Without this, a column cached by one case
    // would answer the next, and its scripted catalogue read would not be sent.
    db_rastercolumn_cache_free(&inst);
  }
}

// Flag 0x80: each XML column's document and index tables, then their indexes (an index
// table without indexes passed over); a table without XML columns is -343.
TEST_F(OraDbmsStatsTest, XmlColumnsDocumentAndIndexTables) {
  // The hook still reports NOTES as unregistered, so the describe is followed by the refusal and
  // nothing is gathered.
  describe("NOTES", false);
  EXPECT_EQ(DB_table_update_dbms_stats(&inst, u"notes", nullptr, nullptr, 0x80), QO_NOT_XML_COLUMN);
  EXPECT_EQ(script.faults(), "") << script.statements();
  script.reset();

  g_notes_xml = true;
  XMLCOLUMN_CACHE_ENTRY* entry = nullptr;
  // Puts the XML column straight into the cache, so no catalogue read is scripted for it. The 5
  // after the column name is the id that ends VYR_XML_DOC5 and VYR_XML_IDX5.
  ASSERT_EQ(db_xml_cache_store(&inst, u"", u"GIS", u"NOTES", u"DOC", 5, 0, 8, 1, u"", 0, &entry), 0);
  // The XML stamp stands still: the cached column needs no revalidation.
  inst.common.hooks.xml_stamp_get = [](void*) -> int64_t { return 5; };
  entry->stamp = 5;
  describe("NOTES", false);
  gather("table", "VYR_XML_DOC5");
  gather("table", "VYR_XML_IDX5");
  no_layer("NOTES");
  no_layer("VYR_XML_DOC5");
  indexes("VYR_XML_DOC5", {"VYR_XML_DOC5_PK"});
  gather("index", "VYR_XML_DOC5_PK");
  no_layer("VYR_XML_IDX5");
  // An empty listing is no failure: no gather follows and the call still answers 0.
  indexes("VYR_XML_IDX5", {});
  EXPECT_EQ(DB_table_update_dbms_stats(&inst, u"notes", nullptr, nullptr, 0x80), 0);
  EXPECT_EQ(script.faults(), "") << script.statements();
  db_xml_cache_free(&inst);
  // The tests that follow count on NOTES being unregistered again.
  g_notes_xml = false;
}

// DBMS_STATS's refusals, a missing table at the describe, a name that is no identifier,
// and a failing index listing.
TEST_F(OraDbmsStatsTest, Failures) {
  // The first three codes have product codes of their own; 4031 stands for a failure without one,
  // which becomes QO_DB_IO_ERROR.
  struct Case {
    int ora;
    int rc;
  } cases[] = {{942, QO_TABLE_NOEXIST}, {1418, QO_INDEX_NOEXIST}, {1031, QO_NO_PERMISSIONS}, {4031, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    describe("NOTES", false);
    gather("table", "NOTES");
    script.fail(c.ora, "ORA: refused");
    EXPECT_EQ(DB_table_update_dbms_stats(&inst, u"notes", nullptr, nullptr, 0x20), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }

  expect("SELECT * FROM GIS.GONE");
  // A table missing at the describe ends the call even with 246, which passes over missing
  // companions but not over the table itself.
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_table_update_dbms_stats(&inst, u"gone", nullptr, nullptr, 246), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Both names are refused before any SQL goes out, which the empty statement list below confirms.
  // The quoted index name in the walks above may hold a quote character; these unquoted ones may
  // not.
  EXPECT_EQ(DB_table_update_dbms_stats(&inst, u"notes; drop table x", nullptr, nullptr, 246), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_update_dbms_stats(&inst, u"notes", u"ix'); drop table x; --", nullptr, 0x20), QO_INVALID_NAME);
  EXPECT_EQ(script.statements(), "");

  describe("RIVERS", false);
  // The execution fails before its binds are read.
  expect("SELECT index_name FROM all_indexes WHERE table_owner = :table_owner AND table_name = :table_name");
  // Unlike an empty listing, a failed one ends the call. The failure must also reach the log,
  // which is checked last.
  script.fail(1013, "ORA-01013: user requested cancel");
  EXPECT_EQ(DB_table_update_dbms_stats(&inst, u"rivers", u"ALL", nullptr, 0x20), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
  EXPECT_NE(log_text().find("S_analyze_table_indexes() Fetch Error"), std::string::npos);
}

}  // namespace
