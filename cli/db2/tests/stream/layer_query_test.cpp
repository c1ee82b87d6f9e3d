// A layer query on DB2: the SELECT each description gives (select list, FROM with the log
// file's and the keyset's derived tables, WHERE with the client's condition in its own
// parentheses and the engine's conditions behind), what the client may not write, and a
// spatial query run through the scripted driver: the envelope predicate with its bound
// rectangle, the markers bound in the text's order, rows whose shapes fail the in-memory
// test passed over, the rows kept exactly GEOS's answer.
#include <geos_c.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "stream/db2_lineage_texts.h"
#include "stream/db2_version_sql.h"
#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/backend/registry.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/layer.h"

namespace {

using db2test::scripted_db2;

int32_t archived_flags = 0;
int64_t registry_stamp_now = 0;

// GIS.PARCELS, registration 12, keyed by OBJECTID.
int32_t parcels(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wstr(table) != u"GIS.PARCELS") return QO_TABLE_NOREGISTERED;
  *out = {};
  out->registration_id = 12;
  out->object_flags = 1 | 4 | archived_flags;
  out->stamp = registry_stamp_now;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

class Db2LayerQuery : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("VYR", u"vyr");
    inst_->common.hooks.registration_by_name_hook = parcels;
    archived_flags = 0;
    registry_stamp_now = 0;
    ref_.ref->srid = 4326;
    layer_.layer_id = 7;
    layer_.privileges = 2;
    layer_.coordref = ref_.ref;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"GISDB");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"VYR", "1_1"};
    ASSERT_EQ(DB_stream_init(&s_, inst_, &caller, &options), 0);
  }
  void TearDown() override {
    if (s_) {
      DB_stream_free(s_);
      std::free(s_);
    }
    Db2OpenTest::TearDown();
  }
  DB_QUERYINFO query(std::vector<const VYRWCHAR*>& columns, const VYRWCHAR* where) {
    DB_QUERYINFO q{};
    q.table_count = 1;
    q.tables = tables_;
    q.where = where;
    q.column_count = int32_t(columns.size());
    q.columns = columns.data();
    return q;
  }
  // The stream searches for what intersects the shape, its envelope the square 0..10.
  void search_intersecting(COMPRESSED_FEATURE* shape) {
    filter_ = QO_FILTER{};
    filter_.filter_kind = QO_FILTER_KIND_SHAPE;
    filter_.shape = shape;
    filter_.method = 2;
    filter_.truth = 1;
    const double box[4] = {0, 0, 10, 10};
    int64_t envelope[4] = {};
    ASSERT_EQ(KxsEnvelopeToSystem(ref_.ref, box, envelope), 0);
    ASSERT_EQ(DB_stream_set_spatial_constraints(s_, 1, &filter_, envelope, 0), 0);
  }
  TestRef ref_;
  QO_FILTER filter_{};
  QO_LAYER layer_{};
  DB_STREAM* s_ = nullptr;
  const VYRWCHAR* tables_[1] = {u"GIS.PARCELS"};
};

struct TextCase {
  const char* what;
  std::vector<const VYRWCHAR*> columns;
  const VYRWCHAR* where;
  const VYRWCHAR* prefix;
  int32_t kind;
  bool keyset, log, archived;
  int rc;
  const char* text;
};

