// System-table helpers that need no server: lineage rows of a state tree, the storage
// clause grammar, DBTUNE parameter rules, the data-source file, server defaults and the
// function-group order.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/pg_dbtune.h"
#include "vyr/errors.h"
#include "instance/pg_install.h"
#include "catalog/pg_function_install.h"
#include "catalog/pg_instance_query.h"
#include "instance/pg_server_config.h"
#include "catalog/pg_systab_util.h"
#include "instance/pg_systables.h"
#include "connection/pg_text.h"

using namespace vyr::pg;
using Pairs = std::vector<std::pair<int64_t, int64_t>>;

TEST(LineagePairs, EveryLeafWithItsAncestorsNewestFirst) {
  struct Case {
    const char* what;
    // Each pair in the tree is a state and its parent, with the root as its own parent and parents
    // listed ahead of their children. In the expected list each pair is a leaf and one state on
    // its path to the root, starting with the leaf itself.
    Pairs tree;
    Pairs expected;
  } cases[] = {
      {"root alone", {{0, 0}}, {{0, 0}}},
      {"chain 0-1-2", {{0, 0}, {1, 0}, {2, 1}}, {{2, 2}, {2, 1}, {2, 0}, {0, 0}}},
      {"second branch from 0", {{0, 0}, {1, 0}, {2, 1}, {3, 0}}, {{3, 3}, {3, 0}, {2, 2}, {2, 1}, {2, 0}, {0, 0}}},
      {"two leaves on one parent", {{0, 0}, {4, 0}, {5, 4}, {6, 4}}, {{6, 6}, {6, 4}, {6, 0}, {5, 5}, {5, 4}, {5, 0}, {0, 0}}},
  };
  // In the chain 0-1-2 only state 2 is a leaf, so it yields 2-2, 2-1, 2-0, and the inner state 1
  // gets no rows of its own. The root keeps its 0-0 row at the end even when it has children.
  for (const Case& c : cases) {
    Pairs got;
    int64_t orphan = -1;
    ASSERT_EQ(db_lineage_pairs(c.tree, &got, &orphan), 0) << c.what;
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(LineagePairs, StateWithoutEarlierParentIsRefused) {
  Pairs got;
  int64_t orphan = 0;
  EXPECT_EQ(db_lineage_pairs({{0, 0}, {1, 0}, {2, 7}}, &got, &orphan), -1);
  // The orphan is the state that could not be placed (2), not the parent it asked for (7).
  EXPECT_EQ(orphan, 2);
}

TEST(StorageClause, OnlyStorageFormsPass) {
  // The accepted shape is an optional WITH list in closed parentheses, then an optional TABLESPACE
  // with one plain name, which USING INDEX may precede. Keywords match in either case and an empty
  // clause passes. Quotes, comments, semicolons, dotted names and a second TABLESPACE are refused.
  struct Case {
    const char* clause;
    bool safe;
  } cases[] = {
      {"", true},
      {"WITH (FILLFACTOR = 75)", true},
      {"with (fillfactor=90, autovacuum_enabled = false) TABLESPACE fast", true},
      {"TABLESPACE ts1", true},
      {"USING INDEX TABLESPACE idx_space", true},
      {"WITH (FILLFACTOR = 75) USING INDEX TABLESPACE idx", true},
      {"TABLESPACE x; DROP TABLE vyr.vyr_layers", false},
      {"WITH (FILLFACTOR = 75) -- rest", false},
      {"/* note */ TABLESPACE t", false},
      {"TABLESPACE 'x'", false},
      {"TABLESPACE \"X\"", false},
      {"WITH (FILLFACTOR = 75", false},
      {"WITH FILLFACTOR = 75", false},
      {"PARTITION BY RANGE (a)", false},
      {"TABLESPACE a.b", false},
      {"TABLESPACE t TABLESPACE u", false},
      {"USING INDEX ts", false},
  };
  for (const Case& c : cases) EXPECT_EQ(db_storage_clause_is_safe(c.clause), c.safe) << c.clause;
}

TEST(StorageClause, UsedFromLevelHundredAndRefusedWhenUnsafe) {
  // The zeroed block leaves every text that is not written below empty.
  auto* st = static_cast<DB_SYSTAB_STORAGE_CONFIG*>(std::calloc(1, sizeof(DB_SYSTAB_STORAGE_CONFIG)));
  wcopy_utf8(st->text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, "  TABLESPACE pg_default  ");
  wcopy_utf8(st->text[DB_SYSTAB_B_INDEX_USER], DB_SYSTAB_STORAGE_TEXT_LEN, "TABLESPACE x; DROP TABLE t");
  // A non-empty start value shows that the call clears the output even when it returns 0 without
  // reading a clause.
  std::string out = "stale";
  st->state = 99;
  EXPECT_EQ(db_storage_clause(st, DB_SYSTAB_B_STORAGE, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(db_storage_clause(st, DB_SYSTAB_B_INDEX_USER, &out), 0) << "below level 100 nothing is read";
  st->state = DB_SYSTAB_STORAGE_FILLED;
  EXPECT_EQ(db_storage_clause(st, DB_SYSTAB_B_STORAGE, &out), 0);
  // The blanks around the stored text are trimmed.
  EXPECT_EQ(out, "TABLESPACE pg_default");
  // The same text returned 0 at state 99, because the check runs only when the clause is read. The
  // output still holds the previous clause here, so the empty result afterwards proves that a
  // refusal leaves nothing a caller could reuse.
  EXPECT_EQ(db_storage_clause(st, DB_SYSTAB_B_INDEX_USER, &out), -66);
  EXPECT_EQ(out, "");
  EXPECT_EQ(db_storage_clause(nullptr, DB_SYSTAB_B_STORAGE, &out), 0);
  std::free(st);
}

TEST(DbtuneParams, StorageTextsAreCheckedOthersAreNot) {
  struct Case {
    const char* name;
    bool storage;
  } cases[] = {{"B_STORAGE", true},        {"B_INDEX_USER", true},      {"STATES_TABLE", true},
               {"XML_INDEX_TAGS_INDEX", true}, {"GEOMETRY_STORAGE", false}, {"XML_COLUMN_STORAGE", false},
               {"SESSION_TEMP_TABLE", false}, {"COMMENT", false},         {"NO_SUCH_PARAMETER", false}};
  // A name ending in STORAGE is not enough: GEOMETRY_STORAGE and XML_COLUMN_STORAGE are not
  // checked as storage texts. An unknown name gives false rather than an error.
  for (const Case& c : cases) EXPECT_EQ(db_dbtune_is_storage_param(c.name), c.storage) << c.name;
  for (const char* bad : {"TABLESPACE t; DROP TABLE x", "WITH (FILLFACTOR = 75) --", "/* */"})
    EXPECT_TRUE(db_dbtune_storage_text_refused(bad)) << bad;
  // A single hyphen inside a name passes; the refused text above has two in a row, which start an
  // SQL comment.
  EXPECT_FALSE(db_dbtune_storage_text_refused("WITH (FILLFACTOR = 75) TABLESPACE t-1x"));
  // The table of parameters is complete and indexed by id.
  for (int id = 0; id < PG_DBTUNE_PARAMS; ++id) ASSERT_EQ(db_dbtune_param(id)->id, id);
  // The first id past the end gives null, so callers looping over ids must stay below
  // PG_DBTUNE_PARAMS.
  EXPECT_EQ(db_dbtune_param(PG_DBTUNE_PARAMS), nullptr);
  EXPECT_STREQ(db_dbtune_param_by_name("xml_column_storage")->fallback, "DB_XML");
}

// A prepared keyword finds every known parameter by name in any case, and nothing else;
// stored rows land as own value or default, numbers read from their first digit or '-'.
TEST(DbtuneKeyword, EntriesFoundByNameAndRowsStored) {
  DB_DBTUNE_KEYWORD k{};
  ASSERT_EQ(db_dbtune_keyword_reset(&k), 0);
  for (int32_t id = 0; id < PG_DBTUNE_PARAMS; ++id) {
    std::string name = db_dbtune_param(id)->name;
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::u16string w = from_utf8(name);
    DbtuneEntry* e = nullptr;
    ASSERT_EQ(db_dbtune_find_param(&k, w.c_str(), &e), 0) << name;
    EXPECT_EQ(e->id, id) << name;
    // Entries need not lie in id order, so code that has an id must go through index instead of
    // using the id as a position in entries.
    EXPECT_EQ(&k.entries[k.index[id]], e) << "the id index points at the same entry";
  }
  // Starting from a valid entry shows that a failed lookup resets the pointer to null.
  DbtuneEntry* none = &k.entries[0];
  // B_STORAGEX and B_STORAG are one letter longer and shorter than a real name, so a comparison
  // that accepts prefixes would fail here.
  for (const char16_t* unknown : {u"", u"A", u"ZZZ", u"B_STORAGEX", u"B_STORAG"})
    EXPECT_EQ(db_dbtune_find_param(&k, unknown, &none), QO_UNKNOWN_DBTUNE_PARAMETER);
  EXPECT_EQ(none, nullptr);

  EXPECT_EQ(db_dbtune_store_param(&k, false, u"no_such_param", u"x"), QO_UNKNOWN_DBTUNE_PARAMETER);
  ASSERT_EQ(db_dbtune_store_param(&k, false, u"b_storage", u"TABLESPACE gis_data"), 0);
  ASSERT_EQ(db_dbtune_store_param(&k, true, u"A_STORAGE", u"TABLESPACE vyr_adds"), 0);
  // One row was stored with the flag false and the other with it true, yet the same getter returns
  // both.
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(&k, 0)), u"TABLESPACE gis_data");
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(&k, 7)), u"TABLESPACE vyr_adds");
  struct Case {
    const char16_t* text;
    double want;
  } numbers[] = {{u"7", 7.0}, {u"x-3.5", -3.5}, {u"none", -3.5}};  // no digit: nothing stored
  // The order of the cases matters: "x-3.5" skips the x and stores -3.5, then "none" returns 0 as
  // well but leaves that -3.5 in place.
  for (const Case& c : numbers) {
    ASSERT_EQ(db_dbtune_store_param(&k, false, u"SESSION_TEMP_TABLE", c.text), 0);
    EXPECT_EQ(db_dbtune_param_get_double(&k, 26), c.want);
  }
  db_dbtune_keyword_free(&k);
}

