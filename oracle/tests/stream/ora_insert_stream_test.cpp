// Inserts through the stream's exports over the scripted Oracle client: the described
// columns, the INSERT text, every bind of every row, arrays and their failures, and the
// refusals made before anything is written.
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "raster_store/ora_raster_column.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/common/raster_cache.h"
#include "vyr/raster_records.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace ora_insert_stream_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size = 0) {
  DB_COLUMN_DEF c{};
  vyr::core::wcopy(c.name, DB_COLUMN_NAME_LEN, name);
  c.type = type;
  c.size = size;
  return c;
}

class OraInsertStreamTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"CODE");
    reg.registration_id = 12;
  }
  void open(int32_t attrbufsize = 50000) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    options.attrbufsize = attrbufsize;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }
  void TearDown() override {
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    OraInstanceTest::TearDown();
  }
  // The two columns' describe.
  void describe(const char* sql = "SELECT NAME,CODE FROM  GIS.PARCELS ") {
    script.expect(sql);
    script.column("NAME", SQLT_CHR, 10);
    script.column("CODE", SQLT_NUM, 22, 10, 0, false);
  }
  int row(const char16_t* name, int32_t code, int32_t buffered, int32_t log = 0) {
    std::u16string n = name;
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {n.data(), &code};
    return DB_stream_execute_insert_table(stream, ind, values, buffered, log);
  }
  DB_STREAM* stream = nullptr;
  DB_REGINFO reg{};
  const VYRWCHAR* names[2] = {u"NAME", u"CODE"};
  DB_COLUMN_DEF defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"CODE", DB_CT_INTEGER)};
};

TEST_F(OraInsertStreamTest, ThreeRowsOneAtATime) {
  ASSERT_NO_FATAL_FAILURE(open());
  describe();
  script.expect("INSERT INTO GIS.PARCELS (NAME,CODE) VALUES ( :a1, :a2)");
  script.binds({":a1 1/22=A; :a2 3/4=1"});
  script.binds({":a1 1/22=BB; :a2 3/4=2"});
  script.binds({":a1 1/22=CCC; :a2 3/4=3"});
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 0), 0);
  ASSERT_EQ(row(u"A", 1, 0), 0);
  ASSERT_EQ(row(u"BB", 2, 0), 0);
  ASSERT_EQ(row(u"CCC", 3, 1), 0);  // asked to gather, but the insert was opened unbuffered
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 3);
  EXPECT_EQ(script.faults(), "");
}

