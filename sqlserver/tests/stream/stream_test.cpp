// The stream record: its values after DB_stream_init, what DB_stream_close releases for
// each pair of flags (under the leak checker, which fails a test that loses a buffer),
// the parameter record's sizes, the cursor kind of a stream's statements, and the
// readers of envelope queries run through the scripted driver.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "../mss_scripted.h"
#include "connection/mss_stream.h"
#include "stream_fixture.h"
#include "stream/mss_extent.h"
#include "stream/mss_query_info.h"
#include "vyr/core/queryinfo.h"
#include "vyr/core/wstring.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/shape/feature.h"

namespace {

using msstest::free_stream;
using msstest::make_stream;
using msstest::Scripted;
using namespace vyr::sqlserver;

VYRWCHAR* text(const char16_t* t) {
  const size_t n = std::char_traits<char16_t>::length(t) + 1;
  auto* p = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  std::memcpy(p, t, n * sizeof(VYRWCHAR));
  return p;
}

COMPRESSED_FEATURE* owned_feature() {
  auto* f = static_cast<COMPRESSED_FEATURE*>(std::calloc(1, sizeof(COMPRESSED_FEATURE)));
  EXPECT_EQ(MUB_comp_feature_alloc(f, 4, 0, 1), 0);
  return f;
}

TEST(MssStreamRecord, InitialValuesAndTheArrayCap) {
  for (const auto& [asked, kept] : {std::pair{1000, 250}, {250, 250}, {40, 40}}) {
    DB_STREAM* s = make_stream(nullptr, asked);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->array_size, kept) << asked;
    EXPECT_EQ(s->settings.maxarraysize, kept);
    EXPECT_STREQ(s->stream_id, "12_3");
    EXPECT_EQ(s->fetch_kind, 5);
    EXPECT_EQ(s->cursor_type, -1);
    EXPECT_EQ(s->srid_filter, -1);
    EXPECT_EQ(s->shape_position, -1);
    EXPECT_EQ(s->update_row_id, -1);
    EXPECT_EQ(s->keyset_id, -1);
    EXPECT_EQ(s->feature_buffer_size, -1);
    EXPECT_EQ(s->filter_envelope[0], std::numeric_limits<int64_t>::max());
    EXPECT_EQ(s->filter_envelope[3], 0);
    EXPECT_EQ(s->insert_envelope[0], DB_ENVELOPE_EMPTY_MIN);
    EXPECT_EQ(s->update_envelope[2], DB_ENVELOPE_EMPTY_MAX);
    EXPECT_EQ(s->log_state[1], -1);
    free_stream(s);
  }
  DB_STREAM* none = reinterpret_cast<DB_STREAM*>(1);
  EXPECT_EQ(DB_stream_init(nullptr, nullptr, nullptr, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_stream_init(&none, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(none->array_size, 0);
  free_stream(none);
}

// What one operation leaves: buffers the stream owns, filters, an archive moment.
void fill(DB_STREAM* s, QO_LAYER* layer) {
  s->texts[kTextSelect] = text(u"SELECT a FROM t");
  s->texts[kTextExpanded] = s->texts[kTextSelect];  // one buffer, freed once
  s->texts[kTextWhere] = text(u"a > 1");
  s->wkb_buffer = static_cast<uint8_t*>(std::malloc(64));
  s->wkb_size = 64;
  s->feature_fetch_sql = text(u"SELECT F_.fid FROM f1 F_");
  s->described_defs = static_cast<DB_COLUMN_DEF*>(std::calloc(2, sizeof(DB_COLUMN_DEF)));
  s->described_types = static_cast<int32_t*>(std::calloc(2, sizeof(int32_t)));
  s->column_count = 2;
  s->column_value_buffers = static_cast<void**>(std::calloc(2, sizeof(void*)));
  s->column_value_buffers[0] = std::malloc(8);
  s->column_value_ptrs = static_cast<void**>(std::calloc(2, sizeof(void*)));
  s->column_buffers_set = 1;
  ASSERT_EQ(KxCoordRefCreate(&s->coordref), 0);
  s->common.layer = layer;
  s->cursor_type = 2;
  s->operation_mode = 1;
  s->feature = owned_feature();  // mode 1: the stream's plain buffer
  s->filter_count = 1;
  s->filter_shapes = std::malloc(16);
  s->filter_candidates = static_cast<void**>(std::calloc(size_t(s->array_size), sizeof(void*)));
  s->filter_candidates[0] = std::malloc(16);
  s->archive_time[0] = 2024;
  s->parameter_count = 3;
  s->update_row_id = 77;
  s->fetch_kind = 11;
}

// Both flags 0 end the operation and keep the filters and the archive moment for the
// next; both 1 release the rest. A layer the stream built (id -1) is its own to free, a
// cached one is only forgotten; a feature pointing into a fetch buffer is not freed.
TEST(MssStreamRecord, CloseReleasesByItsFlags) {
  DB_STREAM* s = make_stream(nullptr, 4);
  QO_LAYER cached{};
  cached.layer_id = 7;
  fill(s, &cached);
  EXPECT_EQ(DB_stream_close(s, 0, 0), 0);
  EXPECT_EQ(s->texts[kTextSelect], nullptr);
  EXPECT_EQ(s->texts[kTextExpanded], nullptr);
  EXPECT_EQ(s->wkb_buffer, nullptr);
  EXPECT_EQ(s->wkb_size, 0);
  EXPECT_EQ(s->described_defs, nullptr);
  EXPECT_EQ(s->column_value_buffers, nullptr);
  EXPECT_EQ(s->column_count, 0);
  EXPECT_EQ(s->coordref, nullptr);
  EXPECT_EQ(s->common.layer, nullptr);
  EXPECT_EQ(s->feature, nullptr);
  EXPECT_EQ(s->operation_mode, 0);
  EXPECT_EQ(s->cursor_type, -1);
  EXPECT_EQ(s->parameter_count, 0);
  EXPECT_EQ(s->update_row_id, -1);
  EXPECT_EQ(s->fetch_kind, 5);
  EXPECT_EQ(s->filter_count, 1) << "the filters stay for the next query";
  EXPECT_NE(s->filter_shapes, nullptr);
  EXPECT_EQ(s->archive_time[0], 2024);

  // A layer of its own and a feature in a fetch buffer of mode 0.
  auto* own = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  own->layer_id = -1;
  ASSERT_EQ(KxCoordRefCreate(&own->coordref), 0);
  s->common.layer = own;
  COMPRESSED_FEATURE in_fetch_buffer{};
  s->feature = &in_fetch_buffer;
  EXPECT_EQ(DB_stream_close(s, 1, 1), 0);
  EXPECT_EQ(s->common.layer, nullptr);
  EXPECT_EQ(s->feature, nullptr);
  EXPECT_EQ(s->filter_count, 0);
  EXPECT_EQ(s->filter_shapes, nullptr);
  EXPECT_EQ(s->filter_candidates, nullptr);
  EXPECT_EQ(s->archive_time[0], 0);
  EXPECT_EQ(DB_stream_close(s, 1, 1), 0) << "a second close finds nothing to free";
  std::free(s);
}

// A feature is the stream's when it made it for the spatial test in process, or for a
// native filter without a shape column, or for a native-geometry layer tested in process.
TEST(MssStreamRecord, FeatureOwnershipAtClose) {
  QO_LAYER native{};
  native.layer_id = 3;
  native.eflags = QO_STORAGE_GEOMETRY_TYPE;
  struct Case {
    const char* name;
    int32_t feature_owned, in_process, native_filter;
    int16_t shape_position;
    QO_LAYER* layer;
  };
  const Case cases[] = {
      {"made for the test in process", 1, 1, 0, 2, nullptr},
      {"native filter without a shape column", 0, 0, 1, -1, nullptr},
      {"native layer tested in process", 0, 1, 0, 2, &native},
  };
  for (const Case& c : cases) {
    DB_STREAM* s = make_stream(nullptr, 4);
    s->feature = owned_feature();
    s->feature_owned = c.feature_owned;
    s->filter_in_process = c.in_process;
    s->native_filter = c.native_filter;
    s->shape_position = c.shape_position;
    s->common.layer = c.layer;
    DB_stream_close(s, 0, 0);  // the leak checker fails the test when it is not freed
    EXPECT_EQ(s->feature, nullptr) << c.name;
    free_stream(s);
  }
}

TEST(MssStreamRecord, ParameterSizesByType) {
  DB_INPUT_DESC defs[] = {{DB_CT_SMALLINT, 0}, {DB_CT_INTEGER, 0}, {DB_CT_FLOAT, 0}, {DB_CT_DOUBLE, 0},
                          {DB_CT_INT64, 0},    {DB_CT_STRING, 30}, {DB_CT_BLOB, 5},  {DB_CT_DATE, 0},
                          {DB_CT_NSTRING, 12}};
  const DB_INPUT_DESC want[] = {{DB_CT_SMALLINT, 2}, {DB_CT_INTEGER, 4},  {DB_CT_FLOAT, 4},
                                {DB_CT_DOUBLE, 8},   {DB_CT_INT64, 8},    {DB_CT_NSTRING, 30},
                                {DB_CT_BLOB, 2147483647}, {DB_CT_DATE, 16}, {DB_CT_NSTRING, 12}};
  DB_STREAM* s = make_stream(nullptr, 4);
  int values = 0;
  DB_stream_set_parameter_info(s, 9, defs, &values);
  EXPECT_EQ(s->parameter_count, 9);
  EXPECT_EQ(s->parameter_types, defs);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(defs[i].type, want[i].type) << i;
    EXPECT_EQ(defs[i].size, want[i].size) << i;
  }
  DB_stream_close(s, 0, 0);
  EXPECT_EQ(s->parameter_types, nullptr) << "the caller's arrays are forgotten, not freed";
  free_stream(s);
}

// The mode setters keep what they are given until the close ends the operation; an
// operation mode above 3 is refused and leaves the mode as it was.
TEST(MssStreamRecord, ModeSettersAndWhatTheCloseResets) {
  DB_STREAM* s = make_stream(nullptr, 4);
  EXPECT_EQ(DB_stream_set_operation_mode(s, 2), 0);
  EXPECT_EQ(DB_stream_set_operation_mode(s, 4), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_stream_set_operation_mode(s, -1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(s->operation_mode, 2);
  EXPECT_EQ(DB_stream_set_schema_edit_mode(s, 1), 0);
  EXPECT_EQ(DB_stream_set_noreg_insert_mode(s, 1), 0);
  s->common.xerr.code = QO_DB_IO_ERROR;
  EXPECT_EQ(DB_stream_set_srid_filter(s, 4326), 0);
  EXPECT_EQ(s->common.xerr.code, 0) << "the setter clears the stream's error";
  EXPECT_EQ(s->srid_filter, 4326);
  int32_t report = 7, flags = 7;
  EXPECT_EQ(DB_stream_set_rowlocking(s, 0x101, &report), 0);
  EXPECT_EQ(report, 0);
  EXPECT_EQ(DB_stream_get_rowlocking(s, &flags), 0) << "no positive answer";
  EXPECT_EQ(flags, 0x101);
  EXPECT_EQ(s->schema_edit_mode, 1);
  EXPECT_EQ(s->noreg_insert_mode, 1);
  DB_stream_close(s, 0, 0);
  EXPECT_EQ(s->operation_mode, 0);
  EXPECT_EQ(s->schema_edit_mode, 0);
  EXPECT_EQ(s->noreg_insert_mode, 0);
  EXPECT_EQ(s->srid_filter, -1);
  free_stream(s);
  // A null stream: the mode setters that answer 0 without a stream still do.
  EXPECT_EQ(DB_stream_set_schema_edit_mode(nullptr, 1), 0);
  EXPECT_EQ(DB_stream_set_noreg_insert_mode(nullptr, 1), 0);
  EXPECT_EQ(DB_stream_set_operation_mode(nullptr, 1), QO_INVALID_POINTER);
  EXPECT_EQ(DB_stream_get_rowlocking(nullptr, &flags), QO_INVALID_POINTER);
  EXPECT_EQ(flags, 0);
}

// Statements on connections of their own only while the instance has room and the stream
// reads with the default cursor type; a reading stream's cursor type picks the primary
// connection's kind.
TEST(MssStreamRecord, CursorKindOfAStreamsStatements) {
  DB_INSTANCE inst{};
  inst.default_cursor_limit = 4;
  DB_STREAM* s = make_stream(&inst, 4);
  struct Case {
    int32_t open, cursor_type, mode, kind, want;
  };
  const Case cases[] = {
      {0, -1, 0, kCursorDefault, kCursorDefault},
      {0, -1, 3, kCursorAutocommit, kCursorAutocommit},
      {4, -1, 0, kCursorDefault, kCursorPrimary},
      {0, 1, 0, kCursorDefault, kCursorPrimaryDefault},
      {0, 2, 0, kCursorDefault, kCursorForwardOnly},
      {4, 2, 3, kCursorAutocommit, kCursorForwardOnly},
      {0, 2, 1, kCursorDefault, kCursorPrimary},
      {0, -1, 1, kCursorDefault, kCursorPrimary},
      {0, 3, 0, kCursorDefault, kCursorPrimary},
      {0, 2, 0, kCursorOwnTrans, kCursorOwnTrans},
      {0, 2, 0, 3, kCursorPrimary},
  };
  for (const Case& c : cases) {
    inst.open_default_cursors = c.open;
    s->cursor_type = c.cursor_type;
    s->operation_mode = c.mode;
    EXPECT_EQ(db_stream_adjust_cursor_kind(&inst, s, c.kind), c.want)
        << "open " << c.open << " type " << c.cursor_type << " mode " << c.mode << " kind " << c.kind;
  }
  EXPECT_EQ(db_stream_adjust_cursor_kind(&inst, nullptr, kCursorDefault), kCursorDefault);
  s->common.instance = nullptr;  // nothing to commit on this instance
  free_stream(s);
}

using MssStreamClose = Scripted;

// The close drops the CAD deletes' temporary table; a drop that fails is not the close's
// failure.
TEST_F(MssStreamClose, DropsTheTemporaryTableWhateverItAnswers) {
  open_ready();
  DB_STREAM* s = make_stream(inst_, 10);
  for (bool fails : {false, true}) {
    std::memcpy(s->cad_temp_table, u"##geom_parcels_t12", sizeof(u"##geom_parcels_t12"));
    odbc_.expect("DROP TABLE ##geom_parcels_t12");
    if (fails) odbc_.fail("42S02", 3701, "Cannot drop the table '##geom_parcels_t12'.");
    EXPECT_EQ(DB_stream_close(s, 0, 0), 0) << fails;
    EXPECT_EQ(s->cad_temp_table[0], 0);
  }
  DB_stream_close(s, 0, 0);  // nothing left to drop: no statement
  free_stream(s);
}

using MssExtents = Scripted;

void describe_envelope_columns(vyr::odbc::ScriptedOdbc& odbc) {
  for (const char* c : {"minx", "miny", "maxx", "maxy", "minz", "maxz"}) odbc.column(c, SQL_DOUBLE, 53, 0, true);
}

TEST_F(MssExtents, EnvelopeOfAQueryAndOfAnEmptyTable) {
  open_ready();
  const char* sql = "SELECT MIN(minx),MIN(miny),MAX(maxx),MAX(maxy),MIN(minz),MAX(maxz) FROM gisdb.editor1.f5";
  double env[4] = {};
  double minz = -1, maxz = -1;
  odbc_.expect(sql);
  describe_envelope_columns(odbc_);
  odbc_.row({"1.5", "-2", "30", "40.25", nullptr, nullptr});
  ASSERT_EQ(db_fetch_envelope(inst_, msstest::W(sql), env, &minz, &maxz), 0);
  EXPECT_EQ(env[0], 1.5);
  EXPECT_EQ(env[1], -2);
  EXPECT_EQ(env[2], 30);
  EXPECT_EQ(env[3], 40.25);
  EXPECT_EQ(minz, 0) << "a NULL z range stays 0";
  EXPECT_EQ(maxz, 0);
  // an aggregate over no rows answers NULLs; a query without a row is just as empty
  odbc_.expect(sql);
  describe_envelope_columns(odbc_);
  odbc_.row({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  ASSERT_EQ(db_fetch_envelope(inst_, msstest::W(sql), env, &minz, &maxz), 0);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN);
  EXPECT_EQ(env[3], DB_ENVELOPE_EMPTY_MAX);
  odbc_.expect(sql);
  describe_envelope_columns(odbc_);
  ASSERT_EQ(db_fetch_envelope(inst_, msstest::W(sql), env, &minz, &maxz), 0);
  EXPECT_EQ(env[2], DB_ENVELOPE_EMPTY_MAX);
  odbc_.expect(sql);
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.editor1.f5'.");
  EXPECT_EQ(db_fetch_envelope(inst_, msstest::W(sql), env, &minz, &maxz), QO_TABLE_NOEXIST);
}

// Prepared once per operation with the row id as its one 64-bit parameter; the close
// makes the next operation prepare again, and a row that is not there is -4.
TEST_F(MssExtents, RowEnvelopeOnTheStreamsStatement) {
  open_ready();
  DB_STREAM* s = make_stream(inst_, 10);
  const char* sql = "SELECT minx,miny,maxx,maxy,minz,maxz FROM gisdb.editor1.f5 WHERE fid = ?";
  double env[4] = {};
  double minz = 0, maxz = 0;
  odbc_.expect(sql);
  odbc_.binds({"5000000000"});
  odbc_.binds({"8"});  // the second read, on the same statement
  describe_envelope_columns(odbc_);
  odbc_.row({"1", "2", "3", "4", "5", "6"});
  ASSERT_EQ(db_fetch_row_envelope(inst_, s, msstest::W(sql), env, &minz, &maxz, 5000000000LL), 0);
  EXPECT_EQ(env[3], 4);
  EXPECT_EQ(maxz, 6);
  ASSERT_EQ(db_fetch_row_envelope(inst_, s, msstest::W(sql), env, &minz, &maxz, 8), 0);
  EXPECT_EQ(odbc_.statements().find("WHERE fid = ?"), odbc_.statements().rfind("WHERE fid = ?"))
      << "prepared once: " << odbc_.statements();
  const std::string params = odbc_.params_log();
  EXPECT_NE(params.find("1=5000000000;"), std::string::npos) << params;
  EXPECT_NE(params.find("1=8;"), std::string::npos) << params;
  DB_stream_close(s, 0, 0);
  EXPECT_EQ(s->row_envelope_prepared, 0);
  odbc_.expect(sql);
  odbc_.binds({"9"});
  describe_envelope_columns(odbc_);
  EXPECT_EQ(db_fetch_row_envelope(inst_, s, msstest::W(sql), env, &minz, &maxz, 9), QO_NO_MORE_ROWS);
  EXPECT_EQ(env[0], DB_ENVELOPE_EMPTY_MIN);
  free_stream(s);
}

TEST_F(MssExtents, GridExtentFromTheLowestAndHighestCells) {
  open_ready();
  const char* sql = "SELECT MIN(gx),MIN(gy),MAX(gx),MAX(gy) FROM gisdb.editor1.S5_IDX";
  struct Case {
    const char* name;
    std::vector<const char*> cells;
    int64_t size;
    int32_t mask;
    int64_t want[4];
  };
  const int64_t big = int64_t{1} << 40;
  const Case cases[] = {
      {"cells 3..5 by 7..7", {"3", "7", "5", "7"}, 10, 0x7fffffff, {30, 70, 60, 80}},
      {"bits above the mask", {"259", "7", "261", "263"}, 10, 0xff, {30, 70, 60, 80}},
      {"maxima capped at 2^53", {"0", "0", "8191", "4"}, big, 0x7fffffff,
       {0, 0, int64_t{1} << 53, 5 * big}},
      {"no cells", {nullptr, nullptr, nullptr, nullptr}, 10, 0x7fffffff,
       {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max(), 0, 0}},
  };
  for (const Case& c : cases) {
    odbc_.expect(sql);
    for (const char* col : {"a", "b", "c", "d"}) odbc_.column(col, SQL_BIGINT, 19, 0, true);
    odbc_.row(c.cells);
    int64_t env[4] = {1, 1, 1, 1};
    ASSERT_EQ(db_fetch_grid_extent(inst_, msstest::W(sql), env, c.size, c.mask), 0) << c.name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(env[i], c.want[i]) << c.name << " " << i;
  }
}

}  // namespace

namespace {

using vyr::sqlserver::MssQueryInfo;

// The stream's copy of a layer query's description: a keyset table by its table part,
// the where clause as given (the page clause goes behind the order-by text when the
// statement is built), the joins, and nothing made for a page the server cannot give.
TEST(MssQueryInfo, CopyOfALayerQuery) {
  DB_INSTANCE inst{};
  inst.case_rule = 2;
  inst.server_version_level = 6;
  vyr::core::wcopy(inst.current_user, MSS_NAME_LEN, u"editor1");
  DB_STREAM* s = make_stream(&inst, 10);
  EXPECT_EQ(vyr::sqlserver::db_stream_build_query_info(s, nullptr), QO_NO_QUERY_INFO);

  const VYRWCHAR* tables[] = {u"gisdb.editor1.parcels", u"tempdb.dbo.##KEYSET_12_3"};
  const VYRWCHAR* columns[] = {u"OBJECTID", u"SHAPE"};
  const DB_QUERY_JOIN joins[] = {{DB_JOIN_ITEM_TABLE, u"parcels", DB_JOIN_INNER, nullptr,
                                  u"ON parcels.OBJECTID = k.LONG_VAL", DB_JOIN_ITEM_LITERAL, u"(SELECT 1) k"}};
  DB_QUERYINFO q;
  MUB_initialize_queryinfo(&q);
  q.table_count = 2;
  q.tables = tables;
  q.column_count = 2;
  q.columns = columns;
  q.where = u"OBJECTID > 10";
  q.postfix = u"ORDER BY OBJECTID";
  q.join_count = 1;
  q.joins = joins;
  q.paginate = 1;
  q.row_offset = 20;
  q.row_limit = 10;
  q.query_kind = 3;
  ASSERT_EQ(vyr::sqlserver::db_stream_build_query_info(s, &q), 0);
  const MssQueryInfo& info = *s->query_info;
  ASSERT_EQ(info.tables.size(), 2u);
  EXPECT_EQ(vyr::core::narrow(info.tables[0]), "gisdb.editor1.parcels");
  EXPECT_EQ(vyr::core::narrow(info.tables[1]), "##KEYSET_12_3");
  EXPECT_EQ(vyr::core::narrow(info.columns[1]), "SHAPE");
  EXPECT_EQ(vyr::core::narrow(info.where), "OBJECTID > 10");
  EXPECT_EQ(info.paginate, 1);
  EXPECT_EQ(info.row_offset, 20);
  EXPECT_EQ(info.row_limit, 10);
  EXPECT_EQ(info.query_kind, 3);
  ASSERT_EQ(info.joins.size(), 1u);
  EXPECT_EQ(vyr::core::narrow(info.joins[0].right), "(SELECT 1) k");
  EXPECT_EQ(inst.literal_join_seen, 1);
  EXPECT_EQ(s->keyset_id, -1);

  // SQL Server 2008 R2 has no page clause: refused before anything is made, and the
  // earlier copy goes at the close
  inst.server_version_level = 5;
  EXPECT_EQ(vyr::sqlserver::db_stream_build_query_info(s, &q), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_NE(s->query_info, nullptr);
  s->common.instance = nullptr;  // nothing to commit on this instance
  DB_stream_close(s, 0, 0);
  EXPECT_EQ(s->query_info, nullptr);
  free_stream(s);
}

}  // namespace
