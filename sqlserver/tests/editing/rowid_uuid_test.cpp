// Row ids by UUID through the scripted driver: the session's temporary table made once
// and left empty, the join for plain, history and versioned tables, every position of a
// UUID listed twice filled, the server's upper-case unbraced form matched, and a UUID
// column name that is no identifier refused before anything is sent.
#include <string>
#include <vector>

#include "edit_fixture.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"

namespace {

using msstest::EditTest;
using msstest::registration;

using MssRowidByUuid = EditTest;

const char* kProbe = "SELECT CASE WHEN OBJECT_ID('tempdb..#VYR_UUID_TEMP') IS NULL THEN 0 ELSE 1 END";
const char* kCreate = "CREATE TABLE #VYR_UUID_TEMP (globalid uniqueidentifier)";
const char* kLoad = "INSERT INTO #VYR_UUID_TEMP VALUES (?)";
const char* kEmpty = "TRUNCATE TABLE #VYR_UUID_TEMP";

const VYRWCHAR* kUuids[] = {u"{6f9619ff-8b86-d011-b42d-00c04fc964ff}", u"{11111111-2222-3333-4444-555555555555}",
                            u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"};

TEST_F(MssRowidByUuid, JoinByKindOfTable) {
  struct Case {
    const char* why;
    int32_t flags;
    bool table_exists;
    const char* join;
    const char* join_params;
  } cases[] = {
      {"plain, first call of the session", 0, false,
       "SELECT b.[OBJECTID], t.globalid FROM #VYR_UUID_TEMP t LEFT OUTER JOIN [gisdb].[EDITOR1].[PARCELS] b ON "
       "t.globalid = b.[GLOBALID]",
       ""},
      {"history rows: the current one only", DB_REG_ARCHIVING, true,
       "SELECT b.[OBJECTID], t.globalid FROM #VYR_UUID_TEMP t LEFT OUTER JOIN [gisdb].[EDITOR1].[PARCELS] b ON "
       "t.globalid = b.[GLOBALID] AND b.KWX_TO_DATE = ?",
       "1=9999-12-31 23:59:59.0;\n"},
      {"versioned: the adds table too", DB_REG_MULTIVERSION, true,
       "SELECT V.[OBJECTID], V.globalid FROM (SELECT distinct b.[OBJECTID], t.globalid FROM #VYR_UUID_TEMP t LEFT "
       "OUTER JOIN [gisdb].[EDITOR1].[PARCELS] b ON t.globalid = b.[GLOBALID] WHERE b.[OBJECTID] IS NOT NULL UNION "
       "SELECT distinct b.[OBJECTID], t.globalid FROM #VYR_UUID_TEMP t LEFT OUTER JOIN [gisdb].[EDITOR1].[a12] b ON "
       "t.globalid = b.[GLOBALID] WHERE b.[OBJECTID] IS NOT NULL) V",
       ""},
  };
  open_stream();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_REGINFO reg = registration(12, c.flags);
    odbc_.expect(kProbe);
    odbc_.column("exists", SQL_INTEGER, 10, 0, false);
    odbc_.row({c.table_exists ? "1" : "0"});
    if (!c.table_exists) odbc_.expect(kCreate);
    odbc_.expect(kLoad);
    for (const VYRWCHAR* uuid : kUuids) odbc_.binds({N(uuid)});  // as given, one array row each
    odbc_.expect(c.join);
    msstest::binds_log(odbc_, c.join_params);
    odbc_.column("OBJECTID", SQL_BIGINT, 19, 0, true);
    odbc_.column("globalid", SQL_WVARCHAR, 36, 0, true);
    odbc_.row({"42", "6F9619FF-8B86-D011-B42D-00C04FC964FF"});
    odbc_.row({nullptr, "11111111-2222-3333-4444-555555555555"});
    odbc_.expect(kEmpty);
    int64_t ids[3] = {7, 7, 7};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_query_rowid_by_uuid_array(stream_, &reg, nullptr, u"GLOBALID", kUuids, 3, ids), 0);
    EXPECT_EQ(ids[0], 42);
    EXPECT_EQ(ids[1], 0) << "no row holds it";
    EXPECT_EQ(ids[2], 42) << "listed twice, in another case: filled too";
    const std::string p = params_since(at);
    EXPECT_NE(p.find("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"), std::string::npos) << p;
    EXPECT_NE(p.find(c.join_params), std::string::npos) << p;
  }
}