// An archive import records the row that fails, with its row id and the DBMS's
// message, and goes on with the next; outside an import the failure is the caller's.
TEST_F(OraInsertStreamTest, AnImportRecordsAFailedRowAndGoesOn) {
  ASSERT_NO_FATAL_FAILURE(open());
  describe();
  script.expect("INSERT INTO GIS.PARCELS (NAME,CODE) VALUES ( :a1, :a2)");
  script.binds({":a1 1/22=A; :a2 3/4=1"});
  script.binds({":a1 1/22=BB; :a2 3/4=2"});
  script.binds({":a1 1/22=CCC; :a2 3/4=3"});
  script.fail_execution(2, 1, "ORA-00001: unique constraint (GIS.PARCELS_UK) violated");
  ASSERT_EQ(DB_stream_archive_import_edit(stream), 0);
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 0), 0);
  EXPECT_EQ(row(u"A", 1, 0), 0);
  EXPECT_EQ(row(u"BB", 2, 0), 0) << "swallowed: the import goes on";
  EXPECT_EQ(stream->common.xerr.code, 0);
  EXPECT_EQ(row(u"CCC", 3, 0), 0);
  EXPECT_EQ(DB_stream_archive_import_error(stream), 0);
  int64_t row_id = 0;
  VYRWCHAR name[DB_ARCHIVE_ERROR_NAME_LEN], message[DB_ARCHIVE_ERROR_MESSAGE_LEN];
  ASSERT_EQ(DB_stream_archive_error_next(stream, &row_id, name, message), 0);
  EXPECT_EQ(row_id, 2);
  EXPECT_NE(vyr::core::narrow(message).find("ORA-00001"), std::string::npos) << vyr::core::narrow(message);
  EXPECT_EQ(DB_stream_archive_error_next(stream, &row_id, name, message), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraInsertStreamTest, AnAddsTableBindsTheStateOnEveryExecute) {
  ASSERT_NO_FATAL_FAILURE(open());
  reg.object_flags = 0x8;
  // The base table is described, the adds table written.
  describe();
  script.expect("INSERT INTO GIS.A12 PARCELS (NAME,CODE,VYR_STATE_ID) VALUES ( :a1, :a2,:s1)");
  script.binds({":a1 1/22=A; :a2 3/4=1; :s1 3/8=5"});
  script.binds({":a1 1/22=B; :a2 3/4=2; :s1 3/8=5"});
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 5, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 0), 0);
  ASSERT_EQ(row(u"A", 1, 0), 0);
  ASSERT_EQ(row(u"B", 2, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

// Adds-table inserts run on the registration's cached statement: a later insert of the
// same columns reuses it without a prepare (its binds and :s1 set again); another column
// list, an insert while another holds it, and a statement a failure freed prepare anew.
TEST_F(OraInsertStreamTest, AddsTableInsertsReuseTheRegistrationsCachedStatement) {
  OraCursorCaches caches;
  caches.cursor_limit = 50;
  inst.caches = &caches;
  reg.object_flags = 0x8;
  const char* insert2 = "INSERT INTO GIS.A12 PARCELS (NAME,CODE,VYR_STATE_ID) VALUES ( :a1, :a2,:s1)";
  const char* insert1 = "INSERT INTO GIS.A12 PARCELS (NAME,VYR_STATE_ID) VALUES ( :a1,:s1)";
  const VYRWCHAR* one_name[1] = {u"NAME"};
  auto prepares = [&](const char* sql) {
    const std::string all = script.statements();
    int n = 0;
    for (size_t at = all.find(sql); at != std::string::npos; at = all.find(sql, at + 1)) ++n;
    return n;
  };
  auto open_insert = [&](DB_STREAM** out, int64_t state, int16_t count) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    options.attrbufsize = 50000;
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(out, &inst, &caller, &options), 0);
    ASSERT_EQ(DB_stream_init_insert_table(*out, u"PARCELS", &reg, state, count, count == 2 ? names : one_name,
                                          nullptr),
              0)
        << script.faults();
    ASSERT_EQ(DB_stream_init_array_insert(*out, count, defs, 0), 0) << script.faults();
  };
  auto put = [](DB_STREAM* st, const char16_t* name, int32_t code) {
    std::u16string n = name;
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {n.data(), &code};
    return DB_stream_execute_insert_table(st, ind, values, 0, 0);
  };
  auto done = [](DB_STREAM*& st) {
    DB_stream_close(st, 1, 1);
    DB_stream_free(st);
    std::free(st);
    st = nullptr;
  };
  DB_STREAM* a = nullptr;
  DB_STREAM* b = nullptr;
  std::u16string c = u"C";
  int16_t ind[1] = {DB_IND_VALUE};
  void* values[1] = {c.data()};
  // In the order of the prepares; the cached statement takes every row sent through it.
  describe();
  script.expect(insert2);
  script.binds({":a1 1/22=A; :a2 3/4=1; :s1 3/8=5"});
  script.binds({":a1 1/22=B; :a2 3/4=2; :s1 3/8=6"});
  script.binds({":a1 1/22=D; :a2 3/4=4; :s1 3/8=8"});
  script.binds({":a1 1/22=F; :a2 3/4=6; :s1 3/8=8"});
  script.binds({":a1 1/22=G; :a2 3/4=7; :s1 3/8=11"});
  script.fail_execution(4, 1, "ORA-00001: unique constraint (GIS.A12_UK) violated");
  describe();
  script.expect("SELECT NAME FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.expect(insert1);
  script.binds({":a1 1/22=C; :s1 3/8=7"});
  describe();
  describe();
  script.expect(insert2);
  script.binds({":a1 1/22=E; :a2 3/4=5; :s1 3/8=9"});
  describe();

  // The first insert prepares the cached statement; the second, in another state, only
  // binds it again.
  ASSERT_NO_FATAL_FAILURE(open_insert(&a, 5, 2));
  EXPECT_EQ(put(a, u"A", 1), 0);
  done(a);
  ASSERT_NO_FATAL_FAILURE(open_insert(&b, 6, 2));
  EXPECT_EQ(put(b, u"B", 2), 0);
  done(b);
  EXPECT_EQ(prepares(insert2), 1);
  // Another column list takes the stream's own statement; the cached one stays for its
  // columns and serves the next insert of them.
  ASSERT_NO_FATAL_FAILURE(open_insert(&a, 7, 1));
  EXPECT_EQ(DB_stream_execute_insert_table(a, ind, values, 0, 0), 0);
  done(a);
  ASSERT_EQ(caches.versioned.size(), 1u);
  EXPECT_EQ(caches.versioned[0]->adds_insert.uses, 2);
  ASSERT_NO_FATAL_FAILURE(open_insert(&a, 8, 2));
  EXPECT_EQ(put(a, u"D", 4), 0);
  EXPECT_EQ(prepares(insert2), 1);
  // While `a` holds it, a second insert of the same columns prepares its own.
  ASSERT_NO_FATAL_FAILURE(open_insert(&b, 9, 2));
  EXPECT_EQ(put(b, u"E", 5), 0);
  done(b);
  EXPECT_EQ(prepares(insert2), 2);
  // A refused row is the caller's failure; the statement stays prepared for the next.
  EXPECT_EQ(put(a, u"F", 6), QO_DB_IO_ERROR);
  done(a);
  ASSERT_NO_FATAL_FAILURE(open_insert(&a, 11, 2));
  EXPECT_EQ(put(a, u"G", 7), 0);
  done(a);
  EXPECT_EQ(prepares(insert2), 2);
  EXPECT_EQ(caches.versioned[0]->adds_insert.uses, 4);
  EXPECT_EQ(caches.open_cached, 1);
  EXPECT_EQ(script.faults(), "");
  db_cache_versioned_cursors_free(&inst);
  inst.caches = nullptr;
}

TEST_F(OraInsertStreamTest, BufferedRowsGoAsTenArraysOfAHundredAndOneOfOne) {
  ASSERT_NO_FATAL_FAILURE(open());
  describe();
  script.expect("INSERT INTO GIS.PARCELS (NAME,CODE) VALUES ( :a1, :a2)");
  for (int i = 1; i <= 1001; ++i) script.binds({":a1 1/42=R; :a2 3/4=" + std::to_string(i)});
  for (int i = 0; i < 11; ++i) script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"GIS.PARCELS", &reg, 0, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 1), 0);
  for (int i = 1; i <= 1001; ++i) ASSERT_EQ(row(u"R", i, 1), 0) << i;
  // Ten arrays and their savepoints went; the last row waits for the flush.
  EXPECT_EQ(script.counts().executes, 20);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 22);
  EXPECT_EQ(script.faults(), "");
}

