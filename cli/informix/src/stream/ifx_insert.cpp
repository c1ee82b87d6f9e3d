// Inserts through a stream on Informix: one INSERT prepared per stream, its shape column
// written by the spatial type's constructor over the transfer form and the annotation
// text, a table archived in place given the row's from-date and the current to-date, a
// state's rows going to the registration's adds table with the state id last. Each row
// is executed as it comes.
#include "stream/ifx_insert.h"

#include <memory>
#include <new>
#include <string>

#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "stream/ifx_auto_log.h"
#include "stream/ifx_edit_layer.h"
#include "stream/ifx_layer_query.h"
#include "stream/ifx_long_values.h"
#include "stream/ifx_shape_transfer.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_geometry_type.h"
#include "vyr/cli/stream/archive_errors.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/raster_records.h"
#include "vyr/shape/shape.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

constexpr int32_t kRegLayer = 0x4;

// The client types an insert binds; rasters and documents go through their own tables.
bool bound_here(int32_t type) {
  switch (type) {
    case DB_CT_RASTER:
    case DB_CT_XML: return false;
    default: return true;
  }
}

// A NULL text of the annotation's width.
MarkerValue null_text() {
  MarkerValue m = db_marker_text(u"");
  m.indicator = SQL_NULL_DATA;
  return m;
}

}  // namespace

// The shape's two markers: its transfer form and its annotation text (NULL for none).
int db_shape_marker_values(const COMPRESSED_FEATURE* shape, bool null, std::vector<MarkerValue>* out) {
  if (null) {
    MarkerValue m = db_marker_bytes({});
    m.indicator = SQL_NULL_DATA;
    out->push_back(std::move(m));
    out->push_back(null_text());
    return 0;
  }
  if (!shape) return QO_INVALID_POINTER;
  std::vector<unsigned char> bytes;
  if (int rc = db_shape_parameter_encode(shape, &bytes)) return rc;
  out->push_back(db_marker_bytes(bytes));
  const U text = shape->anno ? vyr::core::wstr(shape->anno->text) : U();
  out->push_back(text.empty() ? null_text() : db_marker_text(text));
  return 0;
}

int db_stream_shape_constructor_sql(const QO_LAYER& layer, QueryText* out, int32_t* next) {
  if (!layer.coordref) return QO_INVALID_POINTER;
  *out += db_shape_constructor_function(layer.eflags);
  *out += u"(";
  out->marker(MarkerKind::kUserValue, (*next)++);
  *out += u",";
  out->marker(MarkerKind::kUserValue, (*next)++);
  *out += u"," + vyr::core::widen(std::to_string(layer.coordref->srid)) + u")";
  return 0;
}

const char16_t* db_shape_constructor_function(int32_t eflags) {
  int32_t kind = 0;
  vyr::cli::db_layer_flags_to_geometry_type(eflags, &kind);
  switch (kind) {
    case 1: return u"QO_PointFromVyr";
    case 2:
    case 3: return u"QO_LineFromVyr";
    case 4:
    case 5: return u"QO_PolyFromVyr";
    case 6: return u"QO_GeometryCollectionFromVyr";
    case 7: return u"QO_MPointFromVyr";
    case 8:
    case 9: return u"QO_MLineFromVyr";
    case 10:
    case 11: return u"QO_MPolyFromVyr";
    default: return u"QO_GeomFromVyr";
  }
}

int db_stream_make_insert_sql(const InsertState& ins, const std::vector<U>& columns, const QO_LAYER* layer, QueryText* out) {
  QueryText t;
  int32_t next = 0;
  t += u"INSERT INTO " + ins.target + u" (";
  if (ins.archiving) t += u"KWX_FROM_DATE, KWX_TO_DATE, ";
  for (size_t i = 0; i < columns.size(); ++i) t += (i ? u", " : u"") + db_last_name_part(columns[i]);
  if (ins.state_id > 0) t += u", VYR_STATE_ID";
  t += u") VALUES (";
  if (ins.archiving) {
    t.marker(MarkerKind::kUserValue, next++);
    t += U(u", ") + kArchiveCurrentTo + u", ";
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    if (int32_t(i) == ins.shape_index) {
      if (!layer) return QO_INVALID_POINTER;
      if (int rc = db_stream_shape_constructor_sql(*layer, &t, &next)) return rc;
    } else {
      t.marker(MarkerKind::kUserValue, next++);
    }
    t += u",";
  }
  if (ins.state_id > 0) {
    t.marker(MarkerKind::kUserValue, next++);
    t += u",";
  }
  t.replace_at(t.size() - 1, u')');
  *out = std::move(t);
  return 0;
}

