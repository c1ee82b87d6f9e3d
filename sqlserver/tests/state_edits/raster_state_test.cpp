// Edits in a version's state of a table with a raster column, through the scripted
// driver: a removed adds row takes its raster along only when no other row refers to
// it, after the row is gone; a copied row keeps its source row's raster unless the
// update gives another; a row changed in place leaves a raster others refer to alone.
// A failing unit leaves the state's rows and rasters as they were.
#include <string>
#include <vector>

#include "../raster/raster_script.h"
#include "state_fixture.h"
#include "stream/mss_st_raster_value.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"

namespace raster_state {

using msstest::column;
using msstest::registration;

// The business table with its raster column: OBJECTID, NAME, image.
int32_t raster_column_cache(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[3] = {};
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"image"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_NSTRING, DB_CT_RASTER};
  const int32_t sizes[] = {4, 20, 4};
  for (int i = 0; i < 3; ++i) {
    std::copy_n(names[i], std::char_traits<char16_t>::length(names[i]) + 1, cols[i].column_name);
    cols[i].vyr_type = types[i];
    cols[i].column_size = sizes[i];
  }
  *out = cols;
  *count = 3;
  return 0;
}

constexpr const char* kUseTest =
    "SELECT [OBJECTID], 0 as VYR_STATE_ID FROM [gisdb].[EDITOR1].[PARCELS] WHERE [image] = ? UNION ALL SELECT "
    "[OBJECTID], VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [image] = ?";
constexpr const char* kDeletesInsert =
    "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";
constexpr const char* kBandList =
    "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
    "band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
    "[gisdb].[EDITOR1].[VYR_bnd_7] WHERE raster_id = ? ORDER BY rasterband_id";
constexpr const char* kRasterRowDelete = "DELETE FROM [gisdb].[EDITOR1].[VYR_ras_7] WHERE raster_id = ?";
constexpr const char* kSavepoint = "IF @@TRANCOUNT > 0 SAVE TRANSACTION vyr_state_row";
constexpr const char* kSavepointRollback = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION vyr_state_row";
constexpr const char* kInPlace =
    "UPDATE [gisdb].[EDITOR1].[a12] SET [image] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?";