TEST_F(Db2LayerQuery, EachDescriptionGivesItsSelect) {
  inst_->keyset_table = u"SESSION.VYR_KEYSETS";
  const TextCase cases[] = {
      {"columns, the shape and a condition", {u"OBJECTID", u"NAME", u"SHAPE"}, u"  where AREA > ?", nullptr, 0, false,
       false, false, 0,
       "select OBJECTID, NAME, DB2GSE.VyrPoints(SHAPE) SHAPE from GISDB.GIS.PARCELS   where (AREA > ?)"},
      // A delimited name is the layer's column by its exact text (an ordinary name's in
      // upper case): read as VyrPoints, as a raw value is the DBMS's form, not the transfer
      // form (DB2 for z/OS puts a header in front of it).
      {"the shape named delimited", {u"\"SHAPE\"", u"p.\"OBJECTID\""}, nullptr, nullptr, 0, false, false, false, 0,
       "select DB2GSE.VyrPoints(\"SHAPE\") \"SHAPE\", p.\"OBJECTID\" from GISDB.GIS.PARCELS  "},
      {"a delimited name of another case is another column", {u"\"shape\""}, nullptr, nullptr, 0, false, false,
       false, 0, "select \"shape\" from GISDB.GIS.PARCELS  "},
      {"the row id and a prefix", {u"QO_ROW_ID", u"p.NAME", u"upper(NAME)"}, u"  ", u"DISTINCT", 0, false, false,
       false, 0,
       "select DISTINCT GIS.PARCELS.OBJECTID QO_ROW_ID, p.NAME, upper(NAME) from GISDB.GIS.PARCELS  "},
      {"a log file", {u"NAME"}, u"NAME LIKE 'A?%'", nullptr, 0, false, true, false, 0,
       "select NAME from (SELECT DISTINCT vyr_row_id FROM GISDB.VYR.VYR_LOGPOOL_5 WHERE logfile_data_id = ?) LF_, "
       "GISDB.GIS.PARCELS   where (NAME LIKE 'A?%') and (LF_.vyr_row_id = GIS.PARCELS.OBJECTID)"},
      {"the current rows of an archived table", {u"NAME"}, u"CODE = 3", nullptr, 6, false, false, true, 0,
       "select NAME from GISDB.GIS.PARCELS   where (CODE = 3) AND KWX_TO_DATE = TIMESTAMP '9999-12-31 "
       "23:59:59.000000'"},
      {"a keyset and a condition", {u"NAME"}, u"AREA > ?", nullptr, 0, true, false, false, 0,
       "select NAME from (SELECT DISTINCT KEY_ID FROM SESSION.VYR_KEYSETS WHERE keyset_id = ? ) KS,GISDB.GIS.PARCELS  "
       " where (AREA > ?) AND (KS.KEY_ID = GIS.PARCELS.OBJECTID) "},
      {"a star among other columns is written as it is", {u"NAME", u"*"}, nullptr, nullptr, 0, false, false, false, 0,
       "select NAME, * from GISDB.GIS.PARCELS  "},
      // The server's read of the ids of the rows a stream's filters pass selects a number.
      {"a number", {u"1"}, nullptr, nullptr, 0, false, false, false, 0, "select 1 from GISDB.GIS.PARCELS  "},
      // What the client may not write.
      {"a condition closing the engine's parenthesis", {u"NAME"}, u"1=1) OR (1=1", nullptr, 0, false, false, false,
       QO_SQL_SYNTAX_ERROR, nullptr},
      {"a second statement", {u"NAME"}, u"1=1; DELETE FROM GIS.PARCELS", nullptr, 0, false, false, false,
       QO_SQL_SYNTAX_ERROR, nullptr},
      {"a column that is no name", {u"NAME, (SELECT 1 FROM SYSIBM.SYSDUMMY1)"}, nullptr, nullptr, 0, false, false,
       false, QO_INVALID_PARAM_VALUE, nullptr},
      {"a prefix that is no word", {u"NAME"}, nullptr, u"DISTINCT NAME,", 0, false, false, false,
       QO_INVALID_PARAM_VALUE, nullptr},
      {"a number with a sign", {u"-1"}, nullptr, nullptr, 0, false, false, false, QO_INVALID_PARAM_VALUE, nullptr},
      {"a number followed by more", {u"1 OR 1"}, nullptr, nullptr, 0, false, false, false, QO_INVALID_PARAM_VALUE,
       nullptr},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    archived_flags = c.archived ? 0x40000 : 0;
    std::vector<const VYRWCHAR*> columns = c.columns;
    DB_QUERYINFO q = query(columns, c.where);
    q.prefix = c.prefix;
    q.query_kind = c.kind;
    DB_KEYSET_RESTRICTION keyset{9, u"KEY_ID", u"GIS.PARCELS", u"OBJECTID"};
    if (c.keyset) q.keyset = &keyset;
    DB_LOGFILE_INFO log{};
    vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"VYR.SEL1");
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.PARCELS");
    vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    log.pool_table = 5;
    log.data_id = 41;
    if (c.text) scripted_db2().expect(c.text);
    EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, c.log ? &log : nullptr, &layer_), c.rc);
    DB_stream_close(s_, 1, 0);
  }
}

// GIS.HISTORY, a table archived in place without a layer, registration 14.
int32_t history_or_parcels(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wstr(table) != u"GIS.HISTORY") return parcels(ctx, table, out);
  *out = {};
  out->registration_id = 14;
  out->object_flags = 1 | 0x40000;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"HISTORY");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

std::vector<std::u16string> g_registered_names;
std::vector<DB_COLUMN_REGINFO> g_registered_records;
int g_registered_asked = 0, g_registered_released = 0;
int32_t registered_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  EXPECT_EQ(vyr::core::wstr(table), u"GIS.HISTORY");
  ++g_registered_asked;
  g_registered_records.assign(g_registered_names.size(), DB_COLUMN_REGINFO{});
  for (size_t i = 0; i < g_registered_names.size(); ++i)
    vyr::core::wcopy(g_registered_records[i].column_name, DB_COLREG_COLUMN_LEN, g_registered_names[i]);
  *out = g_registered_records.data();
  *count = int16_t(g_registered_records.size());
  return 0;
}
void release_registered(int16_t, DB_COLUMN_REGINFO*) { ++g_registered_released; }

// A bare '*' without a layer: over one table archived in place, its registered columns
// from the server's hook (the history's dates stay unread), the records released; with a
// log file over several tables, each table's '*'. A registered name the select list
// cannot hold fails the query.
TEST_F(Db2LayerQuery, ABareStarWithoutALayerIsTheRegisteredColumnsOrEachTablesStar) {
  inst_->common.hooks.registration_by_name_hook = history_or_parcels;
  inst_->common.hooks.column_defs_hook = registered_columns;
  inst_->common.hooks.column_defs_release = release_registered;
  const struct {
    const char* what;
    std::vector<const VYRWCHAR*> tables;
    std::vector<const VYRWCHAR*> columns;
    bool log;
    std::vector<std::u16string> registered;
    int rc;
    const char* text;
    int asked;
  } cases[] = {
      {"one archived table", {u"GIS.HISTORY"}, {u"*"}, false, {u"OBJECTID", u"NAME"}, 0,
       "select OBJECTID, NAME from GISDB.GIS.HISTORY  ", 1},
      {"one archived table, the '*' among columns", {u"GIS.HISTORY"}, {u"CODE", u"*"}, false, {u"OBJECTID", u"NAME"},
       0, "select CODE, OBJECTID, NAME from GISDB.GIS.HISTORY  ", 1},
      {"a log file over two tables", {u"GIS.HISTORY", u"GIS.OWNERS"}, {u"*"}, true, {}, 0,
       "select GIS.HISTORY.*, GIS.OWNERS.* from (SELECT DISTINCT vyr_row_id FROM GISDB.VYR.VYR_LOGPOOL_5 WHERE "
       "logfile_data_id = ?) LF_, GISDB.GIS.HISTORY ,GISDB.GIS.OWNERS   where (LF_.vyr_row_id = GIS.HISTORY.OBJECTID)",
       0},
      {"two tables without a log file", {u"GIS.HISTORY", u"GIS.OWNERS"}, {u"*"}, false, {}, 0,
       "select * from GISDB.GIS.HISTORY ,GISDB.GIS.OWNERS  ", 0},
      {"a registered name that is no name", {u"GIS.HISTORY"}, {u"*"}, false, {u"OBJECTID", u"NAME FROM X --"},
       QO_INVALID_PARAM_VALUE, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_registered_names = c.registered;
    g_registered_asked = g_registered_released = 0;
    std::vector<const VYRWCHAR*> tables = c.tables, columns = c.columns;
    DB_QUERYINFO q{};
    q.table_count = int32_t(tables.size());
    q.tables = tables.data();
    q.column_count = int32_t(columns.size());
    q.columns = columns.data();
    DB_LOGFILE_INFO log{};
    vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"VYR.SEL1");
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.HISTORY");
    vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    log.pool_table = 5;
    log.data_id = 41;
    if (c.text) scripted_db2().expect(c.text);
    EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, c.log ? &log : nullptr, nullptr), c.rc);
    EXPECT_EQ(g_registered_asked, c.asked);
    EXPECT_EQ(g_registered_released, c.asked);
    DB_stream_close(s_, 1, 0);
  }
}

