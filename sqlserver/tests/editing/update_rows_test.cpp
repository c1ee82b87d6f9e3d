// Updates row by row through a keyset cursor that locks its rows: the select of the
// update's columns and condition (a table archiving in place: its current rows), each
// row written back where it stands in rowsets of the stream's array size, every
// execution that finds no row answering -1005; a binary layer's new shape goes this way
// and a NULL one does not.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace {

using msstest::column;
using msstest::EditTest;
using msstest::registration;

class MssUpdateByRow : public EditTest {
 protected:
  // Edits of a table archiving in place close versions at the stream's archive time.
  void set_archive_time() {
    const SQL_TIMESTAMP_STRUCT at{2026, 3, 1, 10, 20, 30, 0};
    std::memcpy(stream_->archive_time, &at, sizeof at);
  }
  // The current versions of the condition that the update will change are looked for
  // first (none here: nothing to close).
  void expect_versions_closed(const std::string& condition) {
    odbc_.expect(("select KWX_ARCHIVE_OID, [OBJECTID], KWX_TO_DATE FROM [gisdb].[EDITOR1].[PARCELS] WITH "
                  "(ROWLOCK,UPDLOCK) WHERE " +
                  condition + " AND KWX_TO_DATE = ? AND KWX_FROM_DATE <> ?")
                     .c_str());
    odbc_.binds({"9999-12-31 23:59:59.0", "2026-03-01 10:20:30.0"});
    odbc_.column("KWX_ARCHIVE_OID", SQL_BIGINT, 19, 0, false);
    odbc_.column("OBJECTID", SQL_BIGINT, 19, 0, false);
    odbc_.column("KWX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
  }
};

const VYRWCHAR* kByRowNames[] = {u"NAME", u"AREA"};

struct ByRowValues {
  std::u16string name = u"Elm";
  double area = 2.5;
  int16_t indicators[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {name.data(), &area};
};

TEST_F(MssUpdateByRow, ArchivingTableInRowsets) {
  open_stream(2);
  set_archive_time();
  const DB_REGINFO reg = registration(12, DB_REG_ARCHIVING);
  const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"AREA", DB_CT_DOUBLE, 8)};
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, kByRowNames, vyr::core::wdup(u"zone = 9")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  expect_versions_closed("(zone = 9)");
  odbc_.expect("SELECT [NAME], [AREA] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9) AND KWX_TO_DATE = ?");
  odbc_.binds({"9999-12-31 23:59:59.0"});
  odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("AREA", SQL_DOUBLE, 15, 0, true);
  for (const char* name : {"Oak", "Ash", "Yew"}) odbc_.row({name, "1"});
  odbc_.take_stmt_attrs();
  ByRowValues v;
  v.indicators[0] = DB_IND_NULL;
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_table(stream_, v.indicators, v.values, 0), 0);
  EXPECT_EQ(params_since(at),
            "1=9999-12-31 23:59:59.0;2=2026-03-01 10:20:30.0;\n"
            "1=9999-12-31 23:59:59.0;\n"
            "row 1: 1=<null>; 2=2.5;\nrow 2: 1=<null>; 2=2.5;\n"
            "row 1: 1=<null>; 2=2.5;\n")
      << "two rowsets of two rows";
  const std::string attrs = odbc_.take_stmt_attrs();
  EXPECT_NE(attrs.find("6=1;"), std::string::npos) << "a keyset cursor: " << attrs;
  EXPECT_NE(attrs.find("7=2;"), std::string::npos) << "that locks its rows: " << attrs;

  // An execution that finds no row says so, the first as a later one.
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, kByRowNames, vyr::core::wdup(u"zone = 8")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  expect_versions_closed("(zone = 8)");
  odbc_.expect("SELECT [NAME], [AREA] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 8) AND KWX_TO_DATE = ?");
  odbc_.binds({"9999-12-31 23:59:59.0"});
  odbc_.binds({"9999-12-31 23:59:59.0"});
  odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("AREA", SQL_DOUBLE, 15, 0, true);
  at = mark();
  EXPECT_EQ(DB_stream_execute_update_table(stream_, v.indicators, v.values, 0), QO_NO_ROWS_UPDATED);
  expect_versions_closed("(zone = 8)");
  EXPECT_EQ(DB_stream_execute_update_table(stream_, v.indicators, v.values, 0), QO_NO_ROWS_UPDATED);
  const std::string closing = "1=9999-12-31 23:59:59.0;2=2026-03-01 10:20:30.0;\n";
  EXPECT_EQ(params_since(at), closing + "1=9999-12-31 23:59:59.0;\n" + closing + "1=9999-12-31 23:59:59.0;\n")
      << "prepared once, run twice";
}

