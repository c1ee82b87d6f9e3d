// A client of libvyrpg.so that knows only the exported back-end interface: open an
// instance on the test-bed server with a hook block as the server fills it, initialise
// it, use it, run a stream through its life and close everything.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"
#include "vyr/instance_hooks.h"
#include "vyr/server_config.h"

namespace {

std::u16string W(const char* s) {
  std::u16string out;
  for (; s && *s; ++s) out += char16_t(static_cast<unsigned char>(*s));
  return out;
}

std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += char(*s);
  return out;
}

struct FakeServer {
  int stamp_calls = 0;
};

int64_t layer_stamp(void* ctx, int32_t) {
  ++static_cast<FakeServer*>(ctx)->stamp_calls;
  return 1;
}
int32_t no_registration(void*, const VYRWCHAR*, DB_REGINFO*) { return -220; }
void forget_modified(void*) {}

TEST(VyrpgExports, InstanceAndStreamLifeThroughTheLibraryInterface) {
  for (const char* v : {"PGHOST", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD"})
    ASSERT_NE(std::getenv(v), nullptr) << v << " of the test bed is not set";
  FakeServer server;
  std::u16string db = W(std::getenv("PGDATABASE")), user = W(std::getenv("PGUSER")),
                 pw = W(std::getenv("PGPASSWORD"));
  std::u16string target = W((std::string("127.0.0.1,") + std::getenv("PGPORT")).c_str());

  DB_INSTANCE_HOOKS hooks;
  std::memset(&hooks, 0, sizeof hooks);
  hooks.server_context = &server;
  hooks.layer_stamp_hook = layer_stamp;
  hooks.registration_by_name_hook = no_registration;
  hooks.modified_tables_forget_hook = forget_modified;
  hooks.default_database = db.c_str();
  std::memcpy(hooks.server_part, target.c_str(), (target.size() + 1) * sizeof(VYRWCHAR));

  DB_INSTANCE* inst = nullptr;
  ASSERT_EQ(DB_instance_open("pg", u"vyr", u"null=database", user.c_str(), pw.c_str(), &hooks, 0, &inst, nullptr), 0);
  ASSERT_NE(inst, nullptr);

  DB_SERVER_CONFIG config;
  std::memset(&config, 0, sizeof config);
  config.autocommit = 1000;
  config.maxarraysize = 100;
  EXPECT_EQ(DB_instance_init(inst, &config), 0);

  char name[32] = {};
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "PostgreSQL");
  char r1[DB_REV_LEN], r2[DB_REV_LEN], r3[DB_REV_LEN], r4[DB_REV_LEN];
  EXPECT_EQ(DB_dbms_get_rev(r1, r2, r3, r4), 0);
  EXPECT_STREQ(r1, " for PostgreSQL");

  VYRWCHAR who[33] = {};
  EXPECT_EQ(DB_instance_get_current_user(inst, who), 0);
  EXPECT_EQ(N(who), std::getenv("PGUSER"));
  EXPECT_EQ(DB_instance_get_admin_user(inst, who), 0);
  EXPECT_EQ(N(who), "vyr");
  // The set-up driver's schema name is the admin schema the instance works in.
  EXPECT_EQ(DB_instance_get_schema_name(inst, who), 0);
  EXPECT_EQ(N(who), "vyr");

  EXPECT_EQ(DB_trans_user_start(inst), 0);
  EXPECT_EQ(DB_trans_user_commit(inst), 0);

  DB_STREAM_OPTIONS options;
  std::memset(&options, 0, sizeof options);
  options.maxarraysize = 1000;
  DB_STREAM_CALLER caller{user.c_str(), "1_1"};
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst, &caller, &options), 0);
  EXPECT_EQ(DB_stream_close(stream, 0, 0), 0);
  EXPECT_EQ(DB_stream_close(stream, 1, 0), 0);
  EXPECT_EQ(DB_stream_free(stream), 0);
  std::free(stream);  // the creator frees the record

  DB_XERR xerr;
  EXPECT_EQ(DB_instance_get_xerr(&xerr, inst), &xerr);
  EXPECT_EQ(DB_instance_close(inst), 0);
}

