// Layer maintenance over the scripted driver: orphan feature and spatial-index rows per
// log file and versioning (a loop join below 5,000 ids), the feature statistics SELECT
// and its counts over known rows (a failed fetch returned, a versioned read through its
// versioned text), the entity condition, and
// truncation clearing the references before the feature rows go.
#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_layer_flags.h"
#include "layer_fixture.h"
#include "layers/mss_layer_maintenance.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

using msstest::parcels_layer;
using msstest::parcels_registration;

using MssLayerMaintenance = Scripted;

// Each case expects two exact statements, the delete on f12 first and the one on s12 second. The
// last case depends on that order: its s12 statement looks for a missing fid in f12 instead of
// reading parcels and a7, so it finds an orphan only once the first delete has removed the feature
// row.
TEST_F(MssLayerMaintenance, OrphanShapesPerLogFileAndVersioning) {
  open_ready();
  const QO_LAYER layer = parcels_layer(0x1000000);
  const DB_REGINFO plain = parcels_registration(0);
  const DB_REGINFO versioned = parcels_registration(DB_REG_MULTIVERSION);
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"editor1.sel1");
  // Reaches the deletes as the bound value of logfile_data_id, so the statement text does not
  // change from one log file to another.
  log.data_id = 9;
  const std::string f = "gisdb.editor1.f12", s = "gisdb.editor1.s12", b = "gisdb.editor1.parcels",
                    a = "gisdb.editor1.a7", d = "gisdb.editor1.VYR_logfile_data";
  // The number in ids is handed to the call as the size of the log file. No counting statement is
  // scripted, so the choice of join rests on the caller's number. The flag bound is true where the
  // SQL has a parameter marker.
  struct Case {
    const char* name;
    const DB_REGINFO* reg;
    const DB_LOGFILE_INFO* log;
    int32_t ids;
    std::string feature, spix;
    bool bound;
  };
  // On a versioned layer a shape may be used by an edit alone. If fid 40 stands in a7 but not in
  // parcels, the test on parcels by itself would call it an orphan, and the second NOT EXISTS
  // keeps it. The log file cases put 4999 and 5000 on either side of the switch between the two
  // forms of join.
  const Case cases[] = {
      {"whole layer", &plain, nullptr, 0,
       "DELETE FROM " + f + " WHERE NOT EXISTS (SELECT shape FROM " + b + " WHERE " + b + ".shape = " + f + ".fid) ",
       "DELETE FROM " + s + " WHERE NOT EXISTS (SELECT shape FROM " + b + "    WHERE " + b + ".shape = " + s +
           ".sp_fid) ",
       false},
      {"whole versioned layer", &versioned, nullptr, 0,
       "DELETE FROM " + f + " WHERE NOT EXISTS (SELECT shape FROM " + b + " WHERE " + b + ".shape = " + f +
           ".fid) AND   NOT EXISTS (SELECT shape FROM " + a + " WHERE " + a + ".shape = " + f + ".fid) ",
       "DELETE FROM " + s + " WHERE NOT EXISTS (SELECT shape FROM " + b + " WHERE " + b + ".shape = " + s +
           ".sp_fid)   AND NOT EXISTS (SELECT shape FROM " + a + " WHERE " + a + ".shape = " + s + ".sp_fid) ",
       false},
      {"log file of 4,999 ids: a loop join", &plain, &log, 4999,
       "DELETE FROM " + f + " WHERE fid IN (SELECT vyr_row_id FROM " + d + " WHERE logfile_data_id = ? ) AND  NOT "
           "EXISTS (SELECT shape FROM " + b + " WHERE " + b + ".shape = " + f + ".fid) ",
       "DELETE " + s + " FROM " + d + " INNER LOOP JOIN " + s + " ON sp_fid = vyr_row_id  WHERE  logfile_data_id = ? "
           "AND NOT EXISTS (SELECT shape FROM " + b + " WHERE " + b + ".shape = " + s + ".sp_fid) ",
       true},
      {"log file of 5,000 ids on a versioned layer", &versioned, &log, 5000,
       "DELETE FROM " + f + " FROM " + f + " WITH (index (f12_pk)) INNER JOIN " + d + "   ON " + f +
           ".fid = vyr_row_id WHERE logfile_data_id = ? AND  NOT EXISTS (SELECT shape FROM " + b + " WHERE   " + b +
           ".shape = " + f + ".fid) AND NOT EXISTS (SELECT shape FROM " + a + " WHERE " + a + ".shape = " + f +
           ".fid) ",
       "DELETE " + s + " FROM " + d + " INNER JOIN " + s + " ON sp_fid = vyr_row_id   WHERE  logfile_data_id = ? AND "
           "NOT EXISTS (SELECT fid FROM " + f + " WHERE " + f + ".fid = " + s + ".sp_fid) ",
       true},
  };
  for (const Case& c : cases) {
    // The parameter log grows over the whole loop, so only the part added by this case is
    // searched. Otherwise the last case would pass on the 9 bound by the case before it.
    const size_t before = odbc_.params_log().size();
    odbc_.expect(c.feature.c_str());
    if (c.bound) odbc_.binds({"9"});  // the log's data id
    // Three features deleted still have to give a return of 0: the row count is not the result of
    // the call.
    odbc_.row_count(3);
    odbc_.expect(c.spix.c_str());
    if (c.bound) odbc_.binds({"9"});
    ASSERT_EQ(db_layer_delete_orphan_shapes(inst_, &layer, c.reg, c.log, c.ids), 0) << c.name;
    const std::string bound = odbc_.params_log().substr(before);
    EXPECT_EQ(bound.find("1=9;") != std::string::npos, c.bound) << c.name << bound;
  }
  // A failing delete is printed with the layer id and returned.
  odbc_.expect(cases[0].feature.c_str());
  odbc_.fail("42000", 547, "The DELETE statement conflicted with a constraint");
  // Only the feature delete is scripted here, so the failure has to end the call before the s12
  // statement. The logged text carries both the layer id 12 and the DBMS code 547.
  EXPECT_NE(db_layer_delete_orphan_shapes(inst_, &layer, &plain, nullptr, 0), 0);
  EXPECT_NE(log_text().find("db_layer_delete_orphan_shapes (12) Execute  error (547)."), std::string::npos);
  // Native shapes whose CAD data sit beside them in the row leave nothing behind.
  QO_LAYER native = parcels_layer(QO_STORAGE_GEOMETRY_TYPE);
  native.layer_mask = vyr::sqlserver::kLayerMaskCadData | vyr::sqlserver::DB_HAS_GEOM_COL_MASK;
  // With both mask bits set no statement is scripted and the answer is 0. The next test sets the
  // CAD bit alone and gets a delete on the side table.
  EXPECT_EQ(db_layer_delete_orphan_shapes(inst_, &native, &plain, nullptr, 0), 0);
}

