// The history table of a multiversioned archiving table: made beside it with its columns
// (the row-id column NOT NULL), then the client's from-date and to-date columns, and the
// table's grants and check constraints. The server registers it afterwards.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "archive/ora_archive.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_release.h"
#include "catalog/ora_table_grants.h"
#include "layers/ora_sdo_dimensions.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_stgeom_columns.h"
#include "shared_state/ora_moments.h"
#include "shared_state/ora_package_call.h"
#include "shared_state/ora_sm_store.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "tables/ora_index_copies.h"
#include "tables/ora_table_create.h"
#include "tables/ora_table_support.h"
#include "versioning/ora_nvv_view.h"
#include "versioning/ora_table_op_helpers.h"
#include "versioning/ora_version_query.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/backend/xml.h"
#include "vyr/column_reginfo.h"
#include "vyr/xml_column_record.h"
#include "vyr/common/cursor_text_binds.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "stream/ora_query_support.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// Oracle's type code of an object column (SDO_GEOMETRY, ST_GEOMETRY, ...).
constexpr int32_t kOraObjectType = 108;
constexpr int32_t kOraDateType = 12;
constexpr int32_t kOraLongRawType = 24;

// The keyword the history table is made with: the registration's keyword for archive
// objects (<keyword>_ARCHIVE when the DBTUNE rows have it), else the keyword itself;
// -87 when neither exists. Empty: none.
int history_keyword(DB_INSTANCE* inst, const DB_REGINFO& r, U* out) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  return db_table_load_history_keyword(inst, r.config_keyword, &k, out);
}

// A name the client gave, as the statements write it: each part an identifier, the
// owner the connected user's when none is given.
int history_name(DB_INSTANCE* inst, const VYRWCHAR* name, U* out) {
  OraTableName parts;
  if (int rc = db_parse_table_name(name, db_connected_user(inst), &parts)) return rc;
  *out = parts.owner + u"." + parts.table;
  return db_ddl_name_check(*out);
}

// The table's Oracle Spatial metadata row of the shape column copied for the history
// table: its bounds, tolerances and srid, the first two dimensions named as the history's.
int history_sdo_metadata(DB_INSTANCE* inst, const DB_REGINFO& r, const U& column, const U& history, int32_t release) {
  OraSdoMetadata m;
  if (int rc = db_sqltype_select_sdo_geom_metadata(inst, r.owner, r.table_name, column.c_str(), release, &m))
    return rc;
  OraTableName name;
  if (int rc = db_parse_table_name(history, db_connected_user(inst), &name)) return rc;
  vyr::core::wcopy(m.owner, QO_LAYER_NAME_LEN, db_strip_identifier_quotes(name.owner));
  if (!vyr::core::wcopy_fit(m.table, QO_LAYER_TABLE_LEN, db_strip_identifier_quotes(name.table).c_str()))
    return QO_NAME_TOO_LONG;
  vyr::core::wcopy(m.column, QO_LAYER_NAME_LEN, db_strip_identifier_quotes(column));
  for (int32_t i = 0; i < 2 && i < m.count; ++i) vyr::core::wcopy(m.dims[i].name, kSdoDimNameLen, u"_Wendal_Delta_Table_");
  return db_sqltype_insert_sdo_geom_metadata(inst, &m, release);
}

// The history's ST_GEOMETRY column listed in the type's catalogue with the table column's
// srid and properties, or (the table's column not listed) its layer's authority srid.
// A column without either stays unlisted.
int history_st_column(DB_INSTANCE* inst, const DB_REGINFO& r, const U& column, const U& history) {
  int32_t srid = kStgeomColumnNotListed, properties = 0;
  const U bare_column = db_strip_identifier_quotes(column);
  int rc = db_stgeom_get_column_properties(inst, r.owner, r.table_name, bare_column.c_str(), &srid, &properties);
  if (rc != 0 || srid == kStgeomColumnNotListed) {
    srid = -1;
    properties = 0;
    const U& a = inst->admin_schema;
    OraCursor c;
    rc = c.prepare(inst, nullptr,
                   u"select sr.auth_srid from " + a + u".SPATIAL_REFERENCES sr," + a +
                       u".LAYERS ly where ly.owner = :owner_name and ly.table_name = :table_name and ly.spatial_column "
                       u"= :spatial_column and ly.srid = sr.srid");
    if (rc == 0) rc = c.setWString(1, 0, db_strip_identifier_quotes(U(r.owner)).c_str());
    if (rc == 0) rc = c.setWString(2, 0, db_strip_identifier_quotes(U(r.table_name)).c_str());
    if (rc == 0) rc = c.setWString(3, 0, bare_column.c_str());
    if (rc == 0) rc = c.execute();
    int ind = 0;
    if (rc == 0 && c.getInt(1, &ind, &srid) == 0 && ind == vyr::common::kCursorNull) srid = -1;
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return rc;
  }
  if (srid < 0) return 0;
  OraTableName name;
  if ((rc = db_parse_table_name(history, db_connected_user(inst), &name)) != 0) return rc;
  return db_stgeom_register_column(inst, db_strip_identifier_quotes(name.owner).c_str(),
                                   db_strip_identifier_quotes(name.table).c_str(), bare_column.c_str(), srid,
                                   properties);
}

}  // namespace

