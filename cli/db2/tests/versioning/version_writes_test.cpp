// A version row written directly on DB2: the free name found with unique names (01..99,
// then 0a), the refusals (-177), and the connection it goes on and commits.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kVersionInsert =
    "INSERT INTO GISDB.VYR.VERSIONS (name, owner, version_id, status, state_id, description, parent_name, "
    "parent_owner, parent_version_id, creation_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

class Db2VersionInsert : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("EDITOR1", u"editor1");
    std::tm when{};
    when.tm_year = 2027 - 1900;
    when.tm_mday = 2;
    when.tm_hour = 5;
    when.tm_isdst = -1;
    v_.creation_time = int32_t(std::mktime(&when));
    std::memcpy(v_.tag, "VeR", 4);
    vyr::core::wcopy(v_.owner, DB_VERSION_OWNER_LEN, u"EDITOR1");
    v_.version_id = 7;
    v_.status = 1;
    v_.state_id = 42;
  }
  // One try of the insert under `name` on `connection`, refused as a duplicate when `taken`.
  static void expect_try(const std::string& name, bool taken, int connection) {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    odbc.expect(kVersionInsert);
    odbc.on_connection(connection);
    odbc.binds({name, "EDITOR1", "7", "1", "42", "<null>", "<null>", "<null>", "0", "2027-01-02 05:00:00.0"});
    if (taken)
      odbc.fail("23505", -803,
                "SQL0803N  One or more values in the INSERT statement are not valid because the primary key, "
                "unique constraint or unique index restricts the table.");
  }
  DB_VERSION_INFO v_{};
};

// With unique names a taken name gets the first free suffix: 01 to 99, then 0a, 0b ..;
// the buffer holds the name stored and the autonomous connection commits it (each try's
// statement ends its unit of work there too, a refused one having written nothing).
TEST_F(Db2VersionInsert, ATakenNameGetsTheFirstFreeSuffix) {
  struct Case {
    int taken;  // tries refused before the free one
    const char* stored;
  } cases[] = {{0, "work"}, {1, "work01"}, {2, "work02"}, {100, "work0a"}, {106, "work1a"}};
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    vyr::core::wcopy(v_.name, DB_VERSION_NAME_LEN, u"work");
    for (int n = 0; n < k.taken; ++n) {
      std::string name = "work";
      if (n >= 1 && n <= 99) name += {char('0' + n / 10), char('0' + n % 10)};
      if (n >= 100) name += {char('0' + (n - 100) / 6), char('a' + (n - 100) % 6)};
      expect_try(name, true, autonomous_);
    }
    expect_try(k.stored, false, autonomous_);
    const size_t mark = odbc.transactions().size();
    VYRWCHAR stored[DB_VERSION_NAME_LEN] = {};
    ASSERT_EQ(DB_versions_def_insert(inst_, &v_, 1, stored, 0), 0);
    EXPECT_EQ(vyr::core::narrow(stored), k.stored);
    std::string ends;
    for (int n = 0; n <= k.taken + 1; ++n) ends += "commit " + std::to_string(autonomous_) + ";";
    EXPECT_EQ(odbc.transactions().substr(mark), ends);
  }
}

// A taken name without unique names, or one whose suffix would pass 64 characters, is
// -177 with nothing written; inside the caller's unit of work the row goes on the
// primary and stays uncommitted.
TEST_F(Db2VersionInsert, RefusalsAndTheCallersUnitOfWork) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  struct Case {
    std::string name;
    int32_t unique, on_primary;
    bool taken;
    int rc;
  } cases[] = {{"work", 0, 0, true, QO_VERSION_EXISTS},
               {std::string(63, 'v'), 1, 0, true, QO_VERSION_EXISTS},
               {"work", 1, 1, false, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    vyr::core::wcopy(v_.name, DB_VERSION_NAME_LEN, vyr::core::widen(k.name));
    expect_try(k.name, k.taken, k.on_primary ? primary_ : autonomous_);
    const size_t mark = odbc.transactions().size();
    VYRWCHAR stored[DB_VERSION_NAME_LEN] = {};
    EXPECT_EQ(DB_versions_def_insert(inst_, &v_, k.unique, stored, k.on_primary), k.rc);
    EXPECT_EQ(odbc.transactions().substr(mark), k.on_primary ? "" : "commit " + std::to_string(autonomous_) + ";");
  }
}

}  // namespace
