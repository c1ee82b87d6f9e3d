// Reads of the table registry on the real server: registrations written by an editor
// through the installed registry function, read back by id, by name and by the scans.
#include <string>
#include <vector>

#include "editor_registry.h"
#include "catalog/pg_instance_query.h"
#include "registry/pg_registration.h"
#include "statement/pg_trans.h"
#include "shared_state/pg_shared_tables.h"
#include "instance/pg_systables.h"
#include "vyr/core/bitmap.h"

namespace vyr::pg::testing {
namespace {

std::string narrow(const VYRWCHAR* w) {
  std::string s;
  s = vyr::core::narrow(w);
  return s;
}

class Registration : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    // Three tables of editor1: t1 with engine row ids, t2 a layer with a NULL minimum
    // id and no texts, t3 multiversioned.
    for (const char* t : {"t1", "t2", "t3"})
      ASSERT_EQ(editor_->value(std::string("CREATE TABLE editor1.") + t + " (objectid integer, name text)"), "");
    reg(1, "t1", 3, "'objectid'", "'first'", "'DEFAULTS'", "5");
    reg(2, "t2", 4, "NULL");
    reg(4, "t3", 9, "'objectid'", "'third'", "NULL", "1", "'t3_evw'");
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
};

TEST_F(Registration, ById_FillsEveryFieldAndDefaultsNulls) {
  auto s = as("editor1");
  ASSERT_TRUE(s->ok());
  DB_REGINFO r;
  ASSERT_EQ(db_registry_get_by_id(s->get(), 1, &r), 0);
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

  ASSERT_EQ(db_registry_get_by_id(s->get(), 2, &r), 0);
  EXPECT_EQ(r.minimum_id, 1);  // NULL
  EXPECT_EQ(narrow(r.rowid_column), "");
  EXPECT_EQ(narrow(r.imv_view_name), "");

  EXPECT_EQ(db_registry_get_by_id(s->get(), 3, &r), -220);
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
    EXPECT_EQ(db_registry_get_by_name(s->get(), c.name, &r), c.rc) << narrow(c.name);
    EXPECT_EQ(r.registration_id, c.id) << narrow(c.name);
  }
}

// A registration read ends the bookkeeping transaction, in the read's own round trip:
// its COMMIT and the next BEGIN follow the execution, the read holds no lock on the
// registry afterwards (a missing registration too), and the statements the reads
// prepared are gone after the next commit.
TEST_F(Registration, ReadsEndTheBookkeepingTransactionInTheirRoundTrip) {
  auto s = as("editor1");
  ASSERT_TRUE(s->ok());
  DB_INSTANCE* inst = s->get();
  struct Seen {
    PGconn* secondary;
    std::vector<std::string> texts;
  } seen{inst->secondary, {}};
  inst->exec_observer = [](void* ctx, PGconn* c, const char* sql) {
    auto* o = static_cast<Seen*>(ctx);
    if (c == o->secondary) o->texts.push_back(sql);
  };
  inst->exec_observer_ctx = &seen;
  const std::string locks = "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE l.pid = " +
                            std::to_string(PQbackendPID(inst->secondary)) + " AND c.relname = 'vyr_table_registry'";
  struct Case {
    const char* what;
    int32_t id;
    const char16_t* name;  // read by name when set
    int rc;
  } cases[] = {
      {"by id", 1, nullptr, 0},
      {"missing", 3, nullptr, -220},
      {"by name", 0, u"t3", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.texts.clear();
    DB_REGINFO r;
    EXPECT_EQ(c.name ? db_registry_get_by_name(inst, c.name, &r) : db_registry_get_by_id(inst, c.id, &r), c.rc);
    ASSERT_GE(seen.texts.size(), 3u) << ::testing::PrintToString(seen.texts);
    EXPECT_EQ(seen.texts[seen.texts.size() - 2], "COMMIT");
    EXPECT_EQ(seen.texts.back(), "BEGIN");
    EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
    EXPECT_EQ(inst->in_trans_secondary, 1);
    EXPECT_EQ(editor_->value(locks), "0");
  }
  inst->exec_observer = nullptr;
  ASSERT_EQ(db_trans_commit_secondary(inst), 0);
  PGresult* left = PQexec(inst->secondary, "SELECT count(*) FROM pg_prepared_statements");
  ASSERT_EQ(PQresultStatus(left), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(left, 0, 0), "0");
  PQclear(left);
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
    return S_registration_scan_by_bitmap(inst, start, bits, r);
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
      return S_registration_scan_modified(inst, start, c.low, c.high, c.lineage, r);
    };
    int end = 0;
    EXPECT_EQ(ids_of(s->get(), scan, &end), c.ids) << c.lineage << " " << c.low << " " << c.high;
    EXPECT_EQ(end, -4);
  }
}

