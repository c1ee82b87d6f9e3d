// Describe cache over a scripted back-end: hits, growth, invalidation with its messages,
// the description routes (column definitions, DBMS) and the statistics at close.
#include "fake_services.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "vyr/column_def.h"
#include "vyr/core/errlog.h"

namespace {

using fake::FakeConnection;
using vyr::common::DescColumn;

// Makes a column definition as the server would give it. The bind type is 100 plus the type, so a
// test can tell a binding taken from the definition from one the DBMS supplied. Owner and table
// are EDITOR and PARCELS even for columns filed under another table.
DescColumn col(const char* name, int32_t type, int32_t flags = 0) {
  DescColumn d;
  d.name = fake::widen(name);
  d.type = type;
  d.size = 10;
  d.owner = u"EDITOR";
  d.table = u"PARCELS";
  d.flags = flags;
  d.bind_type = 100 + type;
  return d;
}

// Sets up a cache with two known tables, one with a row id, a shape and an XML column and one with
// none of these. Requests for their plain columns can be answered from the definitions; other
// items have to go to the scripted DBMS.
struct DescCache : ::testing::Test {
  FakeConnection conn{11};
  DESC_CACHE* cache = &conn.instance.common.desc_cache;
  void SetUp() override {
    // The instance and the user are filled in before the cache is initialised; the user is the
    // EDITOR that qualifies table names in the SQL checked below.
    cache->instance = &conn.instance;
    cache->user = u"EDITOR";
    ASSERT_EQ(0, db_desc_cache_init(cache));
    conn.backend.table_defs["PARCELS"] = {col("OBJECTID", DB_CT_INTEGER, DESC_COLUMN_ROWID),
                                          col("NAME", DB_CT_STRING), col("SHAPE", DB_CT_SHAPE),
                                          col("DOC", DB_CT_XML)};
    conn.backend.table_defs["ROADS"] = {col("RID", DB_CT_INTEGER), col("LANES", DB_CT_SMALLINT)};
  }
  void TearDown() override { db_desc_cache_free(cache, nullptr); }

