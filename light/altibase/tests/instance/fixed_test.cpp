// The answers of the Altibase build that need no DBMS statement: pagination, the reserved
// words, the autoincrement objects' names, the identity of a light build and the
// manifest's answers that differ from the other light builds.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../ab_scripted.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"

namespace {

using abtest::N;
using abtest::Scripted;

using AbFixed = Scripted;

// The clause is the caller's query with " LIMIT ?,?" added; the two values are left as parameter
// markers and not written into the text.
TEST_F(AbFixed, PaginationAppendsTheOffsetAndCountMarkers) {
  open_ready();
  int32_t support = 0;
  EXPECT_EQ(DB_connection_get_pagination_support(inst_, &support), 0);
  EXPECT_EQ(support, 6);
  std::u16string out(DB_TEXT_OUT_LEN, u'x');
  ASSERT_EQ(DB_connection_get_pagination_clause(inst_, u"SELECT a FROM t", out.data(), 0), 0);
  EXPECT_EQ(N(out.c_str()), "SELECT a FROM t LIMIT ?,?");
  // A query with no room left for the markers is refused, the caller's buffer untouched
  // beyond its first unit.
  const std::u16string longest(DB_TEXT_OUT_LEN - 10, u'a');
  // The markers take 10 units, so a query of DB_TEXT_OUT_LEN - 10 units would fill the buffer
  // exactly and leave no place for the terminator.
  EXPECT_EQ(DB_connection_get_pagination_clause(inst_, longest.c_str(), out.data(), 0), QO_INVALID_PARAM_VALUE);
  // The buffer still held the clause of the call before, so the zero here shows that the refusal
  // itself emptied it.
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(odbc_.faults(), "");
}

TEST_F(AbFixed, ReservedWordsInTheirOrder) {
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_dbms_get_reserved_keyword_list(&count, &names), 0);
  // The assertion has to stop the test on a wrong count, since the fixed indexes below depend on
  // it.
  ASSERT_EQ(count, 150);
  EXPECT_EQ(N(names[0]), "ADD");
  EXPECT_EQ(N(names[72]), "LIMIT");
  EXPECT_EQ(N(names[count - 1]), "WORK");
  // The caller owns the list: each name is an allocation of its own and is freed before the array
  // that holds the pointers.
  for (int32_t i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  EXPECT_EQ(DB_dbms_get_reserved_keyword_list(nullptr, &names), QO_INVALID_PARAM_VALUE);
}

// The id is written in decimal after the prefix. The largest one gives 14 characters for the
// sequence and 16 for the trigger, well inside the 32 units of the buffer.
TEST_F(AbFixed, AutoincrementObjectNames) {
  struct Case {
    int32_t id;
    const char* sequence;
    const char* trigger;
  };
  const Case cases[] = {{1234, "SEQ_1234", "BIFER_1234"}, {0, "SEQ_0", "BIFER_0"},
                        {2147483647, "SEQ_2147483647", "BIFER_2147483647"}};
  for (const Case& c : cases) {
    VYRWCHAR name[32] = {};
    ASSERT_EQ(vyr::altibase::db_make_aincr_sequence_name(c.id, name), 0);
    EXPECT_EQ(N(name), c.sequence);
    // The trigger's name goes over the sequence's in the same buffer, so it has to bring its own
    // terminator.
    ASSERT_EQ(vyr::altibase::db_make_aincr_trigger_name(c.id, name), 0);
    EXPECT_EQ(N(name), c.trigger);
  }
}

// A dollar sign is allowed after the first character, but not as the second one behind V, X or D:
// "a$b" and "DATA$" pass, "v$session" and "X$TAB" do not. Null and empty names pass as well, and
// no instance is needed.
TEST_F(AbFixed, IdentifiersAreAsciiNamesOutsideThePerformanceViews) {
  for (const char16_t* ok : {u"abc", u"_abc", u"a$b", u"A1_$", u"", u"V", u"DATA$"})
    EXPECT_EQ(DB_check_identifier(nullptr, ok), 0) << N(ok);
  EXPECT_EQ(DB_check_identifier(nullptr, nullptr), 0);
  for (const char16_t* bad : {u"1abc", u"$ab", u"a.b", u"a#b", u"a-b", u"v$session", u"X$TAB", u"d$x", u"caf\u00e9",
                              u"a b", u"\"A\""})
    EXPECT_EQ(DB_check_identifier(nullptr, bad), QO_INVALID_NAME) << N(bad);
}

// The result is 1 when the connected server is newer than the version asked about and -1 when it
// is older. The first part that differs decides: against 6.1.1.4.4 the 3 beats the 1, and the
// later 4s no longer count. Parts compare as numbers, so 10 is above 9.
TEST_F(AbFixed, VersionComparedPartByPart) {
  expect_session("6.3.1.0.10");
  ASSERT_EQ(open(), 0);
  const struct {
    uint8_t v[5];
    int expected;
  } cases[] = {{{6, 3, 1, 0, 9}, 1}, {{6, 3, 1, 0, 10}, 0}, {{7, 0, 0, 0, 0}, -1}, {{6, 1, 1, 4, 4}, 1},
               {{6, 3, 1, 1, 0}, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(vyr::altibase::db_compare_dbms_version(inst_, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4]), c.expected)
        << int(c.v[4]);
}

TEST_F(AbFixed, AnswersThatDifferFromTheOtherLightBuilds) {
  setenv("ABDBTRACELEVEL", "4", 1);
  open_ready();
  // The size is taken after the open, whose own lines would otherwise be counted against the
  // answers below.
  const size_t before = log_size();
  EXPECT_EQ(DB_dbms_get_id(), 17);
  EXPECT_EQ(DB_dbms_get_properties(), 0x140006f);
  // The server paired with this build is the reduced one.
  DB_SERVER_FACTS facts;
  // The filler makes sure that a field the call leaves alone cannot pass for a zero, which matters
  // for server_part.
  std::memset(&facts, 0x5a, sizeof facts);
  ASSERT_EQ(DB_dbms_get_server_facts(&facts), 0);
  EXPECT_EQ(facts.dbms_id, 17);
  EXPECT_EQ(facts.reduced_build, 1);
  EXPECT_EQ(facts.server_part, 0);
  EXPECT_EQ(DB_table_update_dbms_stats(inst_, u"T1", nullptr, nullptr, 0), QO_OPERATION_NOT_AVAILABLE);
  DB_STREAM stream{};
  stream.common.instance = inst_;
  // The refusal must leave the caller's id alone, so it starts at a value that can be recognised
  // afterwards.
  int64_t id = 77;
  EXPECT_EQ(DB_stream_get_last_aincr_id(&stream, &id), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(id, 77);
  EXPECT_EQ(DB_log_init(inst_), 0);
  EXPECT_EQ(DB_log_end(inst_), 0);
  // An error is planted first, so that the clear has something to remove.
  inst_->common.xerr.code = QO_DB_IO_ERROR;
  EXPECT_EQ(DB_instance_clear_xerr(inst_), 0);
  EXPECT_EQ(inst_->common.xerr.code, 0);
  // The buffer starts non-empty to prove that the call writes the empty name.
  VYRWCHAR database[8] = {u'x', 0};
  DB_database_get_current(inst_, database);
  EXPECT_EQ(database[0], 0);
  EXPECT_EQ(DB_layer_create_tables(inst_, 0, u"T1", 0), QO_FUNCTION_NOT_SUPPORTED);
  // The light family's fixed answers.
  int32_t bits = -1;
  EXPECT_EQ(DB_connection_get_properties(inst_, &bits), 0);
  EXPECT_EQ(bits, 0);
  int32_t count = -1;
  // The list pointer starts as a non-null value that is never followed, so the null found
  // afterwards must come from the call.
  VYRWCHAR** names = reinterpret_cast<VYRWCHAR**>(&count);
  EXPECT_EQ(DB_database_list(nullptr, &count, &names), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
  int32_t rules = 0;
  VYRWCHAR separators[4] = {};
  EXPECT_EQ(DB_dbms_get_qualify_rules(&rules, separators), 0);
  EXPECT_EQ(rules, 53);
  EXPECT_EQ(N(separators), " ..");
  EXPECT_EQ(DB_dbms_get_qualify_rules(nullptr, separators), QO_INVALID_PARAM_VALUE);
  VYRWCHAR table[8] = {u'x', 0};
  EXPECT_EQ(DB_is_mv_view(inst_, u"V1", table), 0);
  EXPECT_EQ(table[0], 0);
  // No answer of the build writes a line, whatever the trace level.
  EXPECT_EQ(log_size(), before);
  // The environment belongs to the whole process, so the level is removed again for the tests that
  // run after this one.
  unsetenv("ABDBTRACELEVEL");
  EXPECT_EQ(odbc_.faults(), "");
}

// The schema is the connection's own, as the open found its user.
TEST_F(AbFixed, SchemaNameIsTheConnectedUsers) {
  // No statement is scripted here for the name: it is the user that the opening stored in the
  // instance.
  open_ready();
  VYRWCHAR name[33] = {};
  EXPECT_EQ(DB_instance_get_schema_name(inst_, name), 0);
  EXPECT_EQ(N(name), "EDITOR1");
  EXPECT_EQ(DB_instance_get_schema_name(inst_, nullptr), QO_INVALID_POINTER);
}

}  // namespace