// A user sees his own tables and those granted to him, also when he holds every
// privilege kind on some other table (an installed instance grants them all to PUBLIC
// on its catalogue views).
TEST_F(Registration, Scan_VisibilityFollowsTheUsersPrivileges) {
  ASSERT_EQ(editor_->value("GRANT SELECT ON editor1.t2 TO editor2"), "");
  int end = 0;
  {
    auto s = as("editor2");
    ASSERT_TRUE(s->ok());
    EXPECT_EQ(ids_of(s->get(), DB_registration_scan, &end), std::vector<int>{2});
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


// The column registry made afresh on an instance whose registry already holds tables:
// one row per column with its type, NULL rule, row-id role and layer.
class ColumnRegistryFill : public Registration {
 protected:
  void SetUp() override {
    Registration::SetUp();
    ASSERT_EQ(editor_->value("ALTER TABLE editor1.t1 ALTER objectid SET NOT NULL"), "");
    ASSERT_EQ(editor_->value("ALTER TABLE editor1.t2 ADD COLUMN shape public.geometry"), "");
    ASSERT_EQ(editor_->value("GRANT USAGE ON SCHEMA editor1 TO vyr"), "");
    ASSERT_EQ(editor_->value("GRANT SELECT ON ALL TABLES IN SCHEMA editor1 TO vyr"), "");
    add_layer(3, "t2", "shape", "roads");
    ASSERT_EQ(q("DROP TABLE vyr.vyr_column_registry"), "");
    admin_ = std::make_unique<Session>(db_->name());
    admin_->get()->open.system_tables = 1;
  }
  std::string rows() {
    return q("SELECT string_agg(table_name || '.' || column_name || ':' || vyr_type || ':' || object_flags || ':' || "
             "coalesce(object_id::text, '-') || ':' || coalesce(description, '-'), ' ' ORDER BY table_name, "
             "column_name) FROM vyr.vyr_column_registry");
  }
  std::unique_ptr<Session> admin_;
};

TEST_F(ColumnRegistryFill, EveryColumnOfEveryRegisteredTable) {
  ASSERT_EQ(DB_instance_column_registry_table_create(admin_->get(), nullptr), 0);
  // t1: engine row ids (3), NOT NULL; t2: a layer's shape (0x10000 | nullable 4 =
  // 65540) with the layer's id and description; t3: user row ids (1) that may be NULL.
  EXPECT_EQ(rows(),
            "t1.name:13:4:-:- t1.objectid:2:3:-:- t2.name:13:4:-:- t2.objectid:2:4:-:- t2.shape:8:65540:3:roads "
            "t3.name:13:4:-:- t3.objectid:2:5:-:-");
}

TEST_F(ColumnRegistryFill, AFailingTableLeavesNoRegistry) {
  struct Case {
    const char* what;
    std::string break_sql, repair_sql;  // as the admin
    std::string editor_sql;
    int rc;
  } cases[] = {
      {"shape column without its layer", "UPDATE vyr.vyr_layers SET spatial_column = 'other'",
       "UPDATE vyr.vyr_layers SET spatial_column = 'shape'", "", -20},
      {"registered table that is gone", "SELECT 1", "SELECT 1", "DROP TABLE editor1.t3", -37},
  };
  for (const Case& c : cases) {
    ASSERT_NE(q(c.break_sql).rfind("ERROR:", 0), 0u) << c.what;
    if (!c.editor_sql.empty()) {
      ASSERT_EQ(editor_->value(c.editor_sql), "");
    }
    int rc = DB_instance_column_registry_table_create(admin_->get(), nullptr);
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(DB_instance_column_registry_table_exists(admin_->get()), -37) << c.what;
    ASSERT_NE(q(c.repair_sql).rfind("ERROR:", 0), 0u) << c.what;
  }
  EXPECT_EQ(admin_->log_lines({"either does not exist"}).size(), 1u);
}

TEST_F(Registration, StatisticsCoverTheRegisteredTablesAndToleratesMissingOnes) {
  ASSERT_EQ(editor_->value("INSERT INTO editor1.t1 VALUES (1, 'a'), (2, 'b')"), "");
  ASSERT_EQ(editor_->value("GRANT USAGE ON SCHEMA editor1 TO vyr"), "");
  reg(5, "gone", 0, "NULL");  // its table was never made
  Session admin(db_->name());
  admin.get()->open.system_tables = 1;
  ASSERT_EQ(DB_instance_update_table_stats(admin.get(), nullptr), 0);
  EXPECT_EQ(q("SELECT reltuples::int FROM pg_class WHERE oid = 'editor1.t1'::regclass"), "2");
}

TEST_F(Registration, RowCountByAFixedFilterWithTheValueBound) {
  auto s = as("editor1");
  int64_t n = -1;
  EXPECT_EQ(db_table_get_row_count_where(s->get(), "vyr.vyr_table_registry", PgCountFilter::registration_id, 4, &n),
            0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(db_table_get_row_count_where(s->get(), "vyr.vyr_table_registry", PgCountFilter::registration_id, 3, &n),
            0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(db_table_get_row_count_where(s->get(), "vyr.no_such_table", PgCountFilter::layer_id, 1, &n), -37);
  EXPECT_EQ(n, 0);
}

}  // namespace
}  // namespace vyr::pg::testing