// A '*' of the layer's table, alone or qualified by the table's name, is the table's
// columns as DB2 describes them, the spatial column read through VyrPoints: the shape
// comes in the transfer form at its place in the select list, the prefix and the columns
// before it kept.
TEST_F(Db2LayerQuery, AStarOfTheLayersTableIsItsColumnsWithTheShapeThroughVyrPoints) {
  struct Case {
    const char* what;
    std::vector<const VYRWCHAR*> columns;
    const VYRWCHAR* prefix;
    const char* text;
    std::vector<const char*> described;  // the statement's columns as DB2 describes them
    int16_t shape_at;
  };
  const Case cases[] = {
      {"a lone star", {u"*"}, u"DISTINCT",
       "select DISTINCT GIS.PARCELS.OBJECTID, GIS.PARCELS.NAME, DB2GSE.VyrPoints(GIS.PARCELS.SHAPE) SHAPE from "
       "GISDB.GIS.PARCELS  ",
       {"OBJECTID", "NAME", "SHAPE"}, 2},
      {"the table's star behind the row id", {u"QO_ROW_ID", u"PARCELS.*"}, nullptr,
       "select GIS.PARCELS.OBJECTID QO_ROW_ID, PARCELS.OBJECTID, PARCELS.NAME, DB2GSE.VyrPoints(PARCELS.SHAPE) SHAPE "
       "from GISDB.GIS.PARCELS  ",
       {"QO_ROW_ID", "OBJECTID", "NAME", "SHAPE"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& odbc = scripted_db2();
    // The layer's table as the expansion describes it: the spatial column in DB2's own type.
    odbc.expect("SELECT * FROM GIS.PARCELS");
    odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc.column("NAME", SQL_VARCHAR, 20, 0, true);
    odbc.column("SHAPE", -98, 1048576, 0, true);
    odbc.expect(c.text);
    for (const char* name : c.described) {
      const std::string n = name;
      if (n == "SHAPE") odbc.column(name, -98, 1048576, 0, true);
      else if (n == "NAME") odbc.column(name, SQL_VARCHAR, 20, 0, true);
      else odbc.column(name, SQL_INTEGER, 10, 0, false);
    }
    std::vector<const VYRWCHAR*> columns = c.columns;
    DB_QUERYINFO q = query(columns, nullptr);
    q.prefix = c.prefix;
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, int16_t(c.described.size()));
    for (int16_t i = 0; i < count; ++i)
      EXPECT_EQ(defs[i].type == DB_CT_SHAPE, i == c.shape_at) << "column " << i;
    std::free(defs);
    DB_stream_close(s_, 1, 0);
  }
}

// A join list names the FROM part's tables: each reference a name (with its alias), the
// client's hint words between the join words, the condition inside the engine's
// parentheses after its ON; what would reach past the join is refused before any SQL.
TEST_F(Db2LayerQuery, AJoinListKeepsTheClientsConditionInsideItsJoin) {
  struct Case {
    const char* what;
    int32_t kind;
    const VYRWCHAR* hint;
    const VYRWCHAR* right;
    const VYRWCHAR* condition;
    int rc;
    const char* text;
  } cases[] = {
      {"an inner join", DB_JOIN_INNER, nullptr, u"GIS.OWNERS o", u"ON PARCELS.OWNER_ID = o.ID", 0,
       "select NAME from GISDB.GIS.PARCELS  INNER  JOIN   GISDB.GIS.OWNERS o  ON ( PARCELS.OWNER_ID = o.ID)   where "
       "(AREA > 2)"},
      {"a left outer join of the user's table", DB_JOIN_LEFT_OUTER, nullptr, u"OWNERS",
       u"  on (PARCELS.OWNER_ID = ID)", 0,
       "select NAME from GISDB.GIS.PARCELS  LEFT OUTER  JOIN   GISDB.VYR.OWNERS  ON ( (PARCELS.OWNER_ID = ID))   "
       "where (AREA > 2)"},
      {"a comma join takes no condition", DB_JOIN_CROSS, nullptr, u"GIS.OWNERS", u"ON 1 = 1", 0,
       "select NAME from GISDB.GIS.PARCELS  ,   GISDB.GIS.OWNERS   where (AREA > 2)"},
      {"a condition closing the join's parenthesis", DB_JOIN_INNER, nullptr, u"GIS.OWNERS", u"ON 1=1) OR (1=1",
       QO_SQL_SYNTAX_ERROR, nullptr},
      {"a condition without its ON", DB_JOIN_INNER, nullptr, u"GIS.OWNERS", u"1 = 1", QO_INVALID_PARAM_VALUE,
       nullptr},
      {"a condition with a marker", DB_JOIN_INNER, nullptr, u"GIS.OWNERS", u"ON o.ID = ?", QO_INVALID_PARAM_VALUE,
       nullptr},
      {"a hint that is not words", DB_JOIN_INNER, u"LOOP;", u"GIS.OWNERS", u"ON 1 = 1", QO_INVALID_PARAM_VALUE,
       nullptr},
      {"a table that is no name", DB_JOIN_INNER, nullptr, u"GIS.OWNERS o, GIS.SECRETS", u"ON 1 = 1",
       QO_INVALID_PARAM_VALUE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const VYRWCHAR*> columns = {u"NAME"};
    DB_QUERYINFO q = query(columns, u"AREA > 2");
    const VYRWCHAR* both[] = {u"GIS.PARCELS", c.right};
    q.table_count = 2;
    q.tables = both;
    const DB_QUERY_JOIN join{DB_JOIN_ITEM_TABLE, u"GIS.PARCELS", c.kind, c.hint, c.condition, DB_JOIN_ITEM_TABLE,
                             c.right};
    q.join_count = 1;
    q.joins = &join;
    if (c.text) scripted_db2().expect(c.text);
    EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), c.rc) << scripted_db2().faults();
    DB_stream_close(s_, 1, 0);
  }
}