int db_archive_history_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* history_table,
                              const VYRWCHAR* from_column, const VYRWCHAR* to_column) {
  if (!inst || !reg || !history_table || !from_column || !to_column) return QO_INVALID_POINTER;
  if (reg->object_flags & DB_REG_ARCHIVING) return QO_ALREADY_ARCHIVING;
  // Oracle's connection reaches one database; a registration naming another is not ours.
  if (reg->database_name[0]) return QO_INVALID_DATABASE;
  try {
    U history;
    if (int rc = history_name(inst, history_table, &history)) return rc;
    const U from = from_column, to = to_column;
    for (const U* name : {&from, &to})
      if (int rc = db_ddl_name_check(*name); rc != 0 || name->find(u'.') != U::npos) return rc ? rc : QO_INVALID_NAME;
    const U table = U(reg->owner) + u"." + reg->table_name;
    if (int rc = db_ddl_name_check(table)) return rc;
    U keyword;
    if (int rc = history_keyword(inst, *reg, &keyword)) return rc;

    std::vector<DB_COLUMN_DEF> columns;
    std::vector<DB_VYA_COLUMN> described;
    if (int rc = db_table_copy_columns(inst, table, reg->rowid_column, &columns, &described)) return rc;
    // The first object column: an SDO_GEOMETRY shape takes the table's spatial metadata
    // under the history's name, an ST_GEOMETRY shape a listing in its type's catalogue.
    U sdo_column, st_column;
    for (size_t i = 0; i < described.size(); ++i) {
      if (described[i].type != kOraObjectType) continue;
      const U type = described[i].type_name;
      if (vyr::core::wequal_nocase(type, U(u"SDO_GEOMETRY"))) sdo_column = columns[i].name;
      else if (vyr::core::wequal_nocase(type, U(u"ST_GEOMETRY"))) st_column = columns[i].name;
      for (const U* name : {&sdo_column, &st_column})
        if (int rc = name->empty() ? 0 : db_ddl_name_check(*name)) return rc;
      break;
    }
    int32_t release = inst->dbms_release;
    if (!sdo_column.empty() && release <= 0)
      if (int rc = db_get_dbms_release(inst, &release)) return rc;
    for (const U* name : {&from, &to}) {
      DB_COLUMN_DEF date{};
      vyr::core::wcopy(date.name, DB_COLUMN_NAME_LEN, name->c_str());
      date.type = DB_CT_DATE;
      date.nullable = 0;
      columns.push_back(date);
      DB_VYA_COLUMN d{};
      d.type = kOraDateType;
      described.push_back(d);
    }
    if (int rc = DB_table_create_using_dbmstypes(inst, history.c_str(), int32_t(columns.size()), columns.data(),
                                                 keyword.c_str(), DB_TABLE_KIND_HISTORY, described.data()))
      return rc;
    int rc = sdo_column.empty() ? 0 : history_sdo_metadata(inst, *reg, sdo_column, history, release);
    if (rc == 0 && !st_column.empty()) rc = history_st_column(inst, *reg, st_column, history);
    // Exactly the table's grants: an UPDATE grantee gets no INSERT or DELETE here.
    if (rc == 0) rc = db_table_copy_grants(inst, reg->table_name, history, false);
    if (rc == 0) rc = db_table_copy_check_constraints(inst, reg->table_name, history.c_str());
    if (rc != 0) {
      // The new table goes again, its metadata rows with it; the failure stays the error.
      const DB_XERR kept = inst->common.xerr;
      DB_table_drop(inst, history.c_str());
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// One statement of the duplication with the old and new fid bound by name: the rows it
// changed. Its failure is logged with the text and is the instance's DBMS error: -51.
int fid_copy(DB_INSTANCE* inst, const U& sql, int64_t new_fid, int64_t old_fid, const char* failure, int64_t* rows) {
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  vya.bind_count = 2;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":start_row_id", &new_fid, 8, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":fid", &old_fid, 8, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc == 0 && rows) *rows = db_vya_get_row_count(&vya);
  if (rc != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, e.code, sql.c_str());
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return rc;
}

// Bytes of one piece of a LONG RAW value read whole.
constexpr uint32_t kLongRawPiece = 60000;
constexpr int32_t kMoreData = 99;

// The LONG RAW value of a one-row SELECT keyed by `name`, read whole in pieces. 0; -51
// with the DBMS error the instance's and the failure logged (code, text).
int long_raw_read(DB_INSTANCE* inst, const U& sql, const char* name, int64_t key, const char* failure,
                  std::vector<uint8_t>* out) {
  out->clear();
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  vya.bind_count = 1;
  vya.define_count = 1;
  int16_t ind = 0;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0 && (db_vya_define_by_pos(&vya, 1, nullptr, 0, SQLT_LBI, &ind, nullptr, nullptr) != 0 ||
                  db_vya_bind_by_name(&vya, name, &key, sizeof key, SQLT_INT, nullptr, nullptr) != 0))
    rc = QO_DB_IO_ERROR;
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDefault);
  if (rc == 0) rc = db_vya_fetch(&vya, 1);
  std::vector<uint8_t> piece(kLongRawPiece);
  while (rc == kMoreData) {
    uint32_t length = kLongRawPiece;
    if (db_vya_set_piece(&vya, piece.data(), length, &ind, &length, nullptr) != OCI_SUCCESS) {
      rc = QO_DB_IO_ERROR;
      break;
    }
    rc = db_vya_fetch(&vya, 1);
    out->insert(out->end(), piece.begin(), piece.begin() + std::min(length, kLongRawPiece));
  }
  if (rc == 1403 && !out->empty()) rc = 0;
  if (rc != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, e.code, sql.c_str());
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return rc;
}

}  // namespace