TEST(DatasourceFile, ReadsQuotedValuesWithoutBlanksAndSkipsComments) {
  // mkstemp writes the final name over the X characters, so this must be a writable array, not a
  // pointer to a literal.
  char path[] = "/tmp/vyrds_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char* text =
      "-- server = \"commented\"\n"
      "other = 1\n"
      "server = \"db host 1\" -- trailing note\n"
      "server = second\n";
  ASSERT_EQ(write(fd, text, std::strlen(text)), ssize_t(std::strlen(text)));
  close(fd);
  VYRWCHAR value[64] = {u'x'};
  EXPECT_EQ(db_read_datasource_file(nullptr, path, "server", value, 64), 0);
  // The first uncommented match wins: "db host 1" loses its quotes and inner blanks, the trailing
  // note is dropped, and the later "second" does not replace it.
  EXPECT_EQ(std::u16string(value), u"dbhost1");
  // A missing key is not an error. It returns 0 and empties the buffer, which still held dbhost1,
  // so callers must look at the value; only the missing file below gives a negative code.
  EXPECT_EQ(db_read_datasource_file(nullptr, path, "absent", value, 64), 0);
  EXPECT_EQ(value[0], 0);
  std::remove(path);
  EXPECT_EQ(db_read_datasource_file(nullptr, path, "server", value, 64), -280);
}

