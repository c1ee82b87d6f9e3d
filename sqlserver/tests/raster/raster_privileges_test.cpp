// Raster-column privileges: the arithmetic of what a grant or revoke gives or takes on the
// business table and on the raster tables, and a grant and revokes over the scripted
// driver (ST_Raster storage has two tables; a revoke that leaves nothing is refused).
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "raster/mss_raster_column.h"
#include "raster_script.h"
#include "vyr/backend/raster_storage.h"

namespace {

using msstest::expect_version;
using msstest::Scripted;
using namespace rastertest;
namespace mss = vyr::sqlserver;

constexpr int32_t S = 2, U = 4, I = 8, D = 16;

TEST(MssRasterPrivilegeMasks, GrantAndRevokeArithmetic) {
  struct Case {
    const char* what;
    bool grant;
    int32_t asked, held;
    int32_t business, tables;
  };
  const Case cases[] = {
      {"UPDATE alone: SELECT added; the raster tables get all four", true, U, 0, S | U, S | U | I | D},
      {"SELECT alone stays SELECT", true, S, 0, S, S},
      {"DELETE adds SELECT, not INSERT", true, D, 0, S | D, S | D},
      {"SELECT revoked from a holder of UPDATE stays: nothing left", false, S, S | U, 0, 0},
      {"SELECT and UPDATE revoked: SELECT goes too, INSERT and DELETE of the raster tables with UPDATE", false,
       S | U, S | U, S | U, S | U | I | D},
      {"UPDATE revoked from a holder of INSERT keeps INSERT on the raster tables", false, U, S | U | I, U, U | D},
      {"INSERT revoked from a holder of UPDATE: the raster tables keep it", false, I, S | U | I, I, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.grant) {
      EXPECT_EQ(mss::db_raster_grant_mask(c.asked), c.business);
      EXPECT_EQ(mss::db_raster_tables_grant_mask(c.business), c.tables);
    } else {
      const int32_t business = mss::db_raster_revoke_mask(c.asked, c.held);
      EXPECT_EQ(business, c.business);
      if (business) EXPECT_EQ(mss::db_raster_tables_revoke_mask(business, c.held), c.tables);
    }
  }
}

// The column is read once and kept: between a server's changes of raster columns the
// cache holds it whatever the clock does.
using MssRasterPrivileges = RasterScripted;

TEST_F(MssRasterPrivileges, GrantReachesTheStRasterTablesAndAnEmptyRevokeIsRefused) {
  open_ready();
  expect_rastercolumn_rows(odbc_, select_from() + "   WHERE rastercolumn_id = ? ", {rastercolumn_row("7", "EDITOR1", false, "196608")});
  odbc_.binds({"7"});
  odbc_.expect("GRANT UPDATE, SELECT   ON [EDITOR1].[PARCELS] TO [bob]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[VYR_AUX_7] TO [bob]");
  odbc_.expect("GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[VYR_BLK_7] TO [bob]");
  EXPECT_EQ(DB_rastercolumn_grant_access(inst_, 7, U, 0, u"bob"), 0);
  // bob holds SELECT and UPDATE: revoking SELECT alone leaves nothing to revoke
  odbc_.expect(
      "SELECT DISTINCT PRIVILEGE_TYPE FROM [GISDB].INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE GRANTEE = ? AND "
      "TABLE_SCHEMA = ? AND TABLE_NAME = ?");
  odbc_.binds({"BOB", "EDITOR1", "PARCELS"});
  odbc_.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
  odbc_.row({"SELECT"});
  odbc_.row({"UPDATE"});
  EXPECT_EQ(DB_rastercolumn_revoke_access(inst_, 7, S, u"bob"), QO_NOTHING_TO_REVOKE);
  EXPECT_NE(log_text().find("DB_rastercolumn_revoke_access error -441"), std::string::npos);
  EXPECT_EQ(DB_rastercolumn_revoke_access(inst_, 7, 0, u"bob"), 0) << "nothing asked: no statement";
  // UPDATE revoked from a holder of INSERT: the raster tables lose UPDATE and DELETE only
  odbc_.expect(
      "SELECT DISTINCT PRIVILEGE_TYPE FROM [GISDB].INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE GRANTEE = ? AND "
      "TABLE_SCHEMA = ? AND TABLE_NAME = ?");
  odbc_.binds({"BOB", "EDITOR1", "PARCELS"});
  odbc_.column("PRIVILEGE_TYPE", SQL_WVARCHAR, 10, 0, true);
  for (const char* p : {"SELECT", "UPDATE", "INSERT"}) odbc_.row({p});
  odbc_.expect("REVOKE UPDATE   ON [EDITOR1].[PARCELS] FROM [bob]");
  odbc_.expect("REVOKE UPDATE, DELETE   ON [EDITOR1].[VYR_AUX_7] FROM [bob]");
  odbc_.expect("REVOKE UPDATE, DELETE   ON [EDITOR1].[VYR_BLK_7] FROM [bob]");
  EXPECT_EQ(DB_rastercolumn_revoke_access(inst_, 7, U, u"bob"), 0);
}

}  // namespace