int db_stream_describe_insert_columns(DB_INSTANCE* inst, const DB_REGINFO* reg, const U& table, int16_t count,
                                      const VYRWCHAR* const* columns, DescribedSelect* out) {
  if (int rc = db_describe_table_columns(inst, table, reg, count, columns, out)) return rc;
  return out->defs.size() == size_t(count) ? 0 : QO_INVALID_PARAM_VALUE;
}

namespace {

// `layer` is the layer of a table without registration (the stream's current one, or
// none); a registered table's comes from its registration.
// The columns of a table without registration as "SELECT <short names> FROM
// <owner>.<table> " describes them.
int describe_noreg_columns(DB_INSTANCE* inst, const U& table, const std::vector<U>& names, DescribedSelect* out) {
  vyr::common::ObjectName parts;
  if (int rc = db_parse_table_name(inst, table.c_str(), nullptr, &parts)) return rc;
  if (!db_plain_name(parts.owner) || !db_plain_name(parts.table)) return QO_INVALID_LAYER_NAME;
  U sql = u"SELECT ";
  for (size_t i = 0; i < names.size(); ++i) sql += (i ? u", " : u"") + db_last_name_part(names[i]);
  sql += u" FROM " + parts.owner + u"." + parts.table + u" ";
  if (int rc = db_describe_text(inst, sql, true, KeepError::Unnamed, out)) return rc;
  for (DB_COLUMN_DEF& d : out->defs) d.rowid_kind = 3;
  return out->defs.size() == names.size() ? 0 : QO_INVALID_PARAM_VALUE;
}

int init_insert(DB_STREAM* s, const VYRWCHAR* table, const DB_REGINFO* reg, int64_t state_id, int16_t count,
                const VYRWCHAR* const* columns, const QO_LAYER* layer, bool noreg) {
  vyr_xerr_clear(&s->common.xerr);
  db_stream_edit_start(s);
  DB_INSTANCE* inst = s->common.instance;
  const U name = vyr::core::wstr(table);
  if (name.empty() || !db_plain_name(name, u".:")) return QO_INVALID_LAYER_NAME;
  std::vector<U> names;
  for (int16_t i = 0; i < count; ++i) {
    const U column = columns[i] ? vyr::core::wstr(columns[i]) : U();
    if (column.empty() || !db_plain_name(column, u".")) return QO_INVALID_NAME;
    names.push_back(column);
  }
  auto ins = std::make_unique<InsertState>();
  ins->state_id = state_id > 0 ? state_id : 0;
  if (ins->state_id > 0) {
    // A state's rows go to the registration's adds table.
    if (!reg || reg->registration_id <= 0) return QO_TABLE_NOREGISTERED;
    ins->target = db_make_delta_table_name(inst, u'a', reg->registration_id, reg->database_name, reg->owner);
  } else {
    ins->target = name;
  }
  // A layer's shapes: the stream's spatial column becomes the layer's, and the layer must
  // allow inserts.
  if (reg && (reg->object_flags & kRegLayer)) {
    if (int rc = db_stream_table_layer(s, name, count, columns, &layer)) return rc;
    if (layer && !(layer->privileges & QO_PRIV_INSERT)) return QO_NO_PERMISSIONS;
  }
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars,
                   layer ? vyr::core::wstr(layer->spatial_column) : U());
  DescribedSelect described;
  if (int rc = noreg ? describe_noreg_columns(inst, name, names, &described)
                     : db_stream_describe_insert_columns(inst, reg, name, count, columns, &described))
    return rc;
  // Documents go to their columns' tables; the row keeps their ids (in a state too: its
  // adds row refers to them as the business row would).
  if (reg && (reg->object_flags & DB_REG_XML)) {
    if (int rc = db_xml_stream_columns(inst, *reg, names, &ins->xml)) return rc;
    ins->registration = *reg;
  }
  for (int16_t i = 0; i < count; ++i) {
    const DB_COLUMN_DEF& d = described.defs[size_t(i)];
    const bool document = d.type == DB_CT_XML && ins->xml && db_xml_stream_column_at(*ins->xml, size_t(i));
    if (!bound_here(d.type) && !document) return QO_FUNCTION_NOT_SUPPORTED;
    if (d.type != DB_CT_SHAPE) continue;
    // The first shape column that is the layer's; a shape needs the layer's reference.
    if (!layer) return QO_FUNCTION_NOT_SUPPORTED;
    if (ins->shape_index < 0 && vyr::core::wequal_nocase(db_last_name_part(names[size_t(i)]),
                                                         vyr::core::wstr(layer->spatial_column)))
      ins->shape_index = i;
  }
  ins->defs = std::move(described.defs);
  // The table's raster column holds raster ids: the client's value is the raster's record.
  if (reg && (reg->object_flags & DB_REG_RASTER)) {
    QO_RASTERCOLUMN raster{};
    const int found = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, reg->owner, &raster);
    if (found != 0 && found != QO_NO_RASTER_COLUMN) return found;
    for (int16_t i = 0; found == 0 && i < count; ++i)
      if (ins->defs[size_t(i)].type == DB_CT_INTEGER &&
          vyr::core::wequal_nocase(db_last_name_part(names[size_t(i)]), vyr::core::wstr(raster.column_name)))
        ins->defs[size_t(i)].type = DB_CT_RASTER;
  }
  ins->writers.use = kLoForInsert;
  if (int rc = db_long_writers_init(s, name, names, ins->defs, &ins->writers)) return rc;
  ins->archiving = reg && db_archives_in_place(*reg);
  if (reg && reg->rowid_column[0])
    for (int16_t i = 0; i < count && ins->rowid_index < 0; ++i)
      if (vyr::core::wequal_nocase(db_last_name_part(names[size_t(i)]), vyr::core::wstr(reg->rowid_column)))
        ins->rowid_index = i;
  QueryText text;
  if (int rc = db_stream_make_insert_sql(*ins, names, layer, &text)) return rc;
  auto c = std::make_unique<vyr::odbc::CliCursor>();
  SQLRETURN r = c->allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = c->prepareStatementText(text.text());
  if (!SQL_SUCCEEDED(r)) return db_stream_statement_failure(s, *c, StreamPhase::kPrepare);
  ins->statement = std::move(c);
  ins->text = std::move(text);
  delete s->insert;
  s->insert = ins.release();
  return 0;
}

}  // namespace

