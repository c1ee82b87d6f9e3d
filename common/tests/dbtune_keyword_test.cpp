// DBTUNE keyword records over a small parameter table, and the connection's cache that
// reads them through the back-end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fake_services.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/errors.h"

using namespace vyr::common;

namespace {

// The ids are sparse and not in name order, so a record's name order, its id index and this
// table's order all differ. Position matters in one place: a test resets with the first three rows
// alone and relies on id 63 lying outside them. Defaults are text even for numeric parameters, so
// "1" has to be parsed before it is read as a number.
const DbtuneParamDef kParams[] = {
    {0, "B_STORAGE", false, ""},
    {1, "B_INDEX_USER", false, "WITH (FILLFACTOR = 75)"},
    {6, "B_WITH_OIDS", true, "0"},
    {26, "SESSION_TEMP_TABLE", true, "1"},
    {63, "UNICODE_STRING", false, "TRUE"},
    {18, "GEOMETRY_STORAGE", false, "ST_GEOMETRY"},
    {7, "A_STORAGE", false, ""},
};
// Counts the rows from the array itself, so a parameter added above reaches every reset and loop
// without another edit.
constexpr int32_t kCount = int32_t(sizeof kParams / sizeof kParams[0]);

// Owns one record for the length of a test: the constructor fills it with the built-in defaults,
// and the destructor releases it even when an ASSERT leaves the test early. The constructor uses
// EXPECT because a fatal ASSERT contains a return statement, which a constructor does not accept.
struct Keyword {
  DB_DBTUNE_KEYWORD k{};
  Keyword() { EXPECT_EQ(db_dbtune_keyword_reset(&k, kParams, kCount), 0); }
  ~Keyword() { db_dbtune_keyword_free(&k); }
};

TEST(DbtuneKeyword, ResetSortsByNameAndIndexesEveryId) {
  Keyword w;
  ASSERT_EQ(w.k.count, kCount);
  // Strictly less, so the loop rules out a repeated name as well as a wrong order. It starts at 1
  // because each entry is compared with the one before it.
  for (int32_t i = 1; i < kCount; ++i)
    EXPECT_LT(vyr::core::narrow(w.k.entries[i - 1].name), vyr::core::narrow(w.k.entries[i].name));
  for (const DbtuneParamDef& p : kParams) {
    DbtuneEntry* e = nullptr;
    std::u16string lower = vyr::core::widen(p.name);
    // Lowers ASCII letters alone by adding 32, so u'B' (66) becomes u'b' (98) while underscores
    // stay. The lookup below therefore succeeds only if it ignores case.
    for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    ASSERT_EQ(db_dbtune_find_param(&w.k, lower.c_str(), &e), 0) << p.name;
    EXPECT_EQ(e->id, p.id);
    // The index maps an id to a position in the sorted entries, not in the parameter table. Sorted
    // by name, A_STORAGE comes first and B_STORAGE third, so index[7] is 0 and index[0] is 2.
    EXPECT_EQ(&w.k.entries[w.k.index[p.id]], e) << "the id index points at the same entry";
  }
  // No parameter has id 2; -1 marks such a gap and must not be used as a position.
  EXPECT_EQ(w.k.index[2], -1);
  // Starts at a real entry, so the null check after the failed lookup proves that the output is
  // cleared and not merely left alone.
  DbtuneEntry* none = w.k.entries;
  EXPECT_EQ(db_dbtune_find_param(&w.k, u"B_STORAGEX", &none), QO_UNKNOWN_DBTUNE_PARAMETER);
  EXPECT_EQ(none, nullptr);
  // Built-in defaults: numbers always set, empty text unset.
  EXPECT_EQ(db_dbtune_param_get_int(&w.k, 26), 1);
  // Id 1 was given no value, so the getter falls back to the built-in clause.
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(&w.k, 1)), u"WITH (FILLFACTOR = 75)");
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(&w.k, 0)), u"");
  // Id 63 is a text parameter; its default "TRUE" is read as a truth value here.
  EXPECT_EQ(db_dbtune_param_is_true(&w.k, 63), 1);
  // An id the table does not hold, and a kind asked the wrong way.
  EXPECT_EQ(db_dbtune_param_get_int(&w.k, 2), QO_INVALID_PARAM_VALUE);
  // The limit is itself the first id out of range, so the bounds test has to exclude it.
  EXPECT_EQ(db_dbtune_param_get_int(&w.k, DB_DBTUNE_ID_LIMIT), QO_INVALID_PARAM_VALUE);
  // Id 6 is numeric. Asked for as text it gives an empty string, not null, which callers may pass
  // straight to a string constructor.
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(&w.k, 6)), u"");
}

