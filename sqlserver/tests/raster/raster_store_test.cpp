// Raster data over the scripted driver: band rows written with every field bound in the
// statement's order and read back, rasters and their ids, rasters deleted with their
// bands' tiles level by level, pyramid tile ranges (halved per level, committed in
// chunks outside a user transaction), auxiliary objects, and orphans.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "raster_script.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::bound_values;
using msstest::N;
using msstest::Scripted;
using namespace rastertest;

using MssRasterStore = RasterScripted;

// Runs the raster storage calls against a driver that plays a script instead of reaching a
// database. A test opens an instance, queues the SQL text it expects with the bound values, result
// columns and rows, and then makes the call that should consume them. Checks follow on the return
// code, the filled record, the log of bound values and the number of commits. Script order
// matters: where a call looks up the raster column, its definition is queued first, and later
// calls on the same open instance do without it. Helpers supply a band's result rows, a band
// record to write and the tile statements several calls share.
constexpr const char* kBandSelect =
    "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
    "band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
    "[gisdb].[EDITOR1].[VYR_bnd_7]";


// Queues a band SELECT and describes its 18 result columns in the order of kBandSelect, so a row
// needs 18 values in that order. An empty `rows` still describes the columns, which scripts a
// query that finds nothing. The values bound to the statement are left to the caller, who queues
// them straight afterwards.
void expect_band_rows(vyr::odbc::ScriptedOdbc& odbc, const std::string& sql,
                      const std::vector<std::vector<const char*>>& rows) {
  odbc.expect(sql.c_str());
  const char* ints1[] = {"rasterband_id", "sequence_nbr", "raster_id", "band_flags"};
  for (const char* c : ints1) odbc.column(c, SQL_INTEGER, 10, 0, false);
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy"}) odbc.column(c, SQL_DOUBLE, 15, 0, false);
  for (const char* c : {"cdate", "mdate", "band_width", "band_height", "block_width", "block_height"})
    odbc.column(c, SQL_INTEGER, 10, 0, false);
  odbc.column("block_origin_x", SQL_DOUBLE, 15, 0, false);
  odbc.column("block_origin_y", SQL_DOUBLE, 15, 0, false);
  odbc.column("band_types", SQL_INTEGER, 10, 0, false);
  // The one nullable column: a null pointer as a row's last value scripts a NULL name.
  odbc.column("name", SQL_WVARCHAR, 64, 0, true);
  for (const auto& r : rows) odbc.row(r);
}

// A band row: id, sequence, raster, flags, then width, height, block width and height.
std::vector<const char*> band_row(const char* id, const char* seq, const char* flags, const char* width,
                                  const char* height, const char* block, const char* name) {
  // Raster id, extent, dates, origin and band types are fixed; `block` serves as both block width
  // and block height. The row holds bare pointers, so strings passed in must outlive the queuing
  // of the row.
  return {id, seq, "5", flags, "0", "0", "100", "100", "1700000000", "1700000100", width, height, block, block,
          "0.5", "-0.5", "65537", name};
}

// The band the write and tile tests share: band 3 of raster 5 in raster column 7. Its name stays
// zeroed, which the insert is expected to bind as NULL, and the four extent values differ so that
// a swapped bind shows.
QO_RASTERBAND band_record() {
  QO_RASTERBAND b{};
  b.rasterband_id = 3;
  b.sequence_nbr = 2;
  b.raster_id = 5;
  b.rastercolumn_id = 7;
  b.band_flags = 0x30000;  // pyramid up to level 3
  b.band_types = 65537;
  b.band_width = 1000, b.band_height = 600;
  b.block_width = b.block_height = 128;
  b.block_origin_x = 0.5, b.block_origin_y = -0.5;
  b.eminx = 1, b.eminy = 2, b.emaxx = 3, b.emaxy = 4;
  return b;
}

// A bound line without its two dates (positions `a` and `b`), which are the clock's.
std::string without_dates(const std::string& line, int a, int b) {
  // Works on a line such as "8=4;9=1700000000;11=red;", which with 9 and 10 becomes "8=4;11=red;".
  // Every item, the last one included, must end in a semicolon, because the scan moves on from the
  // semicolon it finds.
  std::string out;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(';', at);
    std::string item = line.substr(at, end - at);
    // atoi stops at the equals sign, so this is the item's position and not its value.
    const int n = std::atoi(item.c_str());
    if (n != a && n != b) out += item + ";";
    at = end + 1;
  }
  return out;
}

