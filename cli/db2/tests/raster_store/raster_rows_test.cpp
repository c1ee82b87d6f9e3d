// Raster, band and auxiliary rows of a raster column's tables, and the tile ranges of a
// band's pyramid levels: each text and value DB2 is sent, the commits outside a user
// transaction and none inside one, a missing raster's record cleared, a raster deleted
// with its bands, and the rasters the triggers marked deleted.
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
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"

namespace {

using db2test::scripted_db2;

// DB2 CLI's type of a BLOB column.
constexpr int16_t kDb2Blob = -98;

// The order in which bands are read, which band_row must follow value by value. It differs from
// the INSERT's order: name comes last here, but right after mdate there.
constexpr const char* kBandColumns =
    "rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
    "band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name";

// Fixture for the rows of raster column 4. SetUp reads the column's catalogue row once, so the
// tests can script just their own statements, and fills band_ as the band that most of them write,
// delete or move.
class Db2RasterRows : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    before_ = vyr::db2::db_group_lookup_set(db2test::no_raster_groups);
    inst_->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 7; };
    // The raster column 4 of GIS.IMAGES, read once and then served from the cache.
    const std::string full = db2test::kRasterColumnSelect;
    // The shared catalogue SELECT with its WHERE replaced by a filter on the id, which keeps the
    // column list in step with raster_column_columns.
    o().expect((full.substr(0, full.find(" WHERE database_name")) + " WHERE rastercolumn_id = ?").c_str());
    o().binds({"4"});
    db2test::raster_column_columns(o());
    db2test::raster_column_row(o(), "4", "GIS", "IMAGES", "RASTER", nullptr);
    QO_RASTERCOLUMN column{};
    // Reading the column here puts it in the cache. Without this call, the first statement of a
    // test would be preceded by a catalogue read that its script does not expect.
    ASSERT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 4, &column), 0);
    // These values match band_row and the binds in the tests: 0x20000 is bound as 131072 and 0x10
    // as 16. Changing one of them means changing the expected texts too.
    band_.rasterband_id = 7;
    band_.sequence_nbr = 1;
    band_.raster_id = 3;
    band_.rastercolumn_id = 4;
    band_.band_flags = 0x20000;
    band_.band_types = 0x10;
    band_.band_width = band_.band_height = 1;
    band_.block_width = band_.block_height = 128;
    band_.eminx = 1, band_.eminy = 2, band_.emaxx = 3, band_.emaxy = 4;
  }
  void TearDown() override {
    vyr::db2::db_group_lookup_set(before_);
    Db2OpenTest::TearDown();
  }
  static vyr::odbc::ScriptedOdbc& o() { return scripted_db2(); }
  // One commit on the primary connection, written as primary_ends writes it, so a test can append
  // it to an earlier reading once for each commit it expects.
  std::string commits() const { return "commit " + std::to_string(primary_) + ";"; }
  // The primary connection's transaction ends so far (the autonomous one's reads end their own).
  std::string primary_ends() const { return db2test::connection_ends(o().transactions(), primary_); }
  void band_columns() { db2test::band_columns(o()); }
  // One value for each name in kBandColumns, in that order; the final null is a NULL name.
  void band_row(const char* id, const char* raster) {
    o().row({id, "1", raster, "131072", "1", "2", "3", "4", "1700000000", "1700000001", "1", "1", "128", "128", "0",
             "0", "16", nullptr});
  }
  // A 1 x 1 band with an extent keeps no blocks: its objects and its row go.
  void expect_band_rows_deleted(const char* id) {
    // The band's objects go before the band's own row. Callers rely on this order when they script
    // several bands in a row.
    o().expect("DELETE FROM GIS.VYR_AUX_4 WHERE rasterband_id = ?");
    o().binds({id});
    o().expect("DELETE FROM GIS.VYR_BND_4 WHERE rasterband_id = ?");
    o().binds({id});
  }
  QO_RASTERBAND band_{};
  vyr::db2::Db2GroupLookup before_ = nullptr;
};

