// Deletes through the stream's exports over the scripted Oracle client: every DELETE and
// archive-closing text with its binds, the product codes of each failure, the id lists
// in batches or one collection, schema-edit deletes of a multiversioned table and the
// refusals made before anything is sent. The caller's transaction is never ended.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "../statement/ora_test_instance.h"
#include "raster_store/ora_raster_column.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "xml/ora_xml_versioned.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace ora_delete_stream_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

// The registrations the server's hook knows, by "OWNER.TABLE".
DB_REGINFO g_registered{};
bool g_has_registration = false;

int registration_hook(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (!g_has_registration) return QO_TABLE_NOREGISTERED;
  const std::u16string name = std::u16string(g_registered.owner) + u"." + g_registered.table_name;
  if (name != table) return QO_TABLE_NOREGISTERED;
  *out = g_registered;
  return 0;
}

// 2026-12-30 01:02:03.5 UTC.
constexpr int64_t kArchiveMoment = 1798592523500;
const char* const kArchiveBinds = ":kwx2 180/11=2026-12-30 01:02:03.500000000; :max_date 12/7=9999-12-31 23:59:59";
const char* const kDuplicateEnd = "ORA-00001: unique constraint (GIS.KWX_CT2_12) violated";

class OraDeleteStreamTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.hooks.registration_by_name_hook = registration_hook;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    reg.registration_id = 12;
    g_has_registration = false;
    DB_STREAM_OPTIONS options{};
    const DB_STREAM_CALLER caller{u"GIS", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    stream->archive.archive_time = kArchiveMoment;
  }
  void TearDown() override {
    g_has_registration = false;
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    OraInstanceTest::TearDown();
  }
  // The hook answers with the fixture's registration from now on.
  void registered(int32_t flags) {
    reg.object_flags = flags;
    g_registered = reg;
    g_has_registration = true;
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  DB_STREAM* stream = nullptr;
  DB_REGINFO reg{};
};

TEST_F(OraDeleteStreamTest, ByConditionTextsAndCodes) {
  struct Case {
    const char16_t* table;
    const char16_t* where;
    const char* sql;
    long rows;
    int oracle_code;  // 0: the execution succeeds
    int expected;
  } cases[] = {
      {u"PARCELS", nullptr, "DELETE FROM GIS.PARCELS WHERE 1 = 1", 3, 0, 0},
      {u"gis.parcels", u"   ", "DELETE FROM GIS.PARCELS WHERE 1 = 1", 3, 0, 0},
      {u"PARCELS", u"  where AREA > 10", "DELETE FROM GIS.PARCELS WHERE (AREA > 10)", 2, 0, 0},
      {u"OTHER.ROADS", u"WHERE NAME = 'a;b'", "DELETE FROM OTHER.ROADS WHERE (NAME = 'a;b')", 1, 0, 0},
      {u"PARCELS", u"AREA > 1000", "DELETE FROM GIS.PARCELS WHERE (AREA > 1000)", 0, 0, QO_NO_ROWS_DELETED},
      {u"PARCELS", u"NOPE > 1", "DELETE FROM GIS.PARCELS WHERE (NOPE > 1)", 0, 904, QO_COLUMN_NOEXIST},
      {u"PARCELS", u"AREA >> 1", "DELETE FROM GIS.PARCELS WHERE (AREA >> 1)", 0, 920, QO_SQL_SYNTAX_ERROR},
      {u"GONE", u"AREA > 1", "DELETE FROM GIS.GONE WHERE (AREA > 1)", 0, 942, QO_TABLE_NOEXIST},
      {u"PARCELS", u"AREA > 1", "DELETE FROM GIS.PARCELS WHERE (AREA > 1)", 0, 1031, QO_NO_PERMISSIONS},
      {u"PARCELS", u"AREA > 1", "DELETE FROM GIS.PARCELS WHERE (AREA > 1)", 0, 2292, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    script.expect(c.sql);
    if (c.oracle_code) {
      if (c.oracle_code == 920) vyr::ora::testing::not_oracle().insert(c.sql);
      script.fail(c.oracle_code, ("ORA-" + std::to_string(c.oracle_code) + ": refused").c_str());
    } else {
      script.row_count(c.rows);
    }
    EXPECT_EQ(DB_stream_delete_where(stream, c.table, c.where), c.expected) << c.sql;
    if (c.oracle_code) EXPECT_EQ(stream->common.xerr.dbms_code, c.oracle_code) << c.sql;
    next();
  }
  // A condition that is not one piece goes nowhere.
  for (const char16_t* bad : {u"1 = 1; DROP TABLE GIS.PARCELS", u"A = 1) OR (1 = 1", u"A = 'open"})
    EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", bad), QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraDeleteStreamTest, OneRowByItsId) {
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 42");
  script.row_count(1);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), 0);
  next();
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 43");
  script.row_count(0);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 43), QO_ROW_NOEXIST);
  next();
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 44");
  script.fail(60, "ORA-00060: deadlock detected while waiting for resource");
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 44), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 60);
  next();
  // Without a row-id column there is nothing to key by.
  DB_REGINFO none = reg;
  none.rowid_column[0] = 0;
  EXPECT_EQ(DB_stream_delete_row(stream, &none, 1), QO_NO_VYR_ROWID_COLUMN);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

