// Column definitions of a table: the keyset tables' fixed columns, the server's cached
// records (row-id kinds by the registration's flags), the describe of a SELECT when a
// record is missing, whether a table's database may be used, the buffered insert's
// parameter layout, table names split into parts and the qualifier search.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_names.h"
#include "stream/mss_column_defs.h"
#include "stream_fixture.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::free_stream;
using msstest::make_stream;
using msstest::N;
using msstest::Scripted;
using msstest::W;
using namespace vyr::sqlserver;

// The server's column records of the table the tests ask for.
struct CachedColumn {
  const char16_t* name;
  int32_t type, size, flags;
};
// The list that lookup() answers from. It is shared by the whole process and replaced as a whole
// by use_cache(), so a test sees only the columns it has set itself.
std::vector<CachedColumn>& cached() {
  static std::vector<CachedColumn> columns;
  return columns;
}
// Nothing sets this back to zero. The one test that reads it expects an exact count, which holds
// because it is the first in file order to install the release hook.
int releases = 0;
int32_t lookup_rc = 0;  // the lookup's answer when not 0

// Stands in for the server's column lookup. With lookup_rc set it returns before touching out or
// count; otherwise it hands over a fresh block that the receiver gives back through release().
int32_t lookup(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  if (lookup_rc != 0) return lookup_rc;
  // One entry more than needed, so an empty list still asks for a non-zero size and does not
  // depend on what calloc returns for zero bytes. The extra entry is not counted.
  auto* records = static_cast<DB_COLUMN_REGINFO*>(std::calloc(cached().size() + 1, sizeof(DB_COLUMN_REGINFO)));
  for (size_t i = 0; i < cached().size(); ++i) {
    vyr::core::wcopy(records[i].column_name, DB_COLREG_COLUMN_LEN, cached()[i].name);
    records[i].vyr_type = cached()[i].type;
    records[i].column_size = cached()[i].size;
    records[i].object_flags = cached()[i].flags;
  }
  *out = records;
  *count = static_cast<int16_t>(cached().size());
  return 0;
}
void release(int16_t, DB_COLUMN_REGINFO* records) {
  ++releases;
  std::free(records);
}

class MssColumnDefs : public Scripted {
 protected:
  void use_cache(std::vector<CachedColumn> columns) {
    cached() = std::move(columns);
    // Clears an answer left by an earlier test, so a test that wants the lookup to fail must set
    // lookup_rc after this call, not before.
    lookup_rc = 0;
    inst_->common.hooks.server_context = this;
    inst_->common.hooks.column_defs_hook = &lookup;
    inst_->common.hooks.column_defs_release = &release;
  }
  DB_REGINFO registration(int32_t flags) {
    DB_REGINFO r{};
    r.registration_id = 12;
    r.object_flags = flags;
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return r;
  }
};

// Calls the function under test and copies its array into a vector, so that tests need not free
// it. On failure out is left empty and the array is not read. A layers array, when asked for,
// remains the caller's to free.
int column_defs(DB_INSTANCE* inst, DB_STREAM* s, const char16_t* table, const DB_REGINFO* reg,
                std::vector<const VYRWCHAR*> names, std::vector<DB_COLUMN_DEF>* out, QO_LAYER*** layers = nullptr) {
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_get_column_defs(inst, s, table, reg, int16_t(names.size()), names.data(), &defs, layers);
  out->clear();
  if (rc == 0) out->assign(defs, defs + names.size());
  std::free(defs);
  return rc;
}

TEST_F(MssColumnDefs, KeysetTablesHaveTheirFixedColumns) {
  open_ready();
  std::vector<DB_COLUMN_DEF> defs;
  ASSERT_EQ(column_defs(inst_, nullptr, u"tempdb.dbo.##KEYSET_12_3", nullptr, {u"str_val", u"KEYSET_ID"}, &defs), 0)
      << "the prefix and the names under the case rule";
  EXPECT_EQ(N(defs[0].name), "STR_VAL");
  EXPECT_EQ(defs[0].type, DB_CT_NSTRING);
  EXPECT_EQ(defs[0].size, 256);
  EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
  // The lower-case name without a database prefix is still taken for a keyset table, and a column
  // outside the fixed set is refused. No statement is scripted for either call.
  EXPECT_EQ(column_defs(inst_, nullptr, u"##keyset_12_3", nullptr, {u"SHAPE"}, &defs), QO_COLUMN_NOEXIST);
}

