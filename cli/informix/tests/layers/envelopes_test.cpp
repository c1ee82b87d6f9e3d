// Envelopes of a layer's shapes on Informix: the aggregate SELECT over the query's tables
// with the client's condition in parentheses, and the whole layer's R-tree box.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "layer_rows_fixture.h"
#include "versioning/ifx_version_sql.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kRtreeBox = "{call VYRSCRIPT:vyr.vyr_rtree_box (?, ?, ?)}";

class InformixEnvelopes : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    std::memcpy(layer_.database_name, u"vyrscript", 20);
    std::memcpy(layer_.owner, u"ann", 8);
    std::memcpy(layer_.table_name, u"parcels", 16);
    std::memcpy(layer_.spatial_column, u"shape", 12);
  }
  void envelope_columns() {
    for (const char* c : {"minx", "miny", "maxx", "maxy", "minz", "maxz"}) odbc_.column(c, SQL_DOUBLE, 15, 0, true);
  }
  QO_LAYER layer_{};
  double env_[4] = {};
  double zmin_ = -1, zmax_ = -1;
};

TEST_F(InformixEnvelopes, TheRtreeBoxIsTheWholeLayersEnvelope) {
  struct Case {
    std::vector<const char*> box;  // minx, maxx, miny, maxy as the routine answers
    double env[4];
  } cases[] = {
      {{"0", "0", "0", "0"}, {9.223372036854775808e18, 9.223372036854775808e18, 0, 0}},  // no shapes
      {{"0", "7", "-3", "0"}, {0, -3, 7, 0}},                                             // as it is
  };
  for (const Case& c : cases) {
    expect(kRtreeBox);
    odbc_.binds({"ann", "parcels", "shape"});
    for (const char* n : {"xmin", "xmax", "ymin", "ymax"}) odbc_.column(n, SQL_DOUBLE, 15, 0, false);
    odbc_.row(c.box);
    ASSERT_EQ(DB_layer_calculate_envelope(inst_, &layer_, nullptr, nullptr, 1, env_, &zmin_, &zmax_), 0);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(env_[i], c.env[i]) << i;
    EXPECT_EQ(zmin_, 0);
    EXPECT_EQ(zmax_, 0);
  }
}

TEST_F(InformixEnvelopes, AQuerysEnvelopeJoinsItsOtherTablesAndKeepsTheConditionInParentheses) {
  const VYRWCHAR* names[] = {u"ann.parcels", u"bob.owners"};
  DB_QUERYINFO q{};
  q.table_count = 2, q.tables = names, q.where = u"where parcels.owner_id = owners.id OR owners.id = 3";
  expect("SELECT min(QO_Xmin(parcels.shape)),min(QO_Ymin(parcels.shape)),max(QO_Xmax(parcels.shape)),"
         "max(QO_Ymax(parcels.shape)),min(QO_Zmin(parcels.shape)),max(QO_Zmax(parcels.shape)) FROM bob.owners, "
         "vyrscript:ann.parcels  where  (parcels.owner_id = owners.id OR owners.id = 3)");
  envelope_columns();
  odbc_.row({"1", "2", "3", "4", nullptr, nullptr});
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &layer_, &q, nullptr, 0, env_, &zmin_, &zmax_), 0);
  EXPECT_DOUBLE_EQ(env_[0], 1);
  EXPECT_DOUBLE_EQ(env_[3], 4);

  // What never reaches a text: a second statement, a table name that is no name; and the
  // forms that wait for the versioning and log files on Informix.
  q.where = u"1 = 1; DELETE FROM ann.parcels";
  EXPECT_EQ(DB_layer_calculate_envelope(inst_, &layer_, &q, nullptr, 0, env_, &zmin_, &zmax_), QO_SQL_SYNTAX_ERROR);
  const VYRWCHAR* bad[] = {u"ann.parcels", u"bob.owners o, (SELECT 1)"};
  q.tables = bad, q.where = nullptr;
  EXPECT_EQ(DB_layer_calculate_envelope(inst_, &layer_, &q, nullptr, 0, env_, &zmin_, &zmax_),
            QO_INVALID_PARAM_VALUE);
}

constexpr const char* kEnvelopeHead =
    "SELECT min(QO_Xmin(parcels.shape)),min(QO_Ymin(parcels.shape)),max(QO_Xmax(parcels.shape)),"
    "max(QO_Ymax(parcels.shape)),min(QO_Zmin(parcels.shape)),max(QO_Zmax(parcels.shape)) FROM ";

