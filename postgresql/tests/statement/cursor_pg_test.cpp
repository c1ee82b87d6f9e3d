// DBCursor against the PostgreSQL test bed: describe map, binary round trips, server
// cursor batching, argument errors and statement lifecycle.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "statement/pg_cursor.h"
#include "statement/pg_session.h"
#include "raster/pg_st_raster.h"
#include "pg_testbed.h"
#include "statement/pg_trans.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// Records every text the statement layer sends through PQexec.
struct ExecLog {
  std::vector<std::string> texts;
  static void observe(void* ctx, PGconn*, const char* sql) {
    static_cast<ExecLog*>(ctx)->texts.push_back(sql);
  }
  int count_prefix(const std::string& p) const {
    int n = 0;
    for (const auto& t : texts)
      if (t.rfind(p, 0) == 0) ++n;
    return n;
  }
};

// The rows from the cursor's current one on, two integer columns each, as "a:b;".
std::string two_ints_from_here(DBCursor& cur) {
  std::string got;
  int ind = 0;
  int32_t a = 0, b = 0;
  do {
    cur.getInt(1, &ind, &a);
    cur.getInt(2, &ind, &b);
    got += std::to_string(a) + ":" + std::to_string(b) + ";";
  } while (cur.fetch() == 0);
  return got;
}

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("IGNORE_SAVE_POINT");
    inst = open_session();
    ASSERT_NE(inst, nullptr);
  }
  void exec(const char16_t* sql) { ASSERT_EQ(db_execute_direct_primary(inst.get(), sql, 1, 1), 0); }
  void watch() {
    inst->exec_observer = &ExecLog::observe;
    inst->exec_observer_ctx = &log;
  }
  ExecLog log;  // outlives the session, which still sends its final COMMITs
  InstancePtr inst;
};

TEST_F(CursorTest, DescribeMapsServerTypes) {
  exec(u"CREATE TEMP TABLE tmap (c_bool bool, c_i2 int2, c_i4 int4, c_oid oid, c_i8 int8, "
       u"c_f4 float4, c_f8 float8, c_n62 numeric(6,2), c_n102 numeric(10,2), c_n numeric, "
       u"c_vc varchar(20), c_ch char(3), c_name name, c_text text, c_bytea bytea, c_xml xml, "
       u"c_date date, c_ts timestamp, c_tstz timestamptz, c_uuid uuid, c_geom geometry)");
  struct Expect {
    int32_t type, size;
    int16_t digits;
  };
  const Expect expected[] = {
      {1, 5, 0},  {1, 5, 0},  {2, 10, 0}, {2, 10, 0}, {4, 19, 0}, {3, 0, 0},  {4, 0, 0},
      {3, 6, 2},  {4, 10, 2}, {4, 16, 3}, {5, 20, 0}, {5, 3, 0},  {5, 64, 0}, {13, 60000, 0},
      {6, 60000, 0}, {10, 2147483647, 0}, {7, 8, 0}, {7, 8, 0}, {7, 8, 0}, {99, 16, 0}, {8, 0, 0},
  };
  for (int int64types : {0, 1}) {
    inst->cfg_int64types = int64types;
    DBCursor cur;
    ASSERT_EQ(cur.prepare(inst.get(), nullptr, u"SELECT * FROM tmap"), 0);
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    int32_t* sizes = nullptr;
    int64_t* oids = nullptr;
    ASSERT_EQ(cur.getColumnDefs(&n, &defs, &sizes, &oids), 0);
    ASSERT_EQ(n, int16_t(std::size(expected)));
    for (int i = 0; i < n; ++i) {
      Expect e = expected[i];
      if (i == 4 && int64types) e.type = 11;
      EXPECT_EQ(defs[i].type, e.type) << "column " << i + 1;
      EXPECT_EQ(defs[i].size, e.size) << "column " << i + 1;
      EXPECT_EQ(defs[i].decimal_digits, e.digits) << "column " << i + 1;
    }
    EXPECT_EQ(std::u16string(defs[0].name), u"c_bool");
    EXPECT_EQ(oids[19], 2950);  // uuid
    EXPECT_EQ(cur.hasShapeColumn(), 1);
    EXPECT_EQ(cur.hasRasterColumn(), 0);
    std::free(defs), std::free(sizes), std::free(oids);
  }
  // A uuid column (client type 99) is read with the byte readers.
  DBCursor u;
  ASSERT_EQ(u.prepare(inst.get(), nullptr, u"SELECT 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid"), 0);
  ASSERT_EQ(u.execute(), 0);
  int ind = -1;
  int32_t len = 0;
  unsigned char raw[16] = {};
  ASSERT_EQ(u.getBlobSegment(1, 0, &ind, &len, raw), 0);
  ASSERT_EQ(len, 16);
  EXPECT_EQ(raw[0], 0xA0);
  EXPECT_EQ(raw[15], 0x11);
}