// The insert runs twice, outside and then inside a user transaction; the reads that follow check a
// found row, a missing row and the highest ids.
TEST_F(Db2RasterRows, RasterRowsCommitOutsideAUserTransactionAndAMissingOneIsCleared) {
  for (bool user_transaction : {false, true}) {
    SCOPED_TRACE(user_transaction);
    if (user_transaction) ASSERT_EQ(DB_trans_user_start(inst_), 0);
    // The list of transaction ends keeps growing through the test, so each pass compares with what
    // was there before its own call.
    const std::string before = primary_ends();
    o().expect("INSERT INTO GIS.VYR_RAS_4 (raster_id, description) VALUES (?, ?)");
    o().on_connection(primary_);
    o().binds({"3", "<null>"});
    QO_RASTER raster{};
    raster.raster_id = 3;
    raster.rastercolumn_id = 4;
    ASSERT_EQ(DB_raster_def_insert(inst_, &raster), 0);
    // Outside a user transaction the insert adds one commit. Inside one it adds none, and the
    // commit is left to DB_trans_user_commit below.
    EXPECT_EQ(primary_ends(), user_transaction ? before : before + commits());
    if (user_transaction) ASSERT_EQ(DB_trans_user_commit(inst_), 0);
  }

  o().expect("SELECT raster_id, description FROM GIS.VYR_RAS_4 WHERE raster_id = ?");
  o().binds({"3"});
  o().column("RASTER_ID", SQL_INTEGER, 10, 0, false);
  o().column("DESCRIPTION", SQL_VARCHAR, 65, 0, true);
  o().row({"3", "scan"});
  QO_RASTER got{};
  ASSERT_EQ(DB_raster_get_info_by_id(inst_, nullptr, 4, 3, &got), 0);
  EXPECT_EQ(got.raster_id, 3);
  EXPECT_EQ(vyr::core::wstr(got.description), u"scan");

  // No row: the record holds nothing of the earlier read.
  o().expect("SELECT raster_id, description FROM GIS.VYR_RAS_4 WHERE raster_id = ?");
  // No row is scripted, and got still holds raster 3 and "scan" from the read above. Id and
  // description must be emptied, while the raster column's id is still 4.
  o().binds({"6"});
  o().column("RASTER_ID", SQL_INTEGER, 10, 0, false);
  o().column("DESCRIPTION", SQL_VARCHAR, 65, 0, true);
  EXPECT_EQ(DB_raster_get_info_by_id(inst_, nullptr, 4, 6, &got), QO_RASTER_ROW_NOEXIST);
  EXPECT_EQ(got.raster_id, 0);
  EXPECT_EQ(got.description[0], 0);
  EXPECT_EQ(got.rastercolumn_id, 4);

  struct Max {
    const char* sql;
    const char* value;  // null: NULL, an empty table
    int32_t expected;
  };
  const Max maxima[] = {{"SELECT MAX(raster_id) FROM GIS.VYR_RAS_4", "9", 9},
                        {"SELECT MAX(raster_id) FROM GIS.VYR_RAS_4", nullptr, 0},
                        {"SELECT MAX(rasterband_id) FROM GIS.VYR_BND_4", "12", 12}};
  for (const Max& m : maxima) {
    o().expect(m.sql);
    o().column("1", SQL_INTEGER, 10, 0, true);
    o().row({m.value});
    // Starts at -1, so the 0 expected for an empty table has to be written by the call.
    int32_t id = -1;
    // The SQL text picks the call: "band" occurs in MAX(rasterband_id) but nowhere in the raster
    // queries.
    ASSERT_EQ(std::string(m.sql).find("band") != std::string::npos ? DB_rasterband_get_max_id(inst_, 4, &id)
                                                                     : DB_raster_get_max_id(inst_, 4, &id),
              0);
    EXPECT_EQ(id, m.expected);
  }
}