TEST(ServerConfigDefaults, BuiltInValues) {
  setenv("VYRTMP", "/var/tmp", 1);
  DB_SERVER_CONFIG cfg;
  // With every byte preset to 0x5a, a field the function forgets to set shows up as garbage
  // instead of passing as zero, which matters for the check on logs.
  std::memset(&cfg, 0x5a, sizeof cfg);
  db_server_config_defaults(&cfg);
  unsetenv("VYRTMP");
  EXPECT_EQ(cfg.connections, 999999);
  EXPECT_EQ(cfg.minbufobjects, 512);
  EXPECT_EQ(cfg.maxblobsize, -1);
  EXPECT_EQ(cfg.streampoolsize, 3);
  EXPECT_EQ(cfg.defaultprecision, 64);
  EXPECT_EQ(cfg.statecaching, 1);
  EXPECT_EQ(cfg.smallidblock, 16);
  EXPECT_EQ(cfg.errlogmode, 7);
  EXPECT_EQ(cfg.procstats, -1);
  EXPECT_EQ(cfg.maxgridsperfeat, 8000);
  EXPECT_EQ(cfg.accept_timeout, 10);
  EXPECT_EQ(cfg.logs[0], 0);
  // The directory comes from VYRTMP, which must therefore be set before the defaults are filled
  // in.
  EXPECT_EQ(std::u16string(cfg.temp), u"/var/tmp");
}

TEST(FunctionGroups, ReleaseGroupComesLastAndIsTheOnlyOneBuiltHere) {
  size_t n = 0;
  const PgFunctionGroup* groups = db_function_groups(&n);
  // This has to be fatal: with n at 0, n - 1 would wrap around and index far outside the array.
  ASSERT_EQ(n, 28u);
  EXPECT_STREQ(groups[n - 1].name, "release");
  EXPECT_NE(groups[n - 1].install, nullptr);
  EXPECT_STREQ(groups[0].name, "layers");
  const char* body = db_sql_resource("release");
  ASSERT_NE(body, nullptr);
  // The body is a template whose placeholder is still unfilled when it is fetched.
  EXPECT_NE(std::strstr(body, "{{RELEASE}}"), nullptr);
  EXPECT_EQ(db_sql_resource("no_such_body"), nullptr);
  // A missing generator stops the run before anything is sent.
  PgFunctionGroup missing[] = {{"layers", nullptr}};
  // The null instance works only because the missing generator is detected before the instance is
  // needed.
  EXPECT_EQ(db_install_function_groups(nullptr, missing, 1), -1008);
}
