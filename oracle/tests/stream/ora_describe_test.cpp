// Select lists described over the scripted Oracle client, and the common describe cache
// serving Oracle through the back-end's root.
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "statement/ora_trace_record.h"
#include "stream/ora_describe.h"
#include "stream/ora_query_registrations.h"
#include "stream/ora_stream.h"
#include "vyr/backend/describe.h"
#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {
// Runs describes of select lists and columns against a scripted client. A test queues the
// statement it expects, with its columns, rows or Oracle error, then makes the call and compares
// what comes back. The first tests describe a prepared statement directly. The next go through the
// describe cache, keyed by registration ids and column list, which is filled from the server's
// column records or from the DBMS. The last ask for column definitions, which take the records
// first, then the cache or a SELECT of their own. Scripting has to precede the call that consumes
// it, and a cache is initialised before its first lookup.
vyr::common::BackendServices* services();
}

namespace ora_describe_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

using OraDescribeTest = OraInstanceTest;

TEST_F(OraDescribeTest, SelectListWithTypesAndObjects) {
  // The same schema that owns ST_GEOMETRY in the script below, whose column is then described as
  // DB_CT_SHAPE.
  inst.admin_schema = u"VYR";
  script.expect("SELECT OBJECTID, NAME, SHAPE, DOC FROM GIS.ROADS");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
  script.column("NAME", SQLT_CHR, 80);
  // Applies to the column just scripted. It is what makes NAME a DB_CT_NSTRING; a SQLT_CHR column
  // scripted without it elsewhere here is described as DB_CT_STRING.
  script.column_form(2);
  script.column("SHAPE", SQLT_NTY, 40);
  script.column_object("ST_GEOMETRY", "VYR");
  script.column("DOC", SQLT_NTY, 40);
  script.column_object("XMLTYPE", "SYS");
  ASSERT_EQ(prepare("SELECT OBJECTID, NAME, SHAPE, DOC FROM GIS.ROADS"), 0);
  OraDescribed d;
  ASSERT_EQ(db_describe_select(&inst, nullptr, &vya, &d), 0);
  ASSERT_EQ(d.columns.size(), 4u);
  // Expected result per column. A character column is fetched as a null-terminated string, so its
  // buffer is the described length plus one: 80 gives 81. The number of scale 0 is fetched into a
  // 4-byte integer instead of its 22 described bytes, and the object columns keep their 40.
  struct Want {
    const char* name;
    int type, nullable, buffer, oracle_type;
  } want[] = {{"OBJECTID", DB_CT_INTEGER, 0, 4, SQLT_INT},
              {"NAME", DB_CT_NSTRING, 1, 81, SQLT_STR},
              {"SHAPE", DB_CT_SHAPE, 1, 40, SQLT_NTY},
              {"DOC", DB_CT_XML, 1, 40, SQLT_NTY}};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(want[k].name);
    EXPECT_EQ(vyr::core::utf16_to_utf8(d.columns[k].name), want[k].name);
    EXPECT_EQ(d.columns[k].type, want[k].type);
    EXPECT_EQ(d.columns[k].nullable, want[k].nullable);
    EXPECT_EQ(d.fetch[k].buffer_size, want[k].buffer);
    EXPECT_EQ(d.fetch[k].oracle_type, want[k].oracle_type);
  }
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraDescribeTest, NothingToDescribeAndDescribeErrors) {
  // A statement without a select list.
  script.expect("UPDATE GIS.ROADS SET LEN = 0");
  ASSERT_EQ(prepare("UPDATE GIS.ROADS SET LEN = 0"), 0);
  OraDescribed d;
  // The prepare accepts the UPDATE; only the describe reports that there is no select list, and it
  // leaves the column vector empty.
  EXPECT_EQ(db_describe_select(&inst, nullptr, &vya, &d), QO_NOTHING_TO_DESCRIBE);
  EXPECT_TRUE(d.columns.empty());
  db_vya_free(&vya);

  // One Oracle error, the code it maps to and whether the log mentions it. 942 and 4044 share a
  // return code but differ in logging, so the return code alone does not tell whether a line was
  // written.
  struct Case {
    int ora;
    int rc;
    bool logged;
  } cases[] = {{904, QO_COLUMN_NOEXIST, false},
               {942, QO_TABLE_NOEXIST, false},
               {4044, QO_TABLE_NOEXIST, true},
               // Parse errors surface at the describe and answer as a prepare's would.
               {920, QO_SQL_SYNTAX_ERROR, true},
               {955, QO_OBJECT_EXISTS, true},
               {1031, QO_NO_PERMISSIONS, true},
               {3113, QO_DB_CONNECTION_LOST, true},
               {1013, QO_DB_IO_ERROR, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    // Cleared on each pass so that the zero expected of the instance's error below speaks for this
    // case alone.
    vyr_xerr_clear(&inst.common.xerr);
    DB_STREAM stream{};
    script.expect("SELECT NOPE FROM GIS.ROADS");
    script.fail(c.ora, "refused");
    // Pairs with the free at the end of the pass; the free before the loop makes the first pass
    // start the same way.
    db_vya_init(&inst, &vya);
    ASSERT_EQ(prepare("SELECT NOPE FROM GIS.ROADS"), 0);
    // With a stream the error is the stream's; without one the instance's.
    EXPECT_EQ(db_describe_select(&inst, &stream, &vya, &d), c.rc);
    EXPECT_EQ(stream.common.xerr.dbms_code, c.ora);
    EXPECT_EQ(inst.common.xerr.dbms_code, 0);
    db_vya_free(&vya);
    // The needle includes the Oracle code, for example "describe error (4044", so a line logged by
    // another case cannot satisfy this one.
    const bool logged = log_text().find("db_describe_select describe error (" + std::to_string(c.ora)) !=
                        std::string::npos;
    EXPECT_EQ(logged, c.logged);
  }
  script.expect("SELECT NOPE FROM GIS.ROADS");
  script.fail(1013, "cancelled");
  std::vector<vyr::common::DescColumn> cols;
  // This entry point takes SQL text and no stream, so the error lands in the instance. The last
  // pass of the loop left the instance's code at 0, so the 1013 found below comes from this call.
  EXPECT_EQ(db_desc_describe_sql(&inst, u"SELECT NOPE FROM GIS.ROADS", &cols), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1013);
  // The last pass freed vya; initialising it again hands it back in a usable state, as the test
  // received it.
  db_vya_init(&inst, &vya);
}

// Column records hook that answers for whatever table is asked, echoing its name. The two records
// are one calloc block, so fields not set here are zero, and ownership passes to the caller, which
// gives the block back through the release hook.
int32_t two_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(2, sizeof(DB_COLUMN_REGINFO)));
  for (int i = 0; i < 2; ++i) {
    vyr::core::wcopy(r[i].owner, DB_REGINFO_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, table);
  }
  vyr::core::wcopy(r[0].column_name, DB_COLREG_COLUMN_LEN, u"OBJECTID");
  r[0].vyr_type = DB_CT_INTEGER;
  r[0].column_size = 10;
  // Row-id flag without the nullable one, unlike NAME below. The record stands first here, while a
  // query may list the column elsewhere.
  r[0].object_flags = DB_COLREG_ROWID;
  vyr::core::wcopy(r[1].column_name, DB_COLREG_COLUMN_LEN, u"NAME");
  r[1].vyr_type = DB_CT_STRING;
  r[1].column_size = 40;
  r[1].object_flags = DB_COLREG_NULLABLE;
  *out = r;
  *count = 2;
  return 0;
}
// Counterpart of the calloc in two_columns: the records are a single block, so the count is not
// needed.
void release(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

// Fixture with a describe cache ready on the instance, working as user SCOTT through the
// back-end's root.
class OraDescribeCacheTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    // An unqualified table is looked up under this user: "roads" becomes SCOTT.ROADS.
    inst.current_user = u"SCOTT";
    inst.common.desc_cache.instance = &inst;
    inst.common.desc_cache.user = u"SCOTT";
    ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
  }
  void TearDown() override {
    // Freed ahead of the base teardown, while the instance that holds the cache and its log is
    // still up.
    db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
    OraInstanceTest::TearDown();
  }
  // Builds a query on one table. It stores the caller's array pointers without copying, so the
  // arrays must outlive the returned value.
  DESC_QUERY query(const VYRWCHAR* const* columns, int32_t n, const VYRWCHAR* const* tables) {
    DESC_QUERY q{};
    q.column_count = n;
    q.columns = columns;
    q.table_count = 1;
    q.tables = tables;
    return q;
  }
};

