// Registration requests against the fake back-end: reply shapes, the order of the
// back-end steps, their failure paths, and the pure pieces (row-id ranges, folding).
#include <cstring>

#include <vyr/errors.h>

#include "harness.h"

namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override { fake_be_reset(); }
};

DB_REGINFO request(const char16_t* table, int32_t flags = 0, const char16_t* rowid = u"") {
  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  std::u16string t = table, c = rowid;
  std::copy(t.begin(), t.end(), r.table_name);
  std::copy(c.begin(), c.end(), r.rowid_column);
  r.object_flags = flags;
  r.minimum_id = 1;
  return r;
}

size_t count_of(const std::string& log, const std::string& call) {
  size_t n = 0;
  for (size_t p = log.find(call); p != std::string::npos; p = log.find(call, p + 1)) ++n;
  return n;
}

bool in_order(const std::string& log, std::initializer_list<const char*> calls) {
  size_t pos = 0;
  for (const char* c : calls) {
    size_t at = log.find(c, pos);
    if (at == std::string::npos) {
      ADD_FAILURE() << "missing or out of order: " << c << "\nlog:\n" << log;
      return false;
    }
    pos = at + std::strlen(c);
  }
  return true;
}

TEST_F(Registry, CreateGetAlterDeleteRoundTrip) {
  fake_be_set("current_user", "editor1");
  fake_be_set("database", "vyrtest");
  fake_be_set("SM_shared_info_23", "5");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  ASSERT_EQ(0, c.registration_create(request(u"Parcels", 0x3, u"objectid")));
  std::string log = fake_be_call_log();
  EXPECT_TRUE(in_order(log, {"SM_registration_find", "DB_is_mv_view", "DB_registration_verify_table",
                             "DB_registered_table_add_rowid_column", "DB_registration_verify_table",
                             "DB_sp_registry_def_insert", "SM_shared_registration_set",
                             "DB_registered_column_metadata_update"}));

  // Written folded: the table lower-cased on PostgreSQL, the owner kept.
  DB_REGINFO got{};
  ASSERT_EQ(0, c.registration_get_by_name(u"parcels", &got));
  EXPECT_EQ(std::u16string(u"parcels"), std::u16string(got.table_name));
  EXPECT_EQ(std::u16string(u"editor1"), std::u16string(got.owner));
  EXPECT_EQ(std::u16string(u"DEFAULTS"), std::u16string(got.config_keyword));
  EXPECT_EQ(30, got.permissions);
  DB_REGINFO by_id{};
  ASSERT_EQ(0, c.registration_get_by_id(got.registration_id, &by_id));
  EXPECT_EQ(std::u16string(u"parcels"), std::u16string(by_id.table_name));
  // A second lookup with an unchanged stamp reads no permissions.
  EXPECT_EQ(1u, count_of(fake_be_call_log(), "DB_table_get_permissions"));

  // Versioning on takes the exclusive table lock and gives it back.
  DB_REGINFO alter = got;
  alter.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(alter));
  log = fake_be_call_log();
  EXPECT_TRUE(in_order(log, {"SM_table_lock_add 2", "DB_registered_table_multiversion 1",
                             "DB_sp_registry_def_update", "SM_table_lock_delete"}));
  EXPECT_EQ(QO_REGISTRATION_HAS_DEPENDENTS, c.registration_delete(u"parcels"));
  // Versioning off: the registry is written before the adds and deletes tables go.
  alter.object_flags &= ~DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(alter));
  log = fake_be_call_log();
  size_t update = log.rfind("DB_sp_registry_def_update"), drop = log.rfind("DB_registered_table_multiversion 0");
  EXPECT_LT(update, drop);
  ASSERT_EQ(0, c.registration_delete(u"parcels"));
  EXPECT_EQ(QO_TABLE_NOREGISTERED, c.registration_get_by_name(u"parcels", &got));
  EXPECT_EQ(0, c.disconnect());
}

struct CreateCase {
  const char* name;
  const char16_t* table;
  int32_t flags;
  const char16_t* rowid;
  std::vector<std::pair<const char*, const char*>> settings;
  int32_t expected;
};

