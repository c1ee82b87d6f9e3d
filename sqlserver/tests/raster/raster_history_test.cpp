// Unreferenced rasters among a log file's ids (its data table with or without the data
// id's condition, each found raster deleted with its commit flag) and the history copies
// of archived rows' raster data: their statements in order, the first copy's and a later
// one's parameters, and nothing copied for ST_Raster storage.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../stream/stream_fixture.h"
#include "raster/mss_raster_store.h"
#include "stream/mss_st_raster_value.h"
#include "raster_script.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::bound_values;
using msstest::Scripted;
using namespace rastertest;

using MssRasterHistory = RasterScripted;

// Read of one raster's bands, expected before the raster's delete and bound to the same raster id.
constexpr const char* kBandList =
    "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
    "band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
    "[gisdb].[EDITOR1].[VYR_bnd_7] WHERE raster_id = ? ORDER BY rasterband_id";

// Every pass scripts three statements: the read of unreferenced ids, the band read of the id found
// and its delete. The passes share one instance and one driver, so counts and bound values pile up
// from pass to pass.
TEST_F(MssRasterHistory, UnreferencedRastersOfALogFile) {
  open_ready();
  QO_RASTERCOLUMN column = raster_column(1);
  // The scripted statements name the side tables under EDITOR1, so the column record gets the same
  // owner.
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"EDITOR1");
  const DB_REGINFO reg = raster_registration(4, u"parcels");
  // A raster counts as unreferenced only if neither the business table nor the adds table a4
  // (registration 4) holds its id. Testing the business table alone would delete rasters that only
  // versioned edits use. The leading parenthesis closes the IN subquery on the log's data table.
  const std::string tail =
      " ) AND NOT EXISTS (SELECT [image] FROM [gisdb].[EDITOR1].[parcels] WHERE [gisdb].[EDITOR1].[parcels].[image] = "
      "[gisdb].[EDITOR1].[VYR_ras_7].raster_id) AND   NOT EXISTS   (SELECT [image] FROM [gisdb].[EDITOR1].[a4] WHERE "
      "[gisdb].[EDITOR1].[a4].[image] = [gisdb].[EDITOR1].[VYR_ras_7].raster_id)";
  // The last two cases name the same table, so only the condition tells them apart. Without it, a
  // pool table would also yield the ids of other log files kept there.
  struct Case {
    int32_t flags, pool;
    std::string data;  // the data table and its condition
  } cases[] = {
      {0, 0, "gisdb.editor1.VYR_logfile_data  WHERE logfile_data_id = 41"},  // the user's shared data table
      {0x10, 3, "gisdb.EDITOR1.VYR_logpool_3  WHERE logfile_data_id = 41"},   // a pool table
      {0x10, 0, "gisdb.EDITOR1.VYR_logpool_3 "},  // a stand-alone table of its own: all its ids
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const DB_LOGFILE_INFO log = msstest::parcels_log(c.flags, c.pool);
    odbc_.expect(("SELECT raster_id FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id IN (SELECT vyr_row_id FROM " +
                  c.data + tail)
                     .c_str());
    odbc_.column("raster_id", SQL_INTEGER, 10, 0, false);
    odbc_.row({"11"});
    odbc_.expect(kBandList);
    odbc_.binds({"11"});
    // A column but no row: raster 11 has no bands, so no band, block or auxiliary statement is
    // scripted between this read and the delete.
    odbc_.column("rasterband_id", SQL_INTEGER, 10, 0, false);
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id = ?");
    odbc_.binds({"11"});
    // The driver's commit count runs on across passes, so the test compares it with its value just
    // before the call.
    const int commits = odbc_.counts().commits;
    ASSERT_EQ(vyr::sqlserver::db_rastercolumn_delete_orphan_rasters_by_log(inst_, &reg, &column, &log, 1), 0);
    EXPECT_EQ(bound_values(odbc_).back(), "1=11;");
    EXPECT_GT(odbc_.counts().commits, commits);
  }
  // ST_Raster storage leaves nothing apart
  QO_RASTERCOLUMN st = raster_column(3);
  // The log record is built the same way as in the passes above, so the column's storage is what
  // makes the difference. No statement is scripted for this call.
  const DB_LOGFILE_INFO log = msstest::parcels_log(0, 3);
  EXPECT_EQ(vyr::sqlserver::db_rastercolumn_delete_orphan_rasters_by_log(inst_, &reg, &st, &log, 1), 0);
}

