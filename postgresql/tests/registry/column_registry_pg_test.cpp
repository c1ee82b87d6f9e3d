// The column registry on the real server: rows of a newly registered table, the
// writers' refusals for other users, databases and unregistered tables (with nothing
// written), the list kept in step with the table, and column definition changes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "editor_registry.h"
#include "registry/pg_column_registry.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_instance_query.h"
#include "registry/pg_registration.h"
#include "round_trips.h"
#include "systab_db.h"
#include "vyr/backend_api.h"

namespace vyr::pg::testing {
namespace {

class ColumnRegistry : public EditorRegistry {
 protected:
  void SetUp() override {
    EditorRegistry::SetUp();
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20), "
                             "area double precision)"),
              "");
    ASSERT_EQ(editor_->value("INSERT INTO editor1.parcels VALUES (1, 'a', 2.5)"), "");
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.roads (objectid integer NOT NULL, code smallint)"), "");
    ed_ = as("editor1");
    other_ = as("editor2");
    reg(1, "parcels", 3);
    reg(2, "roads", 3);
    r_ = registration(1, "parcels");
    // Only the rows this test writes.
    ASSERT_EQ(q("DELETE FROM vyr.vyr_column_registry WHERE schema = 'editor1'"), "");
  }
  std::unique_ptr<Session> as(const char* user) {
    std::string pw = editor_password();
    auto s = std::make_unique<Session>(db_->name(), user, pw.c_str());
    s->get()->open.system_tables = 1;
    std::u16string who = from_utf8(user);
    db_instance_set_session_user(s->get(), who.c_str());
    return s;
  }
  DB_REGINFO registration(int id, const char* table) {
    DB_REGINFO r = {};
    std::memcpy(r.tag, "ReG", 4);
    r.registration_id = id;
    wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, table);
    wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
    r.object_flags = 3;
    return r;
  }
  DB_COLUMN_REGINFO entry(const char* table, const char* column, int32_t type, int32_t size = 0) {
    DB_COLUMN_REGINFO c = {};
    wcopy_utf8(c.owner, DB_REGINFO_NAME_LEN, "editor1");
    wcopy_utf8(c.table_name, DB_REGINFO_TABLE_LEN, table);
    wcopy_utf8(c.column_name, DB_COLREG_COLUMN_LEN, column);
    c.vyr_type = type;
    c.column_size = size;
    return c;
  }
  std::string rows(const char* table) {
    return q(std::string("SELECT string_agg(concat_ws(':', column_name, vyr_type, coalesce(column_size::text, '-'), "
                         "coalesce(decimal_digits::text, '-'), object_flags), ' ' ORDER BY column_name) FROM "
                         "vyr.vyr_column_registry WHERE schema = 'editor1' AND table_name = '") +
             table + "'");
  }
  std::vector<std::string> listed(const char* table) {
    DB_COLUMN_REGINFO* list = nullptr;
    int16_t n = 0;
    std::u16string t = from_utf8(table);
    EXPECT_EQ(DB_registered_columns_get_list(ed_->get(), t.c_str(), &list, &n), 0);
    std::vector<std::string> out;
    for (int16_t i = 0; i < n; ++i) {
      std::string s;
      s = vyr::core::narrow(list[i].column_name);
      out.push_back(s + ":" + std::to_string(list[i].vyr_type) + ":" + std::to_string(list[i].column_size));
    }
    std::free(list);
    return out;
  }
  std::unique_ptr<Session> ed_, other_;
  DB_REGINFO r_{};
};

TEST_F(ColumnRegistry, RowsOfANewTableFollowItsDescriptionWithTheCallersTypes) {
  DB_COLUMN_DEF given = {};
  wcopy_utf8(given.name, DB_COLUMN_NAME_LEN, "AREA");
  given.type = DB_CT_FLOAT;  // the caller's client type wins over the described one
  ASSERT_EQ(DB_registered_column_metadata_create(ed_->get(), &r_, &given, 1), 0);
  // Row-id flags from the registration, 4 for nullable columns, sizes by the NULL rules.
  EXPECT_EQ(rows("parcels"), "area:3:0:0:4 name:5:20:-:4 objectid:2:10:-:3");
}