class MssRasterState : public msstest::StateEditTest {
 protected:
  void open() {
    open_stream();
    inst_->common.hooks.column_defs_hook = &raster_column_cache;
    inst_->common.hooks.column_defs_release = nullptr;
  }
  void expect_raster_column(const char* mask = "65536") {
    rastertest::expect_rastercolumn_rows(
        odbc_, rastertest::select_from() + " WHERE database_name = ? AND owner = ? AND table_name = ?",
        {rastertest::rastercolumn_row("7", "EDITOR1", false, mask)});
    odbc_.binds({"GISDB", "EDITOR1", "PARCELS"});
  }
  void answer_use(const std::vector<std::vector<const char*>>& rows) {
    odbc_.expect(kUseTest);
    odbc_.binds({"41", "41"});
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  // The raster's (band-less) delete: its band list, then its row.
  void expect_raster_delete() {
    odbc_.expect(kBandList);
    odbc_.binds({"41"});
    for (const char* c : {"rasterband_id", "sequence_nbr", "raster_id", "band_flags"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.expect(kRasterRowDelete);
    odbc_.binds({"41"});
    odbc_.row_count(1);
  }
  void answer_rows(bool raster, const std::vector<std::vector<const char*>>& rows) {
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    if (raster) odbc_.column("image", SQL_INTEGER, 10, 0, true);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const auto& r : rows) odbc_.row(r);
  }
  const DB_REGINFO reg_ = registration(12, DB_REG_MULTIVERSION | DB_REG_RASTER);
};

// Raster 41 of a removed row goes after the adds rows, with its bands and row, unless
// another row (its base row, say) refers to it too; an inherited row keeps its raster
// with its older version and is not even asked about.
TEST_F(MssRasterState, DeletedRowsRasterGoesOnlyWhenNoRowRefersToIt) {
  struct Case {
    const char* why;
    std::vector<std::vector<const char*>> users;
    bool deleted;
  } cases[] = {
      {"only the removed row refers to raster 41", {{"1", "5"}}, true},
      {"the base row refers to raster 41 too", {{"1", "0"}, {"1", "5"}}, false},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    expect_raster_column();  // once per edit
    odbc_.expect(("SELECT [OBJECTID],[image],[VYR_STATE_ID] FROM " +
                  from({u"OBJECTID", u"image", u"VYR_STATE_ID", u"NAME"}) + " WHERE (zone = 9)")
                     .c_str());
    answer_rows(true, {{"1", "41", "5"}, {"3", "43", "0"}, {"4", nullptr, "5"}});
    answer_use(c.users);
    odbc_.expect(kDeletesInsert);
    odbc_.binds({"3", "0", "5"});
    if (c.deleted) odbc_.expect(kSavepoint);
    odbc_.expect(
        "DELETE FROM [gisdb].[EDITOR1].[a12] WHERE ([OBJECTID] = 1 AND VYR_STATE_ID = 5) OR ([OBJECTID] = 4 AND "
        "VYR_STATE_ID = 5)");
    odbc_.expect(
        "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND ((VYR_DELETES_ROW_ID = 1 AND DELETED_AT = 5) OR "
        "(VYR_DELETES_ROW_ID = 4 AND DELETED_AT = 5))");
    if (c.deleted) expect_raster_delete();
    const size_t at = mark();
    ASSERT_EQ(DB_stream_delete_state_where(stream_, &reg_, u"zone = 9", &ss_), 0);
    const std::string bound = params_since(at);
    EXPECT_NE(bound.find("\n1=41;2=41;\n"), std::string::npos) << bound;
    EXPECT_EQ(bound.find("1=43;"), std::string::npos) << "the inherited row's raster: " << bound;
    EXPECT_NE(bound.find("1=3;2=0;3=5;"), std::string::npos) << "the inherited row's deletes row: " << bound;
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// A column of ST_Raster values keeps nothing beside the rows: neither fetched nor asked.
TEST_F(MssRasterState, StRasterValuesGoWithTheirRows) {
  open();
  expect_raster_column("196608");
  odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID] FROM " + from({u"OBJECTID", u"VYR_STATE_ID", u"NAME", u"image"}) +
                " WHERE (zone = 9)")
                   .c_str());
  answer_rows(false, {{"1", "5"}});
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE ([OBJECTID] = 1 AND VYR_STATE_ID = 5)");
  odbc_.expect(
      "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 "
      "AND ((VYR_DELETES_ROW_ID = 1 AND DELETED_AT = 5))");
  ASSERT_EQ(DB_stream_delete_state_where(stream_, &reg_, u"zone = 9", &ss_), 0);
  EXPECT_EQ(odbc_.statements().find("VYR_ras_7"), std::string::npos);
  EXPECT_EQ(odbc_.faults(), "");
}

// The raster's delete fails: the removed rows come back with it (their own transaction
// outside one, back to the savepoint inside the caller's).
TEST_F(MssRasterState, FailedRasterDeleteKeepsTheRows) {
  open();
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "inside a transaction" : "outside one");
    inst_->trans_active = inside ? 1 : 0;
    expect_raster_column();  // once per edit
    odbc_.expect(("SELECT [OBJECTID],[image],[VYR_STATE_ID] FROM " +
                  from({u"OBJECTID", u"image", u"VYR_STATE_ID", u"NAME"}) + " WHERE (zone = 9)")
                     .c_str());
    answer_rows(true, {{"1", "41", "5"}});
    answer_use({{"1", "5"}});
    if (inside) odbc_.expect(kSavepoint);
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[a12] WHERE ([OBJECTID] = 1 AND VYR_STATE_ID = 5)");
    odbc_.expect(
        "DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 "
        "AND ((VYR_DELETES_ROW_ID = 1 AND DELETED_AT = 5))");
    odbc_.expect(kBandList);
    odbc_.binds({"41"});
    odbc_.fail("40001", 1205, "deadlock victim");
    if (inside) odbc_.expect(kSavepointRollback);
    const int rollbacks = odbc_.counts().rollbacks;
    EXPECT_NE(DB_stream_delete_state_where(stream_, &reg_, u"zone = 9", &ss_), 0);
    EXPECT_EQ(odbc_.counts().rollbacks - rollbacks, inside ? 0 : 1) << "the rows' own transaction";
    if (inside) {
      EXPECT_TRUE(inst_->trans_active) << "the caller's transaction goes on";
    }
    EXPECT_EQ(odbc_.statements().find(kRasterRowDelete), std::string::npos);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// Updates of the raster column, by the state the row comes from and the use others make
// of the raster it refers to now.
TEST_F(MssRasterState, UpdatedRasterFollowsTheUseOfTheOldOne) {
  struct Case {
    const char* why;
    const char* row_state;
    int32_t given;  // 0: NULL
    std::vector<std::vector<const char*>> users;  // of raster 41; none: not asked
    bool asked, deleted;
  } cases[] = {
      {"in place, raster 41 only this row's: it goes", "5", 50, {{"1", "5"}}, true, true},
      {"in place to NULL, raster 41 only this row's: it goes", "5", 0, {{"1", "5"}}, true, true},
      {"in place, raster 41 also the base row's: it stays", "5", 50, {{"1", "0"}, {"1", "5"}}, true, false},
      {"in place, the same raster: nothing asked", "5", 41, {}, false, false},
      {"copied from the base: the old version keeps raster 41", "0", 50, {}, false, false},
  };
  open();
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (!first) {
      msstest::free_stream(stream_);
      stream_ = msstest::make_stream(inst_, 10);
    }
    std::vector<DB_COLUMN_DEF> defs = {column(u"image", DB_CT_RASTER, 4)};
    ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg_, 1, defs.data(), 1), 0);
    expect_raster_column();  // once per edit
    first = false;
    odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID],[image] FROM " + from({u"OBJECTID", u"VYR_STATE_ID", u"image"}) +
                  " WHERE [OBJECTID] = 1")
                     .c_str());
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.column("image", SQL_INTEGER, 10, 0, true);
    odbc_.row({"1", c.row_state, "41"});
    const bool in_place = std::string(c.row_state) == "5";
    if (c.asked) odbc_.expect(kSavepoint);
    if (c.asked) answer_use(c.users);
    if (in_place) {
      odbc_.expect(kInPlace);
      odbc_.binds({c.given ? std::to_string(c.given) : "<null>", "1", "5"});  // the raster id, the row
      odbc_.row_count(1);
      odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
      odbc_.binds({"1", "5"});
    } else {
      odbc_.expect(
          "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[image],VYR_STATE_ID) SELECT [OBJECTID],[NAME],?,? "
          "FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?");
      odbc_.binds({"50", "5", "1"});
      odbc_.row_count(1);
      odbc_.expect(kDeletesInsert);
      odbc_.binds({"1", "0", "5"});
    }
    if (c.deleted) expect_raster_delete();
    // The raster column's value as the server's row buffer holds it: the raster value
    // record (binary storage: its raster id is bound).
    std::vector<QO_RASTERATTR> record(1);
    record[0].band_capacity = 3, record[0].raster_id = c.given;
    int16_t ind[] = {c.given ? int16_t(DB_IND_VALUE) : int16_t(DB_IND_NULL)};
    void* values[] = {record.data()};
    const size_t at = mark(), sent = odbc_.statements().size();
    ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg_, &ss_, ind, values, 0), 0);
    const std::string bound = params_since(at);
    const std::string new_id = c.given ? std::to_string(c.given) : "<null>";
    EXPECT_NE(bound.find("1=" + new_id + ";"), std::string::npos) << bound;
    EXPECT_EQ(odbc_.statements().substr(sent).find(kRasterRowDelete) != std::string::npos, c.deleted);
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// The old raster's delete fails: the row keeps referring to it, as before (its own
// transaction rolled back outside one, back to the savepoint inside the caller's).
TEST_F(MssRasterState, FailedRasterDeleteUndoesTheRow) {
  open();
  bool first = true;
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "inside a transaction" : "outside one");
    if (!first) {
      msstest::free_stream(stream_);
      stream_ = msstest::make_stream(inst_, 10);
    }
    inst_->trans_active = inside ? 1 : 0;
    std::vector<DB_COLUMN_DEF> defs = {column(u"image", DB_CT_RASTER, 4)};
    ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg_, 1, defs.data(), 1), 0);
    expect_raster_column();  // once per edit
    first = false;
    odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID],[image] FROM " + from({u"OBJECTID", u"VYR_STATE_ID", u"image"}) +
                  " WHERE [OBJECTID] = 1")
                     .c_str());
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.column("image", SQL_INTEGER, 10, 0, true);
    odbc_.row({"1", "5", "41"});
    if (inside) odbc_.expect(kSavepoint);
    answer_use({{"1", "5"}});
    odbc_.expect(kInPlace);
    odbc_.binds({"50", "1", "5"});
    odbc_.row_count(1);
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
    odbc_.binds({"1", "5"});
    odbc_.expect(kBandList);
    odbc_.binds({"41"});
    odbc_.fail("40001", 1205, "deadlock victim");
    if (inside) odbc_.expect(kSavepointRollback);
    QO_RASTERATTR record[1] = {};
    record[0].raster_id = 50;
    int16_t ind[] = {DB_IND_VALUE};
    void* values[] = {record};
    const int rollbacks = odbc_.counts().rollbacks;
    EXPECT_NE(DB_stream_execute_update_state(stream_, &reg_, &ss_, ind, values, 0), 0);
    EXPECT_EQ(odbc_.counts().rollbacks - rollbacks, inside ? 0 : 1) << "the row's own transaction";
    if (inside) {
      EXPECT_TRUE(inst_->trans_active) << "the caller's transaction goes on";
    }
    EXPECT_EQ(odbc_.faults(), "");
  }
}