// A bulk load whose rows carry a large object goes row by row, whatever the column
// holds it as: a BLOB, or a LONG RAW, which an array cannot carry either. Each row's
// bytes go as LONG RAW, held back to the end of the INSERT.
TEST_F(OraInsertStreamTest, ALargeObjectKeepsABulkLoadRowByRow) {
  struct Case {
    const char* label;
    uint16_t dbms_type;
  } cases[] = {{"BLOB", SQLT_BLOB}, {"LONG RAW", SQLT_LBI}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (stream) DB_stream_free(stream), std::free(stream), stream = nullptr;
    ASSERT_NO_FATAL_FAILURE(open());
    script.expect("SELECT NAME,DOC,CODE FROM  GIS.PARCELS ");
    script.column("NAME", SQLT_CHR, 10);
    script.column("DOC", c.dbms_type, 4000);
    script.column("CODE", SQLT_NUM, 22, 10, 0, false);
    script.expect("INSERT INTO GIS.PARCELS (NAME,CODE,DOC) VALUES ( :a1, :a2, :a3)");
    script.binds({":a1 1/22=A; :a2 3/4=1; :a3 24/3=x'010203'"});
    script.binds({":a1 1/22=B; :a2 3/4=2; :a3 24/0=<null>"});
    const VYRWCHAR* with_doc[3] = {u"NAME", u"DOC", u"CODE"};
    const DB_COLUMN_DEF doc_defs[3] = {column(u"NAME", DB_CT_STRING, 10), column(u"DOC", DB_CT_BLOB),
                                       column(u"CODE", DB_CT_INTEGER)};
    ASSERT_EQ(DB_stream_init_insert_table(stream, u"GIS.PARCELS", &reg, 0, 3, with_doc, nullptr), 0);
    ASSERT_EQ(DB_stream_init_array_insert(stream, 3, doc_defs, 1), 0);
    uint8_t bytes[3] = {1, 2, 3};
    DB_BLOB_VALUE doc{3, 3, bytes};
    std::u16string name = u"A";
    int32_t code = 1;
    int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
    void* values[3] = {name.data(), &doc, &code};
    ASSERT_EQ(DB_stream_execute_insert_table(stream, ind, values, 1, 0), 0);
    EXPECT_EQ(script.counts().executes, 1) << "sent with its row";
    name = u"B";
    code = 2;
    ind[1] = DB_IND_NULL;
    ASSERT_EQ(DB_stream_execute_insert_table(stream, ind, values, 1, 0), 0);
    ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
    EXPECT_EQ(script.counts().executes, 2);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// The server sets the insert up again before every buffer it receives (here of 250
// rows): 420 rows give four arrays of a hundred and one of twenty at the flush, none of
// the rows gathered before a set-up dropped.
TEST_F(OraInsertStreamTest, RowsGatheredBeforeTheNextBufferSetUpStay) {
  ASSERT_NO_FATAL_FAILURE(open());
  describe();
  script.expect("INSERT INTO GIS.PARCELS (NAME,CODE) VALUES ( :a1, :a2)");
  for (int i = 1; i <= 420; ++i) script.binds({":a1 1/42=R; :a2 3/4=" + std::to_string(i)});
  for (int i = 0; i < 5; ++i) script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"GIS.PARCELS", &reg, 0, 2, names, nullptr), 0);
  for (int i = 1; i <= 420; ++i) {
    if (i % 250 == 1) ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 1), 0) << i;
    ASSERT_EQ(row(u"R", i, 1), 0) << i;
  }
  EXPECT_EQ(script.counts().executes, 8);
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 10);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraInsertStreamTest, ADuplicateInAnArrayTakesOnlyThatArray) {
  ASSERT_NO_FATAL_FAILURE(open(3 * (8 + 48 + 4)));  // arrays of three rows
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  describe();
  script.expect("INSERT INTO GIS.PARCELS (NAME,CODE) VALUES ( :a1, :a2)");
  for (int i = 1; i <= 6; ++i) script.binds({":a1 1/42=R; :a2 3/4=" + std::to_string(i)});
  script.fail_execution(2, 1, "ORA-00001: unique constraint (GIS.PARCELS_PK) violated");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("ROLLBACK TO SAVEPOINT VYR_INSERT_ARRAY");
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 1), 0);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(row(u"R", i, 1), 0) << i;
  EXPECT_EQ(row(u"R", 6, 1), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  // Neither a commit nor a rollback of the user's transaction, which stays open.
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  EXPECT_EQ(script.faults(), "");
  DB_trans_user_rollback(&inst);
}

