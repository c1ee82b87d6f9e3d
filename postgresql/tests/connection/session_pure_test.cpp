// Session pieces that need no server: SQLSTATE map, connect classification, server
// strings, database names, connection parameters, string slots, DBMS answers.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include "connection/pg_db_stream.h"
#include "statement/pg_dbms.h"
#include "connection/pg_error.h"
#include "statement/pg_session.h"
#include "connection/pg_slots.h"
#include "connection/pg_text.h"

using namespace vyr::pg;

namespace {

TEST(SqlState, MapsEveryListedStateCaseInsensitively) {
  const struct {
    const char* state;
    int32_t code;
  } cases[] = {
      {"42703", -38}, {"42P02", -38},  {"42P01", -37}, {"42p01", -37},  {"42883", -471},
      {"42704", -1015}, {"42501", -25}, {"42701", -291}, {"42P07", -62}, {"42p07", -62},
      {"08001", -9},  {"42710", -452}, {"42601", -42}, {"40P01", -51},  {"23505", -51},
      {"", -51},
  };
  for (const auto& c : cases) EXPECT_EQ(db_pg_map_sqlstate(c.state), c.code) << c.state;
  EXPECT_EQ(db_pg_map_sqlstate(nullptr), -51);
}

TEST(SqlState, ErrorRecordWithoutResultOrBrokenConnection) {
  DB_INSTANCE inst;
  DB_PG_ERROR e = db_pg_get_error(&inst, nullptr);
  EXPECT_EQ(e.code, -51);
  EXPECT_EQ(e.message[0], 0);
  EXPECT_EQ(e.native, 0);
}

TEST(SqlState, ExtendedErrorCarriesStateAndDecodedMessage) {
  DB_INSTANCE inst;
  DB_PG_ERROR e = db_pg_error_make(-37, "relation \xC2\xBBt\xC2\xAB does not exist");
  std::strcpy(e.sqlstate, "42P01");
  db_instance_set_pg_xerr(&inst, e);
  EXPECT_EQ(inst.common.xerr.code, -51);
  EXPECT_EQ(inst.common.xerr.dbms_code, -37);
  EXPECT_EQ(std::u16string(inst.common.xerr.message), u"relation \u00BBt\u00AB does not exist");
  EXPECT_EQ(std::u16string(inst.common.xerr.text), u"SQL state: 42P01");

  DB_STREAM stream;
  db_stream_set_pg_xerr(&stream, e);
  EXPECT_EQ(std::u16string(stream.common.xerr.message), u"relation \u00BBt\u00AB does not exist");

  std::string longmsg(5000, 'x');
  DB_PG_ERROR big = db_pg_error_make(-51, longmsg.c_str());
  EXPECT_EQ(std::strlen(big.message), sizeof big.message - 1);
  db_instance_set_pg_xerr(&inst, big);
  EXPECT_EQ(std::u16string(inst.common.xerr.message).size(), size_t(DB_XERR_MSG_LEN - 1));
}

TEST(Connect, ClassifiesRefusals) {
  const struct {
    const char* message;
    int needs_password;
    int32_t code;
  } cases[] = {
      {"FATAL:  password authentication failed for user \"vyr\"", 0, -9},
      {"FATAL:  role \"nobody\" does not exist", 0, -51},
      {"fe_sendauth: no password supplied", 1, -9},
      {"FATAL:  database \"nodb\" does not exist", 0, -162},
      {"could not translate host name \"nohost.invalid\" to address: Name or service not known", 0, -100},
      {"connection refused", 0, -51},
  };
  for (const auto& c : cases)
    EXPECT_EQ(db_classify_connect_failure(c.message, c.needs_password), c.code) << c.message;
}

TEST(Connect, ParsesServerStrings) {
  const struct {
    const char16_t* server;
    const char* host;
    const char* port;
  } cases[] = {
      {u"5433", "", "5433"},
      {u"dbhost, 5433", "dbhost", "5433"},
      {u" db host , 54 33 ", "dbhost", "5433"},
      {u"db.example.com", "db.example.com", ""},
      {u"10.0.0.5,6000", "10.0.0.5", "6000"},
      {u"dbhost", "dbhost", ""},
      {u"0", "0", ""},
      {u"", "", ""},
  };
  for (const auto& c : cases) {
    PgServerAddress a = db_parse_server_string(c.server);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
  }
  PgServerAddress none = db_parse_server_string(nullptr);
  EXPECT_TRUE(none.host.empty() && none.port.empty());
}

TEST(Connect, DatabaseNameCase) {
  EXPECT_EQ(db_check_database_name(u"Mydb"), -568);
  EXPECT_EQ(db_check_database_name(u"MYDB"), -569);
  EXPECT_EQ(db_check_database_name(u"MYDB_1"), -569);
  EXPECT_EQ(db_check_database_name(u"mydb"), 0);
  EXPECT_EQ(db_check_database_name(u""), 0);
  EXPECT_EQ(db_check_database_name(nullptr), 0);
}

TEST(Connect, ParameterArraysStayTerminated) {
  char** keys = nullptr;
  char** vals = nullptr;
  int n = 0;
  ASSERT_EQ(db_conn_param_append("host", "h", &keys, &vals, &n), 0);
  ASSERT_EQ(db_conn_param_append("password", "secret", &keys, &vals, &n), 0);
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(keys[1], "password");
  EXPECT_STREQ(vals[1], "secret");
  EXPECT_EQ(keys[2], nullptr);
  EXPECT_EQ(vals[2], nullptr);
  EXPECT_EQ(db_conn_param_append("x", "y", nullptr, &vals, &n), -65);
  db_conn_params_free(keys, vals, n);
}

TEST(StringSlots, GrowthRules) {
  DB_INSTANCE inst;
  ASSERT_EQ(db_wstr_slot_reserve(&inst, 3, 5000), 0);
  ASSERT_EQ(inst.wslots.count, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(inst.wslots.sizes[i], 5000);

  ASSERT_EQ(db_astr_slot_reserve(&inst, 2, 40), 0);
  ASSERT_EQ(inst.aslots.count, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(inst.aslots.sizes[i], 1024);
  ASSERT_EQ(db_astr_slot_reserve(&inst, 12, 10), 0);
  EXPECT_EQ(inst.aslots.count, 12);
  ASSERT_EQ(db_astr_slot_reserve(&inst, 2, 3000), 0);
  EXPECT_EQ(inst.aslots.sizes[1], 3000);
  EXPECT_EQ(db_astr_slot_reserve(&inst, 0, 10), -66);

  // Distinct slots hold distinct literals at the same time.
  VYRWCHAR* a = db_wstr_from_astr(&inst, "BEGIN", 1);
  VYRWCHAR* b = db_wstr_from_astr(&inst, "COMMIT", 2);
  EXPECT_EQ(std::u16string(a), u"BEGIN");
  EXPECT_EQ(std::u16string(b), u"COMMIT");
  char* n = db_astr_from_wstr(&inst, u"gr\u00FC\u00DFe", 1);
  EXPECT_STREQ(n, "gr\xC3\xBC\xC3\x9F" "e");
  db_string_slots_release(&inst);
  EXPECT_EQ(inst.wslots.count, 0);
}

TEST(DbmsServices, FixedAnswers) {
  char name[16];
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "PostgreSQL");
  EXPECT_EQ(DB_dbms_get_properties(), 0x240006F);

  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  EXPECT_EQ(DB_dbms_get_function_name(&count, nullptr), -66);
  ASSERT_EQ(DB_dbms_get_function_name(&count, &names), 0);
  ASSERT_EQ(count, 66);
  const struct {
    int id;
    const char16_t* name;
  } spots[] = {{0, u"UPPER"}, {10, u"NONE"}, {30, u"TO_HEX"}, {57, u"%"}, {58, u"_"},
               {59, u"\""}, {60, u"\""}, {63, u"ESCAPE"}, {64, u""}, {65, u"||"}};
  for (const auto& s : spots) EXPECT_EQ(std::u16string(names[s.id]), s.name) << s.id;
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);

  DB_INSTANCE inst;
  int32_t bits = -1;
  const struct {
    int postgis_only, readable, rds;
    int32_t bits;
  } props[] = {{1, 1, 0, 0x4000000}, {1, 0, 0, 0}, {1, 0, 1, 0x8000000}, {0, 1, 1, 0x8000000},
               {1, 1, 1, 0xC000000}};
  for (const auto& p : props) {
    inst.postgis_only = p.postgis_only, inst.schema_readable = p.readable, inst.amazon_rds = p.rds;
    ASSERT_EQ(DB_connection_get_properties(&inst, &bits), 0);
    EXPECT_EQ(bits, p.bits);
  }

  int32_t support = 0;
  EXPECT_EQ(DB_connection_get_pagination_support(&inst, &support), 0);
  EXPECT_EQ(support, 6);
  VYRWCHAR clause[128];
  ASSERT_EQ(DB_connection_get_pagination_clause(&inst, u"SELECT a FROM t", clause, 0), 0);
  EXPECT_EQ(std::u16string(clause), u"SELECT a FROM t LIMIT ? OFFSET ?");
  {
    // A query with no room left for the markers in the caller's DB_TEXT_OUT_LEN units is
    // refused, not written past them.
    const std::u16string longest(DB_TEXT_OUT_LEN - 10, u'a');
    std::u16string out(DB_TEXT_OUT_LEN, u'x');
    EXPECT_EQ(DB_connection_get_pagination_clause(&inst, longest.c_str(), out.data(), 0), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], u'x');
  }