// CAD rows of native shapes kept in the side table: matched by the row-id column, and on
// a versioned table by their state too.
TEST_F(MssLayerMaintenance, OrphanCadRows) {
  open_ready();
  QO_LAYER layer = parcels_layer(QO_STORAGE_GEOMETRY_TYPE);
  layer.layer_mask = vyr::sqlserver::kLayerMaskCadData;
  const DB_REGINFO plain = parcels_registration(0);
  const DB_REGINFO versioned = parcels_registration(DB_REG_MULTIVERSION);
  const std::string cad = "gisdb.editor1.VYR_GEOMETRY12", b = "gisdb.editor1.parcels", a = "gisdb.editor1.a7";
  // These CAD rows are keyed by the row id and not by a feature id, so the column compared is
  // objectid, taken from the registration, and shape plays no part.
  odbc_.expect(("DELETE FROM " + cad + " WHERE NOT EXISTS (SELECT objectid FROM " + b + "    WHERE " + cad +
                ".GEOMETRY_ID = " + b + ".objectid) ")
                   .c_str());
  ASSERT_EQ(db_layer_delete_orphan_shapes(inst_, &layer, &plain, nullptr, 0), 0);
  // A CAD row is kept if its state is 0 and parcels has its id, or if a7 has a row with the same
  // id and the same state. A CAD row for id 3 in state 17 goes when a7 knows id 3 only in state
  // 16, which a match by id alone would miss.
  odbc_.expect(("DELETE FROM " + cad + " WHERE NOT EXISTS (SELECT objectid,0 FROM " + b + " WHERE " + b +
                ".objectid = " + cad + ".GEOMETRY_ID  AND VYR_STATE_ID = 0 UNION ALL  SELECT objectid,VYR_STATE_ID FROM " +
                a + " WHERE " + a + ".objectid = " + cad + ".GEOMETRY_ID AND " + a + ".VYR_STATE_ID = " + cad +
                ".VYR_STATE_ID)")
                   .c_str());
  ASSERT_EQ(db_layer_delete_orphan_shapes(inst_, &layer, &versioned, nullptr, 0), 0);
}