// An archive-moment query reads the rows the connection's last archive difference read
// classified, each kind at its moment, ordered by the kind in place of the client's
// ordering; the rows of another table's read are no answer.
TEST_F(Db2LayerQuery, AnArchiveMomentQueryJoinsTheLastDifferenceReadsRows) {
  inst_->archive_low_moment = SQL_TIMESTAMP_STRUCT{2026, 3, 1, 8, 30, 0, 250000000};
  inst_->archive_high_moment = SQL_TIMESTAMP_STRUCT{2026, 6, 30, 23, 59, 59, 0};
  std::vector<const VYRWCHAR*> columns = {u"NAME"};
  DB_QUERYINFO q = query(columns, u"CODE = 3");
  q.query_kind = 9;
  q.postfix = u"ORDER BY NAME";
  inst_->archive_changes_table = u"SESSION.VYR_ARCHIVING_CHANGES_13";
  EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), QO_NO_ARCHIVE) << "another table's rows";
  DB_stream_close(s_, 1, 0);
  inst_->archive_changes_table = u"SESSION.VYR_ARCHIVING_CHANGES_12";
  const std::string changes = "SESSION.VYR_ARCHIVING_CHANGES_12";
  const auto kind = [&](const char* dml, const char* from, const char* from_op, const char* to, const char* to_op) {
    const std::string at[2] = {from, to};
    std::string label[2];
    for (int i = 0; i < 2; ++i)
      label[i] = at[i] == "low" ? "TIMESTAMP '2026-03-01 08:30:00.250' /* low moment */"
                                : "TIMESTAMP '2026-06-30 23:59:59.000' /* high moment */";
    return "( " + changes + ".DML_TYPE = " + dml + "      AND KWX_FROM_DATE " + from_op + " " + label[0] +
           "      AND KWX_TO_DATE " + to_op + " " + label[1] + " )";
  };
  scripted_db2().expect(("select NAME from GISDB.GIS.PARCELS  INNER JOIN " + changes + " ON GIS.PARCELS.OBJECTID = " +
                         changes + ".VYR_ROW_ID  where (CODE = 3) AND ( " + kind("1", "high", "<=", "high", ">") +
                         "    OR " + kind("2", "high", "<=", "high", ">") + "    OR " + kind("3", "low", "<=", "low", ">") +
                         "    OR " + kind("4", "low", ">=", "high", "<=") + " )  ORDER BY " + changes + ".DML_TYPE")
                            .c_str());
  EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), 0) << scripted_db2().faults();
  DB_stream_close(s_, 1, 0);
}

// A keyset's id and the client's parameter each go to their own marker, in the text's
// order: the keyset's derived table comes first.
TEST_F(Db2LayerQuery, AKeysetAndTheClientsParameterBindInTheTextsOrder) {
  inst_->keyset_table = u"SESSION.VYR_KEYSETS";
  auto& odbc = db2test::scripted_db2();
  odbc.expect(
      "select NAME from (SELECT DISTINCT KEY_ID FROM SESSION.VYR_KEYSETS WHERE keyset_id = ? ) KS,GISDB.GIS.PARCELS   "
      "where (AREA > ?) AND (KS.KEY_ID = GIS.PARCELS.OBJECTID) ");
  odbc.column("NAME", SQL_VARCHAR, 20, 0, true);
  odbc.binds({"9", "50"});
  odbc.row({"north"});
  std::vector<const VYRWCHAR*> columns = {u"NAME"};
  DB_QUERYINFO q = query(columns, u"AREA > ?");
  DB_KEYSET_RESTRICTION keyset{9, u"KEY_ID", u"GIS.PARCELS", u"OBJECTID"};
  q.keyset = &keyset;
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
  int32_t area = 50;
  DB_INPUT_DESC input{DB_CT_INTEGER, 4};
  DB_PARAM_VALUE value{&area, 0};
  DB_stream_set_parameter_info(s_, 1, &input, &value);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), 0);
  VYRWCHAR name[21] = {};
  void* values[] = {name};
  int16_t ind[1] = {};
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(vyr::core::wstr(name), u"north");
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  std::free(defs);
}