// Each value goes into the row buffer in the width its column is bound with (a DOUBLE, a
// DATE or a long value column is bound with the caller's type); one the column cannot
// hold as given is refused before the row is written.
TEST_F(MssUpdateByRow, ValuesTakeTheirColumnsWidth) {
  struct Case {
    const char* why;
    DB_COLUMN_DEF def;
    int sql_type;
    const void* value;
    const char* written;  // null: refused with rc
    int rc;
  } ;
  const int32_t small = 7;
  const double half = 2.5;
  const int64_t big = int64_t(1) << 40;
  const std::u16string long_text = u"Hawthorn";
  const Case cases[] = {
      {"integer into bigint", column(u"V", DB_CT_INTEGER, 4), SQL_BIGINT, &small, "1=7;", 0},
      {"a double column takes the caller's double", column(u"V", DB_CT_DOUBLE, 8), SQL_INTEGER, &half, "1=2.5;", 0},
      {"smallint column", column(u"V", DB_CT_INT64, 8), SQL_SMALLINT, &big, nullptr, QO_INVALID_PARAM_VALUE},
      {"bigint beyond integer", column(u"V", DB_CT_INT64, 8), SQL_INTEGER, &big, nullptr, QO_INVALID_PARAM_VALUE},
      {"text beyond its column", column(u"V", DB_CT_NSTRING, 4), SQL_WVARCHAR, long_text.c_str(), nullptr,
       QO_NAME_TOO_LONG},
  };
  open_stream();
  set_archive_time();
  const DB_REGINFO reg = registration(12, DB_REG_ARCHIVING);
  const VYRWCHAR* names[] = {u"V"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 1, names, vyr::core::wdup(u"")), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, &c.def), 0);
    expect_versions_closed("1 = 1");
    odbc_.expect("SELECT [V] FROM [GISDB].[EDITOR1].[PARCELS] WHERE 1 = 1 AND KWX_TO_DATE = ?");
    odbc_.binds({"9999-12-31 23:59:59.0"});
    odbc_.column("V", c.sql_type, 19, 0, true);
    odbc_.row({"1"});
    int16_t indicators[1] = {DB_IND_VALUE};
    void* values[1] = {const_cast<void*>(c.value)};
    const size_t at = mark();
    EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), c.rc);
    const std::string sent = params_since(at);
    if (c.written) EXPECT_NE(sent.find(std::string("row 1: ") + c.written), std::string::npos) << sent;
    else EXPECT_EQ(sent.find("row 1:"), std::string::npos) << sent;
    DB_stream_close(stream_, 0, 0);
  }
}

// A long value goes into the row as the caller gave it: a BLOB's bytes, a CLOB's or an
// NCLOB's UTF-16 text, each row read and written alone; NULL sets NULL, and a record
// whose length says more than it holds is refused before the row is written.
TEST_F(MssUpdateByRow, LongValuesGoIntoTheRow) {
  const std::string bytes("\x01\x00\xff\x7f", 4);
  const std::u16string lane = u"Oak lane", cafe = u"caf\u00e9";
  auto blob = [](const void* data, size_t n) {
    return DB_BLOB_VALUE{int32_t(n), int32_t(n), static_cast<uint8_t*>(const_cast<void*>(data))};
  };
  DB_BLOB_VALUE raw = blob(bytes.data(), bytes.size()), clob = blob(lane.data(), lane.size() * 2),
                nclob = blob(cafe.data(), cafe.size() * 2), broken{8, 8, nullptr};
  struct Case {
    const char* why;
    int32_t type;
    int sql_type;
    DB_BLOB_VALUE* value;  // null: NULL
    std::string written;   // empty: refused with rc
    int rc;
  };
  const Case cases[] = {
      {"BLOB bytes", DB_CT_BLOB, SQL_LONGVARBINARY, &raw, "row 1: 1=" + bytes + ";\n", 0},
      {"CLOB text", DB_CT_CLOB, SQL_WLONGVARCHAR, &clob, "row 1: 1=Oak lane;\n", 0},
      {"NCLOB text", DB_CT_NCLOB, SQL_WLONGVARCHAR, &nclob, "row 1: 1=caf\xC3\xA9;\n", 0},
      {"NULL", DB_CT_BLOB, SQL_LONGVARBINARY, nullptr, "row 1: 1=<null>;\n", 0},
      {"no bytes behind the length", DB_CT_NCLOB, SQL_WLONGVARCHAR, &broken, "", QO_INVALID_PARAM_VALUE},
  };
  open_stream();
  set_archive_time();
  const DB_REGINFO reg = registration(12, DB_REG_ARCHIVING);
  const VYRWCHAR* names[] = {u"V"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_COLUMN_DEF def = column(u"V", c.type, 0);
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 1, names, vyr::core::wdup(u"")), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, &def), 0);
    expect_versions_closed("1 = 1");
    odbc_.expect("SELECT [V] FROM [GISDB].[EDITOR1].[PARCELS] WHERE 1 = 1 AND KWX_TO_DATE = ?");
    odbc_.binds({"9999-12-31 23:59:59.0"});
    odbc_.column("V", c.sql_type, 0, 0, true);
    odbc_.row({"old"});
    int16_t indicators[1] = {int16_t(c.value ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[1] = {c.value};
    const size_t at = mark();
    EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), c.rc)
        << vyr::core::narrow(stream_->common.xerr.message);
    const std::string sent = params_since(at);
    if (!c.written.empty()) EXPECT_NE(sent.find(c.written), std::string::npos) << sent;
    else EXPECT_EQ(sent.find("row 1:"), std::string::npos) << sent;
    DB_stream_close(stream_, 0, 0);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

