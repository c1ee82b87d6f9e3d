// The z/OS log-file purges pick the temporary log files with SYSIBM.MOD: at the start
// only those of connections definitely gone (or this connection's own id) go, a failed
// look-up keeping its row; at the end the session's own go, their data tables dropped
// once each, and the catalogue rows last.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/common/log_files.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// The text ends in "WHERE " and the tests append conditions that begin with a space, so two spaces
// follow WHERE. The ten columns stand in the order that catalogue_columns() describes and the rows
// below fill.
constexpr const char* kListing =
    "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name, "
    "logfile_data_db, logfile_data_owner, logfile_data_table FROM GISDB.BOB.VYR_LOGFILES WHERE ";

void catalogue_columns() {
  for (const char* c : {"LOGFILE_NAME", "LOGFILE_ID", "LOGFILE_DATA_ID", "REGISTRATION_ID", "FLAGS", "SESSION_TAG",
                        "COLUMN_NAME", "LOGFILE_DATA_DB", "LOGFILE_DATA_OWNER", "LOGFILE_DATA_TABLE"}) {
    const std::string name = c;
    // The three names containing "_ID", with FLAGS and SESSION_TAG, become integers and the other
    // five text. A column added later with "_ID" anywhere in its name would turn into an integer
    // too.
    const bool number = name.find("_ID") != std::string::npos || name == "FLAGS" || name == "SESSION_TAG";
    scripted_db2().column(c, number ? SQL_INTEGER : SQL_VARCHAR, number ? 10 : 64, 0, true);
  }
}

// Connection 41 is live, the look-up of 42 fails, every other id is gone.
int32_t process_of(void*, int64_t id, SM_PINFO** out) {
  // Static, so the pointer handed out for 41 stays valid after the hook returns.
  static SM_PINFO live{};
  *out = nullptr;
  if (id == 41) {
    *out = &live;
    return 0;
  }
  // The two failures must stay distinct: QO_FAILURE means the connection is gone and its log files
  // may be purged, while QO_DB_IO_ERROR leaves that unknown, so the row is kept.
  return id == 42 ? QO_DB_IO_ERROR : QO_FAILURE;
}

class Db2ZosLogPurge : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("BOB", u"bob");
    // The session's own id. The OWN row's tag and the session_tag = 17 conditions depend on it, so
    // they change together.
    inst_->vyr_id = 17;
    inst_->max_standalone_logs = 2;
    inst_->allow_session_logfile = 0;
    inst_->hold_logpool_tables = 0;
  }
};

TEST_F(Db2ZosLogPurge, TheStartPurgesOnlyTemporaryLogFilesOfConnectionsDefinitelyGone) {
  inst_->common.hooks.pinfo_by_id_hook = process_of;
  // MOD(flags,2) = 0 selects rows whose lowest flag bit is clear: 0, 8 and 16 qualify, 17 would
  // not.
  scripted_db2().expect((std::string(kListing) + " SYSIBM.MOD(flags,2) = 0").c_str());
  catalogue_columns();
  scripted_db2().row({"LIVE", "1", "1", "12", "0", "41", nullptr, "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  scripted_db2().row({"UNKNOWN", "2", "2", "12", "0", "42", nullptr, "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  // A log file with a data table of its own, VYR_LOGDATA43_1, so the purge drops the whole table.
  scripted_db2().row({"GONE", "3", "3", "12", "16", "43", nullptr, "GISDB", "BOB", "VYR_LOGDATA43_1"});
  // This one keeps its data in the common VYR_LOGFILE_DATA, so only the rows with its
  // logfile_data_id, 4, are deleted and the table stays.
  scripted_db2().row({"OWN", "4", "4", "12", "8", "17", nullptr, "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  // Here each catalogue row goes before its data, file by file, the reverse of the order at the
  // end of a session. No statement is queued for ids 1 and 2, whose rows must stay.
  scripted_db2().expect("DELETE FROM GISDB.BOB.VYR_LOGFILES WHERE logfile_id = 3");
  scripted_db2().expect("DROP TABLE GISDB.BOB.VYR_LOGDATA43_1");
  scripted_db2().expect("DELETE FROM GISDB.BOB.VYR_LOGFILES WHERE logfile_id = 4");
  scripted_db2().expect("DELETE FROM GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = 4");
  ASSERT_EQ(DB_log_init(inst_), 0);
  // Checked before the end's statements are queued, so that a fault of the start is reported as
  // such.
  EXPECT_EQ(scripted_db2().faults(), "");
  // The end: no catalogue left to read, which is no error.
  scripted_db2().expect((std::string(kListing) + " session_tag = 17 AND SYSIBM.MOD(flags,2) = 0").c_str());
  // SQLCODE -204 with state 42704 is DB2's undefined name. DB_log_end turns it into success.
  scripted_db2().fail("42704", -204, "SQL0204N  \"BOB.VYR_LOGFILES\" is an undefined name.");
  EXPECT_EQ(DB_log_end(inst_), 0);
  EXPECT_EQ(scripted_db2().faults(), "");
}

TEST_F(Db2ZosLogPurge, TheEndDropsEachDataTableOnceAndThenTheSessionsCatalogueRows) {
  inst_->common.hooks.pinfo_by_id_hook = process_of;
  // The start's listing gets columns but no rows, so DB_log_init purges nothing and the statements
  // after it belong to the end alone.
  scripted_db2().expect((std::string(kListing) + " SYSIBM.MOD(flags,2) = 0").c_str());
  catalogue_columns();
  ASSERT_EQ(DB_log_init(inst_), 0);
  const std::string own = std::string(kListing) + " session_tag = 17 AND SYSIBM.MOD(flags,2) = 0";
  scripted_db2().expect(own.c_str());
  catalogue_columns();
  scripted_db2().row({"ALONE", "5", "5", "12", "16", "17", nullptr, "GISDB", "BOB", "VYR_LOGDATA17_1"});
  scripted_db2().row({"SHARED", "6", "6", "12", "8", "17", nullptr, "GISDB", "BOB", "VYR_LOGFILE_DATA"});
  scripted_db2().expect("DROP TABLE GISDB.BOB.VYR_LOGDATA17_1");
  scripted_db2().expect("DELETE FROM GISDB.BOB.VYR_LOGFILE_DATA WHERE logfile_data_id = 6");
  // A single DELETE removes the catalogue rows of both files, 5 and 6, under the same condition
  // that listed them. It comes after the data statements because those rows are what names the
  // data tables.
  scripted_db2().expect("DELETE FROM GISDB.BOB.VYR_LOGFILES WHERE session_tag = 17 AND SYSIBM.MOD(flags,2) = 0");
  EXPECT_EQ(DB_log_end(inst_), 0);
  EXPECT_EQ(scripted_db2().faults(), "");
}

}  // namespace