TEST_F(CursorTest, BinaryRoundTripOfEveryClientType) {
  exec(u"CREATE TEMP TABLE trip (c_i2 int2, c_i4 int4, c_f4 float4, c_f8 float8, c_num numeric(12,3), "
       u"c_vc varchar(40), c_nvc varchar(40), c_bytea bytea, c_date timestamp, c_ts timestamp, "
       u"c_i8 int8, c_text text, c_xml xml, c_null int4)");
  const PgParamDef defs[] = {{PG_CT_SMALLINT, 2}, {PG_CT_INTEGER, 4}, {PG_CT_FLOAT, 4},  {PG_CT_DOUBLE, 8},
                             {PG_CT_DOUBLE, 1000}, {PG_CT_STRING, 40}, {PG_CT_NSTRING, 40}, {PG_CT_BLOB, 16},
                             {PG_CT_DATE, 36},   {PG_CT_DATE, 36},   {PG_CT_INT64, 8},   {PG_CT_CLOB, 0},
                             {PG_CT_XML, 200},   {PG_CT_INTEGER, 4}};
  DBCursor ins;
  ASSERT_EQ(ins.prepareWithParams(inst.get(), nullptr,
                                  u"INSERT INTO trip VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", 14, defs),
            0);
  PgTime day;
  day.tm_year = 141, day.tm_mon = 6, day.tm_mday = 4, day.tm_hour = 13, day.tm_min = 14, day.tm_sec = 15;
  PgTime stamp = day;
  stamp.msec = 678;
  unsigned char bytes[] = {0, 1, 2, 0xFE, 0xFF, 0};
  const std::u16string_view xml = u"<a>\u00E9t\u00E9</a>";
  const std::u16string_view clob = u"cl\u00F6b";  // four characters
  ASSERT_EQ(ins.setShort(1, 0, -12345), 0);
  ASSERT_EQ(ins.setInt(2, 0, -2000000000), 0);
  ASSERT_EQ(ins.setFloat(3, 0, 1.5f), 0);
  ASSERT_EQ(ins.setDouble(4, 0, -2.25e100), 0);
  ASSERT_EQ(ins.setDouble(5, 0, -1234.5), 0);
  ASSERT_EQ(ins.setString(6, 0, "plain"), 0);
  ASSERT_EQ(ins.setWString(7, 0, u"gr\u00FC\u00DF \u4E16"), 0);
  ASSERT_EQ(ins.setBlob(8, 0, bytes), 0);
  ASSERT_EQ(ins.setDate(9, 0, &day), 0);
  ASSERT_EQ(ins.setTimestamp(10, 0, &stamp), 0);
  ASSERT_EQ(ins.setInt64(11, 0, 9000000000123LL), 0);
  ASSERT_EQ(ins.setNClob(12, 0, clob), 0);
  ASSERT_EQ(ins.setXml(13, 0, xml), 0);
  ASSERT_EQ(ins.setInt(14, 0, 99), 0);
  ASSERT_EQ(ins.setInt(14, 1, 0), 0);  // NULL after a value frees it
  int32_t rows = 0;
  ASSERT_EQ(ins.executeCount(&rows), 0) << std::string(inst->common.xerr.message,
                                                       inst->common.xerr.message + 100).c_str();
  EXPECT_EQ(rows, 1);

  DBCursor sel;
  ASSERT_EQ(sel.prepare(inst.get(), nullptr, u"SELECT * FROM trip"), 0);
  ASSERT_EQ(sel.execute(), 0);
  int ind = -1;
  int16_t s = 0;
  int32_t i = 0;
  float f = 0;
  double d = 0, num = 0;
  char vc[41] = {};
  VYRWCHAR nvc[41] = {};
  PgBytes got{0, nullptr};
  int32_t got_len = 0;
  PgTime t1, t2;
  int64_t big = 0;
  VYRWCHAR text[16] = {};
  VYRWCHAR xmlback[64] = {};
  EXPECT_EQ(sel.getShort(1, &ind, &s), 0);
  EXPECT_EQ(s, -12345);
  EXPECT_EQ(ind, 0);
  sel.getInt(2, &ind, &i);
  EXPECT_EQ(i, -2000000000);
  sel.getFloat(3, &ind, &f);
  EXPECT_FLOAT_EQ(f, 1.5f);
  sel.getDouble(4, &ind, &d);
  EXPECT_DOUBLE_EQ(d, -2.25e100);
  EXPECT_EQ(sel.getDouble(5, &ind, &num), 0);
  EXPECT_DOUBLE_EQ(num, -1234.5);
  sel.getString(6, &ind, vc, sizeof vc);
  EXPECT_STREQ(vc, "plain");
  sel.getWString(7, &ind, nvc, 41);
  EXPECT_EQ(std::u16string(nvc), u"gr\u00FC\u00DF \u4E16");
  ASSERT_EQ(sel.getBlob(8, &ind, &got, &got_len), 0);
  ASSERT_EQ(got_len, int32_t(sizeof bytes));
  EXPECT_EQ(std::memcmp(got.data, bytes, sizeof bytes), 0);
  std::free(got.data);
  sel.getDate(9, &ind, &t1);
  EXPECT_EQ(t1.tm_year, 141);
  EXPECT_EQ(t1.tm_mon, 6);
  EXPECT_EQ(t1.tm_mday, 4);
  EXPECT_EQ(t1.tm_hour, 13);
  EXPECT_EQ(t1.tm_sec, 15);
  EXPECT_EQ(t1.msec, 0);
  sel.getTimestamp(10, &ind, &t2);
  EXPECT_EQ(t2.tm_min, 14);
  EXPECT_EQ(t2.msec, 678);
  sel.getInt64(11, &ind, &big);
  EXPECT_EQ(big, 9000000000123LL);
  sel.getWString(12, &ind, text, 16);
  EXPECT_EQ(std::u16string(text), u"cl\u00F6b");
  sel.getWString(13, &ind, xmlback, 64);
  EXPECT_EQ(std::u16string(xmlback), std::u16string(xml));
  i = 77;
  EXPECT_EQ(sel.getInt(14, &ind, &i), 0);
  EXPECT_EQ(ind, 1);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(sel.fetch(), -4);
}

