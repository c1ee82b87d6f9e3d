// Row ids by UUID on Informix: the UUIDs loaded into the session's temporary table
// t<session>_<registration>, outer-joined to the table (its current rows when archived
// in place, base and adds rows when versioned), a UUID listed twice answered once, the
// table dropped at the end; a failed drop is only logged, a failed statement is -51, a
// failed creation its own code, and a name that is no plain name sends nothing.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

const VYRWCHAR* const kUuids[] = {u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", u"{11111111-2222-3333-4444-555555555555}",
                                  u"{6f9619ff-8b86-d011-b42d-00c04fc964ff}"};

DB_REGINFO parcels(int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = 12;
  r.object_flags = flags;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return r;
}

class InformixRowidUuid : public ifxtest::ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    inst_->vyr_id = 77;
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // The temporary table made and filled with the three UUIDs.
  void expect_load() {
    expect("CREATE TEMP TABLE t77_12 (globalid CHAR(38))");
    expect("INSERT INTO t77_12 VALUES (?)");
    for (const VYRWCHAR* uuid : kUuids) odbc_.binds({vyr::core::narrow(uuid)});
  }
  void answer_join(const char* sql) {
    expect(sql);
    odbc_.column("objectid", SQL_BIGINT, 19, 0, true);
    odbc_.column("globalid", SQL_CHAR, 38, 0, true);
  }
  int run(const DB_REGINFO& reg, int64_t* ids, const VYRWCHAR* column = u"globalid") {
    return DB_stream_query_rowid_by_uuid_array(stream_, &reg, nullptr, column, kUuids, 3, ids);
  }
};

TEST_F(InformixRowidUuid, EachRegistrationKindJoinsItsRowsAndAMissingUuidGetsNoId) {
  const struct {
    const char* why;
    int32_t flags;
    const char* join;
    bool null_row;  // the outer join answers the missing UUID with a NULL row id
  } cases[] = {
      {"plain", 0,
       "SELECT b.objectid, t.globalid FROM t77_12 t LEFT OUTER JOIN VYRSCRIPT:editor1.parcels b ON t.globalid = "
       "b.globalid",
       true},
      {"archived in place: the current rows only", 0x40000,
       "SELECT b.objectid, t.globalid FROM t77_12 t LEFT OUTER JOIN VYRSCRIPT:editor1.parcels b ON ( t.globalid = "
       "b.globalid AND b.KWX_TO_DATE = DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5) )",
       true},
      {"versioned: base and adds rows, matched rows only", 0x8,
       "SELECT DISTINCT b.objectid, t.globalid FROM t77_12 t LEFT OUTER JOIN VYRSCRIPT:editor1.parcels b ON "
       "t.globalid = b.globalid WHERE b.objectid IS NOT NULL UNION SELECT DISTINCT a.objectid, t.globalid FROM "
       "t77_12 t LEFT OUTER JOIN VYRSCRIPT:'editor1'.a12 a ON t.globalid = a.globalid WHERE a.objectid IS NOT NULL ",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_REGINFO reg = parcels(c.flags);
    expect_load();
    answer_join(c.join);
    odbc_.row({"42", "6F9619FF-8B86-D011-B42D-00C04FC964FF"});
    if (c.null_row) odbc_.row({nullptr, "{11111111-2222-3333-4444-555555555555}"});
    expect("DROP TABLE t77_12");
    int64_t ids[3] = {7, 7, 7};
    ASSERT_EQ(run(reg, ids), 0);
    EXPECT_EQ(ids[0], 42);
    EXPECT_EQ(ids[1], 0) << "no row holds it";
    EXPECT_EQ(ids[2], 0) << "the same UUID in another case: answered at its first position only";
    EXPECT_TRUE(odbc_.ok()) << odbc_.statements();
  }
}

TEST_F(InformixRowidUuid, FailuresKeepTheirCodesAndTheTableIsAlwaysDropped) {
  const DB_REGINFO reg = parcels(0);
  const char* join =
      "SELECT b.objectid, t.globalid FROM t77_12 t LEFT OUTER JOIN VYRSCRIPT:editor1.parcels b ON t.globalid = "
      "b.globalid";
  {
    SCOPED_TRACE("the join fails: -51, the table dropped all the same");
    expect_load();
    expect(join);
    odbc_.fail("42S22", -217, "Column (globalid) not found in any table in the query");
    expect("DROP TABLE t77_12");
    int64_t ids[3] = {7, 7, 7};
    EXPECT_EQ(run(reg, ids), QO_DB_IO_ERROR);
    EXPECT_EQ(ids[0], 0) << "the output starts zeroed";
    EXPECT_TRUE(odbc_.ok()) << odbc_.statements();
  }
  {
    SCOPED_TRACE("the drop fails: only a warning, the ids stand");
    expect_load();
    answer_join(join);
    odbc_.row({"42", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"});
    expect("DROP TABLE t77_12");
    odbc_.fail("S0002", -206, "The specified table (t77_12) is not in the database.");
    int64_t ids[3] = {};
    EXPECT_EQ(run(reg, ids), 0);
    EXPECT_EQ(ids[0], 42);
    EXPECT_EQ(ids[2], 0);
    EXPECT_TRUE(odbc_.ok()) << odbc_.statements();
  }
  {
    SCOPED_TRACE("the creation fails: its own code, nothing else sent");
    expect("CREATE TEMP TABLE t77_12 (globalid CHAR(38))");
    odbc_.fail("S0001", -310, "Table (t77_12) already exists in database.");
    int64_t ids[3] = {};
    const int rc = run(reg, ids);
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, QO_DB_IO_ERROR);
    EXPECT_TRUE(odbc_.ok()) << odbc_.statements();
  }
}

TEST_F(InformixRowidUuid, ANameThatIsNoPlainNameSendsNothing) {
  const std::string before = odbc_.statements();
  int64_t ids[3] = {};
  EXPECT_EQ(run(parcels(0), ids, u"globalid) ; DROP TABLE x --"), QO_INVALID_NAME);
  DB_REGINFO reg = parcels(0);
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"objectid, 1");
  EXPECT_EQ(run(reg, ids), QO_INVALID_NAME);
  EXPECT_EQ(odbc_.statements(), before);
  // Into a log file: the same names refused, and without log files the log's own code
  // before any temporary table is made.
  uint32_t not_found[1] = {};
  DB_LOGFILE_INFO log{};
  EXPECT_EQ(DB_stream_query_rowid_by_uuid(stream_, &reg, nullptr, u"globalid", kUuids, 3, not_found, &log),
            QO_INVALID_NAME);
  const DB_REGINFO good = parcels(0);
  EXPECT_EQ(DB_stream_query_rowid_by_uuid(stream_, &good, nullptr, u"globalid", kUuids, 3, not_found, &log),
            QO_LOGS_NOT_ENABLED);
  EXPECT_EQ(odbc_.statements(), before);
  int64_t untouched = 5;
  EXPECT_EQ(DB_stream_query_rowid_by_uuid_array(stream_, &reg, nullptr, u"globalid", kUuids, 0, &untouched), 0);
  EXPECT_EQ(untouched, 5) << "no UUIDs, nothing to answer";
}

}  // namespace