// A cached record per column: row-id kinds by the registration's flags, nullability from
// the record, a shape column with the stream's layer.
TEST_F(MssColumnDefs, CachedRecordsAndTheirRowIdKinds) {
  open_ready();
  // In these records bit 1 marks a row id, bit 2 tells the first kind from the second, and bit 4
  // makes the column nullable. So 1 | 2 is a row id that is not nullable, and 1 | 4 is one of the
  // other kind that is.
  use_cache({{u"OBJECTID", DB_CT_INTEGER, 10, 1 | 2}, {u"owner_id", DB_CT_INTEGER, 10, 1 | 4},
             {u"SHAPE", DB_CT_SHAPE, 0, 4}, {u"name", DB_CT_NSTRING, 40, 0}});
  struct Case {
    int32_t reg_flags;
    int16_t engine_kind, user_kind;
  };
  // The registration's 0x10 moves both row-id kinds up by three, from 1 and 2 to 4 and 5. An
  // ordinary column has kind 3 in both cases.
  for (const Case& c : {Case{1, 1, 2}, Case{1 | 0x10, 4, 5}}) {
    DB_REGINFO reg = registration(c.reg_flags);
    std::vector<DB_COLUMN_DEF> defs;
    ASSERT_EQ(column_defs(inst_, nullptr, u"parcels", &reg, {u"objectid", u"OWNER_ID", u"name"}, &defs), 0);
    EXPECT_EQ(defs[0].rowid_kind, c.engine_kind) << c.reg_flags;
    EXPECT_EQ(defs[1].rowid_kind, c.user_kind) << c.reg_flags;
    EXPECT_EQ(defs[2].rowid_kind, 3);
    EXPECT_EQ(defs[0].nullable, 0);
    EXPECT_EQ(defs[1].nullable, 1);
    EXPECT_EQ(defs[2].size, 40);
  }
  DB_STREAM* s = make_stream(inst_, 10);
  QO_LAYER layer{};
  layer.layer_id = 4;
  // The stream only borrows this local layer. It is taken away again before free_stream(), so that
  // freeing the stream cannot reach an object on the stack.
  s->common.layer = &layer;
  std::vector<DB_COLUMN_DEF> defs;
  QO_LAYER** layers = nullptr;
  ASSERT_EQ(column_defs(nullptr, s, u"parcels", nullptr, {u"name", u"SHAPE"}, &defs, &layers), 0)
      << "the stream's instance";
  EXPECT_EQ(layers[0], nullptr);
  // The layers array runs parallel to the asked names: null for name, the stream's own layer for
  // SHAPE. Only the array is freed, not the layer it points to.
  EXPECT_EQ(layers[1], &layer);
  std::free(layers);
  s->common.layer = nullptr;
  free_stream(s);
  // Two lookups from the loop over the registrations and one through the stream.
  EXPECT_EQ(releases, 3) << "every lookup's records are given back";
}

// A column the records lack: the SELECT of every asked column is described instead, with
// the registration's row-id column marked.
TEST_F(MssColumnDefs, AMissingRecordFallsBackToADescribe) {
  open_ready();
  use_cache({{u"OBJECTID", DB_CT_INTEGER, 10, 3}});
  // One column without a record is enough to describe them all: OBJECTID is selected too although
  // its record exists, in the order in which the columns were asked.
  odbc_.expect("SELECT OBJECTID, area FROM gisdb.editor1.parcels");
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("area", SQL_DOUBLE, 53, 0, true);
  DB_REGINFO reg = registration(1 | 2 | 0x10);
  std::vector<DB_COLUMN_DEF> defs;
  ASSERT_EQ(column_defs(inst_, nullptr, u"gisdb.editor1.parcels", &reg, {u"OBJECTID", u"area"}, &defs), 0);
  // A described column has no record flags, so the registration alone decides the kind. Flags 1 |
  // 2 | 0x10 give 4 here, while flag 1 alone gives 2 in the next test.
  EXPECT_EQ(defs[0].rowid_kind, 4);
  EXPECT_EQ(defs[1].type, DB_CT_DOUBLE);
  EXPECT_EQ(defs[1].rowid_kind, 3);
  // a SELECT that describes nothing is a missing table
  inst_->common.hooks.column_defs_hook = nullptr;
  odbc_.expect("SELECT a FROM gisdb.editor1.gone");
  EXPECT_EQ(column_defs(inst_, nullptr, u"gisdb.editor1.gone", nullptr, {u"a"}, &defs), QO_TABLE_NOEXIST);
}