// The raster type is not installed here: the value travels as its binary form through a
// bytea parameter and comes back as the same bytes, parsed into an equal value.
TEST_F(CursorTest, RasterValueRoundTripsInItsBinaryForm) {
  ST_RASTER_BAND_ENTRY band{};
  band.rasterband_id = 11, band.sequence = 1, band.block_width = 256, band.eminx = -1.5;
  unsigned char opaque[] = {9, 8, 7};
  ST_RASTER_VALUE v{};
  v.raster_id = 5, v.kind = 4;
  v.band_count = 1, v.bands = &band;
  v.data_length = 3, v.data = opaque;
  const PgParamDef defs[] = {{PG_CT_BLOB, 0}, {PG_CT_BLOB, 0}};
  DBCursor cur;
  ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT ?::bytea, ?::bytea", 2, defs), 0);
  ASSERT_EQ(cur.setRaster(1, 0, &v), 0);
  ASSERT_EQ(cur.setRaster(2, 1, &v), 0);
  ASSERT_EQ(cur.execute(), 0);

  char* expected = nullptr;
  int32_t cap = 0, size = 0;
  ASSERT_EQ(db_st_raster_to_binary(&v, &expected, &cap, &size), 0);
  PgBytes raw{0, nullptr};
  int ind = -1;
  int32_t len = 0;
  ASSERT_EQ(cur.getBlob(1, &ind, &raw, &len), 0);
  ASSERT_EQ(len, size);
  EXPECT_EQ(std::memcmp(raw.data, expected, size_t(size)), 0);
  std::free(raw.data);
  std::free(expected);

  ST_RASTER_VALUE back{};
  ASSERT_EQ(cur.getRaster(1, &ind, &back), 0);
  EXPECT_EQ(ind, 0);
  EXPECT_EQ(back.raster_id, 5);
  ASSERT_EQ(back.band_count, 1);
  EXPECT_EQ(std::memcmp(back.bands, &band, sizeof band), 0);
  ASSERT_EQ(back.data_length, 3);
  EXPECT_EQ(std::memcmp(back.data, opaque, 3), 0);
  db_st_raster_value_clear(&back);

  ST_RASTER_VALUE untouched{};
  untouched.raster_id = 77;
  ASSERT_EQ(cur.getRaster(2, &ind, &untouched), 0);
  EXPECT_EQ(ind, 1);
  EXPECT_EQ(untouched.raster_id, 77) << "a NULL leaves the value alone";
}

TEST_F(CursorTest, ParameterConversionsAndRanges) {
  const PgParamDef defs[] = {{PG_CT_INTEGER, 4}, {PG_CT_DOUBLE, 1000}, {PG_CT_DOUBLE, 1000}, {PG_CT_INT64, 8}};
  DBCursor cur;
  ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT ?::int4, ?::text, ?::text, ?::int8", 4, defs), 0);
  ASSERT_EQ(cur.setInt64(1, 0, 7), 0);
  EXPECT_EQ(cur.setInt64(1, 0, 4294967296LL + 7), -66);  // would wrap to another id
  ASSERT_EQ(cur.setDouble(2, 0, 12.25), 0);
  ASSERT_EQ(cur.setDouble(3, 0, 3.0), 0);
  ASSERT_EQ(cur.setDouble(4, 0, 42.9), 0);  // int8 parameter: truncated
  ASSERT_EQ(cur.execute(), 0);
  int ind = 0;
  int32_t a = 0;
  char b[32] = {}, c[32] = {};
  int64_t e = 0;
  cur.getInt(1, &ind, &a);
  cur.getString(2, &ind, b, sizeof b);
  cur.getString(3, &ind, c, sizeof c);
  cur.getInt64(4, &ind, &e);
  EXPECT_EQ(a, 7);
  EXPECT_STREQ(b, "12.25");
  EXPECT_STREQ(c, "3");
  EXPECT_EQ(e, 42);

  PgTime far;
  far.tm_year = 5874898 - 1900;
  EXPECT_EQ(cur.setDate(1, 0, &far), -66);
  DBCursor none;
  EXPECT_EQ(none.setInt64(1, 0, 1), -66);
}

TEST_F(CursorTest, ServerCursorDeliversBatches) {
  watch();
  DBCursor cur;
  cur.setServerCursor(1);
  ASSERT_EQ(cur.prepare(inst.get(), nullptr, u"SELECT g FROM generate_series(1,2500) g"), 0);
  ASSERT_EQ(cur.execute(), 0);
  EXPECT_EQ(cur.getRowCount(), 100);
  int expected = 1, rc = 0;
  do {
    int ind = 0;
    int32_t v = 0;
    cur.getInt(1, &ind, &v);
    ASSERT_EQ(v, expected);
    ++expected;
  } while ((rc = cur.fetch()) == 0);
  EXPECT_EQ(rc, -4);
  EXPECT_EQ(expected, 2501);
  EXPECT_EQ(log.count_prefix("DECLARE vyrcur_"), 1);
  EXPECT_EQ(log.count_prefix("FETCH FORWARD 100 from vyrcur_"), 1);
  // 1000, 1000, 400: the short batch was the last, no empty one is asked for.
  EXPECT_EQ(log.count_prefix("FETCH FORWARD 1000 from vyrcur_"), 3);
  // Declared in this transaction outside a user transaction: its CLOSE goes in front of
  // the transaction's end, which leaves no cursor open.
  auto open_cursors = [&] {
    db_fetch_ahead_settle(inst.get(), inst->primary);
    PGresult* r = PQexec(inst->primary, "SELECT count(*) FROM pg_cursors");
    std::string n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "error";
    PQclear(r);
    return n;
  };
  EXPECT_EQ(log.count_prefix("CLOSE vyrcur_"), 0);
  ASSERT_EQ(db_trans_commit(inst.get()), 0);
  EXPECT_EQ(log.count_prefix("CLOSE vyrcur_"), 1);
  EXPECT_EQ(open_cursors(), "0");

  // A new execution while rows remain closes the open cursor first; so does a close.
  ASSERT_EQ(cur.prepare(inst.get(), nullptr, u"SELECT g FROM generate_series(1,300) g"), 0);
  ASSERT_EQ(cur.execute(), 0);
  int closes = log.count_prefix("CLOSE vyrcur_");
  cur.close();
  ASSERT_EQ(db_trans_commit(inst.get()), 0);
  EXPECT_EQ(log.count_prefix("CLOSE vyrcur_"), closes + 1);
  EXPECT_EQ(open_cursors(), "0");

  // Anything but a SELECT is prepared plainly.
  exec(u"CREATE TEMP TABLE tsc (a int)");
  DBCursor upd;
  upd.setServerCursor(1);
  ASSERT_EQ(upd.prepare(inst.get(), nullptr, u"UPDATE tsc SET a = 1"), 0);
  EXPECT_EQ(upd.execute(), 0);
  EXPECT_EQ(log.count_prefix("DECLARE vyrcur_"), 2);

  // The same cursor declared again before the end: the kept CLOSE goes first.
  const PgParamDef count[] = {{PG_CT_INTEGER, 4}};
  cur.setServerCursor(1);  // the close above cleared it
  ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT g FROM generate_series(1, $1) g", 1, count), 0);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(cur.setInt(1, 0, 30), 0);
    ASSERT_EQ(cur.execute(), 0);
    while ((rc = cur.fetch()) == 0) {
    }
    EXPECT_EQ(rc, -4);
  }
  EXPECT_EQ(log.count_prefix("CLOSE vyrcur_"), closes + 2);  // the first run's, before the second DECLARE
  // Executed again while rows remain: closed at once, then declared again.
  ASSERT_EQ(cur.setInt(1, 0, 30), 0);
  ASSERT_EQ(cur.execute(), 0);
  ASSERT_EQ(cur.setInt(1, 0, 30), 0);
  ASSERT_EQ(cur.execute(), 0);
  EXPECT_EQ(log.count_prefix("CLOSE vyrcur_"), closes + 4);
  int32_t n = 0;
  while ((rc = cur.fetch()) == 0) ++n;
  EXPECT_EQ(n, 29);
  ASSERT_EQ(db_trans_commit(inst.get()), 0);
  EXPECT_EQ(log.count_prefix("CLOSE vyrcur_"), closes + 5);
  EXPECT_EQ(open_cursors(), "0");
}