int db_stream_init_insert(DB_STREAM* s, const VYRWCHAR* table, const DB_REGINFO* reg, int64_t state_id, int16_t count,
                          const VYRWCHAR* const* columns) {
  return init_insert(s, table, reg, state_id, count, columns, nullptr, false);
}

// A table without registration: the user's right to insert is read first; the stream's
// current layer, when one is set, names the shape column.
int db_stream_init_insert_noreg(DB_STREAM* s, const VYRWCHAR* table, int16_t count, const VYRWCHAR* const* columns) {
  vyr_xerr_clear(&s->common.xerr);
  const U name = vyr::core::wstr(table);
  if (name.empty() || !db_plain_name(name, u".:")) return QO_INVALID_LAYER_NAME;
  int32_t mask = 0;
  const int rc = DB_table_get_permissions(s->common.instance, nullptr, table, &mask);
  if (rc == QO_NO_PERMISSIONS || (rc == 0 && !(mask & QO_PRIV_INSERT))) return QO_NO_PERMISSIONS;
  if (rc != 0) return rc;
  return init_insert(s, table, nullptr, 0, count, columns, s->common.layer, true);
}

int db_stream_execute_insert(DB_STREAM* s, const int16_t* indicators, void* const* values) {
  vyr_xerr_clear(&s->common.xerr);
  InsertState* ins = s->insert;
  if (!ins || !ins->statement) return QO_NOT_SET_UP;
  MarkerValues bound;
  if (ins->archiving) {
    SQL_TIMESTAMP_STRUCT from{};
    if (int rc = db_stream_archive_moment(s, &from)) return rc;
    bound.user.push_back(db_marker_timestamp(from));
  }
  if (ins->xml)
    if (int rc = db_xml_stream_new_ids(s, ins->registration, *ins->xml, indicators, values)) return rc;
  for (size_t i = 0; i < ins->defs.size(); ++i) {
    const DB_COLUMN_DEF& d = ins->defs[i];
    const bool null = indicators[i] == DB_IND_NULL;
    if (const XmlWriteColumn* x = ins->xml ? db_xml_stream_column_at(*ins->xml, i) : nullptr) {
      bound.user.push_back(db_marker_int(x->doc_id));
      if (x->doc_id <= 0) bound.user.back().indicator = SQL_NULL_DATA;
      continue;
    }
    if (int32_t(i) == ins->shape_index) {
      if (int rc = db_shape_marker_values(static_cast<const COMPRESSED_FEATURE*>(values[i]), null, &bound.user)) return rc;
      continue;
    }
    if (d.type == DB_CT_RASTER) {
      // The row keeps its raster's id; none (0) is NULL.
      const int32_t id = null ? 0 : static_cast<const QO_RASTERATTR*>(values[i])->raster_id;
      if (id < 0) return QO_INVALID_PARAM_VALUE;
      bound.user.push_back(db_marker_int(id));
      if (id == 0) bound.user.back().indicator = SQL_NULL_DATA;
      continue;
    }
    MarkerValue m;
    if (db_is_long_value(d.type)) {
      if (int rc = db_long_value_marker(s, ins->writers, i, values[i], null, &m)) return rc;
    } else if (int rc = db_parameter_marker_value({d.type, d.size}, {values[i], indicators[i]}, false, &m)) {
      return rc;
    }
    bound.user.push_back(std::move(m));
  }
  if (ins->state_id > 0) bound.user.push_back(db_marker_bigint(ins->state_id));
  vyr::odbc::CliCursor& c = *ins->statement;
  if (int rc = db_bind_query_markers(&c, ins->text.markers(), &bound))
    return rc == QO_DB_IO_ERROR ? db_stream_statement_failure(s, c, StreamPhase::kBind) : rc;
  ins->values = std::move(bound);
  // The documents before the row that refers to them; a failed row takes them back.
  if (ins->xml)
    if (int rc = db_execute_insert_xml(s, *ins->xml, indicators, values); rc && rc != QO_XML_TAG_CONFLICT) return rc;
  const SQLRETURN r = c.executeBound();
  if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
    int rc = db_stream_statement_failure(s, c, StreamPhase::kExecute);
    if (ins->xml) DB_trans_user_rollback(s->common.instance);
    // An import records the row and, while its list has room, counts it as done.
    if (s->archive_import) {
      const int32_t key = ins->rowid_index;
      const int64_t id = key >= 0 && indicators[key] != DB_IND_NULL
                             ? vyr::cli::db_edit_row_id_value(ins->defs[size_t(key)], values[key])
                             : 0;
      vyr::cli::db_stream_archive_error_add_row(s, id, nullptr, &rc);
    }
    return rc;
  }
  if (ins->shape_index >= 0 && s->common.layer && indicators[ins->shape_index] != DB_IND_NULL)
    db_stream_widen_edit_extent(s, s->common.layer->coordref,
                                static_cast<const COMPRESSED_FEATURE*>(values[ins->shape_index]));
  return 0;
}

}  // namespace vyr::informix