  // Builds a query from plain lists and asks the cache for its entry. regs runs parallel to
  // tables, the registration id of tables[i] being regs[i]. The query only borrows the vectors'
  // storage, which ends with this call, so it must not be kept.
  int get(std::vector<const VYRWCHAR*> columns, std::vector<const VYRWCHAR*> tables, std::vector<int32_t> regs,
          DESC_CACHE_ENTRY** out, int32_t options = 0, const VYRWCHAR* where = nullptr) {
    DESC_QUERY q{};
    q.column_count = static_cast<int32_t>(columns.size());
    q.columns = columns.data();
    q.table_count = static_cast<int32_t>(tables.size());
    q.tables = tables.data();
    q.where = where;
    return db_desc_cache_get(cache, regs.data(), &q, options, out);
  }
};

TEST_F(DescCache, RepeatedSelectListIsAHitOnTheSameEntry) {
  DESC_CACHE_ENTRY *a = nullptr, *b = nullptr;
  ASSERT_EQ(0, get({u"NAME", u"SHAPE"}, {u"PARCELS"}, {5}, &a));
  // hit is 0 on an entry that was just described and 1 once it has been reused.
  EXPECT_EQ(0, a->hit);
  ASSERT_EQ(0, get({u"NAME", u"SHAPE"}, {u"PARCELS"}, {5}, &b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(1, b->hit);
  // Two requests cost one read of the column definitions, and the empty SQL list shows that plain
  // columns of one table need no describe by the DBMS.
  EXPECT_EQ(1, conn.backend.column_defs_calls);
  EXPECT_TRUE(conn.backend.described_sql.empty());
  // The position is that in the select list, counted from 0: SHAPE is second here, though third in
  // the table.
  EXPECT_EQ(1, a->shape_column);
  EXPECT_EQ(DB_CT_STRING, a->columns[0].type);
  EXPECT_EQ(u"NAME", std::u16string(a->columns[0].name));
  EXPECT_EQ(100 + DB_CT_SHAPE, a->bind_types[1]);
  // A different list of the same table is a second entry of the slot.
  DESC_CACHE_ENTRY* c = nullptr;
  ASSERT_EQ(0, get({u"NAME"}, {u"PARCELS"}, {5}, &c));
  EXPECT_NE(a, c);
  // Entries of one table hang on a chain through next, and the new one is added behind the older.
  EXPECT_EQ(a->next, c);
  // The figures a session trace reports: two lists of one table, one of them hit once.
  DESC_CACHE_FIGURES f;
  db_desc_cache_figures(cache, &f);
  EXPECT_EQ(2, f.statements);
  EXPECT_EQ(1, f.hits);
  EXPECT_EQ(1, f.tables);
  EXPECT_EQ(0, f.dbms_describes);
  // The columns figure adds up what was described for each cached select list, so NAME counts once
  // for either list.
  EXPECT_EQ(a->described_count + c->described_count, f.columns);
}

TEST_F(DescCache, StarUsesDefinitionOrderAndNotesSpecialColumns) {
  DESC_CACHE_ENTRY* e = nullptr;
  // One "*" expands to the four defined columns, so positions in the entry are those of the
  // definition: OBJECTID at 0 and DOC at 3.
  ASSERT_EQ(0, get({u"*"}, {u"PARCELS"}, {5}, &e));
  EXPECT_TRUE(e->flags & DESC_STAR);
  ASSERT_EQ(4, e->columns_described);
  EXPECT_EQ(u"OBJECTID", std::u16string(e->columns[0].name));
  EXPECT_EQ(u"DOC", std::u16string(e->columns[3].name));
  // Found through the DESC_COLUMN_ROWID flag of the definition; the full name below is put
  // together from owner, table and column.
  EXPECT_EQ(0, e->rowid_column);
  EXPECT_EQ(u"EDITOR.PARCELS.OBJECTID", std::u16string(e->rowid_name));
  EXPECT_TRUE(e->flags & DESC_ROWID_NOTED);
  ASSERT_EQ(1, e->xml_count);
  EXPECT_EQ(3, e->xml_columns[0]);
}

TEST_F(DescCache, OptionsAndWhereClauseDecideReuse) {
  DESC_CACHE_ENTRY *plain = nullptr, *with_state = nullptr, *prop = nullptr;
  ASSERT_EQ(0, get({u"NAME", u"SHAPE"}, {u"PARCELS"}, {5}, &plain));
  // The list, the table and the registration are unchanged; the state id option alone must keep
  // this request from getting the plain entry.
  ASSERT_EQ(0, get({u"NAME", u"SHAPE"}, {u"PARCELS"}, {5}, &with_state, DESC_OPTION_STATE_ID));
  EXPECT_NE(plain, with_state);
  EXPECT_TRUE(with_state->flags & DESC_STATE_ID);
  ASSERT_EQ(0, get({u"NAME", u"SHAPE"}, {u"PARCELS"}, {5}, &prop, 0, u"SHAPE.AREA > 10"));
  EXPECT_NE(plain, prop);
  EXPECT_TRUE(prop->flags & DESC_SHAPE_PROPERTY_WHERE);
  // Names must match in length as well as by the DBMS's comparison.
  DESC_CACHE_ENTRY* other = nullptr;
  // Only the registration id differs from the first request, 6 in place of 5, and that is enough
  // for a separate entry.
  ASSERT_EQ(0, get({u"NAME", u"SHAPE"}, {u"PARCELS"}, {6}, &other));
  EXPECT_NE(plain, other);
}

// The mark is the table's: a WHERE text reading the shape's property marks a select list
// without the shape too, so a back-end that compares the mark with the table's shape
// column finds the entry again.
TEST_F(DescCache, TheShapePropertyMarkFollowsTheTablesShapeColumn) {
  DESC_CACHE_ENTRY *marked = nullptr, *again = nullptr, *plain = nullptr;
  ASSERT_EQ(0, get({u"NAME"}, {u"PARCELS"}, {5}, &marked, 0, u"SHAPE.AREA > 10"));
  // -1 says that the select list has no shape column, while the mark on the next line still
  // depends on the table having one.
  EXPECT_EQ(-1, marked->shape_column);
  EXPECT_TRUE(marked->flags & DESC_SHAPE_PROPERTY_WHERE);
  ASSERT_EQ(0, get({u"NAME"}, {u"PARCELS"}, {5}, &again, 0, u"SHAPE.AREA > 10"));
  EXPECT_EQ(marked, again);
  // ROADS has no shape column, so the same text "SHAPE.AREA" is no shape property there.
  ASSERT_EQ(0, get({u"RID"}, {u"ROADS"}, {6}, &plain, 0, u"SHAPE.AREA > 10"));
  EXPECT_FALSE(plain->flags & DESC_SHAPE_PROPERTY_WHERE) << "a table without a shape column";
}

// The reuse rule the back-ends apply over a table's registered columns: a where text
// that names the shape column as a qualifier, or does not, must match the entry's mark;
// without a where text only an unmarked entry serves; without a shape column the mark
// matters only when there is no where text.
TEST(DescCacheReuse, TheWhereTextsShapeQualifierMustMatchTheEntrysMark) {
  // shape_named is 1 when the where text uses the shape column as a qualifier, 0 when it does not,
  // and -1 when the table has no shape column. A marked entry with a where text thus serves for 1
  // and for -1 but not for 0.
  struct Case {
    bool marked, has_where;
    int shape_named;
    int want;
  } cases[] = {
      {false, true, 0, 1}, {false, true, 1, 0}, {true, true, 1, 1}, {true, true, 0, 0},
      {false, false, 0, 1}, {true, false, 0, 0}, {true, true, -1, 1}, {true, false, -1, 0},
      {false, false, -1, 1},
  };
  for (const Case& c : cases) {
    // The rule reads the entry alone, so a zeroed entry with its flags set is enough and no cache
    // is built.
    DESC_CACHE_ENTRY e{};
    e.flags = c.marked ? DESC_SHAPE_PROPERTY_WHERE : 0;
    EXPECT_EQ(db_desc_entry_serves_where(&e, c.has_where, c.shape_named), c.want)
        << c.marked << " " << c.has_where << " " << c.shape_named;
  }
}

TEST_F(DescCache, UnknownItemFallsBackToTheDbms) {
  conn.backend.describe_result = {col("N", DB_CT_INTEGER)};
  DESC_CACHE_ENTRY* e = nullptr;
  ASSERT_EQ(0, get({u"count(NAME)"}, {u"PARCELS"}, {5}, &e));
  ASSERT_EQ(1u, conn.backend.described_sql.size());
  // The function item goes out with an ::int cast and the table qualified by the user; the bare
  // column name inside the brackets stays as given.
  EXPECT_EQ("SELECT count(NAME)::int FROM EDITOR.PARCELS", conn.backend.described_sql[0]);
  EXPECT_TRUE(e->flags & DESC_FUNCTION_ITEM);

  ASSERT_EQ(0, get({u"count(PARCELS.NAME)"}, {u"PARCELS"}, {5}, &e));
  // A table qualifier inside the function is replaced by the owner-qualified name, to agree with
  // the FROM list.
  EXPECT_EQ("SELECT count(EDITOR.PARCELS.NAME)::int FROM EDITOR.PARCELS", conn.backend.described_sql[1]);

  conn.backend.describe_error = QO_DB_IO_ERROR;
  EXPECT_EQ(QO_DB_IO_ERROR, get({u"NOSUCH"}, {u"PARCELS"}, {5}, &e));
  // The output is cleared on failure, although e held a good entry from the request before.
  EXPECT_EQ(nullptr, e);
  // The failed entry was not kept: the next ask describes again.
  conn.backend.describe_error = 0;
  ASSERT_EQ(0, get({u"NOSUCH"}, {u"PARCELS"}, {5}, &e));
  // Two function items, the failed NOSUCH and its repeat make four. The failed statement is
  // recorded as well, so an equal count of three would mean that the failure had been cached.
  EXPECT_EQ(4u, conn.backend.described_sql.size());
}

TEST_F(DescCache, FailedDescribeRetriesWithFeatureTables) {
  conn.backend.describe_result = {col("LEN", DB_CT_DOUBLE)};
  // Queues one failure for describe_sql: the first statement fails and the retry goes through. LEN
  // is not among the definitions of ROADS, which is what sends the request to the DBMS at all.
  fake_be_queue("describe_sql", QO_DB_IO_ERROR);
  conn.backend.layer_aliases = {{1, "EDITOR.F6 f6"}};
  DESC_CACHE_ENTRY* e = nullptr;
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, get({u"ROADS.LEN"}, {u"PARCELS", u"ROADS"}, {5, 6}, &e));
  std::string out = testing::internal::GetCapturedStderr();
  ASSERT_EQ(2u, conn.backend.described_sql.size());
  // The retry is the same select with the feature table and its alias added at the end of the FROM
  // list.
  EXPECT_EQ("SELECT EDITOR.ROADS.LEN FROM EDITOR.PARCELS,EDITOR.ROADS,EDITOR.F6 f6", conn.backend.described_sql[1]);
  EXPECT_NE(std::string::npos, out.find("Described (F-table) SQL << SELECT EDITOR.ROADS.LEN"));
  // Every table tried: the error stands.
  conn.backend.describe_error = QO_DB_IO_ERROR;
  EXPECT_EQ(QO_DB_IO_ERROR, get({u"ROADS.LEN2"}, {u"PARCELS", u"ROADS"}, {5, 6}, &e));
}

TEST_F(DescCache, JoinsFromDefinitionsOrTheDbms) {
  DESC_CACHE_ENTRY* e = nullptr;
  conn.backend.describe_result = {col("NAME", DB_CT_STRING), col("LANES", DB_CT_INTEGER)};
  // The DBMS's answer differs from the definition of LANES on purpose: INTEGER against SMALLINT,
  // and 777 against 100 plus the type. Each field of the entry then shows which source it came
  // from.
  conn.backend.describe_result[1].bind_type = 777;
  ASSERT_EQ(0, get({u"PARCELS.NAME", u"ROADS.LANES"}, {u"PARCELS", u"ROADS"}, {5, 6}, &e));
  ASSERT_EQ(1u, conn.backend.described_sql.size());
  EXPECT_EQ("SELECT EDITOR.PARCELS.NAME,EDITOR.ROADS.LANES FROM PARCELS,ROADS", conn.backend.described_sql[0]);
  // Definitions from the server, binding from the DBMS.
  EXPECT_EQ(DB_CT_SMALLINT, e->columns[1].type);
  EXPECT_EQ(777, e->bind_types[1]);
  // A column without its table goes to the DBMS alone.
  ASSERT_EQ(0, get({u"NAME", u"ROADS.LANES"}, {u"PARCELS", u"ROADS"}, {5, 6}, &e));
  ASSERT_EQ(2u, conn.backend.described_sql.size());
  EXPECT_EQ("SELECT NAME,EDITOR.ROADS.LANES FROM EDITOR.PARCELS,EDITOR.ROADS", conn.backend.described_sql[1]);
  // NAME has no table in front, so the definitions cannot be used for this join and the type of
  // LANES is now the INTEGER the DBMS reported.
  EXPECT_EQ(DB_CT_INTEGER, e->columns[1].type);
}

TEST_F(DescCache, GrowthByTwoHundredSlots) {
  EXPECT_EQ(200, db_desc_cache_slot_count(cache));
  DESC_CACHE_ENTRY* e = nullptr;
  // The first 200 registrations fit the slots made at the start. The 201st makes the cache add
  // another 200, and the count becomes 400, not 201.
  for (int32_t reg = 1; reg <= 201; ++reg) {
    conn.backend.table_defs["T" + std::to_string(reg)] = {col("A", DB_CT_INTEGER)};
    // Held in a local so that the pointer passed below stays valid for the whole call.
    std::u16string t = fake::widen("T" + std::to_string(reg));
    ASSERT_EQ(0, get({u"A"}, {t.c_str()}, {reg}, &e));
  }
  EXPECT_EQ(400, db_desc_cache_slot_count(cache));
}

TEST_F(DescCache, InvalidationDropsJoinSlotsAndReportsThem) {
  DESC_CACHE_ENTRY *join = nullptr, *single = nullptr;
  ASSERT_EQ(0, get({u"PARCELS.NAME", u"ROADS.LANES"}, {u"PARCELS", u"ROADS"}, {5, 6}, &join));
  ASSERT_EQ(0, get({u"LANES"}, {u"ROADS"}, {6}, &single));
  testing::internal::CaptureStderr();
  // Registration 6 is the second table of the join, which is kept under registration 5, so its
  // slot must be dropped as well. The entry pointers taken before this call must not be read after
  // it.
  db_desc_cache_invalidate(cache, 6);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, out.find("Describe Cache Remove Table Reg [5] joined with Table Reg [6]"));
  EXPECT_NE(std::string::npos, out.find("Describe Cache Remove Table Reg [6]"));
  // Both are described again.
  int before = conn.backend.column_defs_calls;
  ASSERT_EQ(0, get({u"PARCELS.NAME", u"ROADS.LANES"}, {u"PARCELS", u"ROADS"}, {5, 6}, &join));
  // A hit of 0 marks a newly made entry; the higher call count below confirms that the definitions
  // were read again.
  EXPECT_EQ(0, join->hit);
  EXPECT_GT(conn.backend.column_defs_calls, before);
}

// Another session's change to a registration moves the registry stamp: entries made under
// the old stamp are described again, a record read past the server's cache (stamp 0)
// leaves them, and other registrations' entries stay.
TEST_F(DescCache, EntriesServeOnlyUnderTheRegistryStampTheyWereMadeUnder) {
  DESC_CACHE_ENTRY *a = nullptr, *roads = nullptr, *again = nullptr;
  // Both registrations are stamped before their first request, so the entries made next belong to
  // stamp 100 and the first step finds them still valid.
  db_desc_cache_restamp(cache, 5, 100);
  db_desc_cache_restamp(cache, 6, 100);
  ASSERT_EQ(0, get({u"NAME"}, {u"PARCELS"}, {5}, &a));
  ASSERT_EQ(0, get({u"LANES"}, {u"ROADS"}, {6}, &roads));
  const int described = conn.backend.column_defs_calls;
  struct Step {
    const char* what;
    int64_t stamp;
    bool described_again;
  };
  // The steps build on one another: 100 matches, 0 changes nothing, 200 drops the entry made under
  // 100, and the second 200 finds the one made after that.
  const Step steps[] = {{"the same stamp", 100, false}, {"no stamp", 0, false}, {"a moved stamp", 200, true},
                        {"the moved stamp again", 200, false}};
  int before = described;
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    testing::internal::CaptureStderr();
    db_desc_cache_restamp(cache, 5, k.stamp);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(0, get({u"NAME"}, {u"PARCELS"}, {5}, &again));
    // hit is a flag and not a count: the entry is reused in the first step and again in the
    // second, and reads 1 both times.
    EXPECT_EQ(k.described_again ? 0 : 1, again->hit);
    EXPECT_EQ(k.described_again, conn.backend.column_defs_calls > before);
    // Moves the base forward, so each step is judged by its own reads only.
    before = conn.backend.column_defs_calls;
  }
  DESC_CACHE_ENTRY* still = nullptr;
  ASSERT_EQ(0, get({u"LANES"}, {u"ROADS"}, {6}, &still));
  // Registration 6 kept its stamp, so the very same entry is returned after registration 5 was
  // dropped and described again.
  EXPECT_EQ(roads, still);
  EXPECT_EQ(1, still->hit);
}