TEST_F(MssRasterStore, BandRowsWrittenInOrderAndReadBack) {
  open_ready();
  // Queued once for the whole test: the later calls on column 7 script no second lookup, so they
  // must work from the definition already read.
  expect_column_7(odbc_);
  odbc_.expect(
      "INSERT INTO [gisdb].[EDITOR1].[VYR_bnd_7] (rasterband_id,sequence_nbr,raster_id,    band_flags,eminx,eminy,"
      "emaxx,emaxy,cdate,mdate,name,    band_width,band_height,band_types,block_width,    block_height,"
      "block_origin_x,block_origin_y)     VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  // the machine's time as both dates
  std::string now = std::to_string(now_early_in_a_second());
  // One value per marker, 18 in all. The flags 0x30000 appear in decimal as 196608 and the empty
  // name as NULL. `now` is taken before the call, so the insert has to run within the same second
  // for both dates to match.
  odbc_.binds({"3", "2", "5", "196608", "1", "2", "3", "4", now, now, "<null>", "1000", "600", "65537", "128", "128",
               "0.5", "-0.5"});
  QO_RASTERBAND b = band_record();
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_rasterband_def_insert(inst_, &b), 0);
  EXPECT_EQ(odbc_.counts().commits, commits) << "a new band commits with the row it is made for";
  odbc_.expect(
      "UPDATE [gisdb].[EDITOR1].[VYR_bnd_7] SET sequence_nbr = ?,raster_id = ?,       band_flags = ?,eminx = ?, "
      "eminy = ?, emaxx = ?,      emaxy = ?, mdate = ?, name = ?,band_width = ?, band_height = ?,      band_types = "
      "?, block_width = ?,block_height = ?, block_origin_x = ?,      block_origin_y = ? WHERE rasterband_id = ?");
  now = std::to_string(now_early_in_a_second());
  // The update binds 17 values: the creation date is not among the columns set, and the band id
  // moves from first place to last, where the WHERE clause takes it.
  odbc_.binds({"2", "5", "196608", "1", "2", "3", "4", now, "red", "1000", "600", "65537", "128", "128", "0.5", "-0.5",
               "3"});
  vyr::core::wcopy(b.name, QO_RASTERBAND_NAME_LEN, u"red");
  ASSERT_EQ(DB_rasterband_def_update(inst_, &b), 0);
  // An execution with bound values adds one line to this log, so the last two lines are the insert
  // and the update.
  const std::vector<std::string> lines = bound_values(odbc_);
  ASSERT_GE(lines.size(), 3u);
  const std::string insert = lines[lines.size() - 2], update = lines.back();
  EXPECT_EQ(without_dates(insert, 9, 10),
            "1=3;2=2;3=5;4=196608;5=1;6=2;7=3;8=4;11=<null>;12=1000;13=600;14=65537;15=128;16=128;17=0.5;18=-0.5;")
      << insert;
  // Compares the ten digits after position 9 with those after position 10. The semicolon in the
  // search text anchors it at the start of an item, and the offsets 3 and 4 are the lengths of
  // ";9=" and ";10=".
  EXPECT_EQ(insert.substr(insert.find(";9=") + 3, 10), insert.substr(insert.find(";10=") + 4, 10))
      << "one time for both dates";
  // The update binds a single date, so its position 8 is passed twice.
  EXPECT_EQ(without_dates(update, 8, 8),
            "1=2;2=5;3=196608;4=1;5=2;6=3;7=4;9=red;10=1000;11=600;12=65537;13=128;14=128;15=0.5;16=-0.5;17=3;")
      << update;

  // by id: a row fills the record, no row leaves it zeroed
  expect_band_rows(odbc_, std::string(kBandSelect) + " WHERE rasterband_id = ?",
                   {band_row("3", "2", "196608", "1000", "600", "128", nullptr)});
  odbc_.binds({"3"});
  QO_RASTERBAND got{};
  ASSERT_EQ(DB_rasterband_get_info_by_id(inst_, 7, 3, &got), 0);
  EXPECT_EQ(got.rasterband_id, 3);
  EXPECT_EQ(got.sequence_nbr, 2);
  EXPECT_EQ(got.raster_id, 5);
  EXPECT_EQ(got.band_flags, 196608);
  EXPECT_EQ(got.emaxx, 100);
  EXPECT_EQ(got.cdate, 1700000000);
  EXPECT_EQ(got.mdate, 1700000100);
  EXPECT_EQ(got.band_width, 1000);
  EXPECT_EQ(got.block_height, 128);
  EXPECT_EQ(got.block_origin_y, -0.5);
  EXPECT_EQ(got.band_types, 65537);
  EXPECT_EQ(N(got.name), "") << "NULL name";
  // The SELECT returns no raster column id; the 7 can come only from the call's argument.
  EXPECT_EQ(got.rastercolumn_id, 7);
  expect_band_rows(odbc_, std::string(kBandSelect) + " WHERE rasterband_id = ?", {});
  odbc_.binds({"4"});
  // A stale id is planted first, so that the zero checked below proves the record was cleared and
  // not merely left alone.
  got.rasterband_id = 99;
  ASSERT_EQ(DB_rasterband_get_info_by_id(inst_, 7, 4, &got), 0);
  EXPECT_EQ(got.rasterband_id, 0) << "no such band: zeroed";

  // the list of a raster, then of the whole column (more rows than the first array holds)
  expect_band_rows(odbc_, std::string(kBandSelect) + " WHERE raster_id = ? ORDER BY rasterband_id",
                   {band_row("3", "1", "0", "10", "10", "8", "red"), band_row("4", "2", "0", "10", "10", "8", "nir")});
  odbc_.binds({"5"});
  QO_RASTERBAND* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_rasterband_get_info_list(inst_, 7, 5, &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[1].rasterband_id, 4);
  EXPECT_EQ(N(list[1].name), "nir");
  EXPECT_EQ(list[1].rastercolumn_id, 7);
  // The list is handed over to the caller, who releases it with free.
  std::free(list);
  std::vector<std::vector<const char*>> many;
  std::vector<std::string> ids;
  // All ids are stored before any pointer to them is taken. Filling both vectors in one loop would
  // let a growing `ids` move its short strings and leave earlier rows pointing at released memory.
  for (int i = 0; i < 23; ++i) ids.push_back(std::to_string(i + 1));
  for (const std::string& id : ids) many.push_back(band_row(id.c_str(), "1", "0", "10", "10", "8", "b"));
  expect_band_rows(odbc_, std::string(kBandSelect) + " ORDER BY rasterband_id", many);
  // Raster id 0 stands for the whole column here: the statement has no WHERE clause and nothing is
  // bound.
  ASSERT_EQ(DB_rasterband_get_info_list(inst_, 7, 0, &list, &count), 0);
  ASSERT_EQ(count, 23);
  EXPECT_EQ(list[22].rasterband_id, 23);
  std::free(list);
  expect_band_rows(odbc_, std::string(kBandSelect) + " WHERE raster_id = ? ORDER BY rasterband_id", {});
  odbc_.binds({"9"});
  ASSERT_EQ(DB_rasterband_get_info_list(inst_, 7, 9, &list, &count), 0);
  // No rows is success with a count of 0. `list` still holds the address freed above, so the null
  // check below shows that the call overwrites it.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(DB_rasterband_get_info_list(inst_, 7, 9, nullptr, &count), QO_INVALID_POINTER);

  // a duplicate band row: the DBMS error as the statement layer maps it, with its line
  odbc_.expect(
      "INSERT INTO [gisdb].[EDITOR1].[VYR_bnd_7] (rasterband_id,sequence_nbr,raster_id,    band_flags,eminx,eminy,"
      "emaxx,emaxy,cdate,mdate,name,    band_width,band_height,band_types,block_width,    block_height,"
      "block_origin_x,block_origin_y)     VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  now = std::to_string(now_early_in_a_second());
  // The same record as in the first insert, but by now its name is "red", so position 11 is no
  // longer NULL.
  odbc_.binds({"3", "2", "5", "196608", "1", "2", "3", "4", now, now, "red", "1000", "600", "65537", "128", "128",
               "0.5", "-0.5"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'bnd_pk'.");
  EXPECT_NE(DB_rasterband_def_insert(inst_, &b), 0);
  EXPECT_NE(log_text().find("DB_rasterband_def_insert() error"), std::string::npos);
}

// Covers the raster row's insert and lookup, then the highest raster and band ids for two kinds of
// storage. The id cases need a fresh instance per storage mask, while the first half runs on a
// single one.
TEST_F(MssRasterStore, RasterRowsAndHighestIds) {
  open_ready();
  expect_column_7(odbc_);
  odbc_.expect("INSERT INTO [gisdb].[EDITOR1].[VYR_ras_7] (raster_id, description)            VALUES (?,?)");
  odbc_.binds({"5", "<null>"});
  QO_RASTER raster{};
  raster.raster_id = 5;
  raster.rastercolumn_id = 7;
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_raster_def_insert(inst_, &raster), 0);
  EXPECT_EQ(bound_values(odbc_).back(), "1=5;2=<null>;");
  EXPECT_EQ(odbc_.counts().commits, commits) << "the raster row waits for its caller's commit";

  const char* read = "SELECT raster_id, description FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id = ?";
  odbc_.expect(read);
  odbc_.binds({"5"});
  odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc_.row({"5", "scan of 1998"});
  QO_RASTER got{};
  ASSERT_EQ(DB_raster_get_info_by_id(inst_, nullptr, 7, 5, &got), 0);
  EXPECT_EQ(got.raster_id, 5);
  EXPECT_EQ(got.rastercolumn_id, 7);
  EXPECT_EQ(N(got.description), "scan of 1998");
  odbc_.expect(read);
  odbc_.binds({"6"});
  odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("description", SQL_WVARCHAR, 64, 0, true);
  // A missing raster is reported with a code of its own, unlike a missing band, which returns 0
  // and a zeroed record.
  EXPECT_EQ(DB_raster_get_info_by_id(inst_, nullptr, 7, 6, &got), QO_RASTER_ROW_NOEXIST);
  EXPECT_EQ(DB_raster_get_info_by_id(inst_, nullptr, 7, 6, nullptr), QO_INVALID_POINTER);

  struct Case {
    const char* mask;
    const char* raster_sql;  // null: no statement
    // Null where the storage has no band table: the call must then answer 0 without sending a
    // statement.
    const char* band_sql;
  } cases[] = {
      {"65536", "SELECT MAX(raster_id) FROM [gisdb].[EDITOR1].[VYR_ras_7]",
       "SELECT MAX(rasterband_id) FROM [gisdb].[EDITOR1].[VYR_bnd_7]"},
      // ST_Raster storage: the id is the value's, the bands have no table
      {"196608", "SELECT MAX([image].raster_id) FROM [gisdb].[EDITOR1].[parcels]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // The column definition is read once per open instance, so the next mask would go unnoticed
    // without closing and reopening. The old script is dropped in between, before the new instance
    // queues its own.
    DB_instance_close(inst_);
    inst_ = nullptr;
    odbc_.reset();
    open_ready();
    expect_column_7(odbc_, c.mask);
    odbc_.expect(c.raster_sql);
    odbc_.row({"41"});
    // Starts at -1 so that an answer left unwritten cannot pass for a result.
    int32_t max_id = -1;
    ASSERT_EQ(DB_raster_get_max_id(inst_, 7, &max_id), 0);
    EXPECT_EQ(max_id, 41);
    if (c.band_sql) {
      odbc_.expect(c.band_sql);
      // MAX over an empty table returns one row holding NULL, not zero rows, and the call turns
      // that NULL into 0.
      odbc_.row({nullptr});
    }
    max_id = -1;
    ASSERT_EQ(DB_rasterband_get_max_id(inst_, 7, &max_id), 0);
    EXPECT_EQ(max_id, 0) << "an empty table, or no band table";
  }
  // an unknown column is answered with its code, never raised
  expect_rastercolumn_rows(odbc_, select_from() + "   WHERE rastercolumn_id = ? ", {});
  odbc_.binds({"8"});
  int32_t max_id = 0;
  EXPECT_EQ(DB_rasterband_get_max_id(inst_, 8, &max_id), QO_NO_RASTER_COLUMN);
  EXPECT_NE(log_text().find("DB_rasterband_get_max_id() error -226"), std::string::npos);
}

// Sets tiles aside by negating their band id. Negation undoes itself, so the same statement brings
// them back: bound with 3 it hides band 3's tiles, bound with -3 it returns them to id 3.
const char* kSaveSql =
    "UPDATE [gisdb].[EDITOR1].[VYR_blk_7] SET rasterband_id = -rasterband_id WHERE rasterband_id = ?    AND "
    "rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ?    AND col_nbr <= ?";
// Takes the same six markers in the same order as kSaveSql: band id, level, first and last row,
// first and last column. The sign of the bound id decides between live tiles and those set aside.
const char* kDeleteSql =
    "DELETE FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE rasterband_id = ? AND rrd_factor = ?   AND row_nbr >= ? AND "
    "row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?";

// Checks which ranges reach the driver and when they are committed, first inside a user
// transaction and then outside one. The two halves share an instance, so the transaction must be
// closed before the chunked deletes are tried.
TEST_F(MssRasterStore, PyramidRangesHalveTheWindowAndCommitInChunks) {
  open_ready();
  expect_column_7(odbc_);
  QO_RASTERBAND b = band_record();
  // inside a user transaction: one execution a level, nothing committed
  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  odbc_.expect(kSaveSql);
  // levels 1 to 3, the window halved at each
  odbc_.binds({"3", "1", "0", "7", "0", "7"});
  odbc_.binds({"3", "2", "0", "3", "0", "3"});
  odbc_.binds({"3", "3", "0", "1", "0", "1"});
  // The window belongs to the first level asked for, not to level 0. Starting at level 1, the last
  // row and column 7 are bound unchanged, then 7 / 2 gives 3 at level 2 and 3 / 2 gives 1 at level
  // 3.
  const QO_TILE_WINDOW w8{0, 0, 7, 7};
  int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_rasterband_save_pyramid(inst_, &b, &w8, 1, 3), 0);
  std::vector<std::string> lines = bound_values(odbc_);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "1=3;2=1;3=0;4=7;5=0;6=7;");
  EXPECT_EQ(lines[lines.size() - 2], "1=3;2=2;3=0;4=3;5=0;6=3;");
  EXPECT_EQ(lines[lines.size() - 1], "1=3;2=3;3=0;4=1;5=0;6=1;");
  EXPECT_EQ(odbc_.counts().commits, commits);
  // set-aside tiles back, and deleted: the negated band id
  odbc_.expect(kSaveSql);
  // Level 2 is the first level asked for in this call, so it gets the full 0 to 7, where the save
  // above had already halved it to 0 to 3.
  odbc_.binds({"-3", "2", "0", "7", "0", "7"});
  ASSERT_EQ(DB_rasterband_restore_pyramid(inst_, &b, &w8, 2, 2), 0);
  EXPECT_EQ(bound_values(odbc_).back(), "1=-3;2=2;3=0;4=7;5=0;6=7;");
  odbc_.expect(kDeleteSql);
  odbc_.binds({"-3", "1", "0", "7", "0", "7"});
  // With 0 as the last argument the delete is aimed at the tiles set aside, hence band 3 is bound
  // as -3.
  ASSERT_EQ(DB_rasterband_delete_pyramid(inst_, &b, &w8, 1, 1, 0), 0);
  EXPECT_EQ(bound_values(odbc_).back(), "1=-3;2=1;3=0;4=7;5=0;6=7;");
  // an empty level range does nothing
  ASSERT_EQ(DB_rasterband_delete_pyramid(inst_, &b, &w8, 3, 2, 1), 0);
  // Ends the transaction, without which the deletes below would not be split and committed by
  // chunk.
  ASSERT_EQ(DB_trans_user_commit(inst_), 0);

  // outside one: rows in chunks that end at the row passing 8,192 tiles, each committed
  odbc_.expect(kDeleteSql);
  // A row of this window has 100 tiles. 81 rows make 8,100, still within 8,192, and the 82nd takes
  // the count to 8,200, so chunks end at rows 81 and 163. The last one holds the remaining 36
  // rows.
  const std::vector<std::vector<std::string>> chunks = {{"3", "0", "0", "81", "0", "99"},
                                                        {"3", "0", "82", "163", "0", "99"},
                                                        {"3", "0", "164", "199", "0", "99"}};
  for (const auto& chunk : chunks) odbc_.binds(chunk);
  // The window lists first column, first row, last column, last row, whereas the statements bind
  // rows before columns: 99 and 199 here become columns 0 to 99 and rows 0 to 199.
  const QO_TILE_WINDOW wide{0, 0, 99, 199};
  const size_t before = bound_values(odbc_).size();
  commits = odbc_.counts().commits;
  ASSERT_EQ(DB_rasterband_delete_tiles(inst_, &b, &wide), 0);
  lines = bound_values(odbc_);
  ASSERT_EQ(lines.size(), before + 3);
  EXPECT_EQ(lines[before], "1=3;2=0;3=0;4=81;5=0;6=99;");
  EXPECT_EQ(lines[before + 1], "1=3;2=0;3=82;4=163;5=0;6=99;");
  EXPECT_EQ(lines[before + 2], "1=3;2=0;3=164;4=199;5=0;6=99;");
  EXPECT_EQ(odbc_.counts().commits, commits + 3);

  // restore: set-aside tiles replace live ones, then the rest come back
  odbc_.expect(
      "DELETE FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE EXISTS (SELECT * FROM [gisdb].[EDITOR1].[VYR_blk_7] a WHERE "
      "a.rasterband_id = ? AND a.rrd_factor = ? AND a.row_nbr >= ? AND a.row_nbr <= ? AND a.col_nbr >= ? AND "
      "a.col_nbr <= ? AND a.rasterband_id = -[gisdb].[EDITOR1].[VYR_blk_7].rasterband_id AND a.rrd_factor = "
      "[gisdb].[EDITOR1].[VYR_blk_7].rrd_factor AND a.row_nbr = [gisdb].[EDITOR1].[VYR_blk_7].row_nbr AND a.col_nbr "
      "= [gisdb].[EDITOR1].[VYR_blk_7].col_nbr)");
  odbc_.binds({"3", "0", "0", "7", "0", "7"});
  // The sign flip has to come after the DELETE. A position present under both 3 and -3 would
  // otherwise end up twice under 3.
  odbc_.expect(kSaveSql);
  odbc_.binds({"-3", "0", "0", "7", "0", "7"});
  ASSERT_EQ(DB_rasterband_restore_tiles(inst_, &b, &w8), 0);
  lines = bound_values(odbc_);
  EXPECT_EQ(lines[lines.size() - 2], "1=3;2=0;3=0;4=7;5=0;6=7;");
  EXPECT_EQ(lines.back(), "1=-3;2=0;3=0;4=7;5=0;6=7;");

  // a window bound beyond 32 bits is refused before any statement
  const QO_TILE_WINDOW huge{0, 0, int64_t(1) << 40, 1};
  EXPECT_EQ(DB_rasterband_delete_tiles(inst_, &b, &huge), QO_INVALID_PARAM_VALUE);
  // a failing chunk stops the range with its code
  odbc_.expect(kDeleteSql);
  odbc_.binds(chunks[0]);
  odbc_.binds(chunks[1]);
  // The second execution of the prepared statement fails. The third chunk has no values queued,
  // since the range must not go on to it.
  odbc_.fail_execution(2, "40001", 1205, "deadlock victim");
  EXPECT_NE(DB_rasterband_delete_tiles(inst_, &b, &wide), 0);
  EXPECT_NE(log_text().find("DB_rasterband_delete_tiles() error"), std::string::npos);
}

// Checks the splitting rule by itself, without a driver. Bounds are inclusive, and a run closes
// with the row that takes it above 8,192 tiles, so a run may exceed that figure. In the last case
// row 0 holds exactly 8,192 and does not close the run; row 1 joins it, for 16,384 tiles in one
// run.
TEST(MssRasterTileRuns, RowRunsOfAWindow) {
  struct Case {
    int32_t r0, r1, c0, c1;
    std::vector<std::pair<int32_t, int32_t>> runs;
  } cases[] = {
      {0, 199, 0, 99, {{0, 81}, {82, 163}, {164, 199}}},
      {0, 7, 0, 7, {{0, 7}}},
      {5, 4, 0, 7, {}},   // no rows
      {0, 3, 9, 8, {}},   // no columns
      {0, 0, 0, 9000, {{0, 0}}},  // one row above the limit is a run of its own
      {0, 1, 0, 8191, {{0, 1}}},  // 8,192 tiles: not above the limit
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const auto& r : vyr::common::db_tile_row_runs(c.r0, c.r1, c.c0, c.c1)) got.push_back({r.first_row, r.last_row});
    EXPECT_EQ(got, c.runs) << c.r0 << ".." << c.r1 << " x " << c.c0 << ".." << c.c1;
  }
}

