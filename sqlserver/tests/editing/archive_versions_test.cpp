// Updates of a table archiving in place keep the history: the row's current version
// closes at the stream's archive time and a copy of it, current from that time under a
// new version id, takes the update; a version opened at that same time is changed in
// place; a failed update removes the copies and opens the closed versions again.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace msstest;

constexpr const char* kCloseOne =
    "select KWX_ARCHIVE_OID, [OBJECTID], KWX_TO_DATE FROM [gisdb].[EDITOR1].[PARCELS] WITH (ROWLOCK,UPDLOCK) WHERE "
    "[OBJECTID] = ? AND KWX_TO_DATE = ? AND KWX_FROM_DATE <> ? ";
constexpr const char* kCopy =
    "INSERT INTO [gisdb].[EDITOR1].[PARCELS] ([OBJECTID],[NAME],KWX_FROM_DATE,KWX_ARCHIVE_OID) SELECT "
    "[OBJECTID],[NAME],?,? FROM [gisdb].[EDITOR1].[PARCELS] WHERE KWX_ARCHIVE_OID = ?";
// The update itself: the row's current version read locked and written back.
constexpr const char* kUpdate =
    "SELECT [NAME] FROM [gisdb].[EDITOR1].[PARCELS] WITH (ROWLOCK,UPDLOCK) WHERE [OBJECTID] = ? AND KWX_TO_DATE = ?";

class MssArchiveVersions : public EditTest {
 protected:
  void start() {
    open_stream();
    const SQL_TIMESTAMP_STRUCT at{2026, 3, 29, 2, 30, 0, 0};
    std::memcpy(stream_->archive_time, &at, sizeof at);
    reg_ = registration(12, DB_REG_ARCHIVING);
    hooked_registration() = reg_;
    inst_->common.hooks.column_defs_hook = nullptr;
    VYRWCHAR* names[] = {const_cast<VYRWCHAR*>(u"NAME")};
    ASSERT_EQ(DB_stream_init_set_row(stream_, &reg_, 42, 1, names, nullptr), 0);
    const DB_COLUMN_DEF def = column(u"NAME", DB_CT_NSTRING, 20);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, &def), 0);
  }
  void expect_current(bool found) {
    odbc_.expect(kCloseOne);
    odbc_.binds({"42", "9999-12-31 23:59:59.0", "2026-03-29 02:30:00.0"});
    odbc_.column("KWX_ARCHIVE_OID", SQL_BIGINT, 19, 0, false);
    odbc_.column("OBJECTID", SQL_BIGINT, 19, 0, false);
    odbc_.column("KWX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
    if (found) odbc_.row({"42", "42", "9999-12-31 23:59:59"});
  }
  // The table's columns, for the copy: the archive columns are written by it.
  void expect_columns() {
    odbc_.expect(
        "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
        "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     "
        "LEFT OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  "
        "schema_name(o.schema_id) = ?     ORDER BY c.column_id");
    odbc_.binds({"PARCELS", "EDITOR1"});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
    odbc_.column("type", SQL_WVARCHAR, 128, 0, true);
    odbc_.column("is_nullable", SQL_INTEGER, 10, 0, true);
    odbc_.column("max_length", SQL_INTEGER, 10, 0, true);
    odbc_.column("precision", SQL_INTEGER, 10, 0, true);
    odbc_.column("scale", SQL_INTEGER, 10, 0, true);
    odbc_.column("base", SQL_WVARCHAR, 128, 0, true);
    odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", nullptr});
    odbc_.row({"NAME", "nvarchar", "1", "40", "0", "0", nullptr});
    odbc_.row({"KWX_ARCHIVE_OID", "bigint", "0", "8", "19", "0", nullptr});
    odbc_.row({"KWX_FROM_DATE", "datetime2", "0", "8", "27", "7", nullptr});
    odbc_.row({"KWX_TO_DATE", "datetime2", "0", "8", "27", "7", nullptr});
  }
  void expect_new_ids() {
    odbc_.expect("{call gisdb.EDITOR1.i12_get_ids (?,?,?,?)}");
    odbc_.binds({"2", "1", "<out>", "<out>"});
    odbc_.output(3, "700");
    odbc_.output(4, "1");
  }
  void expect_update() {
    odbc_.expect(kUpdate);
    odbc_.binds({"42", "9999-12-31 23:59:59.0"});
    odbc_.column("NAME", SQL_WVARCHAR, 20, 0, true);
    odbc_.row({"Oak"});
  }
  int update() {
    std::u16string name = u"Elm";
    int16_t indicators[1] = {DB_IND_VALUE};
    void* values[1] = {name.data()};
    return DB_stream_execute_update_row(stream_, indicators, values, 0, nullptr, 0);
  }
  DB_REGINFO reg_{};
};

TEST_F(MssArchiveVersions, AnUpdateClosesTheCurrentVersionAndChangesItsCopy) {
  start();
  expect_current(true);
  expect_columns();
  odbc_.expect(kCopy);
  odbc_.binds({"2026-03-29 02:30:00.0", "700", "42"});
  expect_new_ids();
  expect_update();
  const size_t at = mark();
  ASSERT_EQ(update(), 0) << odbc_.faults();
  const std::string sent = params_since(at);
  // Found as current, closed at the archive time, copied under version 700 from that time,
  // and the copy (the row's current version now) updated.
  EXPECT_NE(sent.find("1=42;2=9999-12-31 23:59:59.0;3=2026-03-29 02:30:00.0;\nrow 1: 1=42; 2=42; 3=2026-03-29 02:30:00.0;\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("1=2026-03-29 02:30:00.0;2=700;3=42;\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("1=42;2=9999-12-31 23:59:59.0;\nrow 1: 1=Elm;\n"), std::string::npos) << sent;
}

// A version opened at this archive time already (an earlier update of the same moment)
// is not found and the update changes it in place: one closed version per moment.
TEST_F(MssArchiveVersions, AVersionOfTheSameMomentIsUpdatedInPlace) {
  start();
  expect_current(false);
  expect_update();
  EXPECT_EQ(update(), 0);
}

// The update fails: its copy goes and the closed version is current again.
TEST_F(MssArchiveVersions, AFailedUpdateRestoresTheVersions) {
  start();
  expect_current(true);
  expect_columns();
  odbc_.expect(kCopy);
  odbc_.binds({"2026-03-29 02:30:00.0", "700", "42"});
  expect_new_ids();
  odbc_.expect(kUpdate);
  odbc_.fail("23000", 547, "The UPDATE statement conflicted with the CHECK constraint");
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ? AND KWX_TO_DATE = ?");
  odbc_.binds({"42", "9999-12-31 23:59:59.0"});
  odbc_.expect("update [gisdb].[EDITOR1].[PARCELS] set KWX_TO_DATE = ? where KWX_ARCHIVE_OID = ?");
  odbc_.binds({"9999-12-31 23:59:59.0", "42"});
  const size_t at = mark();
  EXPECT_NE(update(), 0);
  const std::string sent = params_since(at);
  EXPECT_NE(sent.find("1=42;2=9999-12-31 23:59:59.0;\n1=9999-12-31 23:59:59.0;2=42;\n"), std::string::npos) << sent;
}

}  // namespace
