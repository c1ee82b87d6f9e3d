// The purge of dead connections' rows on request: the purge procedure on the autonomous
// connection, nothing on a read-only connection or before the engine's tables exist, and
// a failure logged with the DBMS's error and returned.
#include <string>

#include "../mss_scripted.h"
#include "vyr/backend_api.h"

namespace {

using msstest::Scripted;

using MssPinfoPurge = Scripted;

TEST_F(MssPinfoPurge, DeadConnectionsRowsGoThroughThePurgeProcedure) {
  open_ready();
  odbc_.expect("{call gisdb.vyr.VYR_purge_processes}");
  EXPECT_EQ(DB_pinfo_purge_unused(inst_), 0);
  const size_t sent = odbc_.statements().size();
  inst_->read_only = 1;
  EXPECT_EQ(DB_pinfo_purge_unused(inst_), 0);
  inst_->read_only = 0;
  inst_->installed = 0;
  EXPECT_EQ(DB_pinfo_purge_unused(inst_), 0);
  EXPECT_EQ(odbc_.statements().size(), sent) << "nothing sent without tables or on a read-only connection";
  EXPECT_EQ(DB_pinfo_purge_unused(nullptr), QO_INVALID_POINTER);
}

TEST_F(MssPinfoPurge, AFailedPurgeIsLoggedAndReturned) {
  open_ready();
  odbc_.expect("{call gisdb.vyr.VYR_purge_processes}");
  odbc_.fail("HY000", 8180, "Statement(s) could not be prepared.");
  EXPECT_EQ(DB_pinfo_purge_unused(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8180);
  const std::string log = log_text();
  EXPECT_NE(log.find("ERROR in clearing lock and process tables."), std::string::npos) << log;
  EXPECT_NE(log.find("DBMS error code: 8180"), std::string::npos) << log;
}

}  // namespace
