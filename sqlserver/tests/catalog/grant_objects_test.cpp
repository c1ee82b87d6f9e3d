// GRANT and REVOKE name their object in the current database: a database part is left
// out, and an object of another database is granted there, the connection going back
// afterwards, also when the statement fails.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using msstest::N;
using msstest::Scripted;

using MssGrantObjects = Scripted;

TEST_F(MssGrantObjects, DatabasePartLeftOutAndAnotherDatabaseEntered) {
  struct Case {
    const char16_t* object;
    bool grant;
    const char* use;  // the database the statement runs in, when another
    const char* statement;
  };
  const Case cases[] = {
      {u"gisdb.editor1.d12", true, nullptr, "GRANT SELECT,DELETE,UPDATE,INSERT ON editor1.d12 TO [vyr]"},
      {u"[GISDB].[gis].[odd]]na.me]", false, nullptr, "REVOKE SELECT,DELETE,UPDATE,INSERT ON [gis].[odd]]na.me] FROM [vyr]"},
      {u"editor1.d12", true, nullptr, "GRANT SELECT,DELETE,UPDATE,INSERT ON editor1.d12 TO [vyr]"},
      {u"d12", true, nullptr, "GRANT SELECT,DELETE,UPDATE,INSERT ON d12 TO [vyr]"},
      {u"[my.db].\"gis\".t1", true, "my.db", "GRANT SELECT,DELETE,UPDATE,INSERT ON \"gis\".t1 TO [vyr]"},
      {u"other.editor1.i12_get_ids", false, "other", "REVOKE SELECT,DELETE,UPDATE,INSERT ON editor1.i12_get_ids FROM [vyr]"},
  };
  open_ready();
  inst_->single_database = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.object));
    if (c.use) odbc_.expect(("use [" + std::string(c.use) + "]").c_str());
    odbc_.expect(c.statement);
    if (c.use) odbc_.expect("use [gisdb]");
    EXPECT_EQ(vyr::sqlserver::db_grant_revoke(inst_, u"SELECT,DELETE,UPDATE,INSERT", c.object, u"vyr", c.grant, false),
              0)
        << odbc_.faults();
    EXPECT_EQ(N(inst_->current_database), "gisdb");
  }
}

// A refused grant in another database: the connection goes back and the refusal's
// error stays the one reported; a database that cannot be entered sends no grant.
TEST_F(MssGrantObjects, RefusalInAnotherDatabaseStillGoesBack) {
  open_ready();
  inst_->single_database = 0;
  odbc_.expect("use [other]");
  odbc_.expect("GRANT EXECUTE ON editor1.i12_get_ids TO [vyr]");
  odbc_.fail("42000", 15151, "cannot find the object");
  odbc_.expect("use [gisdb]");
  EXPECT_NE(vyr::sqlserver::db_grant_revoke(inst_, u"EXECUTE", u"other.editor1.i12_get_ids", u"vyr", true, false), 0);
  EXPECT_EQ(N(inst_->common.xerr.message), "42000:cannot find the object");
  EXPECT_EQ(N(inst_->current_database), "gisdb");
  odbc_.expect("use [gone]");
  odbc_.fail("08004", 911, "database does not exist");
  EXPECT_NE(vyr::sqlserver::db_grant_revoke(inst_, u"EXECUTE", u"gone.editor1.i12_get_ids", u"vyr", true, false), 0);
  EXPECT_EQ(N(inst_->common.xerr.message), "08004:database does not exist");
  EXPECT_EQ(N(inst_->current_database), "gisdb");
}

}  // namespace