// The raster of an update's row in a version's state: read from the row the state's
// version shows, its lineage's ids written whole in the text (no 32-bit parameter to
// cut them); a second row is -83.
TEST_F(MssRasterState, RasterIdOfARowAsTheStateShowsIt) {
  open();
  ss_.state_id = 5000000000;
  ss_.lineage_text = u"0,4000000000,5000000000";
  const VYRWCHAR* read[] = {u"image", u"OBJECTID"};
  entry_.column_count = 2;
  entry_.columns = read;
  const std::string source = from({u"image", u"OBJECTID"});
  ASSERT_NE(source.find("IN (0,4000000000,5000000000)"), std::string::npos) << source;
  VYRWCHAR name[] = u"NAME";
  VYRWCHAR* columns[] = {name};
  for (int rows : {1, 2}) {
    SCOPED_TRACE(rows);
    DB_STREAM* s = msstest::make_stream(inst_, 10);
    ASSERT_EQ(DB_stream_init_set_row(s, &reg_, 88, 1, columns, nullptr), 0);
    expect_raster_column();
    odbc_.expect(("SELECT [image] FROM " + source + " WHERE [OBJECTID] = 88").c_str());
    odbc_.column("image", SQL_INTEGER, 10, 0, true);
    odbc_.row({"41"});
    if (rows == 2) odbc_.row({"42"});
    int32_t id = -1;
    EXPECT_EQ(DB_stream_query_raster_id(s, &reg_, &ss_, nullptr, nullptr, 0, &id, nullptr, nullptr),
              rows == 1 ? 0 : QO_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(id, rows == 1 ? 41 : 0);
    EXPECT_EQ(odbc_.faults(), "");
    msstest::free_stream(s);
  }
}

// The raster of an update's row under a client's condition on another column: the
// version's rows carry the business columns, so the condition reads the row as the
// client sees it.
TEST_F(MssRasterState, RasterIdUnderAClientsConditionReadsWholeRows) {
  open();
  const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20)};
  odbc_.expect("SELECT [NAME] FROM [gisdb].[EDITOR1].[a12] WHERE (NAME = 'Elm')");
  ASSERT_EQ(DB_stream_update_state_init(stream_, &reg_, 1, defs.data(), u"NAME = 'Elm'"), 0);
  expect_raster_column();
  odbc_.expect(
      ("SELECT [image],[OBJECTID] FROM " + from({u"image", u"OBJECTID", u"NAME"}) + " WHERE (NAME = 'Elm')").c_str());
  odbc_.column("image", SQL_INTEGER, 10, 0, true);
  odbc_.row({"41"});
  int32_t id = -1;
  EXPECT_EQ(DB_stream_query_raster_id(stream_, &reg_, &ss_, nullptr, nullptr, 0, &id, nullptr, nullptr), 0);
  EXPECT_EQ(id, 41);
  EXPECT_EQ(odbc_.faults(), "");
}