// Without an archive time of the stream the rows close at the DBMS's moment (UTC), the
// clock the table's triggers and defaults read, not at 1970; one moment a transaction.
TEST_F(OraDeleteStreamTest, AnArchivingTableClosesAtTheDbmsMomentWithoutAnArchiveTime) {
  reg.object_flags = DB_REG_ARCHIVING;
  stream->archive.archive_time = 0;
  script.expect("SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  script.column("UTC", SQLT_CHR, 80);
  script.column("SYSDATE", SQLT_DAT, 7);
  script.row({"2026-12-30 01:02:03.500", "2026-12-29 20:02:03"});
  script.expect("UPDATE GIS.PARCELS SET kwx_to_date = :kwx2 WHERE OBJECTID = 42 and kwx_to_date = :max_date");
  script.binds({kArchiveBinds});
  script.row_count(1);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), 0);
  next();
  // The moment unread (the DBMS answers an error): nothing is closed.
  script.expect("SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  script.fail(3113, "ORA-03113: end-of-file on communication channel");
  EXPECT_NE(DB_stream_delete_row(stream, &reg, 42), 0);
  next();
  // Inside the caller's transaction its first edit's moment holds for all of them; the
  // next transaction reads it again.
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  script.expect("SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  script.column("UTC", SQLT_CHR, 80);
  script.column("SYSDATE", SQLT_DAT, 7);
  script.row({"2026-12-30 01:02:03.500", "2026-12-29 20:02:03"});
  for (const char* id : {"42", "43"}) {
    const std::string update =
        std::string("UPDATE GIS.PARCELS SET kwx_to_date = :kwx2 WHERE OBJECTID = ") + id + " and kwx_to_date = :max_date";
    script.expect(update.c_str());
    script.binds({kArchiveBinds});
    script.row_count(1);
  }
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), 0);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 43), 0);
  DB_trans_user_rollback(&inst);
  next();
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  script.expect("SELECT TO_CHAR(SYS_EXTRACT_UTC(SYSTIMESTAMP), 'YYYY-MM-DD HH24:MI:SS.FF3'), SYSDATE FROM dual");
  script.column("UTC", SQLT_CHR, 80);
  script.column("SYSDATE", SQLT_DAT, 7);
  script.row({"2026-12-30 01:02:04.000", "2026-12-29 20:02:04"});
  script.expect("UPDATE GIS.PARCELS SET kwx_to_date = :kwx2 WHERE OBJECTID = 44 and kwx_to_date = :max_date");
  script.binds({":kwx2 180/11=2026-12-30 01:02:04.000000000; :max_date 12/7=9999-12-31 23:59:59"});
  script.row_count(1);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 44), 0);
  DB_trans_user_rollback(&inst);
  next();
}

TEST_F(OraDeleteStreamTest, AnArchivingTableClosesItsCurrentRows) {
  reg.object_flags = DB_REG_ARCHIVING;
  // One row: closed at the stream's archive time.
  script.expect("UPDATE GIS.PARCELS SET kwx_to_date = :kwx2 WHERE OBJECTID = 42 and kwx_to_date = :max_date");
  script.binds({kArchiveBinds});
  script.row_count(1);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), 0);
  next();
  // A history row of the object already ends then: the open row goes instead.
  script.expect("UPDATE GIS.PARCELS SET kwx_to_date = :kwx2 WHERE OBJECTID = 42 and kwx_to_date = :max_date");
  script.binds({kArchiveBinds});
  script.fail(1, kDuplicateEnd);
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 42 AND kwx_to_date = :max_date");
  script.binds({":max_date 12/7=9999-12-31 23:59:59"});
  script.row_count(1);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), 0);
  next();
  // By condition the same: the rows are closed, or on the duplicate end deleted, never
  // left as they are with success answered.
  registered(DB_REG_ARCHIVING);
  script.expect("UPDATE GIS.PARCELS SET kwx_to_date = :kwx2 WHERE (AREA > 10) and kwx_to_date = :max_date");
  script.binds({kArchiveBinds});
  script.fail(1, kDuplicateEnd);
  script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > 10) AND kwx_to_date = :max_date");
  script.binds({":max_date 12/7=9999-12-31 23:59:59"});
  script.row_count(2);
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 10"), 0);
  next();
  script.expect("UPDATE GIS.PARCELS SET kwx_to_date = :kwx2 WHERE (AREA > 10) and kwx_to_date = :max_date");
  script.binds({kArchiveBinds});
  script.fail(1, kDuplicateEnd);
  script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > 10) AND kwx_to_date = :max_date");
  script.binds({":max_date 12/7=9999-12-31 23:59:59"});
  script.row_count(0);
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 10"), QO_NO_ROWS_DELETED);
  next();
  // Another unique key is a failure like any other, and nothing is deleted.
  script.expect("UPDATE GIS.PARCELS SET kwx_to_date = :kwx2 WHERE (AREA > 10) and kwx_to_date = :max_date");
  script.binds({kArchiveBinds});
  script.fail(1, "ORA-00001: unique constraint (GIS.PARCELS_PK) violated");
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 10"), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1);
  EXPECT_EQ(script.counts().executes, 1);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraDeleteStreamTest, IdsOfAnUnregisteredTableInBatchesOf150) {
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream, u"gis.notes", u"ID", 1), 0);
  std::vector<int64_t> ids;
  for (int64_t i = 1; i <= 301; ++i) ids.push_back(i);
  auto batch = [&](int64_t first, int64_t last) {
    std::string sql = "DELETE FROM GIS.NOTES WHERE ID IN (";
    for (int64_t i = first; i <= last; ++i) sql += (i > first ? "," : "") + std::to_string(i);
    return sql + ")";
  };
  // Only the last batch finds a row: the list is deleted.
  for (auto [first, last, rows] : {std::tuple{1, 150, 0L}, {151, 300, 0L}, {301, 301, 1L}}) {
    script.expect(batch(first, last).c_str());
    script.row_count(rows);
  }
  EXPECT_EQ(DB_stream_delete_by_ids(stream, nullptr, ids.data(), 301), 0);
  EXPECT_EQ(script.counts().executes, 3);
  next();
  // None does: -1002.
  for (auto [first, last] : {std::pair{1, 150}, {151, 300}, {301, 301}}) {
    script.expect(batch(first, last).c_str());
    script.row_count(0);
  }
  EXPECT_EQ(DB_stream_delete_by_ids(stream, nullptr, ids.data(), 301), QO_NO_ROWS_DELETED);
  next();
  // The first failing batch ends the call: the third is never sent.
  script.expect(batch(1, 150).c_str());
  script.row_count(150);
  script.expect(batch(151, 300).c_str());
  script.fail(60, "ORA-00060: deadlock detected while waiting for resource");
  EXPECT_EQ(DB_stream_delete_by_ids(stream, nullptr, ids.data(), 301), QO_DB_IO_ERROR);
  EXPECT_EQ(script.counts().executes, 2);
  next();
  EXPECT_EQ(DB_stream_delete_by_ids(stream, nullptr, ids.data(), 0), 0);
  // A key column that is no name never reaches a statement.
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream, nullptr, u"ID) OR (1=1", 1), 0);
  EXPECT_EQ(DB_stream_delete_by_ids(stream, nullptr, ids.data(), 1), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraDeleteStreamTest, IdsOfARegisteredTableInOneCollection) {
  const char* sql =
      "DELETE FROM GIS.PARCELS WHERE OBJECTID IN (select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST "
      "(:numtab as VYR.vyrnumtab)) t) ";
  const int64_t ids[] = {7, 9, 1000000000001};
  script.expect(sql);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(7, 9, 1000000000001)"});
  script.row_count(2);
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 3), 0);
  next();
  // A list none of whose rows is left is done as well.
  script.expect(sql);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(7)"});
  script.row_count(0);
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 1), 0);
  next();
  script.expect(sql);
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(7)"});
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 1), QO_TABLE_NOEXIST);
  next();
  // An archiving table: the collection's rows closed, or on the duplicate end deleted.
  reg.object_flags = DB_REG_ARCHIVING;
  const char* close =
      "UPDATE GIS.PARCELS SET kwx_to_date = :kwx2 WHERE OBJECTID IN (select /*+ CARDINALITY (t 1) */ "
      "t.column_value from table (CAST (:numtab as VYR.vyrnumtab)) t)  and kwx_to_date = :max_date";
  script.expect(close);
  script.binds({std::string(kArchiveBinds) + "; :numtab 108/0=VYR.VYRNUMTAB(7, 9)"});
  script.fail(1, kDuplicateEnd);
  script.expect(
      "DELETE FROM GIS.PARCELS WHERE OBJECTID IN (select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST "
      "(:numtab as VYR.vyrnumtab)) t)  AND kwx_to_date = :max_date");
  script.binds({":max_date 12/7=9999-12-31 23:59:59; :numtab 108/0=VYR.VYRNUMTAB(7, 9)"});
  script.row_count(2);
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 2), 0);
  EXPECT_EQ(script.objects_live(), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraDeleteStreamTest, AMultiversionedTableOnlyInSchemaEditMode) {
  registered(DB_REG_MULTIVERSION);
  reg.object_flags = DB_REG_MULTIVERSION;
  const int64_t ids[] = {5};
  // Outside schema-edit mode its base rows would vanish under every version.
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 10"), QO_NOT_SET_UP);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 5), QO_NOT_SET_UP);
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 1), QO_NOT_SET_UP);
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", u"AREA > 10"), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), QO_NOT_SET_UP);
  EXPECT_EQ(script.counts().executes, 0);
  next();
  // In it: the deletes rows of every matching row, the adds rows, the base rows.
  ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, 1), 0);
  auto three = [&](const char* condition, long deletes, long adds, long base) {
    const std::string c = condition;
    script.expect(("DELETE FROM GIS.D12 WHERE VYR_DELETES_ROW_ID IN ( SELECT OBJECTID FROM GIS.PARCELS WHERE " + c +
                   " UNION SELECT OBJECTID FROM GIS.A12 WHERE " + c + ")")
                      .c_str());
    script.row_count(deletes);
    script.expect(("DELETE FROM GIS.A12 WHERE " + c).c_str());
    script.row_count(adds);
    script.expect(("DELETE FROM GIS.PARCELS WHERE " + c).c_str());
    script.row_count(base);
  };
  three("(AREA > 10)", 1, 0, 0);
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 10"), 0);
  next();
  three("(AREA > 10)", 0, 0, 0);
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 10"), QO_NO_ROWS_DELETED);
  next();
  three("OBJECTID = 5", 0, 0, 1);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 5), 0);
  next();
  three("OBJECTID IN (5)", 0, 1, 0);
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 1), 0);
  next();
  // A failing step ends it.
  script.expect(
      "DELETE FROM GIS.D12 WHERE VYR_DELETES_ROW_ID IN ( SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > 10) UNION "
      "SELECT OBJECTID FROM GIS.A12 WHERE (AREA > 10))");
  script.row_count(1);
  script.expect("DELETE FROM GIS.A12 WHERE (AREA > 10)");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 10"), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.faults(), "");
}