// A server cursor asks for its next batch as soon as a full one arrives. Whatever comes
// on the connection before the rows are taken (another statement, a commit, the cursor's
// close) reads that batch first; its rows, and a batch that fails, reach the fetch that
// takes them, and the work before the failure stays.
TEST_F(CursorTest, ABatchFetchedAheadLeavesTheConnectionToOtherStatements) {
  exec(u"CREATE TEMP TABLE tahead (a int) ON COMMIT PRESERVE ROWS");
  enum Between { kNothing, kStatement, kGatheredRows, kCommit, kClose };
  const struct {
    const char* kind;
    Between between;
    int fail_at;  // the row whose value fails (0: none)
  } cases[] = {
      {"nothing between", kNothing, 0},
      {"a statement between", kStatement, 0},
      {"gathered rows between", kGatheredRows, 0},
      {"a commit between", kCommit, 0},
      {"closed early", kClose, 0},
      {"a failing batch", kNothing, 1500},
      {"a failing batch read by a statement", kStatement, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    exec(u"DELETE FROM tahead");
    ASSERT_EQ(db_trans_commit(inst.get()), 0);
    exec(u"INSERT INTO tahead VALUES (1)");  // the caller's uncommitted work
    log.texts.clear();
    watch();
    const std::string text = "SELECT 1 / (g - " + std::to_string(c.fail_at) + ") + g FROM generate_series(1,3500) g";
    const std::u16string sql(text.begin(), text.end());
    int rows = 0, rc = 0;
    {
      DBCursor ins;
      const PgParamDef def[] = {{PG_CT_INTEGER, 4}};
      ASSERT_EQ(ins.prepareWithParams(inst.get(), nullptr, u"INSERT INTO tahead VALUES ($1)", 1, def), 0);
      ins.disableSavepoint();
      DBCursor cur;
      cur.setServerCursor(1);
      ASSERT_EQ(cur.prepare(inst.get(), nullptr, sql.c_str()), 0);
      rc = cur.execute();
      while (rc == 0) {
        ++rows;
        int ind = 0;
        int64_t v = 0;
        ASSERT_EQ(cur.getInt64(1, &ind, &v), 0);
        // 1 / (g - k) is 0 for every row here but g = k + 1 (1) and g < k (-1 for g = k - 1).
        const int64_t g = rows, k = c.fail_at;
        const int64_t q = k == 0 ? (g == 1 ? 1 : 0) : (g - k == 1 ? 1 : g - k == -1 ? -1 : 0);
        ASSERT_EQ(v, q + g);
        if (rows == 150) {
          // Rows 101 to 1100 are being taken, and rows 1101 to 2100 are on their way.
          ASSERT_EQ(log.count_prefix("FETCH FORWARD 1000 from vyrcur_"), 2);
          if (c.between == kStatement) {
            DBCursor other;
            ASSERT_EQ(other.prepare(inst.get(), nullptr, u"SELECT count(*) FROM tahead"), 0);
            ASSERT_EQ(other.execute(), 0);
            int32_t n = 0;
            other.getInt(1, &ind, &n);
            EXPECT_EQ(n, 1);
          }
          if (c.between == kGatheredRows) {
            // Rows of a statement prepared before the query, sent in a pipeline of their own.
            for (int32_t a : {2, 3}) {
              ASSERT_EQ(ins.setInt(1, 0, a), 0);
              ASSERT_EQ(ins.queueParamRow(), 0);
            }
            int failed = -1;
            ASSERT_EQ(ins.executeQueued(&failed), 0);
            exec(u"DELETE FROM tahead WHERE a > 1");
          }
          if (c.between == kCommit) ASSERT_EQ(db_trans_commit(inst.get()), 0);
          if (c.between == kClose) break;
        }
        rc = cur.fetch();
      }
    }
    if (c.fail_at == 0 && c.between != kClose) {
      EXPECT_EQ(rc, -4);
      EXPECT_EQ(rows, 3500);
    } else if (c.fail_at != 0) {
      EXPECT_EQ(rc, -51);  // division by zero, in the batch of rows 1101 to 2100
      EXPECT_EQ(rows, 1100);
    } else {
      EXPECT_EQ(rows, 150);
    }
    // The connection takes statements, every savepoint is released, the failed batch's
    // taken back once (its release was sent with it, and skipped), and the work before
    // the query is still there.
    EXPECT_EQ(log.count_prefix("ROLLBACK TO SAVEPOINT"), c.fail_at != 0 ? 1 : 0);
    EXPECT_EQ(log.count_prefix("SAVEPOINT sp_"), log.count_prefix("RELEASE SAVEPOINT sp_"));
    DBCursor check;
    ASSERT_EQ(check.prepare(inst.get(), nullptr, u"SELECT count(*) FROM tahead"), 0);
    ASSERT_EQ(check.execute(), 0);
    int ind = 0;
    int32_t n = 0;
    check.getInt(1, &ind, &n);
    EXPECT_EQ(n, 1);
    inst->exec_observer = nullptr;
  }
}

// A rowset sizes the first batch of a server cursor; every later batch is 1,000 rows,
// whatever the rowset (a small rowset must not make a long result a hundred round trips).
TEST_F(CursorTest, RowsetSizesTheFirstBatchOnly) {
  struct Case {
    int rowset, rows;
    const char* first;
    int later;  // FETCH FORWARD 1000 batches; an empty last one only after a full batch
  } cases[] = {
      {1, 1, "FETCH FORWARD 1 from vyrcur_", 1},
      {50, 2050, "FETCH FORWARD 50 from vyrcur_", 3},
      {100, 2600, "FETCH FORWARD 100 from vyrcur_", 3},
      {0, 1100, "FETCH FORWARD 100 from vyrcur_", 2},
      {0, 30, "FETCH FORWARD 100 from vyrcur_", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rowset);
    log.texts.clear();
    watch();
    DBCursor cur;
    cur.setServerCursor(1);
    const std::string text = "SELECT g FROM generate_series(1," + std::to_string(k.rows) + ") g";
    const std::u16string sql(text.begin(), text.end());
    ASSERT_EQ(cur.prepare(inst.get(), nullptr, sql.c_str()), 0);
    ASSERT_EQ(cur.executeRowset(k.rowset), 0);
    int seen = 1, rc = 0;
    while ((rc = cur.fetch()) == 0) ++seen;
    EXPECT_EQ(rc, -4);
    EXPECT_EQ(seen, k.rows);
    EXPECT_EQ(log.count_prefix(k.first), 1);
    EXPECT_EQ(log.count_prefix("FETCH FORWARD 1000 from vyrcur_"), k.later);
  }
}

// Every statement's savepoint is released once it succeeded: one left open would pile up
// subtransactions for the rest of the transaction. (The transaction holds a write not yet
// committed, so that every statement takes its savepoint.)
TEST_F(CursorTest, EverySavepointIsReleased) {
  ASSERT_EQ(db_execute_direct_primary(inst.get(), u"CREATE TEMP TABLE held (a int)", 0, 0), 0);
  const struct {
    const char* kind;
    const char16_t* sql;
    bool server_cursor;
    int rows;
  } cases[] = {
      {"prepared", u"SELECT g FROM generate_series(1,3) g", false, 3},
      {"cursor, one batch", u"SELECT g FROM generate_series(1,30) g", true, 30},
      {"cursor, later batches", u"SELECT g FROM generate_series(1,2100) g", true, 2100},
      {"no rows", u"SELECT g FROM generate_series(1,0) g", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    log.texts.clear();
    watch();
    {
      DBCursor cur;
      cur.setServerCursor(c.server_cursor ? 1 : 0);
      ASSERT_EQ(cur.prepare(inst.get(), nullptr, c.sql), 0);
      int rc = cur.execute(), rows = 0;
      while (rc == 0) ++rows, rc = cur.fetch();
      EXPECT_EQ(rc, -4);
      EXPECT_EQ(rows, c.rows);
    }
    EXPECT_GT(log.count_prefix("SAVEPOINT sp_"), 0);
    EXPECT_EQ(log.count_prefix("SAVEPOINT sp_"), log.count_prefix("RELEASE SAVEPOINT sp_"));
  }
}

TEST_F(CursorTest, ArgumentErrorsAndEmptyResults) {
  DBCursor cur;
  EXPECT_EQ(cur.useConnection(2), -66);
  EXPECT_EQ(cur.setResultFormat(2), -66);
  const PgParamDef two[] = {{PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}};
  EXPECT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT ?, ?, ?", 2, two), -66);

  // A statement with parameters that never got prepared has nothing to describe.
  DBCursor broken;
  EXPECT_EQ(broken.prepareWithParams(inst.get(), nullptr, u"SELEC ?", 2, two), -42);
  EXPECT_EQ(broken.getColumnDefs(nullptr, nullptr, nullptr, nullptr), -1008);
  EXPECT_EQ(broken.execute(), -1008);

  exec(u"CREATE TEMP TABLE tempty (a int)");
  DBCursor upd;
  ASSERT_EQ(upd.prepare(inst.get(), nullptr, u"UPDATE tempty SET a = 2"), 0);
  int16_t n = 0;
  EXPECT_EQ(upd.getColumnDefs(&n, nullptr, nullptr, nullptr), -112);

  watch();
  DBCursor q;
  ASSERT_EQ(q.prepare(inst.get(), nullptr, u"SELECT a FROM tempty"), 0);
  EXPECT_EQ(q.execute(), -4);
  size_t sent = log.texts.size();
  EXPECT_EQ(q.execute(), -4);  // nothing new bound: answered without a round trip
  EXPECT_EQ(log.texts.size(), sent);
}

TEST_F(CursorTest, DbmsErrorsMapAndReachTheExtendedError) {
  const struct {
    const char16_t* sql;
    int32_t code;
    const char16_t* state;
  } cases[] = {
      {u"SELECT * FROM no_such_table_here", -37, u"SQL state: 42P01"},
      {u"SELEC 1", -42, u"SQL state: 42601"},
      {u"SELECT no_such_function_here(1)", -471, u"SQL state: 42883"},
      {u"SELECT 1/0", -51, u"SQL state: 22012"},
  };
  for (const auto& c : cases) {
    DBCursor cur;
    EXPECT_EQ(cur.executeImmediate(inst.get(), nullptr, c.sql), c.code);
    EXPECT_EQ(inst->common.xerr.code, -51);
    EXPECT_EQ(inst->common.xerr.dbms_code, c.code);
    EXPECT_EQ(std::u16string(inst->common.xerr.text), c.state);
  }
  // Only syntax and plain DBMS errors of a prepare reach the extended error.
  vyr_xerr_clear(&inst->common.xerr);
  DBCursor p;
  EXPECT_EQ(p.prepare(inst.get(), nullptr, u"SELECT * FROM no_such_table_here"), -37);
  EXPECT_EQ(inst->common.xerr.code, 0);
  // The session is still usable afterwards.
  int32_t one = 0;
  EXPECT_EQ(db_select_int(inst.get(), u"SELECT 1", &one), 0);
  EXPECT_EQ(one, 1);
}

TEST_F(CursorTest, StatementLifecycleOnTheServer) {
  watch();
  { DBCursor fresh; }
  EXPECT_EQ(log.count_prefix("DEALLOCATE"), 0);
  std::string name;
  {
    DBCursor cur;
    ASSERT_EQ(cur.prepare(inst.get(), nullptr, u"SELECT 1"), 0);
    name = cur.statementName();
    EXPECT_EQ(name.rfind("vyr_", 0), 0u);
  }
  // Closed inside the session's open transaction, the statement is deallocated in front
  // of that transaction's end, in the same round trip; outside one, at once.
  auto on_server = [&](const std::string& n) {
    PGresult* r = PQexec(inst->primary, ("SELECT count(*) FROM pg_prepared_statements WHERE name = '" + n + "'").c_str());
    std::string c = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "error";
    PQclear(r);
    return c;
  };
  EXPECT_EQ(log.count_prefix("DEALLOCATE " + name), 0);
  EXPECT_EQ(on_server(name), "1");
  ASSERT_EQ(db_trans_commit(inst.get()), 0);
  EXPECT_EQ(log.count_prefix("DEALLOCATE " + name + "; COMMIT; BEGIN"), 1);
  EXPECT_EQ(on_server(name), "0");
  ASSERT_EQ(db_trans_commit_end(inst.get()), 0);
  {
    DBCursor cur;
    ASSERT_EQ(cur.prepare(inst.get(), nullptr, u"SELECT 1"), 0);
    name = cur.statementName();
  }
  EXPECT_EQ(log.count_prefix("DEALLOCATE " + name), 1);
  EXPECT_EQ(on_server(name), "0");
  ASSERT_EQ(db_trans_begin_primary(inst.get()), 0);

  // Text columns of an immediate statement and piecewise reads of long values.
  DBCursor imm;
  ASSERT_EQ(imm.executeImmediate(inst.get(), nullptr, u"SELECT repeat('x', 250), true, 5::numeric(4,1)"), 0);
  int ind = 0;
  int32_t len = -1;
  VYRWCHAR piece[128];
  const int32_t expected[] = {200, 200, 100, 0};
  for (int32_t e : expected) {
    ASSERT_EQ(imm.getClobSegment(1, 200, &ind, &len, piece), 0);
    EXPECT_EQ(len, e);
  }
  // Pieces of multi-byte text end on whole characters.
  DBCursor mb;
  ASSERT_EQ(mb.executeImmediate(inst.get(), nullptr, u"SELECT repeat('\u00E9', 5)"), 0);  // 10 bytes
  std::u16string joined;
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(mb.getClobSegment(1, 6, &ind, &len, piece), 0);  // at most 3 bytes a piece
    joined.append(piece, size_t(len / 2));
  }
  EXPECT_EQ(joined, u"\u00E9\u00E9\u00E9\u00E9");
  int16_t flag = -1;
  imm.getShort(2, &ind, &flag);
  EXPECT_EQ(flag, 1);
  double d = 0;
  imm.getDouble(3, &ind, &d);
  EXPECT_DOUBLE_EQ(d, 5.0);
}

// Gathered rows: a batch of the batch statement's rows goes as one execution of it, any
// other batch as one execution per row. A row refused inside a whole batch is found by
// sending its rows again one at a time: the index and the error are that row's own, even
// when a later row of the batch holds a fault the database finds first (a value's
// length, at planning), and the transaction goes back whole.
TEST_F(CursorTest, GatheredRowsGoAsOneStatementAndARefusedRowIsFound) {
  exec(u"CREATE TEMP TABLE tgather (a int4 PRIMARY KEY, b varchar(4))");
  ASSERT_EQ(db_trans_commit(inst.get()), 0);
  watch();
  const char16_t* one = u"INSERT INTO tgather (a, b) VALUES ($1, $2)";
  const char16_t* three = u"INSERT INTO tgather (a, b) VALUES ($1, $2), ($3, $4), ($5, $6)";
  const PgParamDef defs[] = {{PG_CT_INTEGER, 4}, {PG_CT_NSTRING, 20}};
  struct Row {
    int32_t a;
    const char16_t* b;
  };
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int rc, failed_row;      // collectBatch's answers
    const char* error;       // in the reported message
    int whole, single;       // executions of each statement
    const char* stored;      // the table once the transaction is committed
  };
  const Case cases[] = {
      {"a whole batch", {{1, u"a"}, {2, u"b"}, {3, u"c"}}, 0, 3, "", 1, 0, "1,2,3"},
      {"a short batch", {{1, u"a"}, {2, u"b"}}, 0, 2, "", 0, 2, "1,2"},
      {"a duplicate before a long text", {{1, u"a"}, {1, u"b"}, {3, u"long text"}}, QO_DB_IO_ERROR, 1,
       "Key (a)=(1) already exists", 1, 2, ""},
      {"a long text last", {{1, u"a"}, {2, u"b"}, {3, u"long text"}}, QO_DB_IO_ERROR, 2,
       "value too long for type character varying(4)", 1, 3, ""},
      {"a duplicate in a short batch", {{1, u"a"}, {1, u"b"}}, QO_DB_IO_ERROR, 1, "Key (a)=(1) already exists", 0, 2,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec(u"TRUNCATE tgather");
    ASSERT_EQ(db_trans_commit(inst.get()), 0);
    log.texts.clear();
    {
      DBCursor cur;
      ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, one, 2, defs), 0);
      ASSERT_EQ(cur.setBatchStatement(three, 3), 0);
      cur.disableSavepoint();
      for (const Row& r : c.rows) {
        ASSERT_EQ(cur.setInt(1, 0, r.a), 0);
        ASSERT_EQ(cur.setWString(2, 0, r.b), 0);
        ASSERT_EQ(cur.queueParamRow(), 0);
      }
      ASSERT_EQ(cur.sendQueued(), 0);
      int failed = -1;
      EXPECT_EQ(cur.collectBatch(&failed), c.rc);
      EXPECT_EQ(failed, c.failed_row);
      const std::string message = vyr::core::narrow(inst->common.xerr.message);
      if (c.rc != 0) {
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
      }
    }
    EXPECT_EQ(log.count_prefix("INSERT INTO tgather (a, b) VALUES ($1, $2), ($3"), c.whole);
    EXPECT_EQ(log.count_prefix("INSERT INTO tgather (a, b) VALUES ($1, $2)") - c.whole, c.single);
    ASSERT_EQ(db_trans_commit(inst.get()), 0);
    DBCursor read;
    std::string stored;
    int rc = read.prepareAndExecute(inst.get(), nullptr, u"SELECT a FROM tgather ORDER BY a", 0);
    for (; rc == 0; rc = read.fetch()) {
      int ind = 0;
      int32_t a = 0;
      ASSERT_EQ(read.getInt(1, &ind, &a), 0);
      stored += (stored.empty() ? "" : ",") + std::to_string(a);
    }
    EXPECT_EQ(rc, QO_NO_MORE_ROWS);
    EXPECT_EQ(stored, c.stored);
  }
  exec(u"DROP TABLE tgather");
}


