// The instance services Informix answers without asking the DBMS (one instance a
// database, no collection types, no version constraints, no other instances), the names
// it hands out, the properties a client sets, and the check that every table of the
// engine is there before the shared-state tables are tested.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// The class adds nothing to its base; it gives the tests below a suite name of their own.
class InformixInstanceAnswers : public ifxtest::ScriptedEngine {};

// Most calls share one shape and run from a table; those with an output argument or another
// signature follow one by one. The check for an empty statement list stands at the very end, so it
// covers them all.
TEST_F(InformixInstanceAnswers, TheFixedAnswersNeedAnInstanceAndSendNothing) {
  // Each entry pairs a call with its fixed answer. The wrappers hand null to the optional
  // arguments, so the table also shows that these answers do not depend on them.
  struct Case {
    const char* what;
    int (*call)(DB_INSTANCE*);
    int answer;
  } cases[] = {
      {"has dbs tables", [](DB_INSTANCE* i) { return DB_instance_has_dbs_tables(i); }, 0},
      {"instances table exists", [](DB_INSTANCE* i) { return DB_instance_instances_table_exists(i); }, 0},
      {"instances table create", [](DB_INSTANCE* i) { return DB_instance_instances_table_create(i, nullptr); }, 0},
      {"scan", [](DB_INSTANCE* i) { return DB_instance_scan(i, 0, nullptr); }, QO_NO_MORE_ROWS},
      {"instance name exists", [](DB_INSTANCE* i) { return DB_instance_instancename_exists(i); }, 1},
      {"multiset create", [](DB_INSTANCE* i) { return DB_instance_system_multiset_create(i); }, 0},
      {"multiset exists", [](DB_INSTANCE* i) { return DB_instance_system_multiset_exists(i); }, 0},
      {"enforce version constraints",
       [](DB_INSTANCE* i) { return DB_instance_enforce_version_constraints(i, nullptr, 1); }, QO_FUNCTION_NOT_SUPPORTED},
      {"disable version constraints", [](DB_INSTANCE* i) { return DB_instance_disable_version_constraints(i); },
       QO_FUNCTION_NOT_SUPPORTED},
      {"check user schema", [](DB_INSTANCE* i) { return DB_check_user_schema(i); }, 0},
      {"set schema name", [](DB_INSTANCE* i) { return DB_instance_set_schema_name(i, u"gis"); }, 0},
      {"system table statistics", [](DB_INSTANCE* i) { return DB_instance_update_system_table_stats(i, nullptr); },
       0},
      {"modified table grant", [](DB_INSTANCE* i) { return DB_instance_modified_table_grant(i); }, 0},
      {"modified table upgrade", [](DB_INSTANCE* i) { return DB_instance_modified_table_upgrade(i); }, 0},
      {"st_geometry exists", [](DB_INSTANCE* i) { return DB_instance_st_geometry_exists(i, nullptr); }, 0},
      {"st_geometry remove", [](DB_INSTANCE* i) { return DB_instance_st_geometry_remove(i); }, 0},
      {"st_raster create", [](DB_INSTANCE* i) { return DB_instance_st_raster_create(i, nullptr); }, 0},
      {"st_raster upgrade", [](DB_INSTANCE* i) { return DB_instance_st_raster_upgrade(i, nullptr, 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(inst_), c.answer);
    // The instance is checked before the fixed answer is given. This holds even where that answer
    // is itself a code other than 0, as with the scan's QO_NO_MORE_ROWS, so a null instance is
    // never mistaken for an empty scan.
    EXPECT_EQ(c.call(nullptr), QO_INVALID_POINTER);
  }
  // The count starts at -1 so that the 0 found afterwards must have been written by the call and
  // is not just the initial value.
  int32_t count = -1;
  EXPECT_EQ(DB_instance_get_instances_count(inst_, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DB_instance_get_instances_count(inst_, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_instance_check_password("any"), 0);
  // The spatial type's set-up hands out no message.
  for (auto make : {DB_instance_st_geometry_create, DB_stgeom_create_schema}) {
    // The pointer starts out as a non-null value that is not a message and is only compared, never
    // read through. Finding null afterwards proves that the call cleared it, so a caller who tests
    // the pointer does not take leftover contents for a message.
    VYRWCHAR* message = reinterpret_cast<VYRWCHAR*>(this);
    EXPECT_EQ(make(inst_, nullptr, &message), 0);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(make(nullptr, nullptr, nullptr), QO_INVALID_POINTER);
  }
  EXPECT_EQ(DB_state_unflag_modified_mvtables(inst_, nullptr), 0);
  EXPECT_EQ(DBS_user_purge_recyclebin(inst_), 0);
  EXPECT_EQ(DB_initialize_new_thread(inst_), 0);
  VYRWCHAR version[32] = {u'x'};
  EXPECT_EQ(DB_database_version_get(inst_, version), 0);
  EXPECT_EQ(vyr::core::narrow(version), "To be implemented.");
  EXPECT_EQ(DB_database_version_get(inst_, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.statements(), "");
}

// Setting the flag to 7 before each call shows that it is cleared although the call is refused, so
// a caller who ignores the code still reads 0. A null flag does not change the answer of
// DB_instance_has_connections: it stays QO_FUNCTION_NOT_SUPPORTED.
TEST_F(InformixInstanceAnswers, OtherInstancesAreNotAskedAboutAndTheFlagIsCleared) {
  int32_t flag = 7;
  EXPECT_EQ(DB_instance_hasregdata_inother_instances(inst_, &flag), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(flag, 0);
  flag = 7;
  EXPECT_EQ(DB_instance_has_connections(inst_, &flag), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(DB_instance_has_connections(inst_, nullptr), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_instance_dependent_instances_exist(inst_), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(odbc_.statements(), "");
}

TEST_F(InformixInstanceAnswers, TheSchemaIsTheAdminOwnerAndTheDatabaseTheInstancesOwn) {
  // The buffer starts with a character in it, so an answer that left it untouched would read as
  // "x" and fail the compare.
  VYRWCHAR name[IFX_NAME_LEN] = {u'x'};
  ASSERT_EQ(DB_instance_get_schema_name(inst_, name), 0);
  EXPECT_EQ(vyr::core::narrow(name), "vyr");
  EXPECT_EQ(DB_instance_get_schema_name(inst_, nullptr), QO_INVALID_POINTER);
  VYRWCHAR database[vyr::odbc::kCliNameLen] = {u'x'};
  ASSERT_EQ(DB_instance_get_admin_database(inst_, database), 0);
  EXPECT_EQ(vyr::core::narrow(database), vyr::core::narrow(inst_->admin_database));
  // Two empty names would also pass the compare above, so this line makes sure that the instance
  // really has a database name to hand out.
  EXPECT_FALSE(vyr::core::narrow(database).empty());
  EXPECT_EQ(DB_instance_get_admin_database(nullptr, database), QO_INVALID_POINTER);
}

// Both the property's name and its value match without regard to case. For the two string type
// names a null value works like FALSE: with the flag at 1 before, it is 0 afterwards. An unknown
// name answers 0 too and leaves the flag alone, whether it was 0 or 1.
TEST_F(InformixInstanceAnswers, TheStringTypePropertiesSetTheUnicodeFlagAndOthersChangeNothing) {
  struct Case {
    const char16_t* name;
    const char16_t* value;
    int32_t before;
    int32_t after;
  } cases[] = {
      {u"QO_UNICODE_STRING_TYPE_ONLY", u"TRUE", 0, 1},
      {u"qo_generic_ddl_string_type", u"true", 0, 1},
      {u"QO_UNICODE_STRING_TYPE_ONLY", u"FALSE", 1, 0},
      {u"QO_UNICODE_STRING_TYPE_ONLY", nullptr, 1, 0},
      {u"QO_OTHER", u"TRUE", 0, 0},
      {u"QO_OTHER", u"FALSE", 1, 1},
  };
  for (const Case& c : cases) {
    // The flag is set anew for every case, so no case depends on the one before it. Each
    // recognized property starts from the opposite of its expected result, which proves that the
    // call changed it.
    inst_->common.hooks.unicode_string_types = c.before;
    EXPECT_EQ(DB_instance_set_property(inst_, c.name, c.value), 0);
    EXPECT_EQ(inst_->common.hooks.unicode_string_types, c.after);
  }
  // Unlike most services in this suite, setting a property accepts a null instance or a null name
  // and answers 0, so a caller cannot rely on the code to notice either.
  EXPECT_EQ(DB_instance_set_property(nullptr, u"QO_OTHER", u"TRUE"), 0);
  EXPECT_EQ(DB_instance_set_property(inst_, nullptr, u"TRUE"), 0);
}

// One SELECT names all the tables, so a single prepare fails if one of them is missing. There is
// no WHERE clause, and fetching from it would walk the cross product of the tables; the tests
// script no rows for it.
constexpr const char* kSystemTables =
    "SELECT 1 FROM VYRSCRIPT:vyr.layers, VYRSCRIPT:vyr.spatial_references, VYRSCRIPT:vyr.table_registry, "
    "VYRSCRIPT:vyr.versions, VYRSCRIPT:vyr.geometry_columns, VYRSCRIPT:vyr.raster_columns, VYRSCRIPT:vyr.states, "
    "VYRSCRIPT:vyr.state_lineages, VYRSCRIPT:vyr.lineages_modified, VYRSCRIPT:vyr.mvtables_modified, "
    "VYRSCRIPT:vyr.metadata, VYRSCRIPT:vyr.locators, VYRSCRIPT:vyr.server_config, VYRSCRIPT:vyr.column_registry, "
    "VYRSCRIPT:vyr.vyr_xml_index_tags, VYRSCRIPT:vyr_vyr_logfile_pool, VYRSCRIPT:vyr.dbtune, "
    "VYRSCRIPT:vyr.vyr_layer_stats";

TEST_F(InformixInstanceAnswers, TheSystemTablesArePreparedTogetherThenTheSharedStateIsTested) {
  // Every table present: the shared-state test follows, and its answer is the check's.
  expect(kSystemTables);
  expect("SELECT lock_time FROM VYRSCRIPT:vyr.layer_locks");
  odbc_.fail_prepare("S0022", -217, "Column (lock_time) not found in any table in the query.");
  // QO_COLUMN_NOEXIST can only come from the second statement, as a failure of the first is
  // reported as QO_DB_IO_ERROR below. The code therefore proves both that the shared-state test
  // ran and that its answer is passed on unchanged.
  EXPECT_EQ(DB_instance_system_tables_exists(inst_), QO_COLUMN_NOEXIST);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  // A missing table stops the check before the shared state with the DBMS's answer kept.
  expect(kSystemTables);
  odbc_.fail_prepare("S0002", -206, "The specified table (vyr.dbtune) is not in the database.");
  // The caller gets a general I/O error for a missing table, not a code of its own. The DBMS code
  // -206 kept in the instance is what tells this case from other failures, which is why the next
  // line checks it.
  EXPECT_EQ(DB_instance_system_tables_exists(inst_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -206);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_EQ(DB_instance_system_tables_exists(nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.transactions(), "") << "a check commits nothing";
}

}  // namespace