// A prepared delete of a multiversioned table in schema-edit mode writes its deletes,
// adds and base tables, the stream's parameters bound on every statement (the deletes
// rows of matching base and adds rows in two, each marker once a statement), with each
// execute's values; a failing statement ends the execute.
TEST_F(OraDeleteStreamTest, APreparedDeleteOfAMultiversionedTableBindsEveryStatement) {
  registered(DB_REG_MULTIVERSION);
  reg.object_flags = DB_REG_MULTIVERSION;
  ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, 1), 0);
  int32_t area = 10;
  DB_INPUT_DESC defs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE values[1] = {{&area, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, defs, values);
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", u"AREA > ?"), 0);
  auto four = [&](const char* bind, long deletes, long adds, long base) {
    for (const char* from : {"GIS.PARCELS", "GIS.A12"}) {
      script.expect((std::string("DELETE FROM GIS.D12 WHERE VYR_DELETES_ROW_ID IN (SELECT OBJECTID FROM ") + from +
                     " WHERE (AREA > :i1))")
                        .c_str());
      script.binds({bind});
      script.row_count(from[4] == 'P' ? deletes : 0);
    }
    script.expect("DELETE FROM GIS.A12 WHERE (AREA > :i1)");
    script.binds({bind});
    script.row_count(adds);
    script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > :i1)");
    script.binds({bind});
    script.row_count(base);
  };
  four(":i1 3/4=10", 0, 0, 2);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), 0);
  next();
  area = 20;
  four(":i1 3/4=20", 1, 0, 0);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), 0);
  next();
  four(":i1 3/4=30", 0, 0, 0);
  area = 30;
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), QO_NO_ROWS_DELETED);
  next();
  script.expect("DELETE FROM GIS.D12 WHERE VYR_DELETES_ROW_ID IN (SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > :i1))");
  script.binds({":i1 3/4=30"});
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.counts().executes, 1);
  EXPECT_EQ(script.faults(), "");
  DB_stream_set_parameter_info(stream, 0, nullptr, nullptr);
}