// An ST_Raster value as the row keeps it: raster id, write mark, the extent as one value,
// one property (rastercolumnID), the 80-byte band records, the end mark.
std::string st_raster_bytes(const QO_RASTERBAND& b) {
  std::string v;
  auto i32 = [&](int32_t x) {
    for (int shift = 0; shift < 32; shift += 8) v += char((uint32_t(x) >> shift) & 0xff);
  };
  auto f64 = [&](double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    for (int shift = 0; shift < 64; shift += 8) v += char((u >> shift) & 0xff);
  };
  i32(b.raster_id), i32(-1), f64(-1.0), i32(1);
  v += char(14);
  v += "rastercolumnID";
  i32(b.rastercolumn_id);
  v += char(0);
  i32(1);
  i32(b.rasterband_id), i32(b.sequence_nbr), i32(b.band_types), i32(b.band_width), i32(b.band_height);
  for (double d : {b.emaxx, b.emaxy, b.eminx, b.eminy, b.block_origin_x, b.block_origin_y}) f64(d);
  i32(b.block_width), i32(b.block_height), i32(b.band_flags);
  i32(-1);
  return v;
}

// A raster column's value record gives the row its raster id; the stream's ST_Raster
// column takes the value written of the record's bands (write mark -1) as the row's long
// value, read and written a row at a time; a NULL sets NULL, and a record without bands
// has no value to write and is refused before the row is.
TEST_F(MssUpdateByRow, RasterValueGivesItsIdOrItsStRasterValue) {
  open_stream();
  set_archive_time();
  const DB_REGINFO reg = registration(12, DB_REG_ARCHIVING);
  const VYRWCHAR* names[] = {u"IMAGE"};
  const DB_COLUMN_DEF def = column(u"IMAGE", DB_CT_RASTER, 4);
  QO_RASTERBAND band{};
  band.rasterband_id = 42, band.sequence_nbr = 1, band.raster_id = 41, band.rastercolumn_id = 7;
  band.band_types = 64 << 16, band.band_width = band.band_height = 32, band.block_width = band.block_height = 16;
  band.emaxx = band.emaxy = 32, band.block_origin_y = 32, band.band_flags = 1;
  const std::string value = st_raster_bytes(band);
  ASSERT_EQ(value.size(), 48u + 80);
  QO_RASTERBAND old_band = band;
  old_band.rasterband_id = 40, old_band.raster_id = 39;
  struct Case {
    const char* why;
    int32_t kind;
    int16_t indicator;
    int32_t bands;
    const char* row;  // null: refused with rc before the row is written
    int rc;
  };
  const std::string id_row = "row 1: 1=41;\n", value_row = "row 1: 1=" + value + ";\n", null_row = "row 1: 1=<null>;\n";
  const Case cases[] = {
      {"binary storage: the raster id", 1, DB_IND_VALUE, 1, id_row.c_str(), 0},
      {"ST_Raster: the value of the bands", 3, DB_IND_VALUE, 1, value_row.c_str(), 0},
      {"ST_Raster: NULL", 3, DB_IND_NULL, 1, null_row.c_str(), 0},
      {"ST_Raster: no bands", 3, DB_IND_VALUE, 0, nullptr, QO_INVALID_PARAM_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 1, names, vyr::core::wdup(u"")), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, &def), 0);
    stream_->raster_storage_kind = c.kind;
    expect_versions_closed("1 = 1");
    odbc_.expect("SELECT [IMAGE] FROM [GISDB].[EDITOR1].[PARCELS] WHERE 1 = 1 AND KWX_TO_DATE = ?");
    odbc_.binds({"9999-12-31 23:59:59.0"});
    if (c.kind == 3) {
      odbc_.column("IMAGE", -151, 0, 0, true);
      odbc_.column_type_name("IMAGE", "ST_Raster");
      odbc_.row_bytes({st_raster_bytes(old_band)});
    } else {
      odbc_.column("IMAGE", SQL_INTEGER, 10, 0, true);
      odbc_.row({"40"});
    }
    QO_RASTERATTR raster{};
    raster.band_capacity = 1, raster.raster_id = 41, raster.band_count = c.bands, raster.bands = &band;
    int16_t indicators[1] = {c.indicator};
    void* values[1] = {&raster};
    const size_t at = mark();
    EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), c.rc)
        << vyr::core::narrow(stream_->common.xerr.message);
    const std::string sent = params_since(at);
    if (c.row) EXPECT_NE(sent.find(c.row), std::string::npos) << sent;
    else EXPECT_EQ(sent.find("row 1:"), std::string::npos) << sent;
    DB_stream_close(stream_, 0, 0);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