// A table the server has not registered yet (the row-id column of a registration being
// created) is described by its SELECT; another failure of the lookup is the answer.
TEST_F(MssColumnDefs, AnUnregisteredTableIsDescribed) {
  open_ready();
  use_cache({});
  lookup_rc = QO_TABLE_NOREGISTERED;
  odbc_.expect("SELECT OBJECTID FROM gisdb.editor1.parcels");
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, true);
  DB_REGINFO reg = registration(1);
  std::vector<DB_COLUMN_DEF> defs;
  ASSERT_EQ(column_defs(inst_, nullptr, u"gisdb.editor1.parcels", &reg, {u"OBJECTID"}, &defs), 0);
  EXPECT_EQ(N(defs[0].name), "OBJECTID");
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[0].nullable, 1);
  EXPECT_EQ(defs[0].rowid_kind, 2);
  lookup_rc = QO_OUT_OF_MEMORY;
  EXPECT_EQ(column_defs(inst_, nullptr, u"gisdb.editor1.parcels", &reg, {u"OBJECTID"}, &defs), QO_OUT_OF_MEMORY)
      << "no describe sent";
  lookup_rc = 0;
}

// The current database without a query; another instance's own database refused.
TEST_F(MssColumnDefs, DatabasesThatMayBeUsed) {
  open_ready();
  inst_->single_database = 0;  // the scripted session's database is an instance's own
  // The name matches the session's database apart from case, and the next call names no database
  // at all. Both are answered without a scripted statement.
  EXPECT_EQ(db_database_is_usable(inst_, u"GISDB.editor1.parcels", nullptr), 1);
  EXPECT_EQ(db_database_is_usable(inst_, u"parcels", nullptr), 1);
  odbc_.expect("SELECT count(*) FROM otherdb.vyr.VYR_table_registry where database_name != 'otherdb'");
  // Zero means that the registry in otherdb lists no tables of other databases, which marks it as
  // an instance's own database and so refuses it.
  odbc_.row({"0"});
  EXPECT_EQ(db_database_is_usable(inst_, u"otherdb.editor1.roads", nullptr), 0);
  EXPECT_NE(log_text().find("Database otherdb is a instance admin db."), std::string::npos) << log_text();
  // a database without a registry is a user database only beside the central one
  for (const auto& [admin, usable] : {std::pair{u"gisdb", 0}, {u"vyr", 1}}) {
    vyr::core::wcopy(inst_->admin_database, MSS_NAME_LEN, admin);
    odbc_.expect("SELECT count(*) FROM userdb.vyr.VYR_table_registry where database_name != 'userdb'");
    // The registry table does not exist there. The answer then depends on the admin database: with
    // gisdb, the session's own, userdb is refused; with vyr it is accepted.
    odbc_.fail("42S02", 208, "Invalid object name 'userdb.vyr.VYR_table_registry'.");
    EXPECT_EQ(db_database_is_usable(inst_, nullptr, u"userdb"), usable) << N(admin);
  }
  vyr::core::wcopy(inst_->admin_database, MSS_NAME_LEN, u"gisdb");
  inst_->common.hooks.column_defs_hook = nullptr;
  odbc_.expect("SELECT count(*) FROM otherdb.vyr.VYR_table_registry where database_name != 'otherdb'");
  odbc_.row({"0"});
  std::vector<DB_COLUMN_DEF> defs;
  // The refusal also reaches the column definitions: the database check fails first, and no SELECT
  // on the table is scripted.
  EXPECT_EQ(column_defs(inst_, nullptr, u"otherdb.editor1.roads", nullptr, {u"a"}, &defs), QO_INVALID_DATABASE);
  inst_->single_database = 1;
  EXPECT_EQ(db_database_is_usable(inst_, nullptr, u"userdb"), 0);
}

TEST_F(MssColumnDefs, BigintColumn) {
  open_ready();
  // Both rounds describe the column with the same size of 19, so only the SQL type can make the
  // difference. The -1 set below shows that the 0 was really written.
  for (const auto& [type, want] : {std::pair{SQL_BIGINT, 1}, {SQL_INTEGER, 0}}) {
    odbc_.expect("select OBJECTID from gisdb.editor1.parcels");
    odbc_.column("OBJECTID", type, 19, 0, false);
    int32_t is_bigint = -1;
    ASSERT_EQ(db_column_is_bigint(inst_, u"OBJECTID", u"gisdb.editor1.parcels", &is_bigint), 0);
    EXPECT_EQ(is_bigint, want);
  }
}

