// A table's raster column read by its name: the catalogue row with its spatial reference,
// bound by the name's parts, kept in the connection's cache (asked again, nothing is
// sent), what the connected user may do with another owner's table, and the answers for
// no such column and for a refused read.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "raster_store/raster_column_script.h"
#include "statement/db2_grantees.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace {

using db2test::scripted_db2;

class Db2RasterColumns : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    // The server's stamp of the raster columns: unchanged for the whole case.
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  void expect_select(const std::vector<std::string>& binds, bool with_column = false) {
    db2test::expect_raster_column_select(o(), primary_, binds, with_column);
  }
  void row(const char* id, const char* owner, const char* table, const char* srid) {
    db2test::raster_column_row(o(), id, owner, table, "RASTER", srid);
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

TEST_F(Db2RasterColumns, TheOwnersRowIsReadOnceAndThenAnsweredFromTheCache) {
  expect_select({"GISDB", "GIS", "IMAGES"});
  row("5", "GIS", "IMAGES", "4326");
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(db_coordref_create_with_text(&ref, 1024), 0);
  QO_RASTERCOLUMN r{};
  r.coordref = ref;
  ASSERT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"images", nullptr, nullptr, &r), 0);
  EXPECT_EQ(r.rastercolumn_id, 5);
  EXPECT_EQ(vyr::core::wstr(r.description), u"") << "a NULL description";
  EXPECT_EQ(vyr::core::wstr(r.column_name), u"RASTER");
  EXPECT_EQ(vyr::core::wstr(r.config_keyword), u"DEFAULTS");
  EXPECT_EQ(r.minimum_id, 1) << "a NULL minimum id";
  EXPECT_EQ(r.permissions, 30) << "the connected user's own table";
  ASSERT_EQ(r.coordref, ref);
  EXPECT_EQ(ref->srid, 4326);
  EXPECT_EQ(ref->xyunits, 1000000);
  EXPECT_STREQ(ref->description, "GEOGCS[\"GCS_WGS_1984\"]");

  // Asked again, by the qualified name or with its column in another case: nothing is sent.
  const char16_t* const names[] = {u"images", u"GIS.IMAGES", u"GISDB.gis.images"};
  for (const char16_t* name : names) {
    QO_RASTERCOLUMN again{};
    ASSERT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, name, nullptr, nullptr, &again), 0);
    EXPECT_EQ(again.rastercolumn_id, 5);
    EXPECT_EQ(again.coordref, nullptr) << "a caller without a reference gets none";
  }
  QO_RASTERCOLUMN by_column{};
  ASSERT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"images", u"raster", nullptr, &by_column), 0);
  EXPECT_EQ(by_column.rastercolumn_id, 5);

  // Another column of the table is the catalogue's to answer: it holds none.
  expect_select({"GISDB", "GIS", "IMAGES", "TILES"}, true);
  QO_RASTERCOLUMN other{};
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"images", u"tiles", nullptr, &other),
            QO_NO_RASTER_COLUMN);
  EXPECT_EQ(inst_->common.xerr.code, 0) << "no row is no DBMS failure";

  // Once the server's stamp moves on, the cached row is read again.
  inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 8; };
  expect_select({"GISDB", "GIS", "IMAGES"});
  row("5", "GIS", "IMAGES", nullptr);
  QO_RASTERCOLUMN fresh{};
  ASSERT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"images", nullptr, nullptr, &fresh), 0);
  EXPECT_EQ(vyr::core::wstr(fresh.description), u"images");
  db_coordref_free_with_text(ref);
}

TEST_F(Db2RasterColumns, AnotherOwnersTableCarriesTheConnectedUsersPrivileges) {
  const std::string in = "(GRANTEE IN ('PUBLIC','GIS') OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH "
                         "rl   WHERE rl.GRANTEE = ?) )";
  struct Case {
    const char* table;
    std::vector<std::vector<const char*>> grants;
    int32_t permissions;
  };
  const Case cases[] = {{"SCENES", {{"N", "N", "Y", "N"}}, 2}, {"PLANS", {}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // A table named without an owner is the given owner's; the reference is NULL.
    expect_select({"GISDB", "EDITOR1", c.table});
    row("9", "EDITOR1", c.table, nullptr);
    o().expect(("SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND "
                "TABNAME = ? AND  " +
                in + " UNION SELECT 'Y','Y','Y','Y' FROM SYSCAT.DBAUTH WHERE " + in + " AND DBADMAUTH = 'Y'")
                   .c_str());
    o().binds({"EDITOR1", c.table, "GIS", "GIS"});
    for (const char* col : {"DELETEAUTH", "INSERTAUTH", "SELECTAUTH", "UPDATEAUTH"}) o().column(col, SQL_CHAR, 1, 0, false);
    for (const auto& g : c.grants) o().row(g);
    const std::u16string table = vyr::core::widen(c.table);
    QO_RASTERCOLUMN r{};
    ASSERT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, table.c_str(), nullptr, u"editor1", &r), 0);
    EXPECT_EQ(r.permissions, c.permissions) << "no grant at all is a mask of 0, not a failure";
    EXPECT_EQ(r.coordref, nullptr);
    EXPECT_EQ(vyr::core::wstr(r.description), u"images");
    EXPECT_EQ(r.minimum_id, 40);
    EXPECT_EQ(r.rastercolumn_mask, 65536);
  }

  // A privilege read that fails is the read's failure, and nothing is kept for the table.
  for (int attempt = 0; attempt < 2; ++attempt) {
    expect_select({"GISDB", "EDITOR1", "MAPS"});
    row("11", "EDITOR1", "MAPS", nullptr);
    o().expect(("SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND "
                "TABNAME = ? AND  " +
                in + " UNION SELECT 'Y','Y','Y','Y' FROM SYSCAT.DBAUTH WHERE " + in + " AND DBADMAUTH = 'Y'")
                   .c_str());
    o().binds({"EDITOR1", "MAPS", "GIS", "GIS"});
    o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
    QO_RASTERCOLUMN r{};
    EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"EDITOR1.MAPS", nullptr, nullptr, &r), QO_DB_IO_ERROR);
  }
}

TEST_F(Db2RasterColumns, NoRowNoNameAndARefusedReadAnswerTheirCodes) {
  QO_RASTERCOLUMN r{};
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, nullptr, nullptr, nullptr, &r), QO_INVALID_POINTER);
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"", nullptr, nullptr, &r), QO_INVALID_POINTER);
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"images", nullptr, nullptr, nullptr), QO_INVALID_POINTER);
  // A column wider than the catalogue's names names none: nothing is sent.
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"images", std::u16string(33, u'C').c_str(), nullptr, &r),
            QO_INVALID_PARAM_VALUE);

  expect_select({"GISDB", "GIS", "ROADS"});
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"roads", nullptr, nullptr, &r), QO_NO_RASTER_COLUMN);

  expect_select({"GISDB", "GIS", "ROADS"});
  o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_EQ(DB_rastercolumn_get_info_by_name(inst_, nullptr, u"roads", nullptr, nullptr, &r), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

}  // namespace