// Value n reaches every "$n" marker, wherever it stands and however often; markers in
// quoted text are not markers.
TEST_F(CursorTest, EachMarkerTakesItsOwnNumberedValue) {
  exec(u"CREATE TEMP TABLE tmark (a int4, b int4)");
  exec(u"INSERT INTO tmark VALUES (1, 2), (2, 1), (3, 3)");
  const struct {
    const char* name;
    const char16_t* sql;
    int count;
    int32_t v1, v2;
    const char* expect;  // the rows, "a:b;..." in a order
  } cases[] = {
      {"in_order", u"SELECT a, b FROM tmark WHERE a = $1 AND b = $2 ORDER BY a", 2, 1, 2, "1:2;"},
      {"reversed", u"SELECT a, b FROM tmark WHERE b = $2 AND a = $1 ORDER BY a", 2, 1, 2, "1:2;"},
      {"repeated", u"SELECT a, b FROM tmark WHERE a = $1 AND b = $1 ORDER BY a", 1, 3, 0, "3:3;"},
      {"repeated_out_of_order", u"SELECT a, b FROM tmark WHERE b = $2 AND (a = $1 OR a = $2) ORDER BY a", 2, 2,
       1, "2:1;"},
      {"quoted_markers", u"SELECT a, b FROM tmark WHERE '$1' || ' ?' = '$1 ?' AND \"b\" = $2 AND a = $1 ORDER BY a",
       2, 2, 1, "2:1;"},
      {"question_marks", u"SELECT a, b FROM tmark WHERE a = ? AND b = ? ORDER BY a", 2, 2, 1, "2:1;"},
  };
  const PgParamDef defs[] = {{PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DBCursor cur;
    ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, c.sql, c.count, defs), 0);
    ASSERT_EQ(cur.setInt(1, 0, c.v1), 0);
    if (c.count > 1) {
      ASSERT_EQ(cur.setInt(2, 0, c.v2), 0);
    }
    ASSERT_EQ(cur.execute(), 0);  // positioned on the first row
    EXPECT_EQ(two_ints_from_here(cur), c.expect);
  }

  // An INSERT ... SELECT whose markers appear out of order copies the chosen row.
  {
    DBCursor cur;
    ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr,
                                    u"INSERT INTO tmark (a, b) SELECT $2, b FROM tmark WHERE a = $1", 2, defs),
              0);
    ASSERT_EQ(cur.setInt(1, 0, 2), 0);
    ASSERT_EQ(cur.setInt(2, 0, 20), 0);
    ASSERT_EQ(cur.execute(), 0);
    DBCursor check;
    ASSERT_EQ(check.prepare(inst.get(), nullptr, u"SELECT count(*)::int4 FROM tmark WHERE a = 20 AND b = 1"), 0);
    ASSERT_EQ(check.execute(), 0);
    int ind = 0;
    int32_t n = 0;
    check.getInt(1, &ind, &n);
    EXPECT_EQ(n, 1);
  }

  // More numbers than values, or both kinds of marker in one text, are refused.
  DBCursor cur;
  EXPECT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT $3::int4", 2, defs), -66);
  EXPECT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT $1::int4, ?::int4", 2, defs), -66);
}