// One row of a table archiving in place: its current row only, locked as it is read, by
// the row id of the set-up or each row's own (32-bit unless the registration has 64-bit
// ids); a row that is not there is -1005.
TEST_F(MssUpdateByRow, OneRowOfAnArchivingTable) {
  struct Case {
    const char* why;
    int64_t row_id;
    int32_t flags;
    bool found;
    const char* params;
    int rc;
  } cases[] = {
      {"row id of the set-up", 42, DB_REG_ARCHIVING, true,
       "1=42;2=9999-12-31 23:59:59.0;3=2026-03-01 10:20:30.0;\n1=42;2=9999-12-31 23:59:59.0;\nrow 1: 1=Elm; 2=2.5;\n", 0},
      {"row id in each row, 64-bit", -1, DB_REG_ARCHIVING | DB_REG_ROWID_INT64, true,
       "1=42;2=9999-12-31 23:59:59.0;3=2026-03-01 10:20:30.0;\n1=42;2=9999-12-31 23:59:59.0;\nrow 1: 1=Elm; 2=2.5;\n", 0},
      {"row gone", 42, DB_REG_ARCHIVING, false,
       "1=42;2=9999-12-31 23:59:59.0;3=2026-03-01 10:20:30.0;\n1=42;2=9999-12-31 23:59:59.0;\n", QO_NO_ROWS_UPDATED},
  };
  open_stream();
  set_archive_time();
  VYRWCHAR* names[] = {const_cast<VYRWCHAR*>(u"NAME"), const_cast<VYRWCHAR*>(u"AREA"),
                       const_cast<VYRWCHAR*>(u"OBJECTID")};
  const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"AREA", DB_CT_DOUBLE, 8),
                                           column(u"OBJECTID", DB_CT_INT64, 8)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_REGINFO reg = registration(12, c.flags);
    const int16_t count = c.row_id == -1 ? 3 : 2;
    ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, c.row_id, count, names, nullptr), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, count, defs.data()), 0);
    odbc_.expect(
        "select KWX_ARCHIVE_OID, [OBJECTID], KWX_TO_DATE FROM [gisdb].[EDITOR1].[PARCELS] WITH (ROWLOCK,UPDLOCK) WHERE "
        "[OBJECTID] = ? AND KWX_TO_DATE = ? AND KWX_FROM_DATE <> ? ");
    odbc_.binds({"42", "9999-12-31 23:59:59.0", "2026-03-01 10:20:30.0"});
    odbc_.column("KWX_ARCHIVE_OID", SQL_BIGINT, 19, 0, false);
    odbc_.column("OBJECTID", SQL_BIGINT, 19, 0, false);
    odbc_.column("KWX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
    odbc_.expect(
        "SELECT [NAME], [AREA] FROM [gisdb].[EDITOR1].[PARCELS] WITH (ROWLOCK,UPDLOCK) WHERE [OBJECTID] = ? AND "
        "KWX_TO_DATE = ?");
    odbc_.binds({"42", "9999-12-31 23:59:59.0"});
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.column("AREA", SQL_DOUBLE, 15, 0, true);
    if (c.found) odbc_.row({"Oak", "1"});
    std::u16string name = u"Elm";
    double area = 2.5;
    int64_t row_id = 42;
    int16_t indicators[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
    void* values[3] = {name.data(), &area, &row_id};
    const size_t at = mark();
    EXPECT_EQ(DB_stream_execute_update_row(stream_, indicators, values, 0, nullptr, 0), c.rc);
    EXPECT_EQ(params_since(at), c.params);
    DB_stream_close(stream_, 0, 0);
  }
}

