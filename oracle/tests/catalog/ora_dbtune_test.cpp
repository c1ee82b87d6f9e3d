// DBTUNE on Oracle: the parameter table, values as a keyword record keeps them, keyword
// reads through the connection's cache, the obsolete parameters' clauses, and the
// table's listings, writes and deletes through the admin schema's package, over the
// scripted client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/ora_catalogue_tables.h"
#include "catalog/ora_dbtune.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"

namespace vyr::ora {
// Declared by hand, so the linker resolves it: name and namespace have to stay those of the
// definition. The fixture's SetUp hangs the result on the instance as its back-end services.
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;
using vyr::ora::testing::w;

// A null pointer and an empty text both come out as "", so a check through this helper cannot tell
// them apart. Where the difference matters, the pointer itself has to be compared, as the empty
// listing does with its list.
std::string n8(const VYRWCHAR* s) { return vyr::core::narrow(std::u16string(s ? s : u"")); }

// What the scripted client shows of a bound wide text.
std::string text_bind(const char* name, const std::string& value) {
  // The length is in bytes, two for each character of the wide text: B_STORAGE has nine characters
  // and shows as ":param_name 1/18=B_STORAGE". The size is taken from the narrow string, so the
  // helper holds for ASCII values only.
  return std::string(name) + " 1/" + std::to_string(value.size() * 2) + "=" + value;
}

// The block catches its own exceptions and hands the code back in :sql_code. A refused row is
// therefore scripted as an output of a statement that ran, not with script.fail. The text has to
// follow the writer's statement, including the comment inside it.
const char* kInsertBlock =
    "BEGIN /* Wendal plsql */ VYR.dbtune_util.insert_dbtune (:key,:param_name,:config_str); :sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
// It takes the same binds as the insert block, so one bind list can serve both. The writer has it
// ready beside the insert and runs it for a row whose insert was refused; that is why the scripts
// expect it even where nothing is updated.
const char* kUpdateBlock =
    "BEGIN /* Wendal plsql */ VYR.dbtune_util.update_dbtune (:key,:param_name,:config_str); :sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
// There is no :config_str here, and :param_name may be bound as null, which is how a delete of a
// whole keyword is sent.
const char* kDeleteBlock =
    "BEGIN /* Wendal plsql */ VYR.dbtune_util.delete_dbtune (:key,:param_name); :sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
// One query fetches the keyword's rows and those of DEFAULTS together, and the reader sorts them
// out by the keyword column. When DEFAULTS itself is asked for, a shorter query with a single bind
// is expected instead. UPPER makes the values come back in upper case; a plain variant follows
// when it fails.
const char* kReadTwo =
    "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
    "keyword = :default_keyword";

// Gives each test an instance over the scripted client with VYR as its admin schema. A test queues
// the statements it expects with their binds, rows and outputs, calls the entry point, and then
// reads script.faults(), which has to be empty when the calls kept to the script.
class OraDbtuneTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  // The base goes first, since the lines after it fill in the instance it provides. The schema
  // name set here is the "VYR." in front of the table and package names in the expected
  // statements.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.common.backend = vyr::ora::services();
  }
  // The keyword cache hangs on the instance, so it is freed before the base takes the instance
  // down. Records obtained from db_dbtune_get_keyword belong to that cache; the tests only borrow
  // the pointers and do not free them.
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A keyword read: the query of K and DEFAULTS with its rows.
  void script_read(const std::string& keyword, const std::vector<std::vector<const char*>>& rows) {
    // Call it just before the read it answers. The keyword is given in the upper case in which it
    // is bound, even when the test asks for it in lower case, and each row holds keyword,
    // parameter name and value in the order of the select list.
    script.expect(kReadTwo);
    script.binds({text_bind(":upper_lyr_keyword", keyword), text_bind(":default_keyword", "DEFAULTS")});
    for (const auto& r : rows) script.row(r);
  }
  // The check that the table is there needs the column's description and no row, so only a column
  // is scripted. Tests of a missing table script the same SELECT with error 942 instead.
  void script_table_present() {
    script.expect("SELECT config_string FROM VYR.dbtune");
    script.column("CONFIG_STRING", SQLT_CLOB, 4000);
    script.column_form(2);
  }
};

// One keyword record over the table, filled by hand.
struct Record {
  // Zeroed first and then initialised by the constructor. The destructor frees what the record
  // holds, so a Record must not be copied: both copies would free the same contents.
  DB_DBTUNE_KEYWORD k{};
  // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be used in
  // a constructor.
  Record() { EXPECT_EQ(db_dbtune_keyword_init(&k), 0); }
  ~Record() { vyr::common::db_dbtune_keyword_free(&k); }
  // Hands the return code through unchanged, so that the cases can also check a refusal. The pairs
  // that take two arguments go in as the keyword's own values, with as_default false.
  int set(const char* name, const char* value, bool as_default = false) {
    return db_dbtune_set_param(&k, as_default, w(name).c_str(), w(value));
  }
};

// The table is indexed by the parameter constants, so a parameter's position and its id have to
// agree. A new parameter shifts one of the four counts below and the total of 199, which is 94 +
// 28 + 38 + 39.
TEST(OraDbtuneParamsTest, TheTableHoldsEachNumberOnceWithItsKindAndDefault) {
  const DbtuneParamDef* t = db_dbtune_param_table();
  int text = 0, number = 0, old_text = 0, old_number = 0;
  std::set<std::string> names;
  for (int32_t i = 0; i < kDbtuneParamCount; ++i) {
    // The later checks use t[c.id] and db_dbtune_param_table()[c.target] as direct lookups; with
    // an id out of place they would read another parameter's entry.
    EXPECT_EQ(t[i].id, i);
    names.insert(t[i].name);
    // The nested choice below picks exactly one of the four counters, by kind and by whether the
    // parameter is obsolete, so no entry is counted twice or left out.
    const bool obsolete = db_dbtune_param_obsolete(i);
    (t[i].numeric ? (obsolete ? old_number : number) : (obsolete ? old_text : text))++;
  }
  // A set drops duplicates, so a size equal to the sum of the four counts proves that no name
  // occurs twice.
  EXPECT_EQ(names.size(), 199u);
  EXPECT_EQ(text, 94);
  EXPECT_EQ(number, 28);
  EXPECT_EQ(old_text, 38);
  EXPECT_EQ(old_number, 39);
  struct Case {
    int32_t id;
    const char* fallback;
  } cases[] = {{kF_STORAGE, "PCTFREE 0 INITRANS 4"},
               {kLF_INDEXES, "PCTFREE 0 INITRANS 4 NOLOGGING"},
               {kXML_IDX_INDEX_STRING, "PCTFREE 0 INITRANS 4 NOLOGGING"},
               {kXML_IDX_INDEX_TEXT, ""},
               {kST_GEOM_LOB_STORAGE, " STORE AS (CHUNK 8K CACHE ENABLE STORAGE IN ROW PCTVERSION 1)"},
               {kMVTABLES_MODIFIED_INDEX, "INITRANS 4 STORAGE (INITIAL  2M) NOLOGGING"},
               {kSDO_SRID, "0"},
               {kSESSION_TEMP_TABLE, "0"},
               {kSDO_LB_1, "-1"},
               {kF_TBLSP, ""},
               {kSDO_INDEX_SHAPE, ""}};
  // Defaults are kept as text for numeric parameters too, such as "0" and "-1". The comparison is
  // exact: the blank before STORE AS and the two blanks before 2M are part of the value.
  for (const Case& c : cases) {
    SCOPED_TRACE(t[c.id].name);
    EXPECT_STREQ(t[c.id].fallback, c.fallback);
  }
}