// Each column type's pair, the columns an archiving table adds after them, and a type
// that has no pair.
TEST_F(MssColumnDefs, InsertParameterLayout) {
  open_ready();
  // The sizes 4000 and 4001 stand on either side of the limit up to which a string keeps its size.
  // The last two records have types without a pair and are left out of names below.
  use_cache({{u"s", DB_CT_SMALLINT, 5, 0},    {u"i", DB_CT_INTEGER, 10, 0},  {u"f", DB_CT_FLOAT, 0, 0},
             {u"d", DB_CT_DOUBLE, 0, 0},      {u"big", DB_CT_INT64, 19, 0},  {u"s4000", DB_CT_STRING, 4000, 0},
             {u"s4001", DB_CT_STRING, 4001, 0}, {u"b", DB_CT_BLOB, 300, 0},  {u"when", DB_CT_DATE, 23, 0},
             {u"SHAPE", DB_CT_SHAPE, 0, 0},   {u"doc", DB_CT_XML, 0, 0},     {u"g", DB_CT_UUID, 38, 0},
             {u"c", DB_CT_CLOB, 0, 0},        {u"n", DB_CT_NSTRING, 12, 0},  {u"nc", DB_CT_NCLOB, 0, 0},
             {u"bad0", 0, 0, 0},              {u"bad16", 16, 0, 0}});
  DB_STREAM* s = make_stream(inst_, 10);
  const std::vector<const VYRWCHAR*> names = {u"s", u"i",    u"f", u"d",   u"big", u"s4000", u"s4001", u"b",
                                              u"when", u"SHAPE", u"doc", u"g", u"c", u"n",     u"nc"};
  // Read these as type and size pairs in the order of names. For example s4000 gives 14, 4000, but
  // s4001 gives 15, 0; the shape goes as type 6 like the blob, with size 0; and the uuid's 38
  // becomes 39.
  const std::vector<int32_t> want = {1, 2, 2, 4, 3, 4, 4, 8, 11, 8, 14, 4000, 15, 0, 6, 300, 7, 16, 6, 0, 2, 4, 12, 39, 15,
                                     0, 14, 12, 15, 0};
  struct Case {
    const char* name;
    int32_t reg_flags, extra_id;
    std::vector<int32_t> tail;
  };
  // The tail holds the pairs expected after the table's own columns. Archiving adds an id and a
  // date; flag 0x10 widens the id from 2, 4 to 11, 8; and flag 8 along with archiving adds
  // nothing.
  const Case cases[] = {
      {"plain", 0, 0, {}},
      {"extra id", 0, 1, {11, 8}},
      {"archiving", 0x40000, 0, {2, 4, 7, 16}},
      {"archiving, 64-bit ids", 0x40000 | 0x10, 0, {11, 8, 7, 16}},
      {"archiving and versioned", 0x40000 | 8, 0, {}},
  };
  for (const Case& c : cases) {
    DB_REGINFO reg = registration(c.reg_flags);
    int16_t count = 0;
    int32_t* pairs = nullptr;
    ASSERT_EQ(db_stream_insert_param_types(s, u"parcels", &reg, c.extra_id, int16_t(names.size()), names.data(),
                                           &count, &pairs),
              0)
        << c.name;
    std::vector<int32_t> expected = want;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    // count is a number of pairs, so the array holds twice as many integers. This must hold before
    // the next line reads that far through the pointer.
    ASSERT_EQ(count * 2, int(expected.size())) << c.name;
    EXPECT_EQ(std::vector<int32_t>(pairs, pairs + count * 2), expected) << c.name;
    std::free(pairs);
  }
  // a binary XML registration sends documents as bytes
  DB_REGINFO binary = registration(0x400000);
  int16_t count = 0;
  int32_t* pairs = nullptr;
  const VYRWCHAR* doc[] = {u"doc"};
  ASSERT_EQ(db_stream_insert_param_types(s, u"parcels", &binary, 0, 1, doc, &count, &pairs), 0);
  EXPECT_EQ(pairs[0], DB_CT_BLOB);
  std::free(pairs);
  for (const VYRWCHAR* bad : {u"bad0", u"bad16"}) {
    const VYRWCHAR* one[] = {u"s", bad};
    // A value that is neither null nor a real block, so the check below proves that the call
    // itself cleared the pointer. The bad column comes after a good one, so the failure happens
    // with one pair already worked out.
    pairs = reinterpret_cast<int32_t*>(1);
    EXPECT_EQ(db_stream_insert_param_types(s, u"parcels", nullptr, 0, 2, one, &count, &pairs), QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(pairs, nullptr) << "nothing handed over";
  }
  free_stream(s);
}

TEST(MssTableNames, PartsOfATableName) {
  struct Case {
    const char16_t* name;
    int rc;
    const char* database;
    const char* owner;
    const char* table;
  };
  // A missing or empty owner is filled with the one passed in, while a missing database stays
  // empty. Dots inside brackets do not split the name, and the brackets stay in the parts.
  const Case cases[] = {
      {u"parcels", 0, "", "editor1", "parcels"},
      {u"gis.parcels", 0, "", "gis", "parcels"},
      {u"gisdb.gis.parcels", 0, "gisdb", "gis", "parcels"},
      {u"gisdb..parcels", 0, "gisdb", "editor1", "parcels"},
      {u"[my.db].[a.b].[p.q]", 0, "[my.db]", "[a.b]", "[p.q]"},
      {u"a.b.c.d", QO_INVALID_PARAM_VALUE, "", "", ""},
      {u"gisdb.gis.a_table_name_of_one_hundred_and_sixty_one_units_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       QO_NAME_TOO_LONG, "", "", ""},
  };
  for (const Case& c : cases) {
    TableNameParts parts;
    ASSERT_EQ(db_parse_table_name(c.name, u"editor1", &parts), c.rc) << N(c.name);
    if (c.rc != 0) continue;
    EXPECT_EQ(vyr::core::narrow(parts.database), c.database) << N(c.name);
    EXPECT_EQ(vyr::core::narrow(parts.owner), c.owner) << N(c.name);
    EXPECT_EQ(vyr::core::narrow(parts.table), c.table) << N(c.name);
  }
}

// "<qualifier>." found under the case rule, wherever it stands in the text.
TEST(MssTableNames, QualifierSearch) {
  DB_INSTANCE inst{};
  const std::u16string sql = u"SELECT a, PARCELS.SHAPE.STArea() FROM parcels";
  inst.case_rule = 2;
  // "SELECT a, " is ten units long, so the qualifier starts at offset 10. The match needs the dot
  // after it, which here leads to STArea.
  EXPECT_EQ(db_sql_find_qualifier(&inst, u"parcels.shape", sql), std::optional<size_t>(10));
  EXPECT_EQ(db_sql_find_qualifier(&inst, u"roads", sql), std::nullopt);
  // The 300 leading blanks move the expected offset from 10 to 310, showing that the search is not
  // confined to the start of a long text.
  const std::u16string long_sql = std::u16string(300, u' ') + sql;
  EXPECT_EQ(db_sql_find_qualifier(&inst, u"parcels.shape", long_sql), std::optional<size_t>(310));
  // Under rule 1 the case has to match exactly, so the lower-case qualifier that rule 2 accepted
  // is no longer found.
  inst.case_rule = 1;
  EXPECT_EQ(db_sql_find_qualifier(&inst, u"parcels.shape", sql), std::nullopt);
  EXPECT_EQ(db_sql_find_qualifier(&inst, u"PARCELS.SHAPE", sql), std::optional<size_t>(10));
}

using MssNoregStream = Scripted;

TEST_F(MssNoregStream, TableWithoutRegistrationAndItsKey) {
  open_ready();
  DB_STREAM* s = make_stream(inst_, 10);
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(s, u"plain", u"pk", 2), 0);
  // The parts in the DBMS's case, the connected user and database filling the gaps.
  EXPECT_EQ(N(s->table_owner), "EDITOR1") << "the connected user";
  EXPECT_EQ(N(s->table_name), "PLAIN");
  EXPECT_EQ(N(s->table_database), "GISDB");
  EXPECT_EQ(N(s->noreg_key_column), "pk");
  EXPECT_EQ(s->noreg_dml_mode, 2);
  // Closing resets the table without registration, its key column and the mode, but the stream
  // itself stays allocated: it is read after this and freed separately.
  DB_stream_close(s, 0, 0);
  EXPECT_EQ(s->noreg_dml_mode, 0);
  EXPECT_EQ(s->noreg_key_column[0], 0);
  EXPECT_EQ(s->table_name[0], 0);
  free_stream(s);
}

}  // namespace