// The raster columns of the business table (7) and of its history table (8, kind 1 or 3),
// each read by its folded names.
void expect_history_columns(vyr::odbc::ScriptedOdbc& odbc, const char* history_mask = "65536",
                            const char* business_mask = "65536") {
  // Both reads have the same text and differ only in the table name bound, so their order matters:
  // business table first, then history. A mask of 65536 stands for binary storage, 196608 for
  // ST_Raster.
  const std::string by_name = select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?";
  expect_rastercolumn_rows(odbc, by_name, {rastercolumn_row("7", "EDITOR1", false, business_mask)});
  odbc.binds({"GISDB", "EDITOR1", "PARCELS"});
  std::vector<const char*> h = rastercolumn_row("8", "EDITOR1", false, history_mask);
  // Element 4 of a catalogue row is the table name; the rest of the row stays as the helper built
  // it, with id 8.
  h[4] = "parcels_h";
  expect_rastercolumn_rows(odbc, by_name, {h});
  odbc.binds({"GISDB", "EDITOR1", "PARCELS_H"});
}

// The archiving read's parameters: lineage and state three times.
const std::vector<std::string> kCreateRead = {"12", "34", "12", "34", "12", "34"};
// A later run's: each lineage's three ids, last to first.
const std::vector<std::string> kUpdateRead = {"3", "2", "1", "6", "5", "4"};

// One operation object makes both the first copy and a later one, and the two column reads are
// scripted again for the second run.
TEST_F(MssRasterHistory, HistoryCopiesOfArchivedRasters) {
  open_ready();
  const DB_REGINFO business = raster_registration(4, u"parcels"), history = raster_registration(5, u"parcels_h");
  vyr::sqlserver::RasterColumnOperation op(inst_, nullptr);
  expect_history_columns(odbc_);
  const std::string rows = "[gisdb].[EDITOR1].[parcels] v WHERE v.x IN (?, ?, ?, ?, ?, ?)";
  const std::string in_rows = "(SELECT [image] FROM " + rows + ")";
  // Auxiliary and block rows are keyed by band id, so the rasters of the archived rows are first
  // turned into bands through the business band table. None of the first run's selects reads a
  // history table, so no copy depends on an earlier one.
  const std::string bands = "(SELECT  rasterband_id FROM [gisdb].[EDITOR1].[VYR_bnd_7] WHERE raster_id IN " + in_rows + ")";
  for (const std::string& sql :
       {"INSERT INTO [gisdb].[EDITOR1].[VYR_ras_8] SELECT * FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id IN " +
            in_rows,
        "INSERT INTO [gisdb].[EDITOR1].[VYR_bnd_8] SELECT * FROM [gisdb].[EDITOR1].[VYR_bnd_7] WHERE raster_id IN " +
            in_rows,
        "INSERT INTO [gisdb].[EDITOR1].[VYR_aux_8] SELECT * FROM [gisdb].[EDITOR1].[VYR_aux_7] WHERE rasterband_id IN " +
            bands,
        "INSERT INTO [gisdb].[EDITOR1].[VYR_blk_8] SELECT * FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE rasterband_id IN " +
            bands}) {
    odbc_.expect(sql.c_str());
    // The row condition occurs once in each of the four statements, so each binds the same six
    // values.
    odbc_.binds(kCreateRead);
  }
  DB_STATE_SELECT select{};
  select.lineage_name = 12;
  select.state_id = 34;
  // Bound values pile up from the opening on, so this count marks where the run starts. The check
  // below skips two more lines, the column reads, whose parameters are names.
  const size_t before = bound_values(odbc_).size();
  ASSERT_EQ(op.createHistory(business, history, msstest::W(rows), select), 0);
  std::vector<std::string> lines = bound_values(odbc_);
  ASSERT_EQ(lines.size(), before + 6) << "two column reads, four copies";
  for (size_t i = before + 2; i < lines.size(); ++i) EXPECT_EQ(lines[i], "1=12;2=34;3=12;4=34;5=12;6=34;");

  // a later run copies what the history lacks, the band rows last
  expect_history_columns(odbc_);
  // createHistory is given the text that follows FROM, while updateHistory is given the clause
  // with FROM included.
  const std::string from = "FROM [gisdb].[EDITOR1].[parcels] v WHERE v.x IN (?, ?, ?, ?, ?, ?)";
  const std::string later = "(SELECT [image] " + from + ")";
  // The exclusion goes by raster, not by band: a raster with even one row in the history's band
  // table is left out whole.
  const std::string new_bands = "(SELECT rasterband_id FROM [gisdb].[EDITOR1].[VYR_bnd_7] WHERE raster_id IN " + later +
                                " AND raster_id NOT IN (SELECT raster_id FROM [gisdb].[EDITOR1].[VYR_bnd_8]))";
  // The auxiliary and block copies find new rasters by their absence from VYR_bnd_8. If the band
  // rows went first, a new raster would already be listed there and its tiles would be skipped, so
  // the band copy must stay last.
  for (const std::string& sql :
       {"INSERT INTO [gisdb].[EDITOR1].[VYR_ras_8] SELECT * FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id IN " +
            later + " AND raster_id NOT IN (SELECT raster_id FROM [gisdb].[EDITOR1].[VYR_ras_8])",
        "INSERT INTO [gisdb].[EDITOR1].[VYR_aux_8] SELECT * FROM [gisdb].[EDITOR1].[VYR_aux_7] WHERE rasterband_id IN " +
            new_bands,
        "INSERT INTO [gisdb].[EDITOR1].[VYR_blk_8] SELECT * FROM [gisdb].[EDITOR1].[VYR_blk_7] WHERE rasterband_id IN " +
            new_bands,
        "INSERT INTO [gisdb].[EDITOR1].[VYR_bnd_8] SELECT * FROM [gisdb].[EDITOR1].[VYR_bnd_7] WHERE raster_id IN " +
            later + " AND raster_id NOT IN (SELECT raster_id FROM [gisdb].[EDITOR1].[VYR_bnd_8])"}) {
    odbc_.expect(sql.c_str());
    odbc_.binds(kUpdateRead);
  }
  // Six different ids make a swap show, whether between the two lineages or within one.
  const int64_t first[3] = {1, 2, 3}, second[3] = {4, 5, 6};
  ASSERT_EQ(op.updateHistory(business, history, msstest::W(from), first, second), 0);
  lines = bound_values(odbc_);
  EXPECT_EQ(lines.back(), "1=3;2=2;3=1;4=6;5=5;6=4;") << "each lineage last to first";
}