// No instance is needed for the names, as they come from the parameter table and not from the
// connection. The caller gets the array and has to free it together with its count.
TEST(OraDbtuneParamsTest, TheListingNamesTheCurrentParametersInItsOrder) {
  VYRWCHAR** names = nullptr;
  int32_t n = 0;
  ASSERT_EQ(DB_dbtune_get_parameters(nullptr, &names, &n), 0);
  // This is the number of parameters that are not obsolete: 94 text and 28 numeric ones.
  ASSERT_EQ(n, 122);
  // The positions pin the listing's own order at both ends and at a few places between; which
  // names belong to it is checked by the set comparison below.
  EXPECT_EQ(n8(names[0]), "F_STORAGE");
  EXPECT_EQ(n8(names[41]), "LD_INDEX_ROWID");
  EXPECT_EQ(n8(names[42]), "LD_INDEX_DATA_ID");
  EXPECT_EQ(n8(names[70]), "XML_IDX_INDEX_STRING");
  EXPECT_EQ(n8(names[121]), "SESSION_TEMP_TABLE");
  const DbtuneParamDef* t = db_dbtune_param_table();
  std::set<std::string> current;
  for (int32_t i = 0; i < kDbtuneParamCount; ++i)
    if (!db_dbtune_param_obsolete(i)) current.insert(t[i].name);
  std::set<std::string> listed;
  for (int32_t i = 0; i < n; ++i) listed.insert(n8(names[i]));
  // The sets agree on the names, and with 122 entries for as many distinct names no entry can be
  // listed twice. A parameter that becomes obsolete has to leave the listing as well as the
  // table's current ones.
  EXPECT_EQ(listed, current);
  MUB_dbtune_free_parameter_list(names, n);
}

// A numeric value is read from the first place where a number starts, and text before it is
// skipped: "  abc-12.5e1" gives -12.5 times ten, which is -125. Without a digit the parameter
// keeps its default, -1 for SDO_LB_1. A text value is kept as given.
TEST(OraDbtuneParamsTest, ValuesAsARecordStoresAndReadsThem) {
  struct Case {
    const char* name;
    const char* value;
    bool as_default;
    // Used only when the entry found is numeric; the text cases leave it 0 and fill the next
    // member instead. The entry's own kind decides which getter is asked, not the case.
    double number;  // for numeric parameters
    const char* text;
    int rc;
  } cases[] = {
      {"SDO_LB_1", "  abc-12.5e1", false, -125, nullptr, 0},
      {"SDO_LB_1", "xyz", false, -1, nullptr, 0},  // no digit: stays unset
      {"SDO_TOLERANCE_1", ".005", false, 0.005, nullptr, 0},  // a point starts the number
      {"SDO_TOLERANCE_2", "tol .5", false, 0.5, nullptr, 0},
      {"SDO_LB_2", "-.25", false, -0.25, nullptr, 0},
      {"SDO_SRID", "4326", true, 4326, nullptr, 0},
      {"sdo_ub_2", "7.25", false, 7.25, nullptr, 0},  // names in any case
      {"B_STORAGE", "PCTFREE 5", false, 0, "PCTFREE 5", 0},
      {"A_STORAGE", "", false, 0, "", 0},
      {"NO_SUCH_PARAM", "1", false, 0, nullptr, QO_UNKNOWN_DBTUNE_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    Record r;
    // An empty text counts as a value: A_STORAGE set to "" reads back as "" and does not fall back
    // to its built-in storage clause.
    EXPECT_EQ(r.set(c.name, c.value, c.as_default), c.rc);
    // A refused name has no entry in the record, so there is nothing to look up after it.
    if (c.rc) continue;
    DbtuneEntry* e = nullptr;
    ASSERT_EQ(vyr::common::db_dbtune_find_param(&r.k, w(c.name).c_str(), &e), 0);
    if (e->numeric)
      EXPECT_DOUBLE_EQ(vyr::common::db_dbtune_param_get_double(&r.k, e->id), c.number);
    else
      EXPECT_EQ(n8(vyr::common::db_dbtune_param_get_string(&r.k, e->id)), c.text);
  }
}

// Each old parameter adds its piece to one clause, and the blanks between pieces are part of the
// result. With a tablespace the text is " TABLESPACE X " followed by " PCTFREE 10 "; without one,
// two blanks stand in front, as in "  INITRANS 2 ". Fractions are cut, so 40.9 gives PCTUSED 40.
// The spatial index uses another form, with equals signs and commas.
TEST(OraDbtuneParamsTest, ObsoleteParametersBecomeTheClausesOfTheirTargets) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> set;
    // The target need not share the old parameter's prefix: the A_ values go to B_STORAGE, and
    // F_INDEX_AREA takes its tablespace from I_TBLSP but its other numbers from the F_ parameters.
    int32_t target;
    const char* text;  // null: left at its default
  } cases[] = {
      {{{"F_TBLSP", "X"}, {"F_PCTFRE", "10"}}, kF_STORAGE, " TABLESPACE X  PCTFREE 10 "},
      {{{"F_TBLSP", "X"}, {"F_PCTFRE", "10"}}, kF_INDEX_FID, nullptr},  // index clause from F_IX1_PCTFRE
      {{{"I_TBLSP", "IX"}, {"F_IX1_PCTFRE", "5"}, {"F_ITRANS", "3"}}, kF_INDEX_AREA,
       " TABLESPACE IX  PCTFREE 5 INITRANS 3 "},
      {{{"A_PCTUSD", "40.9"}, {"A_MAXTRS", "8"}}, kB_STORAGE, "  PCTUSED 40 MAXTRANS 8 "},
      {{{"LD_ITRANS", "2"}}, kLF_INDEXES, "  INITRANS 2 "},
      {{{"LF_ITRANS", "2"}}, kLF_INDEXES, nullptr},  // the log-file group has no index clause
      {{{"SDO_TABLESPACE", "T1"}, {"SDO_INITIAL", "64"}, {"SDO_BTREE_NEXT", "8"}}, kSDO_INDEX_SHAPE,
       "  TABLESPACE = T1, INITIAL = 64, BTREE_NEXT = 8 "},
      {{{"F_TBLSP", "X"}, {"F_STORAGE", "OWN"}}, kF_STORAGE, "OWN"},  // the keyword's own value wins
      {{{"F_TBLSP", "X"}}, kB_STORAGE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(db_dbtune_param_table()[c.target].name);
    Record r;
    for (const auto& [name, value] : c.set) ASSERT_EQ(r.set(name, value), 0);
    // Taken as a copy before the apply, because the apply may replace the text the getter points
    // to. A case with a null text expects exactly this value afterwards.
    const std::string before = n8(vyr::common::db_dbtune_param_get_string(&r.k, c.target));
    ASSERT_EQ(db_dbtune_obsolete_apply(&r.k), 0);
    EXPECT_EQ(n8(vyr::common::db_dbtune_param_get_string(&r.k, c.target)), c.text ? c.text : before);
  }
}

