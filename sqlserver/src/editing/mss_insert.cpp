// Insert streams: one parameterised INSERT per stream, its rows executed one by one or
// gathered in parameter arrays, and on SQL Azure the rows since the last commit kept to
// be inserted again after a lost connection.
#include <algorithm>
#include <cstring>
#include <string>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_errors.h"
#include "editing/mss_archive_versions.h"
#include "editing/mss_edit.h"
#include "stream/mss_archive_errors.h"
#include "stream/mss_feature_rows.h"
#include "schema/mss_privileges.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/number_type_bytes.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "xml/mss_xml_stream_state.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kRecoveryMaxRows = 1000;
constexpr int32_t kDefaultAttrBufSize = 50000;
constexpr int kMaxAttempts = 3;

vyr::odbc::CliCursor* insert_cursor(DB_STREAM* s) { return db_stream_statement(s, kStmtMain); }

// The INSERT text: the named columns (their last parts), then the state id or the
// archive columns, then KWX_GEOMATTR_DATA when the layer keeps geometry attributes and
// the caller did not name it. A geography shape on a server before 2012 goes as WKB.
int S_make_insert_sql(DB_STREAM* s, MssEditState& e, int16_t count, const VYRWCHAR* const* columns) {
  int16_t shape_at = -1;
  db_edit_shape_columns(s, e, count, columns, &shape_at);
  std::u16string sql = u"INSERT INTO " + e.target + u" (";
  for (int16_t i = 0; i < count; ++i) sql += (i ? u", " : u"") + db_edit_column_name(columns[i]);
  int extra = 0;
  if (e.state_id > 0) {
    sql += u", VYR_STATE_ID";
    extra = 1;
  } else if (e.archive) {
    sql += u",KWX_ARCHIVE_OID,KWX_FROM_DATE";
    extra = 2;
  }
  if (e.geometry_attributes && e.attribute_index < 0) sql += u",KWX_GEOMATTR_DATA", ++extra;
  std::u16string shape_marker = u"?";
  if (shape_at >= 0)
    if (int rc = db_edit_shape_marker(s, s->common.layer, &shape_marker)) return rc;
  sql += u") VALUES (";
  for (int i = 0; i < count + extra; ++i) sql += (i ? u", " : u"") + (i == shape_at ? shape_marker : u"?");
  e.insert_sql = sql + u")";
  return 0;
}

// The 22018 conversion failure names the table it met.
void name_table_in_message(DB_STREAM* s, const TableNameParts& t) {
  DB_XERR& x = s->common.xerr;
  if (x.dbms_code != 22018) return;
  std::u16string m = vyr::core::wstr(x.message) + u" (" + t.database + u"." + t.owner + u"." + t.table + u")";
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, m);
}

// A column of the DBMS's own XML type: described with a size, or of a registration that
// says its XML columns are of that type (the registered size may be 0). A product-stored
// column is the stream's XML state's and never reaches this test.
bool native_xml(const MssEditState& e, size_t i) {
  return db_edit_native_xml(e.defs[i], e.registered ? &e.registration : nullptr);
}

// Parameter types of the statement: the columns, then the state id or the archive row id
// (by the registration's row-id width) and time, the appended geometry attributes, then
// the stream's extra parameters. A document column takes the id of the document written
// before the row, whatever size the column's registration gives it.
int insert_param_pairs(DB_STREAM* s, const MssEditState& e, std::vector<int32_t>* pairs) {
  pairs->clear();
  for (size_t i = 0; i < e.defs.size(); ++i) {
    int32_t type = DB_CT_INTEGER, size = 4;
    if (db_stream_xml_column_at(s, int32_t(i))) {
    } else if (native_xml(e, i)) {
      type = DB_CT_NCLOB, size = 0;
    } else if (int rc = db_edit_stream_param_pair(s, e.defs[i], s->common.layer, &type, &size)) {
      return rc;
    }
    pairs->push_back(type), pairs->push_back(size);
  }
  if (e.state_id > 0) pairs->insert(pairs->end(), {DB_CT_INT64, 8});
  if (e.archive) {
    const bool wide = e.registration.object_flags & DB_REG_ROWID_INT64;
    pairs->insert(pairs->end(), {wide ? DB_CT_INT64 : DB_CT_INTEGER, wide ? 8 : 4, DB_CT_DATE, 16});
  }
  if (e.geometry_attributes && e.attribute_index < 0) pairs->insert(pairs->end(), {DB_CT_BLOB, 0});
  db_edit_stream_param_pairs(s, pairs);
  return 0;
}