// The script fixes the order of the whole delete: the band list is read first, then for each band
// its tiles, auxiliary objects and row go, and the raster's own row goes last.
TEST_F(MssRasterStore, RasterDeleteTakesEachBandsTilesAuxiliaryObjectsAndRow) {
  open_ready();
  expect_column_7(odbc_);
  // id 0 or below would name every band of the column
  EXPECT_EQ(DB_raster_def_delete(inst_, 7, 0, 1), QO_INVALID_PARAM_VALUE);
  // a single pixel with an extent has no tiles; a 512 x 300 band of 256-pixel blocks with
  // a pyramid up to level 1 has level-0 blocks 0..1 x 0..1 and level-1 block 0
  expect_band_rows(odbc_, std::string(kBandSelect) + " WHERE raster_id = ? ORDER BY rasterband_id",
                   {band_row("3", "1", "0", "1", "1", "1", nullptr), band_row("4", "2", "65536", "512", "300", "256", nullptr)});
  // Band 4's flags, 65536, are 1 shifted left by 16, the same layout that makes 0x30000 level 3.
  // Its blocks are 512 / 256 = 2 across and 300 / 256 rounded up to 2 down; level 1 halves the
  // last index 1 to 0.
  odbc_.binds({"5"});
  // Queues the two deletes that finish a band, auxiliary objects before the band row. Tile deletes
  // must be queued before this is called; band 3 has none.
  const auto expect_band_gone = [&](const char* band) {
    for (const char* t : {"aux", "bnd"}) {
      odbc_.expect(("DELETE FROM [gisdb].[EDITOR1].[VYR_" + std::string(t) + "_7] WHERE rasterband_id = ?").c_str());
      odbc_.binds({band});
    }
  };
  expect_band_gone("3");
  odbc_.expect(kDeleteSql);
  odbc_.binds({"4", "0", "0", "1", "0", "1"});
  odbc_.expect(kDeleteSql);
  odbc_.binds({"4", "1", "0", "0", "0", "0"});
  expect_band_gone("4");
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id = ?");
  odbc_.binds({"5"});
  const size_t before = bound_values(odbc_).size();
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_raster_def_delete(inst_, 7, 5, 1), 0);
  const std::vector<std::string> lines = bound_values(odbc_);
  // One line per statement in the order sent: the list, two for band 3, two tile levels and two
  // more for band 4, then the raster row.
  const std::vector<std::string> expected = {"1=5;",  // the band list
                                             "1=3;", "1=3;", "1=4;2=0;3=0;4=1;5=0;6=1;", "1=4;2=1;3=0;4=0;5=0;6=0;",
                                             "1=4;",  "1=4;", "1=5;"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + long(before), lines.end()), expected);
  EXPECT_GE(odbc_.counts().commits, commits + 1);
}