TEST_F(OraInsertStreamTest, RefusalsBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(open());
  // A log file needs the row ids, and the registration's row-id column is not inserted.
  stream->archive.auto_log = 1;
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  EXPECT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 2, names, nullptr), QO_LOG_NO_ROWID_COLUMN);
  stream->archive.auto_log = 0;
  // A log file named at the first row: refused before that row goes.
  describe();
  script.expect("INSERT INTO GIS.PARCELS (NAME,CODE) VALUES ( :a1, :a2)");
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 0), 0);
  EXPECT_EQ(row(u"A", 1, 0, 3), QO_LOG_NO_ROWID_COLUMN);
  EXPECT_EQ(script.counts().executes, 0);
  // Layers are refused in ora_layer_insert_test.cpp, before anything is written too.
  // A table that does not exist.
  reg.object_flags = 0;
  script.expect("SELECT NAME,CODE FROM  GIS.NOPE ");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_stream_init_insert_table(stream, u"NOPE", &reg, 0, 2, names, nullptr), QO_TABLE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_insert_stream_test

namespace ora_insert_stream_test {

// An archiving table's rows are dated with the stream's archive time, one at a time and
// in arrays; a multiversioned one dates them through their states instead.
TEST_F(OraInsertStreamTest, AnArchivingTableDatesItsRows) {
  ASSERT_NO_FATAL_FAILURE(open(2 * (8 + 48 + 4)));  // arrays of two rows
  reg.object_flags = 0x40000;
  stream->archive.archive_time = 1767323045250;  // 2026-01-02 03:04:05.25 UTC
  const std::string kwx1 = ":kwx1 180/11=2026-01-02 03:04:05.250000000";
  describe();
  script.expect("INSERT INTO GIS.PARCELS (NAME,CODE,KWX_FROM_DATE) VALUES ( :a1, :a2,:kwx1)");
  script.binds({":a1 1/22=A; :a2 3/4=1; " + kwx1});
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 0), 0);
  ASSERT_EQ(row(u"A", 1, 0), 0);
  EXPECT_EQ(script.faults(), "");

  // Buffered: every row of the array carries the date.
  describe();
  script.expect("INSERT INTO GIS.PARCELS (NAME,CODE,KWX_FROM_DATE) VALUES ( :a1, :a2,:kwx1)");
  for (int i = 1; i <= 3; ++i) script.binds({":a1 1/42=R; :a2 3/4=" + std::to_string(i) + "; " + kwx1});
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  script.expect("SAVEPOINT VYR_INSERT_ARRAY");
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 1), 0);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(row(u"R", i, 1), 0) << i;
  ASSERT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.faults(), "");

  // Multiversioned: the adds table, without KWX_FROM_DATE.
  reg.object_flags = 0x40000 | 0x8;
  describe();
  script.expect("INSERT INTO GIS.A12 PARCELS (NAME,CODE,VYR_STATE_ID) VALUES ( :a1, :a2,:s1)");
  script.binds({":a1 1/22=A; :a2 3/4=1; :s1 3/8=5"});
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 5, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 0), 0);
  ASSERT_EQ(row(u"A", 1, 0), 0);
  EXPECT_EQ(script.faults(), "");

  // No archive time set: the DBMS's moment, the clock the archive trigger closes the
  // version with, never the client's.
  reg.object_flags = 0x40000;
  stream->archive.archive_time = 0;
  describe();
  script.expect("INSERT INTO GIS.PARCELS (NAME,CODE,KWX_FROM_DATE) VALUES ( :a1, :a2,:kwx1)");
  script.binds({":a1 1/22=A; :a2 3/4=1; :kwx1 180/11=2024-03-05 12:34:56.789000000"});
  script.expect("SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  script.column("UTC", SQLT_CHR, 80);
  script.column("SYSDATE", SQLT_DAT, 7);
  script.row({"2024-03-05 12:34:56.789", "2024-03-05 13:34:56"});
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"PARCELS", &reg, 0, 2, names, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 0), 0);
  ASSERT_EQ(row(u"A", 1, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

// A deletes table's three integer columns are known without a describe.
TEST_F(OraInsertStreamTest, ADeletesTableRowNeedsNoDescribe) {
  ASSERT_NO_FATAL_FAILURE(open());
  DB_REGINFO none{};
  const VYRWCHAR* deletes[3] = {u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID", u"DELETED_AT"};
  const DB_COLUMN_DEF d[3] = {column(u"VYR_DELETES_ROW_ID", DB_CT_INT64), column(u"VYR_STATE_ID", DB_CT_INT64),
                              column(u"DELETED_AT", DB_CT_INT64)};
  script.expect("INSERT INTO GIS.D12 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES ( :a1, :a2, :a3)");
  script.binds({":a1 3/8=7; :a2 3/8=5; :a3 3/8=5"});
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"D12", &none, 0, 3, deletes, nullptr), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 3, d, 0), 0);
  int64_t v[3] = {7, 5, 5};
  int16_t ind[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[3] = {&v[0], &v[1], &v[2]};
  ASSERT_EQ(DB_stream_execute_insert_table(stream, ind, values, 0, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraInsertStreamTest, AnUnregisteredTableReturnsItsIdentity) {
  ASSERT_NO_FATAL_FAILURE(open());
  inst.dbms_release = 17;
  // The user's own table: every privilege without a read.
  script.expect("SELECT NAME,CODE FROM  GIS.NOTES ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("CODE", SQLT_NUM, 22, 10, 0, false);
  script.expect(
      "SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
      "identity_column = :id_col");
  script.binds({":owner_name 1/6=GIS", ":table_name 1/10=NOTES", ":id_col 1/6=YES"});
  script.row({"ID"});
  script.expect("INSERT INTO GIS.NOTES (NAME,CODE) VALUES ( :a1, :a2) RETURNING ID INTO :identity_out");
  script.binds({":a1 1/22=A; :a2 3/4=1; :identity_out 3/8=0"});
  script.output(":identity_out", "42");
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream, u"notes", 2, names), 0);
  // Asked to gather: a row that brings its identity back goes alone all the same.
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 1), 0);
  ASSERT_EQ(row(u"A", 1, 1), 0);
  EXPECT_EQ(stream->state_edits.last_autoincrement_id, 42);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraInsertStreamTest, AnUnregisteredTableWithoutTheInsertPrivilege) {
  ASSERT_NO_FATAL_FAILURE(open());
  // Another owner's table: the user may update it, not insert into it. Nothing described.
  // The connection's ANY TABLE privileges, read once, are none.
  inst.global_privileges_read = 1;
  inst.global_privileges = 0;
  script.expect(
      "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name AND "
      "PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')");
  script.binds({":owner 1/6=VYR", ":table_name 1/10=NOTES"});
  script.column("PRIVILEGE", SQLT_CHR, 80);
  script.row({"UPDATE"});
  EXPECT_EQ(DB_stream_init_insert_noreg_table(stream, u"vyr.notes", 2, names), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");
}

// An unregistered table's ST_Geometry column: a shape bound into it as its feature id
// would reach the DBMS as a number for an object column. The set-up refuses it before
// any INSERT is prepared; the same table's other columns insert as before.
TEST_F(OraInsertStreamTest, AShapeIntoAnUnregisteredStGeometryColumnIsRefused) {
  struct Case {
    const char* name;
    bool with_shape;
  } cases[] = {{"the shape into the ST_Geometry column", true}, {"the table's other columns only", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(open());
    inst.st_owner = u"VYR";
    const VYRWCHAR* st_names[2] = {u"NAME", u"SHAPE"};
    const DB_COLUMN_DEF st_defs[2] = {column(u"NAME", DB_CT_STRING, 10), column(u"SHAPE", DB_CT_SHAPE)};
    if (c.with_shape) {
      script.expect("SELECT NAME,SHAPE FROM  GIS.ROADS ");
      script.column("NAME", SQLT_CHR, 10);
      script.column("SHAPE", SQLT_NTY, 40);
      script.column_object("ST_GEOMETRY", "VYR");
      ASSERT_EQ(DB_stream_init_insert_noreg_table(stream, u"roads", 2, st_names), 0);
      EXPECT_EQ(DB_stream_init_array_insert(stream, 2, st_defs, 0), QO_FUNCTION_NOT_SUPPORTED);
      // Nothing was prepared: a row finds no insert set up.
      std::u16string n = u"A";
      int16_t ind[2] = {DB_IND_VALUE, DB_IND_NULL};
      void* values[2] = {n.data(), nullptr};
      EXPECT_EQ(DB_stream_execute_insert_table(stream, ind, values, 0, 0), QO_INVALID_POINTER);
    } else {
      describe("SELECT NAME,CODE FROM  GIS.ROADS ");
      script.expect("INSERT INTO GIS.ROADS (NAME,CODE) VALUES ( :a1, :a2)");
      script.binds({":a1 1/22=A; :a2 3/4=1"});
      ASSERT_EQ(DB_stream_init_insert_noreg_table(stream, u"roads", 2, names), 0);
      ASSERT_EQ(DB_stream_init_array_insert(stream, 2, defs, 0), 0);
      EXPECT_EQ(row(u"A", 1, 0), 0);
    }
    EXPECT_EQ(script.faults(), "");
    DB_stream_free(stream);
    std::free(stream);
    stream = nullptr;
  }
}

// A GeoRaster column of a registered table: the insert set-up finds the raster column it
// names, the statement binds the stream's object once and each row fills it from its own
// value. A NULL value sends the object NULL, never the previous row's raster again; a row
// gathered for arrays goes alone. Without the insert privilege on the raster column's
// table the set-up is refused.
namespace {
DB_REGINFO g_images_reg{};
int32_t images_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"IMAGES") return QO_TABLE_NOREGISTERED;
  *out = g_images_reg;
  return 0;
}
QO_RASTERBAND geor_band(int32_t raster_id, int32_t width, int32_t height) {
  QO_RASTERBAND b{};
  b.rasterband_id = raster_id * 10 + 1;
  b.raster_id = raster_id;
  b.sequence_nbr = 1;
  b.band_types = 64 << 16;
  b.band_width = width;
  b.band_height = height;
  b.block_width = b.block_height = 256;
  b.eminx = b.eminy = 1;  // no extent: no spatial reference block
  return b;
}
std::string geor_bind(const QO_RASTERBAND& b) {
  std::string doc;
  EXPECT_EQ(db_geor_metadata_text(&b, 1, 0, &doc), 0);
  return ":a2 108/0=MDSYS.SDO_GEORASTER(20001, MDSYS.SDO_GEOMETRY(2003, NULL, NULL, "
         "MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(0, 0, " +
         std::to_string(b.band_width) + ", " + std::to_string(b.band_height) + ")), 'VYR_RDT_7', " +
         std::to_string(b.raster_id) + ", SYS.XMLTYPE(" + doc + "))";
}
// GIS.IMAGES registered with its raster column IMG (id 7) of the storage kind given.
QO_RASTERCOLUMN images_column(DB_INSTANCE* inst, DB_REGINFO* reg, int32_t mask) {
  inst->admin_schema = u"VYR";
  inst->common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst->common.hooks.registration_by_name_hook = images_registration;
  vyr::core::wcopy(reg->table_name, DB_REGINFO_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, u"ID");
  reg->object_flags = DB_REG_RASTER;
  g_images_reg = *reg;
  QO_RASTERCOLUMN c{};
  c.rastercolumn_id = 7;
  vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"IMAGES");
  vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  c.rastercolumn_mask = mask;
  c.permissions = QO_PRIV_SELECT | QO_PRIV_INSERT;
  return c;
}
}  // namespace


