// Id generator upkeep: the generator table stored as the registration's DBTUNE keyword
// says, functions written anew, 32-bit ranges, and the release check of the object-ids
// function.
#include <string>

#include <gtest/gtest.h>

#include "install_groups.h"
#include "shared_state/pg_id_generators.h"
#include "shared_state/pg_shared_tables.h"
#include "systab_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

class GeneratorExtras : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tpl_.empty()) << "the template database could not be built";
    s_ = std::make_unique<Session>(db_.name());
    ASSERT_TRUE(s_->ok());
  }
  DB_INSTANCE* inst() { return s_->get(); }
  std::string q(const std::string& sql) { return admin_exec(sql, db_.name()); }

  std::string tpl_ = groups_template({});
  ScratchDb db_{tpl_};
  std::unique_ptr<Session> s_;
};

TEST_F(GeneratorExtras, TableTakesTheStorageOfTheRegistrationsKeyword) {
  q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES "
    "('GENSTORE', 'B_STORAGE', 'WITH (fillfactor = 70)'), "
    "('EVIL', 'B_STORAGE', 'WITH (fillfactor = 70); DROP TABLE vyr.vyr_layers')");
  struct Case {
    int64_t registration;
    const VYRWCHAR* keyword;
    int expected;
    const char* reloptions;  // of the table afterwards ("" none, "-" no table)
  } cases[] = {
      {8, u"GENSTORE", 0, "{fillfactor=70}"},
      {9, u"NOROWS", -87, "-"},
      {10, u"EVIL", -66, "-"},
      {11, nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registration);
    EXPECT_EQ(db_generator_table_create(inst(), 2, c.registration, u"vyr", 1, c.keyword), c.expected);
    std::string table = "i" + std::to_string(c.registration);
    std::string exists = q("SELECT count(*) FROM pg_class WHERE relname = '" + table + "'");
    if (std::string(c.reloptions) == "-") {
      EXPECT_EQ(exists, "0");
    } else {
      EXPECT_EQ(exists, "1");
      EXPECT_EQ(q("SELECT coalesce(reloptions::text, '') FROM pg_class WHERE relname = '" + table + "'"), c.reloptions);
    }
  }
  EXPECT_EQ(q("SELECT count(*) FROM pg_class WHERE relname = 'vyr_layers'"), "1");
}

TEST_F(GeneratorExtras, RefreshWritesDroppedFunctionsAgainAndTheIdsGoOn) {
  ASSERT_EQ(db_generator_table_create(inst(), 2, 7, u"vyr", 1), 0);
  int64_t base = 0;
  int32_t got = 0;
  ASSERT_EQ(db_generator_get_range(inst(), 2, u"vyr.i7_get_ids", 10, &base, &got), 0);
  q("DROP FUNCTION vyr.i7_get_ids(integer, integer)");
  EXPECT_NE(db_generator_get_range(inst(), 2, u"vyr.i7_get_ids", 10, &base, &got), 0);
  ASSERT_EQ(db_generator_functions_refresh(inst(), 7, u"vyr"), 0);
  ASSERT_EQ(db_generator_get_range(inst(), 2, u"vyr.i7_get_ids", 10, &base, &got), 0);
  EXPECT_EQ(base, 11);
  EXPECT_EQ(q("SELECT has_function_privilege('public', 'vyr.i7_get_ids(integer,integer)', 'EXECUTE')"), "f");
}

TEST_F(GeneratorExtras, ThirtyTwoBitRangesRefuseALargerBase) {
  int32_t base = 0, got = 0;
  q("UPDATE vyr.vyr_object_ids SET base_id = 5 WHERE id_type = 10");
  ASSERT_EQ(db_generator_get_range_int(inst(), 10, nullptr, 3, &base, &got), 0);
  EXPECT_EQ(base, 5);
  EXPECT_EQ(got, 3);
  // The generator itself refuses a range past 32 bits and keeps its base.
  q("UPDATE vyr.vyr_object_ids SET base_id = 3000000000 WHERE id_type = 10");
  EXPECT_EQ(db_generator_get_range_int(inst(), 10, nullptr, 1, &base, &got), -41);
  EXPECT_EQ(base, 0);
  EXPECT_EQ(q("SELECT base_id FROM vyr.vyr_object_ids WHERE id_type = 10"), "3000000000");
}

TEST_F(GeneratorExtras, ReleaseCheckFindsMissingAndWrongFunctions) {
  int32_t needs = -1;
  ASSERT_EQ(db_generator_release_check(inst(), 1, &needs), 0);
  EXPECT_EQ(needs, 1) << "no release function yet";
  ASSERT_EQ(db_generator_release_create(inst()), 0);
  ASSERT_EQ(db_generator_release_check(inst(), 1, &needs), 0);
  EXPECT_EQ(needs, 0);

  q("DROP FUNCTION vyr.VYR_get_primary_oid(integer, integer)");
  ASSERT_EQ(db_generator_release_check(inst(), 1, &needs), 0);
  EXPECT_EQ(needs, 1) << "the object-ids function is missing";
  ASSERT_EQ(db_primary_oid_function_create(inst(), 1), 0);

  // A function that answers the probe wrongly is reported when probing, written anew
  // otherwise.
  q("CREATE OR REPLACE FUNCTION vyr.VYR_get_primary_oid(IN i_id_type INTEGER, IN i_num_ids INTEGER, "
    "OUT o_sql_code INTEGER, OUT o_base_id BIGINT) AS $$ BEGIN o_sql_code := 0; o_base_id := 7; END $$ "
    "LANGUAGE plpgsql");
  ASSERT_EQ(db_generator_release_check(inst(), 1, &needs), 0);
  EXPECT_EQ(needs, 1);
  ASSERT_EQ(db_generator_release_check(inst(), 0, &needs), 0);
  ASSERT_EQ(db_generator_release_check(inst(), 1, &needs), 0);
  EXPECT_EQ(needs, 0);
}

}  // namespace
