// A version read by its owner and name on DB2: the owner as VERSIONS keeps it, the row's
// fields, and the answers for no such version, no VERSIONS table and no engine tables.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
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

// A qualified name splits at its last point outside quotes; a name alone is the
// connected user's; the owner is folded unless delimited; a part empty or too wide is no
// version name.
TEST_F(Db2VersionReads, QualifiedNamesSplitIntoOwnerAndName) {
  struct Case {
    std::u16string text;
    int rc;
    const char16_t *owner, *name;
  } cases[] = {{u"vyr.DEFAULT", 0, u"VYR", u"DEFAULT"},
               {u"work", 0, u"EDITOR1", u"work"},
               {u"\"Mixed.Case\".v1", 0, u"\"Mixed.Case\"", u"v1"},
               {u".v1", QO_INVALID_VERSION_NAME, u"", u""},
               {u"editor1.", QO_INVALID_VERSION_NAME, u"", u""},
               {u"editor1." + std::u16string(65, u'v'), QO_INVALID_VERSION_NAME, u"", u""},
               {std::u16string(33, u'o') + u".v1", QO_INVALID_VERSION_NAME, u"", u""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(vyr::core::narrow(k.text));
    VYRWCHAR owner[DB_VERSION_OWNER_LEN], name[DB_VERSION_NAME_LEN];
    EXPECT_EQ(DB_version_parse_name(inst_, k.text.c_str(), owner, name), k.rc);
    EXPECT_EQ(vyr::core::wstr(owner), k.owner);
    EXPECT_EQ(vyr::core::wstr(name), k.name);
  }
}

}  // namespace