TEST_F(OraInsertStreamTest, AGeoRasterColumnTakesEachRowsOwnValue) {
  ASSERT_NO_FATAL_FAILURE(open());
  QO_RASTERCOLUMN column_rec = images_column(&inst, &reg, 0x20000);  // GeoRaster
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column_rec, 1), 0);

  const VYRWCHAR* image_names[2] = {u"ID", u"IMG"};
  const DB_COLUMN_DEF image_defs[2] = {column(u"ID", DB_CT_INTEGER), column(u"IMG", DB_CT_RASTER)};
  script.expect("SELECT ID,IMG FROM  GIS.IMAGES ");
  script.column("ID", SQLT_NUM, 22, 10, 0, false);
  script.column("IMG", SQLT_NTY, 0);
  script.column_object("SDO_GEORASTER", "MDSYS");
  const QO_RASTERBAND first = geor_band(3, 1000, 600), third = geor_band(4, 300, 200);
  script.expect("INSERT INTO GIS.IMAGES (ID,IMG) VALUES ( :a1, :a2)");
  script.binds({":a1 3/4=1; " + geor_bind(first)});
  script.binds({":a1 3/4=2; :a2 108/0=<null>"});
  script.binds({":a1 3/4=3; " + geor_bind(third)});
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"IMAGES", &reg, 0, 2, image_names, nullptr), 0);
  EXPECT_EQ(stream->raster.position, 1);
  EXPECT_EQ(stream->raster.column_id, 7);
  EXPECT_EQ(stream->raster.kind, 2);
  // Asked to gather: an object column goes a row at a time all the same.
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, image_defs, 1), 0);
  for (int32_t id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    QO_RASTERATTR value{};
    QO_RASTERBAND band = id == 1 ? first : third;
    value.raster_id = band.raster_id;
    value.band_count = 1;
    value.bands = &band;
    int16_t ind[2] = {DB_IND_VALUE, int16_t(id == 2 ? DB_IND_NULL : DB_IND_VALUE)};
    void* values[2] = {&id, &value};
    EXPECT_EQ(DB_stream_execute_insert_table(stream, ind, values, 1, 0), 0) << vyr::core::narrow(stream->common.xerr.message);
  }
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 3) << "each row on its own";
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Read-only on the table: nothing is described, nothing written.
  db_rastercolumn_cache_free(&inst);
  column_rec.permissions = QO_PRIV_SELECT;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column_rec, 1), 0);
  EXPECT_EQ(DB_stream_init_insert_table(stream, u"IMAGES", &reg, 0, 2, image_names, nullptr), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
  db_rastercolumn_cache_free(&inst);
}