// These fifteen keywords are the ones written when a table is loaded, so a changed parameter count
// here also changes the 211 rows the import and load tests expect. The ten counts below make up
// 174 of them.
TEST(OraDbtuneParamsTest, SpecialKeywordsCarryTheirParametersAndOwnValues) {
  const auto& specials = db_dbtune_special_keywords();
  ASSERT_EQ(specials.size(), 15u);
  struct Case {
    const char* name;
    size_t params;
  } cases[] = {{"DEFAULTS", 50}, {"SDO_GEOMETRY", 4}, {"LOGFILE_DEFAULTS", 8}, {"NETWORK_DEFAULTS", 22},
               {"NETWORK_DEFAULTS::NETWORK", 10}, {"DATA_DICTIONARY", 14}, {"TOPOLOGY_DEFAULTS", 20},
               {"TOPOLOGY_DEFAULTS::DIRTYAREAS", 19}, {"terrain_defaults", 20}, {"SDO_GEORASTER", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup ignores case, which the lower-case terrain_defaults shows. It answers null for a
    // keyword that is not special, so a caller has to test the pointer before using it.
    const OraSpecialKeyword* k = db_dbtune_find_special(w(c.name));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->params.size(), c.params);
  }
  EXPECT_EQ(db_dbtune_find_special(u"MY_KEYWORD"), nullptr);
  // First and last position together with the size of fifteen hold the ends of the list in place.
  EXPECT_EQ(std::string(specials[0].name), "DEFAULTS");
  EXPECT_EQ(std::string(specials[14].name), "SDO_GEORASTER");
}

// SDO_INDEX_SHAPE is the only index clause set here, and the attribute index's member
// a_index_shape still comes back with it. Values that were not set show their defaults: -1 for an
// upper bound and 0 for the SRID.
TEST(OraDbtuneParamsTest, SdoParamsFallBackToTheShapeIndexAndRefuseNull) {
  Record r;
  ASSERT_EQ(r.set("SDO_INDEX_SHAPE", "LAYER_GTYPE=POINT"), 0);
  ASSERT_EQ(r.set("SDO_DIMNAME_2", "Y"), 0);
  ASSERT_EQ(r.set("SDO_UB_2", "90"), 0);
  ASSERT_EQ(r.set("SDO_LEVEL", "6.9"), 0);
  auto* p = new DB_DBTUNE_SDO_PARAMS;
  ASSERT_EQ(db_dbtune_get_sdo_params(&r.k, p), 0);
  EXPECT_EQ(n8(p->a_index_shape), "LAYER_GTYPE=POINT");
  // The parameter names count dimensions from one and the array from zero, so SDO_DIMNAME_2 and
  // SDO_UB_2 land in dims[1].
  EXPECT_EQ(n8(p->dims[1].name), "Y");
  EXPECT_DOUBLE_EQ(p->dims[1].upper, 90);
  EXPECT_DOUBLE_EQ(p->dims[0].upper, -1);
  // The level is a whole number and the fraction is cut, not rounded: 6.9 becomes 6.
  EXPECT_EQ(p->level, 6);
  EXPECT_EQ(p->srid, 0);
  EXPECT_EQ(db_dbtune_get_sdo_params(nullptr, p), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_dbtune_get_sdo_params(&r.k, nullptr), QO_INVALID_PARAM_VALUE);
  delete p;
}

// Reading A (which sets SDO_SRID) then B through the same cache: B has its own value or
// DEFAULTS', never A's. A keyword without rows of its own falls back to DEFAULTS.
TEST_F(OraDbtuneTest, AKeywordReadTakesItsRowsOverDefaultsAndNothingOfTheKeywordBefore) {
  // The rows arrive mixed, so the reader must go by the keyword column and not by position. The
  // third row names an unknown parameter, which is logged and passed over while the read still
  // succeeds.
  script_read("A", {{"A", "SDO_SRID", "4326"}, {"DEFAULTS", "B_STORAGE", "PCTFREE 1"},
                    {"A", "NOT_A_PARAMETER", "X"}});
  DB_DBTUNE_KEYWORD* k = nullptr;
  // Asked for in lower case but bound and named as "A"; the later request for "A" therefore finds
  // the same cached record.
  ASSERT_EQ(vyr::common::db_dbtune_get_keyword(&inst, 0, u"a", &k), 0);
  EXPECT_EQ(k->own_rows, 1);
  EXPECT_EQ(n8(k->name), "A");
  EXPECT_EQ(vyr::common::db_dbtune_param_get_int(k, kSDO_SRID), 4326);
  EXPECT_EQ(n8(vyr::common::db_dbtune_param_get_string(k, kB_STORAGE)), "PCTFREE 1");
  EXPECT_NE(log_text().find("Invalid dbtune Parameter found in dbtune table"), std::string::npos);
  // The same keyword again comes from the cache.
  ASSERT_EQ(vyr::common::db_dbtune_get_keyword(&inst, 0, u"A", &k), 0);
  // Queued only after the repeated read of A. Had that read gone to the server, it would have met
  // no expected statement and left a fault.
  script_read("B", {{"DEFAULTS", "B_STORAGE", "PCTFREE 1"}});
  ASSERT_EQ(vyr::common::db_dbtune_get_keyword(&inst, 0, u"B", &k), 0);
  // Without rows of its own the record carries the name DEFAULTS, so a caller can tell that the
  // keyword it asked for was not found.
  EXPECT_EQ(k->own_rows, 0);
  EXPECT_EQ(n8(k->name), "DEFAULTS");
  // The record is used again for B, so A's 4326 has to be reset to the built-in 0. A value left
  // behind here would give B the coordinate system of another keyword.
  EXPECT_EQ(vyr::common::db_dbtune_param_get_int(k, kSDO_SRID), 0);
  // No scripted row names A_STORAGE, so the last source answers: after the keyword's own rows and
  // those of DEFAULTS comes the built-in default.
  EXPECT_EQ(n8(vyr::common::db_dbtune_param_get_string(k, kA_STORAGE)), "PCTFREE 0 INITRANS 4");
  EXPECT_EQ(script.faults(), "");
}

// A keyword without rows read first leaves the DEFAULTS rows named DEFAULTS, but that
// read was no read of DEFAULTS: asked for DEFAULTS next, they are read as its own.
TEST_F(OraDbtuneTest, DefaultsAfterAFallBackReadHasItsRows) {
  script_read("NO_ROWS", {{"DEFAULTS", "B_STORAGE", "PCTFREE 1"}});
  DB_DBTUNE_KEYWORD* k = nullptr;
  ASSERT_EQ(vyr::common::db_dbtune_get_keyword(&inst, 0, u"NO_ROWS", &k), 0);
  // The record is filled, but with the rows of DEFAULTS, and the test for a found keyword compares
  // against the name asked for. A filled record alone does not mean that the keyword exists.
  EXPECT_FALSE(db_dbtune_keyword_found(k, u"NO_ROWS"));
  // Both conditions of the usual query would name the same keyword, so only one is sent and one
  // value bound. The script expects a statement at all because the earlier fall-back must not
  // serve as a cached read of DEFAULTS.
  script.expect("SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword");
  script.binds({text_bind(":upper_lyr_keyword", "DEFAULTS")});
  script.row({"DEFAULTS", "B_STORAGE", "PCTFREE 1"});
  ASSERT_EQ(vyr::common::db_dbtune_get_keyword(&inst, 0, u"DEFAULTS", &k), 0);
  EXPECT_TRUE(db_dbtune_keyword_found(k, u"DEFAULTS"));
  // A null record counts as not found, so the result of a failed read may be passed in without a
  // test.
  EXPECT_FALSE(db_dbtune_keyword_found(nullptr, u"DEFAULTS"));
  EXPECT_EQ(script.faults(), "");
}

