// The kwx_util release check: a missing release procedure or an older set asks for a
// (re)install; the current release does not; the server's question gets the same answer.
#include <string>

#include "../mss_scripted.h"
#include "vyr/backend/instance_admin.h"

namespace {

using msstest::Scripted;

class MssKwxUtil : public Scripted {};

TEST_F(MssKwxUtil, ReleaseDecidesTheInstall) {
  open_ready();
  const char* call = "{ call gisdb.vyr.kwx_util_release }";
  struct Case {
    const char* release;  // null: the procedure is missing
    int answer;
  } cases[] = {{nullptr, 1}, {"2", 1}, {"3", 0}, {"4", 0}};
  for (const Case& c : cases) {
    odbc_.expect(call);
    if (c.release) {
      odbc_.row({c.release});
    } else {
      odbc_.fail("42000", 2812, "Could not find stored procedure 'gisdb.vyr.kwx_util_release'.");
    }
    EXPECT_EQ(DB_kwx_util_functions_exists(inst_), c.answer) << (c.release ? c.release : "missing");
    odbc_.expect(call);
    if (c.release) {
      odbc_.row({c.release});
    } else {
      odbc_.fail("42000", 2812, "Could not find stored procedure 'gisdb.vyr.kwx_util_release'.");
    }
    int32_t flag = -1;
    EXPECT_EQ(DB_connection_is_kwx_util_upgradeable(inst_, &flag), 0);
    EXPECT_EQ(flag, c.answer) << (c.release ? c.release : "missing");
  }
}

}  // namespace
