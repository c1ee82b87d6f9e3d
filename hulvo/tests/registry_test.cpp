// Registration requests against the fake back-end: reply shapes, the order of the
// back-end steps, their failure paths, and the pure pieces (row-id ranges, folding).
#include <cstring>

#include <vyr/client/catalog.h>
#include <vyr/client/stream_version.h>
#include <vyr/client/table.h>
#include <vyr/errors.h>

#include "harness.h"

namespace vc = vyr::client;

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

size_t count_registry_calls(const std::string& log, const std::string& call) {
  size_t n = 0;
  for (size_t p = log.find(call); p != std::string::npos; p = log.find(call, p + 1)) ++n;
  return n;
}

bool registry_calls_in_order(const std::string& log, std::initializer_list<const char*> calls) {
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
  fake_be_set("object_id_6", "5");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  ASSERT_EQ(0, c.registration_create(request(u"Parcels", 0x3, u"objectid")));
  std::string log = fake_be_call_log();
  EXPECT_TRUE(registry_calls_in_order(log, {"registration_get_by_parts", "DB_is_mv_view", "DB_registration_verify_table",
                             "DB_registered_table_add_rowid_column", "DB_registration_verify_table",
                             "DB_sp_registry_def_insert", "table_touch 1",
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
  EXPECT_EQ(1u, count_registry_calls(fake_be_call_log(), "DB_table_get_permissions"));

  // Versioning on takes the exclusive table lock and gives it back.
  DB_REGINFO alter = got;
  alter.object_flags |= DB_REG_MULTIVERSION;
  ASSERT_EQ(0, c.registration_alter(alter));
  log = fake_be_call_log();
  EXPECT_TRUE(registry_calls_in_order(log, {"table_lock_add 2", "DB_registered_table_multiversion 1",
                             "DB_sp_registry_def_update", "table_lock_delete"}));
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
      {"id zero", u"parcels", 0, u"", {{"object_id_6", "0"}}, QO_REGISTRATION_ID_ZERO},
      {"read only", u"parcels", 0, u"", {{"readonly", "1"}}, -25},
  };
  for (const CreateCase& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("object_id_6", "5");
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
    fake_be_set("object_id_6", "5");
    fake_be_set(k.fail, k.value);
    if (k.registry_delete_fails) fake_be_set("DB_sp_registry_def_delete", "-51");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    EXPECT_EQ(-51, c.registration_create(request(u"parcels", 0x2b, u"objectid")));
    std::string log = fake_be_call_log();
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
    fake_be_set("object_id_6", "5");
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
    EXPECT_EQ(count_registry_calls(log, "table_lock_add 2"), count_registry_calls(log, "table_lock_delete")) << log;
    EXPECT_EQ(1u, count_registry_calls(log, "table_lock_add 2"));
    fake_be_set("table_lock_add", "-49");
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
    fake_be_set("object_id_6", "5");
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

// Engine row ids added to a registered table that holds rows start above its largest
// id, whether the back-end's add reports that id or leaves it to be asked for.
TEST_F(Registry, AddedRowIdsStartAboveTheTablesLargestId) {
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "reported by the add" : "asked for");
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("object_id_6", "5");
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    ASSERT_EQ(0, c.registration_create(request(u"parcels", 0x1, u"objectid")));
    DB_REGINFO got{};
    ASSERT_EQ(0, c.registration_get_by_name(u"parcels", &got));
    fake_be_set("max_rowid", "41");
    if (!reported) fake_be_set("max_rowid_unreported", "1");
    got.object_flags |= DB_REG_ROWID_MANAGED;
    ASSERT_EQ(0, c.registration_alter(got));
    const std::string log = fake_be_call_log();
    EXPECT_EQ(reported ? 0u : 1u, count_registry_calls(log, "DB_registered_table_get_max_rowid")) << log;
    EXPECT_NE(std::string::npos, log.find("registration_ids_set_base " + std::to_string(got.registration_id) + " 2 42"))
        << log;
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
    fake_be_set("object_id_6", "5");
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
  fake_be_set("object_id_6", "5");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  ASSERT_EQ(0, c.registration_create(request(u"parcels")));
  int64_t start = 0, count = 0;
  EXPECT_EQ(QO_NO_VYR_ROWID_COLUMN, c.registration_get_rowid_range_by_name(u"parcels", 5, &start, &count));
  EXPECT_EQ(QO_INVALID_STREAM, c.call(SVR_REQ_REGISTRATION_GET_ROWID_RANGE, {5}));
  EXPECT_EQ(QO_INVALID_REGISTRATION_ID, c.registration_return_rowid_range(0, 1, 1));
  EXPECT_EQ(0, c.disconnect());
}

// The masked list keeps only what the user may see; the admin sees everything.
TEST_F(Registry, MaskedListFiltersByPermission) {
  for (const char* admin : {"0", "1"}) {
    SCOPED_TRACE(admin);
    fake_be_reset();
    fake_be_set("current_user", "editor1");
    fake_be_set("object_id_6", "5");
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
    EXPECT_NE(std::string::npos, fake_be_call_log().find("registration_scan"));
    EXPECT_EQ(0, c.disconnect());
  }
}

TEST_F(Registry, RegisteredColumnsAreCachedUntilTheStampMoves) {
  fake_be_set("current_user", "editor1");
  fake_be_set("object_id_6", "5");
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
  EXPECT_EQ(2u, count_registry_calls(fake_be_call_log(), "DB_registered_columns_get_list"));
  fake_be_set("stamp", "9");  // another connection changed the registration
  ASSERT_EQ(0, c.registered_columns_get_list(u"parcels", &cols));
  EXPECT_EQ(3u, count_registry_calls(fake_be_call_log(), "DB_registered_columns_get_list"));
  EXPECT_EQ(QO_TABLE_NOREGISTERED, c.registered_columns_get_list(u"nothing", &cols));
  EXPECT_EQ(0, c.disconnect());
}

// On a DBMS whose database names go out with a leading blank, every record of the list
// carries one and the cache keeps its own names; the next request is answered.
TEST_F(Registry, RegisteredColumnsOfABlankedDatabaseComeWholeRecordByRecord) {
  fake_be_set("dbms_id", std::to_string(VYR_DBMS_INFORMIX).c_str());
  fake_be_set("current_user", "editor1");
  fake_be_set("object_id_6", "5");
  fake_be_set("registered_columns", "objectid,name,code");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  ASSERT_EQ(0, c.registration_create(request(u"parcels")));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read" : "cached");
    std::vector<DB_COLUMN_REGINFO> cols;
    ASSERT_EQ(0, c.registered_columns_get_list(u"parcels", &cols));
    ASSERT_EQ(3u, cols.size());
    const char16_t* names[] = {u"objectid", u"name", u"code"};
    for (size_t k = 0; k < cols.size(); ++k) {
      EXPECT_EQ(std::u16string(names[k]), std::u16string(cols[k].column_name));
      EXPECT_EQ(std::u16string(u" "), std::u16string(cols[k].database_name));
      EXPECT_EQ(int32_t(10 + k), cols[k].column_size);
    }
  }
  int32_t id = 0;
  EXPECT_EQ(0, c.connection_id_get(&id));
  EXPECT_EQ(0, c.disconnect());
}

// A server with editor1's registration of parcels (engine row ids) and its id.
struct Registered {
  ReadyServer s{5};
  Client c = s.cl();
  int32_t id = 0;
  explicit Registered(int32_t release = 103006, int32_t flags = 0x3) {
    EXPECT_EQ(0, c.client_release_set(release));
    EXPECT_EQ(0, c.registration_create(request(u"parcels", flags, u"objectid")));
    DB_REGINFO got{};
    EXPECT_EQ(0, c.registration_get_by_name(u"parcels", &got));
    id = got.registration_id;
  }
};

void editor1() {
  fake_be_reset();
  fake_be_set("current_user", "editor1");
  fake_be_set("object_id_6", "5");
  fake_be_set("largest_id_1", "16");  // the highest registration id
}

// Two states of one lineage go to the shared state's range query; states on two
// branches go through the bitmap of the states that differ, in batches of 48, and a
// change made only in the common ancestors is not listed. No automatic state lock
// stays behind.
TEST_F(Registry, ModifiedListBetweenTwoStates) {
  editor1();
  fake_be_set("state_12", "4/0/3");
  fake_be_set("state_15", "4/0/3/12");
  fake_be_set("modified_range", "5");
  Registered r;
  std::vector<DB_REGINFO> list;
  ASSERT_EQ(0, r.c.registration_get_modified_list(15, 12, &list));
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(r.id, list[0].registration_id);
  std::string log = fake_be_call_log();
  EXPECT_TRUE(registry_calls_in_order(log, {"state_lock_add 15 4", "state_lock_add 12 4",
                             "registration_scan_modified 4 13 16", "state_lock_delete"}));
  EXPECT_EQ(count_registry_calls(log, "state_lock_add"), count_registry_calls(log, "state_lock_delete"));

  // Different branches: 0/3 in common, then 100 states each.
  std::string a = "7/0/3", b = "8/0/3";
  for (int i = 0; i < 30; ++i) a += "/" + std::to_string(1000 + i), b += "/" + std::to_string(2000 + i);
  fake_be_set("state_20", a.c_str());
  fake_be_set("state_21", b.c_str());
  fake_be_set("modified_3", "5");  // the common ancestor only
  ASSERT_EQ(0, r.c.registration_get_modified_list(20, 21, &list));
  EXPECT_TRUE(list.empty());
  log = fake_be_call_log();
  // 30 + 30 ancestors and the two states: two full batches of 48 and one of 14.
  // 30 + 30 ancestors and the two states: a batch of 48 and one of 14.
  EXPECT_EQ(1u, count_registry_calls(log, "DB_state_list_get_modified_mvtables 1000,2000,"));
  EXPECT_EQ(2u, count_registry_calls(log, "DB_state_list_get_modified_mvtables"));
  EXPECT_NE(std::string::npos, log.find(",20,21\n")) << "both states end the last batch";
  EXPECT_EQ(std::string::npos, log.find(",3,")) << "the common ancestor is not asked for";
  fake_be_set("modified_2029", "5");  // the last ancestor of b
  ASSERT_EQ(0, r.c.registration_get_modified_list(20, 21, &list));
  EXPECT_EQ(1u, list.size());
  log = fake_be_call_log();
  EXPECT_EQ(count_registry_calls(log, "state_lock_add"), count_registry_calls(log, "state_lock_delete"));
  EXPECT_EQ(0, r.c.disconnect());
}

// Reading the two states needs read access: states of another user are compared where
// a version the caller may read stands on them or after them on their lineage, and
// refused (-25) where only a private one does.
TEST_F(Registry, ModifiedListReadsStatesOfAnotherUser) {
  for (const char* status : {"1", "2", "0"}) {
    SCOPED_TRACE(status);
    editor1();
    fake_be_set("state_12", "4/0/3");
    fake_be_set("state_15", "4/0/3/12");
    fake_be_set("modified_range", "5");
    fake_be_set("state_owner", "editor2");
    fake_be_set("version_rows", (std::string("editor2.shared/2/") + status + "/15").c_str());
    Registered r;
    std::vector<DB_REGINFO> list;
    if (std::string(status) == "0") {
      EXPECT_EQ(QO_NO_PERMISSIONS, r.c.registration_get_modified_list(15, 12, &list));
      EXPECT_TRUE(list.empty());
    } else {
      ASSERT_EQ(0, r.c.registration_get_modified_list(15, 12, &list));
      EXPECT_EQ(1u, list.size());
    }
    EXPECT_EQ(0, r.c.disconnect());
  }
}

TEST_F(Registry, ModifiedListFailuresReleaseTheStateLocks) {
  struct Case {
    const char* name;
    const char* setting;
    const char* value;
    int32_t expected;
  } cases[] = {
      {"second lock conflicts", "state_lock_add_12", "-49", QO_AUTO_STATE_LOCK_CONFLICT},
      {"state read fails", "DB_state_get_by_id", "-172", QO_STATE_NOEXIST},
      {"bitmap query fails", "DB_state_list_get_modified_mvtables", "-51", -51},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    editor1();
    fake_be_set("state_12", "4/0/3");
    fake_be_set("state_15", "5/0/3/12");
    Registered r;
    fake_be_set(k.setting, k.value);
    std::vector<DB_REGINFO> list;
    EXPECT_EQ(k.expected, r.c.registration_get_modified_list(15, 12, &list));
    std::string log = fake_be_call_log();
    size_t placed = count_registry_calls(log, "state_lock_add") - (k.expected == QO_AUTO_STATE_LOCK_CONFLICT ? 1 : 0);
    EXPECT_EQ(placed, count_registry_calls(log, "state_lock_delete")) << log;
    EXPECT_EQ(0, r.c.disconnect());
  }
}

// State ids travel 32-bit below release 89100; a registration whose minimum id does
// not fit a client below 89312 refuses the whole list.
TEST_F(Registry, ModifiedListWireWidthsPerRelease) {
  struct Case {
    int32_t release;
    int64_t minimum_id;
    int32_t expected;
  } cases[] = {{89099, 1, 0}, {89100, 1, 0}, {89311, 5000000000LL, QO_VALUE_TOO_LARGE_FOR_CLIENT},
               {89312, 5000000000LL, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.release);
    editor1();
    fake_be_set("state_12", "4/0/3");
    fake_be_set("state_15", "4/0/3/12");
    fake_be_set("modified_range", "5");
    Registered owner(89312);
    DB_REGINFO got{};
    ASSERT_EQ(0, owner.c.registration_get_by_name(u"parcels", &got));
    got.minimum_id = k.minimum_id;
    ASSERT_EQ(0, owner.c.registration_alter(got));
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(k.release));
    std::vector<DB_REGINFO> list;
    EXPECT_EQ(k.expected, c.registration_get_modified_list(15, 12, &list));
    EXPECT_EQ(k.expected == 0 ? 1u : 0u, list.size());
    EXPECT_EQ(0, c.disconnect());
    EXPECT_EQ(0, owner.c.disconnect());
  }
}

// The back-end's tables, and the history table of an archived table by its bare name;
// a user without any right gets -25.
TEST_F(Registry, DependentTables) {
  editor1();
  fake_be_set("dependent_tables", "a5,d5");
  Registered r;
  std::vector<std::u16string> names;
  ASSERT_EQ(0, r.c.registration_get_dependent_tables(u"parcels", &names));
  EXPECT_EQ((std::vector<std::u16string>{u"a5", u"d5"}), names);
  EXPECT_EQ(QO_TABLE_NOREGISTERED, r.c.registration_get_dependent_tables(u"nothing", &names));
  fake_be_set("permissions", "0");
  fake_be_set("stamp", "2");
  EXPECT_EQ(QO_NO_PERMISSIONS, r.c.registration_get_dependent_tables(u"parcels", &names));
  EXPECT_EQ(0, r.c.disconnect());
}

// An archived table lists its history table, a history table its business table.
TEST_F(Registry, DependentTablesOfArchivePairs) {
  struct Case {
    int32_t flags;
    const char16_t* added;
  } cases[] = {{DB_REG_ARCHIVING, u"parcels_h"}, {DB_REG_HISTORY, u"parcels"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    editor1();
    fake_be_set("dependent_tables", "a9");
    fake_be_set("archive_table", "editor1.parcels");
    fake_be_set("history_table", "editor1.parcels_h");
    fake_be_set_int("registration_id", 9);
    fake_be_set_int("registration_flags", k.flags);
    ReadyServer s(5);
    Client c = s.cl();
    ASSERT_EQ(0, c.client_release_set(103006));
    std::vector<std::u16string> names;
    ASSERT_EQ(0, c.registration_get_dependent_tables(u"parcels", &names));
    EXPECT_EQ((std::vector<std::u16string>{u"a9", k.added}), names);
    fake_be_set("archive_get_info", "-37");
    EXPECT_EQ(QO_TABLE_NOEXIST, c.registration_get_dependent_tables(u"parcels", &names));
    EXPECT_EQ(0, c.disconnect());
  }
}

// The history of a layer table: its fill is handed the history registration as the layer
// made on the history table left it, with the layer's flag.
TEST_F(Registry, TheHistoryFillReadsTheHistoryRegistrationWithItsLayer) {
  editor1();
  fake_be_set("registry_rows", ("9/" + std::to_string(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER |
                                                      DB_REG_MULTIVERSION) + "/editor1.parcels").c_str());
  fake_be_set("layer_table", "parcels");
  fake_be_set("layer_column", "shape");
  fake_be_set("object_id_5", "7");  // the history layer's id
  fake_be_queue("DB_table_describe", QO_TABLE_NOEXIST);  // the history table is new
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  DB_ARCHIVE_INFO a{};
  std::memcpy(a.table_name, u"editor1.parcels", 32);
  std::memcpy(a.history_table_name, u"editor1.parcels_h", 36);
  std::memcpy(a.from_date, u"from_date", 20);
  std::memcpy(a.to_date, u"to_date", 16);
  std::memcpy(a.history_rowid_column, u"hist_oid", 18);
  ASSERT_EQ(0, vc::archive_enable(c, a)) << fake_be_call_log();
  EXPECT_TRUE(registry_calls_in_order(fake_be_call_log(), {"DB_archive_create_history 9", "DB_layer_create_tables 7",
                                                           "DB_archive_init_history 9 "}));
  const std::string log = fake_be_call_log();
  const size_t fill = log.find("DB_archive_init_history 9 ");
  ASSERT_NE(std::string::npos, fill);
  EXPECT_EQ(" layer", log.substr(log.find('\n', fill) - 6, 6)) << log.substr(fill, log.find('\n', fill) - fill);
  EXPECT_EQ(0, c.disconnect());
}

// Folding a version into the base table: the version and its state are read, the
// exclusive table lock is taken and given back, whatever the outcome.
TEST_F(Registry, MakeSingleVersion) {
  editor1();
  fake_be_set("version_state", "17");
  fake_be_set("state_17", "9/0/3");
  Registered r(103006, 0xb);
  DB_REGINFO got{};
  ASSERT_EQ(0, r.c.registration_get_by_name(u"parcels", &got));
  ASSERT_EQ(0, r.c.registration_make_single_version(u"editor1.work", got));
  std::string log = fake_be_call_log();
  EXPECT_TRUE(registry_calls_in_order(log, {"DB_version_parse_name editor1.work", "DB_version_get_by_name editor1.work",
                             "DB_state_get_by_id 17", "table_lock_add 2",
                             "DB_registered_table_make_single_version 17 9", "table_lock_delete"}));

  fake_be_set("DB_registered_table_make_single_version", "-51");
  EXPECT_EQ(-51, r.c.registration_make_single_version(u"work", got));
  log = fake_be_call_log();
  EXPECT_EQ(count_registry_calls(log, "table_lock_add 2"), count_registry_calls(log, "table_lock_delete"));

  struct Case {
    const char* name;
    const char* setting;
    const char* value;
    int32_t expected;
  } cases[] = {
      {"version missing", "DB_version_get_by_name", "-126", QO_VERSION_NOEXIST},
      {"state missing", "DB_state_get_by_id", "-172", QO_STATE_NOEXIST},
      {"table locked", "table_lock_add", "-49", QO_TABLE_LOCKED_BY_OTHER},
      {"not owner", "current_user", "editor2", QO_NO_PERMISSIONS},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_set("DB_registered_table_make_single_version", "0");
    fake_be_set(k.setting, k.value);
    size_t before = count_registry_calls(fake_be_call_log(), "DB_registered_table_make_single_version");
    EXPECT_EQ(k.expected, r.c.registration_make_single_version(u"work", got));
    EXPECT_EQ(before, count_registry_calls(fake_be_call_log(), "DB_registered_table_make_single_version"));
    fake_be_set(k.setting, k.setting == std::string("current_user") ? "editor1" : "0");
  }
  EXPECT_EQ(0, r.c.disconnect());
}

// A read-only server reads the whole request and refuses it.
TEST_F(Registry, MakeSingleVersionRefusedWhenReadOnly) {
  editor1();
  fake_be_set("readonly", "1");
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  EXPECT_EQ(-25, c.registration_make_single_version(u"work", request(u"parcels", 0xb, u"objectid")));
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_version_parse_name"));
  EXPECT_EQ(0, c.disconnect());  // the channel is still in step
}

// Row locking of a layer takes the layer's update lock while it is set up and gives it
// back; with versioning it is refused and the versioning made now is undone.
TEST_F(Registry, RowLockingOfALayerTakesAndReleasesTheLayerLock) {
  editor1();
  fake_be_set("layer_id", "12");
  Registered r(103006, 0x4 | 0x20 | 0x3);
  std::string log = fake_be_call_log();
  EXPECT_TRUE(registry_calls_in_order(log, {"layer_lock_add 12 1", "DB_row_lock_table_create", "DB_sp_registry_def_insert",
                             "layer_lock_delete 12"}));
  EXPECT_EQ(0, r.c.disconnect());

  editor1();
  ReadyServer s(5);
  Client c = s.cl();
  ASSERT_EQ(0, c.client_release_set(103006));
  EXPECT_EQ(QO_ROW_LOCKING_VERSIONED_LAYER, c.registration_create(request(u"parcels", 0x4 | 0x20 | 0xb, u"id")));
  log = fake_be_call_log();
  EXPECT_TRUE(registry_calls_in_order(log, {"DB_registered_table_multiversion 1", "DB_registered_table_multiversion 0"}));
  EXPECT_EQ(std::string::npos, log.find("layer_lock_add"));
  // Another connection's layer lock: -21, and nothing stays registered.
  fake_be_set("layer_lock_add", "-49");
  EXPECT_EQ(QO_LAYER_INUSE, c.registration_create(request(u"parcels", 0x4 | 0x20 | 0x3, u"id")));
  EXPECT_EQ(std::string::npos, fake_be_call_log().find("DB_sp_registry_def_insert"));
  EXPECT_EQ(0, c.disconnect());
}

TEST_F(Registry, AlterRowLockingOfALayer) {
  editor1();
  fake_be_set("layer_id", "12");
  Registered r(103006, 0x4 | 0x3);
  DB_REGINFO got{};
  ASSERT_EQ(0, r.c.registration_get_by_name(u"parcels", &got));
  got.object_flags |= DB_REG_ROW_LOCKING;
  ASSERT_EQ(0, r.c.registration_alter(got));
  std::string log = fake_be_call_log();
  EXPECT_TRUE(registry_calls_in_order(log, {"layer_lock_add 12 1", "DB_row_lock_table_create", "DB_sp_registry_def_update",
                             "layer_lock_delete 12"}));
  // A failed registry write releases the lock too.
  got.object_flags &= ~DB_REG_ROW_LOCKING;
  ASSERT_EQ(0, r.c.registration_alter(got));
  got.object_flags |= DB_REG_ROW_LOCKING;
  fake_be_set("DB_sp_registry_def_update", "-51");
  EXPECT_EQ(-51, r.c.registration_alter(got));
  log = fake_be_call_log();
  EXPECT_EQ(count_registry_calls(log, "layer_lock_add 12 1"), count_registry_calls(log, "layer_lock_delete 12")) << log;
  EXPECT_EQ(0, r.c.disconnect());
}

// Row locking set on a multiversioned table with a view makes the view again; where the
// back-end writes the view's name itself, on the drop and on the make, the connection may
// read the registration in between. The view is still the table's afterwards.
TEST_F(Registry, AlterRowLockingKeepsTheViewOfAVersionedTable) {
  editor1();
  fake_be_set("view_name_in_registry", "1");
  Registered r(103006, 0x3 | DB_REG_MULTIVERSION);
  ASSERT_EQ(0, vyr::client::table_create_imv_view(r.c, u"editor1.parcels", u"parcels_mv"));
  DB_REGINFO got{};
  ASSERT_EQ(0, r.c.registration_get_by_name(u"editor1.parcels", &got));
  got.object_flags |= DB_REG_ROW_LOCKING;
  fake_be_set("registry_stamp_at_view_make", "2");  // the registry moved since the last read
  fake_be_clear_calls();
  ASSERT_EQ(0, r.c.registration_alter(got));
  ASSERT_TRUE(registry_calls_in_order(fake_be_call_log(), {"DB_row_lock_table_create", "DB_registered_table_delete_imv_view",
                                                           "DB_registered_table_create_imv_view"}));
  fake_be_unset("registry_stamp_at_view_make");
  fake_be_set("mv_view_of", "editor1.parcels");
  EXPECT_EQ(0, vyr::client::table_delete(r.c, u"parcels_mv", 1)) << fake_be_call_log();
  EXPECT_EQ(QO_VIEW_NOEXIST, vyr::client::table_delete_imv_view(r.c, u"editor1.parcels"));
  EXPECT_EQ(0, r.c.disconnect());
}

// Load-only I/O drops a layer's spatial index and normal I/O builds it again, before the
// registry row takes the flag.
TEST_F(Registry, AlterLoadOnlySwitchesTheLayerIoMode) {
  struct Case {
    const char* what;
    int64_t layer_eflags;  // 0x100000: the layer is in load-only mode now
    bool set;
    const char* switched;  // "" none
  } cases[] = {
      {"flag set", 0, true, "DB_layer_set_load_only_mode 12"},
      {"flag cleared", 0x100000, false, "DB_layer_set_normal_io_mode 12"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fake_be_reset();
    editor1();
    fake_be_set("layer_id", "12");
    Registered r(103006, 0x4 | 0x3 | (k.set ? 0 : DB_REG_LOAD_ONLY));
    fake_be_set_int("layer_eflags", k.layer_eflags);
    DB_REGINFO got{};
    ASSERT_EQ(0, r.c.registration_get_by_name(u"parcels", &got));
    got.object_flags ^= DB_REG_LOAD_ONLY;
    fake_be_clear_calls();
    ASSERT_EQ(0, r.c.registration_alter(got));
    EXPECT_TRUE(registry_calls_in_order(fake_be_call_log(), {k.switched, "DB_sp_registry_def_update"}));
    // Altering again without a change of the flag switches nothing.
    fake_be_clear_calls();
    ASSERT_EQ(0, r.c.registration_alter(got));
    const std::string log = fake_be_call_log();
    EXPECT_EQ(std::string::npos, log.find("DB_layer_set_load_only_mode")) << log;
    EXPECT_EQ(std::string::npos, log.find("DB_layer_set_normal_io_mode")) << log;
    EXPECT_EQ(0, r.c.disconnect());
  }
}

}  // namespace