// Checks the SELECT text first, for no filter, a query and a log file, and then feeds rows through
// that SELECT to check the figures computed from them.
TEST_F(MssLayerMaintenance, FeatureStatisticsOverKnownRows) {
  open_ready();
  const QO_LAYER layer = parcels_layer(0x1000000);
  const std::string head =
      "SELECT shape.fid, shape.entity, shape.numofpts, shape.eminx, shape.eminy,     shape.emaxx, shape.emaxy, "
      "shape.area, shape.len  FROM ";
  std::u16string sql;
  // With neither query nor log file the feature table is read alone. There is no join to parcels,
  // so features that no row points at are counted too.
  ASSERT_EQ(db_layer_make_stats_sql(inst_, &layer, nullptr, nullptr, nullptr, &sql), 0);
  EXPECT_EQ(N(sql.c_str()), head + "gisdb.editor1.f12 shape");
  const VYRWCHAR* names[1] = {u"parcels"};
  DB_QUERYINFO q{};
  // The caller's leading "where" is dropped and the condition put in parentheses, so that an OR
  // inside it cannot get round the join on shape.fid that follows.
  q.table_count = 1, q.tables = names, q.where = u"where zone = 4";
  ASSERT_EQ(db_layer_make_stats_sql(inst_, &layer, &q, nullptr, nullptr, &sql), 0);
  const std::string filtered =
      head + "gisdb.editor1.f12 shape, editor1.parcels where  (zone = 4) and  shape.fid = editor1.parcels.shape";
  EXPECT_EQ(N(sql.c_str()), filtered);
  DB_LOGFILE_INFO log{};
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"editor1.sel1");
  log.data_id = 9;
  log.flags = DB_LOG_LAYER;
  // The logged ids are matched with shape.fid directly, without parcels. DISTINCT keeps an id
  // logged twice from being counted twice. Unlike in the orphan deletes, the data id 9 is written
  // into the text and not bound.
  ASSERT_EQ(db_layer_make_stats_sql(inst_, &layer, nullptr, nullptr, &log, &sql), 0);
  EXPECT_EQ(N(sql.c_str()),
            "SELECT shape.fid, shape.entity, shape.numofpts, shape.eminx, shape.eminy,     shape.emaxx, shape.emaxy, "
            "shape.area, shape.len  FROM  (SELECT DISTINCT vyr_row_id FROM gisdb.editor1.VYR_logfile_data  WHERE "
            "gisdb.editor1.VYR_logfile_data.logfile_data_id = 9) LF_, gisdb.editor1.f12 shape where  LF_.vyr_row_id = "
            "shape.fid ");
  q.where = u"zone = 4; drop table parcels";
  // A condition holding a second statement is refused while the SQL is being built, before
  // anything is executed.
  EXPECT_EQ(db_layer_make_stats_sql(inst_, &layer, &q, nullptr, nullptr, &sql), QO_INVALID_PARAM_VALUE);
  // The same condition without its leading "where" has to give the same text, since describe()
  // below expects the filtered string again.
  q.where = u"zone = 4";

  // Scripts one execution of the SELECT with its nine result columns in select-list order. It is
  // called before each run that reads rows, and the rows added after it belong to that run.
  auto describe = [&] {
    odbc_.expect(filtered.c_str());
    odbc_.column("fid", SQL_BIGINT, 19, 0, false);
    odbc_.column("entity", SQL_INTEGER, 10, 0, false);
    odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
    for (const char* c : {"eminx", "eminy", "emaxx", "emaxy", "area", "len"}) odbc_.column(c, SQL_DOUBLE, 53, 0, true);
  };
  describe();
  // Entity 8 is counted as a polygon and entity 2 as a line. The third row has the widest envelope
  // and the fewest points, so any leak of its values would show in xmin, xmax or min_points.
  odbc_.row({"5", "8", "4", "0", "0", "10", "10", "100", "40"});
  odbc_.row({"9", "2", "3", "-5", "2", "3", "8", "0", "12"});
  odbc_.row({"7", "99", "1", "-100", "-100", "100", "100", "0", "0"});  // unknown entity
  DB_LAYER_STATS st{};
  ASSERT_EQ(db_layer_compute_stats(inst_, &layer, &q, nullptr, nullptr, &st), 0);
  EXPECT_EQ(st.layer_id, 12);
  EXPECT_EQ(st.total_count, 3);
  EXPECT_EQ(st.polygon_count, 1);
  EXPECT_EQ(st.line_count, 1);
  EXPECT_EQ(st.min_row_id, 5);
  EXPECT_EQ(st.max_row_id, 9);
  EXPECT_EQ(st.xmin, -5) << "the unknown entity's envelope is left out";
  EXPECT_EQ(st.xmax, 10);
  EXPECT_EQ(st.min_points, 3);
  EXPECT_EQ(st.max_area, 100);
  EXPECT_EQ(st.min_length, 12);
  // The sum leaves out the unknown entity but the divisor does not: (4 + 3) points over a
  // total_count of 3. The average length is (40 + 12) / 3 in the same way.
  EXPECT_DOUBLE_EQ(st.avg_points, 7.0 / 3);
  EXPECT_DOUBLE_EQ(st.avg_length, 52.0 / 3);

  // No feature: zeros, the maxima at their start values.
  describe();
  // The struct still holds the figures of the run before, such as min_row_id 5 and xmin -5, so the
  // zeros also show that it is reset. As xmax stays at -DBL_MAX, a reader has to look at
  // total_count before using the maxima.
  ASSERT_EQ(db_layer_compute_stats(inst_, &layer, &q, nullptr, nullptr, &st), 0);
  EXPECT_EQ(st.total_count, 0);
  EXPECT_EQ(st.min_row_id, 0);
  EXPECT_EQ(st.xmin, 0);
  EXPECT_EQ(st.xmax, -DBL_MAX);
  // A native layer's statistics are not read here.
  const QO_LAYER native = parcels_layer(QO_STORAGE_GEOMETRY_TYPE);
  // The answer is an error code and not 0 with empty figures, so a native layer cannot be mistaken
  // for one without features.
  EXPECT_EQ(db_layer_compute_stats(inst_, &native, &q, nullptr, nullptr, &st), QO_REDUCED_BUILD);
}

