// The raster-column catalogue rows: written through the engine's procedures with the
// column registered with the Spatial Extender and unregistered again, the spatial
// reference of an update changed in place or moved to another SRID, the business table
// checked before a column is added, the row read by id through the cache, the listing
// as one block, and the ids of the columns made on a base column's views.
#include <cstdlib>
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

// The markers run x and y offset, x scale, z offset and scale, m offset and scale, definition,
// object flags, then the three tolerances, which is the bind order of expect_srid_found. Numbers
// match within a 10^-15 share of the stored value: a stored offset of -400 allows a difference of
// 4e-13, and a stored 0 allows none. Ids from 2000000000 to 2000001000 are left out of the search.
constexpr const char* kFindSrid =
    " SELECT sr.srs_id  FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr LEFT OUTER JOIN "
    "GISDB.VYR.SPATIAL_REFERENCE_AUX sra  ON sr.srs_id = sra.srs_id  WHERE ( sr.srs_id < 2000000000 OR sr.srs_id > "
    "2000001000 )  AND ABS( X_OFFSET - ? ) <= ABS( X_OFFSET / POWER(10.0,15) )  AND ABS( Y_OFFSET - ? ) <= ABS( "
    "Y_OFFSET / POWER(10.0,15) )  AND ABS( X_SCALE  - ? ) <= ABS( X_SCALE  / POWER(10.0,15) )  AND ABS( Z_OFFSET - "
    "? ) <= ABS( Z_OFFSET / POWER(10.0,15) )  AND ABS( Z_SCALE  - ? ) <= ABS( Z_SCALE  / POWER(10.0,15) )  AND ABS( "
    "M_OFFSET - ? ) <= ABS( M_OFFSET / POWER(10.0,15) )  AND ABS( M_SCALE  - ? ) <= ABS( M_SCALE  / POWER(10.0,15) ) "
    " AND definition = ?  AND ( object_flags = ? OR object_flags IS NULL )  AND COALESCE(xycluster_tol,0.0) = ?  AND "
    "COALESCE(zcluster_tol,0.0) = ?  AND COALESCE(mcluster_tol,0.0) = ?";
// The Spatial Extender's registration takes the reference by name, so the insert turns its SRID
// into a name with this read first.
constexpr const char* kSrsName = "SELECT srs_name FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_id = ?";
// Counts the users of the column's SRID, the column itself included. The join repeats rows, hence
// DISTINCT on both sides: one raster column and one layer on the same SRID give 1 + 1 = 2, a
// column alone gives 1 + 0 = 1. A layer counts through its secondary SRID too.
constexpr const char* kCount =
    "SELECT COUNT(DISTINCT a.rastercolumn_id) + COUNT(DISTINCT b.layer_id) FROM GISDB.VYR.RASTER_COLUMNS a LEFT "
    "OUTER JOIN GISDB.VYR.LAYERS b ON (a.srid = b.srid OR a.srid = b.secondary_srid) WHERE a.srid = (SELECT srid "
    "FROM GISDB.VYR.RASTER_COLUMNS WHERE rastercolumn_id = ?)";

// The catalogue's select up to its condition, as the by-name read's script has it.
std::string select_up_to_condition() {
  // Cutting at the space before WHERE leaves the text ending in "b.srid", so callers add a
  // condition or an order that starts with its own space. If the shared select stopped naming
  // database_name first, find would give npos and the whole text would come back with its old
  // condition.
  const std::string full = db2test::kRasterColumnSelect;
  return full.substr(0, full.find(" WHERE database_name"));
}