// A versioned table whose registration moves its edits to the base table: its deletes
// take the base rows alone, as a plain table's do, and touch neither companion.
TEST_F(OraDeleteStreamTest, AVersionedTableWhoseEditsGoToTheBaseLosesBaseRowsOnly) {
  registered(DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE);
  reg.object_flags = DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE;
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 5");
  script.row_count(1);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 5), 0);
  next();
  script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > 10)");
  script.row_count(0);
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 10"), QO_NO_ROWS_DELETED);
  next();
  const int64_t ids[] = {5, 7};
  script.expect(
      "DELETE FROM GIS.PARCELS WHERE OBJECTID IN (select /*+ CARDINALITY (t 1) */ t.column_value from table (CAST "
      "(:numtab as VYR.vyrnumtab)) t) ");
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(5, 7)"});
  script.row_count(2);
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 2), 0);
  EXPECT_EQ(script.faults(), "");
  next();
  // Without the flag the same table is refused outside schema-edit mode.
  reg.object_flags = DB_REG_MULTIVERSION;
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 5), QO_NOT_SET_UP);
  EXPECT_EQ(script.counts().executes, 0);
}

TEST_F(OraDeleteStreamTest, APreparedDeleteRunsWithEachSetOfParameters) {
  const char* sql = "DELETE FROM GIS.PARCELS WHERE (AREA > :i1 AND NAME = 'x ?')";
  script.expect(sql);
  script.binds({":i1 3/4=10"});
  script.binds({":i1 3/4=20"});
  script.row_count(2);
  int32_t area = 10;
  DB_INPUT_DESC defs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE values[1] = {{&area, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, defs, values);
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", u"where AREA > ? AND NAME = 'x ?'"), 0);
  // Prepared once, executed twice.
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), 0);
  area = 20;
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), 0);
  next();
  // A failed execute prepares again the next time; no row is -1002.
  script.expect(sql);
  script.binds({":i1 3/4=30"});
  script.fail_execution(1, 60, "ORA-00060: deadlock detected while waiting for resource");
  script.expect(sql);
  script.binds({":i1 3/4=30"});
  script.row_count(0);
  area = 30;
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", u"AREA > ? AND NAME = 'x ?'"), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(stream->common.xerr.dbms_code, 60);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), QO_NO_ROWS_DELETED);
  next();
  // Without a condition, every row; without an init, nothing.
  DB_stream_set_parameter_info(stream, 0, nullptr, nullptr);
  script.expect("DELETE FROM OTHER.ROADS");
  script.row_count(4);
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"other.roads", nullptr), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, nullptr), 0);
  ASSERT_EQ(DB_stream_close(stream, 1, 1), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, nullptr), QO_NOT_SET_UP);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraDeleteStreamTest, RefusalsAndTheCallersTransaction) {
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  // A versioned table's rasters without the raster code's logs (its other versions may
  // name them), and documents without the XML code's cleaner: nothing is deleted.
  for (int32_t flags : {DB_REG_RASTER | DB_REG_MULTIVERSION, DB_REG_XML}) {
    reg.object_flags = flags;
    const int64_t ids[] = {1};
    EXPECT_EQ(DB_stream_delete_row(stream, &reg, 1), QO_OPERATION_NOT_AVAILABLE);
    EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 1), QO_OPERATION_NOT_AVAILABLE);
    registered(flags);
    EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", nullptr), QO_OPERATION_NOT_AVAILABLE);
  }
  EXPECT_EQ(script.counts().executes, 0);
  // A failed delete leaves the caller's transaction open: no commit, no rollback.
  g_has_registration = false;
  script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > 1)");
  script.fail(2292, "ORA-02292: integrity constraint (GIS.FK) violated - child record found");
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 1"), QO_DB_IO_ERROR);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  EXPECT_EQ(script.faults(), "");
  DB_trans_user_rollback(&inst);
}

// With the XML code's cleaner, a table with XML columns loses the documents its deleted
// rows leave (one row, a list of ids, a prepared condition), in the caller's transaction; a
// versioned one's that no version names any more, in schema-edit mode or with its edits
// moved to the base.
TEST_F(OraDeleteStreamTest, DeletedRowsTakeTheirXmlDocumentsAlong) {
  inst.xml_delete_orphan_docs = &db_xml_delete_orphan_docs_hook;
  reg.object_flags = DB_REG_XML;
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 42");
  script.row_count(1);
  script.expect("SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id");
  script.binds({":registration_id 3/4=12"});
  script.row({"3", "DEED"});
  script.expect("DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT DEED FROM GIS.PARCELS WHERE GIS.PARCELS.DEED = "
                "GIS.vyr_xml_doc3.VYR_XML_ID)");
  const int commits = script.counts().commits;
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), 0);
  EXPECT_EQ(script.counts().commits, commits);
  next();

  // No row deleted: no document either.
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 43");
  script.row_count(0);
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 43), QO_ROW_NOEXIST);
  next();

  // Rows deleted by a list of ids, and by a condition prepared for the table.
  auto orphans = [&] {
    script.expect("SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id");
    script.binds({":registration_id 3/4=12"});
    script.row({"3", "DEED"});
    script.expect("DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT DEED FROM GIS.PARCELS WHERE GIS.PARCELS.DEED = "
                  "GIS.vyr_xml_doc3.VYR_XML_ID)");
  };
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID IN (select /*+ CARDINALITY (t 1) */ t.column_value from table "
                "(CAST (:numtab as VYR.vyrnumtab)) t) ");
  script.binds({":numtab 108/0=VYR.VYRNUMTAB(42, 44)"});
  script.row_count(2);
  orphans();
  const int64_t ids[] = {42, 44};
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 2), 0);
  EXPECT_EQ(script.counts().commits, commits);
  next();
  script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > 1)");
  script.row_count(3);
  orphans();
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"GIS.PARCELS", u"AREA > 1"), 0);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), 0);
  EXPECT_EQ(script.counts().commits, commits);
  next();

  // A versioned table outside schema-edit mode is still refused before anything is sent.
  reg.object_flags = DB_REG_XML | DB_REG_MULTIVERSION;
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), QO_NOT_SET_UP);
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 2), QO_NOT_SET_UP);
  EXPECT_EQ(script.counts().executes, 0);
  next();

  // A versioned table's documents no base or adds row names any more go: in schema-edit
  // mode after its deletes, adds and base rows; with its edits moved to the base after
  // its base rows. None go when no row went.
  const char* versioned_orphans =
      "DELETE FROM GIS.vyr_xml_doc3 WHERE NOT EXISTS (SELECT DEED FROM GIS.PARCELS WHERE GIS.PARCELS.DEED = "
      "GIS.vyr_xml_doc3.VYR_XML_ID) AND  NOT EXISTS (SELECT DEED FROM GIS.A12 WHERE GIS.A12.DEED = "
      "GIS.vyr_xml_doc3.VYR_XML_ID)";
  struct Case {
    const char* what;
    int32_t flags;
    int schema_edit;
    long rows;
  } cases[] = {
      {"schema-edit", DB_REG_XML | DB_REG_MULTIVERSION, 1, 1},
      {"schema-edit, no row", DB_REG_XML | DB_REG_MULTIVERSION, 1, 0},
      {"edits to the base", DB_REG_XML | DB_REG_MULTIVERSION | DB_REG_EDITS_TO_BASE, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reg.object_flags = c.flags;
    ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, c.schema_edit), 0);
    if (c.schema_edit) {
      script.expect(
          "DELETE FROM GIS.D12 WHERE VYR_DELETES_ROW_ID IN ( SELECT OBJECTID FROM GIS.PARCELS WHERE OBJECTID = 42 "
          "UNION SELECT OBJECTID FROM GIS.A12 WHERE OBJECTID = 42)");
      script.row_count(0);
      script.expect("DELETE FROM GIS.A12 WHERE OBJECTID = 42");
      script.row_count(c.rows);
    }
    script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 42");
    script.row_count(c.schema_edit ? 0 : c.rows);
    if (c.rows > 0) {
      script.expect("SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id");
      script.binds({":registration_id 3/4=12"});
      script.row({"3", "DEED"});
      script.expect(versioned_orphans);
    }
    EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), c.rows > 0 ? 0 : QO_ROW_NOEXIST);
    EXPECT_EQ(script.counts().commits, commits);
    next();
  }
  ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, 0), 0);
}