// Feature statistics of a versioned read: the business table stands as its versioned
// text and the feature table joins its alias; the rows are counted as any others.
TEST_F(MssLayerMaintenance, FeatureStatisticsOfAVersionedRead) {
  open_ready();
  const QO_LAYER layer = parcels_layer(0);
  msstest::VersionedParcels v({u"OBJECTID", u"shape", u"zone"});
  // The state points at the entries and columns held inside v, so v has to outlive each use of it.
  const DB_STATE_SELECT& state = v.state;
  // The expected text comes from the generator itself, so this test checks how the versioned text
  // is built into the SELECT and not the text as such. An empty string would mean that the
  // generator failed, hence the assertion that follows.
  const std::string versioned = v.text(inst_);
  ASSERT_FALSE(versioned.empty());
  const VYRWCHAR* names[1] = {u"parcels"};
  DB_QUERYINFO q{};
  // The qualifier parcels has to come out as v: the versioned text stands in the FROM list under
  // its alias, and the table name would no longer resolve there.
  q.table_count = 1, q.tables = names, q.where = u"parcels.zone = 4";
  const std::string sql =
      "SELECT shape.fid, shape.entity, shape.numofpts, shape.eminx, shape.eminy,     shape.emaxx, shape.emaxy, "
      "shape.area, shape.len  FROM gisdb.editor1.f12 shape, " +
      versioned + " where  (v.zone = 4) and  shape.fid = v.shape";
  std::u16string made;
  ASSERT_EQ(db_layer_make_stats_sql(inst_, &layer, &q, &state, nullptr, &made), 0);
  EXPECT_EQ(N(made.c_str()), sql);
  odbc_.expect(sql.c_str());
  odbc_.column("fid", SQL_BIGINT, 19, 0, false);
  odbc_.column("entity", SQL_INTEGER, 10, 0, false);
  odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
  for (const char* c : {"eminx", "eminy", "emaxx", "emaxy", "area", "len"}) odbc_.column(c, SQL_DOUBLE, 53, 0, true);
  odbc_.row({"5", "8", "4", "0", "0", "10", "10", "100", "40"});
  DB_LAYER_STATS st{};
  ASSERT_EQ(db_layer_compute_stats(inst_, &layer, &q, &state, nullptr, &st), 0);
  EXPECT_EQ(st.total_count, 1);
  EXPECT_EQ(st.polygon_count, 1);
}