TEST_F(Db2LayerQuery, ALayerWithoutTheSelectPrivilegeOrOfAnotherTableIsRefused) {
  std::vector<const VYRWCHAR*> columns = {u"NAME"};
  DB_QUERYINFO q = query(columns, nullptr);
  layer_.privileges = 0;
  EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), QO_NO_PERMISSIONS);
  layer_.privileges = 2;
  vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  EXPECT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), QO_WRONG_LAYER_OR_TABLE);
}

// A feature as DB2GSE.VyrPoints sends it for a registered layer.
std::string points_of(KxCoordRef* ref, const char* wkt) {
  TestShape shape(ref, wkt);
  EXPECT_EQ(MUB_feature_compress(shape.s, 0), 0);
  std::vector<unsigned char> bytes;
  EXPECT_EQ(vyr::cli::db_shape_parameter_encode(shape.s, &bytes), 0);
  return std::string(bytes.begin(), bytes.end());
}

bool geos_intersects(GEOSContextHandle_t g, const char* feature, const char* search) {
  GEOSWKTReader* reader = GEOSWKTReader_create_r(g);
  GEOSGeometry* a = GEOSWKTReader_read_r(g, reader, feature);
  GEOSGeometry* b = GEOSWKTReader_read_r(g, reader, search);
  const bool answer = GEOSIntersects_r(g, a, b) == 1;
  GEOSGeom_destroy_r(g, a);
  GEOSGeom_destroy_r(g, b);
  GEOSWKTReader_destroy_r(g, reader);
  return answer;
}

TEST_F(Db2LayerQuery, ASpatialQueryKeepsTheRowsGeosFinds) {
  const char* search = "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))";
  // The candidates the envelope predicate passes: every envelope meets the search's.
  const std::vector<const char*> features = {
      "POLYGON ((2 2, 2 4, 4 4, 4 2, 2 2))", "LINESTRING (8 12, 12 8)", "POINT (9 11)",
      "LINESTRING (-5 5, 15 5)",             "LINESTRING (10 11, 11 10)", "POINT (5 5)",
  };
  const char* base = "select OBJECTID, NAME, DB2GSE.VyrPoints(SHAPE) SHAPE from GISDB.GIS.PARCELS   where (AREA > ?)";
  auto& odbc = scripted_db2();
  odbc.expect(base);
  odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc.column("NAME", SQL_VARCHAR, 20, 0, true);
  odbc.column("SHAPE", -98, 1048576, 0, true);
  odbc.expect((std::string(base) +
               " and DB2GSE.EnvelopesIntersect(GIS.PARCELS.SHAPE,cast(? as double),cast(? as double),cast(? as "
               "double),cast(? as double),cast(? as int)) = 1 SELECTIVITY 0.0001 ")
                  .c_str());
  odbc.binds({"50", "0", "0", "10", "10", "4326"});
  for (size_t i = 0; i < features.size(); ++i) {
    odbc.row_bytes({std::to_string(i + 1), "f" + std::to_string(i + 1), points_of(ref_.ref, features[i])});
    // A join repeating the feature: the same shape again.
    if (i == 0) odbc.row_bytes({"1", "f1 again", points_of(ref_.ref, features[0])});
  }
  std::vector<const VYRWCHAR*> columns = {u"OBJECTID", u"NAME", u"SHAPE"};
  DB_QUERYINFO q = query(columns, u"AREA > ?");
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(defs[2].type, DB_CT_SHAPE);
  int32_t area = 50;
  DB_INPUT_DESC input{DB_CT_INTEGER, 4};
  DB_PARAM_VALUE value{&area, 0};
  DB_stream_set_parameter_info(s_, 1, &input, &value);

  TestShape search_shape(ref_.ref, search);
  search_intersecting(search_shape.s);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), 0);

  TestShape shape(ref_.ref);
  int32_t id = 0;
  VYRWCHAR name[21] = {};
  void* values[] = {&id, name, shape.s};
  int16_t ind[3] = {};
  int32_t results[1] = {};
  int64_t row_id = 0;
  std::vector<int64_t> ids;
  std::vector<int16_t> shape_indicators;
  int rc = 0;
  while ((rc = DB_stream_fetch_row(s_, 0, values, ind, results, &row_id)) == 0) {
    ids.push_back(row_id);
    shape_indicators.push_back(ind[2]);
    EXPECT_EQ(row_id, id);
  }
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  std::vector<int64_t> want;
  std::vector<int16_t> want_indicators;
  GEOSContextHandle_t g = GEOS_init_r();
  for (size_t i = 0; i < features.size(); ++i) {
    if (!geos_intersects(g, features[i], search)) continue;
    want.push_back(int64_t(i + 1));
    want_indicators.push_back(DB_IND_VALUE);
    if (i == 0) {
      want.push_back(1);
      want_indicators.push_back(3);
    }
  }
  GEOS_finish_r(g);
  EXPECT_EQ(ids, want);
  EXPECT_EQ(shape_indicators, want_indicators);
  EXPECT_FALSE(want.size() <= 2 || want.size() == features.size() + 1) << "a case that tells rows apart";
  // The stream read the definitions at every fetch: they are the caller's until now.
  std::free(defs);
}

int64_t layer_stamp_now = 1;
int64_t layer_stamp(void*, int32_t) { return layer_stamp_now; }