// Round trips a connection makes, from libpq's trace of its messages: a simple query,
// or a sync that ends a run of extended-protocol messages.
class RoundTrips {
 public:
  explicit RoundTrips(PGconn* c) : conn_(c), file_(std::tmpfile()) {
    PQtrace(conn_, file_);
    PQsetTraceFlags(conn_, PQTRACE_SUPPRESS_TIMESTAMPS);
  }
  ~RoundTrips() {
    PQuntrace(conn_);
    std::fclose(file_);
  }
  int count() {
    std::fflush(file_);
    std::rewind(file_);
    int n = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, file_))
      if (std::strncmp(line, "F\t", 2) == 0 && (std::strstr(line, "\tSync") || std::strstr(line, "\tQuery\t"))) ++n;
    return n;
  }

 private:
  PGconn* conn_;
  FILE* file_;
};

// A statement prepared to run at its first execution: parse, description and execution
// in one round trip, under the savepoint on the primary and without one on the
// secondary, with the rows, columns and failures a prepare followed by an execution
// gives.
TEST_F(CursorTest, AStatementPreparedAtItsFirstExecutionTakesOneRoundTrip) {
  const PgParamDef defs[] = {{PG_CT_INTEGER, 4}};
  const char16_t* sql = u"SELECT g, g * $1 FROM generate_series(1, 3) g ORDER BY g";
  for (int connection : {0, 1}) {
    for (bool at_execute : {false, true}) {
      SCOPED_TRACE(std::string(connection ? "secondary" : "primary") + (at_execute ? ", at execute" : ", prepared"));
      DBCursor cur;
      cur.useConnection(connection);
      if (connection) cur.disableSavepoint();
      if (at_execute) cur.prepareAtFirstExecute();
      RoundTrips trips(connection ? inst->secondary : inst->primary);
      ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, sql, 1, defs), 0);
      ASSERT_EQ(cur.setInt(1, 0, 10), 0);
      ASSERT_EQ(cur.execute(), 0);
      EXPECT_EQ(trips.count(), at_execute ? 1 : 2);
      EXPECT_EQ(two_ints_from_here(cur), "1:10;2:20;3:30;");
      // Executed again with a new value, as any prepared statement.
      ASSERT_EQ(cur.setInt(1, 0, 2), 0);
      ASSERT_EQ(cur.execute(), 0);
      int ind = 0;
      int32_t b = 0;
      cur.getInt(2, &ind, &b);
      EXPECT_EQ(b, 2);
    }
  }

  // Described before its execution: the columns are the statement's.
  {
    DBCursor cur;
    cur.prepareAtFirstExecute();
    ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, sql, 1, defs), 0);
    int16_t n = 0;
    DB_COLUMN_DEF* cols = nullptr;
    ASSERT_EQ(cur.getColumnDefs(&n, &cols, nullptr, nullptr), 0);
    EXPECT_EQ(n, 2);
    std::free(cols);
    ASSERT_EQ(cur.setInt(1, 0, 3), 0);
    ASSERT_EQ(cur.execute(), 0);
    int ind = 0;
    int32_t b = 0;
    cur.getInt(2, &ind, &b);
    EXPECT_EQ(b, 3);
  }

  // A text the database refuses: the execution answers the prepare's code, nothing of
  // the statement is left on the server, and the transaction's earlier work stays.
  exec(u"CREATE TEMP TABLE tonce (a int4)");
  exec(u"INSERT INTO tonce VALUES (1)");
  const struct {
    const char16_t* sql;
    int32_t code;
  } refused[] = {{u"SELECT * FROM no_such_table_here WHERE 1 = $1", -37}, {u"SELEC $1", -42}};
  for (const auto& r : refused) {
    DBCursor plain;
    const int32_t prepared = plain.prepareWithParams(inst.get(), nullptr, r.sql, 1, defs);
    EXPECT_EQ(prepared, r.code);
    std::string name;
    {
      DBCursor cur;
      cur.prepareAtFirstExecute();
      ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, r.sql, 1, defs), 0);
      name = cur.statementName();
      ASSERT_EQ(cur.setInt(1, 0, 1), 0);
      EXPECT_EQ(cur.execute(), prepared);
    }
    PGresult* left = PQexec(inst->primary, ("SELECT count(*) FROM pg_prepared_statements WHERE name = '" + name + "'").c_str());
    ASSERT_EQ(PQresultStatus(left), PGRES_TUPLES_OK);
    EXPECT_STREQ(PQgetvalue(left, 0, 0), "0");
    PQclear(left);
  }
  int32_t rows = 0;
  EXPECT_EQ(db_select_int(inst.get(), u"SELECT count(*)::int4 FROM tonce", &rows), 0);
  EXPECT_EQ(rows, 1);
}