// The references go before the feature rows, so a failure on the way never leaves rows
// that point at deleted features; the business rows stay.
TEST_F(MssLayerMaintenance, TruncateClearsReferencesFirst) {
  open_ready();
  // The truncation is given only the layer id, so the layer has to be in the cache before the
  // call.
  ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
  QO_LAYER row = parcels_layer(0x1000000);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
  DB_REGINFO reg = parcels_registration(0);
  // TOP 10000 limits how many references one pass clears. A pass picks only rows whose shape is
  // not yet null, so rows already cleared are not picked again and repeated passes come to an end.
  const char* null_batch =
      "UPDATE gisdb.editor1.parcels SET shape = NULL FROM gisdb.editor1.parcels INNER JOIN (SELECT TOP 10000 shape "
      "FROM gisdb.editor1.parcels WHERE shape IS NOT NULL) _T1 ON gisdb.editor1.parcels.shape = _T1.shape";
  odbc_.expect(null_batch);
  odbc_.row_counts({2, 0});
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[S12]");
  odbc_.expect("TRUNCATE TABLE [GISDB].[EDITOR1].[F12]");
  ASSERT_EQ(DB_layer_truncate(inst_, 12, &reg), 0);
  // A failed clearing stops before any feature row goes.
  odbc_.expect(null_batch);
  odbc_.fail("42000", 229, "The UPDATE permission was denied");
  // Neither TRUNCATE is scripted again, so the refused UPDATE has to be the last statement of the
  // call.
  EXPECT_NE(DB_layer_truncate(inst_, 12, &reg), 0);
  // Without a storage kind there is nothing to truncate.
  QO_LAYER bare = parcels_layer(0);
  // An id and a table name of its own keep this layer apart from layer 12, which is still in the
  // cache.
  bare.layer_id = 13;
  vyr::core::wcopy(bare.table_name, QO_LAYER_TABLE_LEN, u"roads");
  ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &bare, &cached, LAYER_STORE_ADD), 0);
  EXPECT_EQ(DB_layer_truncate(inst_, 13, &reg), QO_UNSUPPORTED_STORAGE);
}

// Needs no scripted connection, since the condition is built from the mask alone.
TEST(MssLayerEntityCondition, FromTheMask) {
  struct Case {
    int32_t mask;
    const char* want;
  };
  // Apart from 0x40000, each bit gives a pair of entity values 256 apart, and the terms run from
  // the highest bit down. So 0x40012 is 0x40000, then 0x10 as 8 and 264, then 0x2 as 1 and 257.
  // The comparison is on the exact text, so the order of the terms counts.
  const Case cases[] = {
      {0x40012, "entity > 256 OR entity = 8 OR entity = 264 OR entity = 1 OR entity = 257"},
      {0x40000, "entity > 256"},
      {0x1 | 0x4, "entity = 2 OR entity = 258 OR entity = 0 OR entity = 256"},
  };
  for (const Case& c : cases) EXPECT_EQ(N(db_layer_entity_condition(c.mask).c_str()), c.want) << c.mask;
}

}  // namespace