// The tests script the statements they expect, in the order the engine sends them, and then make
// the call. They share column_, which describes raster column 5 of GIS.IMAGES, and ref_, which a
// test attaches through column_.coordref when the case needs a reference; until then that pointer
// is null.
class Db2RasterCatalogue : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    // With no groups, the grantee lists in the privilege statements hold just PUBLIC and GIS,
    // whatever machine runs the test. The earlier lookup is kept because TearDown has to put it
    // back.
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    // An unchanging stamp keeps cached rows current. If it moved, a cached row would be read again
    // and the script would meet a select it does not expect.
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    ASSERT_EQ(db_coordref_create_with_text(&ref_, 1024), 0);
    // These values come back as text in expect_srid_found, for example 1e9 as "1000000000", so a
    // change here has to be made there as well. The tolerances are not set and are bound as 0.
    ref_->falsex = ref_->falsey = -400;
    ref_->xyunits = 1e9;
    ref_->falsez = ref_->falsem = -100000;
    ref_->zunits = ref_->munits = 10000;
    ref_->object_flags = 1;
    std::strcpy(ref_->description, "UNKNOWN");
    column_.rastercolumn_id = 5;
    vyr::core::wcopy(column_.database_name, 32, u"GISDB");
    vyr::core::wcopy(column_.owner, 32, u"GIS");
    vyr::core::wcopy(column_.table_name, 160, u"IMAGES");
    vyr::core::wcopy(column_.column_name, 32, u"RASTER");
    vyr::core::wcopy(column_.config_keyword, 32, u"DEFAULTS");
    // With the base column id left at 0 by the initialiser, these give the 1, 0 and 3 near the end
    // of the insert's binds.
    column_.minimum_id = 1;
    column_.rastercolumn_mask = 3;
  }
  void TearDown() override {
    // column_.coordref may still point at this reference, but the record does not own it, so it is
    // freed once, here.
    db_coordref_free_with_text(ref_);
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  // Answers the search with one row, so the reference counts as existing already and its SRID is
  // used without a new one being created.
  void expect_srid_found(const char* srid) {
    o().expect(kFindSrid);
    o().binds({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", "UNKNOWN", "1", "0", "0", "0"});
    o().column("SRS_ID", SQL_INTEGER, 10, 0, false);
    o().row({srid});
  }
  // Both procedures end in two output markers, a code and a message. Outputs are numbered from 1
  // over all the markers: four inputs put the code at 5 and the message at 6, three inputs put
  // them at 4 and 5. The list is taken by value because the two markers are appended to it.
  void expect_gse(const char* procedure, std::vector<std::string> binds, const char* code) {
    o().expect((std::string("call db2gse.") + procedure).c_str());
    binds.push_back("<out>");
    binds.push_back("<out>");
    o().binds(binds);
    o().output(int(binds.size() - 1), code);
    o().output(int(binds.size()), "");
  }
  // The read by id, answered with the column's row (srid null: none).
  void expect_by_id(const char* id, const char* srid, bool found = true) {
    const std::string sql = select_up_to_condition() + " WHERE rastercolumn_id = ?";
    o().expect(sql.c_str());
    o().on_connection(primary_);
    o().binds({id});
    db2test::raster_column_columns(o());
    // Without a row the columns are still described, which is how the read of a missing id looks:
    // a successful select with an empty result.
    if (found) db2test::raster_column_row(o(), id, "GIS", "IMAGES", "RASTER", srid);
  }
  // Owned by the fixture; the records that point at it only borrow it.
  KxCoordRef* ref_ = nullptr;
  QO_RASTERCOLUMN column_{};
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

// A case with a reference runs four steps in order: find an equal SRID, insert the row with it,
// read that SRID's name, register the column under the name. The loop varies the reference, the
// transaction and the registration's answer.
TEST_F(Db2RasterCatalogue, AnInsertWritesTheRowAndRegistersTheColumnWithTheSpatialExtender) {
  struct Case {
    const char* name;
    bool with_reference;
    bool user_transaction;
    const char* register_code;  // the Spatial Extender's answer; its failure keeps the row
  };
  const Case cases[] = {
      {"with a reference", true, false, "0"},
      {"inside a user transaction", true, true, "0"},
      {"a refused registration", true, false, "-8"},
      {"without a reference", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Started before the log is copied, so that the comparison after the call covers what the
    // insert itself did.
    if (c.user_transaction) ASSERT_EQ(DB_trans_user_start(inst_), 0);
    const std::string before = o().transactions();
    column_.coordref = c.with_reference ? ref_ : nullptr;
    if (c.with_reference) expect_srid_found("7");
    o().expect("CALL VYR.vyr_insert_raster(?,?,?,?,?,?,?,?,?,?,?,?)");
    o().on_connection(primary_);
    o().binds({"5", "<null>", "GISDB", "GIS", "IMAGES", "RASTER", "<now>", "DEFAULTS", "1", "0", "3",
               c.with_reference ? "7" : "<null>"});
    // The name is asked for even without a reference, then with SRID 0. No row answers that, and
    // with no name the registration is not called.
    o().expect(kSrsName);
    o().binds({c.with_reference ? "7" : "0"});
    o().column("1", SQL_VARCHAR, 128, 0, true);
    if (c.register_code) {
      o().row({"SRS_7"});
      expect_gse("ST_register_spatial_column (?,?,?,?,?,?)", {"GIS", "IMAGES", "RASTER", "SRS_7"}, c.register_code);
    }
    ASSERT_EQ(DB_sp_rastercolumn_def_insert(inst_, &column_), 0);
    EXPECT_EQ(inst_->common.xerr.code, 0) << "the registration's failure is not the insert's";
    if (c.with_reference) EXPECT_EQ(ref_->srid, 7);
    if (c.user_transaction) {
      EXPECT_EQ(o().transactions(), before) << "the client's transaction is the client's to end";
      ASSERT_EQ(DB_trans_user_commit(inst_), 0);
    } else {
      // The row is committed before the Spatial Extender's refusal rolls back what it began.
      const std::string p = std::to_string(primary_);
      // On connection 1 an accepted registration adds "commit 1;" to the log and a refused one
      // adds "commit 1;rollback 1;". The minus sign at the start of the code tells the two apart.
      EXPECT_EQ(o().transactions(), before + "commit " + p + ";" + (c.register_code && c.register_code[0] == '-' ? "rollback " + p + ";" : ""));
    }
  }

  // A row there already is the column registered already, rolled back and nothing else called.
  column_.coordref = nullptr;
  const std::string before = o().transactions();
  o().expect("CALL VYR.vyr_insert_raster(?,?,?,?,?,?,?,?,?,?,?,?)");
  o().binds({"5", "<null>", "GISDB", "GIS", "IMAGES", "RASTER", "<now>", "DEFAULTS", "1", "0", "3", "<null>"});
  // SQLCODE -803 is DB2's unique key violation. It is turned into the engine's own code, while the
  // DBMS code stays readable in the instance's error record.
  o().fail("23505", -803, "SQL0803N  One or more values in the INSERT statement are not valid.");
  EXPECT_EQ(DB_sp_rastercolumn_def_insert(inst_, &column_), QO_RASTER_COLUMN_REGISTERED);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -803);
  EXPECT_EQ(o().transactions(), before + "rollback " + std::to_string(primary_) + ";");
}

// The delete is given just an id, but the Spatial Extender unregisters by owner, table and column,
// so the names have to be read before the row is gone.
TEST_F(Db2RasterCatalogue, ADeleteReadsTheRowFirstAndUnregistersTheColumnAfterIt) {
  struct Case {
    const char* unregister_code;
    int result;
  };
  // Not registered (-1006) is gone already; another failure is the delete's.
  const Case cases[] = {{"0", 0}, {"-1006", 0}, {"-2", QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unregister_code);
    const std::string before = o().transactions();
    // Expected on each pass, including the one after a failed unregistration, because a delete
    // does not leave its row in the cache for the next.
    expect_by_id("5", nullptr);
    o().expect("CALL VYR.vyr_delete_raster(?)");
    o().binds({"5"});
    expect_gse("ST_unregister_spatial_column (?,?,?,?,?)", {"GIS", "IMAGES", "RASTER"}, c.unregister_code);
    EXPECT_EQ(DB_sp_rastercolumn_def_delete(inst_, 5), c.result);
    // Seven characters cover "commit " and leave out the connection number and what follows. With
    // -2 the call reports a failure although the row's deletion is already committed.
    EXPECT_EQ(o().transactions().substr(before.size(), 7), "commit ") << "the row goes before its registration";
  }
  // The cache let the row go: a column that is not there is read again and answers -226.
  expect_by_id("5", nullptr, false);
  EXPECT_EQ(DB_sp_rastercolumn_def_delete(inst_, 5), QO_NO_RASTER_COLUMN);
}

TEST_F(Db2RasterCatalogue, AnUpdateKeepsItsReferenceInStepAndARenameBindsTheIdFirst) {
  // Id, description, keyword, minimum id and mask. The SRID is not among them, which is why moving
  // a column to another reference takes a procedure of its own.
  const std::vector<std::string> update_binds = {"5", "<null>", "DEFAULTS", "1", "3"};
  // Without a reference only the row changes.
  o().expect("CALL VYR.vyr_update_raster(?,?,?,?,?)");
  o().binds(update_binds);
  ASSERT_EQ(DB_sp_rastercolumn_def_update(inst_, &column_), 0);

  // A reference another column or layer shares: the column moves to an SRID equal to the new one.
  column_.coordref = ref_;
  o().expect("CALL VYR.vyr_update_raster(?,?,?,?,?)");
  o().binds(update_binds);
  o().expect(kCount);
  o().binds({"5"});
  o().column("1", SQL_INTEGER, 10, 0, true);
  // A count of 2 means somebody besides this column uses the reference. Changing it in place would
  // alter theirs too, so the column is moved to SRID 9 instead.
  o().row({"2"});
  expect_srid_found("9");
  o().expect("CALL VYR.vyr_upd_ras_srid(?,?)");
  o().binds({"5", "9"});
  ASSERT_EQ(DB_sp_rastercolumn_def_update(inst_, &column_), 0);

  // Its own reference: changed in place, its coordinate system holding the definition already.
  o().expect("CALL VYR.vyr_update_raster(?,?,?,?,?)");
  o().binds(update_binds);
  o().expect(kCount);
  o().binds({"5"});
  o().column("1", SQL_INTEGER, 10, 0, true);
  // A count of 1 is the column itself, so its reference may be changed. The catalogue row is then
  // read for the SRID to work on, here 4326.
  o().row({"1"});
  expect_by_id("5", "4326");
  o().expect(
      "SELECT cr.coordsys_name, cr.organization, cr.organization_coordsys_id, cr.description, cr.definition FROM "
      "GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS sr, GISDB.DB2GSE.ST_COORDINATE_SYSTEMS cr WHERE sr.srs_id = ? AND "
      "sr.coordsys_name = cr.coordsys_name");
  o().binds({"4326"});
  for (const char* c : {"COORDSYS_NAME", "ORGANIZATION", "ORGANIZATION_COORDSYS_ID", "DESCRIPTION", "DEFINITION"})
    o().column(c, SQL_VARCHAR, 128, 0, true);
  // The last value equals ref_->description, so the coordinate system needs no new definition.
  o().row({"WGS84", nullptr, nullptr, nullptr, "UNKNOWN"});
  ASSERT_EQ(DB_sp_rastercolumn_def_update(inst_, &column_), 0);
  // The caller's reference takes the SRID the column already had.
  EXPECT_EQ(ref_->srid, 4326);

  // A failing procedure is the update's failure, rolled back.
  const std::string before = o().transactions();
  // Without the reference the update stops at its first procedure, so the rollback that follows
  // belongs to that failure alone.
  column_.coordref = nullptr;
  o().expect("CALL VYR.vyr_update_raster(?,?,?,?,?)");
  o().binds(update_binds);
  o().fail("75020", -438, "Raster column not found.");
  EXPECT_EQ(DB_sp_rastercolumn_def_update(inst_, &column_), QO_DB_IO_ERROR);
  EXPECT_EQ(o().transactions(), before + "rollback " + std::to_string(primary_) + ";");

  o().expect("CALL VYR.vyr_rename_raster(?,?)");
  o().binds({"5", "SCENES"});
  EXPECT_EQ(DB_sp_rastercolumn_def_rename(inst_, 5, u"SCENES"), 0);
  // A null name is answered without a statement; the script expects none for it.
  EXPECT_EQ(DB_sp_rastercolumn_def_rename(inst_, 5, nullptr), QO_INVALID_POINTER);
}

// The checks run from cheap to costly: the owner, then a table named like its column, and then the
// table's description from DB2. A column that is absent passes, and so does a nullable integer
// one.
TEST_F(Db2RasterCatalogue, TheBusinessTableIsCheckedAndItsNamesNormalised) {
  struct Case {
    const char16_t* table;
    const char16_t* owner;
    const char16_t* column;
    // The raster column among the table's columns: its SQL type and nullability; none: absent.
    int sql_type;
    bool nullable;
    // False where the answer comes from the names alone, before DB2 is asked about the table.
    bool described;
    int result;
  };
  // The owner may come as the table's qualifier or in its own field. Names are compared without
  // regard to case: "gis.raster" with the column "Raster" is a table named like its column.
  const Case cases[] = {
      {u"editor1.images", u"", u"raster", 0, false, false, QO_NOT_OWNER},
      {u"images", u"editor1", u"raster", 0, false, false, QO_NOT_OWNER},
      {u"gis.raster", u"", u"Raster", 0, false, false, QO_TABLE_NAMED_LIKE_COLUMN},
      {u"gis.images", u"gis", u"raster", 0, false, true, 0},
      {u"images", u"", u"raster", SQL_INTEGER, true, true, 0},
      {u"images", u"", u"raster", SQL_INTEGER, false, true, QO_COLUMN_NOT_NULLABLE},
      {u"images", u"", u"raster", SQL_VARCHAR, true, true, QO_INVALID_COLUMN_KIND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.table));
    QO_RASTERCOLUMN r{};
    vyr::core::wcopy(r.table_name, 160, c.table);
    vyr::core::wcopy(r.owner, 32, c.owner);
    vyr::core::wcopy(r.column_name, 32, c.column);
    if (c.described) {
      // No row is scripted: the column's type and nullability are taken from the select's
      // description, not from data.
      o().expect("SELECT * FROM GIS.IMAGES");
      o().column("OBJECTID", SQL_INTEGER, 10, 0, false);
      if (c.sql_type) o().column("RASTER", int16_t(c.sql_type), c.sql_type == SQL_VARCHAR ? 32 : 10, 0, c.nullable);
    }
    EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &r), c.result);
    if (c.result == 0) {
      EXPECT_EQ(vyr::core::wstr(r.owner), u"GIS");
      EXPECT_EQ(vyr::core::wstr(r.table_name), u"IMAGES") << "the table without its owner";
      EXPECT_EQ(vyr::core::wstr(r.column_name), u"RASTER");
      // A record without a database is the current one's, as a read by name looks for it.
      EXPECT_FALSE(vyr::core::wstr(inst_->database).empty());
      EXPECT_EQ(vyr::core::wstr(r.database_name), vyr::core::wstr(inst_->database));
    }
  }
  // A table DB2 does not hold answers the description's code.
  QO_RASTERCOLUMN r{};
  vyr::core::wcopy(r.table_name, 160, u"images");
  vyr::core::wcopy(r.column_name, 32, u"raster");
  o().expect("SELECT * FROM GIS.IMAGES");
  // The failure comes at prepare, and -204 gets the code for a missing table instead of the
  // general I/O error.
  o().fail_prepare("42S02", -204, "SQL0204N  \"GIS.IMAGES\" is an undefined name.");
  EXPECT_EQ(DB_rastercolumn_verify_table(inst_, &r), QO_TABLE_NOEXIST);
  EXPECT_EQ(DB_rastercolumn_verify_table(inst_, nullptr), QO_INVALID_POINTER);
}