// The registry's statements that run once are parsed in their first execution's round
// trip: writing a new table's rows and finding a shape column's layer, no round trip on
// the bookkeeping connection only prepares, and the answers are as before (the rows by
// the table's description; no layer: -20, the transaction going on).
TEST_F(ColumnRegistry, NoRoundTripOnlyPreparesAStatement) {
  auto only_prepares = [](const std::vector<std::string>& runs) {
    size_t n = 0;
    for (const std::string& r : runs)
      n += r.find("\tParse\t \"vyr_") != std::string::npos && r.find("\tBind\t \"\" \"vyr_") == std::string::npos;
    return n;
  };
  DB_INSTANCE* inst = ed_->get();
  std::vector<std::string> runs =
      sent_runs(inst->secondary, [&] { EXPECT_EQ(DB_registered_column_metadata_create(inst, &r_, nullptr, 0), 0); });
  EXPECT_EQ(only_prepares(runs), 0u) << ::testing::PrintToString(runs);
  EXPECT_EQ(rows("parcels"), "area:4:0:0:4 name:5:20:-:4 objectid:2:10:-:3");
  DB_COLUMN_REGINFO shape = entry("parcels", "shape", DB_CT_SHAPE);
  int32_t id = -1;
  runs = sent_runs(inst->secondary, [&] { EXPECT_EQ(db_column_registry_set_object_id(inst, &shape, &id), -20); });
  EXPECT_EQ(runs.size(), 1u) << ::testing::PrintToString(runs);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
  EXPECT_EQ(inst->in_trans_secondary, 1);
}

TEST_F(ColumnRegistry, WritersRefuseOtherUsersDatabasesAndUnregisteredTablesWritingNothing) {
  DB_COLUMN_REGINFO good = entry("parcels", "name", DB_CT_STRING, 20);
  DB_COLUMN_REGINFO elsewhere = good;
  wcopy_utf8(elsewhere.database_name, DB_REGINFO_NAME_LEN, "otherdb");
  DB_COLUMN_REGINFO unregistered = entry("lakes", "name", DB_CT_STRING, 20);
  DB_COLUMN_REGINFO unsupported = entry("parcels", "blob", DB_CT_OTHER);
  struct Case {
    const char* what;
    Session* who;
    std::vector<DB_COLUMN_REGINFO> entries;
    int rc;
  } cases[] = {
      {"another user's table", other_.get(), {good}, -25},
      {"another database", ed_.get(), {elsewhere}, -162},
      // The first table's row is not left pending when the second table fails.
      {"an unregistered table after a good one", ed_.get(), {good, unregistered}, -220},
      {"an unsupported type after a good one", ed_.get(), {good, unsupported}, -55},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DB_column_registry_def_insert(c.who->get(), c.entries.data(), int16_t(c.entries.size())), c.rc)
        << c.what;
    // A later bookkeeping commit publishes nothing of the failed call.
    DB_REGINFO any = {};
    db_registry_get_by_id(c.who->get(), 1, &any);
    EXPECT_EQ(rows("parcels"), "") << c.what;
  }
  ASSERT_EQ(DB_column_registry_def_insert(ed_->get(), &good, 1), 0);
  EXPECT_EQ(rows("parcels"), "name:5:20:-:0");

  DB_COLUMN_REGINFO wider = good;
  wider.column_size = 40;
  EXPECT_EQ(DB_column_registry_def_update(other_->get(), &wider), -25);
  EXPECT_EQ(DB_column_registry_def_delete(other_->get(), &good), -25);
  EXPECT_EQ(DB_column_registry_def_direct_insert(ed_->get(), &good, 1), -25);  // the set-up's writer
  EXPECT_EQ(rows("parcels"), "name:5:20:-:0");
  ASSERT_EQ(DB_column_registry_def_update(ed_->get(), &wider), 0);
  EXPECT_EQ(rows("parcels"), "name:5:40:-:0");
  ASSERT_EQ(DB_column_registry_def_delete(ed_->get(), &good), 0);
  EXPECT_EQ(rows("parcels"), "");
}

TEST_F(ColumnRegistry, XmlSizeIsKeptOnlyByTheFunctionInsert) {
  DB_COLUMN_REGINFO xml = entry("parcels", "doc", DB_CT_XML, 500);
  ASSERT_EQ(DB_column_registry_def_insert(ed_->get(), &xml, 1), 0);
  EXPECT_EQ(rows("parcels"), "doc:10:500:-:0");
  ASSERT_EQ(DB_column_registry_def_update(ed_->get(), &xml), 0);
  EXPECT_EQ(rows("parcels"), "doc:10:-:-:0");
}

TEST_F(ColumnRegistry, TheListFollowsTheTableInItsColumnOrder) {
  ASSERT_EQ(DB_registered_column_metadata_create(ed_->get(), &r_, nullptr, 0), 0);
  ASSERT_EQ(editor_->value("ALTER TABLE editor1.parcels ADD COLUMN note varchar(8), DROP COLUMN area, "
                           "ALTER COLUMN name TYPE varchar(25)"),
            "");
  EXPECT_EQ(listed("parcels"), (std::vector<std::string>{"objectid:2:10", "name:5:25", "note:5:8"}));
  EXPECT_EQ(rows("parcels"), "name:5:25:-:4 note:5:8:-:4 objectid:2:10:-:3");
  // An unregistered table has no list.
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t n = 0;
  EXPECT_EQ(DB_registered_columns_get_list(ed_->get(), u"lakes", &list, &n), -220);
  EXPECT_EQ(n, 0);
}