TEST_F(Registry, CreateRefusals) {
  const std::vector<CreateCase> cases = {
      {"other owner", u"gis.parcels", 0, u"", {}, QO_NOT_OWNER},
      {"row-id name", u"parcels", 0x3, u"bad name", {}, -322},
      {"qualified part", u"editor1.bad-name", 0, u"", {}, -322},
      {"view without versioning", u"parcels", 0x10000 | 0x3, u"id", {}, QO_TABLE_NOT_VERSIONED},
      {"archiving", u"parcels", 0x40000, u"", {}, QO_ARCHIVING_NOT_BY_REGISTRATION},
      {"mv view name", u"parcels_evw", 0, u"", {{"mv_view_of", "parcels"}}, QO_MV_VIEW_NAME},
      {"versioned without engine ids", u"parcels", 0x8 | 0x1, u"id", {}, QO_NO_VYR_ROWID_COLUMN},
      {"verify fails", u"parcels", 0, u"", {{"DB_registration_verify_table", "-37"}}, QO_TABLE_NOEXIST},
      {"id zero", u"parcels", 0, u"", {{"SM_shared_info_23", "0"}}, QO_REGISTRATION_ID_ZERO},
      {"read only", u"parcels", 0, u"", {{"readonly", "1"}}, -25},
  };
  for (const CreateCase& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("SM_shared_info_23", "5");
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    EXPECT_EQ(k.expected, c.registration_create(request(k.table, k.flags, k.rowid)));
    EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_sp_registry_def_insert"));
    EXPECT_EQ(0, c.disconnect());
  }
}

// A failure after the id was taken gives it back and undoes what this create made;
// when the written registration cannot be deleted nothing further is undone.
TEST_F(Registry, CreateCleansUpAfterLateFailures) {
  struct Case {
    const char* fail;
    const char* value;
    bool registry_delete_fails;
    bool undoes;
  } cases[] = {{"DB_sp_registry_def_insert", "-51", false, true},
               {"DB_registered_column_metadata_update", "-51", false, true},
               {"DB_registered_column_metadata_update", "-51", true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fail);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("SM_shared_info_23", "5");
    fake_be_set(k.fail, k.value);
    if (k.registry_delete_fails) fake_be_set("DB_sp_registry_def_delete", "-51");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    EXPECT_EQ(-51, c.registration_create(request(u"parcels", 0x2b, u"objectid")));
    std::string log = fake_be_call_log();
    EXPECT_EQ(k.undoes, log.find("SM_return_registration_id") != std::string::npos) << log;
    EXPECT_EQ(k.undoes, log.find("DB_registered_table_multiversion 0") != std::string::npos);
    EXPECT_EQ(k.undoes, log.find("DB_row_lock_table_drop") != std::string::npos);
    EXPECT_EQ(0, c.disconnect());
  }
}

// The exclusive table lock is restored on every failure after it was taken.
TEST_F(Registry, AlterRestoresTheTableLockOnFailure) {
  for (const char* fail : {"DB_registered_table_multiversion", "DB_sp_registry_def_update"}) {
    SCOPED_TRACE(fail);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("SM_shared_info_23", "5");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    ASSERT_EQ(0, c.registration_create(request(u"parcels", 0x3, u"objectid")));
    DB_REGINFO got{};
    ASSERT_EQ(0, c.registration_get_by_name(u"parcels", &got));
    fake_be_set(fail, "-51");
    got.object_flags |= DB_REG_MULTIVERSION;
    EXPECT_EQ(-51, c.registration_alter(got));
    std::string log = fake_be_call_log();
    EXPECT_EQ(count_of(log, "SM_table_lock_add 2"), count_of(log, "SM_table_lock_delete")) << log;
    EXPECT_EQ(1u, count_of(log, "SM_table_lock_add 2"));
    fake_be_set("SM_table_lock_add", "-49");
    EXPECT_EQ(QO_TABLE_LOCKED_BY_OTHER, c.registration_alter(got));
    EXPECT_EQ(0, c.disconnect());
  }
}

TEST_F(Registry, AlterRefusals) {
  struct Case {
    const char* name;
    int32_t old_flags, new_flags;
    std::vector<std::pair<const char*, const char*>> settings;
    int32_t expected;
  } cases[] = {
      {"not owner", 0x3, 0x3, {{"current_user", "editor2"}}, QO_NO_PERMISSIONS},
      {"archiving on", 0x3, 0x40003, {}, QO_ARCHIVING_NOT_BY_REGISTRATION},
      {"versioning without engine ids", 0x1, 0x9, {}, QO_NO_VYR_ROWID_COLUMN},
      {"edits to base without versioning", 0x3, 0x8003, {}, QO_TABLE_NOT_VERSIONED},
      {"edits to base with delta rows", 0xb, 0x800b, {{"delta_rows", "1"}}, QO_DELTA_ROWS_EXIST},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("SM_shared_info_23", "5");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    ASSERT_EQ(0, c.registration_create(request(u"parcels", k.old_flags, u"objectid")));
    DB_REGINFO got{};
    ASSERT_EQ(0, c.registration_get_by_name(u"parcels", &got));
    for (auto& [n, v] : k.settings) fake_be_set(n, v);
    got.object_flags = k.new_flags;
    EXPECT_EQ(k.expected, c.registration_alter(got));
    EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_sp_registry_def_update"));
    EXPECT_EQ(0, c.disconnect());
  }
}