  inst.superuser = 0;
  EXPECT_EQ(DB_check_special_privileges(&inst, 1), -25);
  inst.superuser = 1;
  EXPECT_EQ(DB_check_special_privileges(&inst, 0), 0);
}

TEST(DbmsServices, ServerClockTextToInstant) {
  const struct {
    const char* text;
    int64_t epoch;
  } cases[] = {
      {"1970-01-01 00:00:00+00", 0},
      {"2026-12-16 21:10:05.123456+00", 1797455405},
      {"2026-12-16 22:10:05.5+01", 1797455405},
      {"2026-12-16 15:40:05-05:30", 1797455405},
      {"2040-07-01 00:00:00+00", 2224713600},
  };
  for (const auto& c : cases) {
    int64_t out = -1;
    ASSERT_TRUE(db_timestamptz_text_to_epoch(c.text, &out)) << c.text;
    EXPECT_EQ(out, c.epoch) << c.text;
  }
  int64_t out;
  EXPECT_FALSE(db_timestamptz_text_to_epoch("not a time", &out));
}

TEST(DbmsServices, NameHelpers) {
  EXPECT_EQ(db_compare_names(nullptr, u"Parcels", u"PARCELS"), 0);
  EXPECT_NE(db_compare_names(nullptr, u"parcel", u"parcels"), 0);
  EXPECT_EQ(db_name_ncompare(nullptr, u"parcelsA", u"PARCELSb", 7), 0);

  VYRWCHAR clause[] = u"CONSTRAINT pk USING index TABLESPACE ts";
  db_strip_using_index(clause);
  EXPECT_EQ(std::u16string(clause), u"CONSTRAINT pk" + std::u16string(13, u' ') + u"TABLESPACE ts");

  int32_t n = 0;
  int64_t* v = nullptr;
  ASSERT_EQ(db_parse_int_list("3,14,-2", &n, &v), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 14);
  EXPECT_EQ(v[2], -2);
  std::free(v);
  EXPECT_EQ(db_parse_int_list(nullptr, &n, &v), -1);

  DB_INSTANCE inst;
  VYRWCHAR text[] = u"Stra\u00C4e";
  db_wstr_to_lower(&inst, text, 100);
  EXPECT_EQ(std::u16string(text), u"stra\u00E4e");
  db_wstr_to_upper(&inst, text, 3);
  EXPECT_EQ(std::u16string(text), u"STRa\u00E4e");
}

// The fork host sets the random generator up once before its forks, and a login thread
// may set it up before the session forks a child: each fork, and the process itself
// afterwards, still draws bytes of its own.
TEST(RandomSource, EachForkAfterTheSetUpDrawsBytesOfItsOwn) {
  db_random_source_warm();
  std::set<std::string> drawn;
  for (int i = 0; i < 3; ++i) {
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      unsigned char b[16];
      const bool ok = RAND_bytes(b, sizeof b) == 1 && write(fd[1], b, sizeof b) == ssize_t(sizeof b);
      _exit(ok ? 0 : 1);
    }
    close(fd[1]);
    char b[16];
    const ssize_t n = read(fd[0], b, sizeof b);
    close(fd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(n, ssize_t(sizeof b));
    drawn.insert(std::string(b, sizeof b));
  }
  unsigned char own[16];
  ASSERT_EQ(RAND_bytes(own, sizeof own), 1);
  drawn.insert(std::string(reinterpret_cast<const char*>(own), sizeof own));
  EXPECT_EQ(drawn.size(), 4u);
}

}  // namespace