// A log file the query joins itself: its ids' table as LF_ first, its rows matched by
// the registered row id, the data id bound at its own marker (none for a standalone
// table of its own, which holds that log file's ids alone).
TEST_F(InformixEnvelopes, ALogFilesRowsAreJoinedThroughItsIdsWithTheDataIdBound) {
  struct Case {
    const char* name;
    int32_t flags;
    const char16_t* where;
    std::string sql;
    std::vector<std::string> binds;
  } cases[] = {
      {"shared table", DB_LOG_ROWID, nullptr,
       std::string(kEnvelopeHead) +
           "VYRSCRIPT:ann_vyr_logfile_data LF_, vyrscript:ann.parcels  where  ( LF_.logfile_data_id = ? AND  "
           "LF_.vyr_row_id = ann.parcels.objectid  )",
       {"12"}},
      {"with the client's condition", DB_LOG_ROWID, u"where kind = 2",
       std::string(kEnvelopeHead) +
           "VYRSCRIPT:ann_vyr_logfile_data LF_, vyrscript:ann.parcels  where  (kind = 2) and  ( "
           "LF_.logfile_data_id = ? AND  LF_.vyr_row_id = ann.parcels.objectid  )",
       {"12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DB_LOGFILE_INFO log{};
    std::memcpy(log.name, u"ann.sel1", 18);
    std::memcpy(log.table_name, u"vyrscript.ann.parcels", 44);
    std::memcpy(log.reginfo.rowid_column, u"objectid", 18);
    log.registration_id = 5, log.data_id = 12, log.flags = c.flags;
    const VYRWCHAR* names[] = {u"ann.parcels"};
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = names, q.where = c.where;
    expect(c.sql.c_str());
    odbc_.binds(c.binds);
    envelope_columns();
    odbc_.row({"1", "2", "3", "4", "0", "0"});
    ASSERT_EQ(DB_envelope_get_by_logfile(inst_, &layer_, &log, &q, nullptr, env_, &zmin_, &zmax_), 0);
    EXPECT_DOUBLE_EQ(env_[2], 3);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

// A versioned layer table stands as its derived table: the select list and the client's
// condition name its alias, and the lineage values its markers take are bound in the
// text's order.
TEST_F(InformixEnvelopes, AVersionedTableIsReadThroughItsDerivedTable) {
  std::vector<const VYRWCHAR*> columns = {u"objectid", u"shape"};
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = 3;
  std::memcpy(entry.alias, u"V__3", 10);
  std::memcpy(entry.rowid_column, u"objectid", 18);
  entry.column_count = int16_t(columns.size()), entry.columns = columns.data();
  DB_STATE_SELECT state{};
  state.filter_type = 2, state.state_id = 5, state.lineage_name = 2;
  state.lineage_text =
      u"SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  state.table_count = 1, state.tables = &entry;
  VYRWCHAR* derived = nullptr;
  ASSERT_EQ(vyr::informix::db_state_select_generate_sql(inst_, nullptr, &state, nullptr, u"ann.parcels", nullptr, 0,
                                                        0, &derived),
            0);
  const std::string table = vyr::core::narrow(derived);
  std::free(derived);
  const VYRWCHAR* names[] = {u"ann.parcels"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = u"parcels.kind = 4 AND 'parcels.x' <> name";
  const std::string sql = "SELECT min(QO_Xmin(V__3.shape)),min(QO_Ymin(V__3.shape)),max(QO_Xmax(V__3.shape)),"
                          "max(QO_Ymax(V__3.shape)),min(QO_Zmin(V__3.shape)),max(QO_Zmax(V__3.shape)) FROM " +
                          table + "  where  (V__3.kind = 4 AND 'parcels.x' <> name)";
  expect(sql.c_str());
  odbc_.binds({"2", "5", "2", "5", "2", "5"});
  envelope_columns();
  odbc_.row({"1", "2", "3", "4", "0", "0"});
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &layer_, &q, &state, 1, env_, &zmin_, &zmax_), 0)
      << "a versioned read never takes the R-tree box";
  EXPECT_DOUBLE_EQ(env_[1], 2);
}

// The read failures as the envelope reader names them; no row is the empty envelope.
TEST_F(InformixEnvelopes, TheReadersFailuresHaveTheirOwnCodes) {
  struct Case {
    const char* sqlstate;
    int rc;
  } cases[] = {{"42S02", QO_LAYER_NOEXIST}, {"42S22", QO_SQL_SYNTAX_ERROR}, {"42000", QO_SQL_SYNTAX_ERROR},
               {"HY000", QO_DB_IO_ERROR},
               // an ODBC 2 state, which the driver manager hands on under its ODBC 3 name
               {"S0002", QO_LAYER_NOEXIST}};
  const std::string sql = std::string(kEnvelopeHead) + "vyrscript:ann.parcels ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sqlstate);
    expect(sql.c_str());
    odbc_.fail(c.sqlstate, -206, "refused");
    EXPECT_EQ(DB_layer_calculate_envelope(inst_, &layer_, nullptr, nullptr, 0, env_, &zmin_, &zmax_), c.rc);
    odbc_.reset();
  }
  expect(sql.c_str());
  envelope_columns();
  ASSERT_EQ(DB_layer_calculate_envelope(inst_, &layer_, nullptr, nullptr, 0, env_, &zmin_, &zmax_), 0);
  EXPECT_GT(env_[0], env_[2]) << "no row is the empty envelope";
}

int32_t parcels_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"ann.parcels") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 5;
  std::memcpy(out->rowid_column, u"objectid", 18);
  return 0;
}

