// Reads of the table registry on the real server: registrations written by an editor
// through the installed registry function, read back by id, by name and by the scans.
#include <string>
#include <vector>

#include "engine_db.h"
#include "pg_registration.h"
#include "plain_sql_session.h"
#include "vyr/core/bitmap.h"

namespace vyr::pg::testing {
namespace {

std::string narrow(const VYRWCHAR* w) {
  std::string s;
  to_utf8(w, -1, s);
  return s;
}

class Registration : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    editor_ = std::make_unique<PlainSqlSession>(db_->name(), "editor1", editor_password());
    ASSERT_TRUE(editor_->ok());
    // Three tables of editor1: t1 with engine row ids, t2 a layer with a NULL minimum
    // id and no texts, t3 multiversioned.
    for (const char* t : {"t1", "t2", "t3"})
      ASSERT_EQ(editor_->value(std::string("CREATE TABLE editor1.") + t + " (objectid integer, name text)"), "");
    reg(1, "t1", "'objectid'", "'first'", 3, "'DEFAULTS'", "5", "NULL");
    reg(2, "t2", "NULL", "NULL", 4, "NULL", "NULL", "NULL");
    reg(4, "t3", "'objectid'", "'third'", 9, "NULL", "1", "'t3_evw'");
  }
  void reg(int id, const char* table, const char* rowid, const char* description, int flags, const char* keyword,
           const char* minimum, const char* view) {
    std::string sql = "SELECT vyr.VYR_registry_def_insert(" + std::to_string(id) + ", '" + db_->name() + "', '" +
                      table + "', 'editor1', 'editor1', " + rowid + ", " + description + ", " +
                      std::to_string(flags) + ", 1700000000, " + keyword + ", " + minimum + ", " + view + ")";
    ASSERT_EQ(editor_->value(sql), "0") << sql;
  }
  std::unique_ptr<Session> as(const char* user) {
    std::string pw = editor_password();
    auto s = std::make_unique<Session>(db_->name(), user, pw.c_str());
    s->get()->open.system_tables = 1;  // as the instance open finds them
    return s;
  }
  // Ids a scan answers from its first call to its end.
  template <typename Scan>
  std::vector<int> ids_of(DB_INSTANCE* inst, Scan scan, int* end) {
    std::vector<int> ids;
    DB_REGINFO r;
    int rc = scan(inst, 1, &r);
    for (; rc == 0; rc = scan(inst, 0, &r)) ids.push_back(r.registration_id);
    *end = rc;
    return ids;
  }

  std::unique_ptr<PlainSqlSession> editor_;
};

TEST_F(Registration, ById_FillsEveryFieldAndDefaultsNulls) {
  auto s = as("editor1");
  ASSERT_TRUE(s->ok());
  DB_REGINFO r;
  ASSERT_EQ(DBS_registration_get_by_id(s->get(), 1, &r), 0);
  EXPECT_STREQ(r.tag, "ReG");
  EXPECT_EQ(narrow(r.table_name), "t1");
  EXPECT_EQ(narrow(r.owner), "editor1");
  EXPECT_EQ(narrow(r.database_name), db_->name());
  EXPECT_EQ(narrow(r.rowid_column), "objectid");
  EXPECT_EQ(narrow(r.description), "first");
  EXPECT_EQ(narrow(r.config_keyword), "DEFAULTS");
  EXPECT_EQ(r.object_flags, 3);
  EXPECT_EQ(r.registration_date, 1700000000);
  EXPECT_EQ(r.minimum_id, 5);

  ASSERT_EQ(DBS_registration_get_by_id(s->get(), 2, &r), 0);
  EXPECT_EQ(r.minimum_id, 1);  // NULL
  EXPECT_EQ(narrow(r.rowid_column), "");
  EXPECT_EQ(narrow(r.imv_view_name), "");

  EXPECT_EQ(DBS_registration_get_by_id(s->get(), 3, &r), -220);
  EXPECT_EQ(r.registration_id, 0);  // cleared, not left from the last read
}

TEST_F(Registration, ByName_DefaultOwnerQualifiedKeysetAndHostileNames) {
  auto s = as("editor1");
  ASSERT_TRUE(s->ok());
  struct Case {
    const char16_t* name;
    int rc;
    int id;
  } cases[] = {
      {u"t3", 0, 4},                          // the current user owns it
      {u"editor1.t3", 0, 4},
      {u"EDITOR1.T1", 0, 1},                  // unquoted names fold
      {u"editor2.t1", -220, 0},               // another owner
      {u"keyset_12", -220, 0},                // never registered
      {u"editor1.t1' OR '1'='1", -220, 0},    // bound, so only a name
  };
  for (const Case& c : cases) {
    DB_REGINFO r;
    EXPECT_EQ(DBS_registration_get_by_name(s->get(), c.name, &r), c.rc) << narrow(c.name);
    EXPECT_EQ(r.registration_id, c.id) << narrow(c.name);
  }
}

