// The ST_Raster installation on the real server, where the type's native library is not
// there: the set-up goes on (0), the failure is logged, and an upgrade drops what it made.
#include <string>

#include <gtest/gtest.h>

#include "engine_db.h"
#include "instance/pg_st_raster_install.h"
#include "vyr/backend_api.h"

namespace vyr::pg::testing {
namespace {

class StRasterInstall : public EngineDbTest<1> {
 protected:
  // The raster objects in the admin schema, by name.
  std::string raster_objects() {
    return q("SELECT coalesce(string_agg(proname, ',' ORDER BY proname), '') FROM pg_proc p JOIN pg_namespace n ON "
             "n.oid = p.pronamespace WHERE n.nspname = 'vyr' AND (proname LIKE 'st\\_raster%' OR proname LIKE "
             "'st\\_pixeldata%' OR proname IN ('raster_id', 'describe', 'mosaic', 'getvalue'))");
  }
};

TEST_F(StRasterInstall, WithoutTheTypeLibraryTheSetUpGoesOnAndAnUpgradeLeavesNothing) {
  Session s(db_->name());
  ASSERT_TRUE(s.ok());
  char before[512] = {};
  ASSERT_EQ(db_get_search_path(s.get(), before, sizeof before), 0);

  EXPECT_EQ(DB_instance_st_raster_create(s.get(), nullptr), 0);
  std::vector<std::string> lines = s.log_lines({"ST_RASTER", "DBMS Error"});
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("ST_RASTER support being installed..."), std::string::npos);
  // The first refused statement ends the creation: here the DBMS refuses the type.
  bool dbms_error_logged = false;
  for (const std::string& l : lines) dbms_error_logged = dbms_error_logged || l.find("DBMS Error") != std::string::npos;
  EXPECT_TRUE(dbms_error_logged);
  EXPECT_NE(lines.back().find("Error creating ST_RASTER TYPE and functions:"), std::string::npos) << lines.back();
  EXPECT_EQ(raster_objects(), "");
  char after[512] = {};
  ASSERT_EQ(db_get_search_path(s.get(), after, sizeof after), 0);
  EXPECT_STREQ(after, before) << "the search path is the session's again";

  // No release function: the upgrade tries the whole creation and drops what it made.
  EXPECT_EQ(DB_instance_st_raster_upgrade(s.get(), nullptr, 0), 0);
  // The log is read from its start: the installation's failure comes first.
  lines = s.log_lines({"Upgrade from release", "Error creating ST_RASTER"});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("Upgrade from release 0 to 101000"), std::string::npos) << lines[1];
  EXPECT_EQ(raster_objects(), "");

  struct Case {
    int release;
    const char* logged;
  };
  const Case cases[] = {
      {101000, "ST_RASTER is already at an acceptable release:101000."},
      {201000, "ST_RASTER is already at an acceptable release:201000."},
      {100000, "Error upgrading ST_RASTER TYPE and functions:"},  // the minor path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    ASSERT_EQ(q("CREATE OR REPLACE FUNCTION vyr.st_raster_getVersion() RETURNS int LANGUAGE sql AS 'SELECT " +
                std::to_string(c.release) + "'"),
              "");
    EXPECT_EQ(DB_instance_st_raster_upgrade(s.get(), nullptr, 0), 0);
    lines = s.log_lines({c.logged});
    EXPECT_EQ(lines.size(), 1u);
    // What the upgrade did not make stays; what it made is gone.
    EXPECT_EQ(raster_objects(), "st_raster_getversion");
    EXPECT_EQ(q("DROP FUNCTION vyr.st_raster_getVersion()"), "");
  }
}

}  // namespace
}  // namespace vyr::pg::testing