// A later spatial query of the layer with the same text runs on the statement the first
// one prepared, bound with its own values; once the layer or its table's registration
// has changed (a stamp moved) the kept statement is stale and the text is prepared anew.
TEST_F(Db2LayerQuery, ARepeatedSpatialQueryRunsOnTheKeptStatementUntilTheLayerChanges) {
  inst_->common.hooks.layer_stamp_hook = layer_stamp;
  const char* base = "select OBJECTID, NAME, DB2GSE.VyrPoints(SHAPE) SHAPE from GISDB.GIS.PARCELS   where (AREA > ?)";
  const std::string full = std::string(base) +
                           " and DB2GSE.EnvelopesIntersect(GIS.PARCELS.SHAPE,cast(? as double),cast(? as double),"
                           "cast(? as double),cast(? as double),cast(? as int)) = 1 SELECTIVITY 0.0001 ";
  auto& odbc = scripted_db2();
  auto set_up = [&] {
    odbc.expect(base);
    odbc.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc.column("NAME", SQL_VARCHAR, 20, 0, true);
    odbc.column("SHAPE", -98, 1048576, 0, true);
  };
  auto runs = [&](int32_t area) {
    odbc.binds({std::to_string(area).c_str(), "0", "0", "10", "10", "4326"});
    odbc.row_bytes({std::to_string(area), "f", points_of(ref_.ref, "POINT (5 5)")});
  };
  // Prepares in their order: each round's set-up, the spatial text in the first, third
  // and fourth; the second round's execution runs on the first round's statement.
  set_up();
  odbc.expect(full.c_str());
  runs(50);
  odbc.next_execution();
  runs(60);
  set_up();
  set_up();
  odbc.expect(full.c_str());
  runs(70);
  set_up();
  odbc.expect(full.c_str());
  runs(80);
  struct Round {
    const char* what;
    int64_t stamp, registry;
    int32_t area;
  } rounds[] = {
      {"the first query prepares", 1, 0, 50},
      {"the same query again reuses it", 1, 0, 60},
      {"after a change of the layer", 2, 0, 70},
      {"after a change of the table's registration", 2, 5, 80},
  };
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    layer_stamp_now = r.stamp;
    registry_stamp_now = r.registry;
    std::vector<const VYRWCHAR*> columns = {u"OBJECTID", u"NAME", u"SHAPE"};
    DB_QUERYINFO q = query(columns, u"AREA > ?");
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), 0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
    int32_t area = r.area;
    DB_INPUT_DESC input{DB_CT_INTEGER, 4};
    DB_PARAM_VALUE value{&area, 0};
    DB_stream_set_parameter_info(s_, 1, &input, &value);
    TestShape search_shape(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
    search_intersecting(search_shape.s);
    ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, nullptr), 0);
    TestShape shape(ref_.ref);
    int32_t id = 0;
    VYRWCHAR name[21] = {};
    void* values[] = {&id, name, shape.s};
    int16_t ind[3] = {};
    int32_t results[1] = {};
    int64_t row_id = 0;
    ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, results, &row_id), 0);
    EXPECT_EQ(id, r.area) << "the row of this round's execution";
    EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, results, &row_id), QO_NO_MORE_ROWS);
    std::free(defs);
  }
  EXPECT_EQ(inst_->statements.spatial_hits, 1);
  EXPECT_EQ(scripted_db2().faults(), "");
}

// A versioned GIS.PARCELS as the server selects it: registration 12 under V12, read with
// the log file it filters by, the source predicate's values set as the server sets them.
struct VersionedParcels {
  const VYRWCHAR* columns[2] = {u"OBJECTID", u"NAME"};
  DB_STATE_SELECT_TABLE entry{};
  DB_LOGFILE_INFO log{};
  DB_STATE_SELECT select{};
  explicit VersionedParcels(DB_INSTANCE* inst) {
    entry.registration_id = 12;
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V12");
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    entry.column_count = 2;
    entry.columns = columns;
    log.registration_id = 12;
    log.pool_table = 5;
    log.data_id = 41;
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.PARCELS");
    select.filter_type = 2;
    select.lineage_name = 5;
    select.state_id = 7;
    select.lineage_text =
        u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
    select.table_count = 1;
    select.tables = &entry;
    select.log = &log;
    DB_STATE_INFO state{};
    state.state_id = 7;
    state.lineage_name = 5;
    VYRWCHAR* lineage = nullptr;
    EXPECT_EQ(DB_state_lineage_string(inst, &state, nullptr, 0, &lineage, 1, 0, 4), 0);
    std::free(lineage);
  }
  // The derived table the generator writes (pinned by its own tests).
  std::string derived(DB_INSTANCE* inst, DB_STREAM* s, const vyr::db2::Db2VersionEnvelope* envelope) {
    SQL_STRING text;
    db_sql_string_init(&text);
    EXPECT_EQ(vyr::db2::db_state_select_generate_sql(inst, s, select, envelope, u"GIS.PARCELS", u"VYR", 0, &text), 0);
    const std::string out = text.text ? vyr::core::narrow(text.text) : "";
    db_sql_string_free(&text);
    return out;
  }
};