// A row updated through the stream's locking cursor, then deleted on the same stream: the
// delete's statement is a plain one, on a handle of its own (ODBC refuses the cursor
// attributes on a handle prepared before, and the driver manager answered HY011).
TEST_F(MssUpdateByRow, TheStreamsNextStatementAfterALockingCursorIsAPlainOne) {
  open_stream();
  set_archive_time();
  VYRWCHAR* names[] = {const_cast<VYRWCHAR*>(u"NAME"), const_cast<VYRWCHAR*>(u"AREA")};
  const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"AREA", DB_CT_DOUBLE, 8)};
  const DB_REGINFO reg = registration(12, DB_REG_ARCHIVING);
  ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, 42, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  odbc_.expect(
      "select KWX_ARCHIVE_OID, [OBJECTID], KWX_TO_DATE FROM [gisdb].[EDITOR1].[PARCELS] WITH (ROWLOCK,UPDLOCK) WHERE "
      "[OBJECTID] = ? AND KWX_TO_DATE = ? AND KWX_FROM_DATE <> ? ");
  odbc_.binds({"42", "9999-12-31 23:59:59.0", "2026-03-01 10:20:30.0"});
  odbc_.column("KWX_ARCHIVE_OID", SQL_BIGINT, 19, 0, false);
  odbc_.column("OBJECTID", SQL_BIGINT, 19, 0, false);
  odbc_.column("KWX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
  odbc_.expect(
      "SELECT [NAME], [AREA] FROM [gisdb].[EDITOR1].[PARCELS] WITH (ROWLOCK,UPDLOCK) WHERE [OBJECTID] = ? AND "
      "KWX_TO_DATE = ?");
  odbc_.binds({"42", "9999-12-31 23:59:59.0"});
  odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("AREA", SQL_DOUBLE, 15, 0, true);
  odbc_.row({"Oak", "1"});
  ByRowValues v;
  ASSERT_EQ(DB_stream_execute_update_row(stream_, v.indicators, v.values, 0, nullptr, 0), 0)
      << vyr::core::narrow(stream_->common.xerr.message);
  odbc_.expect("UPDATE [gisdb].[EDITOR1].[PARCELS] SET KWX_TO_DATE = ? WHERE [OBJECTID] = 42 AND KWX_TO_DATE = ?");
  odbc_.binds({"2026-03-01 10:20:30.0", "9999-12-31 23:59:59.0"});
  odbc_.row_count(1);
  EXPECT_EQ(DB_stream_delete_row(stream_, &reg, 42), 0) << vyr::core::narrow(stream_->common.xerr.message);
  DB_stream_close(stream_, 0, 0);
}

int64_t g_next_fid = 0;
int64_t take_fids(void*, int32_t, int32_t count, DB_INSTANCE*) {
  const int64_t id = g_next_fid;
  g_next_fid += count;
  return id;
}

