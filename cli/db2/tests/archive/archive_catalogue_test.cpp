// The archive catalogue and archive moments on DB2, in a zone with daylight saving and
// at moments after 2038: an archiving table's catalogue row read on the autonomous
// connection with its two tables named from their registrations, a stream's archive
// time, the DBMS clock under a share lock of the archive lock table, and the moment of a
// difference query taken under exclusive locks of the registrations' own tables.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "archive_time_zone.h"
#include "db2_open_fixture.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

constexpr const char* kArchives =
    "SELECT   archiving_regid,   history_regid,   from_date,   to_date,   archive_date,   archive_flags FROM "
    "GISDB.VYR.VYR_ARCHIVES";
constexpr const char* kClock =
    "SELECT   CURRENT TIMESTAMP - CURRENT TIMEZONE ,   CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1";

DB_REGINFO reg(int32_t id, const char16_t* table, int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = id;
  r.object_flags = flags;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, id == 13 ? u"HIST_OID" : u"OBJECTID");
  return r;
}

// 12 is versioned and archives into 13; 14 is archived in place.
int32_t by_id(void*, int64_t id, DB_REGINFO* out) {
  if (id == 12) return *out = reg(12, u"PARCELS", DB_REG_MULTIVERSION | DB_REG_ARCHIVING), 0;
  if (id == 13) return *out = reg(13, u"PARCELS_H", DB_REG_HISTORY), 0;
  if (id == 14) return *out = reg(14, u"ROADS", DB_REG_ARCHIVING), 0;
  return QO_TABLE_NOREGISTERED;
}

// The client's spelling of a name is not the registration's.
int32_t by_name(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t = table;
  if (t == u"owner.parcels") return by_id(nullptr, 12, out);
  if (t == u"owner.roads") return by_id(nullptr, 14, out);
  return QO_TABLE_NOREGISTERED;
}