// When UPPER cannot be applied to the column, the same query is sent once more without it, with
// the same two binds. The value then keeps its case, as "Mixed Case" shows.
TEST_F(OraDbtuneTest, AFailedUpperCaseReadIsReadAgainAsItIs) {
  script.expect(kReadTwo);
  script.fail(932, "ORA-00932: inconsistent datatypes");
  script.expect(
      "SELECT keyword, parameter_name, config_string FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR keyword "
      "= :default_keyword");
  script.binds({text_bind(":upper_lyr_keyword", "K"), text_bind(":default_keyword", "DEFAULTS")});
  script.row({"K", "UI_TEXT", "Mixed Case"});
  DB_DBTUNE_KEYWORD* k = nullptr;
  ASSERT_EQ(vyr::common::db_dbtune_get_keyword(&inst, 0, u"K", &k), 0);
  EXPECT_EQ(n8(vyr::common::db_dbtune_param_get_string(k, kUI_TEXT)), "Mixed Case");
  // A history table reads the "_ARCHIVE" keyword when that has rows.
  script.expect("SELECT COUNT(*) FROM VYR.dbtune WHERE keyword = :archive_keyword");
  // The suffix is put on the upper-cased keyword before the count. Any number of rows above zero,
  // here 3, is enough to switch the read to the archive keyword.
  script.binds({text_bind(":archive_keyword", "K_ARCHIVE")});
  script.row({"3"});
  // This read starts with UPPER again although the one before had to do without it: the fall-back
  // holds for a single read and is not remembered.
  script_read("K_ARCHIVE", {{"K_ARCHIVE", "UI_TEXT", "ARCHIVED"}});
  ASSERT_EQ(vyr::common::db_dbtune_get_keyword(&inst, DB_DBTUNE_ARCHIVING_FLAG, u"K", &k), 0);
  EXPECT_EQ(n8(k->name), "K_ARCHIVE");
  EXPECT_EQ(script.faults(), "");
}

