// DB2's identity as the server and the common library ask it.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

TEST(Db2Dbms, NameCodePagePropertiesAndServerFacts) {
  char name[32] = {};
  ASSERT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "DB2LUW");
  ASSERT_EQ(DB_dbms_get_nlsenv(name), 0);
  EXPECT_STREQ(name, "DB2CODEPAGE");
  EXPECT_EQ(DB_dbms_get_properties(), 0x140006A);
  EXPECT_EQ(DB_dbms_get_id(), VYR_DBMS_DB2);
  DB_SERVER_FACTS facts{};
  ASSERT_EQ(DB_dbms_get_server_facts(&facts), 0);
  EXPECT_EQ(facts.dbms_id, 8);
  EXPECT_EQ(facts.user_from_session, 1);
}

// The layer facts the server decides a DB2 layer's creation and alteration by: no index
// the DBMS keeps without grid sizes (the extender's grid index needs them), so an
// unindexed layer keeps what it asked; the table altered before the commit; the cached
// registration touched, as the layer's table check writes the registry row itself.
TEST(Db2Dbms, LayerFactsOfTheServer) {
  DB_SERVER_FACTS f{};
  ASSERT_EQ(DB_dbms_get_server_facts(&f), 0);
  struct Fact {
    const char* what;
    int32_t got, want;
  };
  for (const Fact& c : {Fact{"no index kind of the DBMS's own", f.layer_dbms_index_kind, 0},
                        Fact{"no storage of such an index", f.layer_dbms_index_storage, 0},
                        Fact{"an unindexed layer keeps its grid sizes", f.layer_unindexed_grid_kept, 1},
                        Fact{"the table altered before the commit", f.layer_user_table_alter, DB_LAYER_ALTER_BEFORE_COMMIT},
                        Fact{"high precision for the DBMS's types", f.layer_high_precision_forced, DB_LAYER_HIGH_DBMS_TYPES},
                        Fact{"shape kinds fixed", f.layer_shape_kinds_fixed, 1},
                        Fact{"the registration touched", f.layer_registration_touched, 1},
                        Fact{"no storage rereads its registration", f.layer_registration_reread_storage, 0},
                        Fact{"no grid sizes from the extent", f.layer_binary_grid_from_extent, 0}})
    EXPECT_EQ(c.got, c.want) << c.what;
}

// DB2 folds ordinary names to upper case and compares them so.
TEST(Db2Dbms, NamesAreNotCaseSensitive) {
  auto inst = std::make_unique<DB_INSTANCE>();
  EXPECT_EQ(DB_dbms_is_case_sensitive(inst.get()), 0);
}

TEST(Db2Dbms, SixtySixFunctionNamesByNumber) {
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_dbms_get_function_name(&count, &names), 0);
  ASSERT_EQ(count, 66);
  EXPECT_EQ(vyr::core::wstr(names[0]), u"UPPER");
  EXPECT_EQ(vyr::core::wstr(names[51]), u"CURRENT_TIMESTAMP");
  EXPECT_EQ(vyr::core::wstr(names[59]), u"\"");
  EXPECT_EQ(vyr::core::wstr(names[64]), u"");
  EXPECT_EQ(vyr::core::wstr(names[65]), u"||");
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  EXPECT_EQ(DB_dbms_get_function_name(&count, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(count, 66);
}

TEST(Db2Dbms, NoPaginationAndOneDatabase) {
  auto inst = std::make_unique<DB_INSTANCE>();
  vyr::core::wcopy(inst->database, vyr::db2::kDatabaseLen, u"GISDB");
  int32_t support = 7;
  EXPECT_EQ(DB_connection_get_pagination_support(inst.get(), &support), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(support, 0);
  VYRWCHAR clause[16] = {u'x'};
  EXPECT_EQ(DB_connection_get_pagination_clause(inst.get(), u"SELECT 1 FROM SYSIBM.SYSDUMMY1", clause, 0),
            QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(clause[0], 0);
  EXPECT_EQ(DB_database_use(inst.get(), u"OTHER"), 0);
  VYRWCHAR current[129] = {};
  DB_database_get_current(inst.get(), current);
  EXPECT_EQ(vyr::core::wstr(current), u"GISDB");
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_database_list(inst.get(), &count, &names), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(vyr::core::wstr(names[0]), u"GISDB");
  std::free(names[0]);
  std::free(names);
}

}  // namespace
