// Id generator upkeep: the generator table stored as the registration's DBTUNE keyword
// says, functions written anew, 32-bit ranges, and the release check of the object-ids
// function.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "engine_db.h"
#include "install_groups.h"
#include "shared_state/pg_id_generators.h"
#include "shared_state/pg_shared_tables.h"
#include "connection/pg_text.h"
#include "statement/pg_session.h"
#include "systab_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// Exercises the upkeep of id generators in a scratch database made from an engine template:
// creating their tables, rewriting their functions, 32-bit ranges, the release check and the
// warming call of a secondary login. Calls go through the back-end session in s_, while q changes
// and inspects the same database as the admin. Tests often damage or replace a server function
// through q first and then look at what the back-end makes of it.
class GeneratorExtras : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tpl_.empty()) << "the template database could not be built";
    s_ = std::make_unique<Session>(db_.name());
    ASSERT_TRUE(s_->ok());
  }
  DB_INSTANCE* inst() { return s_->get(); }
  std::string q(const std::string& sql) { return admin_exec(sql, db_.name()); }

  // The order of these members matters: db_ is built from tpl_, and s_, declared last, is
  // destroyed first, so the session ends before its database object does.
  std::string tpl_ = groups_template({});
  ScratchDb db_{tpl_};
  std::unique_ptr<Session> s_;
};

TEST_F(GeneratorExtras, TableTakesTheStorageOfTheRegistrationsKeyword) {
  // GENSTORE holds a plain storage clause and EVIL one with a second statement behind it. NOROWS,
  // used below, is left out so that its lookup finds nothing.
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
    // The table is named after the registration, so 8 makes i8. A keyword without rows and a
    // clause that is refused must both fail before any table exists; no keyword at all is valid
    // and gives a table without options.
    EXPECT_EQ(db_generator_table_create(inst(), 2, c.registration, u"vyr", 1, c.keyword), c.expected);
    std::string table = "i" + std::to_string(c.registration);
    // The count is needed beside the options, because a table without options and a missing table
    // could otherwise look alike.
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
  // With its function gone the call must fail, and it must not use up any ids either, as the base
  // read after the refresh shows.
  EXPECT_NE(db_generator_get_range(inst(), 2, u"vyr.i7_get_ids", 10, &base, &got), 0);
  ASSERT_EQ(db_generator_functions_refresh(inst(), 7, u"vyr"), 0);
  ASSERT_EQ(db_generator_get_range(inst(), 2, u"vyr.i7_get_ids", 10, &base, &got), 0);
  // The first range was 1 to 10, so the next starts at 11: the position is kept in the generator's
  // table, and rewriting the functions does not reset it.
  EXPECT_EQ(base, 11);
  // A newly created function is open to PUBLIC by default, so the refresh has to take that right
  // away again.
  EXPECT_EQ(q("SELECT has_function_privilege('public', 'vyr.i7_get_ids(integer,integer)', 'EXECUTE')"), "f");
}

TEST_F(GeneratorExtras, ThirtyTwoBitRangesRefuseALargerBase) {
  int32_t base = 0, got = 0;
  q("UPDATE vyr.vyr_object_ids SET base_id = 5 WHERE id_type = 10");
  // Ids of type 10 come from vyr_object_ids and not from a registration's table, so no function
  // name is passed. A base of 5 and a count of 3 give 5, 6 and 7.
  ASSERT_EQ(db_generator_get_range_int(inst(), 10, nullptr, 3, &base, &got), 0);
  EXPECT_EQ(base, 5);
  EXPECT_EQ(got, 3);
  // The generator itself refuses a range past 32 bits and keeps its base.
  q("UPDATE vyr.vyr_object_ids SET base_id = 3000000000 WHERE id_type = 10");
  EXPECT_EQ(db_generator_get_range_int(inst(), 10, nullptr, 1, &base, &got), -41);
  // The earlier call left 5 here, so 0 shows that the failing call clears its output.
  EXPECT_EQ(base, 0);
  EXPECT_EQ(q("SELECT base_id FROM vyr.vyr_object_ids WHERE id_type = 10"), "3000000000");
}