// Without the server's column records the select list goes to the DBMS once; the same
// query is then a hit, another select list a miss.
TEST_F(OraDescribeCacheTest, HitsAndMissesOverTheDbms) {
  // Lower case and unqualified on purpose: the statement sent names SCOTT.ROADS, while the column
  // names go out as the caller wrote them.
  const VYRWCHAR* tables[] = {u"roads"};
  const VYRWCHAR* first[] = {u"name", u"len"};
  const VYRWCHAR* second[] = {u"name"};
  // The registration id is handed in directly, one for the one table; no registration hook is
  // involved in this test.
  const int32_t ids[] = {5};
  script.expect("SELECT name,len FROM SCOTT.ROADS");
  script.column("NAME", SQLT_CHR, 40);
  // Scale 2 makes this number a DB_CT_DOUBLE bound as SQLT_FLT.
  script.column("LEN", SQLT_NUM, 22, 10, 2);
  DESC_QUERY q = query(first, 2, tables);
  DESC_CACHE_ENTRY* e = nullptr;
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &q, 0, &e), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->hit, 0);
  ASSERT_EQ(e->described_count, 2);
  EXPECT_EQ(e->columns[1].type, DB_CT_DOUBLE);
  EXPECT_EQ(e->bind_types[1], SQLT_FLT);
  // The 40 described characters plus the terminator.
  EXPECT_EQ(e->bind_sizes[0], 41);

  DESC_CACHE_ENTRY* again = nullptr;
  // Nothing is scripted for this call: the same entry comes back with its hit count raised from 0
  // to 1.
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &q, 0, &again), 0);
  EXPECT_EQ(again, e);
  EXPECT_EQ(again->hit, 1);

  script.expect("SELECT name FROM SCOTT.ROADS");
  script.column("NAME", SQLT_CHR, 40);
  DESC_QUERY q2 = query(second, 1, tables);
  DESC_CACHE_ENTRY* other = nullptr;
  // Same registration id but a shorter column list, so the id alone does not select an entry.
  ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &q2, 0, &other), 0);
  EXPECT_NE(other, e);
  DESC_CACHE_FIGURES f{};
  db_desc_cache_figures(&inst.common.desc_cache, &f);
  // Three lookups so far: two misses, each kept as a statement and described by the DBMS, and one
  // hit.
  EXPECT_EQ(f.statements, 2);
  EXPECT_EQ(f.hits, 1);
  EXPECT_EQ(f.dbms_describes, 2);
  EXPECT_EQ(script.faults(), "");

  // A failed describe keeps nothing.
  script.expect("SELECT width FROM SCOTT.ROADS");
  script.fail(904, "invalid identifier");
  const VYRWCHAR* third[] = {u"width"};
  DESC_QUERY q3 = query(third, 1, tables);
  DESC_CACHE_ENTRY* none = nullptr;
  EXPECT_EQ(db_desc_cache_get(&inst.common.desc_cache, ids, &q3, 0, &none), QO_COLUMN_NOEXIST);
  EXPECT_EQ(none, nullptr);
}