TEST(DbtuneKeyword, ResetRefusesIdsOutsideTheIndexAndReusesTheRecord) {
  // The first row is valid, so the refusal has to come from the second, whose id equals the limit
  // and would fall one past the last index slot.
  const DbtuneParamDef bad[] = {{0, "B_STORAGE", false, ""}, {DB_DBTUNE_ID_LIMIT, "X", false, ""}};
  DB_DBTUNE_KEYWORD k{};
  EXPECT_EQ(db_dbtune_keyword_reset(&k, bad, 2), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_dbtune_keyword_reset(&k, nullptr, 2), QO_INVALID_POINTER);
  // A second reset drops the stored values and keeps no stale text.
  ASSERT_EQ(db_dbtune_keyword_reset(&k, kParams, kCount), 0);
  ASSERT_EQ(db_dbtune_store_param(&k, false, u"B_STORAGE", u"TABLESPACE gis_data"), 0);
  // The shorter table keeps ids 0, 1 and 6. Id 0 must lose the clause stored a line earlier, and
  // the index slot of id 63, filled by the first reset, must go back to -1.
  ASSERT_EQ(db_dbtune_keyword_reset(&k, kParams, 3), 0);
  EXPECT_EQ(k.count, 3);
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(&k, 0)), u"");
  EXPECT_EQ(k.index[63], -1);
  db_dbtune_keyword_free(&k);
  // Freeing twice is allowed: the first call has to leave the record in a state the second
  // accepts, with entries null.
  db_dbtune_keyword_free(&k);
  EXPECT_EQ(k.entries, nullptr);
}

// One row handed to the store and what the record should answer afterwards. When rc is not 0 the
// test stops at the return code, so id, text and number are not read in such a case.
struct StoreCase {
  const char16_t* name;
  bool as_default;
  const char16_t* value;
  int rc;
  int32_t id;
  const char16_t* text;  // effective text after the store (null: a number)
  double number;
};

class DbtuneStore : public ::testing::TestWithParam<StoreCase> {};

// The value is read back through the getter of its kind: the text getter when the case has a text,
// the double getter otherwise. The fixture record is new for each case, so no case sees another's
// value.
TEST_P(DbtuneStore, RowIntoItsEntry) {
  const StoreCase& c = GetParam();
  Keyword w;
  ASSERT_EQ(db_dbtune_store_param(&w.k, c.as_default, c.name, c.value), c.rc);
  if (c.rc != 0) return;
  if (c.text) {
    EXPECT_EQ(std::u16string(db_dbtune_param_get_string(&w.k, c.id)), c.text);
  }
  else EXPECT_DOUBLE_EQ(db_dbtune_param_get_double(&w.k, c.id), c.number);
}

// The number cases show how loosely a number is read: "x-3y" gives -3, with the characters before
// the sign and after the digits ignored. "  0" matters because the built-in default is 1, so a 0
// can only come from the store. The value stored as a default is still the effective one, since no
// own value hides it.
INSTANTIATE_TEST_SUITE_P(
    Rows, DbtuneStore,
    ::testing::Values(StoreCase{u"b_storage", false, u"TABLESPACE gis_data", 0, 0, u"TABLESPACE gis_data", 0},
                      StoreCase{u"A_STORAGE", true, u"TABLESPACE vyr_adds", 0, 7, u"TABLESPACE vyr_adds", 0},
                      StoreCase{u"SESSION_TEMP_TABLE", false, u"  0", 0, 26, nullptr, 0},
                      StoreCase{u"SESSION_TEMP_TABLE", false, u"x-3y", 0, 26, nullptr, -3},
                      // No digit: nothing stored, the default stays.
                      StoreCase{u"SESSION_TEMP_TABLE", false, u"none", 0, 26, nullptr, 1},
                      StoreCase{u"NO_SUCH_PARAM", false, u"x", QO_UNKNOWN_DBTUNE_PARAMETER, 0, nullptr, 0}));