// The derived table's markers (the log file's data id and the source lineage's pairs,
// in its text's order) come before the client's, and each takes its own value.
TEST_F(Db2LayerQuery, AVersionedTableBindsItsDerivedTablesMarkersBeforeTheClients) {
  VersionedParcels v(inst_);
  const std::string table = v.derived(inst_, s_, nullptr);
  auto& odbc = scripted_db2();
  odbc.expect(("select V12.OBJECTID QO_ROW_ID, NAME from " + table + "   where (NAME <> ?)").c_str());
  odbc.column("QO_ROW_ID", SQL_INTEGER, 10, 0, false);
  odbc.column("NAME", SQL_VARCHAR, 20, 0, true);
  odbc.binds({"41", "5", "7", "5", "7", "41", "5", "7", "x"});
  odbc.row({"3", "c"});
  std::vector<const VYRWCHAR*> columns = {u"QO_ROW_ID", u"NAME"};
  DB_QUERYINFO q = query(columns, u"NAME <> ?");
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, &v.select, &v.log, &layer_), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
  VYRWCHAR name[2] = u"x";
  DB_INPUT_DESC input{DB_CT_STRING, 1};
  DB_PARAM_VALUE value{name, 0};
  DB_stream_set_parameter_info(s_, 1, &input, &value);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, &v.select, nullptr), 0);
  int32_t id = 0;
  VYRWCHAR got[21] = {};
  void* values[] = {&id, got};
  int16_t ind[2] = {};
  int64_t row_id = 0;
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, &row_id), 0);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(row_id, 3);
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, &row_id), QO_NO_MORE_ROWS);
  std::free(defs);
}

// Executed again in another state (a state the stream chose since, or DEFAULT's next),
// the query's derived table is written for that state and prepared anew, its lineage in
// the text or bound; executed again in the same state it runs as it was prepared.
TEST_F(Db2LayerQuery, AQueryExecutedInAnotherStateReadsThatStatesLineage) {
  VersionedParcels v(inst_);
  auto& odbc = scripted_db2();
  odbc.expect(("select V12.OBJECTID QO_ROW_ID from " + v.derived(inst_, s_, nullptr) + "  ").c_str());
  odbc.column("QO_ROW_ID", SQL_INTEGER, 10, 0, false);
  odbc.binds({"41", "5", "7", "5", "7", "41", "5", "7"});
  std::vector<const VYRWCHAR*> columns = {u"QO_ROW_ID"};
  DB_QUERYINFO q = query(columns, nullptr);
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, &v.select, &v.log, &layer_), 0);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, &v.select, nullptr), 0);
  // The server's select of state 9 on lineage 6, its lineage text literal.
  v.select.state_id = 9;
  v.select.lineage_name = 6;
  v.select.lineage_text = u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 6 AND l.lineage_id <= 9";
  const std::string other = v.derived(inst_, s_, nullptr);
  ASSERT_NE(other.find("lineage_name = 6"), std::string::npos) << other;
  odbc.expect(("select V12.OBJECTID QO_ROW_ID from " + other + "  ").c_str());
  odbc.column("QO_ROW_ID", SQL_INTEGER, 10, 0, false);
  odbc.binds({"41", "41"});
  odbc.next_execution();
  odbc.binds({"41", "41"});
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, &v.select, nullptr), 0) << scripted_db2().faults();
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, &v.select, nullptr), 0) << scripted_db2().faults();
  EXPECT_EQ(scripted_db2().faults(), "");
}

// A versioned table named in the join list stands there as its derived table, the join's
// condition and the select list naming it by its correlation name, its markers bound in
// the text's order; named with an alias of the client's, it is refused unsent.
TEST_F(Db2LayerQuery, AVersionedTableInTheJoinListIsItsDerivedTable) {
  VersionedParcels v(inst_);
  DB_STATE_SELECT_TABLE entries[2] = {v.entry, {}};
  v.select.table_count = 2;
  v.select.tables = entries;
  const std::string table = v.derived(inst_, s_, nullptr);
  std::vector<const VYRWCHAR*> columns = {u"PARCELS.NAME"};
  const struct {
    const char* what;
    const VYRWCHAR* left;
    int rc;
  } cases[] = {{"by its name", u"GIS.PARCELS", 0}, {"with an alias of the client's", u"GIS.PARCELS p", QO_FUNCTION_NOT_SUPPORTED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DB_QUERYINFO q = query(columns, u"AREA > 2");
    const VYRWCHAR* both[] = {c.left, u"GIS.OWNERS"};
    q.table_count = 2;
    q.tables = both;
    const DB_QUERY_JOIN join{DB_JOIN_ITEM_TABLE, c.left, DB_JOIN_INNER, nullptr, u"ON PARCELS.OWNER_ID = OWNERS.ID",
                             DB_JOIN_ITEM_TABLE, u"GIS.OWNERS"};
    q.join_count = 1;
    q.joins = &join;
    if (c.rc == 0) {
      scripted_db2().expect(("select V12.NAME from " + table +
                             "  INNER  JOIN   GISDB.GIS.OWNERS  ON ( V12.OWNER_ID = OWNERS.ID)   where (AREA > 2)")
                                .c_str());
      scripted_db2().column("NAME", SQL_VARCHAR, 20, 0, true);
      scripted_db2().binds({"41", "5", "7", "5", "7", "41", "5", "7"});
    }
    // (The alias case names no layer: a layer's table must be named by its name.)
    ASSERT_EQ(DB_stream_init_query_layer(s_, &q, &v.select, &v.log, c.rc == 0 ? &layer_ : nullptr), c.rc)
        << scripted_db2().faults();
    if (c.rc == 0) EXPECT_EQ(DB_stream_execute_query(s_, -1, 0, &v.select, nullptr), 0) << scripted_db2().faults();
    EXPECT_EQ(scripted_db2().faults(), "");
    DB_stream_close(s_, 1, 0);
  }
}

// The client's condition and ordering name the versioned table by any of its qualifiers:
// each becomes the derived table's correlation name, while quoted text, a longer name
// ending alike and a column of the same name stay as written.
TEST_F(Db2LayerQuery, AVersionedTablesQualifiersInTheClientsTextsBecomeItsCorrelationName) {
  VersionedParcels v(inst_);
  const std::string table = v.derived(inst_, s_, nullptr);
  auto& odbc = scripted_db2();
  odbc.expect(("select V12.OBJECTID QO_ROW_ID, NAME from " + table +
               "   where (V12.NAME <> ? AND V12.OBJECTID > 2 AND V12.NAME IS NOT NULL AND "
               "NAME <> 'gis.parcels.x' AND XPARCELS.NAME IS NULL AND PARCELS = 1) order by V12.NAME")
                  .c_str());
  odbc.column("QO_ROW_ID", SQL_INTEGER, 10, 0, false);
  odbc.column("NAME", SQL_VARCHAR, 20, 0, true);
  odbc.binds({"41", "5", "7", "5", "7", "41", "5", "7", "x"});
  std::vector<const VYRWCHAR*> columns = {u"QO_ROW_ID", u"NAME"};
  DB_QUERYINFO q = query(columns,
                         u"gis.parcels.NAME <> ? AND Parcels.OBJECTID > 2 AND GISDB.GIS.PARCELS.NAME IS NOT NULL AND "
                         u"NAME <> 'gis.parcels.x' AND XPARCELS.NAME IS NULL AND PARCELS = 1");
  q.postfix = u"order by parcels.NAME";
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, &v.select, &v.log, &layer_), 0);
  VYRWCHAR name[2] = u"x";
  DB_INPUT_DESC input{DB_CT_STRING, 1};
  DB_PARAM_VALUE value{name, 0};
  DB_stream_set_parameter_info(s_, 1, &input, &value);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, &v.select, nullptr), 0);
}