// With the server's column records no statement runs; the 201st table grows the cache
// to 400 slots; the engine's own columns and shape properties come from Oracle's hooks.
TEST_F(OraDescribeCacheTest, ServerColumnRecordsAndGrowth) {
  inst.common.hooks.column_defs_hook = &two_columns;
  inst.common.hooks.column_defs_release = &release;
  const VYRWCHAR* tables[] = {u"parcels"};
  // QO_ROW_ID is not among the two records the hook returns, yet it is described as a non-null
  // integer without a statement.
  const VYRWCHAR* columns[] = {u"OBJECTID", u"NAME", u"QO_ROW_ID"};
  DESC_QUERY q = query(columns, 3, tables);
  EXPECT_EQ(db_desc_cache_slot_count(&inst.common.desc_cache), 200);
  // The same query under 201 different ids makes 201 entries. The first 200 fit the initial slots;
  // the last one forces the growth.
  for (int32_t id = 1; id <= 201; ++id) {
    DESC_CACHE_ENTRY* e = nullptr;
    ASSERT_EQ(db_desc_cache_get(&inst.common.desc_cache, &id, &q, 0, &e), 0) << id;
    ASSERT_EQ(e->described_count, 3);
    EXPECT_EQ(e->bind_sizes[1], 41);
    EXPECT_EQ(e->bind_types[1], SQLT_STR);
    EXPECT_EQ(e->columns[2].type, DB_CT_INTEGER);
    EXPECT_EQ(e->columns[2].nullable, 0);
    EXPECT_EQ(e->bind_types[2], SQLT_INT);
  }
  EXPECT_EQ(db_desc_cache_slot_count(&inst.common.desc_cache), 400);
  EXPECT_EQ(script.statements(), "");

  vyr::common::DescColumn d;
  vyr::common::BackendServices* root = services();
  // The part after the last dot names the property, and the table in front is optional, as the
  // next call shows.
  ASSERT_EQ(root->shape_property_def(&inst, 0, u"parcels.SHAPE.eminz", vyr::common::DescColumn{}, &d), 0);
  EXPECT_EQ(d.type, DB_CT_DOUBLE);
  EXPECT_EQ(d.size, 19);
  EXPECT_EQ(d.nullable, 1);
  ASSERT_EQ(root->shape_property_def(&inst, 0, u"SHAPE.fid", vyr::common::DescColumn{}, &d), 0);
  EXPECT_EQ(d.type, DB_CT_INTEGER);
  DB_SERVER_CONFIG config{};
  // With this set, the same fid property changes from DB_CT_INTEGER to DB_CT_INT64.
  config.int64types = 1;
  inst.config = &config;
  ASSERT_EQ(root->shape_property_def(&inst, 0, u"SHAPE.fid", vyr::common::DescColumn{}, &d), 0);
  EXPECT_EQ(d.type, DB_CT_INT64);
  // The configuration is a local of this test, so the instance must not keep pointing at it after
  // the test returns.
  inst.config = nullptr;
  // A property name the hook does not provide answers -1.
  EXPECT_EQ(root->shape_property_def(&inst, 0, u"SHAPE.points", vyr::common::DescColumn{}, &d), -1);
}