TEST_F(DescCache, KeysetTablesByPrefix) {
  int32_t reg = 0;
  // 0 means yes and -1 no. reg starts at 0, so the -1 checked next shows that the call wrote it:
  // the table was recognised by name and has no registration to report.
  EXPECT_EQ(0, db_desc_cache_is_keyset_table(cache, u"EDITOR.KEYSET_12", &reg));
  EXPECT_EQ(-1, reg);
  // The name without an owner and in lower case is turned down, so the match needs more than the
  // word keyset.
  EXPECT_EQ(-1, db_desc_cache_is_keyset_table(cache, u"keyset_12", &reg));
  EXPECT_EQ(-1, db_desc_cache_is_keyset_table(cache, u"PARCELS", &reg));
}

TEST(DescCacheStatistics, LinesWrittenAtClose) {
  char path[] = "/tmp/desc_cache_logXXXXXX";
  // mkstemp writes the final name into path, which is why path is a char array and not a literal.
  // The descriptor is closed at once because the log opens the file by its name.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  VyrErrlog* log = nullptr;
  ASSERT_EQ(0, MUB_errlog_open_path(path, "w", &log));
  {
    FakeConnection conn(11);
    DESC_CACHE* cache = &conn.instance.common.desc_cache;
    cache->instance = &conn.instance;
    cache->user = u"EDITOR";
    ASSERT_EQ(0, db_desc_cache_init(cache));
    conn.backend.table_defs["PARCELS"] = {col("NAME", DB_CT_STRING)};
    const VYRWCHAR* cols[] = {u"NAME"};
    const VYRWCHAR* tabs[] = {u"PARCELS"};
    DESC_QUERY q{1, cols, 1, tabs, nullptr, nullptr, nullptr, 0};
    int32_t reg = 9;
    DESC_CACHE_ENTRY* e = nullptr;
    ASSERT_EQ(0, db_desc_cache_get(cache, &reg, &q, 0, &e));
    // The repeat is a hit and adds no entry, so the statistics count a single cached select.
    ASSERT_EQ(0, db_desc_cache_get(cache, &reg, &q, 0, &e));
    // Writes the statistics and releases the entries, so it has to run while the log is still
    // open. This test does not use the fixture, whose teardown frees the cache without a log.
    db_desc_cache_free(cache, log);
    EXPECT_EQ(nullptr, cache->data);
  }
  // Closed before the file is read, so that the statistics are complete in it.
  MUB_errlog_close(log);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path);
  std::string s = text.str();
  EXPECT_NE(std::string::npos, s.find("Describe Cache..."));
  EXPECT_NE(std::string::npos, s.find("Cache Size............................. 200"));
  EXPECT_NE(std::string::npos, s.find("Number of Selects Cached                (1)"));
  EXPECT_NE(std::string::npos, s.find("Table Reg [9]"));
  EXPECT_NE(std::string::npos, s.find("   1         1"));
  EXPECT_NE(std::string::npos, s.find("SELECT's DBMS Described: [0][0]"));
}

}  // namespace