// Follows one band through insert, update, read by id and listing. The insert and the read name
// their columns in different orders, so a value bound or fetched by the wrong position shows up.
TEST_F(Db2RasterRows, BandRowsAreWrittenReadAndListed) {
  o().expect(
      "INSERT INTO GIS.VYR_BND_4 (rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, "
      "cdate, mdate, name, band_width, band_height, band_types, block_width, block_height, block_origin_x, "
      "block_origin_y) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  // Both dates are bound as the current time, not taken from band_, where they are zero. The empty
  // name goes in as NULL.
  o().binds({"7", "1", "3", "131072", "1", "2", "3", "4", "<now>", "<now>", "<null>", "1", "1", "16", "128", "128",
             "0", "0"});
  std::string before = primary_ends();
  ASSERT_EQ(DB_rasterband_def_insert(inst_, &band_), 0);
  EXPECT_EQ(primary_ends(), before + commits());

  vyr::core::wcopy(band_.name, QO_RASTERBAND_NAME_LEN, u"red");
  o().expect(
      "UPDATE GIS.VYR_BND_4 SET sequence_nbr = ?, raster_id = ?, band_flags = ?, eminx = ?, eminy = ?, emaxx = ?, "
      "emaxy = ?, mdate = ?, name = ?, band_width = ?, band_height = ?, band_types = ?, block_width = ?, block_height "
      "= ?, block_origin_x = ?, block_origin_y = ? WHERE rasterband_id = ?");
  // The band's id comes last because it belongs to the WHERE clause. cdate is missing from the SET
  // list, so an update leaves the creation date as it was while mdate moves on.
  o().binds({"1", "3", "131072", "1", "2", "3", "4", "<now>", "red", "1", "1", "16", "128", "128", "0", "0", "7"});
  ASSERT_EQ(DB_rasterband_def_update(inst_, &band_), 0);

  o().expect((std::string("SELECT ") + kBandColumns + " FROM GIS.VYR_BND_4 WHERE rasterband_id = ?").c_str());
  o().binds({"7"});
  band_columns();
  band_row("7", "3");
  QO_RASTERBAND got{};
  ASSERT_EQ(DB_rasterband_get_info_by_id(inst_, 4, 7, &got), 0);
  EXPECT_EQ(got.rasterband_id, 7);
  EXPECT_EQ(got.band_flags, 0x20000);
  EXPECT_EQ(got.mdate, 1700000001);
  EXPECT_EQ(got.rastercolumn_id, 4);
  EXPECT_EQ(got.name[0], 0) << "a NULL name";

  // Every band of the column (raster id 0), in no stated order; one raster's in id order.
  struct List {
    int32_t raster;
    const char* suffix;
    std::vector<const char*> ids;
  };
  // Raster 0 drops the filter and binds nothing. Raster 3 adds the filter and the order, and here
  // has no bands, so an empty result must return 0 with a count of 0 and not an error.
  const List lists[] = {{0, "", {"7", "8", "9"}}, {3, " WHERE raster_id = ? ORDER BY rasterband_id", {}}};
  for (const List& l : lists) {
    SCOPED_TRACE(l.raster);
    o().expect((std::string("SELECT ") + kBandColumns + " FROM GIS.VYR_BND_4" + l.suffix).c_str());
    if (l.raster) o().binds({std::to_string(l.raster)});
    band_columns();
    for (const char* id : l.ids) band_row(id, "3");
    QO_RASTERBAND* bands = nullptr;
    int32_t count = -1;
    ASSERT_EQ(DB_rasterband_get_info_list(inst_, 4, l.raster, &bands, &count), 0);
    ASSERT_EQ(count, int32_t(l.ids.size()));
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(bands[i].rasterband_id, std::atoi(l.ids[size_t(i)]));
    // The list belongs to the caller and is released with std::free, which also accepts the null
    // pointer an empty list may leave.
    std::free(bands);
  }
  EXPECT_EQ(DB_rasterband_get_info_list(inst_, 4, 3, nullptr, nullptr), QO_INVALID_POINTER);
}

// With flag 1 the call commits once, after the bands and the raster are gone. With flag 0 it
// commits nothing, even though no user transaction is open, so the caller has to end the
// transaction.
TEST_F(Db2RasterRows, ARasterGoesWithItsBandsAndOnlyItsFlagCommits) {
  for (int32_t flag : {0, 1}) {
    SCOPED_TRACE(flag);
    o().expect((std::string("SELECT ") + kBandColumns + " FROM GIS.VYR_BND_4 WHERE raster_id = ? ORDER BY "
                                                        "rasterband_id")
                   .c_str());
    o().binds({"3"});
    band_columns();
    band_row("7", "3");
    band_row("8", "3");
    // For each band the objects go first and then the band row, band 7 before band 8, and the
    // raster's row goes last of all.
    expect_band_rows_deleted("7");
    expect_band_rows_deleted("8");
    o().expect("DELETE FROM GIS.VYR_RAS_4 WHERE raster_id = ?");
    o().binds({"3"});
    const std::string before = primary_ends();
    ASSERT_EQ(DB_raster_def_delete(inst_, 4, 3, flag), 0);
    EXPECT_EQ(primary_ends(), flag ? before + commits() : before)
        << "the bands go with the raster, in the caller's transaction when it keeps it";
  }

  // A band deleted on its own commits outside a user transaction.
  expect_band_rows_deleted("7");
  // Taken again because the loop above has added ends of its own.
  const std::string before = primary_ends();
  ASSERT_EQ(DB_rasterband_def_delete(inst_, &band_), 0);
  EXPECT_EQ(primary_ends(), before + commits());

  // The orphan scan deletes each raster the triggers marked; a failing deletion is the scan's.
  QO_RASTERCOLUMN column{};
  // No statement is scripted for this lookup: it is answered from the cache that SetUp filled.
  ASSERT_EQ(DB_rastercolumn_get_info_by_id(inst_, nullptr, 4, &column), 0);
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    o().expect("SELECT raster_id FROM GIS.VYR_RAS_4 WHERE raster_flags is NOT NULL");
    o().column("RASTER_ID", SQL_INTEGER, 10, 0, false);
    o().row({"5"});
    o().expect((std::string("SELECT ") + kBandColumns + " FROM GIS.VYR_BND_4 WHERE raster_id = ? ORDER BY "
                                                        "rasterband_id")
                   .c_str());
    o().binds({"5"});
    // The columns are described but no row follows, so raster 5 has no bands and its own DELETE
    // comes next.
    band_columns();
    o().expect("DELETE FROM GIS.VYR_RAS_4 WHERE raster_id = ?");
    o().binds({"5"});
    // The failure belongs to the raster's DELETE, the last statement scripted; the scan that found
    // raster 5 has already succeeded, yet its caller must get the error.
    if (fails) o().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
    EXPECT_EQ(DB_rastercolumn_delete_orphans(inst_, &column), fails ? QO_DB_IO_ERROR : 0);
  }
}