extern "C" {

int DB_stream_init_insert_table(DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int64_t state_id, int16_t column_count, const VYRWCHAR* const* columns,
                                DB_INSERT_ID_CALLBACK) {
  if (!stream || !stream->common.instance || !table || column_count <= 0 || !columns) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_stream_init_insert(stream, table, registration, state_id, column_count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_insert_table(DB_STREAM* stream, const int16_t* indicators, void* const* values, int32_t,
                                   int32_t log_descriptor) {
  if (!stream || !stream->common.instance || !indicators || !values) return QO_INVALID_POINTER;
  try {
    // The row's id goes into the log file once the row is in (stream/ifx_auto_log.h).
    int64_t logged = 0;
    if (log_descriptor > 0)
      if (int rc = vyr::informix::db_stream_inserted_log_id(stream, log_descriptor, indicators, values, &logged))
        return rc;
    if (int rc = vyr::informix::db_stream_execute_insert(stream, indicators, values)) return rc;
    return logged != 0 ? DB_log_add_id_list(stream->common.instance, log_descriptor, &logged, 1) : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_insert_noreg_table(DB_STREAM* stream, const VYRWCHAR* table, int16_t column_count,
                                      const VYRWCHAR* const* columns) {
  if (!stream || !stream->common.instance || !table || column_count <= 0 || !columns) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_stream_init_insert_noreg(stream, table, column_count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Rows are executed as they come: nothing waits to be written.
int DB_stream_flush_buffered_inserts(DB_STREAM* stream) { return stream ? 0 : QO_INVALID_POINTER; }

}  // extern "C"