// A reader who may not write the registry still gets the table's columns when the rows
// are out of step with it (a column added, one dropped, one widened); the rows stay as
// they were until the owner reads the list.
TEST_F(ColumnRegistry, AnotherUsersReadOfAChangedTableWritesNothing) {
  ASSERT_EQ(DB_registered_column_metadata_create(ed_->get(), &r_, nullptr, 0), 0);
  ASSERT_EQ(editor_->value("ALTER TABLE editor1.parcels ADD COLUMN note varchar(8), DROP COLUMN area, "
                           "ALTER COLUMN name TYPE varchar(25)"),
            "");
  ASSERT_EQ(editor_->value("GRANT USAGE ON SCHEMA editor1 TO editor2"), "");
  ASSERT_EQ(editor_->value("GRANT SELECT, UPDATE ON editor1.parcels TO editor2"), "");
  const std::string before = "area:4:0:0:4 name:5:20:-:4 objectid:2:10:-:3";
  ASSERT_EQ(rows("parcels"), before);
  const std::vector<std::string> want = {"objectid:2:10", "name:5:25", "note:5:8"};
  for (int read = 0; read < 2; ++read) {  // the second read finds the rows as out of step
    DB_COLUMN_REGINFO* list = nullptr;
    int16_t n = 0;
    ASSERT_EQ(DB_registered_columns_get_list(other_->get(), u"editor1.parcels", &list, &n), 0) << read;
    std::vector<std::string> got;
    for (int16_t i = 0; i < n; ++i) {
      std::string s;
      s = vyr::core::narrow(list[i].column_name);
      got.push_back(s + ":" + std::to_string(list[i].vyr_type) + ":" + std::to_string(list[i].column_size) + ":" +
                    std::to_string(list[i].decimal_digits) + ":" + std::to_string(list[i].object_flags));
    }
    std::free(list);
    // As the owner's read gives them back once written.
    EXPECT_EQ(got, (std::vector<std::string>{"objectid:2:10:0:3", "name:5:25:0:4", "note:5:8:0:4"})) << read;
    EXPECT_EQ(rows("parcels"), before) << read;
  }
  EXPECT_EQ(listed("parcels"), want);
  EXPECT_EQ(rows("parcels"), "name:5:25:-:4 note:5:8:-:4 objectid:2:10:-:3");
}

// A metadata update (what a registration's change or a new layer runs) leaves a shape
// column's row with its kind, its layer and the spatial flag, as the table's describe
// would write it: the table's next column read finds nothing to write on the registry.
TEST_F(ColumnRegistry, AMetadataUpdateLeavesTheRowsTheNextReadWouldWrite) {
  ASSERT_EQ(editor_->value("ALTER TABLE editor1.parcels ADD COLUMN shape public.geometry"), "");
  add_layer(7, "parcels", "shape", "parcel shapes");
  DB_INSTANCE* inst = ed_->get();
  wcopy_utf8(r_.database_name, DB_REGINFO_NAME_LEN, db_->name().c_str());  // as a registration read gives it
  ASSERT_EQ(DB_registered_column_metadata_update(inst, &r_, nullptr), 0);
  const std::string after = rows("parcels");
  EXPECT_NE(after.find("shape:8:-:-:65540"), std::string::npos) << after;  // nullable, spatial
  EXPECT_EQ(q("SELECT object_id FROM vyr.vyr_column_registry WHERE schema = 'editor1' AND table_name = 'parcels' "
              "AND column_name = 'shape'"),
            "7");
  auto writes = [](const std::vector<std::string>& runs) {
    size_t n = 0;
    for (const std::string& r : runs)
      n += r.find("column_registry_def_update") != std::string::npos ||
           r.find("column_registry_def_insert") != std::string::npos ||
           r.find("column_registry_def_delete") != std::string::npos;
    return n;
  };
  std::vector<std::string> list;
  std::vector<std::string> runs = sent_runs(inst->secondary, [&] { list = listed("parcels"); });
  EXPECT_EQ(writes(runs), 0u) << ::testing::PrintToString(runs);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3], "shape:8:0");
  EXPECT_EQ(rows("parcels"), after);
  // A later update after a column change drops that column's row and keeps the layer's.
  ASSERT_EQ(editor_->value("ALTER TABLE editor1.parcels DROP COLUMN area"), "");
  ASSERT_EQ(DB_registered_column_metadata_update(inst, &r_, nullptr), 0);
  const std::string later = rows("parcels");
  EXPECT_EQ(later.find("area:"), std::string::npos) << later;
  EXPECT_NE(later.find("shape:8:-:-:65540"), std::string::npos) << later;
}