// Registrations of the test's tables: SCOTT.ROADS 5, GIS.PARCELS 6; any other is not
// registered.
int32_t registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  // Compared exactly, so a lookup succeeds only when the caller has already folded the name to
  // upper case, put the owner in front and dropped any alias.
  const std::u16string t(table);
  if (t == u"SCOTT.ROADS") out->registration_id = 5;
  else if (t == u"GIS.PARCELS") out->registration_id = 6;
  else return QO_TABLE_NOREGISTERED;
  return 0;
}

// A stream's query finds its cached description by its tables' registrations: a hit the
// second time, none for a table the server has not registered, and a join accepts the
// connection's unregistered keyset table only.
TEST_F(OraDescribeCacheTest, AStreamsQueryLooksUpItsTablesRegistrations) {
  inst.common.hooks.registration_by_name_hook = &registered;
  inst.common.hooks.column_defs_hook = &two_columns;
  inst.common.hooks.column_defs_release = &release;
  OraSessionTrace* trace = new OraSessionTrace;
  trace->state = 1;
  inst.session_trace = trace;
  DB_STREAM stream{};
  stream.common.instance = &inst;
  const VYRWCHAR* columns[] = {u"NAME", u"OBJECTID"};
  // Carries an alias. The id 5 found below shows that "roads r" reached the hook as SCOTT.ROADS.
  const VYRWCHAR* roads[] = {u"roads r"};
  DB_QUERYINFO q{};
  q.table_count = 1;
  q.tables = roads;
  q.column_count = 2;
  q.columns = columns;
  ASSERT_EQ(db_query_lookup_registrations(&stream, &q, 0), 0);
  DESC_CACHE_ENTRY* first = stream.common.desc_entry;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->registration_ids[0], 5);
  ASSERT_EQ(first->columns_described, 2);
  EXPECT_EQ(first->columns[0].type, DB_CT_STRING);
  // Position in the query's column list, not in the records: OBJECTID is record 0 but the second
  // column asked for.
  EXPECT_EQ(first->rowid_column, 1);
  ASSERT_EQ(db_query_lookup_registrations(&stream, &q, 0), 0);
  EXPECT_EQ(stream.common.desc_entry, first);
  EXPECT_EQ(first->hit, 1);
  // The first lookup was the miss, the second the hit.
  EXPECT_EQ(trace->interval.desc_misses, 1);
  EXPECT_EQ(trace->interval.desc_hits, 1);

  struct Case {
    const char* what;
    std::vector<const VYRWCHAR*> tables;
  } refused[] = {
      {"not registered", {u"SCOTT.RIVERS"}},
      {"a join's unregistered table that is no keyset table", {u"SCOTT.ROADS", u"SCOTT.RIVERS"}},
      {"a keyset table alone", {u"SCOTT.KEYSET_12"}},
      {"a name that is no identifier", {u"ROADS; DROP TABLE ROADS"}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    DB_QUERYINFO r = q;
    r.table_count = int32_t(c.tables.size());
    r.tables = c.tables.data();
    // Set to the earlier entry before each refusal, so the null found afterwards proves that a
    // refused lookup clears the stream's entry.
    stream.common.desc_entry = first;
    // The hook's QO_TABLE_NOREGISTERED is not passed on; the caller sees -1 for each of these
    // refusals.
    EXPECT_EQ(db_query_lookup_registrations(&stream, &r, 0), -1);
    EXPECT_EQ(stream.common.desc_entry, nullptr);
  }
  // Each refusal counts as a miss: 1 from the first lookup plus 4 cases makes 5.
  EXPECT_EQ(trace->interval.desc_misses, 1 + int32_t(std::size(refused)));

  // Without the server's registration hook the cache has nothing to key on.
  inst.common.hooks.registration_by_name_hook = nullptr;
  EXPECT_EQ(db_query_lookup_registrations(&stream, &q, 0), -1);
  EXPECT_EQ(script.statements(), "");
  // Detached before the delete so that the instance does not hold a freed trace during teardown.
  inst.session_trace = nullptr;
  delete trace;
}