// A failing join still leaves the table empty, and its error is the answer; a UUID column
// that is no plain identifier never reaches the text.
TEST_F(MssRowidByUuid, FailuresAndHostileColumn) {
  open_stream();
  const DB_REGINFO reg = registration(12, 0);
  int64_t ids[3] = {};
  const size_t at = mark();
  for (const VYRWCHAR* column : {u"GLOBALID] b ON 1 = 1; DROP TABLE x --", u"a b"})
    EXPECT_EQ(DB_stream_query_rowid_by_uuid_array(stream_, &reg, nullptr, column, kUuids, 3, ids),
              QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(params_since(at), "");

  odbc_.expect(kProbe);
  odbc_.column("exists", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  odbc_.expect(kLoad);
  odbc_.binds({"{6f9619ff-8b86-d011-b42d-00c04fc964ff}"});
  odbc_.binds({"{11111111-2222-3333-4444-555555555555}"});
  odbc_.binds({"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"});
  odbc_.expect(
      "SELECT b.[OBJECTID], t.globalid FROM #VYR_UUID_TEMP t LEFT OUTER JOIN [gisdb].[EDITOR1].[PARCELS] b ON "
      "t.globalid = b.[GLOBALID]");
  odbc_.fail("42S22", 207, "Invalid column name 'GLOBALID'.");
  odbc_.expect(kEmpty);
  ids[0] = 5;
  EXPECT_EQ(DB_stream_query_rowid_by_uuid_array(stream_, &reg, nullptr, u"GLOBALID", kUuids, 3, ids), QO_COLUMN_NOEXIST);
  EXPECT_EQ(ids[0], 0) << "cleared first";
  EXPECT_NE(vyr::core::wstr(stream_->common.xerr.message).find(u"Invalid column name"), std::u16string::npos)
      << "the stream keeps the join's error, not the clean-up's";
}

constexpr const char* kNoCatalogueRow =
    "SELECT logfile_name, logfile_id, logfile_data_id,             registration_id, flags, session_tag, column_name "
    "FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?";

// The log-file form: the UUIDs go into "#t<registration id>", made and dropped each call
// under the caller's column name; the row ids found go into a new temporary log file of
// the table (row ids, emptied by data id), and every position of a UUID without a row
// gets its bit (bit j % 32 of word j / 32), with no id logged for it. A hostile column
// name is refused before anything is made.
TEST_F(MssRowidByUuid, LogFileOfTheFoundRows) {
  open_stream();
  DB_SERVER_CONFIG config = {};
  config.maxstandalonelogs = 3;
  inst_->server_config = &config;
  inst_->vyr_id = 42;
  ASSERT_EQ(DB_log_init(inst_), 0);
  inst_->log_state->catalogue_checked = 1;
  inst_->role_cache.push_back({u"gisdb", {}, 0});
  const DB_REGINFO reg = registration(12, 0);
  msstest::hooked_registration() = reg;
  DB_LOGFILE_INFO log = {};
  uint32_t missing[2] = {0xffffffffu, 0xffffffffu};
  EXPECT_EQ(DB_stream_query_rowid_by_uuid(stream_, &reg, nullptr, u"GUID]) DROP TABLE x --", kUuids, 3, missing, &log),
            QO_INVALID_PARAM_VALUE);

  odbc_.expect("CREATE TABLE #t12 ([GLOBALID] uniqueidentifier)");
  odbc_.expect("INSERT INTO #t12 VALUES (?)");
  odbc_.binds({"{6f9619ff-8b86-d011-b42d-00c04fc964ff}"});
  odbc_.binds({"{11111111-2222-3333-4444-555555555555}"});
  odbc_.binds({"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"});
  odbc_.expect(kNoCatalogueRow);
  odbc_.binds({"XX00000042_0"});
  for (const char* c : {"logfile_name", "logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag",
                        "column_name"})
    odbc_.column(c, SQL_WVARCHAR, 255, 0, true);
  odbc_.expect("{? = call gisdb.vyr.VYR_logfile_pool_get_id (?, ?, ?)}");
  odbc_.binds({"<out>", "42", "1", "0"});
  odbc_.output(1, "4");
  odbc_.expect(
      "SELECT b.[OBJECTID], t.[GLOBALID] FROM #t12 t LEFT OUTER JOIN [gisdb].[EDITOR1].[PARCELS] b ON t.[GLOBALID] = "
      "b.[GLOBALID]");
  odbc_.column("OBJECTID", SQL_BIGINT, 19, 0, true);
  odbc_.column("GLOBALID", SQL_WVARCHAR, 36, 0, true);
  odbc_.row({"42", "6F9619FF-8B86-D011-B42D-00C04FC964FF"});
  odbc_.row({nullptr, "11111111-2222-3333-4444-555555555555"});
  odbc_.expect("DROP TABLE #t12");
  odbc_.expect(
      "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id,vyr_row_id) SELECT 2147483646, ? WHERE NOT EXISTS "
      "(SELECT 1 FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646 AND vyr_row_id = ?)");
  odbc_.binds({"42", "42"});
  const size_t at = mark();
  ASSERT_EQ(DB_stream_query_rowid_by_uuid(stream_, &reg, nullptr, u"GLOBALID", kUuids, 3, missing, &log), 0);
  EXPECT_EQ(missing[0], 2u) << "only the UUID without a row";
  EXPECT_EQ(msstest::N(log.table_name), "gisdb.EDITOR1.PARCELS");
  EXPECT_EQ(log.registration_id, 12);
  EXPECT_EQ(log.flags & (DB_LOG_ROWID | DB_LOG_DELETE_BY_ID), DB_LOG_ROWID | DB_LOG_DELETE_BY_ID);
  const std::string p = params_since(at);
  EXPECT_NE(p.find("1=42;2=42;"), std::string::npos) << p;
  EXPECT_EQ(p.find("=-1;"), std::string::npos) << "no id for the missing UUID: " << p;
  inst_->server_config = nullptr;
}

}  // namespace