// A multiversioned table's block-table rasters: the rasters of the rows about to go are
// logged first (base and adds rows in schema-edit mode; the base rows when its edits go
// to the base), and after the rows went those no row names any more are removed, in the
// caller's transaction; an id list goes as literal batches; a prepared delete with
// markers reads the rows' ids with its parameters bound first.
TEST_F(OraDeleteStreamTest, AVersionedTablesBlockTableRastersGoByTheirLog) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  static std::vector<std::string> g_events;
  static vyr::oci::ScriptedOci* g_script;
  g_script = &script;
  inst.raster_log_where = [](DB_INSTANCE*, const DB_REGINFO*, const VYRWCHAR* table, const VYRWCHAR* condition,
                             DB_LOGFILE_INFO*) -> int32_t {
    g_events.push_back("log " + vyr::core::narrow(table) + " " + vyr::core::narrow(condition) + " after " +
                       std::to_string(g_script->counts().executes));
    return 0;
  };
  inst.raster_delete_logged = [](DB_INSTANCE*, const DB_REGINFO*, const DB_LOGFILE_INFO*, int32_t commit) -> int32_t {
    g_events.push_back("clean commit " + std::to_string(commit) + " after " +
                       std::to_string(g_script->counts().executes));
    return 0;
  };
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  QO_RASTERCOLUMN column{};
  column.rastercolumn_id = 5;
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  column.rastercolumn_mask = 0x10000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column, 1), 0);
  // Schema-edit mode: deletes, adds and base tables.
  registered(DB_REG_MULTIVERSION | DB_REG_RASTER);
  ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, 1), 0);
  g_events.clear();
  script.expect(
      "DELETE FROM GIS.D12 WHERE VYR_DELETES_ROW_ID IN ( SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > 1) UNION "
      "SELECT OBJECTID FROM GIS.A12 WHERE (AREA > 1))");
  script.row_count(1);
  script.expect("DELETE FROM GIS.A12 WHERE (AREA > 1)");
  script.row_count(1);
  script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > 1)");
  script.row_count(2);
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 1"), 0) << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(g_events, (std::vector<std::string>{"log GIS.PARCELS (AREA > 1) after 0", "log GIS.A12 (AREA > 1) after 0",
                                                "clean commit 0 after 3", "clean commit 0 after 3"}));
  next();
  // A prepared delete whose markers the stream's parameters bind: the log's query binds
  // none, so the rows' ids are read with the parameters bound and logged as literals; a
  // table none of whose rows match logs nothing.
  int32_t area = 1;
  DB_INPUT_DESC defs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE values[1] = {{&area, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, defs, values);
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", u"AREA > ?"), 0);
  g_events.clear();
  script.expect("SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  script.row({"42"});
  script.row({"44"});
  script.expect("SELECT OBJECTID FROM GIS.A12 WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  for (const char* from : {"GIS.PARCELS", "GIS.A12"}) {
    script.expect((std::string("DELETE FROM GIS.D12 WHERE VYR_DELETES_ROW_ID IN (SELECT OBJECTID FROM ") + from +
                   " WHERE (AREA > :i1))")
                      .c_str());
    script.binds({":i1 3/4=1"});
    script.row_count(0);
  }
  script.expect("DELETE FROM GIS.A12 WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  script.row_count(0);
  script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  script.row_count(2);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), 0) << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(g_events, (std::vector<std::string>{"log GIS.PARCELS OBJECTID IN (42,44) after 2", "clean commit 0 after 6"}));
  EXPECT_EQ(script.transactions(), "");
  next();
  // Its edits moved to the base: the base rows alone, ids as literal batches.
  ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, 0), 0);
  reg.object_flags = DB_REG_MULTIVERSION | DB_REG_RASTER | DB_REG_EDITS_TO_BASE;
  g_events.clear();
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID IN (42,44)");
  script.row_count(2);
  const int64_t ids[] = {42, 44};
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 2), 0) << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(g_events, (std::vector<std::string>{"log GIS.PARCELS OBJECTID IN (42,44) after 0", "clean commit 0 after 1"}));
  next();
  // Its prepared delete with markers: the 151 ids read go to the log in lists of 150 and 1.
  g_events.clear();
  script.expect("SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  std::string first_list;
  for (int id = 1; id <= 151; ++id) {
    const std::string text = std::to_string(id);
    script.row({text.c_str()});
    if (id <= 150) first_list += (id > 1 ? "," : "") + std::to_string(id);
  }
  script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  script.row_count(151);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), 0) << vyr::core::narrow(stream->common.xerr.message);
  EXPECT_EQ(g_events, (std::vector<std::string>{"log GIS.PARCELS OBJECTID IN (" + first_list + ") after 1",
                                                "log GIS.PARCELS OBJECTID IN (151) after 1", "clean commit 0 after 2",
                                                "clean commit 0 after 2"}));
  next();
  DB_stream_set_parameter_info(stream, 0, nullptr, nullptr);
  // A failed delete: no clean-up.
  g_events.clear();
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 42");
  script.fail(2292, "ORA-02292: integrity constraint (GIS.FK) violated - child record found");
  EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), QO_DB_IO_ERROR);
  EXPECT_EQ(g_events, (std::vector<std::string>{"log GIS.PARCELS OBJECTID = 42 after 0"}));
  EXPECT_EQ(script.transactions(), "");
  next();
  db_rastercolumn_cache_free(&inst);
  inst.raster_log_where = nullptr;
  inst.raster_delete_logged = nullptr;
  DB_trans_user_rollback(&inst);
}