// Names are given in lower case and reach the package in upper case, while the value is passed as
// it is. The value's nine characters show as 18 bytes, and both outputs are null before the block
// runs.
TEST_F(OraDbtuneTest, AServerInsertWritesOnlyTheGivenRowsAndCommits) {
  script.expect(kInsertBlock);
  script.binds({text_bind(":key", "DEFAULTS"), text_bind(":param_name", "B_STORAGE"), ":config_str 8/18=PCTFREE 1",
                ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  // Expected but given neither binds nor outputs: the insert succeeded, so the update is only made
  // ready and does not run.
  script.expect(kUpdateBlock);
  DBTUNE_PARAM_INFO param{};
  vyr::core::wcopy(param.parameter_name, DBTUNE_NAME_LEN, std::u16string(u"b_storage"));
  std::u16string value = u"PCTFREE 1";
  // The structure holds a pointer and not the text, so the string has to stay alive and unchanged
  // until the call returns. The record's parameters point to param in the same way.
  param.config_string = value.data();
  DBTUNE_KEYWORD_INFO rec{};
  vyr::core::wcopy(rec.keyword, DBTUNE_NAME_LEN, std::u16string(u"defaults"));
  rec.num_parameters = 1;
  rec.parameters = &param;
  DBTUNE_KEYWORD_INFO* records[] = {&rec};
  DBTUNE_ERROR_INFO error{};
  EXPECT_EQ(DB_dbtune_insert(&inst, records, 1, 1, &error), 0);
  EXPECT_EQ(script.counts().commits, 1);
  EXPECT_EQ(script.faults(), "");
}

// Names are checked against the parameter table on the client's side before a row is sent. The
// error record then tells the caller which keyword, parameter and value ended the call, and there
// is nothing to commit.
TEST_F(OraDbtuneTest, AnUnknownParameterEndsAnInsertBeforeAnyRow) {
  DBTUNE_PARAM_INFO param{};
  vyr::core::wcopy(param.parameter_name, DBTUNE_NAME_LEN, std::u16string(u"NOT_A_PARAMETER"));
  std::u16string value = u"1";
  param.config_string = value.data();
  DBTUNE_KEYWORD_INFO rec{};
  vyr::core::wcopy(rec.keyword, DBTUNE_NAME_LEN, std::u16string(u"MINE"));
  rec.num_parameters = 1;
  rec.parameters = &param;
  DBTUNE_KEYWORD_INFO* records[] = {&rec};
  DBTUNE_ERROR_INFO error{};
  EXPECT_EQ(DB_dbtune_insert(&inst, records, 1, 0, &error), QO_UNKNOWN_DBTUNE_PARAMETER);
  EXPECT_EQ(n8(error.keyword), "MINE");
  EXPECT_EQ(n8(error.parameter_name), "NOT_A_PARAMETER");
  EXPECT_EQ(n8(error.config_string), "1");
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.counts().commits, 0);
}

// What the package answers, as product codes: its own codes, a value too large, a
// connection gone at prepare time; a row that fails both blocks rolls back.
TEST_F(OraDbtuneTest, ThePackageAnswersAreMappedAndAFailedRowRollsBack) {
  // Codes of the package's own range lose their base of 20000: -20003 becomes -3 and leaves no
  // DBMS code. Other Oracle errors turn into a general product code, and the original one, such as
  // -1401, stays readable in dbms_code.
  struct Case {
    const char* what;
    const char* sql_code;  // what both blocks answer; null: the prepare fails
    int prepare_code;
    int rc;
    int dbms_code;
  } cases[] = {{"package code", "-20003", 0, -3, 0},
               {"value too large", "-1401", 0, QO_INTEGRITY_VIOLATION, -1401},
               {"other code", "-1", 0, QO_DB_IO_ERROR, -1},
               {"gone 3114", nullptr, 3114, QO_DB_CONNECTION_GONE, 0},
               {"gone 1092", nullptr, 1092, QO_DB_CONNECTION_GONE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what the case before left in the script and sets its counters back, so the counts
    // below are those of one case.
    script.discard();
    // The extended error outlives a call. Without the reset, the check of its code could pass on
    // the error of the case before.
    vyr_xerr_clear(&inst.common.xerr);
    script.expect(kInsertBlock);
    if (!c.sql_code) {
      // The mapping goes by the number: the case with 1092 carries the same message text and still
      // answers that the connection is gone. No update block is expected after it, because a
      // failed prepare ends the call.
      script.fail_prepare(c.prepare_code, "ORA-03114: not connected to ORACLE");
    } else {
      const std::vector<std::string> binds = {text_bind(":key", "MINE"), text_bind(":param_name", "UI_TEXT"),
                                              ":config_str 8/4=ab", ":sql_code 3/8=<null>",
                                              ":error_string 1/1024=<null>"};
      script.binds(binds);
      script.output(":sql_code", c.sql_code);
      script.output(":error_string", "ORA-20003: refused");
      // A refused insert is tried as an update of the same row with the same binds. Only when that
      // is refused too does the row count as failed.
      script.expect(kUpdateBlock);
      script.binds(binds);
      script.output(":sql_code", c.sql_code);
      script.output(":error_string", "ORA-20003: refused");
    }
    DBTUNE_PARAM_INFO param{};
    vyr::core::wcopy(param.parameter_name, DBTUNE_NAME_LEN, std::u16string(u"UI_TEXT"));
    std::u16string value = u"ab";
    param.config_string = value.data();
    DBTUNE_KEYWORD_INFO rec{};
    vyr::core::wcopy(rec.keyword, DBTUNE_NAME_LEN, std::u16string(u"MINE"));
    rec.num_parameters = 1;
    rec.parameters = &param;
    DBTUNE_KEYWORD_INFO* records[] = {&rec};
    DBTUNE_ERROR_INFO error{};
    EXPECT_EQ(DB_dbtune_insert(&inst, records, 1, 1, &error), c.rc);
    EXPECT_EQ(inst.common.xerr.code, c.rc);
    if (c.sql_code) {
      EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms_code);
      EXPECT_EQ(n8(error.parameter_name), "UI_TEXT");
      EXPECT_EQ(script.counts().rollbacks, 1);
      EXPECT_NE(log_text().find("Error insert/update following data into DBTUNE table"), std::string::npos);
      // The message keeps the name of the insert procedure even though the update was the last to
      // run. The 47 blanks are part of the stored text.
      EXPECT_EQ(n8(inst.common.xerr.message),
                "Error executing stored procedure" + std::string(47, ' ') + "VYR.dbtune_util.insert_dbtune");
      EXPECT_EQ(n8(inst.common.xerr.text), "ORA-20003: refused");
    }
    EXPECT_EQ(script.counts().commits, 0);
    EXPECT_EQ(script.faults(), "");
  }
}

// The keyword is required because a missing one must not become a delete over the whole table; a
// missing parameter name is allowed and covers all parameters of the keyword. The refusals come
// before any statement is sent.
TEST_F(OraDbtuneTest, ADeleteNeedsAKeywordPassesANullNameAndIsKept) {
  EXPECT_EQ(DB_dbtune_delete_data(&inst, u"", nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_dbtune_delete_data(&inst, nullptr, nullptr), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.counts().executes, 0);
  // A null name is bound as null, while a given one is upper-cased: UI_TEXT has seven characters
  // and shows as 14 bytes. Code 100 is PL/SQL's no data found and becomes QO_NO_ROWS_DELETED;
  // -20005 is a code of the package and becomes -5.
  struct Case {
    const VYRWCHAR* param;
    const char* param_bind;
    const char* sql_code;
    int rc;
  } cases[] = {{nullptr, ":param_name 1/1=<null>", "0", 0},
               {u"ui_text", ":param_name 1/14=UI_TEXT", "0", 0},
               {u"UI_TEXT", ":param_name 1/14=UI_TEXT", "100", QO_NO_ROWS_DELETED},
               {u"UI_TEXT", ":param_name 1/14=UI_TEXT", "-20005", -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_code);
    script.discard();
    script.expect(kDeleteBlock);
    script.binds({text_bind(":key", "MINE"), c.param_bind, ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
    script.output(":sql_code", c.sql_code);
    EXPECT_EQ(DB_dbtune_delete_data(&inst, u"mine", c.param), c.rc);
    // The delete commits its own work only when it succeeded, and only outside a user transaction,
    // as the last part of the test shows.
    EXPECT_EQ(script.counts().commits, c.rc == 0 ? 1 : 0);
    if (c.rc) {
      EXPECT_EQ(n8(inst.common.xerr.message), "Error executing stored procedure VYR.dbtune_util.delete_dbtune");
    }
    EXPECT_EQ(script.faults(), "");
  }
  // Inside the user's transaction the delete is the user's to keep or undo.
  script.discard();
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.expect(kDeleteBlock);
  script.binds({text_bind(":key", "MINE"), ":param_name 1/1=<null>", ":sql_code 3/8=<null>",
                ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  // Taken after the transaction was started, so that only a commit made by the delete itself would
  // change the count.
  const int before = script.counts().commits;
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  EXPECT_EQ(DB_dbtune_delete_data(&inst, u"mine", nullptr), 0);
  EXPECT_EQ(script.counts().commits, before);
  EXPECT_EQ(DB_trans_user_rollback(&inst), 0);
  EXPECT_EQ(script.faults(), "");
}

// The listing asks for the distinct keywords first and then for all rows in keyword order, so the
// rows of one keyword stand together. Keywords are compared without regard to case: the row of "a"
// joins the record of "A". A null value is listed as an empty text.
TEST_F(OraDbtuneTest, TheListingGroupsRowsByKeyword) {
  script.expect("SELECT UNIQUE keyword FROM VYR.dbtune");
  script.row({"A"});
  script.row({"B"});
  script.expect("SELECT keyword, parameter_name, config_string FROM VYR.dbtune order by keyword");
  script.row({"A", "UI_TEXT", "one"});
  script.row({"a", "COMMENT", nullptr});
  script.row({"B", "B_STORAGE", "PCTFREE 2"});
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_dbtune_get_list(&inst, nullptr, nullptr, &list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(n8(list[0]->keyword), "A");
  ASSERT_EQ(list[0]->num_parameters, 2);
  EXPECT_EQ(n8(list[0]->parameters[1].parameter_name), "COMMENT");
  EXPECT_EQ(n8(list[0]->parameters[1].config_string), "");
  EXPECT_EQ(n8(list[1]->parameters[0].config_string), "PCTFREE 2");
  // The list is freed with the count it came with, and both variables are then filled anew by the
  // next call.
  MUB_dbtunekeywordinfo_free_list(list, count);
  // One keyword and parameter, bound; an empty table lists nothing.
  script.expect(
      "SELECT keyword, parameter_name, config_string FROM   VYR.dbtune WHERE  keyword = :keyword  AND "
      "parameter_name = :parameter_name");
  // Both filters are upper-cased before they are bound. With a keyword given, the query for the
  // distinct keywords is skipped.
  script.binds({text_bind(":keyword", "A"), text_bind(":parameter_name", "UI_TEXT")});
  script.row({"A", "UI_TEXT", "one"});
  ASSERT_EQ(DB_dbtune_get_list(&inst, u"a", u"ui_text", &list, &count), 0);
  EXPECT_EQ(count, 1);
  MUB_dbtunekeywordinfo_free_list(list, count);
  script.expect("SELECT UNIQUE keyword FROM VYR.dbtune");
  // Described but without rows. The listing stops after this first query and still succeeds, with
  // a count of 0 and a null list that needs no freeing.
  script.column("KEYWORD", SQLT_CHR, 64);
  ASSERT_EQ(DB_dbtune_get_list(&inst, nullptr, nullptr, &list, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  VYRWCHAR** names = nullptr;
  script.expect("SELECT UNIQUE keyword FROM VYR.dbtune");
  script.row({"DEFAULTS"});
  ASSERT_EQ(DB_dbtune_get_keywords(&inst, &names, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(n8(names[0]), "DEFAULTS");
  MUB_dbtune_free_keyword_list(names, count);
  EXPECT_EQ(script.faults(), "");
}

// A connection that may not create binary-storage layers is not offered the keywords
// that name one; a keyword's own listing is not filtered.
TEST_F(OraDbtuneTest, AListingWithoutBinaryStorageLeavesOutItsKeywords) {
  // The query for the distinct keywords is not filtered and still gives two names, but the result
  // holds one record. The count therefore comes from the rows of the second query, not from the
  // first.
  inst.allow_binary_storage = 0;
  script.expect("SELECT UNIQUE keyword FROM VYR.dbtune");
  script.row({"DEFAULTS"});
  script.row({"VYRLOB"});
  script.expect(
      "SELECT keyword, parameter_name, config_string FROM VYR.dbtune  WHERE keyword NOT IN (select keyword from "
      "VYR.dbtune WHERE TO_CHAR(config_string) = 'VYRBINARY' OR TO_CHAR(config_string) = 'VYRLOB' OR "
      "TO_CHAR(config_string) = 'OGCWKB') order by keyword");
  script.row({"DEFAULTS", "UI_TEXT", "plain"});
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_dbtune_get_list(&inst, nullptr, nullptr, &list, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(n8(list[0]->keyword), "DEFAULTS");
  MUB_dbtunekeywordinfo_free_list(list, count);
  // With a keyword named, the condition on binary storage is absent, so the caller gets the record
  // of VYRLOB although it may not use it for new layers.
  script.expect("SELECT keyword, parameter_name, config_string FROM   VYR.dbtune WHERE  keyword = :keyword");
  script.binds({text_bind(":keyword", "VYRLOB")});
  script.row({"VYRLOB", "GEOMETRY_STORAGE", "VYRLOB"});
  ASSERT_EQ(DB_dbtune_get_list(&inst, u"vyrlob", nullptr, &list, &count), 0);
  EXPECT_EQ(count, 1);
  MUB_dbtunekeywordinfo_free_list(list, count);
  EXPECT_EQ(script.faults(), "");
}

// Each text is looked for in three places in turn: the keyword's own row, then the row of
// DEFAULTS, then the built-in default. STATES_INDEX, VERSIONS_TABLE and STATES_TABLE stand for one
// each.
TEST_F(OraDbtuneTest, SystemTableStorageComesFromTheKeywordOrItsDefaults) {
  script_table_present();
  script_read("DATA_DICTIONARY", {{"DATA_DICTIONARY", "STATES_INDEX", "INITRANS 9"},
                                  {"DATA_DICTIONARY", "B_STORAGE", "PCTFREE 3"},
                                  {"DEFAULTS", "VERSIONS_TABLE", "INITRANS 7"}});
  auto* config = new DB_SYSTAB_STORAGE_CONFIG;
  ASSERT_EQ(DB_read_system_tab_storage_config(&inst, u"DATA_DICTIONARY", config), 0);
  EXPECT_EQ(config->state, DB_SYSTAB_STORAGE_FILLED);
  EXPECT_EQ(n8(config->text[DB_SYSTAB_B_STORAGE]), "PCTFREE 3");
  EXPECT_EQ(n8(config->text[DB_SYSTAB_STATES_INDEX]), "INITRANS 9");
  EXPECT_EQ(n8(config->text[DB_SYSTAB_VERSIONS_TABLE]), "INITRANS 7");
  EXPECT_EQ(n8(config->text[DB_SYSTAB_STATES_TABLE]), "INITRANS 4 STORAGE (INITIAL 1M)");
  // The keyword without rows of its own leaves the record empty.
  script_table_present();
  script_read("MINE", {{"DEFAULTS", "B_STORAGE", "PCTFREE 3"}});
  // The same record is passed again while it still holds the texts of the first read, so the call
  // has to set its state back. It returns 0 here: a caller has to look at the state, not at the
  // return code, to learn that nothing was found.
  ASSERT_EQ(DB_read_system_tab_storage_config(&inst, u"MINE", config), 0);
  EXPECT_EQ(config->state, DB_SYSTAB_STORAGE_EMPTY);
  // No table and no installation folder.
  const char* home = std::getenv("DIZUVEV");
  // Copied before the variable is removed, since the pointer from getenv may not be used after the
  // environment changes.
  const std::string saved = home ? home : "";
  unsetenv("DIZUVEV");
  script.expect("SELECT config_string FROM VYR.dbtune");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_read_system_tab_storage_config(&inst, u"DATA_DICTIONARY", config), QO_TABLE_NOEXIST);
  EXPECT_EQ(config->state, DB_SYSTAB_STORAGE_EMPTY);
  EXPECT_EQ(config->text[0][0], 0);
  // Put back only if it was set before. Setting it to an empty text instead would leave later
  // tests with a variable that exists.
  if (home) setenv("DIZUVEV", saved.c_str(), 1);
  delete config;
  EXPECT_EQ(script.faults(), "");
}

// The member set tells a row with an empty value from no row at all; the name is empty in both
// cases. A caller that tested only the name would lose that difference.
TEST_F(OraDbtuneTest, TheCompressSegmentIsSetEvenWhenEmpty) {
  struct Case {
    const char* value;  // null: no row
    int set;
    const char* name;
  } cases[] = {{"RBS_BIG", 1, "RBS_BIG"}, {"", 1, ""}, {nullptr, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "no row");
    script.discard();
    script_table_present();
    script.expect(
        "SELECT keyword, parameter_name, config_string FROM   VYR.dbtune WHERE  keyword = :keyword  AND "
        "parameter_name = :parameter_name");
    script.binds({text_bind(":keyword", "DEFAULTS"), text_bind(":parameter_name", "COMPRESS_ROLLBACK_SEGMENT")});
    // The columns are described by hand because the case without a row has nothing else from which
    // the reader could learn the shape of the result.
    for (const char* col : {"KEYWORD", "PARAMETER_NAME"}) script.column(col, SQLT_CHR, 64);
    script.column("CONFIG_STRING", SQLT_CLOB, 4000);
    if (c.value) script.row({"DEFAULTS", "COMPRESS_ROLLBACK_SEGMENT", c.value});
    DB_COMPRESS_CONFIG config{};
    ASSERT_EQ(db_read_compress_config(&inst, &config), 0);
    EXPECT_EQ(config.set, c.set);
    EXPECT_EQ(n8(config.rollback_segment), c.name);
    EXPECT_EQ(script.faults(), "");
  }
  script.discard();
  // The table check comes first, and its error 942 is answered as QO_TABLE_NOEXIST without the
  // query for the parameter.
  script.expect("SELECT config_string FROM VYR.dbtune");
  script.fail(942, "ORA-00942: table or view does not exist");
  DB_COMPRESS_CONFIG config{};
  EXPECT_EQ(db_read_compress_config(&inst, &config), QO_TABLE_NOEXIST);
}

// A conversion of the strings' column interrupted between its drop and its rename leaves
// them only in the copy: the next check finishes the rename. Without the copy either,
// the missing column is the answer and nothing is renamed.
TEST_F(OraDbtuneTest, AnInterruptedConversionIsFinishedByTheNextCheck) {
  const char* rename = " ALTER TABLE VYR.dbtune RENAME COLUMN              config_string_tmp TO config_string";
  // Both runs begin with error 904 on the real column, which means that the table is there but the
  // column is not. Only then is the copy looked for.
  for (const bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "the copy is there" : "no copy");
    script.discard();
    script.expect("SELECT config_string FROM VYR.dbtune");
    script.fail(904, "ORA-00904: \"CONFIG_STRING\": invalid identifier");
    script.expect("SELECT config_string_tmp FROM VYR.dbtune");
    if (copy) {
      script.column("CONFIG_STRING_TMP", SQLT_CLOB, 4000);
      // Expected only where the copy exists. In the other run it is not scripted, so a rename sent
      // there would show up as a fault.
      script.expect(rename);
      EXPECT_EQ(db_dbtune_table_check(&inst), 0);
      EXPECT_NE(script.transactions().find("commit"), std::string::npos) << script.transactions();
    } else {
      script.fail(904, "ORA-00904: \"CONFIG_STRING_TMP\": invalid identifier");
      EXPECT_NE(db_dbtune_table_check(&inst), 0);
    }
    EXPECT_EQ(script.faults(), "");
  }
}

// The reader an instance hands the compress mode: the segment DBTUNE names, none when
// the parameter is missing, the read's failure as it came.
TEST_F(OraDbtuneTest, TheCompressModesReaderGivesTheSegmentDbtuneNames) {
  struct Case {
    const char* value;  // null: no row
    const char* segment;
  } cases[] = {{"RBS_BIG", "RBS_BIG"}, {nullptr, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "no row");
    script.discard();
    script_table_present();
    script.expect(
        "SELECT keyword, parameter_name, config_string FROM   VYR.dbtune WHERE  keyword = :keyword  AND "
        "parameter_name = :parameter_name");
    script.binds({text_bind(":keyword", "DEFAULTS"), text_bind(":parameter_name", "COMPRESS_ROLLBACK_SEGMENT")});
    for (const char* col : {"KEYWORD", "PARAMETER_NAME"}) script.column(col, SQLT_CHR, 64);
    script.column("CONFIG_STRING", SQLT_CLOB, 4000);
    if (c.value) script.row({"DEFAULTS", "COMPRESS_ROLLBACK_SEGMENT", c.value});
    // Filled beforehand so that the case without a row proves the text is emptied and not just
    // left alone.
    std::u16string segment = u"stale";
    ASSERT_EQ(db_compress_segment_of_dbtune(&inst, &segment), 0);
    EXPECT_EQ(std::string(segment.begin(), segment.end()), c.segment);
    EXPECT_EQ(script.faults(), "");
  }
  script.discard();
  script.expect("SELECT config_string FROM VYR.dbtune");
  script.fail(942, "ORA-00942: table or view does not exist");
  std::u16string segment;
  EXPECT_EQ(db_compress_segment_of_dbtune(&inst, &segment), QO_TABLE_NOEXIST);
}

// An installation folder with an etc folder of dbtune files, named by DIZUVEV for the
// test's length.
class OraDbtuneFileTest : public OraDbtuneTest {
 protected:
  // The variable is redirected only after its old value was copied, since setenv may make the
  // pointer from getenv invalid. The files cover one valid keyword, one with an unknown parameter,
  // and one whose parameter has no value and whose keyword has no END.
  void SetUp() override {
    OraDbtuneTest::SetUp();
    // The process id keeps test processes that run side by side out of each other's folder. A
    // folder left by an earlier process with the same id is removed before use.
    home = std::filesystem::path(::testing::TempDir()) / ("ora_dbtune_home_" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "etc");
    const char* old = std::getenv("DIZUVEV");
    had_home = old != nullptr;
    if (had_home) old_home = old;
    setenv("DIZUVEV", home.c_str(), 1);
    write("good.vyr", "##MINE\nUI_TEXT \"mine\"\nEND\n");
    write("unknown.vyr", "##MINE\nNOT_A_PARAMETER \"1\"\nEND\n");
    write("broken.vyr", "##MINE\nUI_TEXT\n");
    // The file outside is well formed, so when link.vyr is refused it is because of the link and
    // not because of its contents.
    std::ofstream(home / "outside.vyr") << "##MINE\nUI_TEXT \"x\"\nEND\n";
    std::filesystem::create_symlink(home / "outside.vyr", home / "etc" / "link.vyr");
  }
  // The variable is restored before the folder it names is removed, and the base, which owns the
  // instance, is taken down last.
  void TearDown() override {
    if (had_home) setenv("DIZUVEV", old_home.c_str(), 1);
    else unsetenv("DIZUVEV");
    std::filesystem::remove_all(home);
    OraDbtuneTest::TearDown();
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before the next line runs.
  void write(const char* name, const char* text) { std::ofstream(home / "etc" / name) << text; }
  // The insert and update blocks of `keywords` keywords written one after the other,
  // every row going in through the insert; the rows' binds are the writer's and not
  // checked here (the case drops them).
  void script_keyword_writes(int keywords) {
    // Both blocks are made ready anew for each keyword, while a keyword may have many rows. The
    // single output of 0 serves all runs of its insert block, and the update gets none because it
    // does not run.
    for (int i = 0; i < keywords; ++i) {
      script.expect(kInsertBlock);
      script.output(":sql_code", "0");
      script.expect(kUpdateBlock);
    }
  }
  // The keyword rows written, read from the executions' binds: `rows` rows, no keyword and
  // parameter twice, the built-in defaults' binary storage among them. Their binds are the
  // faults the script's writes leave (it names none a row); those alone are dropped.
  void discard_keyword_writes(size_t rows) {
    std::set<std::string> pairs;
    size_t written = 0;
    std::stringstream log(script.params_log());
    for (std::string line; std::getline(log, line);) {
      // An execution of a keyword row is logged as a line that starts with its :key bind; lines of
      // other statements are passed over.
      if (line.rfind(":key ", 0) != 0) continue;
      ++written;
      // Cut before the value, the line keeps only keyword and parameter, for example ":key
      // 1/16=DEFAULTS; :param_name 1/32=ATTRIBUTE_BINARY". Two rows that differ only in their
      // value thus count as the same pair, and the set would end up smaller than rows.
      pairs.insert(line.substr(0, line.find("; :config_str")));
    }
    EXPECT_EQ(written, rows);
    EXPECT_EQ(pairs.size(), rows);
    EXPECT_NE(script.params_log().find(":key 1/16=DEFAULTS; :param_name 1/32=ATTRIBUTE_BINARY; :config_str 8/8=BLOB;"),
              std::string::npos);
    script.discard({std::string("binds of \"") + kInsertBlock + "\" not named in the script: :key "});
  }
  std::filesystem::path home;
  // Kept apart from the text, because a variable that was set to an empty value has to be restored
  // and one that was not set has to be removed.
  bool had_home = false;
  std::string old_home;
};

TEST_F(OraDbtuneFileTest, AnImportThatCannotBeReadOrCheckedLeavesTheTableAsItWas) {
  // Only a bare name of a regular file in the etc folder is accepted; separators of both kinds, an
  // empty or null name and a link are refused. The file is read and its parameters are checked
  // before the table is touched, so not even the check for the table is sent.
  struct Case {
    const VYRWCHAR* file;
    int rc;
  } cases[] = {{u"../etc/good.vyr", QO_INVALID_PARAM_VALUE}, {u"etc/good.vyr", QO_INVALID_PARAM_VALUE},
               {u"..\\good.vyr", QO_INVALID_PARAM_VALUE},    {u"", QO_INVALID_PARAM_VALUE},
               {nullptr, QO_INVALID_PARAM_VALUE},           {u"link.vyr", QO_INVALID_PARAM_VALUE},
               {u"absent.vyr", QO_FILE_OPEN_FAILED},        {u"broken.vyr", QO_INVALID_PARAM_VALUE},
               {u"unknown.vyr", QO_UNKNOWN_DBTUNE_PARAMETER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? n8(c.file) : "null");
    script.discard();
    EXPECT_EQ(DB_instance_import_dbtune(&inst, c.file, 0), c.rc);
    EXPECT_EQ(script.counts().executes, 0);
    EXPECT_EQ(script.statements(), "");
  }
  // Without the installation folder there is no place to look for the file, and this has its own
  // code. TearDown puts the variable right again.
  unsetenv("DIZUVEV");
  EXPECT_EQ(DB_instance_import_dbtune(&inst, u"good.vyr", 0), QO_NO_HOME);
  EXPECT_EQ(script.statements(), "");
}

// The old rows go with a DELETE in the transaction that writes the new ones: no
// TRUNCATE, one commit at the end, a rollback when a row fails.
TEST_F(OraDbtuneFileTest, AnImportReplacesTheRowsInOneTransaction) {
  script_table_present();
  script.expect("DELETE FROM VYR.dbtune");
  script.expect(kInsertBlock);
  script.binds({text_bind(":key", "MINE"), text_bind(":param_name", "UI_TEXT"), ":config_str 8/8=mine",
                ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  // Both blocks refuse the only row of the file, so the import ends with -13. The delete has
  // already run by then, and it is the rollback that keeps the old rows.
  script.output(":sql_code", "-20013");
  script.expect(kUpdateBlock);
  script.binds({text_bind(":key", "MINE"), text_bind(":param_name", "UI_TEXT"), ":config_str 8/8=mine",
                ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "-20013");
  EXPECT_EQ(DB_instance_import_dbtune(&inst, u"good.vyr", 0), -13);
  EXPECT_EQ(script.counts().commits, 0);
  EXPECT_GE(script.counts().rollbacks, 1);
  EXPECT_EQ(script.faults(), "");
  // A readable file: the delete, then the file's keyword and the fifteen the table must
  // hold, committed once.
  script.discard();
  script_table_present();
  script.expect("DELETE FROM VYR.dbtune");
  script_keyword_writes(16);
  const int before = script.counts().commits;
  EXPECT_EQ(DB_instance_import_dbtune(&inst, u"good.vyr", 0), 0);
  // One DELETE, one row from the file and 211 rows of the fifteen built-in keywords, 213 in all.
  // The SELECT that checks the table is not among the counted executions.
  EXPECT_EQ(script.counts().executes, 1 + 1 + 211);
  const std::string sent = script.statements();
  EXPECT_EQ(sent.find("TRUNCATE"), std::string::npos);
  EXPECT_EQ(sent.find("truncate"), std::string::npos);
  // A missing DELETE would make find return npos, the largest value, and fail this check too, so
  // it covers both presence and order.
  EXPECT_LT(sent.find("DELETE FROM VYR.dbtune"), sent.find("insert_dbtune"));
  EXPECT_EQ(script.counts().commits - before, 1);
  discard_keyword_writes(212);
}

// A dropped table is made again (with the system tables' storage, here none read) and
// loaded: nothing to delete, the rows committed once.
TEST_F(OraDbtuneFileTest, AnImportIntoADroppedTableMakesItAgain) {
  for (int i = 0; i < 2; ++i) {  // the import's check, then the storage reader's
    script.expect("SELECT config_string FROM VYR.dbtune");
    script.fail(942, "ORA-00942: table or view does not exist");
  }
  // The expected CREATE is produced by the function that makes the product's statement, from an
  // empty storage record. It matches because the storage reader fails as well and leaves its
  // record empty.
  const DB_SYSTAB_STORAGE_CONFIG none{};
  const std::string create = n8(db_catalogue_table_ddl(&inst, kCatDbtune, &none).c_str());
  script.expect(create.c_str());
  script.expect("GRANT SELECT ON VYR.dbtune TO PUBLIC");
  script_keyword_writes(16);
  EXPECT_EQ(DB_instance_import_dbtune(&inst, u"good.vyr", 0), 0);
  const std::string sent = script.statements();
  EXPECT_EQ(sent.find("DELETE"), std::string::npos);
  EXPECT_LT(sent.find("CREATE TABLE"), sent.find("insert_dbtune"));
  // The failed storage read is logged but does not stop the import; the table is made without
  // those texts.
  EXPECT_NE(log_text().find("DB_read_system_tab_storage_config ERROR"), std::string::npos);
  EXPECT_EQ(script.counts().rollbacks, 0);
  // A table that cannot be made ends the import before any row.
  discard_keyword_writes(212);
  for (int i = 0; i < 2; ++i) {
    script.expect("SELECT config_string FROM VYR.dbtune");
    script.fail(942, "ORA-00942: table or view does not exist");
  }
  script.expect(create.c_str());
  // Error 1031 comes back as QO_NO_PERMISSIONS. The grant and the rows are not scripted after it,
  // so sending one of them would be a fault.
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_instance_import_dbtune(&inst, u"good.vyr", 0), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.statements().find("insert_dbtune"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  script.discard();
}

// A name that is not allowed is still an error, but a file that cannot be opened is not: the load
// logs it and goes on with the built-in keywords alone. That is 211 rows in one commit, added
// without deleting what the table holds.
TEST_F(OraDbtuneFileTest, ALoadOfAnUnreadableFileWritesTheBuiltInKeywords) {
  EXPECT_EQ(DB_instance_load_dbtune_table(&inst, u"../good.vyr", 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.statements(), "");
  // The fifteen keywords with every parameter their templates name, without warnings.
  script_keyword_writes(15);
  EXPECT_EQ(DB_instance_load_dbtune_table(&inst, u"absent.vyr", 0), 0);
  EXPECT_EQ(script.counts().executes, 211);
  EXPECT_EQ(log_text().find("not found in keyword"), std::string::npos);
  EXPECT_NE(log_text().find("Unable to read dbtune data file"), std::string::npos);
  const std::string sent = script.statements();
  EXPECT_NE(sent.find("insert_dbtune"), std::string::npos);
  EXPECT_EQ(sent.find("DELETE"), std::string::npos);
  EXPECT_EQ(script.counts().commits, 1);
  discard_keyword_writes(211);
}

// The name follows the same rule as for an import, and a refused one sends no statement. The file
// is checked by reading it back with the reader for dbtune files, so the test does not depend on
// its layout.
TEST_F(OraDbtuneFileTest, AnExportWritesTheRowsToABareNameInEtc) {
  EXPECT_EQ(DB_instance_export_dbtune(&inst, u"../out.vyr"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_instance_export_dbtune(&inst, u"sub/out.vyr"), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.statements(), "");
  // An empty table writes nothing.
  script.expect("SELECT UNIQUE keyword FROM VYR.dbtune");
  script.column("KEYWORD", SQLT_CHR, 64);
  EXPECT_EQ(DB_instance_export_dbtune(&inst, u"out.vyr"), 0);
  // The call succeeds although no file appears, so a caller cannot take a return code of 0 as
  // proof that the file exists.
  EXPECT_FALSE(std::filesystem::exists(home / "etc" / "out.vyr"));
  script.expect("SELECT UNIQUE keyword FROM VYR.dbtune");
  script.row({"MINE"});
  script.expect("SELECT keyword, parameter_name, config_string FROM VYR.dbtune order by keyword");
  script.row({"MINE", "UI_TEXT", "mine"});
  EXPECT_EQ(DB_instance_export_dbtune(&inst, u"out.vyr"), 0);
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(MUB_dbtuneinfo_read_file(&list, &count, w((home / "etc" / "out.vyr").c_str()).c_str(), 0), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(n8(list[0]->parameters[0].config_string), "mine");
  MUB_dbtunekeywordinfo_free_list(list, count);
  // The file holds every keyword, also those the connection may not use: its import
  // replaces the table.
  inst.allow_binary_storage = 0;
  script.expect("SELECT UNIQUE keyword FROM VYR.dbtune");
  script.row({"VYRLOB"});
  // This is the query without the condition on binary storage, unlike the one DB_dbtune_get_list
  // sends for the same connection. A filtered export would lose those keywords for good once it
  // was imported again.
  script.expect("SELECT keyword, parameter_name, config_string FROM VYR.dbtune order by keyword");
  script.row({"VYRLOB", "GEOMETRY_STORAGE", "VYRLOB"});
  EXPECT_EQ(DB_instance_export_dbtune(&inst, u"out.vyr"), 0);
  ASSERT_EQ(MUB_dbtuneinfo_read_file(&list, &count, w((home / "etc" / "out.vyr").c_str()).c_str(), 0), 0);
  // The second export goes to the same name. One keyword, and not MINE beside it, shows that the
  // file was written anew and not added to.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(n8(list[0]->keyword), "VYRLOB");
  MUB_dbtunekeywordinfo_free_list(list, count);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