TEST_F(GeneratorExtras, ReleaseCheckFindsMissingAndWrongFunctions) {
  int32_t needs = -1;
  // The return code says only whether the check could run; the finding is in needs. With 1 as
  // second argument the check reports, with 0 it also repairs.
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
  // The replaced function still has the right name and arguments and returns code 0, so only its
  // base of 7 gives it away. The check has to call the function, not just look it up.
  ASSERT_EQ(db_generator_release_check(inst(), 1, &needs), 0);
  EXPECT_EQ(needs, 1);
  // The repair is confirmed by the probing call after it, not by what this call leaves in needs.
  ASSERT_EQ(db_generator_release_check(inst(), 0, &needs), 0);
  ASSERT_EQ(db_generator_release_check(inst(), 1, &needs), 0);
  EXPECT_EQ(needs, 0);
}

// The secondary's login warms the connection-id function on its answer-nothing path: a
// call of (-1, 1) where the session may make it, no id drawn, and neither an error nor a
// call where it may not (a revoked grant, no function, no engine).
TEST_F(GeneratorExtras, TheSecondarysWarmingCallsTheIdFunctionOnlyWhereItMayAndDrawsNothing) {
  const std::string warm = db_secondary_warm_sql(inst());
  ASSERT_FALSE(warm.empty());
  // One snapshot holds every type with its base and the other the number of recorded draws, so a
  // warming that moved a base or logged a draw would show.
  const std::string ids = "SELECT string_agg(id_type || ':' || base_id, ',' ORDER BY id_type) FROM vyr.vyr_object_ids";
  const std::string draws = "SELECT count(*) FROM vyr.vyr_id_draws";
  const std::string before_ids = q(ids), before_draws = q(draws);
  // The engine's own function.
  {
    PqSession s(pq_conninfo(db_.name()));
    ASSERT_TRUE(s.ok()) << s.error();
    // The text is sent over a plain connection as a login would send it. PGRES_COMMAND_OK means
    // that it ran without an error and returned no rows.
    PGresult* r = PQexec(s.conn(), warm.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
  }
  EXPECT_EQ(q(ids), before_ids);
  EXPECT_EQ(q(draws), before_draws);

  // A stand-in that records its calls, under the same name and arguments.
  q("CREATE TABLE vyr.warm_calls (args text); GRANT INSERT ON vyr.warm_calls TO PUBLIC");
  // The function runs with its caller's rights, which is why PUBLIC was granted INSERT on the log
  // table. The row it writes is the proof of a call.
  q("CREATE OR REPLACE FUNCTION vyr.VYR_get_primary_oid(IN i_id_type INTEGER, IN i_num_ids INTEGER, "
    "OUT o_sql_code INTEGER, OUT o_base_id BIGINT) AS $$ BEGIN INSERT INTO vyr.warm_calls VALUES "
    "(i_id_type || ',' || i_num_ids); o_sql_code := 0; o_base_id := 1; END $$ LANGUAGE plpgsql");
  // The cases build on each other and must keep their order: the last one needs the integer
  // function to be gone already, which the case before it sees to.
  const struct Case {
    const char* what;
    const char* admin_sql;  // before the warming
    const char* user;       // "": the admin
    const char* calls;
  } cases[] = {
      {"the admin", "", "", "-1,1"},
      {"an editor, the grant to PUBLIC revoked",
       "REVOKE EXECUTE ON FUNCTION vyr.VYR_get_primary_oid(integer, integer) FROM PUBLIC", "editor1", ""},
      {"no function", "DROP FUNCTION vyr.VYR_get_primary_oid(integer, integer)", "", ""},
      // A call of (-1, 1) would reach it through the casts: only the engine's arguments
      // are called.
      {"only a function of the name with other arguments",
       "CREATE FUNCTION vyr.VYR_get_primary_oid(IN i_id_type BIGINT, IN i_num_ids BIGINT, OUT o_sql_code INTEGER, "
       "OUT o_base_id BIGINT) AS $$ BEGIN INSERT INTO vyr.warm_calls VALUES ('other:' || i_id_type || ',' || "
       "i_num_ids); o_sql_code := 0; o_base_id := 1; END $$ LANGUAGE plpgsql",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one log, so it is emptied before each. What is read afterwards belongs to
    // that case alone, and a second call would show as "-1,1;-1,1".
    q("DELETE FROM vyr.warm_calls");
    if (*c.admin_sql) {
      ASSERT_EQ(q(c.admin_sql), "");
    }
    PqSession s(*c.user ? pq_conninfo(db_.name(), c.user) : pq_conninfo(db_.name()));
    ASSERT_TRUE(s.ok()) << s.error();
    PGresult* r = PQexec(s.conn(), warm.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
    EXPECT_EQ(q("SELECT coalesce(string_agg(args, ';'), '') FROM vyr.warm_calls"), c.calls);
  }
  // The bigint function has to go, since creating the integer one would only add an overload
  // beside it. The integer function is then new, so the earlier revoke no longer applies to it.
  q("DROP FUNCTION vyr.VYR_get_primary_oid(bigint, bigint)");
  // An open whose secondary logs in beside the primary sends it once logged in, while the
  // primary works; the finish reads its answer.
  q("CREATE OR REPLACE FUNCTION vyr.VYR_get_primary_oid(IN i_id_type INTEGER, IN i_num_ids INTEGER, "
    "OUT o_sql_code INTEGER, OUT o_base_id BIGINT) AS $$ BEGIN INSERT INTO vyr.warm_calls VALUES "
    "(i_id_type || ',' || i_num_ids); o_sql_code := 0; o_base_id := 1; END $$ LANGUAGE plpgsql");
  q("DELETE FROM vyr.warm_calls");
  {
    InstancePtr beside = new_instance();
    const std::u16string wdb = from_utf8(db_.name());
    DB_PG_ERROR e = PCC_connect(beside.get(), nullptr, nullptr, nullptr, wdb.c_str(), true);
    ASSERT_EQ(e.code, 0) << e.message;
    // The secondary is looked for by the application name it shares with the primary, whose
    // backend process id is known.
    const std::string app = q("SELECT application_name FROM pg_stat_activity WHERE pid = " +
                              std::to_string(PQbackendPID(beside->primary)));
    std::string sent = "0";
    // An idle backend still shows its last statement, so the warming is seen there once it has
    // run. The loop asks up to 500 times with 10 ms between, about five seconds, and ends at the
    // first hit, before the finish is called.
    for (int i = 0; i < 500 && sent == "0"; ++i, usleep(10000))
      sent = q("SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + app +
               "' AND state = 'idle' AND query LIKE 'DO $vyr_warm$%'");
    EXPECT_EQ(sent, "1");
    ASSERT_EQ(db_secondary_login_finish(beside.get()).code, 0);
    int64_t one = 0;
    // A query answered over the secondary shows that the finish has left the connection ready for
    // ordinary use.
    EXPECT_EQ(db_select_int64_secondary(beside.get(), u"SELECT 1", &one), 0);
    EXPECT_EQ(one, 1);
  }
  // The whole open called the function exactly once, with the arguments that draw nothing.
  EXPECT_EQ(q("SELECT coalesce(string_agg(args, ';'), '') FROM vyr.warm_calls"), "-1,1");

  // A database without the engine.
  PqSession bare(pq_conninfo(testbed_base_database()));
  // Here the schema itself is absent, so the same text must get past the failed lookup without
  // raising an error.
  ASSERT_TRUE(bare.ok()) << bare.error();
  PGresult* r = PQexec(bare.conn(), warm.c_str());
  EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
  PQclear(r);
}

}  // namespace