// Texts of the parameters that go into DDL are refused when they could end it; a number
// or a storage kind never goes into DDL.
TEST(DbtuneKeyword, ClausesThatCouldEndTheirDdlAreTold) {
  // The answer depends on both the name and the numeric flag. Ending in _STORAGE is not enough:
  // B_STORAGE goes into DDL and GEOMETRY_STORAGE does not. "_TABLE" is the ending of STATES_TABLE
  // with nothing before it, and it is turned down.
  const struct {
    const char* name;
    bool numeric, in_ddl;
  } params[] = {{"B_STORAGE", false, true},         {"B_INDEX_USER", false, true},
                {"STATES_TABLE", false, true},      {"A_PARTITION", false, true},
                {"XML_DOC_PK", false, true},        {"GEOMETRY_STORAGE", false, false},
                {"RASTER_STORAGE", false, false},   {"XML_COLUMN_STORAGE", false, false},
                {"UI_TEXT", false, false},          {"SDO_TOLERANCE_INDEX", true, false},
                {"_TABLE", false, false}};
  for (const auto& p : params) EXPECT_EQ(p.in_ddl, db_dbtune_param_in_ddl(p.name, p.numeric)) << p.name;
  EXPECT_FALSE(db_dbtune_param_in_ddl(nullptr, false));
  for (const char16_t* bad : {u"TABLESPACE t; DROP TABLE x", u"PCTFREE 0 -- x", u"INITRANS 4 /* x */"})
    EXPECT_TRUE(db_dbtune_clause_ends_ddl(bad));
  for (const char16_t* good : {u"", u"WITH (FILLFACTOR = 80)", u"TABLESPACE t-1 PCTFREE 10 / 2"})
    EXPECT_FALSE(db_dbtune_clause_ends_ddl(good));
}

TEST(DbtuneKeyword, OwnValueWinsOverTheDefault) {
  Keyword w;
  // The built-in default is already ST_GEOMETRY, so the default is first moved to PG_GEOMETRY.
  // Without that step the own value stored next could not be told from the default.
  ASSERT_EQ(db_dbtune_store_param(&w.k, true, u"GEOMETRY_STORAGE", u"PG_GEOMETRY"), 0);
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(&w.k, 18)), u"PG_GEOMETRY");
  ASSERT_EQ(db_dbtune_store_param(&w.k, false, u"GEOMETRY_STORAGE", u"ST_GEOMETRY"), 0);
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(&w.k, 18)), u"ST_GEOMETRY");
  // "tru" counts as false, so the comparison takes the whole word and not a prefix; "true" below
  // passes against the upper-case default, so case is ignored.
  ASSERT_EQ(db_dbtune_store_param(&w.k, false, u"UNICODE_STRING", u"tru"), 0);
  EXPECT_EQ(db_dbtune_param_is_true(&w.k, 63), 0);
  ASSERT_EQ(db_dbtune_store_param(&w.k, false, u"UNICODE_STRING", u"true"), 0);
  EXPECT_EQ(db_dbtune_param_is_true(&w.k, 63), 1);
}

// A back-end whose DBTUNE table is a map of keyword -> (parameter, value) rows.
class DbtuneBackend : public fake::FakeBackend {
 public:
  std::map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>> table;
  std::vector<std::string> reads;  // "KEYWORD/DEFAULT_KEYWORD"
  // A keyword without rows of its own comes back under the default's name.
  bool missing_as_default = false;
  // Rebuilds the record from the map in a fixed order: reset, the default keyword's rows as
  // defaults, then the keyword's own rows as values. With GIS_KW over DEFAULTS, B_STORAGE ends
  // with vyr_data as its default and gis_data as its value, and the value wins. A null keyword
  // stands for the default one.
  int dbtune_read_keyword(DB_INSTANCE*, int64_t, const VYRWCHAR* keyword, const VYRWCHAR* default_keyword,
                          DB_DBTUNE_KEYWORD* out) override {
    std::u16string kw = db_dbtune_keyword_name(keyword ? keyword : default_keyword);
    std::u16string def = db_dbtune_keyword_name(default_keyword);
    // Logged before anything can fail, so the tests count attempts at reading. The names are
    // logged as db_dbtune_keyword_name returns them: "gis_kw" shows up as GIS_KW.
    reads.push_back(vyr::core::narrow(kw) + "/" + vyr::core::narrow(def));
    if (int rc = db_dbtune_keyword_reset(out, kParams, kCount)) return rc;
    for (const auto& [name, value] : table[def])
      if (int rc = db_dbtune_store_param(out, true, name.c_str(), value)) return rc;
    if (kw != def)
      for (const auto& [name, value] : table[kw]) {
        out->own_rows = 1;
        if (int rc = db_dbtune_store_param(out, false, name.c_str(), value)) return rc;
      }
    else out->own_rows = table.count(kw) ? 1 : 0;
    vyr::core::wcopy(out->name, DBTUNE_NAME_LEN, (missing_as_default && !out->own_rows ? def : kw).c_str());
    return 0;
  }
};