// The server writes a GeoRaster's blocks before its row, as the stream's insert set-up
// leaves them: each block goes with the raster id the caller names (its band less 1 as
// the band block number) into the column's raster data table, then the row carries the
// value of that raster. The next raster's blocks follow the first row's value and still
// go with their own raster, never the one the stream wrote last.
TEST_F(OraInsertStreamTest, AGeoRastersBlocksGoInBeforeItsRow) {
  ASSERT_NO_FATAL_FAILURE(open());
  QO_RASTERCOLUMN column_rec = images_column(&inst, &reg, 0x20000);  // GeoRaster
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column_rec, 1), 0);
  struct CacheGone {
    DB_INSTANCE* inst;
    ~CacheGone() { db_rastercolumn_cache_free(inst); }
  } gone{&inst};
  const VYRWCHAR* image_names[2] = {u"ID", u"IMG"};
  script.expect("SELECT ID,IMG FROM  GIS.IMAGES ");
  script.column("ID", SQLT_NUM, 22, 10, 0, false);
  script.column("IMG", SQLT_NTY, 0);
  script.column_object("SDO_GEORASTER", "MDSYS");
  const QO_RASTERBAND first = geor_band(3, 1000, 600), next = geor_band(4, 300, 200);
  // The row's insert is prepared with the stream's arrays, the block insert at the first
  // block.
  script.expect("INSERT INTO GIS.IMAGES (ID,IMG) VALUES ( :a1, :a2)");
  script.binds({":a1 3/4=1; " + geor_bind(first)});
  script.binds({":a1 3/4=2; " + geor_bind(next)});
  script.expect(
      "INSERT INTO GIS.VYR_RDT_7 (rasterId, pyramidLevel, bandBlockNumber, rowBlockNumber, columnBlockNumber, "
      "rasterBlock) VALUES (:raster_id, :rrd_factor, :band_nbr, :row_nbr, :col_nbr, :block_data)");
  struct Block {
    int32_t raster, band, row, column;
    const char* bytes;  // two
    const char* hex;
  };
  const Block firsts[] = {{3, 1, 0, 0, "a0", "6130"}, {3, 2, 0, 1, "b1", "6231"}};
  const Block nexts[] = {{4, 1, 2, 0, "c2", "6332"}};
  auto binds = [&](const Block& b) {
    script.binds({":raster_id 3/4=" + std::to_string(b.raster), ":rrd_factor 3/4=0",
                  ":band_nbr 3/4=" + std::to_string(b.band - 1), ":row_nbr 3/4=" + std::to_string(b.row),
                  ":col_nbr 3/4=" + std::to_string(b.column), std::string(":block_data 24/2=x'") + b.hex + "'"});
  };
  for (const Block& b : firsts) binds(b);
  for (const Block& b : nexts) binds(b);
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"IMAGES", &reg, 0, 2, image_names, nullptr), 0);
  const DB_COLUMN_DEF image_defs[2] = {column(u"ID", DB_CT_INTEGER), column(u"IMG", DB_CT_RASTER)};
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, image_defs, 1), 0);
  auto write_blocks = [&](const Block* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const Block& b = blocks[i];
      unsigned char slot[6] = {0xee, 0xee, 0xee, 0xee, static_cast<unsigned char>(b.bytes[0]),
                               static_cast<unsigned char>(b.bytes[1])};
      ASSERT_EQ(DB_execute_insert_tile(stream, b.raster, b.band, 0, b.row, b.column, slot, 2), 0)
          << vyr::core::narrow(stream->common.xerr.message);
    }
    ASSERT_EQ(DB_execute_insert_tile(stream, 0, 0, 0, 0, 0, nullptr, 0), 0);
  };
  auto write_row = [&](int32_t id, const QO_RASTERBAND& band) {
    QO_RASTERBAND b = band;
    QO_RASTERATTR value{};
    value.raster_id = b.raster_id;
    value.band_count = 1;
    value.bands = &b;
    int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[2] = {&id, &value};
    EXPECT_EQ(DB_stream_execute_insert_table(stream, ind, values, 0, 0), 0)
        << vyr::core::narrow(stream->common.xerr.message);
  };
  ASSERT_NO_FATAL_FAILURE(write_blocks(firsts, 2));
  write_row(1, first);
  ASSERT_NO_FATAL_FAILURE(write_blocks(nexts, 1));
  write_row(2, next);
  EXPECT_EQ(script.counts().executes, 5);
  EXPECT_EQ(script.faults(), "") << script.params_log();
}