int db_archive_copy_long_raw_feature(DB_INSTANCE* inst, const std::u16string& from, const std::u16string& to,
                                     int64_t new_fid, int64_t old_fid, const char* fetch_failure,
                                     const char* insert_failure) {
  const U& F = from;
  static constexpr const char16_t* kValues[] = {u"numofpts", u"entity",      u"eminx",       u"eminy",
                                                u"emaxx",    u"emaxy",       u"eminz",       u"emaxz",
                                                u"min_measure", u"max_measure", u"area", u"len"};
  constexpr int kCount = 12;
  double numbers[kCount] = {};
  int nulls[kCount] = {};
  {
    OraCursor c;
    const U sql = u"SELECT numofpts,entity,eminx,eminy,    emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len "
                  u"FROM " + F + u"    WHERE fid = :fid";
    int rc = c.prepare(inst, nullptr, sql);
    if (rc == 0) rc = c.setInt64(1, 0, old_fid);
    if (rc == 0) rc = c.execute();
    for (int i = 0; rc == 0 && i < kCount; ++i) rc = c.getDouble(i + 1, &nulls[i], &numbers[i]);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, fetch_failure, int(c.lastError().native), sql.c_str());
      return QO_DB_IO_ERROR;
    }
  }
  std::vector<uint8_t> points;
  if (int rc = long_raw_read(inst, u"SELECT points FROM " + F + u" WHERE fid = :fid", ":fid", old_fid, fetch_failure,
                             &points))
    return rc;
  U columns = u"fid", values = u":start_row_id";
  for (const char16_t* v : kValues) columns += U(u",") + v, values += U(u",:") + v;
  const U sql = u"INSERT INTO " + to + u" (" + columns + u",points) VALUES (" + values + u",:points)";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.setInt64(1, 0, new_fid);
  for (int i = 0; rc == 0 && i < kCount; ++i) rc = c.setDouble(i + 2, nulls[i] == vyr::common::kCursorNull, numbers[i]);
  if (rc == 0) rc = c.setBlob(kCount + 2, 0, points);
  if (rc == 0) rc = c.execute();
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, insert_failure, int(c.lastError().native), sql.c_str());
    return QO_DB_IO_ERROR;
  }
  return 0;
}

namespace {

// The columns of an index of the owner's, in their order; none when it is missing.
int index_columns(DB_INSTANCE* inst, const U& owner, const U& index, std::vector<U>* out) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT aic.column_name FROM all_ind_columns aic WHERE aic.index_owner = :i_owner AND "
                     u"aic.index_name = :i_index ORDER BY column_position");
  if (rc == 0) rc = vyr::common::db_cursor_execute_texts(c, {owner.c_str(), index.c_str()});
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[129] = {};
    int ind = 0;
    c.getWString(1, &ind, name, 129);
    const U column = name;
    out->push_back(db_ddl_name_check(column) == 0 ? column : db_quote_identifier(column));
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Every feature the history's rows share copied until each row has its own; a LONG RAW
// feature table's rows through their values.
int duplicate_shared_features(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER& layer, bool long_raw);

}  // namespace

int S_generate_F_records(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER& layer) {
  const U F = db_make_feature_table_name_for_layer(&layer, true);
  if (int rc = db_ddl_name_check(F)) return rc;
  bool long_raw = false;
  {
    // A LONG RAW feature table is copied through its rows' values.
    DB_VYA vya{};
    db_vya_init(inst, &vya);
    vya.define_count = 1;
    int rc = db_vya_prepare_stmt(&vya, (u"SELECT points FROM " + F).c_str());
    DB_VYA_COLUMN points{};
    if (rc == 0) rc = db_vya_describe_column(&vya, &points, 1);
    db_vya_free(&vya);
    if (rc != 0) return QO_DB_IO_ERROR;
    long_raw = points.type == kOraLongRawType;
  }
  if (long_raw) return S_generate_F_records_longraw(inst, history, layer);
  return duplicate_shared_features(inst, history, layer, false);
}

int S_generate_F_records_longraw(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER& layer) {
  // The history's unique to-date index goes for the moves and is made again after them
  // with the columns it had.
  const U owner = history.owner;
  const U index = u"R" + vyr::core::widen(std::to_string(history.registration_id)) + u"_VYR_TODATE";
  const U H = owner + u"." + history.table_name;
  if (int rc = db_ddl_name_check(H)) return rc;
  std::vector<U> columns;
  if (int rc = index_columns(inst, db_strip_identifier_quotes(owner), index, &columns)) return rc;
  const U drop = u"DROP INDEX " + owner + u"." + index;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "sqlstmt: %U\n", drop.c_str());
  if (!columns.empty()) S_execute_ddlsql(inst, drop, u"Unable to drop index " + index);
  int rc = duplicate_shared_features(inst, history, layer, true);
  if (columns.empty()) return rc;
  U list;
  for (const U& c : columns) list += (list.empty() ? u"" : u", ") + c;
  const DB_XERR kept = inst->common.xerr;
  const int made = S_execute_ddlsql(inst, u"CREATE UNIQUE INDEX " + owner + u"." + index + u" on " + H + u" (" +
                                              list + u")",
                                    u"Unable to create index " + index);
  if (rc != 0) {
    inst->common.xerr = kept;
    return rc;
  }
  return made;
}