int prepare_insert(DB_STREAM* s, MssEditState& e, uint32_t array_size) {
  std::vector<int32_t> pairs;
  if (int rc = insert_param_pairs(s, e, &pairs)) return rc;
  vyr::odbc::CliCursor* c = insert_cursor(s);
  if (!c) return QO_OUT_OF_MEMORY;
  c->reset();
  int rc = c->prepareParamsKind(s->common.instance, s, e.insert_sql, int16_t(pairs.size() / 2), pairs.data(), false,
                                kCursorPrimary);
  if (rc == 0) rc = c->setArraySize(array_size);
  e.prepared = rc == 0;
  return rc;
}

// ---- the recovery buffer --------------------------------------------------------------

void S_clear_recovery(DB_INSTANCE* inst, MssRecovery& r) {
  r.rows.clear();
  r.commit_snapshot = inst->trans_commits;
}

void S_free_recovery(MssRecovery& r) { r = MssRecovery(); }

// Inserts every kept row again, one by one, on the connection that replaced the lost one.
int R_recover_inserts(DB_STREAM* s, MssEditState& e) {
  DB_INSTANCE* inst = s->common.instance;
  int rc = prepare_insert(s, e, 1);
  vyr::odbc::CliCursor* c = insert_cursor(s);
  for (size_t r = 0; rc == 0 && r < e.recovery.rows.size(); ++r) {
    const MssParamRow& row = e.recovery.rows[r];
    for (size_t i = 0; rc == 0 && i < row.size(); ++i) rc = db_edit_bind_recorded(*c, int16_t(i + 1), row[i]);
    if (rc == 0) rc = c->execute();
  }
  // The rows that waited in an array are in the table now.
  e.array_rows = 0;
  if (rc == 0 && e.array_size > 1) rc = c->setArraySize(uint32_t(e.array_size));
  e.recovery.reconnect_snapshot = inst->reconnect_count;
  e.recovery.commit_snapshot = inst->trans_commits;
  return rc;
}

// A lost connection: a new one and the kept rows again, three attempts in all.
int S_reconnect_and_replay(DB_STREAM* s, MssEditState& e, int rc) {
  DB_INSTANCE* inst = s->common.instance;
  for (int attempt = 1; rc == QO_DB_CONNECTION_LOST && attempt < kMaxAttempts; ++attempt) {
    // The statement goes with the old connection, before that is replaced.
    insert_cursor(s)->reset();
    if (int r = db_reconnect(inst)) return r;
    rc = R_recover_inserts(s, e);
  }
  return rc;
}

int S_commit_recovered_rows(DB_STREAM* s, MssEditState& e) {
  DB_INSTANCE* inst = s->common.instance;
  inst->reconnect_location = "Committing recovered rows on insert/update stream.";
  int rc = db_trans_commit_or_restart(inst);
  for (int attempt = 1; rc == QO_DB_CONNECTION_LOST && attempt < kMaxAttempts; ++attempt) {
    insert_cursor(s)->reset();
    if (int r = db_reconnect(inst)) return r;
    rc = R_recover_inserts(s, e);
    if (rc == 0) rc = db_trans_commit_or_restart(inst);
  }
  if (rc != 0) return rc;
  inst->autocommit_count = 0;
  S_clear_recovery(inst, e.recovery);
  return 0;
}