// Both columns of ST_Raster storage: the archived rows' values name the bands (a NULL
// value none), whose objects and tiles are copied; the raster and band rows are in the
// values and go with the rows. A later run leaves out bands the history has already.
TEST_F(MssRasterHistory, StRasterCopiesTheObjectsAndTilesOfTheBandsTheValuesName) {
  open_ready();
  const DB_REGINFO business = raster_registration(4, u"parcels"), history = raster_registration(5, u"parcels_h");
  vyr::sqlserver::RasterColumnOperation op(inst_, nullptr);
  // Builds a column value with the library's own writer. Sequence numbers follow the position in
  // the list, so {41, 40} makes band 41 the first band and 40 the second.
  auto value_of = [](int32_t raster, std::vector<int32_t> band_ids) {
    std::vector<QO_RASTERBAND> bands(band_ids.size());
    for (size_t i = 0; i < bands.size(); ++i) {
      bands[i].rasterband_id = band_ids[i];
      bands[i].sequence_nbr = int32_t(i + 1);
      bands[i].raster_id = raster;
      bands[i].rastercolumn_id = 7;
    }
    std::vector<uint8_t> v;
    EXPECT_EQ(vyr::sqlserver::db_st_raster_write_value(bands.data(), int32_t(bands.size()), false, &v), 0);
    return std::string(v.begin(), v.end());
  };
  // The three rows give bands 41 and 40, then 42 and 41, then none. The copies must name them as
  // (40,41,42): sorted, with the shared band 41 listed once.
  auto answer_values = [&](const std::string& sql, const std::vector<std::string>& read) {
    odbc_.expect(sql.c_str());
    odbc_.binds(read);
    odbc_.column("image", SQL_VARBINARY, 0, 0, true);
    odbc_.row_bytes({value_of(12, {41, 40})});
    odbc_.row_bytes({value_of(13, {42, 41})});
    odbc_.row({nullptr});
  };
  // The two runs pass different row texts, without and with FROM, yet expect the same read. The
  // percent sign in the tail is a placeholder for the side table's kind.
  struct Run {
    const char* why;
    bool later;
    std::string rows, select, tail;
  } runs[] = {
      {"the first copy", false, "[gisdb].[EDITOR1].[parcels] v WHERE v.x IN (?, ?, ?, ?, ?, ?)",
       "SELECT [image] FROM [gisdb].[EDITOR1].[parcels] v WHERE v.x IN (?, ?, ?, ?, ?, ?)", ""},
      {"a later copy", true, "FROM [gisdb].[EDITOR1].[parcels] v WHERE v.x IN (?, ?, ?, ?, ?, ?)",
       "SELECT [image] FROM [gisdb].[EDITOR1].[parcels] v WHERE v.x IN (?, ?, ?, ?, ?, ?)",
       " AND rasterband_id NOT IN (SELECT rasterband_id FROM [gisdb].[EDITOR1].[VYR_%_8])"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.why);
    expect_history_columns(odbc_, "196608", "196608");
    answer_values(r.select, r.later ? kUpdateRead : kCreateRead);
    // Each history table is checked against its own band ids, so neither copy affects what the
    // other selects.
    for (const char* t : {"aux", "blk"}) {
      std::string tail = r.tail;
      // The first copy has an empty tail; without this guard find would return npos and replace
      // would throw.
      if (!tail.empty()) tail.replace(tail.find('%'), 1, t);
      odbc_.expect((std::string("INSERT INTO [gisdb].[EDITOR1].[VYR_") + t + "_8] SELECT * FROM [gisdb].[EDITOR1].[VYR_" +
                    t + "_7] WHERE rasterband_id IN (40,41,42)" + tail)
                       .c_str());
    }
    // Marks the end of the statements already sent, so the searches below see this run's text
    // only.
    const size_t sent = odbc_.statements().size();
    if (r.later) {
      const int64_t first[3] = {1, 2, 3}, second[3] = {4, 5, 6};
      ASSERT_EQ(op.updateHistory(business, history, msstest::W(r.rows), first, second), 0);
    } else {
      DB_STATE_SELECT select{};
      select.lineage_name = 12;
      select.state_id = 34;
      ASSERT_EQ(op.createHistory(business, history, msstest::W(r.rows), select), 0);
    }
    const std::vector<std::string> lines = bound_values(odbc_);
    // The copies carry the band ids as literals and bind nothing, so the last bound line is still
    // that of the read of the values.
    EXPECT_EQ(lines.back(), r.later ? "1=3;2=2;3=1;4=6;5=5;6=4;" : "1=12;2=34;3=12;4=34;5=12;6=34;")
        << "the rows' read takes the archiving read's parameters";
    const std::string statements = odbc_.statements().substr(sent);
    EXPECT_EQ(statements.find("VYR_ras_"), std::string::npos) << "ST_Raster storage has no raster rows";
    EXPECT_EQ(statements.find("VYR_bnd_"), std::string::npos) << "nor band rows";
    EXPECT_EQ(odbc_.faults(), "");
  }
}