class InformixEnvelopesOfAStream : public InformixEnvelopes {
 protected:
  void SetUp() override {
    InformixEnvelopes::SetUp();
    inst_->common.hooks.registration_by_name_hook = parcels_registration;
    ref_.ref->falsex = 0, ref_.ref->falsey = 0, ref_.ref->xyunits = 10;
    layer_.coordref = ref_.ref;
    layer_.layer_id = 4;
    const DB_STREAM_CALLER caller{u"editor1", "1_1"};
    DB_STREAM_OPTIONS options{};
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, &options), 0);
  }
  void TearDown() override {
    if (stream_) {
      EXPECT_EQ(DB_stream_free(stream_), 0);
      std::free(stream_);
    }
    InformixEnvelopes::TearDown();
  }
  ifxtest::TextCoordRef ref_;
  DB_STREAM* stream_ = nullptr;
  int64_t box_[4] = {};
};

// Listed feature ids are the table's registered row ids, after " where " when the layer
// query has no condition of its own; the envelope comes back in system units.
TEST_F(InformixEnvelopesOfAStream, FeatureIdsAreTheRegisteredRowIds) {
  const int64_t fids[] = {3, 17, 40};
  expect((std::string(kEnvelopeHead) + "vyrscript:ann.parcels  where  parcels.objectid in (3,17,40)").c_str());
  envelope_columns();
  odbc_.row({"1", "2", "3", "4", nullptr, nullptr});
  ASSERT_EQ(DB_envelope_get_by_fids(stream_, &layer_, 3, fids, box_), 0);
  EXPECT_EQ(box_[0], 10);
  EXPECT_EQ(box_[3], 40);

  // A table without a registration has no row ids to list.
  std::memcpy(layer_.table_name, u"roads", 12);
  EXPECT_EQ(DB_envelope_get_by_fids(stream_, &layer_, 3, fids, box_), QO_TABLE_NOREGISTERED);
}

// One row's envelope: the row id bound as BIGINT at the condition's marker; the reader's
// failures keep their codes.
TEST_F(InformixEnvelopesOfAStream, ARowsEnvelopeBindsItsId) {
  const VYRWCHAR* names[] = {u"ann.parcels"};
  DB_QUERYINFO q{};
  q.table_count = 1, q.tables = names, q.where = u"parcels.objectid = ?";
  const std::string sql = std::string(kEnvelopeHead) + "vyrscript:ann.parcels  where  (parcels.objectid = ?)";
  const int64_t row = 4200000000;
  expect(sql.c_str());
  odbc_.binds({"4200000000"});
  envelope_columns();
  odbc_.row({"1", "2", "3", "4", "5", "6"});
  double env[4], zmin = 0, zmax = 0;
  ASSERT_EQ(DB_layer_calculate_row_envelope(stream_, &layer_, &q, 0, env, &zmin, &zmax, &row), 0);
  EXPECT_DOUBLE_EQ(env[3], 4);
  EXPECT_DOUBLE_EQ(zmax, 6);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  expect(sql.c_str());
  odbc_.binds({"4200000000"});
  odbc_.fail("42S02", -206, "The specified table (parcels) is not in the database.");
  EXPECT_EQ(DB_layer_calculate_row_envelope(stream_, &layer_, &q, 0, env, &zmin, &zmax, &row), QO_LAYER_NOEXIST);
}