// Row-id values travel 32-bit below release 89312, 64-bit from it; a 32-bit client gets
// -410 for a value that does not fit.
TEST_F(Registry, RowIdRangesPerClientRelease) {
  struct Case {
    int32_t release;
    const char* start;
    int32_t expected;
  } cases[] = {{89311, "1000", 0}, {89311, "3000000000", QO_VALUE_TOO_LARGE_FOR_CLIENT},
               {89312, "3000000000", 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.release);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("SM_shared_info_23", "5");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(k.release));
    ASSERT_EQ(0, c.registration_create(request(u"parcels", 0x3, u"objectid")));
    fake_be_set("rowid_start", k.start);
    int64_t start = 0, count = 0;
    EXPECT_EQ(k.expected, c.registration_get_rowid_range_by_name(u"parcels", 10, &start, &count));
    if (k.expected == 0) {
      EXPECT_EQ(std::strtoll(k.start, nullptr, 10), start);
      EXPECT_EQ(10, count);
      // Back from the middle of the block: two pieces stay held; a block never held is refused.
      EXPECT_EQ(0, c.registration_return_rowid_range_by_name(u"parcels", start + 3, 2));
      EXPECT_EQ(QO_ROWID_RANGE_NOT_HELD, c.registration_return_rowid_range_by_name(u"parcels", start + 3, 1));
      EXPECT_EQ(0, c.registration_return_rowid_range_by_name(u"parcels", start + 5, 5));
    }
    EXPECT_EQ(0, c.disconnect());
  }
}

TEST_F(Registry, RowIdRequestsNeedEngineIds) {
  fake_be_set("current_user", "editor1");
  fake_be_set("SM_shared_info_23", "5");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  ASSERT_EQ(0, c.registration_create(request(u"parcels")));
  int64_t start = 0, count = 0;
  EXPECT_EQ(QO_NO_VYR_ROWID_COLUMN, c.registration_get_rowid_range_by_name(u"parcels", 5, &start, &count));
  EXPECT_EQ(QO_INVALID_STREAM, c.call(83, {5}));
  EXPECT_EQ(QO_INVALID_REGISTRATION_ID, c.registration_return_rowid_range(0, 1, 1));
  EXPECT_EQ(0, c.disconnect());
}

// The masked list keeps only what the user may see; the admin sees everything.
TEST_F(Registry, MaskedListFiltersByPermission) {
  for (const char* admin : {"0", "1"}) {
    SCOPED_TRACE(admin);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("SM_shared_info_23", "5");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    ASSERT_EQ(0, c.registration_create(request(u"parcels")));
    fake_be_set("permissions", "0");
    fake_be_set("stamp", "2");
    fake_be_set("admin", admin);
    std::vector<DB_REGINFO> list;
    ASSERT_EQ(0, c.registration_get_masked_list(&list));
    EXPECT_EQ(admin[0] == '1' ? 1u : 0u, list.size());
    EXPECT_NE(std::string::npos, fake_be_call_log().find("SM_registration_get_masked_list 2048"));
    EXPECT_EQ(0, c.disconnect());
  }
}

TEST_F(Registry, RegisteredColumnsAreCachedUntilTheStampMoves) {
  fake_be_set("current_user", "editor1");
  fake_be_set("SM_shared_info_23", "5");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  ASSERT_EQ(0, c.registration_create(request(u"parcels")));
  std::vector<DB_COLUMN_REGINFO> cols;
  ASSERT_EQ(0, c.registered_columns_get_list(u"parcels", &cols));  // none: count 0, not cached
  EXPECT_TRUE(cols.empty());
  fake_be_set("registered_columns", "objectid,name");
  ASSERT_EQ(0, c.registered_columns_get_list(u"parcels", &cols));
  ASSERT_EQ(2u, cols.size());
  EXPECT_EQ(std::u16string(u"name"), std::u16string(cols[1].column_name));
  ASSERT_EQ(0, c.registered_columns_get_list(u"parcels", &cols));
  EXPECT_EQ(2u, count_of(fake_be_call_log(), "DB_registered_columns_get_list"));
  fake_be_set("stamp", "9");  // another connection changed the registration
  ASSERT_EQ(0, c.registered_columns_get_list(u"parcels", &cols));
  EXPECT_EQ(3u, count_of(fake_be_call_log(), "DB_registered_columns_get_list"));
  EXPECT_EQ(QO_TABLE_NOREGISTERED, c.registered_columns_get_list(u"nothing", &cols));
  EXPECT_EQ(0, c.disconnect());
}

}  // namespace