TEST_F(MssRasterHistory, NoCopiesForStRasterStorageAndAMissingColumnIsItsCode) {
  open_ready();
  const DB_REGINFO business = raster_registration(4, u"parcels"), history = raster_registration(5, u"parcels_h");
  vyr::sqlserver::RasterColumnOperation op(inst_, nullptr);
  // Only the history column has the ST_Raster mask here; the business column stays binary. After
  // the two column reads no copy is scripted, and the call must still return 0.
  expect_history_columns(odbc_, "196608");
  DB_STATE_SELECT select{};
  EXPECT_EQ(op.createHistory(business, history, u"[gisdb].[EDITOR1].[parcels]", select), 0);
  // the history table without a raster column (a fresh instance: no cache)
  close();
  odbc_.reset();
  open_ready();
  // The first operation object was built on the instance closed above, so the new instance needs
  // its own.
  vyr::sqlserver::RasterColumnOperation again(inst_, nullptr);
  const std::string by_name = select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?";
  expect_rastercolumn_rows(odbc_, by_name, {rastercolumn_row("7")});
  odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
  // The business column is found and the history read returns no row, so the error code comes from
  // the history table's missing column.
  expect_rastercolumn_rows(odbc_, by_name, {});
  odbc_.binds({"GISDB", "EDITOR1", "PARCELS_H"});
  const int64_t v[3] = {0, 0, 0};
  EXPECT_EQ(again.updateHistory(business, history, u"FROM [gisdb].[EDITOR1].[parcels]", v, v), QO_NO_RASTER_COLUMN);
  EXPECT_NE(log_text().find("RasterColumnOperation::updateHistory() error -226"), std::string::npos);
}

}  // namespace