// Storing an object starts with a probe for its band and type. No row leads to an INSERT, a row
// leads to an UPDATE.
TEST_F(MssRasterStore, AuxiliaryObjectsInsertedReplacedAndReadWhole) {
  open_ready();
  expect_column_7(odbc_);
  const char* probe = "SELECT rasterband_id FROM [gisdb].[EDITOR1].[VYR_aux_7] WHERE rasterband_id = ? AND type = ?";
  const char* insert = "INSERT INTO [gisdb].[EDITOR1].[VYR_aux_7] (rasterband_id, type, object) VALUES (?, ?, ?)";
  // Large enough to exercise a long value. The multiplier 7 shares no factor with 256, so the fill
  // below runs through every byte value before it repeats.
  std::string object(20000, '\0');
  // every byte value but the log's line end
  for (size_t i = 0; i < object.size(); ++i) object[i] = char(i * 7 + 1) == '\n' ? '\0' : char(i * 7 + 1);
  odbc_.expect(probe);
  odbc_.binds({"3", "4"});
  odbc_.column("rasterband_id", SQL_INTEGER, 10, 0, false);
  odbc_.expect(insert);
  odbc_.binds({"3", "4", object});
  const auto* bytes = reinterpret_cast<const unsigned char*>(object.data());
  ASSERT_EQ(DB_rasterband_set_serialized_object(inst_, 7, 0, 3, 4, bytes, int32_t(object.size()), 1), 0);
  EXPECT_EQ(bound_values(odbc_).back(), "1=3;2=4;3=" + object + ";");
  // present: replaced
  odbc_.expect(probe);
  odbc_.binds({"3", "4"});
  odbc_.column("rasterband_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  odbc_.expect("UPDATE [gisdb].[EDITOR1].[VYR_aux_7] SET object = ? WHERE rasterband_id = ? AND type = ?");
  // The UPDATE binds the object first and its keys after it, the reverse of the INSERT. The length
  // argument of 5 limits what is stored, although the buffer holds 20,000 bytes.
  odbc_.binds({object.substr(0, 5), "3", "4"});
  ASSERT_EQ(DB_rasterband_set_serialized_object(inst_, 7, 0, 3, 4, bytes, 5, 0), 0);
  EXPECT_EQ(bound_values(odbc_).back(), "1=" + object.substr(0, 5) + ";2=3;3=4;");
  // another connection inserted it first
  odbc_.expect(probe);
  odbc_.binds({"3", "6"});
  odbc_.column("rasterband_id", SQL_INTEGER, 10, 0, false);
  odbc_.expect(insert);
  odbc_.binds({"3", "6", object.substr(0, 8)});
  // The probe found nothing, yet the key is taken by the time the INSERT runs. That duplicate-key
  // error is turned into the code for an existing object instead of a general database error.
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'aux_pk'.");
  EXPECT_EQ(DB_rasterband_set_serialized_object(inst_, 7, 0, 3, 6, bytes, 8, 1), QO_RASTER_AUX_EXISTS);
  EXPECT_NE(log_text().find("DB_rasterband_set_serialized_object() error -232"), std::string::npos);

  // read: the whole object in whatever pieces it comes; none of the type gives length 0
  const char* read = "SELECT object FROM [gisdb].[EDITOR1].[VYR_aux_7] WHERE rasterband_id = ? AND type = ?";
  odbc_.expect(read);
  odbc_.binds({"3", "4"});
  odbc_.column("object", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.row_bytes({object});
  unsigned char* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(DB_rasterband_get_serialized_object(inst_, 7, 0, 3, 4, &data, &length), 0);
  ASSERT_EQ(length, int32_t(object.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)), object);
  std::free(data);
  odbc_.expect(read);
  odbc_.binds({"3", "9"});
  odbc_.column("object", SQL_LONGVARBINARY, 0, 0, true);
  ASSERT_EQ(DB_rasterband_get_serialized_object(inst_, 7, 0, 3, 9, &data, &length), 0);
  EXPECT_EQ(length, 0);
  // `data` still held the address freed above, so null here shows that the call resets it when
  // there is no object.
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(DB_rasterband_get_serialized_object(inst_, 7, 0, 3, 9, nullptr, &length), QO_INVALID_POINTER);
}

TEST_F(MssRasterStore, OrphansMarkedByTheTriggersAreDeletedEachCommitted) {
  open_ready();
  // The column record is passed in directly, so no lookup of it is scripted. Its owner has to be
  // filled in, because the table names are built with it.
  QO_RASTERCOLUMN column = raster_column(1);
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"EDITOR1");
  // ST_Raster storage keeps nothing apart: no statement
  QO_RASTERCOLUMN st = raster_column(3);
  EXPECT_EQ(DB_rastercolumn_delete_orphans(inst_, &st), 0);
  odbc_.expect("SELECT raster_id FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_flags is NOT NULL");
  odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"11"});
  odbc_.row({"12"});
  // Neither raster has band rows, so its delete comes down to reading an empty band list and
  // removing the raster row, two bound lines per raster.
  for (const char* id : {"11", "12"}) {
    expect_band_rows(odbc_, std::string(kBandSelect) + " WHERE raster_id = ? ORDER BY rasterband_id", {});
    odbc_.binds({id});
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id = ?");
    odbc_.binds({id});
  }
  const size_t before = bound_values(odbc_).size();
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_rastercolumn_delete_orphans(inst_, &column), 0);
  const std::vector<std::string> lines = bound_values(odbc_);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + long(before), lines.end()),
            (std::vector<std::string>{"1=11;", "1=11;", "1=12;", "1=12;"}));
  EXPECT_GE(odbc_.counts().commits, commits + 2) << "each raster committed";
  // the first failing raster stops the loop
  odbc_.expect("SELECT raster_id FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_flags is NOT NULL");
  odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"11"});
  // Raster 12 is returned by the query but has no statements queued: after the failure on 11 the
  // loop must not reach it.
  odbc_.row({"12"});
  expect_band_rows(odbc_, std::string(kBandSelect) + " WHERE raster_id = ? ORDER BY rasterband_id", {});
  odbc_.binds({"11"});
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id = ?");
  odbc_.binds({"11"});
  odbc_.fail("40001", 1205, "deadlock victim");
  EXPECT_NE(DB_rastercolumn_delete_orphans(inst_, &column), 0);
  EXPECT_NE(log_text().find("DB_rastercolumn_delete_orphan_rasters error"), std::string::npos);
}

}  // namespace