// Reads taken along with a bookkeeping read's commit (alsoWithExecution): they go in the
// same round trip after the COMMIT and BEGIN, in the order asked, their rows reach the
// take when they succeed, and a failing one takes only the new transaction back (the
// reads after it hand nothing over), which begins again (one more round trip): the
// execution's own rows and commit stand, and the connection takes the next statement.
TEST_F(CursorTest, AReadTakenAlongWithACommittedReadGoesInItsRoundTripAndAFailingOneLeavesNothing) {
  static std::vector<std::string> taken;
  const PgWarmTake take = [](DB_INSTANCE*, const PGresult* r) {
    for (int i = 0; i < PQntuples(r); ++i) taken.push_back(PQgetvalue(r, i, 0));
  };
  const char* const works = "SELECT ($1::int4 * 2)::text";
  const char* const works_too = "SELECT ($1::int4 + 1)::text";
  const char* const fails = "SELECT (1 / ($1::int4 - 21))::text";
  const struct {
    const char* what;
    std::vector<const char*> also;
    std::vector<std::string> taken;
    int trips;  // the failing one's: its transaction's new start
  } cases[] = {
      {"a read that works", {works}, {"42"}, 1},
      {"a read that fails", {fails}, {}, 2},
      {"two reads that work", {works, works_too}, {"42", "22"}, 1},
      {"a failing read before one that works", {fails, works}, {}, 2},
      {"a read that works before a failing one", {works, fails}, {"42"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    taken.clear();
    ASSERT_EQ(db_trans_commit_secondary(inst.get()), 0);
    DBCursor cur;
    cur.useConnection(1);
    cur.disableSavepoint();
    cur.prepareAtFirstExecute();
    cur.commitWithExecution();
    const PgParamDef defs[] = {{PG_CT_INTEGER, 4}};
    ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT $1::int4 + 1", 1, defs), 0);
    ASSERT_EQ(cur.setInt(1, 0, 6), 0);
    for (const char* also : c.also) cur.alsoWithExecution(also, {"21"}, 0, take);
    int rc = 0;
    RoundTrips trips(inst->secondary);
    rc = cur.execute();
    EXPECT_EQ(trips.count(), c.trips);
    ASSERT_EQ(rc, 0);
    int ind = 0;
    int32_t v = 0;
    EXPECT_EQ(cur.getInt(1, &ind, &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(cur.committedWithExecution());
    EXPECT_EQ(taken, c.taken);
    cur.close();
    EXPECT_EQ(PQtransactionStatus(inst->secondary), PQTRANS_INTRANS);
    int64_t one = 0;
    EXPECT_EQ(db_select_int64_secondary(inst.get(), u"SELECT 1", &one), 0);
    EXPECT_EQ(one, 1);
  }
  // Without the commit in its round trip the read is not sent.
  taken.clear();
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  ASSERT_EQ(cur.prepareWithParams(inst.get(), nullptr, u"SELECT 1", 0, nullptr), 0);
  cur.alsoWithExecution("SELECT 'x'", {}, 0, take);
  EXPECT_EQ(cur.execute(), 0);
  EXPECT_TRUE(taken.empty());
}

}  // namespace
