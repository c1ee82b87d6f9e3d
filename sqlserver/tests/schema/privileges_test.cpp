// Table privileges over the scripted driver: the GRANT and REVOKE texts and what the DBMS's
// answers to them mean, names that cannot break out of their brackets, revokes that keep
// SELECT, an owner's and another user's privileges, grant lists, copied grants, roles read
// once per database, and the permission cache the threshold decides about.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "schema/mss_privileges.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"

namespace {

using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

using MssGrants = Scripted;

constexpr const char* kRoles =
    "select distinct user_name(role_principal_id) from sys.database_role_members       where "
    "is_member(user_name(role_principal_id)) = 1";
constexpr const char* kDirectPermissions =
    "select permission_name from  fn_my_permissions(?,'OBJECT')  where permission_name in "
    "('SELECT','INSERT','DELETE','UPDATE') and  subentity_name = ''";
constexpr const char* kExplicit =
    "SELECT DISTINCT PRIVILEGE_TYPE FROM [GISDB].INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE GRANTEE = ? AND "
    "TABLE_SCHEMA = ? AND TABLE_NAME = ?";
constexpr const char* kGrantList =
    "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
    "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE";

// The result columns SQL Server describes for these statements.
void names_column(vyr::odbc::ScriptedOdbc& odbc, const char* name) { odbc.column(name, SQL_WVARCHAR, 128, 0, true); }

void expect_permissions(vyr::odbc::ScriptedOdbc& odbc, const std::string& sql, std::vector<const char*> rows) {
  odbc.expect(sql.c_str());
  names_column(odbc, "permission_name");
  for (const char* r : rows) odbc.row({r});
}

void expect_roles(vyr::odbc::ScriptedOdbc& odbc, std::vector<const char*> rows) {
  odbc.expect(kRoles);
  names_column(odbc, "role");
  for (const char* r : rows) odbc.row({r});
}

TEST_F(MssGrants, GrantAndRevokeTextsAndWhatTheirErrorsMean) {
  open_ready();
  struct Case {
    const char* what;
    int32_t mask;
    bool revoke, grant_option;
    const char16_t* grantee;
    const char* sql;
    int native;  // 0: the statement succeeds
    int rc;
  };
  const Case cases[] = {
      {"a grant's list ends in two blanks", 6, false, false, u"bob", "GRANT UPDATE, SELECT   ON [EDITOR1].[PARCELS] TO [bob]",
       0, 0},
      {"every privilege, grantable", 30, false, true, u"PUBLIC",
       "GRANT UPDATE, INSERT, DELETE, SELECT   ON [EDITOR1].[PARCELS] TO PUBLIC WITH GRANT OPTION", 0, 0},
      {"a grantee's bracket is doubled", 2, false, false, u"bo]b", "GRANT SELECT   ON [EDITOR1].[PARCELS] TO [bo]]b]",
       0, 0},
      {"a revoke writes SELECT first", 10, true, false, u"bob", "REVOKE SELECT, INSERT   ON [EDITOR1].[PARCELS] FROM [bob]",
       0, 0},
      {"nothing to revoke", 2, true, false, u"bob", "REVOKE SELECT   ON [EDITOR1].[PARCELS] FROM [bob]", 3358, 0},
      {"no right to grant", 2, false, false, u"bob", "GRANT SELECT   ON [EDITOR1].[PARCELS] TO [bob]", 4613,
       QO_NO_PERMISSIONS},
      {"granting to oneself", 2, false, false, u"bob", "GRANT SELECT   ON [EDITOR1].[PARCELS] TO [bob]", 4604,
       QO_INVALID_USER},
      {"the admin owner granting to itself", 2, false, false, u"VYR", "GRANT SELECT   ON [EDITOR1].[PARCELS] TO [VYR]",
       4604, 0},
  };
  for (const Case& c : cases) {
    odbc_.expect(c.sql);
    if (c.native) odbc_.fail("42000", c.native, "refused");
    int rc = c.revoke ? db_table_revoke(inst_, u"parcels", c.mask, c.grantee)
                      : db_table_grant(inst_, u"parcels", c.mask, c.grant_option, c.grantee);
    EXPECT_EQ(rc, c.rc) << c.what;
  }
  // A revoke the DBMS wants with CASCADE is run again with it.
  odbc_.expect("REVOKE UPDATE   ON [EDITOR1].[PARCELS] FROM [bob]");
  odbc_.fail("42000", 4611, "use CASCADE");
  odbc_.expect("REVOKE UPDATE   ON [EDITOR1].[PARCELS] FROM [bob] CASCADE");
  EXPECT_EQ(db_table_revoke(inst_, u"parcels", kPrivUpdate, u"bob"), 0);

  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(db_table_grant(inst_, u"other.gis.parcels", 2, false, u"bob"), QO_INVALID_DATABASE);
  EXPECT_EQ(db_table_grant(inst_, u"gis.parcels; drop table x", 2, false, u"bob"), QO_INVALID_NAME);
  EXPECT_EQ(db_table_grant(inst_, u"gis.[parcels] x [y]", 2, false, u"bob"), QO_INVALID_NAME);
  EXPECT_EQ(db_table_grant(inst_, u"parcels", 0, false, u"bob"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.statements().size(), sent) << "refused before any statement";

  // Delimited parts stay one identifier each, quotes turned into brackets.
  odbc_.expect("GRANT SELECT   ON [GIS].[my.table]]x] TO [bob]");
  EXPECT_EQ(db_table_grant(inst_, u"gis.\"my.table]x\"", 2, false, u"bob"), 0);
  odbc_.expect("GRANT SELECT   ON [GIS].[PARCELS] TO [bob]");
  EXPECT_EQ(DB_table_grant_access(inst_, u"gisdb.gis.parcels", 0, 0, u"bob"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_table_grant_access(inst_, u"gisdb.gis.parcels", kPrivSelect, 0, u"bob"), 0);
  odbc_.expect("GRANT UPDATE, SELECT   ON [EDITOR1].[PARCELS] TO [bob]");
  EXPECT_EQ(DB_table_grant_access(inst_, u"parcels", kPrivUpdate, 0, u"bob"), 0) << "changing rows needs reading them";
}

TEST_F(MssGrants, RevokingKeepsSelectWhileAChangeRightStays) {
  open_ready();
  struct Case {
    const char* what;
    std::vector<const char*> held;
    int32_t mask;
    const char* revoke;  // null: nothing sent
    int rc;
  };
  const Case cases[] = {
      {"SELECT stays for INSERT", {"SELECT", "UPDATE", "INSERT"}, kPrivSelect | kPrivUpdate,
       "REVOKE UPDATE   ON [EDITOR1].[PARCELS] FROM [bob]", 0},
      {"only SELECT asked, DELETE held", {"SELECT", "DELETE"}, kPrivSelect, nullptr, QO_NOTHING_TO_REVOKE},
      {"everything goes", {"SELECT", "DELETE"}, kPrivSelect | kPrivDelete,
       "REVOKE SELECT, DELETE   ON [EDITOR1].[PARCELS] FROM [bob]", 0},
      {"a mask of 0 does nothing", {"SELECT"}, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    odbc_.expect("SELECT CONVERT(VARCHAR(128),SERVERPROPERTY('ProductVersion'))");
    odbc_.row({"11.0.2100.60"});
    inst_->server_version_level = 0;
    odbc_.expect(kExplicit);
    odbc_.binds({"BOB", "EDITOR1", "PARCELS"});
    for (const char* p : c.held) odbc_.row({p});
    if (c.revoke) odbc_.expect(c.revoke);
    EXPECT_EQ(DB_table_revoke_access(inst_, u"parcels", c.mask, u"bob"), c.rc) << c.what;
  }
  EXPECT_NE(odbc_.params_log().find("1=BOB;2=EDITOR1;3=PARCELS;"), std::string::npos) << odbc_.params_log();
}

TEST_F(MssGrants, AnOwnersAndAnotherUsersPrivileges) {
  open_ready();
  constexpr const char* kExists =
      "SELECT COUNT(*) FROM [GISDB].INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?";
  int32_t mask = -1;
  odbc_.expect(kExists);
  odbc_.binds({"EDITOR1", "PARCELS"});
  odbc_.row({"1"});
  ASSERT_EQ(DB_table_get_user_permissions(inst_, u"editor1", u"parcels", &mask), 0);
  EXPECT_EQ(mask, kPrivAll) << "the owner of an existing table";
  odbc_.expect(kExists);
  odbc_.binds({"EDITOR1", "GONE"});
  odbc_.row({"0"});
  EXPECT_EQ(DB_table_get_user_permissions(inst_, u"editor1", u"gone", &mask), QO_TABLE_NOEXIST);

  constexpr const char* kUserRoles =
      "select distinct user_name(role_principal_id) from sys.database_role_members      where "
      "user_name(member_principal_id) = ?";
  constexpr const char* kGrants =
      "select user_name(grantee_principal_id), state, permission_name  from sys.database_permissions where class = 1 AND "
      "major_id =   OBJECT_ID(?)";
  // A role's grant and the user's deny, the deny last: nothing held.
  odbc_.expect(kUserRoles);
  odbc_.binds({"bob"});
  odbc_.row({"readers"});
  odbc_.expect(kGrants);
  odbc_.binds({"gis.parcels"});
  odbc_.row({"readers", "G", "SELECT"});
  odbc_.row({"stranger", "G", "UPDATE"});
  odbc_.row({"bob", "D", "SELECT"});
  ASSERT_EQ(DB_table_get_user_permissions(inst_, u"bob", u"gis.parcels", &mask), 0);
  EXPECT_EQ(mask, 0);
  // The same rows in the other order, and a fixed role: what the role and the grants give.
  odbc_.expect(kUserRoles);
  odbc_.binds({"bob"});
  odbc_.row({"readers"});
  odbc_.row({"db_datawriter"});
  odbc_.expect(kGrants);
  odbc_.binds({"gis.parcels"});
  odbc_.row({"bob", "D", "SELECT"});
  odbc_.row({"READERS", "W", "SELECT"});
  ASSERT_EQ(DB_table_get_user_permissions(inst_, u"bob", u"gis.parcels", &mask), 0);
  EXPECT_EQ(mask, kPrivSelect | kPrivUpdate | kPrivInsert | kPrivDelete);
  // A failure is reported, not read as "no privilege".
  odbc_.expect(kUserRoles);
  odbc_.binds({"bob"});
  odbc_.fail("08S01", 0, "link failure");
  EXPECT_NE(DB_table_get_user_permissions(inst_, u"bob", u"gis.parcels", &mask), 0);
  EXPECT_EQ(mask, 0);
  EXPECT_NE(odbc_.params_log().find("1=gis.parcels;"), std::string::npos) << "the table as the caller wrote it";
}

TEST_F(MssGrants, GrantListsAndCopiedGrants) {
  open_ready();
  odbc_.expect(kGrantList);
  odbc_.binds({"gis", "parcels"});
  odbc_.row({"bob", "SELECT", "1"});
  odbc_.row({"bob", "UPDATE", "0"});
  odbc_.row({"sue", "DELETE", "0"});
  DB_GRANTINFO* list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_table_get_grantinfo_list(inst_, u"gis", u"parcels", &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(N(list[0].grantee), "bob");
  EXPECT_EQ(list[0].with_grant_option, kPrivSelect);
  EXPECT_EQ(list[0].without_grant_option, kPrivUpdate);
  EXPECT_EQ(list[1].without_grant_option, kPrivDelete);
  std::free(list);
  // No grant at all: whether the table is there is the answer.
  odbc_.expect(kGrantList);
  odbc_.binds({"gis", "parcels"});
  odbc_.column("GRANTEE", SQL_WVARCHAR, 128, 0, true);
  odbc_.column("PRIVILEGE_TYPE", SQL_VARCHAR, 10, 0, true);
  odbc_.column("grantable", SQL_INTEGER, 10, 0, true);
  odbc_.expect("SELECT 1 from [GIS].[PARCELS]");
  ASSERT_EQ(DB_table_get_grantinfo_list(inst_, u"gis", u"parcels", &list, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);

  // Grants copied onto a view and its twin: grouped by grantee and grant option,
  // INSERT and DELETE added to a group that may update.
  odbc_.expect(kGrantList);
  odbc_.binds({"gis", "parcels"});
  odbc_.row({"bob", "SELECT", "0"});
  odbc_.row({"bob", "UPDATE", "0"});
  odbc_.row({"bob", "SELECT", "1"});
  odbc_.row({"sue", "SELECT", "0"});
  for (const char* target : {"gis.parcels_v", "gis.parcels_evw"}) {
    odbc_.expect((std::string("GRANT SELECT,UPDATE, INSERT, DELETE ON ") + target + " TO [bob]").c_str());
  }
  for (const char* target : {"gis.parcels_v", "gis.parcels_evw"})
    odbc_.expect((std::string("GRANT SELECT ON ") + target + " TO [bob] WITH GRANT OPTION").c_str());
  for (const char* target : {"gis.parcels_v", "gis.parcels_evw"})
    odbc_.expect((std::string("GRANT SELECT ON ") + target + " TO [sue]").c_str());
  EXPECT_EQ(db_table_copy_grants(inst_, u"gis", u"parcels", {u"gis.parcels_v", u"gis.parcels_evw"}, true, 0), 0);
  // With an execute mask only the groups that meet it are granted, as EXECUTE.
  odbc_.expect(kGrantList);
  odbc_.binds({"gis", "parcels"});
  odbc_.row({"bob", "SELECT", "0"});
  odbc_.row({"bob", "UPDATE", "0"});
  odbc_.row({"sue", "SELECT", "0"});
  odbc_.expect("GRANT EXECUTE ON gis.i7_get_ids TO [bob]");
  EXPECT_EQ(db_table_copy_grants(inst_, u"gis", u"parcels", {u"gis.i7_get_ids"}, false, kPrivUpdate), 0);
  // any privilege of the mask will do: INSERT alone, or UPDATE alone, of INSERT or UPDATE
  odbc_.expect(kGrantList);
  odbc_.binds({"gis", "parcels"});
  odbc_.row({"bob", "UPDATE", "0"});
  odbc_.row({"sue", "INSERT", "0"});
  odbc_.row({"tom", "SELECT", "0"});
  for (const char* grantee : {"bob", "sue"})
    odbc_.expect((std::string("GRANT EXECUTE ON [gis].[i7_get_ids] TO [") + grantee + "]").c_str());
  EXPECT_EQ(db_table_copy_grants(inst_, u"gis", u"parcels", {u"[gis].[i7_get_ids]"}, false, kPrivUpdate | kPrivInsert),
            0);
}

// The entries an administration program binds: the grantee's explicit grants (not the
// connected user's effective privileges), and the owner's grants copied onto other
// objects as they stand, UPDATE without INSERT and DELETE.
TEST_F(MssGrants, AdministrationEntriesReadExplicitGrantsAndCopyThemAsTheyStand) {
  open_ready();
  odbc_.expect("SELECT CONVERT(VARCHAR(128),SERVERPROPERTY('ProductVersion'))");
  odbc_.row({"11.0.2100.60"});
  inst_->server_version_level = 0;
  odbc_.expect(kExplicit);
  odbc_.binds({"BOB", "EDITOR1", "PARCELS"});
  odbc_.row({"SELECT"});
  odbc_.row({"DELETE"});
  int32_t mask = -1;
  ASSERT_EQ(DB_table_get_grantee_permissions(inst_, u"bob", u"editor1.parcels", &mask), 0);
  EXPECT_EQ(mask, kPrivSelect | kPrivDelete);

  odbc_.expect(kGrantList);
  odbc_.binds({"gis", "parcels"});
  odbc_.row({"bob", "SELECT", "0"});
  odbc_.row({"bob", "UPDATE", "0"});
  odbc_.expect("GRANT SELECT,UPDATE ON gis.parcels_v TO [bob]");
  odbc_.expect("GRANT SELECT,UPDATE ON gis.parcels_w TO [bob]");
  const VYRWCHAR* targets[] = {u"gis.parcels_v", u"gis.parcels_w"};
  EXPECT_EQ(DB_table_duplicate_privileges(inst_, u"gis", u"parcels", 2, targets), 0);
  EXPECT_EQ(DB_table_duplicate_privileges(inst_, u"gis", u"parcels", 1, nullptr), QO_INVALID_POINTER);

  // The engine's own tables are told by name, through the stream's connection.
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{u"editor1", "12_3"};
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst_, &caller, &options), 0);
  EXPECT_EQ(DB_table_is_support_table(stream, u"f12", nullptr), 1);
  EXPECT_EQ(DB_table_is_support_table(stream, u"parcels", nullptr), 0);
  EXPECT_EQ(DB_table_is_support_table(nullptr, u"f12", nullptr), 0);
  DB_stream_free(stream);
  std::free(stream);  // the close leaves the record to its owner
}

using MssPermissionCache = Scripted;

int64_t g_now = 0;
// Every permission query of these tests takes 300 ms.
int64_t scripted_clock(DB_INSTANCE*) {
  int64_t t = g_now;
  g_now += 300;
  return t;
}
uint64_t fixed_suffix(DB_INSTANCE*) { return 42; }

std::string cache_create(DB_INSTANCE* inst, int n) {
  const std::string name = "##perm_cache_" + std::to_string(inst->vyr_id) + "_" + std::to_string(n) + "_42";
  return "SELECT object_id(name) object_id ,registration_id,permission_name into " + name +
         "  FROM (select registration_id, owner + '.' + table_name name from gisdb.vyr.VYR_table_registry  WHERE "
         "database_name = ? AND owner != ?) o  cross apply fn_my_permissions(name,'OBJECT')  where permission_name in "
         "('SELECT','INSERT','DELETE','UPDATE') and  subentity_name = ''  CREATE CLUSTERED INDEX perm_cacheidx_" +
         std::to_string(inst->vyr_id) + "_" + std::to_string(n) + "_42 on " + name + "(object_id)";
}

std::string cache_query(DB_INSTANCE* inst, int n) {
  return "SELECT permission_name from ##perm_cache_" + std::to_string(inst->vyr_id) + "_" + std::to_string(n) +
         "_42 where object_id = object_id(?)";
}

TEST_F(MssPermissionCache, TheThresholdDecidesWhenACacheTableAnswers) {
  open_ready();
  inst_->clock_ms = scripted_clock;
  inst_->random = fixed_suffix;
  int32_t mask = 0;
  // Threshold 250 and a direct query of 300 ms: its answer, and a cache table for the next.
  expect_roles(odbc_, {"public"});
  expect_permissions(odbc_, kDirectPermissions, {"SELECT", "INSERT"});
  odbc_.binds({"GIS.PARCELS"});
  odbc_.expect(cache_create(inst_, 1).c_str());
  odbc_.binds({"GISDB", "editor1"});
  ASSERT_EQ(db_table_get_privilege_mask(inst_, nullptr, u"gis.parcels", &mask), 0);
  EXPECT_EQ(mask, kPrivSelect | kPrivInsert);
  // The next table of the database is read from the cache; the roles are not read again.
  expect_permissions(odbc_, cache_query(inst_, 1), {"UPDATE"});
  odbc_.binds({"GIS.ROADS"});
  ASSERT_EQ(db_table_get_privilege_mask(inst_, nullptr, u"gis.roads", &mask), 0);
  EXPECT_EQ(mask, kPrivUpdate);
  EXPECT_NE(odbc_.params_log().find("1=GIS.PARCELS;"), std::string::npos) << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find("1=GISDB;2=editor1;"), std::string::npos) << "the cache's database and user";

  // Threshold 0: the first query of a database makes the cache at once.
  inst_->perm_caches.clear();
  inst_->permission_threshold = 0;
  odbc_.expect(cache_create(inst_, 1).c_str());
  odbc_.binds({"GISDB", "editor1"});
  expect_permissions(odbc_, cache_query(inst_, 1), {});
  odbc_.binds({"GIS.ROADS"});
  ASSERT_EQ(db_table_get_privilege_mask(inst_, nullptr, u"gis.roads", &mask), QO_NO_PERMISSIONS) << "nothing held";

  // A direct query that times out is answered from a cache made then.
  inst_->perm_caches.clear();
  inst_->permission_threshold = 250;
  expect_permissions(odbc_, kDirectPermissions, {});
  odbc_.binds({"GIS.ROADS"});
  odbc_.fail("HYT00", 0, "Query timeout expired");
  odbc_.expect(cache_create(inst_, 1).c_str());
  odbc_.binds({"GISDB", "editor1"});
  expect_permissions(odbc_, cache_query(inst_, 1), {"DELETE"});
  odbc_.binds({"GIS.ROADS"});
  ASSERT_EQ(db_table_get_privilege_mask(inst_, nullptr, u"gis.roads", &mask), 0);
  EXPECT_EQ(mask, kPrivDelete);

  // ... and when the cache cannot be made, by the direct query again, and never cached again.
  inst_->perm_caches.clear();
  expect_permissions(odbc_, kDirectPermissions, {});
  odbc_.binds({"GIS.ROADS"});
  odbc_.fail("HYT00", 0, "Query timeout expired");
  odbc_.expect(cache_create(inst_, 1).c_str());
  odbc_.binds({"GISDB", "editor1"});
  odbc_.fail("42000", 262, "CREATE TABLE permission denied");
  expect_permissions(odbc_, kDirectPermissions, {"SELECT"});
  odbc_.binds({"GIS.ROADS"});
  ASSERT_EQ(db_table_get_privilege_mask(inst_, nullptr, u"gis.roads", &mask), 0);
  EXPECT_EQ(mask, kPrivSelect);
  EXPECT_EQ(inst_->permission_threshold, -1);
  expect_permissions(odbc_, kDirectPermissions, {"SELECT"});
  odbc_.binds({"GIS.ROADS"});
  ASSERT_EQ(db_table_get_privilege_mask(inst_, nullptr, u"gis.roads", &mask), 0);

  // The owner's own table and a member of db_owner need no permission query.
  ASSERT_EQ(db_table_get_privilege_mask(inst_, nullptr, u"parcels", &mask), 0);
  EXPECT_EQ(mask, kPrivAll);
  inst_->role_cache.clear();
  expect_roles(odbc_, {"db_owner"});
  ASSERT_EQ(db_table_get_privilege_mask(inst_, nullptr, u"gis.roads", &mask), 0);
  EXPECT_EQ(mask, kPrivAll);
}

TEST_F(MssPermissionCache, SqlAzureNeverMakesOne) {
  open_ready();
  inst_->azure = 1;
  inst_->permission_threshold = 0;
  int32_t mask = 0;
  expect_roles(odbc_, {});
  odbc_.expect(
      "select HAS_PERMS_BY_NAME(?,'OBJECT','SELECT') sel, HAS_PERMS_BY_NAME(?,'OBJECT','INSERT') isrt, "
      "HAS_PERMS_BY_NAME(?,'OBJECT','UPDATE') upd, HAS_PERMS_BY_NAME(?,'OBJECT','DELETE') del");
  odbc_.binds({"GIS.PARCELS", "GIS.PARCELS", "GIS.PARCELS", "GIS.PARCELS"});
  for (const char* c : {"sel", "isrt", "upd", "del"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
  odbc_.row({"1", "0", "1", "0"});
  ASSERT_EQ(db_table_get_privilege_mask(inst_, nullptr, u"gis.parcels", &mask), 0);
  EXPECT_EQ(mask, kPrivSelect | kPrivUpdate);
  EXPECT_TRUE(inst_->perm_caches.empty());
}

}  // namespace