TEST_F(Registration, Scan_AllInOrderThenEndsAndRefusesANextWithoutOpen) {
  auto s = as("editor1");
  ASSERT_TRUE(s->ok());
  int end = 0;
  EXPECT_EQ(ids_of(s->get(), DB_registration_scan, &end), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(end, -4);
  DB_REGINFO r;
  EXPECT_EQ(DB_registration_scan(s->get(), 0, &r), -14);
  // A new start after a broken-off scan begins again.
  ASSERT_EQ(DB_registration_scan(s->get(), 1, &r), 0);
  ASSERT_EQ(DB_registration_scan(s->get(), 1, &r), 0);
  EXPECT_EQ(r.registration_id, 1);
}

TEST_F(Registration, ScanByBitmap_OnlySetIdsAndUnregisteredOnesAreSkipped) {
  auto s = as("editor1");
  ASSERT_TRUE(s->ok());
  MUB_BITMAP* bits = MUB_Bitmap_Create(64, 0);
  ASSERT_NE(bits, nullptr);
  auto scan = [bits](DB_INSTANCE* inst, int32_t start, DB_REGINFO* r) {
    return db_registration_scan_by_bitmap(inst, start, bits, r);
  };
  int end = 0;
  EXPECT_EQ(ids_of(s->get(), scan, &end), std::vector<int>{});
  EXPECT_EQ(end, -4);  // no bit set
  for (int64_t b : {0, 3, 4}) MUB_Bitmap_Set(bits, b, 1);  // ids 1, 4 and 5 (not registered)
  EXPECT_EQ(ids_of(s->get(), scan, &end), (std::vector<int>{1, 4}));
  EXPECT_EQ(end, -4);
  MUB_Bitmap_Destroy(bits);
}

TEST_F(Registration, ScanModified_StatesOfTheLineageFromLowUpToHigh) {
  // Lineage 7 holds states 10, 11, 12; t1 was modified in 10, t3 in 12, t2 in state 11
  // of another lineage only.
  ASSERT_EQ(q("INSERT INTO vyr.vyr_states (state_id, owner, creation_time, parent_state_id, lineage_name) VALUES "
              "(10, 'editor1', now(), 0, 7), (11, 'editor1', now(), 10, 7), (12, 'editor1', now(), 11, 7)"),
            "");
  ASSERT_EQ(q("INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (7, 10), (7, 11), (7, 12), "
              "(8, 11)"),
            "");
  ASSERT_EQ(q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (10, 1), (12, 4)"), "");
  auto s = as("editor1");
  ASSERT_TRUE(s->ok());
  struct Case {
    int64_t lineage, low, high;
    std::vector<int> ids;
  } cases[] = {
      {7, 0, 100, {1, 4}},
      {7, 10, 12, {1}},   // high is excluded
      {7, 11, 13, {4}},   // low is included
      {8, 0, 100, {}},
  };
  for (const Case& c : cases) {
    auto scan = [&c](DB_INSTANCE* inst, int32_t start, DB_REGINFO* r) {
      return db_registration_scan_modified(inst, start, c.lineage, c.low, c.high, r);
    };
    int end = 0;
    EXPECT_EQ(ids_of(s->get(), scan, &end), c.ids) << c.lineage << " " << c.low << " " << c.high;
    EXPECT_EQ(end, -4);
  }
}

// A user who holds every privilege kind on some table reads every registration (an
// installed instance grants them all to PUBLIC on its catalogue views); a user who
// does not sees his own tables and those granted to him.
TEST_F(Registration, Scan_VisibilityFollowsTheUsersPrivileges) {
  ASSERT_EQ(editor_->value("GRANT SELECT ON editor1.t2 TO editor2"), "");
  int end = 0;
  {
    auto s = as("editor2");
    ASSERT_TRUE(s->ok());
    EXPECT_EQ(ids_of(s->get(), DB_registration_scan, &end), (std::vector<int>{1, 2, 4}));
  }
  ASSERT_EQ(q("DO $$ DECLARE o record; BEGIN FOR o IN SELECT DISTINCT table_schema, table_name FROM "
              "information_schema.table_privileges WHERE grantee = 'PUBLIC' AND privilege_type <> 'SELECT' AND "
              "table_schema IN ('vyr', 'public') LOOP EXECUTE format('REVOKE INSERT, UPDATE, DELETE ON %I.%I FROM "
              "PUBLIC', o.table_schema, o.table_name); END LOOP; END $$"),
            "");
  auto s = as("editor2");
  ASSERT_TRUE(s->ok());
  EXPECT_EQ(ids_of(s->get(), DB_registration_scan, &end), std::vector<int>{2});
  EXPECT_EQ(end, -4);
}

}  // namespace
}  // namespace vyr::pg::testing