TEST_F(Db2RasterCatalogue, ARowReadByIdIsCachedAndAMissingOneAnswersItsCode) {
  expect_by_id("5", "4326");
  column_.coordref = ref_;
  QO_RASTERCOLUMN r{};
  // The caller supplies the reference to be filled; a record that arrives with a null pointer
  // keeps it null.
  r.coordref = ref_;
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 5, &r), 0);
  EXPECT_EQ(vyr::core::wstr(r.table_name), u"IMAGES");
  // The connected user's own table gets the full mask, 2 + 4 + 8 + 16 = 30, without a privilege
  // statement being sent.
  EXPECT_EQ(r.permissions, 30);
  EXPECT_EQ(ref_->srid, 4326);
  // Asked again, nothing is sent; a caller without a reference gets none.
  QO_RASTERCOLUMN again{};
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 5, &again), 0);
  EXPECT_EQ(again.rastercolumn_id, 5);
  EXPECT_EQ(again.coordref, nullptr);

  expect_by_id("6", nullptr, false);
  EXPECT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 6, &r), QO_NO_RASTER_COLUMN);
  EXPECT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 6, nullptr), QO_INVALID_POINTER);
}

TEST_F(Db2RasterCatalogue, TheListingHoldsTheColumnsTheUserMaySelectInOneBlock) {
  const std::string sql = select_up_to_condition() + " ORDER BY rastercolumn_id";
  // The grantee condition appears twice in the statement with one marker each, so the user is
  // bound twice, after the schema and the table.
  const std::string in = "(GRANTEE IN ('PUBLIC','GIS') OR   GRANTEE IN   (SELECT rl.rolename   FROM SYSCAT.ROLEAUTH "
                         "rl   WHERE rl.GRANTEE = ?) )";
  const std::string permissions =
      "SELECT DELETEAUTH, INSERTAUTH, SELECTAUTH, UPDATEAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA = ? AND TABNAME = ? "
      "AND  " +
      in + " UNION SELECT 'Y','Y','Y','Y' FROM SYSCAT.DBAUTH WHERE " + in + " AND DBADMAUTH = 'Y'";
  o().expect(sql.c_str());
  o().on_connection(primary_);
  db2test::raster_column_columns(o());
  db2test::raster_column_row(o(), "3", "GIS", "IMAGES", "RASTER", "4326");
  db2test::raster_column_row(o(), "4", "EDITOR1", "PLANS", "RASTER", nullptr);
  db2test::raster_column_row(o(), "8", "GIS", "SCENES", "RASTER", nullptr);
  // One privilege read for three rows: columns 3 and 8 are on the user's own tables, so just
  // EDITOR1.PLANS is looked up. No grant row answers, and column 4 drops out of the list.
  o().expect(permissions.c_str());
  o().binds({"EDITOR1", "PLANS", "GIS", "GIS"});
  for (const char* col : {"DELETEAUTH", "INSERTAUTH", "SELECTAUTH", "UPDATEAUTH"}) o().column(col, SQL_CHAR, 1, 0, false);
  QO_RASTERCOLUMN* list = nullptr;
  // Starts at -1 so that the count checked below must have been written by the call.
  int32_t count = -1;
  ASSERT_EQ(DB_rastercolumn_get_info_list(inst_, &list, &count), 0);
  ASSERT_EQ(count, 2) << "another owner's table the user may not select is left out";
  EXPECT_EQ(list[0].rastercolumn_id, 3);
  EXPECT_EQ(list[1].rastercolumn_id, 8);
  // One block: the records, then their references, then the references' texts.
  auto* block = reinterpret_cast<unsigned char*>(list);
  ASSERT_NE(list[0].coordref, nullptr);
  // The block holds a reference slot for both listed records, though the second has no reference.
  // The texts therefore start after two records and two references, not after one.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(list[0].coordref), block + 2 * sizeof(QO_RASTERCOLUMN));
  EXPECT_EQ(reinterpret_cast<unsigned char*>(list[0].coordref->description), block + 2 * (sizeof(QO_RASTERCOLUMN) + sizeof(KxCoordRef)));
  EXPECT_EQ(list[0].coordref->srid, 4326);
  EXPECT_STREQ(list[0].coordref->description, "GEOGCS[\"GCS_WGS_1984\"]");
  EXPECT_EQ(list[1].coordref, nullptr) << "a column whose reference is gone";
  // One free releases the records, references and texts together; a listed reference must not be
  // freed by itself.
  std::free(list);

  // None left: no list and a count of 0.
  o().expect(sql.c_str());
  db2test::raster_column_columns(o());
  EXPECT_EQ(DB_rastercolumn_get_info_list(inst_, &list, &count), 0);
  EXPECT_EQ(count, 0);
  // list still held the freed block's address before this call, so the check also shows that an
  // empty listing overwrites the pointer.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(DB_rastercolumn_get_info_list(inst_, nullptr, &count), QO_INVALID_POINTER);
}

// The ids come back as an array the caller releases with free, in the order DB2 returned the rows.
TEST_F(Db2RasterCatalogue, TheColumnsOfABaseColumnsViewsAreItsIds) {
  const char* sql = "SELECT rastercolumn_id FROM GISDB.VYR.RASTER_COLUMNS WHERE base_rastercolumn_id = ?";
  o().expect(sql);
  o().binds({"5"});
  o().column("RASTERCOLUMN_ID", SQL_INTEGER, 10, 0, false);
  o().row({"6"});
  o().row({"9"});
  int32_t count = 0;
  int32_t* ids = nullptr;
  ASSERT_EQ(DB_view_rastercolumn_get_ids(inst_, 5, &count, &ids), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 6);
  EXPECT_EQ(ids[1], 9);
  std::free(ids);

  o().expect(sql);
  o().binds({"7"});
  o().column("RASTERCOLUMN_ID", SQL_INTEGER, 10, 0, false);
  // count and ids still hold the first call's values here; a base column without views must reset
  // them to 0 and null.
  ASSERT_EQ(DB_view_rastercolumn_get_ids(inst_, 7, &count, &ids), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
}

}  // namespace