namespace {

int duplicate_shared_features(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER& layer, bool long_raw) {
  const U H = U(history.owner) + u"." + history.table_name;
  const U column = layer.spatial_column, hid = history.rowid_column;
  const U F = db_make_feature_table_name_for_layer(&layer, true);
  const U S = U(layer.owner) + u".S" + vyr::core::widen(std::to_string(layer.layer_id));
  for (const U* name : {&H, &column, &hid, &F, &S})
    if (int rc = db_ddl_name_check(*name)) return rc;
  const U fid_sequence = OraSharedStateStore::fid_sequence_make_name(layer.owner, uint32_t(layer.layer_id));
  const U copy_f = u"INSERT INTO " + F +
                   u" (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,    min_measure,max_measure,area,len,"
                   u"points) SELECT :start_row_id,numofpts,entity,eminx,eminy,    emaxx,emaxy,eminz,emaxz,min_measure,"
                   u"max_measure,area,len,points FROM " +
                   F + u"    WHERE fid = :fid";
  const U copy_s = u"INSERT INTO " + S + u" (sp_fid,gx,gy,eminx,eminy,emaxx,emaxy)    SELECT :start_row_id,gx,gy,"
                   u"eminx,eminy,emaxx,emaxy FROM " + S + u" WHERE sp_fid = :fid";
  const U move = u"UPDATE " + H + u" SET " + column + u" = :start_row_id WHERE " + hid + u" = (SELECT MAX(" + hid +
                 u") FROM " + H + u" WHERE " + column + u" = :fid)";
  // Rows without a shape share no feature: a NULL group is no duplicate.
  const U shared = u"SELECT " + column + u",count(*) FROM " + H + u" WHERE " + column + u" IS NOT NULL GROUP BY " +
                   column + u" having count(*) > 1";
  while (true) {
    int64_t fid = 0, uses = 0;
    {
      OraCursor c;
      int rc = c.prepare(inst, nullptr, shared);
      if (rc == 0) rc = c.execute();
      if (rc == QO_NO_MORE_ROWS) return 0;
      if (rc != 0) return rc;
      int ind = 0;
      c.getInt64(1, &ind, &fid);
      c.getInt64(2, &ind, &uses);
    }
    for (int64_t i = 1; i < uses; ++i) {
      // The new fid from the layer's own sequence, so later features never meet it.
      int64_t copy = 0;
      if (int rc = db_shared_state_store().sequence_get_nextval(inst, fid_sequence, &copy))
        return rc == -900 ? QO_DB_IO_ERROR : rc;
      int64_t moved = 0;
      if (int rc = long_raw ? db_archive_copy_long_raw_feature(
                                  inst, F, F, copy, fid,
                                  "S_generate_F_records_longraw: %d Error fetching from the F table. SQL: %U\n",
                                  "S_generate_F_records_longraw: %d Error inserting to F table. SQL: %U\n")
                            : fid_copy(inst, copy_f, copy, fid,
                                       "S_generate_F_records: %d Error inserting to F table. SQL: %U\n", nullptr))
        return rc;
      if (int rc = fid_copy(inst, copy_s, copy, fid,
                            long_raw ? "S_generate_F_records_longraw: %d Error inserting to S table. SQL: %U\n"
                                     : "S_generate_F_records: %d Error inserting to S table. SQL: %U\n",
                            nullptr))
        return rc;
      if (int rc = fid_copy(inst, move, copy, fid,
                            long_raw ? "S_generate_F_records_longraw: %d Error inserting to B table. SQL: %U\n"
                                     : "S_generate_F_records: %d Error inserting to B table. SQL: %U\n",
                            &moved))
        return rc;
      // A round that moves no row would find the same fid again without end.
      if (moved != 1) return QO_DB_IO_ERROR;
    }
  }
}

constexpr char16_t kHistoryOpenEnd[] = u"'9999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS'";
constexpr int32_t kRowOverhead = 24;

int32_t round8(int32_t n) { return (n + 7) / 8 * 8; }

// The block of both bulk copies: the history's first filling (with the moment, each
// row's history row id from the history registration's sequence) and rows copied as
// they are (S_populate_history_rows); it commits every interval rows and at its end.
int history_copy_block(DB_INSTANCE* inst, const U& cursor, const U& history, uint8_t* moment,
                       const DB_STATE_INFO& state, int32_t batch) {
  const U& a = inst->admin_schema;
  const int32_t interval = inst->own_trans.autocommit;
  const U block = U(moment ? u"DECLARE counter INTEGER DEFAULT 0;auto_commit INTEGER DEFAULT "
                           : u"DECLARE counter INTEGER DEFAULT 0; auto_commit INTEGER DEFAULT ") +
                  vyr::core::widen(std::to_string(interval)) + u"; CURSOR archiving_cursor IS " + cursor +
                  u"; type t_history_record is table of archiving_cursor%ROWTYPE; history_record t_history_record; "
                  u"BEGIN /* Wendal plsql */ IF auto_commit = 0 THEN auto_commit := 1000; END IF; OPEN "
                  u"archiving_cursor; LOOP FETCH  archiving_cursor BULK COLLECT INTO history_record LIMIT " +
                  vyr::core::widen(std::to_string(batch)) +
                  u"; counter := history_record.count + counter; FORALL i IN "
                  u"history_record.first..history_record.last INSERT INTO " +
                  history +
                  u" VALUES history_record(i); IF counter >= auto_commit THEN COMMIT; counter := 0; END IF; EXIT "
                  u"WHEN archiving_cursor%NOTFOUND; END LOOP; IF counter > 0 THEN COMMIT; END IF; CLOSE "
                  u"archiving_cursor;" +
                  db_package_block_end(a);
  uint8_t name[kOraNumberBytes] = {}, id[kOraNumberBytes] = {};
  db_int64_to_oracle_number(state.lineage_name, name);
  db_int64_to_oracle_number(state.state_id, id);
  const OraPackageBind binds[] = {{":archiving_time", moment, 7, SQLT_DAT},
                                  {":source_lineage_name", name, kOraNumberBytes, SQLT_VNU},
                                  {":source_state_id", id, kOraNumberBytes, SQLT_VNU}};
  if (!moment)
    return db_package_run(inst, block, std::span<const OraPackageBind>(binds).subspan(1),
                          "S_populate_history_rows Error populating history rows");
  return db_package_run(inst, block, binds, "S_populate_history_table Error populating history table");
}

int S_populate_history_table(DB_INSTANCE* inst, const U& cursor, const U& history, uint8_t moment[7],
                             const DB_STATE_INFO& state, int32_t batch) {
  return history_copy_block(inst, cursor, history, moment, state, batch);
}

constexpr int32_t kBinaryStorage = 0x1000000 | 0x2000000 | 0x10000000;
constexpr int32_t kStGeometryStorage = 0x4000000;
constexpr int32_t kSdoStorage = 0x8000000 | 0x800000;
// The column registry's storage flags of an SDO_GEOMETRY and an ST_GEOMETRY shape column.
constexpr int32_t kColumnSdoStorage = 0x20000;
constexpr int32_t kColumnStStorage = 0x8000;

// The history layer's row and how its shapes travel: an SDO_GEOMETRY or ST_Geometry
// layer's in the rows, a binary layer's features in tables of their own (*binary); -196
// for a storage this back-end does not know.
int history_layer(DB_INSTANCE* inst, const DB_REGINFO& history, QO_LAYER** out, bool* binary) {
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, history.table_name, nullptr, history.owner, out))
    return rc;
  if (!*out) return QO_LAYER_NOEXIST;
  const int32_t e = (*out)->eflags;
  *binary = (e & kBinaryStorage) != 0;
  return *binary || (e & (kSdoStorage | kStGeometryStorage)) ? 0 : QO_UNSUPPORTED_STORAGE;
}