int S_flush_buffered_inserts(DB_STREAM* s, MssEditState& e, const TableNameParts* parts) {
  if (e.array_rows == 0) return 0;
  // A batch that failed is not sent again by a later flush (the end of the stream): a row
  // the caller was told had failed would be written after all when its failure passed.
  if (e.array_failed) {
    e.array_rows = 0;
    e.array_failed = false;
    return 0;
  }
  // The rows' features first: the rows refer to them.
  if (e.feature_insert_ready) {
    if (int rc = db_flush_insert_batch(s)) return rc;
  }
  int rc = insert_cursor(s)->execute();
  if (rc == QO_DB_CONNECTION_LOST && e.recovery.on) rc = S_reconnect_and_replay(s, e, rc);
  // A failed flush keeps its count: the caller rolls back.
  if (rc != 0) {
    e.array_failed = true;
    if (parts) name_table_in_message(s, *parts);
    return rc;
  }
  e.array_rows = 0;
  return 0;
}

TableNameParts target_parts(DB_STREAM* s) {
  TableNameParts t;
  t.database = vyr::core::wstr(s->table_database);
  t.owner = vyr::core::wstr(s->table_owner);
  t.table = vyr::core::wstr(s->table_name);
  return t;
}

// Binds one row: the columns, the state id, the archive row id and time, the stream's
// parameters; with recovery on, the whole row is kept.
int S_set_input_values(DB_STREAM* s, MssEditState& e, const int16_t* indicators, void* const* values, int64_t row_id) {
  DB_INSTANCE* inst = s->common.instance;
  vyr::odbc::CliCursor* c = insert_cursor(s);
  MssParamRow row;
  MssParamRow* keep = e.recovery.on ? &row : nullptr;
  int16_t pos = 1;
  auto slot = [&]() -> MssRecordedParam* {
    if (!keep) return nullptr;
    keep->emplace_back();
    return &keep->back();
  };
  MssShapeParams shape;  // the shape column's, for the geometry attributes
  for (size_t i = 0; i < e.defs.size(); ++i, ++pos) {
    if (e.geometry_attributes && int16_t(i) == e.attribute_index) {
      slot();  // bound with the shape, below
      continue;
    }
    if (e.defs[i].type == DB_CT_SHAPE) {
      MssShapeParams p;
      if (int rc = db_edit_shape_params(s, e, indicators[i], values[i], &p)) return rc;
      if (int rc = db_edit_bind_shape(c, pos, e, p, slot())) return rc;
      if (int16_t(i) == e.shape_index) shape = p;
      continue;
    }
    if (const MssXmlStreamColumn* xml = db_stream_xml_column_at(s, int32_t(i))) {
      // The column refers to the document written before the row.
      MssRecordedParam* r = slot();
      const DB_COLUMN_DEF id_def{{}, DB_CT_INTEGER, 4, 0, 0, 0};
      if (int rc = db_edit_bind_value(inst, c, pos, id_def, xml->doc_id > 0 ? DB_IND_VALUE : DB_IND_NULL,
                                      &xml->doc_id, r))
        return rc;
      continue;
    }
    if (native_xml(e, i)) {
      if (e.xml_texts.size() < e.defs.size()) e.xml_texts.resize(e.defs.size());
      if (int rc = db_edit_bind_native_xml(inst, c, pos, indicators[i], values[i], &e.xml_texts[i], slot())) return rc;
      continue;
    }
    if (int rc = db_edit_bind_stream_value(s, c, pos, e.defs[i], indicators[i], values[i], false, slot())) return rc;
  }
  if (e.geometry_attributes && e.attribute_index >= 0) {
    // The caller's KWX_GEOMATTR_DATA column holds what the shape carries.
    MssRecordedParam* r = nullptr;
    if (keep) r = &(*keep)[size_t(e.attribute_index)];
    if (int rc = db_edit_bind_shape_attributes(c, int16_t(e.attribute_index + 1), shape, r)) return rc;
  }
  if (e.state_id > 0) {
    const DB_COLUMN_DEF d{{}, DB_CT_INT64, 8, 0, 0, 0};
    if (int rc = db_edit_bind_value(inst, c, pos++, d, DB_IND_VALUE, &e.state_id, slot())) return rc;
  }
  if (e.archive) {
    const bool wide = e.registration.object_flags & DB_REG_ROWID_INT64;
    const int32_t narrow_id = static_cast<int32_t>(row_id);
    const DB_COLUMN_DEF id_def{{}, wide ? DB_CT_INT64 : DB_CT_INTEGER, wide ? 8 : 4, 0, 0, 0};
    if (int rc = db_edit_bind_value(inst, c, pos++, id_def, DB_IND_VALUE, wide ? static_cast<const void*>(&row_id)
                                                                                : &narrow_id,
                                    slot()))
      return rc;
    SQL_TIMESTAMP_STRUCT ts{};
    if (int rc = db_stream_archive_moment(s, &ts)) return rc;
    if (int rc = c->setDate(pos++, 0, &ts)) return rc;
    if (MssRecordedParam* r = slot()) {
      r->type = DB_CT_DATE, r->null = false;
      r->bytes.assign(reinterpret_cast<unsigned char*>(&ts), reinterpret_cast<unsigned char*>(&ts) + sizeof ts);
    }
  }
  if (e.geometry_attributes && e.attribute_index < 0) {
    if (int rc = db_edit_bind_shape_attributes(c, pos++, shape, slot())) return rc;
  }
  if (s->parameter_count > 0) {
    if (int rc = db_stream_set_parameter_values(s, c, pos)) return rc;
    // The extra parameters are the caller's for the whole stream: kept as they are bound.
    const auto* pv = static_cast<const DB_PARAM_VALUE*>(s->parameter_values);
    for (int16_t i = 0; keep && i < s->parameter_count; ++i) {
      DB_COLUMN_DEF d{};
      d.type = s->parameter_types[i].type;
      d.size = s->parameter_types[i].size;
      if (int rc = db_edit_bind_value(inst, nullptr, 0, d, pv ? pv[i].indicator : DB_IND_NULL,
                                      pv ? pv[i].value : nullptr, slot()))
        return rc;
    }
  }
  // The buffer never grows past its capacity: the insert commits when it is full.
  if (keep && int32_t(e.recovery.rows.size()) < e.recovery.capacity) e.recovery.rows.push_back(std::move(row));
  return 0;
}