TEST(VyrpgExports, RefusedLoginIsReportedThroughTheInterface) {
  ASSERT_NE(std::getenv("PGPORT"), nullptr);
  DB_INSTANCE_HOOKS hooks;
  std::memset(&hooks, 0, sizeof hooks);
  std::u16string target = W((std::string("127.0.0.1,") + std::getenv("PGPORT")).c_str());
  std::memcpy(hooks.server_part, target.c_str(), (target.size() + 1) * sizeof(VYRWCHAR));
  std::u16string db = W(std::getenv("PGDATABASE"));
  DB_INSTANCE* inst = nullptr;
  EXPECT_EQ(DB_instance_open("pg", u"vyr", db.c_str(), u"vyr", u"wrong-password", &hooks, 0, &inst, nullptr), -9);
  EXPECT_EQ(DB_instance_close(inst), 0);  // the record made before the refusal
}

// An export the back-end leaves unsupported (unsupported.list) is still a real definition
// that answers "not available"; that every listed export is defined is the export check's.
TEST(VyrpgExports, UnsupportedExportsAnswerNotAvailable) {
  EXPECT_EQ(DB_instance_kwx_schema_create(nullptr), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_instance_disable_version_constraints(nullptr), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DBS_user_purge_recyclebin(nullptr), QO_OPERATION_NOT_AVAILABLE);
}

// An administration program's entries whose answer is fixed on PostgreSQL: the obsolete
// writers refuse, nothing needs a thread's set-up, a purge of entries other instances
// left or a migration of the layers table, and the version text is the placeholder.
TEST(VyrpgExports, AdministrationEntriesWithFixedAnswers) {
  EXPECT_EQ(DB_states_def_delete(nullptr, 5), QO_FAILURE);
  EXPECT_EQ(DB_versions_def_rename(nullptr, u"editor1", u"a", u"b"), QO_FAILURE);
  EXPECT_EQ(DB_initialize_new_thread(nullptr), 0);
  EXPECT_EQ(DBS_shared_tables_purge_unused(nullptr), 0);
  EXPECT_EQ(DB_layers_table_migrate(nullptr), 0);
  // The spatial type's index is the DBMS's own: nothing to build for a layer.
  QO_LAYER layer{};
  EXPECT_EQ(DB_stgeom_create_index(nullptr, &layer), 0);
  EXPECT_EQ(DB_state_unflag_modified_mvtables(nullptr, nullptr), 0);
  VYRWCHAR text[32] = {};
  EXPECT_EQ(DB_database_version_get(nullptr, text), 0);
  EXPECT_EQ(N(text), "To be implemented.");
  EXPECT_EQ(DB_database_version_get(nullptr, nullptr), QO_INVALID_POINTER);
  VYRWCHAR sql[64] = u"SELECT a FROM t WHERE b = 1";
  EXPECT_EQ(DB_sql_append_constraint(sql, u"where c = 2"), 0);
  EXPECT_EQ(N(sql), "SELECT a FROM t WHERE b = 1 and c = 2");
  // Not offered here: the manifest's answer.
  EXPECT_EQ(DB_layer_disable_feat_indices(nullptr, 3), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_is_first_layer(nullptr), 0);
}

// Row locking is never enabled on PostgreSQL; the rest succeed without effect and report
// nothing locked, whatever the registration.
TEST(VyrpgExports, RowLocksAreNeverEnabled) {
  DB_REGINFO reg;
  std::memset(&reg, 0, sizeof reg);
  reg.registration_id = 5;
  reg.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_ROW_LOCKING;
  int32_t code = 0;
  EXPECT_EQ(DB_row_lock_is_enable(&reg, &code), 0);
  EXPECT_EQ(code, QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_row_lock_set_reginfo(nullptr, &reg), 0);
  int32_t report = 7;
  EXPECT_EQ(DB_stream_set_rowlocking(nullptr, 0x101, &report), 0);
  EXPECT_EQ(report, 7) << "no report is written";
  int32_t flags = -1;
  EXPECT_EQ(DB_stream_get_rowlocking(nullptr, &flags), 0);
  EXPECT_EQ(flags, 0);
  int32_t count = 3;
  int64_t* ids = reinterpret_cast<int64_t*>(&reg);
  VYRWCHAR** users = reinterpret_cast<VYRWCHAR**>(&reg);
  EXPECT_EQ(DB_row_lock_get_by_user(nullptr, u"editor1", &count, &ids, &users), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(users, nullptr);
  EXPECT_EQ(DB_row_lock_table_create(nullptr, &reg, nullptr, nullptr), 0);
  EXPECT_EQ(DB_row_lock_table_drop(nullptr, &reg), 0);
  EXPECT_EQ(DB_row_lock_table_truncate(nullptr, &reg), 0);
}

}  // namespace