// A binary layer's shape goes row by row: a row without a feature gets a new feature row
// under the server's next id, which the row takes; a row with one has that feature row
// rewritten in place and keeps its id; a NULL one clears the rows' feature ids, and the
// features no row uses any more lose their feature and index rows; a condition on the
// feature table's columns joins it.
TEST_F(MssUpdateByRow, BinaryShapeChoosesTheWay) {
  open_stream(4);
  QO_LAYER layer = msstest::shape_layer();
  layer.eflags |= 0x100000;  // load-only: no grid-index rows beside the feature rows here
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  layer.coordref = ref;
  stream_->common.layer = &layer;
  inst_->common.hooks.layer_id_range_get = &take_fids;
  g_next_fid = 90;
  const DB_REGINFO reg = registration(12, 0);
  const VYRWCHAR* names[] = {u"NAME", u"SHAPE"};
  const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20), column(u"SHAPE", DB_CT_SHAPE, 0)};
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, names, vyr::core::wdup(u"zone = 9")), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  std::u16string name = u"Elm";
  KxShape shape = nullptr;
  ASSERT_EQ(KxShapeCreate(ref, &shape), 0);
  int32_t kind = 0;
  ASSERT_EQ(KxShapeFromText(0, "POINT (3 4)", &kind, shape), 0);
  int16_t indicators[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {name.data(), shape};
  odbc_.expect("SELECT [NAME], [SHAPE] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9)");
  odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("SHAPE", SQL_BIGINT, 19, 0, true);
  odbc_.row({"Oak", nullptr});
  odbc_.row({"Ash", "17"});
  odbc_.expect(
      "INSERT INTO gisdb.EDITOR1.f5 (fid, numofpts, entity, eminx, eminy, emaxx, emaxy, area, len, points) VALUES (?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?)");
  odbc_.binds({"90", "1", "1", "3", "4", "3", "4", "0", "0", std::string("\x0c\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\xf0\xb7\x7a\xc0\xc7\x7a", 20)});
  odbc_.expect(
      "UPDATE gisdb.EDITOR1.f5 SET numofpts = ?, entity = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, area = ?, len "
      "= ?, points = ? WHERE fid IN (  ?  ) ");
  odbc_.binds({"1", "1", "3", "4", "3", "4", "0", "0", std::string("\x0c\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\xf0\xb7\x7a\xc0\xc7\x7a", 20), "17"});
  size_t at = mark();
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), 0);
  const std::string written = params_since(at);
  EXPECT_EQ(written.find("1=90;2=1;3=1;4=3;5=4;6=3;7=4;"), 1u) << written;
  EXPECT_NE(written.find(";10=17;\n"), std::string::npos) << "feature 17 rewritten: " << written;
  EXPECT_EQ(written.find("10=<null>"), std::string::npos) << "the points are written: " << written;
  EXPECT_NE(written.find("row 1: 1=Elm; 2=90;\n"), std::string::npos) << written;
  EXPECT_NE(written.find("row 2: 1=Elm; 2=17;\n"), std::string::npos) << "the row keeps its feature: " << written;
  KxShapeFree(shape);

  // Set NULL, the rows' features that nothing else uses go with their index rows. The
  // condition names a column of the feature table: the select joins it.
  indicators[1] = DB_IND_NULL;
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, names, vyr::core::wdup(u"SHAPE.numofpts > 5")),
            0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
  odbc_.expect("SELECT [NAME], [SHAPE] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (SHAPE.numofpts > 5)");
  odbc_.fail_prepare("42S22", 207, "Invalid column name 'numofpts'.");
  odbc_.expect(
      "SELECT [GISDB].[EDITOR1].[PARCELS].[NAME], [GISDB].[EDITOR1].[PARCELS].[SHAPE] FROM [GISDB].[EDITOR1].[PARCELS] "
      "INNER JOIN [gisdb].[EDITOR1].[f5] [SHAPE] ON [SHAPE].fid = [GISDB].[EDITOR1].[PARCELS].[SHAPE] WHERE "
      "(SHAPE.numofpts > 5)");
  odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
  odbc_.column("SHAPE", SQL_BIGINT, 19, 0, true);
  odbc_.row({"Oak", "17"});
  odbc_.row({"Ash", nullptr});
  odbc_.row({"Yew", "17"});
  odbc_.expect(
      "DELETE FROM [gisdb].[EDITOR1].[f5] WHERE fid IN (17) AND NOT EXISTS (SELECT 1 FROM "
      "[GISDB].[EDITOR1].[PARCELS] WHERE [GISDB].[EDITOR1].[PARCELS].[SHAPE] = [gisdb].[EDITOR1].[f5].fid)");
  odbc_.expect(
      "DELETE FROM [gisdb].[EDITOR1].[s5] WHERE sp_fid IN (17) AND NOT EXISTS (SELECT 1 FROM [gisdb].[EDITOR1].[f5] "
      "WHERE [gisdb].[EDITOR1].[f5].fid = [gisdb].[EDITOR1].[s5].sp_fid)");
  at = mark();
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), 0);
  EXPECT_EQ(params_since(at),
            "\nrow 1: 1=Elm; 2=<null>;\nrow 2: 1=Elm; 2=<null>;\nrow 3: 1=Elm; 2=<null>;\n\n\n");
  stream_->common.layer = nullptr;
  KxCoordRefFree(ref);
}

int64_t g_next_doc = 0;
int64_t take_doc_ids(void*, int32_t registration_id, const VYRWCHAR*, int32_t count) {
  if (registration_id != 12 || count != 1) return QO_INVALID_PARAM_VALUE;
  return g_next_doc++;
}