// The id an inserted row leaves in the automatic log file: its row id, from the column
// the log's registration names, else the target's registration (found once a stream);
// 0 for a row without one. A log of a binary layer's feature ids is not kept here.
int S_logged_row_id(DB_STREAM* s, MssEditState& e, int32_t log_descriptor, const int16_t* indicators,
                    void* const* values, int64_t* id) {
  *id = 0;
  if (e.logged_rowid_index < 0) {
    DB_LOGFILE_INFO log{};
    if (int rc = DB_log_get_by_fdes(s->common.instance, log_descriptor, &log)) return rc;
    const QO_LAYER* l = s->common.layer;
    if ((log.flags & DB_LOG_LAYER) && l && l->layer_id > 0 && !db_edit_layer_native(l)) return QO_FUNCTION_NOT_SUPPORTED;
    const std::u16string rowid = vyr::core::wstr(log.reginfo.rowid_column[0] ? log.reginfo.rowid_column
                                                                             : e.registration.rowid_column);
    for (size_t i = 0; i < e.defs.size() && e.logged_rowid_index < 0 && !rowid.empty(); ++i)
      if (vyr::core::wequal_nocase(db_bare_part(vyr::core::wstr(e.defs[i].name)), rowid))
        e.logged_rowid_index = int16_t(i);
    if (e.logged_rowid_index < 0) return QO_LOG_NO_ROWID_COLUMN;
  }
  const int16_t at = e.logged_rowid_index;
  if (indicators[at] != DB_IND_NULL && values[at]) *id = db_edit_row_id_value(e.defs[size_t(at)], values[at]);
  return 0;
}

}  // namespace