// A multiversioned table's GeoRaster or ST_Raster values: their triggers remove a
// raster's data with the row that goes, so the rows that stay are asked first whether
// they name a raster of the rows about to go (each row picked by ROWID through the
// caller's condition, so a row whose condition is NULL stays). Named: -1008 with nothing
// deleted; else the deletes run. GeoRaster values of the adds table have no trigger:
// their rows going remove no data (but do not stay either).
TEST_F(OraDeleteStreamTest, AVersionedTablesObjectRastersGoOnlyWhenNoRowThatStaysNamesThem) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  static int g_logged;
  inst.raster_log_where = [](DB_INSTANCE*, const DB_REGINFO*, const VYRWCHAR*, const VYRWCHAR*,
                             DB_LOGFILE_INFO*) -> int32_t { return ++g_logged, 0; };
  inst.raster_delete_logged = [](DB_INSTANCE*, const DB_REGINFO*, const DB_LOGFILE_INFO*, int32_t) -> int32_t {
    return 0;
  };
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  const std::string st_schema_edit =
      "SELECT raster_id FROM (SELECT k.IMG.raster_id raster_id FROM GIS.PARCELS k WHERE k.ROWID NOT IN (SELECT ROWID "
      "FROM GIS.PARCELS WHERE (AREA > 1)) UNION ALL SELECT k.IMG.raster_id raster_id FROM GIS.A12 k WHERE k.ROWID NOT "
      "IN (SELECT ROWID FROM GIS.A12 WHERE (AREA > 1))) WHERE raster_id IN (SELECT g.IMG.raster_id FROM GIS.PARCELS g "
      "WHERE g.ROWID IN (SELECT ROWID FROM GIS.PARCELS WHERE (AREA > 1)) UNION ALL SELECT g.IMG.raster_id FROM GIS.A12 "
      "g WHERE g.ROWID IN (SELECT ROWID FROM GIS.A12 WHERE (AREA > 1)))";
  const std::string geor_schema_edit =
      "SELECT raster_id FROM (SELECT k.IMG.rasterid raster_id FROM GIS.PARCELS k WHERE k.ROWID NOT IN (SELECT ROWID "
      "FROM GIS.PARCELS WHERE (AREA > 1)) UNION ALL SELECT k.IMG.rasterid raster_id FROM GIS.A12 k WHERE k.ROWID NOT "
      "IN (SELECT ROWID FROM GIS.A12 WHERE (AREA > 1))) WHERE raster_id IN (SELECT g.IMG.rasterid FROM GIS.PARCELS g "
      "WHERE g.ROWID IN (SELECT ROWID FROM GIS.PARCELS WHERE (AREA > 1)))";
  const std::string st_base =
      "SELECT raster_id FROM (SELECT k.IMG.raster_id raster_id FROM GIS.PARCELS k WHERE k.ROWID NOT IN (SELECT ROWID "
      "FROM GIS.PARCELS WHERE (AREA > 1)) UNION ALL SELECT k.IMG.raster_id raster_id FROM GIS.A12 k) WHERE raster_id "
      "IN (SELECT g.IMG.raster_id FROM GIS.PARCELS g WHERE g.ROWID IN (SELECT ROWID FROM GIS.PARCELS WHERE (AREA > "
      "1)))";
  const std::vector<std::string> schema_edit_deletes = {
      "DELETE FROM GIS.D12 WHERE VYR_DELETES_ROW_ID IN ( SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > 1) UNION "
      "SELECT OBJECTID FROM GIS.A12 WHERE (AREA > 1))",
      "DELETE FROM GIS.A12 WHERE (AREA > 1)", "DELETE FROM GIS.PARCELS WHERE (AREA > 1)"};
  const std::vector<std::string> base_deletes = {"DELETE FROM GIS.PARCELS WHERE (AREA > 1)"};
  const struct Case {
    const char* what;
    int32_t mask;
    bool schema_edit;
    std::string check;
    const char* named;  // a raster id a row that stays names; null: none
    std::vector<std::string> deletes;
    int logs;  // GeoRaster rows are logged as block tables' are
  } cases[] = {
      {"ST_Raster, schema-edit, none named", 0x30000, true, st_schema_edit, nullptr, schema_edit_deletes, 0},
      {"ST_Raster, schema-edit, named", 0x30000, true, st_schema_edit, "7", {}, 0},
      {"GeoRaster, schema-edit, none named", 0x20000, true, geor_schema_edit, nullptr, schema_edit_deletes, 2},
      {"GeoRaster, schema-edit, named", 0x20000, true, geor_schema_edit, "7", {}, 0},
      {"ST_Raster, edits to the base, none named", 0x30000, false, st_base, nullptr, base_deletes, 0},
      {"ST_Raster, edits to the base, named", 0x30000, false, st_base, "9", {}, 0},
  };
  QO_RASTERCOLUMN column{};
  column.rastercolumn_id = 5;
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    column.rastercolumn_mask = c.mask;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column, 1), 0);
    registered(DB_REG_MULTIVERSION | DB_REG_RASTER | (c.schema_edit ? 0 : DB_REG_EDITS_TO_BASE));
    ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, c.schema_edit ? 1 : 0), 0);
    g_logged = 0;
    script.expect(c.check.c_str());
    if (c.named) script.row({c.named});
    for (const std::string& sql : c.deletes) {
      script.expect(sql.c_str());
      script.row_count(1);
    }
    EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 1"), c.named ? QO_OPERATION_NOT_AVAILABLE : 0)
        << vyr::core::narrow(stream->common.xerr.message);
    EXPECT_EQ(script.counts().executes, 1 + int(c.deletes.size()));
    EXPECT_EQ(g_logged, c.logs);
    EXPECT_EQ(script.transactions(), "");
    next();
    db_rastercolumn_cache_free(&inst);
  }

  // A failing check deletes nothing and keeps the DBMS error.
  column.rastercolumn_mask = 0x30000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column, 1), 0);
  script.expect(st_base.c_str());
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 1"), QO_NO_PERMISSIONS);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1031);
  EXPECT_EQ(script.counts().executes, 1);
  next();

  // An id list goes as literal batches, each checked before it goes.
  script.expect(
      "SELECT raster_id FROM (SELECT k.IMG.raster_id raster_id FROM GIS.PARCELS k WHERE k.ROWID NOT IN (SELECT ROWID "
      "FROM GIS.PARCELS WHERE OBJECTID IN (42,44)) UNION ALL SELECT k.IMG.raster_id raster_id FROM GIS.A12 k) WHERE "
      "raster_id IN (SELECT g.IMG.raster_id FROM GIS.PARCELS g WHERE g.ROWID IN (SELECT ROWID FROM GIS.PARCELS WHERE "
      "OBJECTID IN (42,44)))");
  script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID IN (42,44)");
  script.row_count(2);
  const int64_t ids[] = {42, 44};
  EXPECT_EQ(DB_stream_delete_by_ids(stream, &reg, ids, 2), 0) << vyr::core::narrow(stream->common.xerr.message);
  next();

  // A prepared delete with markers in schema-edit mode: the rows' ids read with the
  // parameters bound, checked as literal lists (A12 has none going: all its rows stay).
  registered(DB_REG_MULTIVERSION | DB_REG_RASTER);
  ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, 1), 0);
  int32_t area = 1;
  DB_INPUT_DESC defs[1] = {{DB_CT_INTEGER, 0}};
  DB_PARAM_VALUE values[1] = {{&area, DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 1, defs, values);
  ASSERT_EQ(DB_stream_init_delete_table(stream, u"PARCELS", u"AREA > ?"), 0);
  script.expect("SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  script.row({"42"});
  script.row({"44"});
  script.expect("SELECT OBJECTID FROM GIS.A12 WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  script.expect(
      "SELECT raster_id FROM (SELECT k.IMG.raster_id raster_id FROM GIS.PARCELS k WHERE k.ROWID NOT IN (SELECT ROWID "
      "FROM GIS.PARCELS WHERE OBJECTID IN (42,44)) UNION ALL SELECT k.IMG.raster_id raster_id FROM GIS.A12 k) WHERE "
      "raster_id IN (SELECT g.IMG.raster_id FROM GIS.PARCELS g WHERE g.ROWID IN (SELECT ROWID FROM GIS.PARCELS WHERE "
      "OBJECTID IN (42,44)))");
  script.row({"42"});
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.counts().executes, 3);
  next();

  // Its edits moved to the base, 151 ids read: checks of 150 ids and of 1, one IN list
  // each whatever the count.
  registered(DB_REG_MULTIVERSION | DB_REG_RASTER | DB_REG_EDITS_TO_BASE);
  ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, 0), 0);
  script.expect("SELECT OBJECTID FROM GIS.PARCELS WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  std::string first_list;
  for (int id = 1; id <= 151; ++id) {
    const std::string text = std::to_string(id);
    script.row({text.c_str()});
    if (id <= 150) first_list += (id > 1 ? "," : "") + text;
  }
  for (const std::string& list : {first_list, std::string("151")})
    script.expect(("SELECT raster_id FROM (SELECT k.IMG.raster_id raster_id FROM GIS.PARCELS k WHERE k.ROWID NOT IN "
                   "(SELECT ROWID FROM GIS.PARCELS WHERE OBJECTID IN (" + list + ")) UNION ALL SELECT k.IMG.raster_id "
                   "raster_id FROM GIS.A12 k) WHERE raster_id IN (SELECT g.IMG.raster_id FROM GIS.PARCELS g WHERE "
                   "g.ROWID IN (SELECT ROWID FROM GIS.PARCELS WHERE OBJECTID IN (" + list + ")))")
                      .c_str());
  script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > :i1)");
  script.binds({":i1 3/4=1"});
  script.row_count(151);
  EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), 0) << vyr::core::narrow(stream->common.xerr.message);
  next();
  DB_stream_set_parameter_info(stream, 0, nullptr, nullptr);
  db_rastercolumn_cache_free(&inst);
  inst.raster_log_where = nullptr;
  inst.raster_delete_logged = nullptr;
  DB_trans_user_rollback(&inst);
}