TEST_F(ColumnRegistry, DefinitionChangesRunTheirDdlOrAreRefused) {
  ASSERT_EQ(DB_registered_column_metadata_create(ed_->get(), &r_, nullptr, 0), 0);
  auto changed = [&](const char* column, int32_t type, int32_t size, int32_t digits, int32_t flags) {
    DB_COLUMN_REGINFO c = entry("parcels", column, type, size);
    c.decimal_digits = digits;
    c.object_flags = flags;
    return DB_registered_column_metadata_alter(ed_->get(), &r_, &c);
  };
  struct Case {
    const char* what;
    const char* column;
    int32_t type, size, digits, flags;
    int rc;
  } cases[] = {
      {"a shorter string in a table with rows", "name", DB_CT_STRING, 10, 0, 4, -296},
      {"another type in a table with rows", "name", DB_CT_INTEGER, 0, 0, 4, -296},
      {"the row-id column", "objectid", DB_CT_INTEGER, 10, 0, 3, -296},
      {"a column without a row", "nothere", DB_CT_STRING, 10, 0, 4, -38},
      {"a flag outside the changeable ones", "name", DB_CT_STRING, 20, 0, 4 | 0x10000, -296},
      {"a longer string", "name", DB_CT_STRING, 30, 0, 4, 0},
      {"not null", "area", DB_CT_DOUBLE, 0, 0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(changed(c.column, c.type, c.size, c.digits, c.flags), c.rc) << c.what;
  EXPECT_EQ(editor_->value("SELECT string_agg(concat_ws(':', column_name, coalesce(character_maximum_length, 0), "
                           "is_nullable), ' ' ORDER BY column_name) FROM information_schema.columns WHERE "
                           "table_schema = 'editor1' AND table_name = 'parcels'"),
            "area:0:NO name:30:YES objectid:0:NO");
  EXPECT_EQ(rows("parcels"), "area:4:0:0:0 name:5:30:-:4 objectid:2:10:-:3");
  // Another user changes nothing.
  DB_COLUMN_REGINFO c = entry("parcels", "name", DB_CT_STRING, 40);
  c.object_flags = 4;
  EXPECT_EQ(DB_registered_column_metadata_alter(other_->get(), &r_, &c), -25);
  // An empty table takes a new type: the column is made again.
  ASSERT_EQ(editor_->value("DELETE FROM editor1.parcels"), "");
  EXPECT_EQ(changed("name", DB_CT_INTEGER, 0, 0, 4), 0);
  EXPECT_EQ(editor_->value("SELECT data_type FROM information_schema.columns WHERE table_schema = 'editor1' AND "
                           "table_name = 'parcels' AND column_name = 'name'"),
            "integer");
  EXPECT_EQ(rows("parcels"), "area:4:0:0:0 name:2:0:-:4 objectid:2:10:-:3");
}

TEST_F(ColumnRegistry, SizesATypeCannotTakeAndTheTextForm) {
  DB_REGINFO roads = registration(2, "roads");
  ASSERT_EQ(DB_registered_column_metadata_create(ed_->get(), &roads, nullptr, 0), 0);
  DB_COLUMN_REGINFO code = entry("roads", "code", DB_CT_SMALLINT, 6);
  code.object_flags = 4;
  EXPECT_EQ(DB_registered_column_metadata_alter(ed_->get(), &roads, &code), -56);
  ASSERT_EQ(DB_registered_column_metadata_create(ed_->get(), &r_, nullptr, 0), 0);
  DB_COLUMN_REGINFO name = entry("parcels", "name", DB_CT_STRING, 10485760);
  name.object_flags = 4;
  ASSERT_EQ(DB_registered_column_metadata_alter(ed_->get(), &r_, &name), 0);
  EXPECT_EQ(editor_->value("SELECT data_type FROM information_schema.columns WHERE table_schema = 'editor1' AND "
                           "table_name = 'parcels' AND column_name = 'name'"),
            "text");
  EXPECT_EQ(q("SELECT column_size FROM vyr.vyr_column_registry WHERE table_name = 'parcels' AND column_name = 'name'"),
            "0");
}

TEST_F(ColumnRegistry, TableIsEmptyAnswersForMissingTablesToo) {
  EXPECT_EQ(db_table_is_empty(ed_->get(), u"editor1.parcels"), 0);
  EXPECT_EQ(db_table_is_empty(ed_->get(), u"editor1.roads"), 1);
  EXPECT_EQ(db_table_is_empty(ed_->get(), u"editor1.lakes"), 1);
}

}  // namespace
}  // namespace vyr::pg::testing
