// A version read by its owner and name on DB2: the owner as VERSIONS keeps it, the row's
// fields, and the answers for no such version, no VERSIONS table and no engine tables.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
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

constexpr const char* kByName =
    "SELECT name, owner, version_id, status, state_id, description, parent_name, parent_owner, parent_version_id, "
    "creation_time FROM GISDB.VYR.VERSIONS WHERE owner = ? AND name = ?";

class Db2VersionReads : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  static void describe_version(vyr::odbc::ScriptedOdbc& odbc) {
    for (const char* c : {"NAME", "OWNER"}) odbc.column(c, SQL_VARCHAR, 64, 0, false);
    for (const char* c : {"VERSION_ID", "STATUS"}) odbc.column(c, SQL_INTEGER, 10, 0, false);
    odbc.column("STATE_ID", SQL_BIGINT, 19, 0, false);
    for (const char* c : {"DESCRIPTION", "PARENT_NAME", "PARENT_OWNER"}) odbc.column(c, SQL_VARCHAR, 64, 0, true);
    odbc.column("PARENT_VERSION_ID", SQL_INTEGER, 10, 0, true);
    odbc.column("CREATION_TIME", SQL_TYPE_TIMESTAMP, 26, 6, false);
  }
};

// An ordinary owner is upper-cased, a delimited one kept as written; the row's fields
// come back as VERSIONS holds them.
TEST_F(Db2VersionReads, TheOwnerIsFoldedUnlessDelimited) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  struct Case {
    const char16_t* owner;
    const char* bound;
  } cases[] = {{u"vyr", "VYR"}, {u"\"MixedCase\"", "\"MixedCase\""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bound);
    odbc.expect(kByName);
    odbc.binds({k.bound, "DEFAULT"});
    describe_version(odbc);
    odbc.row({"DEFAULT", k.bound, "1", "1", "42", "Instance default version.", nullptr, nullptr, nullptr,
              "2027-01-02 05:00:00.000000"});
    DB_VERSION_INFO v;
    std::memset(&v, 0x5a, sizeof v);
    ASSERT_EQ(DB_version_get_by_name(inst_, k.owner, u"DEFAULT", &v), 0);
    EXPECT_EQ(vyr::core::wstr(v.name), u"DEFAULT");
    EXPECT_EQ(v.version_id, 1);
    EXPECT_EQ(v.state_id, 42);
    EXPECT_EQ(vyr::core::wstr(v.parent_name), u"");
    EXPECT_GT(v.creation_time, 0);
  }
}

// No row is no such version; a VERSIONS the DBMS does not know is no such table.
TEST_F(Db2VersionReads, NoRowAndNoTableAreTheirOwnCodes) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  odbc.expect(kByName);
  odbc.binds({"EDITOR2", "work"});
  describe_version(odbc);
  DB_VERSION_INFO v;
  EXPECT_EQ(DB_version_get_by_name(inst_, u"editor2", u"work", &v), QO_VERSION_NOEXIST);
  odbc.expect(kByName);
  odbc.binds({"EDITOR2", "work"});
  odbc.fail("42704", -204, "SQL0204N  \"VYR.VERSIONS\" is an undefined name.");
  EXPECT_EQ(DB_version_get_by_name(inst_, u"editor2", u"work", &v), QO_TABLE_NOEXIST);
  EXPECT_EQ(DB_version_get_by_name(inst_, nullptr, u"work", &v), QO_INVALID_POINTER);
}

// An instance without the engine's tables reads no version: the record cleared, 0, and
// nothing sent.
TEST_F(Db2VersionReads, WithoutTheEngineTablesTheRecordIsCleared) {
  inst_->has_system_tables = 0;
  DB_VERSION_INFO v;
  std::memset(&v, 0x5a, sizeof v);
  EXPECT_EQ(DB_version_get_by_name(inst_, u"vyr", u"DEFAULT", &v), 0);
  EXPECT_EQ(v.version_id, 0);
  EXPECT_EQ(v.name[0], 0);
}

}  // namespace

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
    when.tm_mon = 0;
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
  // One try of the insert under `name`, refused as a duplicate when `taken`.
  void expect_try(const std::string& name, bool taken, int connection) {
    vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
    odbc.expect(kVersionInsert);
    odbc.on_connection(connection);
    odbc.binds({name, "EDITOR1", "7", "1", "42", "<null>", "<null>", "<null>", "0", "2027-01-02-05.00.00.000000"});
    if (taken)
      odbc.fail("23505", -803, "SQL0803N  One or more values in the INSERT statement are not valid because the "
                               "primary key, unique constraint or unique index restricts the table.");
  }
  DB_VERSION_INFO v_{};
};

// With unique names a taken name gets the first free suffix: 01 to 99, then 0a; the
// buffer holds the name stored and the autonomous connection commits it.
TEST_F(Db2VersionInsert, ATakenNameGetsTheFirstFreeSuffix) {
  struct Case {
    int taken;  // tries refused before the free one
    const char* stored;
  } cases[] = {{0, "work"}, {1, "work01"}, {2, "work02"}, {100, "work0a"}, {106, "work1a"}};
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stored);
    vyr::core::wcopy(v_.name, DB_VERSION_NAME_LEN, u"work");
    char suffix[3];
    for (int n = 0; n < k.taken; ++n) {
      std::snprintf(suffix, sizeof suffix, n < 100 ? "%02d" : "%d", n);
      std::string name = n == 0 ? "work" : "work" + std::string(suffix);
      if (n >= 100) name = "work" + std::string(1, char('0' + (n - 100) / 6)) + char('a' + (n - 100) % 6);
      expect_try(name, true, autonomous_);
    }
    expect_try(k.stored, false, autonomous_);
    const size_t mark = odbc.transactions().size();
    VYRWCHAR stored[DB_VERSION_NAME_LEN] = {};
    ASSERT_EQ(DB_versions_def_insert(inst_, &v_, 1, stored, 0), 0);
    EXPECT_EQ(vyr::core::narrow(vyr::core::wstr(stored)), k.stored);
    EXPECT_EQ(odbc.transactions().substr(mark), "commit " + std::to_string(autonomous_) + ";");
  }
}

// A taken name without unique names, or one whose suffix would pass 64 characters, is
// -177 with nothing committed; inside the caller's unit of work the row goes on the
// primary and stays uncommitted.
TEST_F(Db2VersionInsert, RefusalsAndTheCallersUnitOfWork) {
  vyr::odbc::ScriptedOdbc& odbc = db2test::scripted_db2();
  const std::string long_name(63, 'v');
  struct Case {
    std::string name;
    int32_t unique, on_primary;
    bool taken;
    int rc;
  } cases[] = {{"work", 0, 0, true, QO_VERSION_EXISTS},
               {long_name, 1, 0, true, QO_VERSION_EXISTS},
               {"work", 1, 1, false, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    vyr::core::wcopy(v_.name, DB_VERSION_NAME_LEN, vyr::core::widen(k.name));
    expect_try(k.name, k.taken, k.on_primary ? primary_ : autonomous_);
    const size_t mark = odbc.transactions().size();
    VYRWCHAR stored[DB_VERSION_NAME_LEN] = {};
    EXPECT_EQ(DB_versions_def_insert(inst_, &v_, k.unique, stored, k.on_primary), k.rc);
    EXPECT_EQ(odbc.transactions().substr(mark), "");
  }
}

}  // namespace