// The area a delete locks: its condition's rows on the deleted table's layer, in system
// units; a table that is no layer has none.
TEST_F(InformixEnvelopesOfAStream, ADeletesAreaIsItsConditionsRows) {
  ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  const std::string by_name =
      ifxtest::layer_select("ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?");
  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"ann.roads", u"kind = 3"), 0);
  expect(by_name.c_str());
  odbc_.binds({"VYRSCRIPT", "roads", "ann"});
  odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  int32_t layer_id = -1;
  EXPECT_EQ(DB_envelope_get_delete(stream_, nullptr, box_, &layer_id), 0);
  EXPECT_EQ(layer_id, -1);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  ASSERT_EQ(DB_stream_init_delete_table(stream_, u"ann.parcels", u"kind = 3"), 0);
  expect(by_name.c_str());
  odbc_.binds({"VYRSCRIPT", "parcels", "ann"});
  ifxtest::declare_layer_columns(odbc_);
  odbc_.row(ifxtest::listed_row("3", "ann", "134479888"));
  expect(ifxtest::kTableGrants);
  odbc_.binds({"ann", "parcels", "editor1", "editor1", "editor1", "editor1"});
  odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
  odbc_.row({"s--d-----"});
  expect((std::string(kEnvelopeHead) + "vyrscript:ann.parcels  where  (kind = 3)").c_str());
  envelope_columns();
  odbc_.row({"0", "0", "1", "2", nullptr, nullptr});
  ASSERT_EQ(DB_envelope_get_delete(stream_, nullptr, box_, &layer_id), 0);
  EXPECT_EQ(layer_id, 3);
  EXPECT_EQ(box_[0], 400000000000) << "(0 - -400) * 1e9";
  EXPECT_EQ(box_[3], 402000000000);
}

// The area an update locks: the rows its condition selects, the stream's parameter
// value bound at the condition's marker, before any new shape widens it.
TEST_F(InformixEnvelopesOfAStream, AnUpdatesAreaIsTheRowsItsConditionSelects) {
  layer_.privileges = QO_PRIV_SELECT | QO_PRIV_UPDATE;
  stream_->common.layer = &layer_;  // the layer the stream already knows
  const VYRWCHAR* columns[] = {u"shape", u"kind"};
  VYRWCHAR* where = static_cast<VYRWCHAR*>(std::malloc(sizeof(u"kind = ?")));
  std::memcpy(where, u"kind = ?", sizeof(u"kind = ?"));
  ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.parcels", 2, columns, where), 0);
  DB_COLUMN_DEF defs[2] = {};
  std::memcpy(defs[0].name, u"shape", 12), defs[0].type = DB_CT_SHAPE;
  std::memcpy(defs[1].name, u"kind", 10), defs[1].type = DB_CT_INTEGER, defs[1].size = 4;
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs), 0);
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  int32_t kind = 3;
  DB_PARAM_VALUE params[] = {{&kind, 0}};
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  expect((std::string(kEnvelopeHead) + "vyrscript:ann.parcels  where  (kind = ?)").c_str());
  odbc_.binds({"3"});
  envelope_columns();
  odbc_.row({"1", "2", "3", "4", nullptr, nullptr});
  int16_t indicators[] = {DB_IND_NULL, DB_IND_VALUE};
  void* values[] = {nullptr, &kind};
  int32_t layer_id = 0;
  ASSERT_EQ(DB_envelope_get_update(stream_, indicators, values, box_, &layer_id), 0);
  EXPECT_EQ(layer_id, 4);
  EXPECT_EQ(box_[0], 10);
  EXPECT_EQ(box_[3], 40);
  stream_->common.layer = nullptr;
}