class Db2Archives : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    inst_->common.hooks.registration_by_id_hook = by_id;
    inst_->common.hooks.registration_by_name_hook = by_name;
  }
  void TearDown() override {
    if (s_) {
      DB_stream_free(s_);
      std::free(s_);
    }
    Db2OpenTest::TearDown();
  }
  void archives_row(const char* archiving, const char* history, const char* date) {
    scripted_db2().column("ARCHIVING_REGID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("HISTORY_REGID", SQL_INTEGER, 10, 0, false);
    scripted_db2().column("FROM_DATE", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("TO_DATE", SQL_VARCHAR, 32, 0, false);
    scripted_db2().column("ARCHIVE_DATE", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().column("ARCHIVE_FLAGS", SQL_BIGINT, 19, 0, false);
    scripted_db2().row({archiving, history, "KWX_FROM_DATE", "KWX_TO_DATE", date, "0"});
  }
  void clock_row(const char* utc, const char* local) {
    scripted_db2().expect(kClock);
    scripted_db2().column("1", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().column("2", SQL_TYPE_TIMESTAMP, 26, 6, false);
    scripted_db2().row({utc, local});
  }
  std::string ends(size_t mark) const { return scripted_db2().transactions().substr(mark); }
  std::string commit(int c) const { return "commit " + std::to_string(c) + ";"; }
  std::string rollback(int c) const { return "rollback " + std::to_string(c) + ";"; }
  DB_STREAM* stream() {
    const DB_STREAM_CALLER caller{u"VYR", "1_1"};
    DB_STREAM_OPTIONS options{};
    EXPECT_EQ(DB_stream_init(&s_, inst_, &caller, &options), 0);
    return s_;
  }
  DB_STREAM* s_ = nullptr;
  // Constructed before the fixture's set-up runs, put back after its tear-down.
  db2test::ArchiveTimeZone zone_;
};

// By the archiving id or else by the history id; every archive's date is kept in UTC, a
// history table's too: a local time in the hour the clocks repeat would read back an hour
// early. The autonomous connection commits its reading, also when no row is found.
TEST_F(Db2Archives, TheCatalogueRowNamesBothTablesInTheTimeOfItsKind) {
  struct Case {
    int32_t archiving, history;
    const char* where;
    const char* bound;
    const char* row_archiving;
    const char* row_history;
    const char* date;
    const char* table;
    const char* history_table;
    const char* rowid;
    int64_t seconds;
  } cases[] = {
      {12, 0, " WHERE archiving_regid = ?", "12", "12", "13", "2040-10-28 02:30:00", "GISDB.OWNER.PARCELS",
       "GISDB.OWNER.PARCELS_H", "HIST_OID", 2235004200},
      {0, 14, " WHERE history_regid = ?", "14", "14", "14", "2040-01-15 12:00:00", "GISDB.OWNER.ROADS",
       "GISDB.OWNER.ROADS", "OBJECTID", 2210241600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const size_t mark = scripted_db2().transactions().size();
    scripted_db2().expect((std::string(kArchives) + c.where).c_str());
    scripted_db2().binds({c.bound});
    archives_row(c.row_archiving, c.row_history, c.date);
    DB_ARCHIVE_INFO a{};
    ASSERT_EQ(DB_archive_get_info(inst_, c.archiving, c.history, &a), 0);
    EXPECT_EQ(vyr::core::narrow(a.table_name), c.table);
    EXPECT_EQ(vyr::core::narrow(a.history_table_name), c.history_table);
    EXPECT_EQ(vyr::core::narrow(a.history_rowid_column), c.rowid);
    EXPECT_EQ(vyr::core::narrow(a.from_date), "KWX_FROM_DATE");
    EXPECT_EQ(vyr::core::narrow(a.to_date), "KWX_TO_DATE");
    EXPECT_EQ(a.archive_date, c.seconds);
    EXPECT_EQ(a.archive_flags, 0);
    EXPECT_EQ(ends(mark), commit(autonomous_));
  }

  const size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect((std::string(kArchives) + " WHERE archiving_regid = ?").c_str());
  scripted_db2().binds({"15"});
  scripted_db2().column("ARCHIVING_REGID", SQL_INTEGER, 10, 0, false);
  DB_ARCHIVE_INFO a{};
  EXPECT_EQ(DB_archive_get_info(inst_, 15, 0, &a), QO_NOT_ARCHIVED);
  EXPECT_EQ(ends(mark), commit(autonomous_));
  EXPECT_EQ(a.table_name[0], 0);
}

// A failing read rolls the autonomous connection back and keeps the DBMS's error; a row
// whose registration is gone is the lookup's answer.
TEST_F(Db2Archives, AFailedReadOrAMissingRegistrationIsTheAnswer) {
  size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect((std::string(kArchives) + " WHERE archiving_regid = ?").c_str());
  scripted_db2().binds({"12"});
  scripted_db2().fail("42704", -204, "VYR_ARCHIVES is an undefined name");
  DB_ARCHIVE_INFO a{};
  EXPECT_NE(DB_archive_get_info(inst_, 12, 0, &a), 0);
  EXPECT_EQ(ends(mark), rollback(autonomous_) + commit(autonomous_)) << "rolled back, then closed";
  DB_XERR x{};
  ASSERT_NE(DB_instance_get_xerr(&x, inst_), nullptr);
  EXPECT_EQ(x.dbms_code, -204);

  mark = scripted_db2().transactions().size();
  scripted_db2().expect((std::string(kArchives) + " WHERE archiving_regid = ?").c_str());
  scripted_db2().binds({"12"});
  archives_row("12", "16", "2040-07-01 12:00:00");
  EXPECT_EQ(DB_archive_get_info(inst_, 12, 0, &a), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(ends(mark), commit(autonomous_));
}

// The stream's archive time is the moment's UTC date with its milliseconds; the DBMS
// clock is read under a share lock of the registration's archive lock table (kept open
// to the caller's commit), or with no lock for an empty name.
TEST_F(Db2Archives, ArchiveTimesOfAStream) {
  DB_STREAM* s = stream();
  ASSERT_NE(s, nullptr);
  const double moment = 2466336.916669560;  // 2040-07-01 10:00:00.250 UTC
  ASSERT_EQ(DB_stream_set_archive_time(s, moment), 0);
  SQL_TIMESTAMP_STRUCT t{};
  std::memcpy(&t, s->archive_time, sizeof t);
  EXPECT_EQ(t.year, 2040);
  EXPECT_EQ(t.month, 7);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.fraction, 250000000u);

  for (const char16_t* table : {u"owner.parcels", u""}) {
    SCOPED_TRACE(vyr::core::narrow(table));
    const size_t mark = scripted_db2().transactions().size();
    if (table[0]) scripted_db2().expect("LOCK TABLE OWNER.L12 IN SHARE MODE");
    clock_row("2040-07-01 10:00:00.250000", "2040-07-01 12:00:00.250000");
    double got = 0;
    struct tm date {};
    ASSERT_EQ(DB_stream_get_archive_time(s, table, &got, &date), 0);
    EXPECT_NEAR(got, moment, 1e-8);
    EXPECT_EQ(date.tm_year, 140);
    EXPECT_EQ(date.tm_mon, 6);
    EXPECT_EQ(date.tm_mday, 1);
    EXPECT_EQ(date.tm_hour, 12);
    EXPECT_EQ(ends(mark), "") << "the lock holds to the caller's commit";
  }
  double got = 1;
  struct tm date {};
  EXPECT_EQ(DB_stream_get_archive_time(s, u"owner.lots", &got, &date), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(got, 0);
}

// Each table's archive lock table and then the registration's own qualified table are
// locked exclusively, the moment read in UTC with milliseconds, and the locks released;
// inside a user transaction nothing is locked and its edits stay pending.
TEST_F(Db2Archives, TheDifferenceMomentIsTakenUnderTheTablesLocks) {
  const VYRWCHAR* tables[] = {u"owner.parcels", u"owner.roads"};
  size_t mark = scripted_db2().transactions().size();
  scripted_db2().expect("LOCK TABLE OWNER.L12 IN EXCLUSIVE MODE");
  scripted_db2().expect("LOCK TABLE GISDB.OWNER.PARCELS IN EXCLUSIVE MODE");
  scripted_db2().expect("LOCK TABLE OWNER.L14 IN EXCLUSIVE MODE");
  scripted_db2().expect("LOCK TABLE GISDB.OWNER.ROADS IN EXCLUSIVE MODE");
  clock_row("2040-07-01 10:00:00.250000", "2040-07-01 12:00:00.250000");
  double moment = 0;
  ASSERT_EQ(DB_archive_differences_init(inst_, 2, tables, &moment), 0);
  EXPECT_NEAR(moment, 51318.416669560, 1e-8);  // days since 1899-12-30, UTC
  EXPECT_EQ(ends(mark), rollback(primary_));

  // A failing lock is the answer; the locks taken are released.
  mark = scripted_db2().transactions().size();
  scripted_db2().expect("LOCK TABLE OWNER.L12 IN EXCLUSIVE MODE");
  scripted_db2().fail("40001", -911, "the lock timed out");
  EXPECT_NE(DB_archive_differences_init(inst_, 1, tables, &moment), 0);
  EXPECT_EQ(moment, 0);
  EXPECT_EQ(ends(mark), rollback(primary_));

  // An unregistered name locks nothing.
  const VYRWCHAR* unknown[] = {u"owner.parcels", u"owner.lots"};
  mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_archive_differences_init(inst_, 2, unknown, &moment), QO_TABLE_NOREGISTERED);
  EXPECT_EQ(ends(mark), "");

  ASSERT_EQ(DB_trans_user_start(inst_), 0);
  mark = scripted_db2().transactions().size();
  EXPECT_EQ(DB_archive_differences_init(inst_, 1, tables, &moment), QO_TRANS_IN_PROGRESS);
  EXPECT_EQ(ends(mark), "");
  ASSERT_EQ(DB_trans_user_commit(inst_), 0);
}

// The shared-state manager's archive list (a server's find of a table's archive by
// either table) reads through the root's store: the client's name parsed into DB2's
// parts, the whole name made of them (one past the record's field refused), and the
// catalogue row of the archive.
TEST_F(Db2Archives, TheSharedStatesArchiveListReadsDb2sNamesAndCatalogueRow) {
  auto& store = vyr::common::backend().shared_state_store();
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  ASSERT_EQ(store.table_parse_name(inst_, u"owner.parcels_h", database, owner, table), 0);
  VYRWCHAR full[DB_ARCHIVE_TABLE_LEN] = {};
  ASSERT_EQ(store.table_make_name(database, owner, table, full), 0);
  EXPECT_EQ(vyr::core::narrow(full), "GISDB.OWNER.PARCELS_H");
  const std::u16string long_table(DB_ARCHIVE_TABLE_LEN - 10, u'T');
  EXPECT_EQ(store.table_make_name(u"GISDB", u"OWNER", long_table.c_str(), full), QO_INVALID_NAME);

  scripted_db2().expect((std::string(kArchives) + " WHERE history_regid = ?").c_str());
  scripted_db2().binds({"13"});
  archives_row("12", "13", "2040-07-01 12:00:00");
  DB_ARCHIVE_INFO a{};
  ASSERT_EQ(store.archive_get_info(inst_, -1, 13, &a), 0);
  EXPECT_EQ(vyr::core::narrow(a.table_name), "GISDB.OWNER.PARCELS");
  EXPECT_EQ(vyr::core::narrow(a.history_table_name), "GISDB.OWNER.PARCELS_H");
}

}  // namespace