// Save and restore share one UPDATE that flips the sign of the band id. Saving binds 7 and sets
// the tiles aside under -7; restoring binds -7 and brings them back to 7. Deleting the set-aside
// levels binds -7 too.
TEST_F(Db2RasterRows, PyramidLevelsRunInRangesOutsideAUserTransactionAndWholeInsideOne) {
  const char* negate =
      "UPDATE GIS.VYR_BLK_4 SET rasterband_id = -rasterband_id WHERE rasterband_id = ? AND rrd_factor = ? AND "
      "row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?";
  const char* remove =
      "DELETE FROM GIS.VYR_BLK_4 WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND "
      "col_nbr >= ? AND col_nbr <= ?";
  // First column, first row, last column, last row: columns 0-99 and rows 0-199. The binds put the
  // rows before the columns.
  const QO_TILE_WINDOW window{0, 0, 99, 199};
  struct Case {
    const char* name;
    const char* sql;
    bool user_transaction;
    const char* band;  // as bound: negated for the set-aside tiles
    std::vector<std::vector<std::string>> runs;
  };
  // Each run is level, first and last row, first and last column. Level 1 uses the window as
  // given, cut into ranges of 82 rows by 100 columns, or 8200 tiles: rows 0-81, 82-163 and the
  // remaining 164-199. Level 2 halves the bounds, 199 to 99 and 99 to 49, and its 5000 tiles fit
  // in one range.
  const std::vector<std::vector<std::string>> ranges = {
      {"1", "0", "81", "0", "99"}, {"1", "82", "163", "0", "99"}, {"1", "164", "199", "0", "99"}, {"2", "0", "99", "0", "49"}};
  // Inside a user transaction no commit could come between ranges, so each level runs as a single
  // statement over all its rows.
  const std::vector<std::vector<std::string>> whole = {{"1", "0", "199", "0", "99"}, {"2", "0", "99", "0", "49"}};
  const Case cases[] = {
      {"save", negate, false, "7", ranges},
      {"save inside a user transaction", negate, true, "7", whole},
      {"restore", negate, false, "-7", ranges},
      {"delete the set-aside levels", remove, false, "-7", ranges},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.user_transaction) ASSERT_EQ(DB_trans_user_start(inst_), 0);
    const std::string before = primary_ends();
    o().expect(c.sql);
    // Grows by one commit for each range outside a user transaction, four in all for levels 1 and
    // 2; inside one it stays as it was.
    std::string expected = before;
    for (const auto& run : c.runs) {
      std::vector<std::string> binds = {c.band};
      binds.insert(binds.end(), run.begin(), run.end());
      o().binds(binds);
      if (!c.user_transaction) expected += commits();
    }
    const std::string name = c.name;
    // The case's name picks the call: names that start with "save" save, "restore" restores, and
    // any other name deletes. Renaming a case can therefore change what it tests.
    const int rc = name.rfind("save", 0) == 0 ? DB_rasterband_save_pyramid(inst_, &band_, &window, 1, 2)
                   : name == "restore"        ? DB_rasterband_restore_pyramid(inst_, &band_, &window, 1, 2)
                                              : DB_rasterband_delete_pyramid(inst_, &band_, &window, 1, 2, 0);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(primary_ends(), expected);
    if (c.user_transaction) ASSERT_EQ(DB_trans_user_commit(inst_), 0);
  }
  // Levels 3..2: nothing runs.
  EXPECT_EQ(DB_rasterband_save_pyramid(inst_, &band_, &window, 3, 2), 0);

  // Level-0 tiles come back: the live ones shadowed by a set-aside copy go first.
  const QO_TILE_WINDOW tiles{2, 3, 4, 5};
  // The self-join finds the live tiles of band 7 that have a copy under -7 at the same level, row
  // and column. They must go before the sign is flipped, or a restored tile would meet the live
  // one at the same position.
  o().expect(
      "DELETE FROM GIS.VYR_BLK_4 WHERE (rasterband_id, rrd_factor, row_nbr, col_nbr) IN (SELECT a.rasterband_id, "
      "a.rrd_factor, a.row_nbr, a.col_nbr FROM GIS.VYR_BLK_4 a, GIS.VYR_BLK_4 b WHERE a.rasterband_id = ? AND "
      "a.rrd_factor = ? AND a.row_nbr >= ? AND a.row_nbr <= ? AND a.col_nbr >= ? AND a.col_nbr <= ? AND "
      "a.rasterband_id = -b.rasterband_id AND a.rrd_factor = b.rrd_factor AND a.row_nbr = b.row_nbr AND a.col_nbr = "
      "b.col_nbr)");
  o().binds({"7", "0", "3", "5", "2", "4"});
  o().expect(negate);
  o().binds({"-7", "0", "3", "5", "2", "4"});
  ASSERT_EQ(DB_rasterband_restore_tiles(inst_, &band_, &tiles), 0);
  o().expect(remove);
  // Deleting tiles works on the live band, so 7 is bound and not -7.
  o().binds({"7", "0", "3", "5", "2", "4"});
  ASSERT_EQ(DB_rasterband_delete_tiles(inst_, &band_, &tiles), 0);
}

