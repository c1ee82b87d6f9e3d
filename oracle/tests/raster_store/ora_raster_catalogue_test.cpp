// The raster-column catalogue over the scripted client: the rastercolumns_util blocks
// with their binds and NULL rules, no commit, the package's codes mapped (a code that
// would read as a broken channel is a DBMS error); reads by id and name with their NULL
// rules and the coordinate-reference rules, served from the cache while the stamp holds;
// the list filtered by privilege; the view columns of a base column.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "raster_store/ora_raster_column.h"
#include "stream/ora_stream.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "../statement/ora_test_instance.h"
#include "ora_raster_script.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;
using oraraster::bind;
using oraraster::outputs;
using oraraster::values;

const char* kEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";
const std::string kSelect =
    "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
    "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
    "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT OUTER JOIN "
    "VYR.spatial_references b ON a.srid = b.srid";

int64_t g_stamp = 1;


std::string record_block(const std::string& fields, const std::string& call) {
  return "DECLARE r VYR.rastercolumns_util.rastercolumn_record_t; BEGIN /* Wendal plsql */ " + fields +
         "VYR.rastercolumns_util." + call + kEnd;
}



// A catalogue row: id 7 of GIS.IMAGES.IMG, with srid 12 unless the case says otherwise.
std::vector<std::string> row(const char* id = "7", const char* owner = "GIS", const char* table = "IMAGES",
                             const char* srid = "12") {
  return {id,       "<null>", "<null>", owner, table, "IMG", "1700000000", "<null>", "<null>", "0", "65536",
          "-180",   "-90",    "1000000", "0",  "1",   "0",   "1",          "GEOGCS[\"GCS_WGS_1984\"]", srid,
          "0.0001", "<null>", "2"};
}

class OraRasterCatalogueTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.global_privileges_read = 1;  // no ANY TABLE privileges
    inst.clock_offset = 0x7FFFFFFF;
    setenv("TZ", "UTC0", 1);
    tzset();
    g_stamp = 1;
    inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return g_stamp; };
    ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
    rec.rastercolumn_id = 7;
    vyr::core::wcopy(rec.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(rec.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
    vyr::core::wcopy(rec.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    rec.minimum_id = 1;
    rec.rastercolumn_mask = 0x10000;
  }
  void TearDown() override {
    db_rastercolumn_cache_free(&inst);
    db_coordref_free_with_text(ref);
    OraInstanceTest::TearDown();
  }
  void columns23() {
    for (int i = 1; i <= 23; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 2048);
  }
  void by_id(const char* id, const std::vector<std::string>& cells) {
    script.expect((kSelect + " WHERE rastercolumn_id = :rastercolumn_id").c_str());
    script.binds({std::string(":rastercolumn_id 3/4=") + id});
    columns23();
    if (!cells.empty()) script.row(values(cells));
  }
  KxCoordRef* ref = nullptr;
  QO_RASTERCOLUMN rec{};
};

// Every write is one block bound by name, run without commit; empty texts and a missing
// coordinate reference are NULL, the database part always.
TEST_F(OraRasterCatalogueTest, WritesBindTheRecord) {
  vyr::core::wcopy(rec.config_keyword, QO_RASTERCOLUMN_NAME_LEN, u"RASTERS");
  rec.base_rastercolumn_id = 3;
  // The creation date is the DBMS's clock.
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.row({"2023-11-14 22:13:20"});
  script.expect(record_block("r.rastercolumn_id := :rastercolumn_id; r.description := :description; "
                             "r.database_name := :database_name; r.owner := :owner; r.table_name := :table_name; "
                             "r.raster_column := :raster_column; r.cdate := :cdate; r.config_keyword := "
                             ":config_keyword; r.minimum_id := :minimum_id; r.base_rastercolumn_id := :base_id; "
                             "r.rastercolumn_mask := :rmask; r.srid := :srid; ",
                             "insert_rastercolumn (r);")
                    .c_str());
  script.binds(outputs({":rastercolumn_id 3/4=7", ":description 5/2=<null>", ":database_name 5/2=<null>",
                        ":owner 5/8=GIS", ":table_name 5/14=IMAGES", ":raster_column 5/8=IMG",
                        ":cdate 3/4=1700000000", ":config_keyword 5/16=RASTERS", ":minimum_id 3/4=1",
                        ":base_id 3/4=3", ":rmask 3/4=65536", ":srid 3/4=<null>"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_rastercolumn_def_insert(&inst, &rec), 0);
  vyr::core::wcopy(rec.description, QO_RASTERCOLUMN_DESCRIPTION_LEN, u"ortho");
  rec.config_keyword[0] = 0;
  script.expect(record_block("r.rastercolumn_id := :rastercolumn_id; r.description := :description; "
                             "r.config_keyword := :config_keyword; r.minimum_id := :minimum_id; "
                             "r.rastercolumn_mask := :rmask; ",
                             "update_rastercolumn (r);")
                    .c_str());
  script.binds(outputs({":rastercolumn_id 3/4=7", ":description 5/12=ortho", ":config_keyword 5/2=<null>",
                        ":minimum_id 3/4=1", ":rmask 3/4=65536"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_rastercolumn_def_update(&inst, &rec), 0);

  script.expect(record_block("r.rastercolumn_id := :rastercolumn_id; r.description := :description; "
                             "r.raster_column := :raster_column; r.rastercolumn_mask := :rmask; ",
                             "update_rastercolumn (r, 1);")
                    .c_str());
  script.binds(outputs({":rastercolumn_id 3/4=7", ":description 5/12=ortho", ":raster_column 5/8=IMG",
                        ":rmask 3/4=65536"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(db_sp_rastercolumn_def_update(&inst, &rec), 0);

  script.expect((std::string("BEGIN /* Wendal plsql */ VYR.rastercolumns_util.rename_rastercolumn (:name, :id);") +
                 kEnd)
                    .c_str());
  script.binds(outputs({":name 5/14=PHOTOS", ":id 3/4=7"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_rastercolumn_def_rename(&inst, 7, u"PHOTOS"), 0);

  script.expect(
      (std::string("BEGIN /* Wendal plsql */ VYR.rastercolumns_util.delete_rastercolumn (:rastercolumn_id);") + kEnd)
          .c_str());
  script.binds(outputs({":rastercolumn_id 3/4=7"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_rastercolumn_def_delete(&inst, 7), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_EQ(script.counts().rollbacks, 0);
  EXPECT_EQ(DB_rastercolumn_grant_vyr_privileges(&inst, &rec), 0);
}

// An update with a coordinate reference asks whether another column or a layer uses the
// srid; the only user changes its spatial reference's text in place.
TEST_F(OraRasterCatalogueTest, UpdateOfTheOnlyUserOfAnSrid) {
  std::snprintf(ref->description, 1024, "%s", "PROJCS[\"NEW\"]");
  rec.coordref = ref;
  script.expect(record_block("r.rastercolumn_id := :rastercolumn_id; r.description := :description; "
                             "r.config_keyword := :config_keyword; r.minimum_id := :minimum_id; "
                             "r.rastercolumn_mask := :rmask; ",
                             "update_rastercolumn (r);")
                    .c_str());
  script.binds(outputs({":rastercolumn_id 3/4=7", ":description 5/2=<null>", ":config_keyword 5/2=<null>",
                        ":minimum_id 3/4=1", ":rmask 3/4=65536"}));
  script.output(":sql_code", "0");
  const std::string own = "(SELECT srid FROM VYR.RASTER_COLUMNS WHERE rastercolumn_id = :rastercolumn_id)";
  script.expect(("SELECT COUNT(DISTINCT rastercolumn_id) + COUNT(DISTINCT layer_id) FROM (SELECT a.rastercolumn_id, "
                 "b.layer_id FROM VYR.RASTER_COLUMNS a LEFT OUTER JOIN VYR.LAYERS b ON a.srid = b.srid WHERE a.srid = " +
                 own +
                 " UNION SELECT a.rastercolumn_id, b.layer_id FROM VYR.RASTER_COLUMNS a FULL OUTER JOIN VYR.LAYERS b ON "
                 "a.srid = b.secondary_srid WHERE a.srid = " +
                 own + ")")
                    .c_str());
  script.binds({":rastercolumn_id 3/4=7"});
  script.column("N", SQLT_CHR, 40);
  script.row({"1"});
  script.warn(24347, "Warning of a NULL column in an aggregate function");
  script.expect((std::string("BEGIN /* Wendal plsql */ VYR.rastercolumns_util.update_spatial_references "
                             "(:rastercolumn_id, :srtext);") +
                 kEnd)
                    .c_str());
  script.binds(outputs({":rastercolumn_id 3/4=7", ":srtext 5/28=PROJCS[\"NEW\"]"}));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_sp_rastercolumn_def_update(&inst, &rec), 0);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The package's SQLCODE: -20998..-20001 is the product code (+20000) with DBMS code 0,
// except -20010, which would read as a broken client channel; anything else is -51 with
// the SQLCODE. The message names the operation, the package's text is kept.
TEST_F(OraRasterCatalogueTest, PackageCodesMapped) {
  struct Case {
    int sql_code;
    int rc, dbms;
  } cases[] = {{-20226, -226, 0}, {-20001, -1, 0}, {-20010, QO_DB_IO_ERROR, -20010}, {-1, QO_DB_IO_ERROR, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_code);
    script.expect(
        (std::string("BEGIN /* Wendal plsql */ VYR.rastercolumns_util.delete_rastercolumn (:rastercolumn_id);") +
         kEnd)
            .c_str());
    script.binds(outputs({":rastercolumn_id 3/4=7"}));
    script.output(":sql_code", std::to_string(c.sql_code).c_str());
    script.output(":error_string", "ORA-20001: refused");
    EXPECT_EQ(DB_sp_rastercolumn_def_delete(&inst, 7), c.rc);
    EXPECT_EQ(inst.common.xerr.code, c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
              "Error executing VYR.rastercolumns_util.dbRasterColumn::deleteDef()");
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-20001: refused");
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // A block that cannot run at all keeps Oracle's error.
  script.expect(
      (std::string("BEGIN /* Wendal plsql */ VYR.rastercolumns_util.delete_rastercolumn (:rastercolumn_id);") + kEnd)
          .c_str());
  script.binds(outputs({":rastercolumn_id 3/4=7"}));
  script.fail(6550, "PLS-00201: identifier 'VYR.RASTERCOLUMNS_UTIL' must be declared");
  EXPECT_EQ(DB_sp_rastercolumn_def_delete(&inst, 7), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 6550);
  EXPECT_NE(log_text().find("DB_sp_rastercolumn_def_delete()"), std::string::npos);
}

// NULL rules of a read, and the coordinate reference: filled when the caller gives one,
// null when the column has no srid (whatever the caller gave) or the caller gave none.
TEST_F(OraRasterCatalogueTest, ReadNullRulesAndCoordref) {
  by_id("7", row());
  QO_RASTERCOLUMN out{};
  out.coordref = ref;
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(&inst, nullptr, 7, &out), 0);
  EXPECT_EQ(out.rastercolumn_id, 7);
  EXPECT_EQ(out.minimum_id, 1);
  EXPECT_EQ(out.description[0], 0);
  EXPECT_EQ(out.config_keyword[0], 0);
  EXPECT_EQ(out.cdate, 1700000000);
  EXPECT_EQ(out.permissions, 30);  // the user's own table
  EXPECT_EQ(out.rastercolumn_mask, 0x10000);
  ASSERT_EQ(out.coordref, ref);
  EXPECT_EQ(ref->srid, 12);
  EXPECT_DOUBLE_EQ(ref->falsex, -180);
  EXPECT_DOUBLE_EQ(ref->xyunits, 1000000);
  EXPECT_DOUBLE_EQ(ref->xy_cluster_tol, 0.0001);
  EXPECT_DOUBLE_EQ(ref->z_cluster_tol, 0);  // NULL
  EXPECT_STREQ(ref->description, "GEOGCS[\"GCS_WGS_1984\"]");
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A column without srid comes back without a reference even when one was given.
  std::vector<std::string> no_srid = row("8");
  no_srid[19] = "<null>";
  by_id("8", no_srid);
  QO_RASTERCOLUMN bare{};
  bare.coordref = ref;
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(&inst, nullptr, 8, &bare), 0);
  EXPECT_EQ(bare.coordref, nullptr);

  // No row: -226 and the caller's record as it was.
  by_id("9", {});
  QO_RASTERCOLUMN missing{};
  missing.rastercolumn_id = 99;
  EXPECT_EQ(DB_rastercolumn_get_info_by_id(&inst, nullptr, 9, &missing), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(missing.rastercolumn_id, 99);
  EXPECT_EQ(DB_rastercolumn_get_info_by_id(&inst, nullptr, 9, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(script.faults(), "");
}

// A read without a coordinate reference still caches the whole column: the next read
// with one is served from the cache; a new stamp sends the read to the DBMS again.
TEST_F(OraRasterCatalogueTest, CacheServesWhileTheStampHolds) {
  by_id("7", row());
  QO_RASTERCOLUMN out{};
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(&inst, nullptr, 7, &out), 0);
  EXPECT_EQ(out.coordref, nullptr);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  QO_RASTERCOLUMN again{};
  again.coordref = ref;
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(&inst, nullptr, 7, &again), 0);
  ASSERT_EQ(again.coordref, ref);
  EXPECT_EQ(ref->srid, 12);
  EXPECT_STREQ(ref->description, "GEOGCS[\"GCS_WGS_1984\"]");
  // By name from the same entry, the column's name in any case.
  QO_RASTERCOLUMN named{};
  ASSERT_EQ(DB_rastercolumn_get_info_by_name(&inst, nullptr, u"images", u"img", nullptr, &named), 0);
  EXPECT_EQ(named.rastercolumn_id, 7);
  EXPECT_EQ(script.counts().executes, 0);

  g_stamp = 2;
  by_id("7", row());
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(&inst, nullptr, 7, &again), 0);
  EXPECT_EQ(script.counts().executes, 1);
  EXPECT_EQ(script.faults(), "");
}

// The side-table makers: qualified by the owner of the column's record when it reads, the
// bare name when it does not (the read's -226 is not passed on); the key is never
// qualified.
TEST_F(OraRasterCatalogueTest, SideTableNamesByColumnId) {
  using Maker = std::u16string (*)(DB_INSTANCE*, DB_STREAM*, int32_t);
  struct Case {
    Maker make;
    const char* found;
    const char* bare;
  };
  const Case cases[] = {
      {db_make_raster_table_name, "GIS.VYR_RAS_7", "VYR_RAS_21"},
      {db_make_rasterband_table_name, "GIS.VYR_BND_7", "VYR_BND_21"},
      {db_make_raster_aux_table_name, "GIS.VYR_AUX_7", "VYR_AUX_21"},
      {db_make_raster_blocks_table_name, "GIS.VYR_BLK_7", "VYR_BLK_21"},
      {db_make_raster_rdt_table_name, "GIS.VYR_RDT_7", "VYR_RDT_21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    db_rastercolumn_cache_free(&inst);
    by_id("7", row());
    EXPECT_EQ(vyr::core::narrow(c.make(&inst, nullptr, 7)), c.found);
    by_id("21", {});
    EXPECT_EQ(vyr::core::narrow(c.make(&inst, nullptr, 21)), c.bare);
    EXPECT_EQ(script.counts().executes, 2);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  EXPECT_EQ(vyr::core::narrow(db_make_raster_blocks_uk_name(21)), "VYR_BLK_21_UK");
}

// By name: the owner defaults to the connected user, the column is upper-cased and bound;
// without a column the first row is the table's; a name that is no identifier is refused
// before any statement.
TEST_F(OraRasterCatalogueTest, ReadByName) {
  script.expect((kSelect + " WHERE owner = :owner AND table_name = :table_name AND raster_column = :raster_column")
                    .c_str());
  script.binds({bind(":owner", "GIS"), bind(":table_name", "IMAGES"), bind(":raster_column", "IMG")});
  columns23();
  script.row(values(row()));
  QO_RASTERCOLUMN out{};
  ASSERT_EQ(DB_rastercolumn_get_info_by_name(&inst, nullptr, u"images", u"img", nullptr, &out), 0);
  EXPECT_EQ(out.rastercolumn_id, 7);
  db_rastercolumn_cache_free(&inst);

  script.expect((kSelect + " WHERE owner = :owner AND table_name = :table_name").c_str());
  script.binds({bind(":owner", "MAPS"), bind(":table_name", "IMAGES")});
  columns23();
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(&inst, nullptr, u"maps.images", nullptr, nullptr, &out),
            QO_NO_RASTER_COLUMN);
  EXPECT_EQ(script.faults(), "");

  const int executed = script.counts().executes;
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(&inst, nullptr, u"ED; DROP USER X", nullptr, nullptr, &out),
            QO_INVALID_NAME);
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(&inst, nullptr, u"", nullptr, nullptr, &out), QO_INVALID_POINTER);
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(&inst, nullptr, u"IMAGES", nullptr, nullptr, nullptr),
            QO_INVALID_POINTER);
  EXPECT_EQ(script.counts().executes, executed);
}

// The list keeps the columns the user may select: their own always, another owner's by
// the grants received; one block holds records, references and texts.
TEST_F(OraRasterCatalogueTest, ListFilteredByPrivilege) {
  script.expect((kSelect + " ORDER BY rastercolumn_id").c_str());
  columns23();
  std::vector<std::string> no_srid = row("9", "MAPS", "SCANS");
  no_srid[19] = "<null>";
  script.row(values(row("7")));
  script.row(values(row("8", "MAPS", "SECRET")));
  script.row(values(no_srid));
  const char* received =
      "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name AND "
      "PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')";
  script.expect(received);
  script.binds({bind(":owner", "MAPS"), bind(":table_name", "SECRET")});
  script.column("PRIVILEGE", SQLT_CHR, 40);
  script.expect(received);
  script.binds({bind(":owner", "MAPS"), bind(":table_name", "SCANS")});
  script.column("PRIVILEGE", SQLT_CHR, 40);
  script.row({"SELECT"});
  script.row({"UPDATE"});
  QO_RASTERCOLUMN* list = nullptr;
  int32_t count = -1;
  ASSERT_EQ(DB_rastercolumn_get_info_list(&inst, &list, &count), 0);
  EXPECT_EQ(script.faults(), "");
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].rastercolumn_id, 7);
  EXPECT_EQ(list[0].permissions, 30);
  ASSERT_NE(list[0].coordref, nullptr);
  EXPECT_EQ(list[0].coordref->srid, 12);
  EXPECT_STREQ(list[0].coordref->description, "GEOGCS[\"GCS_WGS_1984\"]");
  EXPECT_EQ(list[1].rastercolumn_id, 9);
  EXPECT_EQ(list[1].permissions, 6);
  EXPECT_EQ(list[1].coordref, nullptr);
  std::free(list);
  script.reset();

  script.expect((kSelect + " ORDER BY rastercolumn_id").c_str());
  columns23();
  list = reinterpret_cast<QO_RASTERCOLUMN*>(&count);
  ASSERT_EQ(DB_rastercolumn_get_info_list(&inst, &list, &count), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  script.expect((kSelect + " ORDER BY rastercolumn_id").c_str());
  script.fail(1722, "invalid number");
  EXPECT_EQ(DB_rastercolumn_get_info_list(&inst, &list, &count), QO_DB_IO_ERROR);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_NE(log_text().find("DB_rastercolumn_get_info_list()"), std::string::npos);
  EXPECT_EQ(DB_rastercolumn_get_info_list(&inst, nullptr, &count), QO_INVALID_POINTER);
}

TEST_F(OraRasterCatalogueTest, ViewColumnIds) {
  const char* sql = "SELECT rastercolumn_id FROM VYR.RASTER_COLUMNS WHERE base_rastercolumn_id = :base_id";
  script.expect(sql);
  script.binds({":base_id 3/4=7"});
  script.column("RASTERCOLUMN_ID", SQLT_CHR, 40);
  script.row({"11"});
  script.row({"12"});
  int32_t count = 0;
  int32_t* ids = nullptr;
  ASSERT_EQ(DB_view_rastercolumn_get_ids(&inst, 7, &count, &ids), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 11);
  EXPECT_EQ(ids[1], 12);
  std::free(ids);
  script.expect(sql);
  script.binds({":base_id 3/4=8"});
  script.column("RASTERCOLUMN_ID", SQLT_CHR, 40);
  ASSERT_EQ(DB_view_rastercolumn_get_ids(&inst, 8, &count, &ids), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace

namespace {

using namespace vyr::ora;

DB_REGINFO g_reg_images{}, g_reg_scans{};

// A stream's raster column: the first listed column naming a registered table's raster
// column (bare, qualified or "*"), the privilege it needs, and two tables' columns named.
TEST_F(OraRasterCatalogueTest, StreamResolvesItsRasterColumn) {
  g_reg_images = DB_REGINFO{};
  g_reg_images.object_flags = DB_REG_RASTER;
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    const std::u16string t(table);
    if (t == u"IMAGES" || t == u"MAPS.SCANS") {
      *out = g_reg_images;
      return 0;
    }
    return -220;
  };
  QO_RASTERCOLUMN own = rec;  // GIS.IMAGES.IMG, the user's own
  own.permissions = 30;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &own, 1), 0);
  QO_RASTERCOLUMN other = rec;
  other.rastercolumn_id = 8;
  vyr::core::wcopy(other.owner, QO_RASTERCOLUMN_NAME_LEN, u"MAPS");
  vyr::core::wcopy(other.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"SCANS");
  other.permissions = 2;  // SELECT only
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &other, 1), 0);
  DB_STREAM stream;
  stream.common.instance = &inst;
  const VYRWCHAR* columns[] = {u"NAME", u"IMAGES.IMG"};
  const VYRWCHAR* images[] = {u"IMAGES"};
  EXPECT_EQ(db_stream_resolve_raster_column(&stream, 2, columns, 1, images, 4), 0);
  EXPECT_EQ(stream.raster.position, 1);
  EXPECT_EQ(stream.raster.column_id, 7);
  EXPECT_EQ(vyr::core::narrow(stream.raster.column), "IMG");
  const VYRWCHAR* star[] = {u"*"};
  const VYRWCHAR* scans[] = {u"MAPS.SCANS"};
  EXPECT_EQ(db_stream_resolve_raster_column(&stream, 1, star, 1, scans, 2), 0);
  EXPECT_EQ(stream.raster.column_id, 8);
  EXPECT_EQ(db_stream_resolve_raster_column(&stream, 1, star, 1, scans, 4), QO_NO_PERMISSIONS);
  const VYRWCHAR* both[] = {u"IMAGES", u"MAPS.SCANS"};
  EXPECT_EQ(db_stream_resolve_raster_column(&stream, 1, star, 2, both, 2), QO_MULTIPLE_RASTER_COLUMNS);
  // A list without the raster column leaves the stream without one.
  const VYRWCHAR* plain[] = {u"NAME"};
  EXPECT_EQ(db_stream_resolve_raster_column(&stream, 1, plain, 1, images, 2), 0);
  EXPECT_EQ(stream.raster.position, -1);
  EXPECT_EQ(stream.raster.column_id, 0);
  EXPECT_EQ(stream.raster.column[0], 0);
  EXPECT_EQ(script.counts().executes, 0);
}

}  // namespace