// Runs the cache functions against the map above. Both keywords set the same parameter to
// different clauses, so the text read back tells which rows a record was built from.
class DbtuneCache : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_.table[u"DEFAULTS"] = {{u"B_STORAGE", u"TABLESPACE vyr_data"}};
    backend_.table[u"GIS_KW"] = {{u"B_STORAGE", u"TABLESPACE gis_data"}};
    // Points the instance at this fixture's back-end; the cache reaches the map through this
    // pointer alone.
    conn_.instance.common.backend = &backend_;
  }
  void TearDown() override {
    db_dbtune_cache_free(&conn_.instance);
    // The second call meets a cache that is already gone and must accept that.
    db_dbtune_cache_free(&conn_.instance);
    EXPECT_EQ(conn_.instance.common.dbtune_cache, nullptr);
  }
  DB_INSTANCE* inst() { return &conn_.instance; }

  // Declared before conn_ and so destroyed after it, because the connection's instance holds a
  // pointer to it.
  DbtuneBackend backend_;
  fake::FakeConnection conn_;
};

TEST_F(DbtuneCache, SameKeywordIsReadOnceAnotherIsReadAgain) {
  DB_DBTUNE_KEYWORD* a = nullptr;
  DB_DBTUNE_KEYWORD* b = nullptr;
  ASSERT_EQ(db_dbtune_get_keyword(inst(), 0, u"gis_kw", &a), 0);
  ASSERT_EQ(db_dbtune_get_keyword(inst(), 0, u"GIS_KW", &b), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(b, 0)), u"TABLESPACE gis_data");
  // A null keyword is the default keyword itself.
  ASSERT_EQ(db_dbtune_get_keyword(inst(), 0, nullptr, &b), 0);
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(b, 0)), u"TABLESPACE vyr_data");
  ASSERT_EQ(db_dbtune_get_keyword(inst(), 0, u"DEFAULTS", &b), 0);
  // Four requests led to two reads: the second spelling of gis_kw reused the first record, and
  // DEFAULTS reused the one read for the null keyword.
  EXPECT_EQ(backend_.reads, (std::vector<std::string>{"GIS_KW/DEFAULTS", "DEFAULTS/DEFAULTS"}));
}

// A keyword without rows of its own read first leaves a record of the DEFAULTS rows named
// DEFAULTS, which the cache hands out for DEFAULTS next: they are its own rows then.
TEST(DbtuneKeyword, DefaultsRowsCountAsFoundOnlyForTheDefaultKeyword) {
  // The record starts with own_rows at 0, so at first only its name can make it count as found,
  // and only when the keyword asked for is DEFAULTS in any case.
  DB_DBTUNE_KEYWORD k{};
  vyr::core::wcopy(k.name, DBTUNE_NAME_LEN, u"DEFAULTS");
  EXPECT_TRUE(db_dbtune_keyword_found(&k, u"defaults"));
  EXPECT_FALSE(db_dbtune_keyword_found(&k, u"NO_ROWS"));
  EXPECT_FALSE(db_dbtune_keyword_found(&k, nullptr));
  EXPECT_FALSE(db_dbtune_keyword_found(nullptr, u"DEFAULTS"));
  k.own_rows = 1;
  vyr::core::wcopy(k.name, DBTUNE_NAME_LEN, u"GIS_KW");
  EXPECT_TRUE(db_dbtune_keyword_found(&k, u"GIS_KW"));
}