// The VYR.ST_RASTER object a row of these bands binds as :a2: raster id and raster
// column of the first band, write mark -1 (a plain row), the bands; the rest NULL.
std::string st_raster_bind(const std::vector<QO_RASTERBAND>& bands) {
  std::string list;
  for (const QO_RASTERBAND& b : bands)
    list += std::string(list.empty() ? "" : ", ") + "VYR.ST_RASTERBAND(" + std::to_string(b.rasterband_id) + ", " +
            std::to_string(b.sequence_nbr) + ", 4194304, " + std::to_string(b.band_width) + ", " +
            std::to_string(b.band_height) + ", 1, 1, 0, 0, 0, 0, 256, 256, 0)";
  return ":a2 108/0=VYR.ST_RASTER(" + std::to_string(bands[0].raster_id) +
         ", -1, NULL, VYR.QO_RASTERPROPERTY_LIST(VYR.QO_RASTERPROPERTY('rastercolumnID', 7, NULL)), "
         "VYR.ST_RASTERBAND_LIST(" + list + "), NULL, NULL)";
}

// An ST_Raster column's rows take the stream's one object, filled for each row with that
// row's raster only (the previous row's bands never stay, a NULL value sends NULL); a
// row that names only a raster id, as a buffer does, gives no value and is refused
// before anything is sent; the object goes with the stream.
TEST_F(OraInsertStreamTest, AnStRasterColumnTakesEachRowsOwnObject) {
  ASSERT_NO_FATAL_FAILURE(open());
  QO_RASTERCOLUMN column_rec = images_column(&inst, &reg, 0x30000);  // ST_Raster
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column_rec, 1), 0);
  const VYRWCHAR* image_names[2] = {u"ID", u"IMG"};
  const DB_COLUMN_DEF image_defs[2] = {column(u"ID", DB_CT_INTEGER), column(u"IMG", DB_CT_RASTER)};
  script.expect("SELECT ID,IMG FROM  GIS.IMAGES ");
  script.column("ID", SQLT_NUM, 22, 10, 0, false);
  script.column("IMG", SQLT_NTY, 0);
  script.column_object("ST_RASTER", "VYR");
  std::vector<QO_RASTERBAND> two = {geor_band(3, 1000, 600), geor_band(3, 1000, 600)};
  two[1].rasterband_id = 32, two[1].sequence_nbr = 2;
  std::vector<QO_RASTERBAND> one = {geor_band(4, 300, 200)};
  for (auto* bands : {&two, &one})
    for (QO_RASTERBAND& b : *bands) b.rastercolumn_id = 7;
  script.expect("INSERT INTO GIS.IMAGES (ID,IMG) VALUES ( :a1, :a2)");
  script.binds({":a1 3/4=1; " + st_raster_bind(two)});
  script.binds({":a1 3/4=2; :a2 108/0=<null>"});
  script.binds({":a1 3/4=3; " + st_raster_bind(one)});
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"IMAGES", &reg, 0, 2, image_names, nullptr), 0)
      << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(stream->raster.kind, 3);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, image_defs, 1), 0);
  for (int32_t id : {1, 2, 3, 4}) {
    SCOPED_TRACE(id);
    std::vector<QO_RASTERBAND>& bands = id == 1 ? two : one;
    QO_RASTERATTR value{};
    value.raster_id = bands[0].raster_id;
    value.band_count = id == 4 ? 0 : int32_t(bands.size());
    value.bands = id == 4 ? nullptr : bands.data();
    int16_t ind[2] = {DB_IND_VALUE, int16_t(id == 2 ? DB_IND_NULL : DB_IND_VALUE)};
    void* values[2] = {&id, &value};
    EXPECT_EQ(DB_stream_execute_insert_table(stream, ind, values, 1, 0), id == 4 ? QO_FUNCTION_NOT_SUPPORTED : 0)
        << vyr::core::narrow(stream->common.xerr.message);
  }
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().executes, 3) << "the row without a value is never sent";
  EXPECT_EQ(script.faults(), "");
  // The object and its two lists.
  EXPECT_EQ(script.objects_live(), 3);
  vyr::ora::db_stream_raster_reset(stream, 1);
  EXPECT_EQ(script.objects_live(), 0);
  db_rastercolumn_cache_free(&inst);
}