// An ST_Geometry history layer takes the table's layer's extent.
int history_st_extent(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history) {
  QO_LAYER* l = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, business.table_name, nullptr, business.owner, &l))
    return rc;
  if (!l) return QO_LAYER_NOEXIST;
  const QO_LAYER from = *l;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, history.table_name, nullptr, history.owner, &l))
    return rc;
  if (!l) return QO_LAYER_NOEXIST;
  const double xy[4] = {from.minx, from.miny, from.maxx, from.maxy};
  const double zm[4] = {from.minz, from.minm, from.maxz, from.maxm};
  return DB_sp_layers_def_update_extent(inst, l->layer_id, xy, zm);
}


// The history's registered columns: the shape column (when there is one) takes its
// layer's id and storage; the XML columns' names are collected.
int history_registered_columns(DB_INSTANCE* inst, const DB_REGINFO& history, const U& spatial_column,
                               int32_t storage, std::vector<U>* xml_columns) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const U H = U(history.owner) + u"." + history.table_name;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t count = 0;
  if (int rc = db_get_table_column_defs_hook(inst, H.c_str(), &records, &count)) return rc;
  int rc = 0;
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    DB_COLUMN_REGINFO& c = records[i];
    if (c.vyr_type == kRegisteredXmlType) xml_columns->push_back(c.column_name);
    if (spatial_column.empty() || !vyr::core::wequal_nocase(U(c.column_name), spatial_column)) continue;
    c.object_flags |= storage;
    rc = DB_column_registry_def_update(inst, &c);
  }
  if (h.column_defs_release) h.column_defs_release(count, records);
  return rc;
}