TEST_F(DbtuneCache, ArchivingReadsAreNeverReused) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  ASSERT_EQ(db_dbtune_get_keyword(inst(), 0, u"GIS_KW", &k), 0);
  ASSERT_EQ(db_dbtune_get_keyword(inst(), DB_DBTUNE_ARCHIVING_FLAG, u"GIS_KW", &k), 0);
  ASSERT_EQ(db_dbtune_get_keyword(inst(), DB_DBTUNE_ARCHIVING_FLAG, u"GIS_KW", &k), 0);
  // One plain read and two flagged ones make three: a flagged request neither takes the record the
  // plain one left nor reuses that of the flagged request before it.
  EXPECT_EQ(backend_.reads.size(), 3u);
}

TEST_F(DbtuneCache, EachKindKeepsItsOwnRecord) {
  backend_.table[u"LOGFILE_DEFAULTS"] = {{u"B_STORAGE", u"TABLESPACE vyr_logs"}};
  DB_DBTUNE_KEYWORD* general = nullptr;
  DB_DBTUNE_KEYWORD* log = nullptr;
  DB_DBTUNE_KEYWORD* defaults = nullptr;
  ASSERT_EQ(db_dbtune_get_keyword(inst(), 0, u"GIS_KW", &general), 0);
  // A null keyword selects LOGFILE_DEFAULTS here, as the clause checked below shows, and not
  // DEFAULTS.
  ASSERT_EQ(db_dbtune_get_logfile_keyword(inst(), nullptr, &log), 0);
  ASSERT_EQ(db_dbtune_get_defaults_keyword(inst(), u"GIS_KW", &defaults), 0);
  EXPECT_NE(general, log);
  EXPECT_NE(general, defaults);
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(log, 0)), u"TABLESPACE vyr_logs");
  // Read after the other two kinds were loaded, so it also proves that neither of them overwrote
  // the general record.
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(general, 0)), u"TABLESPACE gis_data");
  // The DEFAULTS-based record insists on rows of the keyword itself.
  EXPECT_EQ(db_dbtune_get_defaults_keyword(inst(), u"NO_ROWS_KW", &defaults), QO_KEYWORD_NO_ROWS);
  // The pointer held a good record from the earlier call; a failure has to clear it so that no
  // caller goes on with the wrong keyword.
  EXPECT_EQ(defaults, nullptr);
  EXPECT_EQ(db_dbtune_get_defaults_keyword(inst(), nullptr, &defaults), QO_INVALID_POINTER);
}

// A keyword without rows of its own that comes back under the default's name is no read
// of the default keyword: the default is read when it is asked for.
TEST_F(DbtuneCache, AMissingKeywordsReadIsNoReadOfTheDefault) {
  // NO_ROWS_KW now comes back in a record named DEFAULTS. A cache that matched on that name alone
  // would answer the next request from it and skip the read of DEFAULTS.
  backend_.missing_as_default = true;
  DB_DBTUNE_KEYWORD* k = nullptr;
  EXPECT_EQ(db_dbtune_get_defaults_keyword(inst(), u"NO_ROWS_KW", &k), QO_KEYWORD_NO_ROWS);
  ASSERT_EQ(db_dbtune_get_defaults_keyword(inst(), u"DEFAULTS", &k), 0);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(k, 0)), u"TABLESPACE vyr_data");
  ASSERT_EQ(db_dbtune_get_defaults_keyword(inst(), u"DEFAULTS", &k), 0);
  // Three requests and two reads: the last request for DEFAULTS is served from the record that the
  // second one read.
  EXPECT_EQ(backend_.reads, (std::vector<std::string>{"NO_ROWS_KW/DEFAULTS", "DEFAULTS/DEFAULTS"}));
}

TEST_F(DbtuneCache, WithoutBackEndNothingIsRead) {
  conn_.instance.common.backend = nullptr;
  DB_DBTUNE_KEYWORD* k = nullptr;
  EXPECT_EQ(db_dbtune_get_keyword(inst(), 0, u"GIS_KW", &k), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(k, nullptr);
  // A null instance is told apart from an instance without a back-end: an invalid pointer here, an
  // operation not available above.
  EXPECT_EQ(db_dbtune_get_keyword(nullptr, 0, u"GIS_KW", &k), QO_INVALID_POINTER);
}

}  // namespace