// The shared-raster check as a DBMS runs it, on an embedded engine over a versioned
// table's base, adds and deletes rows (an ST_Raster value stands as its raster id): a
// row for which the caller's condition is NULL is not deleted, so it stays and counts; a
// raster only going rows name lets them go.
TEST_F(OraDeleteStreamTest, TheRowsThatStayAreThoseTheConditionDoesNotTake) {
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst.raster_log_where = [](DB_INSTANCE*, const DB_REGINFO*, const VYRWCHAR*, const VYRWCHAR*,
                             DB_LOGFILE_INFO*) -> int32_t { return 0; };
  inst.raster_delete_logged = [](DB_INSTANCE*, const DB_REGINFO*, const DB_LOGFILE_INFO*, int32_t) -> int32_t {
    return 0;
  };
  static sqlite3* g_db;
  ASSERT_EQ(sqlite3_open(":memory:", &g_db), SQLITE_OK);
  const auto exec = [](const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(g_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  };
  script.model(
      [](const std::string& sql, std::vector<std::string>* columns) {
        columns->clear();
        if (sql.rfind("SELECT raster_id FROM (", 0) == 0) columns->push_back("RASTER_ID");
        return !columns->empty() || sql.rfind("DELETE FROM GIS.", 0) == 0;
      },
      [](vyr::oci::ScriptedCall& c) {
        std::string q = std::regex_replace(c.sql, std::regex(R"(\b(\w+)\.IMG\.raster_id\b)"), "$1.IMG");
        q = std::regex_replace(q, std::regex(R"(\bGIS\.)"), "");
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(g_db, q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
        while (sqlite3_step(st) == SQLITE_ROW) c.rows.push_back({std::to_string(sqlite3_column_int64(st, 0))});
        sqlite3_finalize(st);
        c.row_count = sqlite3_changes(g_db);
      });
  QO_RASTERCOLUMN column{};
  column.rastercolumn_id = 5;
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  column.rastercolumn_mask = 0x30000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column, 1), 0);
  registered(DB_REG_MULTIVERSION | DB_REG_RASTER);
  ASSERT_EQ(DB_stream_set_schema_edit_mode(stream, 1), 0);
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  // Base rows 1 (raster 101) and 3 (103) have AREA > 1; row 2's AREA is NULL. The adds
  // row is a state's version of row 1, with its raster and the AREA the case gives.
  const struct Case {
    const char* what;
    const char* adds_area;
    const char* adds_raster;
    int32_t rc;
  } cases[] = {
      {"a version whose condition is NULL keeps row 1's raster", "NULL", "101", QO_OPERATION_NOT_AVAILABLE},
      {"a version the condition leaves keeps it", "0", "101", QO_OPERATION_NOT_AVAILABLE},
      {"a version going with its row lets it go", "7", "101", 0},
      {"a version of a raster of its own", "NULL", "201", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DROP TABLE IF EXISTS PARCELS; DROP TABLE IF EXISTS A12; DROP TABLE IF EXISTS D12;"
         "CREATE TABLE PARCELS (OBJECTID INTEGER, AREA INTEGER, IMG INTEGER);"
         "INSERT INTO PARCELS VALUES (1, 5, 101), (2, NULL, 102), (3, 20, 103);"
         "CREATE TABLE A12 (OBJECTID INTEGER, VYR_STATE_ID INTEGER, AREA INTEGER, IMG INTEGER);"
         "CREATE TABLE D12 (VYR_DELETES_ROW_ID INTEGER, VYR_STATE_ID INTEGER, DELETED_AT INTEGER);"
         "INSERT INTO A12 VALUES (1, 7, " + std::string(c.adds_area) + ", " + c.adds_raster + ");");
    EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 1"), c.rc)
        << vyr::core::narrow(stream->common.xerr.message);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(g_db, "SELECT group_concat(OBJECTID) FROM (SELECT OBJECTID FROM PARCELS ORDER BY 1)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), c.rc == 0 ? "2" : "1,2,3");
    sqlite3_finalize(st);
    EXPECT_EQ(script.faults(), "");
  }
  sqlite3_close(g_db);
  db_rastercolumn_cache_free(&inst);
  inst.raster_log_where = nullptr;
  inst.raster_delete_logged = nullptr;
  DB_trans_user_rollback(&inst);
}

// A block-table raster column's rasters that the deleted rows leave (its trigger marks
// them) go with their bands after the delete, in the caller's transaction; ST_Raster and
// GeoRaster values keep their raster data through their own triggers: the delete alone.
TEST_F(OraDeleteStreamTest, DeletedRowsTakeTheirBlockTablesRastersAlong) {
  inst.common.backend = services();
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  inst.raster_delete_orphans = &db_rastercolumn_delete_deleted_rows_rasters;
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  script.reset();
  const char* bands =
      "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
      "band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM GIS.VYR_BND_5 WHERE "
      "raster_id = :raster_id ORDER BY rasterband_id";
  const struct Case {
    const char* what;
    int32_t mask;
    bool cleaned;
  } cases[] = {{"block tables", 0x10000, true}, {"ST_Raster values", 0x30000, false}, {"GeoRaster values", 0x20000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QO_RASTERCOLUMN column{};
    column.rastercolumn_id = 5;
    vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(column.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(column.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    column.rastercolumn_mask = c.mask;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &column, 1), 0);
    reg.object_flags = DB_REG_RASTER;
    auto orphans = [&](std::vector<const char*> ids) {
      if (!c.cleaned) return;
      script.expect("SELECT raster_id FROM GIS.VYR_RAS_5 WHERE raster_flags is NOT NULL");
      script.column("RASTER_ID", SQLT_CHR, 40);
      for (const char* id : ids) {
        script.row({id});
      }
      for (const char* id : ids) {
        script.expect(bands);
        script.binds({std::string(":raster_id 3/4=") + id});
        for (int i = 1; i <= 18; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 40);
        script.expect("DELETE FROM GIS.VYR_RAS_5 WHERE raster_id = :raster_id");
        script.binds({std::string(":raster_id 3/4=") + id});
      }
    };
    script.expect("DELETE FROM GIS.PARCELS WHERE OBJECTID = 42");
    script.row_count(1);
    orphans({"3"});
    EXPECT_EQ(DB_stream_delete_row(stream, &reg, 42), 0) << vyr::core::narrow(stream->common.xerr.message);
    next();
    // By condition, and a prepared one; none deleted leaves the rasters alone.
    registered(DB_REG_RASTER);
    script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > 1)");
    script.row_count(2);
    orphans({});
    EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 1"), 0);
    next();
    script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > 2)");
    script.row_count(0);
    EXPECT_EQ(DB_stream_delete_where(stream, u"PARCELS", u"AREA > 2"), QO_NO_ROWS_DELETED);
    next();
    script.expect("DELETE FROM GIS.PARCELS WHERE (AREA > 3)");
    script.row_count(1);
    orphans({"8"});
    ASSERT_EQ(DB_stream_init_delete_table(stream, u"GIS.PARCELS", u"AREA > 3"), 0);
    EXPECT_EQ(DB_stream_execute_delete_table(stream, &reg), 0);
    EXPECT_EQ(script.transactions(), "");
    next();
    DB_stream_close(stream, 1, 1);
    g_has_registration = false;
    db_rastercolumn_cache_free(&inst);
  }
  EXPECT_EQ(db_trans_in_user_trans(&inst), 1);
  DB_trans_user_rollback(&inst);
}

}  // namespace ora_delete_stream_test