// The area an update of a row by its id locks starts from the row's stored shape: its
// envelope in layer units, the row's id bound at the condition's marker, on the layer
// the set-up took into the stream.
TEST_F(InformixEnvelopesOfAStream, AnUpdateByIdsAreaStartsFromItsRowsStoredShape) {
  layer_.privileges = QO_PRIV_SELECT | QO_PRIV_UPDATE;
  stream_->common.layer = &layer_;  // the layer the stream already knows
  DB_REGINFO parcels{};
  parcels.registration_id = 5;
  parcels.object_flags = 0x4 | 1;
  std::memcpy(parcels.owner, u"ann", 8);
  std::memcpy(parcels.table_name, u"parcels", 16);
  std::memcpy(parcels.rowid_column, u"objectid", 18);
  VYRWCHAR shape[] = u"shape", slot[DB_REGINFO_NAME_LEN] = u"";
  VYRWCHAR* names[] = {shape, slot};
  ASSERT_EQ(DB_stream_init_set_row(stream_, &parcels, -1, 2, names, nullptr), 0);
  DB_COLUMN_DEF defs[2] = {};
  std::memcpy(defs[0].name, u"shape", 12), defs[0].type = DB_CT_SHAPE;
  std::memcpy(defs[1].name, u"objectid", 18), defs[1].type = DB_CT_INT64, defs[1].size = 8;
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs), 0);
  expect((std::string(kEnvelopeHead) + "vyrscript:ann.parcels  where  (parcels.objectid = ?)").c_str());
  odbc_.binds({"17"});
  envelope_columns();
  odbc_.row({"1", "2", "3", "4", nullptr, nullptr});
  const int64_t id = 17;
  const int64_t* ids = &id;
  double env[4] = {};
  int32_t layer_id = 0;
  ASSERT_EQ(DB_envelope_get_rows_update(stream_, 0, env, 0, &ids, u"objectid", &layer_id), 0);
  EXPECT_EQ(layer_id, 4);
  EXPECT_DOUBLE_EQ(env[0], 1);
  EXPECT_DOUBLE_EQ(env[3], 4);
  stream_->common.layer = nullptr;
}

// The extent of listed rows named by a row id the engine keeps: the layer envelope of the
// table's rows in batches of 150 ids, widened batch by batch in system units; a batch
// without shapes leaves it, a failed batch is returned with the DBMS's words.
TEST_F(InformixEnvelopesOfAStream, AListOfRowIdsIsReadInBatches) {
  DB_REGINFO reg{};
  std::memcpy(reg.database_name, u"vyrscript", 20);
  std::memcpy(reg.owner, u"ann", 8);
  std::memcpy(reg.table_name, u"parcels", 16);
  std::memcpy(reg.rowid_column, u"objectid", 18);
  reg.object_flags = DB_REG_ROWID_MANAGED;
  std::vector<int64_t> ids(302);
  std::string batches[3];
  for (int i = 0; i < 302; ++i) {
    ids[i] = i + 1;
    batches[i / 150] += std::to_string(i + 1) + ",";
  }
  std::string sql[3];
  for (int b = 0; b < 3; ++b) {
    batches[b].back() = ')';
    sql[b] = std::string(kEnvelopeHead) + "vyrscript:ann.parcels  where  (objectid IN (" + batches[b] + ")";
  }
  const std::vector<const char*> rows[3] = {{"1", "2", "3", "4", nullptr, nullptr},
                                            {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
                                            {"0", "5", "2", "9", nullptr, nullptr}};
  for (int b = 0; b < 3; ++b) {
    expect(sql[b].c_str());
    envelope_columns();
    odbc_.row(rows[b]);
  }
  ASSERT_EQ(DB_envelope_get_id_list(stream_, &reg, &layer_, ids.data(), 302, box_), 0);
  const int64_t want[4] = {0, 20, 30, 90};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(box_[i], want[i]) << i;
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  // No ids: the empty extent and no statement; a missing argument is refused.
  ASSERT_EQ(DB_envelope_get_id_list(stream_, &reg, &layer_, ids.data(), 0, box_), 0);
  EXPECT_EQ(box_[0], INT64_MAX);
  EXPECT_EQ(box_[2], 0);
  EXPECT_EQ(DB_envelope_get_id_list(stream_, nullptr, &layer_, ids.data(), 2, box_), QO_INVALID_POINTER);
  EXPECT_EQ(DB_envelope_get_id_list(stream_, &reg, &layer_, nullptr, 2, box_), QO_INVALID_POINTER);
  EXPECT_EQ(odbc_.faults(), "");
  odbc_.reset();

  expect((std::string(kEnvelopeHead) + "vyrscript:ann.parcels  where  (objectid IN (1,2))").c_str());
  odbc_.fail("42S02", -206, "The specified table (parcels) is not in the database.");
  EXPECT_EQ(DB_envelope_get_id_list(stream_, &reg, &layer_, ids.data(), 2, box_), QO_LAYER_NOEXIST);
}

}  // namespace
