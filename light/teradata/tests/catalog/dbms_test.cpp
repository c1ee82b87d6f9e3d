// The Teradata build's fixed tables: identity, function names, reserved words, qualify
// rules, identifier checks, name comparison, geometry type codes and built-in settings.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "instance/td_services.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_sql_dialect.h"
#include "vyr/core/wstring.h"
#include "vyr/light/odbc/backend.h"
#include "vyr/errors.h"

namespace {

// Keeps the low byte of each unit, so results are exact for ASCII text only: U+0300 would become a
// zero byte. A null pointer gives an empty string.
std::string N(const VYRWCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}

// The caller owns both the strings and the array holding them, and n must be the count that came
// with this list.
void free_list(VYRWCHAR** list, int32_t n) {
  for (int32_t i = 0; i < n; ++i) std::free(list[i]);
  std::free(list);
}

TEST(TdDbms, IdentityAndRevision) {
  EXPECT_EQ(DB_dbms_get_id(), 14);
  EXPECT_EQ(DB_dbms_get_properties(), 0x140002F);
  // Only the first buffer starts with text, so the check on it also shows that old content is
  // replaced; the other three start zeroed.
  char rev[4][DB_REV_LEN] = {"junk"};
  EXPECT_EQ(DB_dbms_get_rev(rev[0], rev[1], rev[2], rev[3]), 0);
  EXPECT_STREQ(rev[0], " for Teradata ");
  // Finding the text at position 0 with a search limited to position 0 is a prefix test; what
  // follows the prefix is left open.
  EXPECT_EQ(std::string(rev[2]).rfind("Build ", 0), 0u);
  EXPECT_NE(std::string(rev[3]).find(" kwexstore"), std::string::npos);
  DB_SERVER_FACTS facts;
  // Fatal on failure, because the record is not initialised here and would otherwise be read with
  // undefined content.
  ASSERT_EQ(DB_dbms_get_server_facts(&facts), 0);
  EXPECT_EQ(facts.dbms_id, 14);
}

TEST(TdDbms, FunctionNamesByCode) {
  int32_t n = 0;
  // The call without a list is refused but still reports the count, so a caller can learn the size
  // first.
  EXPECT_EQ(DB_dbms_get_function_name(&n, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(n, 66);
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_dbms_get_function_name(&n, &names), 0);
  // Guards the indexing below: 66 names make 65 the highest valid code, and the last case uses it.
  ASSERT_EQ(n, 66);
  struct Case {
    int code;
    const char* name;
  };
  // A code without a function still has an entry, NONE at 10, 19, 23 and 35, so a name's position
  // in the list is its code.
  for (const Case& c : {Case{0, "UPPER"}, Case{7, "TRIM(LEADING"}, Case{10, "NONE"}, Case{19, "NONE"},
                        Case{23, "NONE"}, Case{35, "NONE"}, Case{30, "CHAR2HEXINT"}, Case{59, "\""},
                        Case{61, "'"}, Case{63, "ESCAPE"}, Case{64, ""}, Case{65, "||"}})
    EXPECT_EQ(N(names[c.code]), c.name) << c.code;
  free_list(names, n);
}

TEST(TdDbms, ReservedWordsAndQualifyRules) {
  int32_t n = 0;
  VYRWCHAR** words = nullptr;
  // Count and list are both required here; leaving out either one is refused.
  EXPECT_EQ(DB_dbms_get_reserved_keyword_list(nullptr, &words), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_dbms_get_reserved_keyword_list(&n, nullptr), QO_INVALID_PARAM_VALUE);
  ASSERT_EQ(DB_dbms_get_reserved_keyword_list(&n, &words), 0);
  // The last word is read at index 474, so a shorter list has to stop the test at this point.
  ASSERT_EQ(n, 475);
  EXPECT_EQ(N(words[0]), "ABORT");
  EXPECT_EQ(N(words[474]), "WAIT");
  free_list(words, n);

  int32_t rules = 0;
  VYRWCHAR sep[8] = {};
  EXPECT_EQ(DB_dbms_get_qualify_rules(nullptr, sep), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_dbms_get_qualify_rules(&rules, sep), 0);
  EXPECT_EQ(rules, 53);
  EXPECT_EQ(N(sep), " ..");
}

TEST(TdDbms, IdentifierCheck) {
  // Must outlive the table below, which keeps a bare pointer into it. Its 300 characters pass, so
  // this check sets no length limit at that size; the parsers refuse long names themselves.
  std::u16string long_name(300, u'a');
  struct Case {
    const char16_t* name;
    int rc;
  };
  // The accented letter is unit 233 and the combining mark unit 768, so accepted units on both
  // sides of 270 are covered. The hyphen is refused inside a name and accepted in front.
  const Case cases[] = {
      {u"1abc", QO_INVALID_NAME}, {u"abc", 0},  {u"a.b", 0}, {u"a-b", QO_INVALID_NAME},
      {u"-ab", 0},  // only the first character's digit test applies to it
      {u"", 0},     {u"a_$#", 0}, {u"a b", QO_INVALID_NAME},
      {u"\u00e9t\u00e9", 0},      {u"a\u0300", 0},  // units from 270 up count as name characters
      {long_name.c_str(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DB_check_identifier(nullptr, c.name), c.rc) << N(c.name);
  // A null name passes, just as the empty one does.
  EXPECT_EQ(DB_check_identifier(nullptr, nullptr), 0);
}

TEST(TdDbms, NameComparison) {
  struct Case {
    const char16_t *a, *b;
    bool equal;
  };
  // Case is ignored in unquoted names, owner included. The quoted pairs show when quotes matter:
  // my roads has a space and could not stand without them, so they are dropped, while roads is
  // valid bare and its quoted form stays a different name.
  const Case cases[] = {
      {u"roads", u"ROADS", true},
      {u"\"my roads\"", u"my roads", true},  // the unquoted one needs quotes: both lose theirs
      {u"\"roads\"", u"roads", false},       // neither needs quotes: the quotes stay
      {u"editor1.roads", u"EDITOR1.ROADS", true},
      {u"roads", u"rivers", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(light_compare_names(c.a, c.b) == 0, c.equal) << N(c.a) << " / " << N(c.b);
}

TEST(TdDbms, GeometryTypeCodes) {
  struct Flags {
    int32_t flags, code;
  };
  // Flags 0x4 and 0x8 share code 3, so the mapping can't be reversed exactly. 0x12 combines 0x10
  // with 0x2 and yields 0, the same answer as no flags at all.
  for (const Flags& c : {Flags{0x2, 1}, Flags{0x4, 3}, Flags{0x8, 3}, Flags{0x10, 5}, Flags{0x40002, 7},
                         Flags{0x40004, 9}, Flags{0x40010, 11}, Flags{0x12, 0}, Flags{0, 0}}) {
    // Starts at a value outside the expected codes, so a 0 in the result proves that the function
    // wrote it.
    int32_t code = -9;
    vyr::teradata::db_eflags_to_geometry_type(c.flags, &code);
    EXPECT_EQ(code, c.code) << std::hex << c.flags;
  }
  // The way back is many to one as well: codes 2 and 3 both give 0x4, and 0 and 6 both give
  // 0x40016, which is 0x40000 with 0x10, 0x4 and 0x2. Codes outside the known range, 12 and -1
  // here, give 0 flags.
  for (const Flags& c : {Flags{0x40016, 0}, Flags{0x40016, 6}, Flags{2, 1}, Flags{4, 2}, Flags{4, 3},
                         Flags{0x10, 4}, Flags{0x10, 5}, Flags{0x40002, 7}, Flags{0x40004, 8},
                         Flags{0x40010, 11}, Flags{0, 12}, Flags{0, -1}}) {
    int32_t flags = -9;
    vyr::teradata::db_geometry_type_to_eflags(c.code, &flags);
    EXPECT_EQ(flags, c.flags) << c.code;
  }
  for (const Flags& c : {Flags{0x40012, 0}, Flags{0x90010, 19}, Flags{0x40004, 20}, Flags{0x2, 4},
                         Flags{0x80002, 5}, Flags{0x10004, 14}, Flags{0xD0002, 11}, Flags{0x8, -9}}) {
    int32_t type = -9;  // flags without a kind leave it
    vyr::teradata::db_eflags_to_wkt_type(c.flags, &type);
    EXPECT_EQ(type, c.code) << std::hex << c.flags;
  }
}

// The answers given without the DBMS, also with no instance at all.
TEST(TdDbms, FixedAnswers) {
  int32_t n = -1;
  // An impossible address instead of null, so that finding null afterwards shows the call set the
  // output.
  VYRWCHAR** list = reinterpret_cast<VYRWCHAR**>(1);
  EXPECT_EQ(DB_database_list(nullptr, &n, &list), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(list, nullptr);
  VYRWCHAR text[8] = u"junk";
  DB_database_get_current(nullptr, text);
  EXPECT_EQ(text[0], 0);
  int32_t v = -1;
  EXPECT_EQ(DB_connection_get_properties(nullptr, &v), 0);
  EXPECT_EQ(v, 0);
  v = -1;
  // Refused, yet the output is still set to 0, so a caller that ignores the code doesn't read an
  // old value.
  EXPECT_EQ(DB_connection_get_pagination_support(nullptr, &v), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(v, 0);
  text[0] = u'x';
  EXPECT_EQ(DB_connection_get_pagination_clause(nullptr, u"SELECT 1", text, 0), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(DB_connection_is_dbms_ver_supported(nullptr), 0);
  text[0] = u'x';
  EXPECT_EQ(DB_is_mv_view(nullptr, u"v", text), 0);
  EXPECT_EQ(text[0], 0);
  int64_t next = 0;
  EXPECT_EQ(DB_table_get_next_aincr_id(nullptr, u"t", &next), 0);
  EXPECT_EQ(next, 1);
  v = 0;
  EXPECT_EQ(DB_row_lock_is_enable(nullptr, &v), 0);
  EXPECT_EQ(v, QO_FUNCTION_NOT_SUPPORTED) << "row locks are reported unavailable through the output";
  DB_INSTANCE inst{};
  // The id is kept on the instance; the stream below has none of its own and reaches it through
  // its instance pointer.
  inst.last_aincr_id = 42;
  DB_STREAM stream{};
  stream.common.instance = &inst;
  int64_t id = 0;
  EXPECT_EQ(DB_stream_get_last_aincr_id(&stream, &id), 0);
  EXPECT_EQ(id, 42);
}

TEST(TdDbms, CatalogueNamesAndCaseConversion) {
  VYRWCHAR name[64] = {};
  // Both catalogue names are fixed texts, available without a connection.
  vyr::teradata::db_make_geocol_table_name(nullptr, name);
  EXPECT_EQ(N(name), "SYSSPATIAL.GEOMETRY_COLUMNS");
  vyr::teradata::db_make_srid_table_name(nullptr, name);
  EXPECT_EQ(N(name), "SYSSPATIAL.SPATIAL_REF_SYS");
  std::u16string t = u"roads";
  // The limit counts characters: 3 changes roads to ROAds. The limit of 10 further down exceeds
  // the five characters present, and the conversion stops at the end of the text.
  light_wstr_to_upper(nullptr, t.data(), 3);
  EXPECT_EQ(t, u"ROAds") << "at most n characters";
  light_wstr_to_lower(nullptr, t.data(), 10);
  EXPECT_EQ(t, u"roads");
}

// The root overrides only what the light build keeps: the engine's catalogue answers
// "not supported" or nothing, the spatial references are the DBMS's own.
TEST(TdDbms, RootAnswersOnlyWhatTheBuildKeeps) {
  vyr::common::BackendServices& root = *vyr::teradata::services();
  DB_INSTANCE inst{};
  vyr::common::ObjectName table;
  vyr::common::ColumnName column;
  QO_LAYER layer{};
  // Starts null and must stay so: the layer read has to fail without handing out a cached layer.
  QO_LAYER* cached = nullptr;
  int32_t bits = 0;
  struct Case {
    const char* what;
    int rc;
  } cases[] = {
      {"table name", root.parse_table_name(&inst, u"t", u"o", &table)},
      {"column name", root.parse_column_name(&inst, u"t.c", u"o", &column)},
      {"layer read", root.read_layer(&inst, nullptr, u"SELECT 1", &cached, nullptr, 0, true)},
      {"layers of a query", root.read_layers_for_query(&inst, nullptr, nullptr, 0, nullptr, 0, nullptr, u"", 0)},
      {"layer listing", root.list_layers(&inst, u"SELECT 1", &layer)},
      {"privileges", root.table_privileges(&inst, nullptr, u"t", &bits)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rc, QO_FUNCTION_NOT_SUPPORTED) << c.what;
  EXPECT_EQ(cached, nullptr);
  vyr::common::RegistrationSummary reg;
  EXPECT_EQ(root.registration_by_name(&inst, u"t", &reg), QO_TABLE_NOREGISTERED);
  // An empty name tells callers that the build has no such table; the spatial reference table
  // checked after this loop is the one that has a name.
  for (const std::u16string& name : {root.layers_table(&inst), root.registry_table(&inst), root.xmlcolumns_table(&inst),
                                     root.rastercolumns_table(&inst), root.layer_table_name(layer),
                                     root.feature_table_for_layer(layer)})
    EXPECT_TRUE(name.empty());
  EXPECT_EQ(root.srid_table(&inst), u"SYSSPATIAL.SPATIAL_REF_SYS");
  // The answer is false even though both sides name column c, since this root doesn't parse column
  // names.
  EXPECT_FALSE(root.equal_column_names(&inst, u"c", u"", u"o", u"t", u"c"));
  // True means equal here, the reverse of light_compare_names, which returns 0 for equal names.
  EXPECT_TRUE(root.compare_names(u"Roads", u"ROADS"));
}

// The light root reads the session from the build's own records; without a record every
// answer is empty.
TEST(TdDbms, RootReadsTheSessionFromTheInstanceRecord) {
  // The cast gives access to members that LightBackend adds to the common interface; it holds only
  // while the build's root really is of that type.
  auto& root = static_cast<vyr::light::LightBackend&>(*vyr::teradata::services());
  EXPECT_EQ(root.current_vyr_id(nullptr), 0u);
  EXPECT_EQ(root.current_user(nullptr), u"");
  EXPECT_EQ(root.current_database(nullptr), u"");
  EXPECT_EQ(root.stream_user(nullptr), u"");
  // Has no instance pointer set, so the user lookup has to cope with a stream that leads nowhere.
  DB_STREAM orphan{};
  EXPECT_EQ(root.stream_user(&orphan), u"") << "a stream without its instance";

  DB_INSTANCE inst{};
  inst.vyr_id = 41;
  vyr::core::wcopy(inst.current_user, LIGHT_NAME_LEN, u"EDITOR");
  vyr::core::wcopy(inst.database_name, LIGHT_NAME_LEN, u"ROADS");
  // Made-up handles that are compared and not handed to a driver, so the test needs no connection.
  inst.conn.henv = reinterpret_cast<SQLHENV>(0x10);
  inst.conn.hdbc = reinterpret_cast<SQLHDBC>(0x20);
  DB_STREAM stream{};
  stream.common.instance = &inst;
  EXPECT_EQ(root.current_vyr_id(&inst), 41u);
  EXPECT_EQ(root.current_user(&inst), u"EDITOR");
  EXPECT_EQ(root.current_database(&inst), u"ROADS");
  EXPECT_EQ(root.stream_user(&stream), u"EDITOR");
  // An instance and a stream each have their own common record, and the answer must be the address
  // inside the object passed in, not a shared one.
  EXPECT_EQ(root.common_state(&inst), &inst.common);
  EXPECT_EQ(root.common_state(&stream), &stream.common);
  EXPECT_EQ(root.light_connection(&inst), &inst.conn);
  // The cursor's session takes the connection's handles each time it is asked for.
  vyr::odbc::CliSession* session = root.cli_session(&inst);
  EXPECT_EQ(session, &inst.cli);
  EXPECT_EQ(session->environment, inst.conn.henv);
  EXPECT_EQ(session->primary, inst.conn.hdbc);
  // Changing the handle after the first request shows that it is copied again on every request; a
  // session filled once would still hold 0x20.
  inst.conn.hdbc = reinterpret_cast<SQLHDBC>(0x30);
  EXPECT_EQ(root.cli_session(&inst)->primary, inst.conn.hdbc);

  const vyr::common::BackendFacts& facts = root.facts();
  EXPECT_EQ(root.dbms_id(), 14);
  EXPECT_EQ(facts.dbms_id, 14);
  EXPECT_STREQ(facts.dbms_name, "Teradata");
  EXPECT_EQ(facts.layer_sql, &vyr::common::layer_sql_generic());
  EXPECT_FALSE(facts.shared_state_in_dbms);
}

// The server facts of a light build: all zero but the id and, for the build paired with
// the reduced server, that flag.
TEST(TdDbms, LightServerFactsAreZeroButTheIdAndTheReducedFlag) {
  EXPECT_EQ(vyr::light::db_light_server_facts(nullptr, 14, false), QO_INVALID_POINTER);
  for (const bool reduced : {false, true}) {
    DB_SERVER_FACTS facts;
    // Filled with a pattern that is neither zero nor an expected value, so a field the function
    // leaves alone shows up in the comparison.
    std::memset(&facts, 0x5a, sizeof facts);
    // An id other than this build's 14 shows that the function reports what it is given.
    ASSERT_EQ(vyr::light::db_light_server_facts(&facts, 17, reduced), 0);
    EXPECT_EQ(facts.dbms_id, 17);
    EXPECT_EQ(facts.reduced_build, reduced ? 1 : 0);
    DB_SERVER_FACTS expected;
    // Clearing the whole record sets its padding too, which the byte comparison below also covers,
    // so the function has to zero the record as a block and not field by field.
    std::memset(&expected, 0, sizeof expected);
    expected.dbms_id = 17;
    expected.reduced_build = reduced ? 1 : 0;
    EXPECT_EQ(std::memcmp(&facts, &expected, sizeof facts), 0) << "every other fact at its zero";
  }
}

TEST(TdDbms, BuiltInServerSettings) {
  // The default directory can be checked only when none of these variables comes in from the
  // environment running the tests.
  for (const char* v : {"VYRTMP", "TEMP", "TMP", "TMPDIR"}) unsetenv(v);
  DB_SERVER_CONFIG c;
  ASSERT_EQ(DB_server_config_read(nullptr, 1, &c), 0);
  struct Setting {
    const char* name;
    int32_t value, want;
  };
  for (const Setting& s : {Setting{"CONNECTIONS", c.connections, 999999}, Setting{"AUTOCOMMIT", c.autocommit, 1000},
                           Setting{"ATTRBUFSIZE", c.attrbufsize, 65536}, Setting{"STREAMPOOLSIZE", c.streampoolsize, 3},
                           Setting{"MAXARRAYBYTES", c.maxarraybytes, 550000}, Setting{"PROCSTATS", c.procstats, -1},
                           Setting{"ALLOWSESSIONLOGFILE", c.allowsessionlogfile, 1},
                           Setting{"MAXGRIDSPERFEAT", c.maxgridsperfeat, 8000},
                           Setting{"layer cache", c.layer_cache_size, 0}, Setting{"after DETECT8XNULLSHAPE",
                                                                             c.first_layer_check_off, 1}})
    EXPECT_EQ(s.value, s.want) << s.name;
  // Without any setting the system's temporary directory, never a relative path.
  EXPECT_EQ(N(c.temp), "/tmp");
  struct Env {
    const char* set;
    const char* value;
  };
  // The variables are added from the weakest to the strongest and stay set, so each pass proves
  // precedence: TEMP wins while TMP is present, and VYRTMP wins over both.
  for (const Env& e : {Env{"TMP", "/t3"}, Env{"TEMP", "/t2"}, Env{"VYRTMP", "/t1"}}) {
    setenv(e.set, e.value, 1);
    // Read again on each pass, since the record holds the values found at the time of the call.
    ASSERT_EQ(DB_server_config_read(nullptr, 1, &c), 0);
    EXPECT_EQ(N(c.temp), e.value) << e.set << " wins over what is set before it";
  }
}

}  // namespace