int S_describe_noreg_columns(DB_STREAM* s, const TableNameParts& table, int16_t count, const VYRWCHAR* const* columns) {
  DB_INSTANCE* inst = s->common.instance;
  std::u16string list;
  for (int16_t i = 0; i < count; ++i) {
    if (!columns[i] || !columns[i][0]) return QO_INVALID_POINTER;
    list += (i ? u", " : u"") + db_edit_column_name(columns[i]);
  }
  const std::u16string owner = db_bare_part(table.owner), name = db_bare_part(table.table);
  vyr::odbc::CliCursor c;
  int rc = c.prepare(inst, s,
                     u"SELECT " + list + u" FROM " + db_bracket_identifier(owner) + u"." + db_bracket_identifier(name),
                     kCursorPrimary);
  if (rc == 0) rc = db_stream_take_described_columns(s, &c);
  if (rc == QO_NOTHING_TO_DESCRIBE || (rc == 0 && s->described_count == 0)) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  QO_LAYER* layer = s->common.layer;
  const int16_t at = s->shape_column;
  if (!layer || at < 0 || at >= count) return 0;
  const std::u16string column = db_bare_part(db_edit_column_name(columns[at]));
  vyr::core::wcopy(s->spatial_column, MSS_NAME_LEN, column);
  if (layer->layer_id != -1) return 0;  // a layer of the caller's keeps its own names
  vyr::core::wcopy(layer->spatial_column, QO_LAYER_NAME_LEN, column);
  if (!layer->coordref) return 0;
  if (s->coordref) {
    // The layer's copy keeps its own description pointer, as the caller's stays theirs.
    char* description = layer->coordref->description;
    if (int32_t r = KxCoordRefDuplicate(s->coordref, layer->coordref)) return MUB_map_shape_error_to_vyr(r);
    layer->coordref->description = description;
    const int32_t kind = s->column_spatial_types ? s->column_spatial_types[at] : 0;
    // The stream's copy keeps the system, not the caller's text: the text is written
    // from the system for the look-up.
    KxCoordRef* ref = s->coordref;
    char text[4096] = {};
    const bool lent = !ref->description && ref->coordsys;
    if (lent) {
      rq_coordsys_to_string(ref->coordsys, text, sizeof text);
      ref->description = text;
    }
    int32_t srid = 0;
    rc = DB_connection_get_valid_srid(inst, kind, ref, &srid);
    if (lent) ref->description = nullptr;
    if (rc != 0) return rc;
    layer->coordref->srid = srid;
    return 0;
  }
  const std::u16string qualified = db_bracket_identifier(owner) + u"." + db_bracket_identifier(name);
  int32_t shape_type = 0, srid = 0, flags = 0;
  if (DB_table_get_shape_type(inst, owner.c_str(), qualified.c_str(), column.c_str(), &shape_type, &srid, nullptr, &flags,
                              nullptr, nullptr, nullptr) == 0)
    return DB_table_get_coordref(inst, owner.c_str(), qualified.c_str(), column.c_str(), srid, layer->coordref);
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_init_insert_table(DB_STREAM* s, const VYRWCHAR* table, const DB_REGINFO* reg, int64_t state_id,
                                int16_t count, const VYRWCHAR* const* columns, DB_INSERT_ID_CALLBACK) {
  if (!s || !s->common.instance || !table || (count > 0 && !columns)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  DB_INSTANCE* inst = s->common.instance;
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  *e = MssEditState();
  db_xml_stream_free(s);  // made again for this insert's columns
  if (reg) e->registration = *reg, e->registered = reg->registration_id > 0;
  TableNameParts parts;
  if (state_id > 0) {
    if (!reg) return QO_INVALID_POINTER;
    // The versioned insert writes the adds table of the registration.
    parts.database = vyr::core::wstr(reg->database_name);
    if (parts.database.empty()) parts.database = db_current_database_name(inst);
    parts.owner = vyr::core::wstr(reg->owner);
    parts.table = u"a" + vyr::common::db_decimal(reg->registration_id);
    e->target = db_bracket_identifier(parts.database) + u"." + db_bracket_identifier(parts.owner) + u"." +
                db_bracket_identifier(parts.table);
    e->state_id = state_id;
  } else {
    if (int rc = db_edit_table_name(s, table, &parts, &e->target)) return rc;
    if (db_is_keyset_table(inst, db_bare_part(parts.table))) e->target = db_bracket_identifier(db_bare_part(parts.table));
  }
  vyr::core::wcopy(s->table_database, MSS_NAME_LEN, parts.database);
  vyr::core::wcopy(s->table_owner, MSS_NAME_LEN, parts.owner);
  vyr::core::wcopy(s->table_name, 161, parts.table);
  s->spatial_column[0] = 0;
  if (e->registered && (reg->object_flags & DB_REG_LAYER)) {
    if (int rc = db_layer_cache_load_tables(inst, s, count, columns, 1, &table)) return rc;
    if (const QO_LAYER* l = s->common.layer) {
      if (!(l->privileges & 8)) return QO_NO_PERMISSIONS;
      vyr::core::wcopy(s->spatial_column, MSS_NAME_LEN, l->spatial_column);
    }
  }
  e->archive = e->registered && state_id <= 0 && db_edit_archives_in_place(*reg);
  s->archive_columns = e->archive ? 1 : 0;
  if (int rc = S_make_insert_sql(s, *e, count, columns)) return rc;
  e->insert_column_count = count;
  s->column_count = count;
  s->columns = nullptr;
  // Recovery: on SQL Azure, outside a user transaction, for tables whose rows are the
  // statement's alone (no rasters, versions or binary features written beside them).
  const QO_LAYER* l = s->common.layer;
  e->recovery.on = inst->azure && !inst->user_trans_active &&
                   !(e->registered && (reg->object_flags & (DB_REG_RASTER | DB_REG_MULTIVERSION))) &&
                   !(l && (l->eflags & 0x1000000));
  e->recovery.reconnect_snapshot = inst->reconnect_count;
  e->recovery.commit_snapshot = inst->trans_commits;
  return 0;
}

int DB_stream_init_insert_noreg_table(DB_STREAM* s, const VYRWCHAR* table, int16_t count,
                                      const VYRWCHAR* const* columns) {
  if (!s || !s->common.instance || !table || (count > 0 && !columns)) return QO_INVALID_POINTER;
  // The named columns are described first: a SHAPE column sets up the shape the insert
  // writes.
  TableNameParts parts;
  std::u16string target;
  if (int rc = db_edit_table_name(s, table, &parts, &target)) return rc;
  if (int rc = S_describe_noreg_columns(s, parts, count, columns)) return rc;
  const std::u16string spatial = vyr::core::wstr(s->spatial_column);
  if (int rc = DB_stream_init_insert_table(s, table, nullptr, 0, count, columns, nullptr)) return rc;
  vyr::core::wcopy(s->spatial_column, MSS_NAME_LEN, spatial);
  return 0;
}

int DB_stream_init_array_insert(DB_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs, int32_t buffered) {
  if (!s || !s->common.instance || (count > 0 && !defs)) return QO_INVALID_POINTER;
  MssEditState* e = s->edit;
  if (!e || e->insert_sql.empty()) return QO_NOT_SET_UP;
  if (e->array_set_up) return 0;
  DB_INSTANCE* inst = s->common.instance;
  e->defs.assign(defs, defs + count);
  int32_t row_size = 0;
  bool single = false, xml = false;
  for (int16_t i = 0; i < count; ++i) {
    const int32_t size = defs[i].size;
    // A number is sized as every build sizes it; the other kinds as SQL Server binds them.
    int32_t element = vyr::common::db_number_type_bytes(defs[i].type);
    if (element == 0) {
      switch (defs[i].type) {
        case DB_CT_STRING:
          if (size <= 4000) element = size + 1;
          else element = 8, single = true;
          break;
        case DB_CT_BLOB:
        case DB_CT_CLOB:
        case DB_CT_NCLOB: element = 8, single = true, row_size += 4; break;
        case DB_CT_DATE: element = 16; break;
        case DB_CT_SHAPE:
          element = 8, e->shape_index = i;
          if (db_edit_layer_native(s->common.layer)) row_size += 4;
          break;
        case DB_CT_RASTER: element = 304, single = true; break;
        case DB_CT_XML: element = 24, xml = true; break;
        case DB_CT_UUID: element = size + 1; break;
        case DB_CT_NSTRING: element = 2 * size + 2; break;
        default:
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_init_array_insert::Invalid column data type (%d)\n",
                           defs[i].type);
          return QO_INVALID_COLUMN_KIND;
      }
    }
    row_size += (element + 7) / 8 * 8 + 4;
  }
  e->single_row = single || xml;
  int32_t array_size = 1;
  if (!e->single_row && buffered == 1) {
    const int32_t buffer = s->settings.attrbufsize > 0 ? s->settings.attrbufsize : kDefaultAttrBufSize;
    array_size = std::max(1, row_size > 0 ? buffer / row_size : 1);
    const int32_t cap = s->settings.maxarraysize > 0 ? s->settings.maxarraysize : 1;
    array_size = std::min(array_size, cap);
  }
  e->array_size = array_size;
  e->array_rows = 0;
  e->array_failed = false;
  s->batch_size = array_size;  // a binary layer's feature rows go with the array's rows
  // The row-id column, for the archive columns.
  if (e->archive) {
    for (int16_t i = 0; i < count && e->rowid_index < 0; ++i)
      if (vyr::core::wequal_nocase(db_bare_part(vyr::core::wstr(defs[i].name)),
                                   vyr::core::wstr(e->registration.rowid_column)))
        e->rowid_index = i;
    if (e->rowid_index < 0) return QO_LOG_NO_ROWID_COLUMN;
  }
  // An import's failed rows are recorded with their row ids.
  s->archive_id_column = int16_t(e->rowid_index + 1);
  // The buffer holds at most the rows of one autocommit interval; none means no recovery.
  if (e->recovery.on) {
    e->recovery.capacity = std::min(inst->autocommit_interval, kRecoveryMaxRows);
    if (e->recovery.capacity <= 0) S_free_recovery(e->recovery);
  }
  // Documents go in before their rows, under ids from the server; the rows kept for a
  // replay would refer to documents the lost connection took along.
  if (e->registered && (e->registration.object_flags & DB_REG_XML)) {
    if (int rc = db_xml_prepare_inserts(s, e->registration, count, defs)) return rc;
    if (MssStreamXml* x = db_stream_xml(s); x && !x->columns.empty()) S_free_recovery(e->recovery);
  }
  if (int rc = prepare_insert(s, *e, uint32_t(array_size))) return rc;
  s->columns = e->defs.data();
  e->array_set_up = true;
  return 0;
}

int DB_stream_execute_insert_table(DB_STREAM* s, const int16_t* indicators, void* const* values, int32_t buffered,
                                   int32_t log_descriptor) {
  if (!s || !s->common.instance || !indicators || !values) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  MssEditState* e = s->edit;
  if (!e || !e->array_set_up || !e->prepared) return QO_NOT_SET_UP;
  DB_INSTANCE* inst = s->common.instance;
  const TableNameParts parts = target_parts(s);
  MssRecovery& rec = e->recovery;
  if (rec.on) {
    if (inst->trans_commits != rec.commit_snapshot) S_clear_recovery(inst, rec);
    if (inst->reconnect_count != rec.reconnect_snapshot) {
      int rc = S_reconnect_and_replay(s, *e, R_recover_inserts(s, *e));
      if (rc != 0) return rc;
    }
  }
  // An import's rows go one at a time, so that a failed one is known and the rest go on.
  const bool in_array = buffered == 1 && e->array_size > 1 && !e->single_row && !s->archive_import;
  // A shape with CAD data cannot be kept for a replay: the rows kept so far are
  // committed first, so none is lost at a later reconnect, and recovery ends.
  if (rec.on && e->shape_index >= 0 && indicators[e->shape_index] != DB_IND_NULL && values[e->shape_index] &&
      MUB_comp_feature_entity_has_cad(static_cast<const COMPRESSED_FEATURE*>(values[e->shape_index]))) {
    if (int rc = S_flush_buffered_inserts(s, *e, &parts)) return rc;
    if (int rc = S_commit_recovered_rows(s, *e)) return rc;
    S_free_recovery(rec);
  }
  int64_t row_id = 0;
  if (e->archive) row_id = db_edit_row_id_value(e->defs[size_t(e->rowid_index)], values[e->rowid_index]);
  // The automatic log file takes the row's id once the row is taken (waiting in the
  // array or inserted).
  int64_t logged_id = 0;
  if (log_descriptor > 0)
    if (int rc = S_logged_row_id(s, *e, log_descriptor, indicators, values, &logged_id)) return rc;
  auto log_row = [&]() -> int {
    if (log_descriptor <= 0 || logged_id == 0) return 0;
    const int rc = DB_log_add_id_list(inst, log_descriptor, &logged_id, 1);
    if (rc == QO_DB_IO_ERROR || rc == QO_SQL_SYNTAX_ERROR) s->common.xerr = inst->common.xerr;
    return rc;
  };
  vyr::odbc::CliCursor* c = insert_cursor(s);
  if (in_array && e->array_rows > 0) {
    if (int rc = c->nextParamRow()) return rc;
  }
  inst->reconnect_location = "Setting input values on insert/update stream.";
  e->feature_batched = in_array;
  e->feature_after_row = true;
  e->pending_feature = nullptr;
  if (int rc = db_xml_insert_row_docs(s, indicators, values)) {
    e->feature_after_row = false;
    return rc;
  }
  const int bound = S_set_input_values(s, *e, indicators, values, row_id);
  e->feature_after_row = false;
  if (bound != 0) return bound;
  if (in_array) {
    ++e->array_rows;
    if (e->array_rows >= e->array_size) {
      if (int rc = S_flush_buffered_inserts(s, *e, &parts)) return rc;
    }
    // Recovery keeps no more rows than its capacity: commit when it is full.
    if (rec.on && int32_t(rec.rows.size()) >= rec.capacity) {
      if (int rc = S_flush_buffered_inserts(s, *e, &parts)) return rc;
      if (int rc = S_commit_recovered_rows(s, *e)) return rc;
    }
    if (db_trans_autocommit_due(inst)) {
      if (int rc = S_flush_buffered_inserts(s, *e, &parts)) return rc;
      if (int rc = db_trans_commit_or_restart(inst)) return rc;
      if (rec.on) S_clear_recovery(inst, rec);
    }
    return log_row();
  }
  int rc = c->execute();
  // The replay includes this row, kept when it was bound.
  if (rc == QO_DB_CONNECTION_LOST && rec.on) rc = S_reconnect_and_replay(s, *e, rc);
  if (rc != 0) {
    name_table_in_message(s, parts);
    // In an import the row is recorded and the import goes on, but for the failure
    // that fills the list.
    db_stream_archive_error_add(s, indicators, values, &rc);
    return rc;
  }
  if (COMPRESSED_FEATURE* f = e->pending_feature) {
    e->pending_feature = nullptr;
    if ((rc = db_execute_insert_feature(s, f, 0, nullptr))) return rc;
  }
  if (rec.on && int32_t(rec.rows.size()) >= rec.capacity) {
    if ((rc = S_commit_recovered_rows(s, *e))) return rc;
  }
  if ((rc = log_row())) return rc;
  if (buffered == 1 && !rec.on) return DB_trans_auto_commit_control(inst);
  return 0;
}

int DB_stream_flush_buffered_inserts(DB_STREAM* s) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  MssEditState* e = s->edit;
  if (!e || !e->prepared) return 0;
  const TableNameParts parts = target_parts(s);
  if (int rc = S_flush_buffered_inserts(s, *e, &parts)) return rc;
  return DB_trans_auto_commit_control(s->common.instance);
}

}  // extern "C"