// A block-table raster column's rows carry their rasters' ids: asked to gather them, the
// insert sends them one at a time (their rasters are written with them), never refusing
// the column, and the flush commits them.
TEST_F(OraInsertStreamTest, ABlockTableRasterColumnGoesARowAtATime) {
  ASSERT_NO_FATAL_FAILURE(open());
  QO_RASTERCOLUMN column_rec = images_column(&inst, &reg, 0x10000);
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column_rec, 1), 0);
  const VYRWCHAR* image_names[2] = {u"ID", u"IMG"};
  const DB_COLUMN_DEF image_defs[2] = {column(u"ID", DB_CT_INTEGER), column(u"IMG", DB_CT_RASTER)};
  script.expect("SELECT ID,IMG FROM  GIS.IMAGES ");
  script.column("ID", SQLT_NUM, 22, 10, 0, false);
  script.column("IMG", SQLT_NUM, 22, 10, 0);
  script.expect("INSERT INTO GIS.IMAGES (ID,IMG) VALUES ( :a1, :a2)");
  script.binds({":a1 3/4=1; :a2 3/4=12"});
  script.binds({":a1 3/4=2; :a2 3/4=<null>"});
  ASSERT_EQ(DB_stream_init_insert_table(stream, u"IMAGES", &reg, 0, 2, image_names, nullptr), 0);
  ASSERT_EQ(DB_stream_set_rastercolumn_id(stream, 7), 0);
  ASSERT_EQ(DB_stream_init_array_insert(stream, 2, image_defs, 1), 0);
  for (int32_t id : {1, 2}) {
    QO_RASTERATTR value{};
    value.raster_id = 12;
    int16_t ind[2] = {DB_IND_VALUE, int16_t(id == 2 ? DB_IND_NULL : DB_IND_VALUE)};
    void* values[2] = {&id, &value};
    EXPECT_EQ(DB_stream_execute_insert_table(stream, ind, values, 1, 0), 0) << id;
  }
  EXPECT_EQ(script.counts().executes, 2) << "each row on its own";
  // The flush ends them as it ends an array: committed, so that a later refused flush
  // cannot take them back.
  const auto commits = script.counts().commits;
  EXPECT_EQ(DB_stream_flush_buffered_inserts(stream), 0);
  EXPECT_EQ(script.counts().commits, commits + 1);
  EXPECT_EQ(script.faults(), "");
  db_rastercolumn_cache_free(&inst);
}

}  // namespace ora_insert_stream_test