// The call first looks for a row of this band and type, then inserts or updates according to what
// it finds. The last argument is 1 in both passes.
TEST_F(Db2RasterRows, ABandsObjectIsWrittenOnceAndRewrittenAfter) {
  const std::string object(40000, 'x');
  struct Case {
    bool present;
    const char* sql;
    std::vector<std::string> binds;
  };
  // The two statements bind in different orders: the INSERT takes the object last, the UPDATE
  // takes it first, with the band and the type moved to the WHERE clause.
  const Case cases[] = {
      {false, "INSERT INTO GIS.VYR_AUX_4 (rasterband_id, type, object) VALUES (?,?,?)", {"7", "4", object}},
      {true, "UPDATE GIS.VYR_AUX_4 SET object = ? WHERE rasterband_id = ? AND type = ?", {object, "7", "4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present);
    o().expect("SELECT rasterband_id FROM GIS.VYR_AUX_4 WHERE rasterband_id = ? AND type = ?");
    o().binds({"7", "4"});
    o().column("RASTERBAND_ID", SQL_INTEGER, 10, 0, false);
    // This one row is what decides the statement: without it the INSERT must follow, with it the
    // UPDATE.
    if (c.present) o().row({"7"});
    o().expect(c.sql);
    o().binds(c.binds);
    ASSERT_EQ(DB_rasterband_set_serialized_object(inst_, 4, 0, 7, 4,
                                                  reinterpret_cast<const unsigned char*>(object.data()),
                                                  int32_t(object.size()), 1),
              0);
  }

}

// A stored object read whole in the pieces its length asks for: a kind whose first buffer
// holds it, one longer than its first buffer (the driver's "01004"), one not stored.
TEST_F(Db2RasterRows, ABandsObjectIsReadWithItsOwnLength) {
  struct Case {
    int32_t type;
    size_t stored;  // 0: no row
  };
  // Type 6 stores 8 bytes and type 4 stores 40000, which takes more than one read. Type 3 has no
  // row, which is a successful read with a null pointer and length 0.
  const Case cases[] = {{6, 8}, {4, 40000}, {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::string object(c.stored, 'o');
    // Letters cycling from a to z make a piece joined at the wrong place visible, which a single
    // repeated letter would hide. A shift by a multiple of 26 would still go unseen.
    for (size_t i = 0; i < object.size(); ++i) object[i] = char('a' + i % 26);
    o().expect("SELECT object FROM GIS.VYR_AUX_4 WHERE rasterband_id = ? AND type = ?");
    o().on_connection(primary_);
    o().binds({"7", std::to_string(c.type)});
    o().column("OBJECT", kDb2Blob, 1048576, 0, false);
    if (c.stored) o().row({object.c_str()});
    unsigned char* data = nullptr;
    // Starts at -1, so the 0 expected when nothing is stored has to come from the call.
    int32_t length = -1;
    ASSERT_EQ(DB_rasterband_get_serialized_object(inst_, 4, 0, 7, c.type, &data, &length), 0);
    ASSERT_EQ(length, int32_t(c.stored)) << "the object's own length, not a buffer's";
    if (c.stored) EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)), object);
    else EXPECT_EQ(data, nullptr);
    // The buffer is the caller's to free; for the object that is not stored it is null, which
    // std::free ignores.
    std::free(data);
  }
  // Both outputs are required: null pointers are refused, and no statement is scripted for this
  // call.
  EXPECT_EQ(DB_rasterband_get_serialized_object(inst_, 4, 0, 7, 4, nullptr, nullptr), QO_INVALID_POINTER);
}

}  // namespace