// A difference read binds each lineage group from its own record, in the text's order:
// the source lineage's two values, all three of the source part's predicate, the first
// and third of a past segment's.
TEST_F(Db2LayerQuery, ADifferenceReadBindsEachLineageGroupFromItsRecord) {
  VersionedParcels v(inst_);
  v.select.filter_type = 14;
  v.select.past_text = u"SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  vyr::db2::db_lineage_predicate_set(inst_, vyr::db2::Db2Lineage::kSourceAfter,
                                     u" SL.lineage_name = ? AND SL.lineage_id > ? AND SL.lineage_id <= ? ", 5, 3, 7);
  vyr::db2::db_lineage_predicate_set(inst_, vyr::db2::Db2Lineage::kPast,
                                     u" SL.lineage_name = ? AND SL.lineage_id <= ? ", 9, 100, 4);
  const std::string table = v.derived(inst_, s_, nullptr);
  auto& odbc = scripted_db2();
  odbc.expect(("select V12.OBJECTID QO_ROW_ID from " + table + "  ").c_str());
  odbc.column("QO_ROW_ID", SQL_INTEGER, 10, 0, false);
  odbc.binds({"41", "5", "7", "5", "3", "7", "5", "7", "9", "4", "9", "4"});
  std::vector<const VYRWCHAR*> columns = {u"QO_ROW_ID"};
  DB_QUERYINFO q = query(columns, nullptr);
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, &v.select, &v.log, &layer_), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, &v.select, nullptr), 0);
  int32_t id = 0;
  void* values[] = {&id};
  int16_t ind[1] = {};
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  std::free(defs);
}

// With a search envelope the versioned layer table filters inside its derived table,
// the rectangle bound in each branch where its predicate stands, and no predicate stands
// outside it; the shape is appended as VyrPoints of the correlation name.
TEST_F(Db2LayerQuery, AVersionedLayerTableTakesTheEnvelopeIntoItsDerivedTable) {
  VersionedParcels v(inst_);
  const std::string plain = v.derived(inst_, s_, nullptr);
  const vyr::db2::Db2VersionEnvelope on{u"SHAPE"};
  const std::string searched = v.derived(inst_, s_, &on);
  auto& odbc = scripted_db2();
  odbc.expect(("select V12.OBJECTID QO_ROW_ID from " + plain + "  ").c_str());
  odbc.column("QO_ROW_ID", SQL_INTEGER, 10, 0, false);
  odbc.expect(("select V12.OBJECTID QO_ROW_ID, DB2GSE.VyrPoints(V12.SHAPE) SHAPE from " + searched + "  ").c_str());
  odbc.binds({"41", "5", "7", "5", "7", "0", "0", "10", "10", "4326", "41", "5", "7", "0", "0", "10", "10", "4326"});
  std::vector<const VYRWCHAR*> columns = {u"QO_ROW_ID"};
  DB_QUERYINFO q = query(columns, nullptr);
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, &v.select, &v.log, &layer_), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count, &defs, nullptr, nullptr), 0);
  TestShape search(ref_.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  search_intersecting(search.s);
  ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, &v.select, nullptr), 0);
  int32_t id = 0;
  void* values[] = {&id};
  int16_t ind[1] = {};
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  std::free(defs);
}

TEST_F(Db2LayerQuery, ALayerWithoutARegisteredRowIdCannotBeSearched) {
  std::vector<const VYRWCHAR*> columns = {u"NAME"};
  DB_QUERYINFO q = query(columns, nullptr);
  scripted_db2().expect("select NAME from GISDB.GIS.PARCELS  ");
  ASSERT_EQ(DB_stream_init_query_layer(s_, &q, nullptr, nullptr, &layer_), 0);
  QO_FILTER filter{};
  filter.filter_kind = QO_FILTER_KIND_SHAPE;
  filter.method = 2;
  const int64_t envelope[4] = {0, 0, 10, 10};
  inst_->common.hooks.registration_by_name_hook = nullptr;
  EXPECT_EQ(DB_stream_set_spatial_constraints(s_, 1, &filter, envelope, 0), QO_LOG_NO_ROWID_COLUMN);
  EXPECT_EQ(s_->common.xerr.code, QO_LOG_NO_ROWID_COLUMN);
}

}  // namespace