// Documents of rows updated by a condition go row by row: a row without a document gets
// one under a new id, written before the row that refers to it; a row with one keeps its
// id and the document is rewritten under it once the rows are written; set NULL, the
// rows' documents are deleted by their ids after the rows let go of them.
TEST_F(MssUpdateByRow, DocumentsOfUpdatedRows) {
  open_stream(2);
  g_next_doc = 601;
  inst_->common.hooks.xml_id_range_get = &take_doc_ids;
  const DB_REGINFO reg = registration(12, DB_REG_XML);
  const VYRWCHAR* names[] = {u"DEED"};
  // The server gives the column its registered size.
  const std::vector<DB_COLUMN_DEF> defs = {column(u"DEED", DB_CT_XML, 10)};
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 1, names, vyr::core::wdup(u"zone = 9")), 0);
  // Each set-up reads its document columns' catalogue rows: DEED keeps plain bytes.
  auto deed_column = [&] { msstest::expect_deed_column(odbc_); };
  deed_column();
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs.data()), 0);
  odbc_.expect("SELECT [DEED] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9)");
  odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
  odbc_.row({nullptr});
  odbc_.row({"501"});
  odbc_.expect(
      "INSERT INTO [gisdb].[EDITOR1].[vyr_xml_doc3] (vyr_xml_id, doc_property, xml_doc, xml_doc_val)        VALUES "
      "(?,?,?,?)");
  odbc_.binds({"601", "<null>", "<deed><owner>Ann</owner></deed>", " ; Ann"});
  odbc_.expect("SELECT 1 from gisdb.dbo.SYSOBJECTS WHERE 0 = 1");
  odbc_.expect(
      "UPDATE [gisdb].[EDITOR1].[vyr_xml_doc3] SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN "
      "(?,?)");
  odbc_.binds({"<deed><owner>Ann</owner></deed>", "<null>", " ; Ann", "501", "<null>"});
  const std::string deed = "<deed><owner>Ann</owner></deed>";
  DB_BLOB_VALUE doc{int32_t(deed.size()), int32_t(deed.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(deed.data()))};
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {&doc};
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), 0)
      << vyr::core::narrow(stream_->common.xerr.message);
  EXPECT_EQ(params_since(at),
            "\n\n1=601;2=<null>;3=" + deed + ";4= ; Ann;\n"  // the new document, before its row
            "row 1: 1=601;\nrow 2: 1=501;\n"               // the rows: a new id, the id kept
            "1=" + deed + ";2=<null>;3= ; Ann;4=501;5=<null>;\n");  // the kept one rewritten
  EXPECT_EQ(odbc_.faults(), "");

  // Set NULL: the rows let go of their documents, which are then deleted.
  ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 1, names, vyr::core::wdup(u"zone = 9")), 0);
  deed_column();
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs.data()), 0);
  odbc_.expect("SELECT [DEED] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9)");
  odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
  odbc_.row({"601"});
  odbc_.row({nullptr});
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id IN (?,?)");
  odbc_.binds({"601", "<null>"});
  ind[0] = DB_IND_NULL;
  values[0] = nullptr;
  at = mark();
  ASSERT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), 0);
  EXPECT_EQ(params_since(at), "\nrow 1: 1=<null>;\nrow 2: 1=<null>;\n1=601;2=<null>;\n");
  EXPECT_EQ(g_next_doc, 602) << "no id asked for";
  EXPECT_EQ(odbc_.faults(), "");
}

// A column that keeps its documents by id makes the update look its document table up,
// whatever the registration's flags say: found, the rows' documents are handled row by
// row (set NULL here: the rows let go of them and they are deleted). Not found (no
// document table), a table archiving in place clears the id for NULL and refuses a
// document, as the set-based way does, before the row is written.
TEST_F(MssUpdateByRow, DocumentIdColumnFindsItsTableOrTakesOnlyNull) {
  open_stream(2);
  const VYRWCHAR* names[] = {u"DEED"};
  const std::vector<DB_COLUMN_DEF> defs = {column(u"DEED", DB_CT_XML, 0)};
  auto deed_column = [&](bool registered) { msstest::expect_deed_column(odbc_, registered); };
  {
    SCOPED_TRACE("its document table found");
    const DB_REGINFO reg = registration(12, 0);
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 1, names, vyr::core::wdup(u"zone = 9")), 0);
    deed_column(true);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs.data()), 0);
    odbc_.expect("SELECT [DEED] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9)");
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    odbc_.row({"601"});
    odbc_.row({nullptr});
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id IN (?,?)");
    odbc_.binds({"601", "<null>"});
    int16_t ind[] = {DB_IND_NULL};
    void* values[] = {nullptr};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), 0)
        << vyr::core::narrow(stream_->common.xerr.message);
    EXPECT_EQ(params_since(at), "\nrow 1: 1=<null>;\nrow 2: 1=<null>;\n1=601;2=<null>;\n");
    DB_stream_close(stream_, 0, 0);
  }
  set_archive_time();
  const DB_REGINFO reg = registration(12, DB_REG_ARCHIVING);
  const std::string deed = "<deed/>";
  DB_BLOB_VALUE doc{int32_t(deed.size()), int32_t(deed.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(deed.data()))};
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "no document table: a document" : "no document table: NULL");
    ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 1, names, vyr::core::wdup(u"zone = 9")), 0);
    deed_column(false);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs.data()), 0);
    expect_versions_closed("(zone = 9)");
    odbc_.expect("SELECT [DEED] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9) AND KWX_TO_DATE = ?");
    odbc_.binds({"9999-12-31 23:59:59.0"});
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    odbc_.row({"601"});
    int16_t ind[] = {int16_t(given ? DB_IND_VALUE : DB_IND_NULL)};
    void* values[] = {given ? &doc : nullptr};
    const size_t at = mark();
    EXPECT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), given ? QO_INVALID_COLUMN_KIND : 0)
        << vyr::core::narrow(stream_->common.xerr.message);
    const std::string sent = params_since(at);
    if (given) EXPECT_EQ(sent.find("row 1:"), std::string::npos) << sent;
    else EXPECT_NE(sent.find("row 1: 1=<null>;\n"), std::string::npos) << sent;
    DB_stream_close(stream_, 0, 0);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