namespace {

// Fills the describe, layer and XML column caches of one instance and checks that a single release
// empties them all. It stands outside the fixture because the release itself has to free the
// describe cache.
TEST(CommonRelease, InstanceCloseFreesEveryCache) {
  fake::FakeConnection conn(11);
  DESC_CACHE* cache = &conn.instance.common.desc_cache;
  cache->instance = &conn.instance;
  ASSERT_EQ(0, db_desc_cache_init(cache));
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  // Zeroed first; the table and column names are the only fields this test sets.
  DB_XMLCOLUMN_INFO info{};
  fake::set(info.table_name, DB_XMLCOLUMN_TABLE_LEN, "GIS.DOCS");
  fake::set(info.column_name, DB_XMLCOLUMN_NAME_LEN, "BODY");
  ASSERT_EQ(0, db_xml_cache_add(&conn.instance, &info, 1));
  testing::internal::CaptureStderr();
  // No log is passed here, and the describe cache's statistics are expected on stderr, so the
  // output is captured around the call.
  db_common_instance_release(&conn.instance);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, out.find("Describe Cache..."));
  EXPECT_EQ(nullptr, cache->data);
  EXPECT_EQ(nullptr, db_get_layer_cache_handle(&conn.instance));
  EXPECT_EQ(nullptr, db_get_xml_cache_handle(&conn.instance));
}

}  // namespace