// An ST_Raster column takes the value made of the raster value record's bands, as a long
// binary, marked as written by a versioned update; the table's column type (bytes) does
// not change that. A record without bands is refused before any write.
TEST_F(MssRasterState, StRasterColumnUpdateWritesTheValueOfItsBands) {
  open();
  std::vector<QO_RASTERBAND> bands(2);
  for (int i = 0; i < 2; ++i) {
    QO_RASTERBAND& b = bands[size_t(i)];
    b = QO_RASTERBAND{};
    b.rasterband_id = 501 + i, b.sequence_nbr = i + 1, b.raster_id = 50, b.rastercolumn_id = 7;
    b.band_width = 300, b.band_height = 200, b.block_width = b.block_height = 128, b.band_types = 65536;
  }
  QO_RASTERATTR record[1] = {};
  record[0].band_capacity = 2, record[0].raster_id = 50, record[0].band_count = 2, record[0].bands = bands.data();
  std::vector<uint8_t> expected;
  ASSERT_EQ(vyr::sqlserver::db_st_raster_write_value(bands.data(), 2, true, &expected), 0);
  ASSERT_EQ(expected.size(), 208u);
  ASSERT_EQ(std::string(expected.begin() + 4, expected.begin() + 8), std::string(4, '\0')) << "write mark 0";
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "no bands" : "two bands");
    if (empty) {
      msstest::free_stream(stream_);
      stream_ = msstest::make_stream(inst_, 10);
    }
    std::vector<DB_COLUMN_DEF> defs = {column(u"image", DB_CT_BLOB, 0)};
    ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg_, 1, defs.data(), 1), 0);
    expect_raster_column("196608");
    odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID] FROM " + from({u"OBJECTID", u"VYR_STATE_ID"}) +
                  " WHERE [OBJECTID] = 1")
                     .c_str());
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.row({"1", "5"});
    odbc_.expect(kInPlace);
    if (!empty) {
      odbc_.binds({std::string(expected.begin(), expected.end()), "1", "5"});
      odbc_.row_count(1);
      odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
      odbc_.binds({"1", "5"});
    }
    record[0].band_count = empty ? 0 : 2;
    int16_t ind[] = {DB_IND_VALUE};
    void* values[] = {record};
    const size_t at = mark();
    EXPECT_EQ(DB_stream_execute_update_state(stream_, &reg_, &ss_, ind, values, 0),
              empty ? QO_INVALID_PARAM_VALUE : 0);
    const std::string bound = params_since(at);
    if (!empty) {
      EXPECT_NE(bound.find("1=" + std::string(expected.begin(), expected.end()) + ";2=1;3=5;"), std::string::npos)
          << "the value's bytes, then the row";
    } else {
      EXPECT_EQ(bound.find(";2=1;3=5;"), std::string::npos) << "no row written: " << bound;
    }
    EXPECT_EQ(odbc_.faults(), "");
  }
}

}  // namespace raster_state