// The table's indexes copied onto the history but the engine's own: the row-id index,
// a layer's shape index and feature key, the XML columns' document-id indexes.
int S_duplicate_history_indexes(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                                const std::vector<U>& xml_columns) {
  const U table = U(business.owner) + u"." + business.table_name;
  const U H = U(history.owner) + u"." + history.table_name;
  std::vector<U> own = {db_make_rowid_index_name(business.registration_id, nullptr)};
  if (business.object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, business.table_name, nullptr, business.owner, &layer))
      return rc;
    if (layer) {
      const U id = vyr::core::widen(std::to_string(layer->layer_id));
      own.push_back(u"a" + id + u"_ix1");
      own.push_back(u"a" + id + u"_fk1");
    }
  }
  if (business.object_flags & DB_REG_XML)
    for (const U& column : xml_columns) {
      DB_XMLCOLUMN_INFO c{};
      if (DB_xmlcolumn_get_info(inst, &business, column.c_str(), &c, nullptr) == 0 && !(c.xflags & DB_XML_NATIVE))
        own.push_back(u"vyr_xmlid_ix" + vyr::core::widen(std::to_string(c.column_id)));
    }
  // The raster column's index is the history column's own, made with it (not unique:
  // versions of a row share a raster).
  if (business.object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN raster{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, nullptr, &raster)) return rc;
    own.push_back(u"vyr_rix_" + vyr::core::widen(std::to_string(raster.rastercolumn_id)));
  }
  std::vector<const VYRWCHAR*> skip;
  for (const U& name : own) skip.push_back(name.c_str());
  OraIndexCopyRules rules;
  rules.skip = skip.data();
  rules.skip_count = int32_t(skip.size());
  // The history keeps many versions of a key: a unique index is copied plain, as every
  // copy is, and does not stop the others.
  rules.allow_unique = 1;
  return db_table_duplicate_indexes(inst, &history, table.c_str(), H.c_str(), rules, history.config_keyword,
                                    kIndexCopyHistory);
}

// The names of the columns the state's rows are copied with: the given history columns
// but the two dates and the history's own row id.
int init_columns(const DB_COLUMN_DEF* columns, int32_t count, const DB_REGINFO& history, const DB_ARCHIVE_INFO& a,
                 std::vector<U>* out) {
  for (int32_t i = 0; i < count; ++i) {
    const U name = columns[i].name;
    if (vyr::core::wequal_nocase(name, U(a.from_date)) || vyr::core::wequal_nocase(name, U(a.to_date)) ||
        vyr::core::wequal_nocase(name, U(history.rowid_column)))
      continue;
    if (int rc = db_ddl_name_check(name)) return rc;
    out->push_back(name);
  }
  return out->empty() ? QO_NOTHING_TO_DESCRIBE : 0;
}

}  // namespace

int S_populate_history_rows(DB_INSTANCE* inst, const std::u16string& cursor, const std::u16string& table,
                            const DB_STATE_INFO& state) {
  return history_copy_block(inst, cursor, table, nullptr, state, 100);
}