// A column of the DBMS's own XML type goes row by row too (a table archiving in place,
// or a registration with XML columns of that type): the row, read with its long value
// one row at a time, is written back with the document as UTF-16 text, its declared
// encoding blanked, beside the row's other values; a NULL document sets NULL.
TEST_F(MssUpdateByRow, NativeXmlColumnTakesTheDocumentAsText) {
  const std::string plan = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plan>caf\xC3\xA9</plan>";
  const std::string sent_plan = "<?xml version=\"1.0\"                 ?><plan>caf\xC3\xA9</plan>";
  DB_BLOB_VALUE doc{int32_t(plan.size()), int32_t(plan.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(plan.data()))};
  open_stream(4);
  set_archive_time();
  {
    SCOPED_TRACE("a table archiving in place, by a condition");
    const DB_REGINFO reg = registration(12, DB_REG_ARCHIVING);
    const VYRWCHAR* names[] = {u"NAME", u"PLAN"};
    const std::vector<DB_COLUMN_DEF> defs = {column(u"NAME", DB_CT_NSTRING, 20),
                                             column(u"PLAN", DB_CT_XML, 2147483647)};
    for (int16_t given : {DB_IND_VALUE, DB_IND_NULL}) {
      ASSERT_EQ(DB_stream_init_update_table(stream_, &reg, u"parcels", 2, names, vyr::core::wdup(u"zone = 9")), 0);
      ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
      expect_versions_closed("(zone = 9)");
      odbc_.expect("SELECT [NAME], [PLAN] FROM [GISDB].[EDITOR1].[PARCELS] WHERE (zone = 9) AND KWX_TO_DATE = ?");
      odbc_.binds({"9999-12-31 23:59:59.0"});
      odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
      odbc_.column("PLAN", -152, 0, 0, true);  // xml
      odbc_.row({"Oak", "<plan>old</plan>"});
      odbc_.row({"Ash", nullptr});
      std::u16string name = u"Elm";
      int16_t ind[] = {DB_IND_VALUE, given};
      void* values[] = {name.data(), &doc};
      const size_t at = mark();
      ASSERT_EQ(DB_stream_execute_update_table(stream_, ind, values, 0), 0)
          << vyr::core::narrow(stream_->common.xerr.message);
      const std::string row = given == DB_IND_NULL ? "row 1: 1=Elm; 2=<null>;\n" : "row 1: 1=Elm; 2=" + sent_plan + ";\n";
      EXPECT_EQ(params_since(at),
                "1=9999-12-31 23:59:59.0;2=2026-03-01 10:20:30.0;\n1=9999-12-31 23:59:59.0;\n" + row + row)
          << "each row read and written alone";
      DB_stream_close(stream_, 0, 0);
    }
    EXPECT_EQ(plan.substr(0, 29), "<?xml version=\"1.0\" encoding=") << "the client's document is left as it was";
  }
  {
    SCOPED_TRACE("a registration with XML columns of the DBMS's type, one row by its id");
    const DB_REGINFO reg = registration(12, DB_REG_XML | DB_REG_NATIVE_XML);
    VYRWCHAR* names[] = {const_cast<VYRWCHAR*>(u"PLAN"), const_cast<VYRWCHAR*>(u"OBJECTID")};
    // The server gives the column its registered size.
    const std::vector<DB_COLUMN_DEF> defs = {column(u"PLAN", DB_CT_XML, 0), column(u"OBJECTID", DB_CT_INT64, 8)};
    ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, -1, 2, names, nullptr), 0);
    // The column has no document table: the DBMS describes it.
    odbc_.expect("select [PLAN] from [gisdb].[EDITOR1].[PARCELS] where 1 = 0");
    odbc_.column("PLAN", -152, 0, 0, true);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs.data()), 0);
    odbc_.expect("SELECT [PLAN] FROM [gisdb].[EDITOR1].[PARCELS] WITH (READCOMMITTED) WHERE [OBJECTID] = ?");
    odbc_.binds({"42"});
    odbc_.column("PLAN", -152, 0, 0, true);
    odbc_.row({"<plan>old</plan>"});
    int64_t row_id = 42;
    int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[] = {&doc, &row_id};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_row(stream_, ind, values, 0, nullptr, 0), 0)
        << vyr::core::narrow(stream_->common.xerr.message);
    EXPECT_EQ(params_since(at), "1=42;\nrow 1: 1=" + sent_plan + ";\n");
    DB_stream_close(stream_, 0, 0);
  }
}

}  // namespace