// While the connection has used a proxy session, a cached description serves only
// tables the current user owns or was granted; the root's access check runs at every
// lookup, a hit included.
TEST_F(OraDescribeCacheTest, AProxyUserIsServedOnlyTablesGrantedToIt) {
  inst.common.hooks.registration_by_name_hook = &registered;
  inst.common.hooks.column_defs_hook = &two_columns;
  inst.common.hooks.column_defs_release = &release;
  inst.global_privileges_read = 1;  // no ANY TABLE privilege
  DB_STREAM stream{};
  stream.common.instance = &inst;
  const VYRWCHAR* columns[] = {u"NAME"};
  const VYRWCHAR* parcels[] = {u"GIS.PARCELS"};
  DB_QUERYINFO q{};
  q.table_count = 1;
  q.tables = parcels;
  q.column_count = 1;
  q.columns = columns;
  // The own session: no check.
  ASSERT_EQ(db_query_lookup_registrations(&stream, &q, 0), 0);
  EXPECT_EQ(script.statements(), "");

  const char* grants =
      "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name AND "
      "PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')";
  inst.proxy_active = 1;
  script.expect(grants);
  script.binds({":owner 1/6=GIS", ":table_name 1/14=PARCELS"});
  // The grants query is described but returns no row, which means no privilege on the table.
  script.column("PRIVILEGE", SQLT_CHR, 40);
  // Refused although the description is cached, and the stream is left without an entry.
  EXPECT_EQ(db_query_lookup_registrations(&stream, &q, 0), QO_NO_PERMISSIONS);
  EXPECT_EQ(stream.common.desc_entry, nullptr);

  script.expect(grants);
  script.binds({":owner 1/6=GIS", ":table_name 1/14=PARCELS"});
  // One of the four privileges is enough.
  script.row({"SELECT"});
  ASSERT_EQ(db_query_lookup_registrations(&stream, &q, 0), 0);
  // Still 1 after the refused lookup in between, which therefore did not count as a hit.
  EXPECT_EQ(stream.common.desc_entry->hit, 1);

  // A table of the current user's own needs no grant.
  const VYRWCHAR* roads[] = {u"ROADS"};
  // Resolves to SCOTT.ROADS, owned by the current user, so no grants query is scripted for the
  // lookup.
  q.tables = roads;
  ASSERT_EQ(db_query_lookup_registrations(&stream, &q, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_describe_test

namespace ora_column_defs_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;
using OraColumnDefsTest = OraInstanceTest;

// Records of a table with a row-id column and a shape, whatever table is asked. As a single calloc
// block they belong to the caller until release_records frees them.
int32_t parcel_records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(2, sizeof(DB_COLUMN_REGINFO)));
  vyr::core::wcopy(r[0].column_name, DB_COLREG_COLUMN_LEN, u"OBJECTID");
  r[0].vyr_type = DB_CT_INTEGER;
  r[0].column_size = 10;
  r[0].object_flags = DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED;
  vyr::core::wcopy(r[1].column_name, DB_COLREG_COLUMN_LEN, u"SHAPE");
  r[1].vyr_type = DB_CT_SHAPE;
  r[1].object_flags = DB_COLREG_NULLABLE;
  *out = r;
  *count = 2;
  return 0;
}
void release_records(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

TEST_F(OraColumnDefsTest, FromTheServersRecordsElseDescribedByTheDbms) {
  DB_STREAM stream{};
  QO_LAYER layer{};
  // The layer lives on this test's stack and the stream only borrows it; the check after the close
  // confirms its id is intact.
  layer.layer_id = 4;
  stream.common.instance = &inst;
  stream.common.layer = &layer;
  DB_REGINFO reg{};
  reg.registration_id = 9;
  // The 64-bit flag is what yields row-id kind 4 below; a registration with the other two flags
  // alone gives kind 1 in the next test.
  reg.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_ROWID_INT64;
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  inst.common.hooks.column_defs_hook = &parcel_records;
  inst.common.hooks.column_defs_release = &release_records;

  // Every name among the records: no statement.
  const VYRWCHAR* named[] = {u"shape", u"objectid"};
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  // Works without an instance argument because the stream carries one. Both result arrays belong
  // to the caller, who frees them.
  ASSERT_EQ(DB_table_get_column_defs(nullptr, &stream, u"GIS.PARCELS", &reg, 2, named, &defs, &layers), 0);
  EXPECT_EQ(defs[0].type, DB_CT_SHAPE);
  EXPECT_EQ(defs[0].nullable, 1);
  // The shape column gets the stream's own layer pointer, not a copy, so freeing the array leaves
  // the layer alone. A column that is no shape gets null.
  EXPECT_EQ(layers[0], &layer);
  EXPECT_EQ(defs[1].rowid_kind, 4) << "engine ids of 64 bits";
  EXPECT_EQ(layers[1], nullptr);
  std::free(defs);
  std::free(layers);

  // A name the records lack: the DBMS describes the columns asked.
  script.expect("SELECT objectid, name FROM GIS.PARCELS");
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  // One missing name sends the whole list to the DBMS, including objectid, which the records do
  // have. The row-id kind still comes from the registration passed in.
  const VYRWCHAR* mixed[] = {u"objectid", u"name"};
  ASSERT_EQ(DB_table_get_column_defs(&inst, &stream, u"GIS.PARCELS", &reg, 2, mixed, &defs, nullptr), 0);
  EXPECT_EQ(defs[0].rowid_kind, 4);
  EXPECT_EQ(defs[1].type, DB_CT_STRING);
  // Kind 3 marks a column that is not the row id.
  EXPECT_EQ(defs[1].rowid_kind, 3);
  std::free(defs);

  // Without records and with a column the table lacks: -38.
  inst.common.hooks.column_defs_hook = nullptr;
  script.expect("SELECT width FROM GIS.PARCELS");
  script.fail(904, "invalid identifier");
  const VYRWCHAR* wrong[] = {u"width"};
  EXPECT_EQ(DB_table_get_column_defs(&inst, nullptr, u"GIS.PARCELS", nullptr, 1, wrong, &defs, nullptr),
            QO_COLUMN_NOEXIST);
  // defs still held the pointer freed above, so the null shows that a failing call resets the
  // output and leaves nothing to free.
  EXPECT_EQ(defs, nullptr);
  EXPECT_NE(log_text().find("Describe SQL (DBMS)(get_column_defs)"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  DB_stream_close(&stream, 1, 1);  // the geometry kinds the describe noted
  EXPECT_EQ(layer.layer_id, 4);
}

// Names the server's records lack: the connection's describe cache describes the table's
// columns once, then serves them with no statement; the registration's row-id column
// keeps its kind.
TEST_F(OraColumnDefsTest, ANameTheRecordsLackIsServedByTheDescribeCache) {
  inst.common.backend = services();
  // The connection's open gives the cache no user: the lookup names the one in effect,
  // so the unqualified table is the current user's.
  inst.current_user = u"GIS";
  inst.common.desc_cache.instance = &inst;
  ASSERT_EQ(db_desc_cache_init(&inst.common.desc_cache), 0);
  inst.common.hooks.column_defs_hook = &parcel_records;
  inst.common.hooks.column_defs_release = &release_records;
  // Accepts the folded, owner-qualified name only, so the lookup of "parcels" has to arrive as
  // GIS.PARCELS. Without the 64-bit flag the row id comes out as kind 1.
  inst.common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
    if (std::u16string(table) != u"GIS.PARCELS") return QO_TABLE_NOREGISTERED;
    out->registration_id = 6;
    out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return 0;
  };
  DB_STREAM stream{};
  stream.common.instance = &inst;
  const VYRWCHAR* mixed[] = {u"objectid", u"name"};
  // Scripted once for two rounds, so the second has to be served from the cache. The cache joins
  // columns with a bare comma, whereas the direct SELECT of the previous test writes a comma and a
  // space.
  script.expect("SELECT objectid,name FROM GIS.PARCELS");
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.column("NAME", SQLT_CHR, 40);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    DB_COLUMN_DEF* defs = nullptr;
    // No registration is passed, so the row-id column and its kind come from the registration
    // hook.
    ASSERT_EQ(DB_table_get_column_defs(&inst, &stream, u"parcels", nullptr, 2, mixed, &defs, nullptr), 0);
    EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
    EXPECT_EQ(defs[0].rowid_kind, 1);
    EXPECT_EQ(defs[1].type, DB_CT_STRING);
    EXPECT_EQ(defs[1].rowid_kind, 3);
    std::free(defs);
  }
  EXPECT_EQ(stream.common.desc_entry, nullptr) << "the stream's own entry is kept";
  // A name that is no identifier reaches neither the cache's describe nor a SELECT.
  const VYRWCHAR* hostile[] = {u"objectid", u"name FROM DUAL --"};
  DB_COLUMN_DEF* none = nullptr;
  EXPECT_EQ(DB_table_get_column_defs(&inst, &stream, u"GIS.PARCELS", nullptr, 2, hostile, &none, nullptr),
            QO_INVALID_NAME);
  EXPECT_EQ(none, nullptr);
  DESC_CACHE_FIGURES f{};
  db_desc_cache_figures(&inst.common.desc_cache, &f);
  // The single hit is the second round; the refused name added none.
  EXPECT_EQ(f.hits, 1);
  // The previous test finds this text after its own direct describes. Its absence shows that
  // neither round fell back to one.
  EXPECT_EQ(log_text().find("Describe SQL (DBMS)(get_column_defs)"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
  // This fixture has no teardown for the cache, so the test frees what it initialised.
  db_desc_cache_free(&inst.common.desc_cache, inst.common.log);
}

// The SELECT of named columns writes the caller's names only when the identifier rule
// takes every part: a name carrying more SQL, or a part longer than Oracle's, is refused
// before anything is sent.
TEST_F(OraColumnDefsTest, ACallersNamesReachTheSelectOnlyAsIdentifiers) {
  // Accepted names are sent as written, with no folding and with doubled quotes kept. A part that
  // is too long has its own code, QO_NAME_TOO_LONG, distinct from the malformed ones.
  struct Case {
    const char* what;
    const char16_t* table;
    const char16_t* column;
    int rc;
    const char* sql;  // sent when rc is 0
  } cases[] = {
      {"plain", u"gis.parcels", u"name", 0, "SELECT name FROM gis.parcels"},
      {"quoted", u"GIS.\"Parcels\"", u"\"Name \"\"x\"\"\"", 0, "SELECT \"Name \"\"x\"\"\" FROM GIS.\"Parcels\""},
      {"qualified column", u"GIS.PARCELS", u"PARCELS.NAME", 0, "SELECT PARCELS.NAME FROM GIS.PARCELS"},
      {"second statement in the table", u"GIS.PARCELS; DROP TABLE GIS.PARCELS", u"NAME", QO_INVALID_NAME, nullptr},
      {"more select list in the column", u"GIS.PARCELS", u"NAME FROM DUAL --", QO_INVALID_NAME, nullptr},
      {"subquery in the column", u"GIS.PARCELS", u"(SELECT 1 FROM DUAL)", QO_INVALID_NAME, nullptr},
      {"unpaired quote", u"GIS.PARCELS", u"\"NAME", QO_INVALID_NAME, nullptr},
      {"over-long column", u"GIS.PARCELS", u"A_COLUMN_NAME_OF_FAR_MORE_THAN_THIRTY_UNITS", QO_NAME_TOO_LONG, nullptr},
      {"empty column", u"GIS.PARCELS", u"", QO_INVALID_NAME, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Refused cases script nothing, so a statement sent for one of them would have no match in the
    // script.
    if (c.sql) {
      script.expect(c.sql);
      script.column("NAME", SQLT_CHR, 40);
    }
    const VYRWCHAR* names[] = {c.column};
    DB_COLUMN_DEF* defs = nullptr;
    EXPECT_EQ(DB_table_get_column_defs(&inst, nullptr, c.table, nullptr, 1, names, &defs, nullptr), c.rc);
    // Definitions are returned exactly when the call succeeds; after a refusal the free below gets
    // null, which it ignores.
    EXPECT_EQ(defs == nullptr, c.rc != 0);
    std::free(defs);
  }
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_column_defs_test