int db_archive_history_init(DB_INSTANCE* inst, int32_t column_count, const DB_COLUMN_DEF* columns,
                            const DB_REGINFO& business, const DB_REGINFO& history, const DB_ARCHIVE_INFO& archive,
                            int64_t state_id) {
  // 1. The history registration's keyword.
  if (history.config_keyword[0]) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = db_table_load_keyword(inst, history.config_keyword, &k)) return rc;
  }
  // The shapes of an SDO_GEOMETRY layer travel in the rows.
  U spatial_column;
  int32_t shape_storage = 0;
  bool binary = false;
  OraHistoryLayers layers;
  if (history.object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    if (int rc = history_layer(inst, history, &layer, &binary)) return rc;
    if (!binary) {
      spatial_column = layer->spatial_column;
      shape_storage = layer->eflags & kStGeometryStorage ? kColumnStStorage : kColumnSdoStorage;
    }
    else if (int rc = db_archive_history_layers(inst, business, history, &layers)) return rc;
  }
  const U table = U(business.owner) + u"." + business.table_name;
  const U H = U(history.owner) + u"." + history.table_name;
  const U rowid = business.rowid_column;
  for (const U* name : {&table, &H, &rowid})
    if (int rc = db_ddl_name_check(*name)) return rc;
  for (const VYRWCHAR* name : {archive.from_date, archive.to_date})
    if (int rc = db_ddl_name_check(name)) return rc;

  // 2, 4, 5. The table's columns as Oracle describes them: their width against the
  // attribute buffer, the batch size.
  std::vector<DB_COLUMN_DEF> described;
  std::vector<DB_VYA_COLUMN> types;
  if (int rc = db_table_copy_columns(inst, table, rowid, &described, &types)) return rc;
  int32_t width = 0;
  // LONG RAW columns: the rows go one by one, those values read by each row's rowid.
  std::vector<U> long_raw;
  for (size_t i = 0; i < described.size(); ++i) {
    const uint16_t t = types[i].type;
    if (t == kOraLongRawType) long_raw.push_back(described[i].name);
    if (t == kOraLongRawType) continue;
    if (t == 112 || t == 113 || t == 8) continue;  // CLOB, BLOB, LONG
    const DB_COLUMN_DEF& c = described[i];
    // The row-id column is read as a 64-bit integer; texts take two bytes a character.
    const bool text = c.type == DB_CT_STRING || c.type == DB_CT_NSTRING;
    const int32_t bytes = vyr::core::wequal_nocase(U(c.name), rowid) ? 8 : (text ? 2 : 1) * (c.size > 0 ? c.size : 8);
    width += round8(bytes);
  }
  const int32_t attrbufsize = inst->config && inst->config->attrbufsize > 0 ? inst->config->attrbufsize : 50000;
  if (attrbufsize < width + kRowOverhead) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Error(QO_ATTRBUFFER_TOO_SMALL): Requested row requires %d bytes, ATTRBUFSIZE is only set to %d "
                     "bytes.\n",
                     width + kRowOverhead, attrbufsize);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Error(QO_ATTRBUFFER_TOO_SMALL): Please set the ATTRBUFSIZE value in the server_config "
                     "accordingly.\n");
    return QO_ATTRBUFFER_TOO_SMALL;
  }
  const int32_t array = inst->config && inst->config->maxarraysize > 0 ? inst->config->maxarraysize : 100;
  const int32_t batch = std::max<int32_t>(1, std::min<int32_t>(array, attrbufsize / (width + kRowOverhead)));

  // 3, 6. The state's rows: its versioned SELECT with its lineage bound.
  DB_STATE_INFO state{};
  if (int rc = DB_state_get_by_id(inst, state_id, 0, &state)) return rc;
  struct StateFree {
    DB_STATE_INFO* s;
    ~StateFree() { std::free(s->lineage_list); }
  } state_free{&state};
  VYRWCHAR* lineage = nullptr;
  if (int rc = DB_state_lineage_string(inst, &state, nullptr, business.registration_id, &lineage, 1, 0, 2)) return rc;
  const U lineage_text = lineage ? lineage : u"";
  std::free(lineage);
  std::vector<U> names;
  if (int rc = init_columns(columns, column_count, history, archive, &names)) return rc;
  // Oracle refuses a LONG column in the state's UNION ALL: the SELECT lists the other
  // columns and each row's rowid.
  const auto is_long_raw = [&](const U& name) {
    for (const U& l : long_raw)
      if (vyr::core::wequal_nocase(l, name)) return true;
    return false;
  };
  std::vector<U> copied, long_names;
  for (const U& n : names) (is_long_raw(n) ? long_names : copied).push_back(n);
  if (copied.empty()) return QO_NOTHING_TO_DESCRIBE;
  std::vector<const VYRWCHAR*> name_ptrs;
  for (const U& n : copied) name_ptrs.push_back(n.c_str());
  DB_STATE_SELECT_TABLE entry{};
  entry.registration_id = business.registration_id;
  vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, business.rowid_column);
  entry.column_count = int16_t(copied.size());
  entry.columns = name_ptrs.data();
  DB_STATE_SELECT select{};
  select.filter_type = 2;
  select.state_id = state.state_id;
  select.lineage_name = state.lineage_name;
  select.lineage_text = lineage_text.c_str();
  select.table_count = 1;
  select.tables = &entry;
  VYRWCHAR* versioned = nullptr;
  OraVersionedRead read;
  read.large_objects = true;
  int rc = db_state_select_generate_archive_sql(inst, long_names.empty() ? nullptr : &read, &select, nullptr, table.c_str(), business.owner, 0, 0,
                                                &versioned, nullptr);
  const U source = rc == 0 && versioned ? U(versioned) : U();
  std::free(versioned);
  if (rc != 0) return rc;

  // 7. A binary layer's features, shape index and grid rows; an SDO_GEOMETRY layer's
  // shape column in the column registry; the XML columns.
  if (binary)
    if ((rc = db_archive_history_layer_fill(inst, layers, history, source, state)) != 0) return rc;
  std::vector<U> xml_columns;
  if (history.object_flags & (DB_REG_LAYER | DB_REG_XML))
    if ((rc = history_registered_columns(inst, history, spatial_column, shape_storage, &xml_columns)) != 0)
      return rc;

  // 8. The documents of the XML columns the state's rows name; the state's SELECT
  // carries its lineage name and state id three times, each bound by its name.
  if ((history.object_flags & DB_REG_XML) && !xml_columns.empty()) {
    const OraNamedNumbers values = {{":source_lineage_name", state.lineage_name},
                                    {":source_state_id", state.state_id}};
    if ((rc = S_populate_history_xmls(inst, business, history, xml_columns, source, false, values)) != 0) return rc;
  }

  // 9. The rasters the state's rows name, with their bands, auxiliary objects and tiles,
  // into the history column's tables (values that carry their rasters copy nothing).
  if (history.object_flags & DB_REG_RASTER) {
    dbRasterColumn op(inst, nullptr);
    if ((rc = op.createHistory(business, history, source, state.state_id, state.lineage_name)) != 0) return rc;
  }

  // 10. The moment: the DBMS's now, or the record's earlier archive date; a DATE of the
  // server's local time. The archives' change stamp read back may be a later one already
  // stored (it moves on by a second at each touch): an archive, at the clock, must not
  // close these versions before they start.
  int64_t now = 0;
  if ((rc = db_shared_state_store().dbms_current_time(inst, &now)) != 0) return rc;
  int64_t stamp = now;
  if ((rc = db_shared_state_store().table_touch(inst, SM_STAMP_ARCHIVES, &stamp)) != 0) return rc;
  const int64_t moment = archive.archive_date > 0 && archive.archive_date < now ? archive.archive_date : now;
  uint8_t date[7] = {};
  if ((rc = db_moment_to_ora_date(moment * 1000, OraTimeBase::kLocal, date)) != 0) return rc;

  // 11. Rows with LONG RAW values one by one, their history row ids from the history
  // registration's blocks (the ranges its pipe held dropped first, the rest handed back).
  // The copy commits nothing: on a failure the server drops the history table.
  if (!long_names.empty()) {
    if ((rc = db_shared_state_store().rowid_pipe_drain(inst, history.registration_id)) != 0) return rc;
    OraHistoryRowCopy copy;
    copy.history = &history;
    copy.table = H;
    copy.columns = copied;
    copy.long_raw = long_names;
    copy.from_date = archive.from_date;
    copy.to_date = archive.to_date;
    copy.rowid_column = rowid;
    copy.source = u" FROM " + source;
    copy.source_rowid = u"union_rowid";
    copy.base = table;
    copy.adds = db_make_adds_table_name(business.registration_id, business.owner);
    copy.values = {{":source_lineage_name", state.lineage_name}, {":source_state_id", state.state_id}};
    copy.moment = date;
    OraHistoryIds ids;
    rc = S_history_table_insert(inst, copy, &ids);
    db_history_ids_return(inst, history, &ids);
    if (rc != 0) return QO_DB_IO_ERROR;
  }
  // Otherwise the history's row-id sequence made again, then the copy. The sequence is
  // named with its owner wherever it is used.
  const U sequence =
      OraSharedStateStore::rowid_sequence_make_name(vyr::core::wstr(history.owner), uint32_t(history.registration_id));
  if (long_names.empty()) {
    rc = S_execute_ddlsql(inst, u"DROP SEQUENCE " + sequence, u"Unable to drop sequence " + sequence);
    if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    rc = S_execute_ddlsql(inst, u"CREATE SEQUENCE " + sequence + u" START WITH 1 INCREMENT BY 1 NOCYCLE",
                          u"Unable to create sequence " + sequence);
    if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
    S_execute_ddlsql(inst, u"GRANT SELECT ON " + sequence + u" TO PUBLIC", u"Unable to grant sequence " + sequence);
  }
  U list;
  for (size_t i = 0; i < names.size(); ++i) list += (i ? u"," : u"") + names[i];
  const U cursor = u"SELECT " + list + u",:archiving_time,TO_DATE(" + kHistoryOpenEnd + u"),(" + sequence +
                   u".nextval) FROM " + source;
  if (long_names.empty())
    if ((rc = S_populate_history_table(inst, cursor, H, date, state, batch)) != 0) return rc;

  // 12. The version indexes (in the history's owner's schema; their results are not
  // used), 13. the table's other indexes.
  // Each takes the storage of the history's keyword: the to-date index its own, the
  // row-id index the user indexes' once the to-date index has one.
  const U h = vyr::core::widen(std::to_string(history.registration_id));
  U to_date_tail, rowid_tail;
  if (U kw; history_keyword(inst, business, &kw) == 0 && !kw.empty()) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (db_table_load_keyword(inst, kw.c_str(), &k) == 0 && k) {
      const VYRWCHAR* to_date_text = vyr::common::db_dbtune_param_get_string(k, kB_INDEX_TO_DATE);
      const VYRWCHAR* user_text = vyr::common::db_dbtune_param_get_string(k, kB_INDEX_USER);
      if (to_date_text && to_date_text[0]) {
        to_date_tail = u" " + U(to_date_text);
        if (user_text && user_text[0]) rowid_tail = u" " + U(user_text);
      }
    }
  }
  S_execute_ddlsql(inst,
                   u"CREATE UNIQUE INDEX " + U(history.owner) + u".R" + h + u"_VYR_TODATE on " + H + u" (" +
                       archive.to_date + u", " + rowid + u")" + to_date_tail,
                   u"Unable to create index R" + h + u"_VYR_TODATE");
  S_execute_ddlsql(inst,
                   u"CREATE INDEX " + U(history.owner) + u".H" + h + u"_VYR_ROWID_IDX on " + H + u" (" + rowid + u")" +
                       rowid_tail,
                   u"Unable to create index H" + h + u"_VYR_ROWID_IDX");
  if ((rc = S_duplicate_history_indexes(inst, business, history, xml_columns)) != 0) return QO_DB_IO_ERROR;

  // An ST_Geometry history layer takes the table's layer's extent.
  if (shape_storage == kColumnStStorage)
    if ((rc = history_st_extent(inst, business, history)) != 0) return rc;

  // 14. Last, the catalogue row: only now does the table archive.
  rc = S_sp_archive_def_insert(inst, business.registration_id, history.registration_id, moment, &archive);
  return rc == QO_REGISTRATION_EXISTS ? 0 : rc;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" int DB_archive_init_history(DB_INSTANCE* inst, int32_t column_count, const DB_COLUMN_DEF* columns,
                                       const DB_REGINFO* business, const DB_REGINFO* history,
                                       const DB_ARCHIVE_INFO* archive, int64_t state_id) {
  if (!inst || !business || !history || !archive || (column_count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    return db_archive_history_init(inst, column_count, columns, *business, *history, *archive, state_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
