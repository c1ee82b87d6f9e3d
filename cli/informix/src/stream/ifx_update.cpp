/*
 * Updates table rows through a state kept on the stream, either those a condition selects or one
 * found by its key column. An init call checks the names and installs the state, the buffer call
 * then fixes the column types, and each execute call converts one row of values, closes the old
 * versions where the table archives in place, and runs the statement. Up to two statements are
 * kept, with and without the shape, each prepared when first needed. Texts and values are built in
 * the same column order, which is what matches markers to values, so both sides must change
 * together.
 */
#include "stream/ifx_update.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "stream/ifx_auto_log.h"
#include "stream/ifx_edit_layer.h"
#include "stream/ifx_insert.h"
#include "stream/ifx_layer_query.h"
#include "stream/ifx_long_values.h"
#include "stream/ifx_stream_values.h"
#include "vyr/cli/stream/base_edits.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/cli/stream/archive_errors.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

// The client types an update binds as values (long ones through their objects' writers);
// rasters and documents go through their own tables.
bool plain_type(int32_t type) {
  switch (type) {
    case DB_CT_SMALLINT:
    case DB_CT_INTEGER:
    case DB_CT_FLOAT:
    case DB_CT_DOUBLE:
    case DB_CT_STRING:
    case DB_CT_DATE:
    case DB_CT_INT64:
    case DB_CT_UUID:
    case DB_CT_NSTRING:
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: return true;
    default: return false;
  }
}

// The table's registration: the caller's, else the server's (false for none).
bool update_registration(DB_INSTANCE* inst, const DB_REGINFO* reg, const std::u16string& table, DB_REGINFO* out) {
  // A caller's registration with a positive id is taken as it is, which saves the lookup by name.
  if (reg && reg->registration_id > 0) {
    *out = *reg;
    return true;
  }
  return db_registration_by_name(inst, table, out);
}

// The archiving undone after a failed update; the update's failure stays the answer.
void undo_archiving(DB_STREAM* s, UpdateState& u) {
  // The archive run is stored only once it is prepared, so an update that does not archive, or
  // could not prepare to, has nothing to restore.
  if (!u.archive) return;
  // The undo may set the stream's extended error itself, so the update's own is saved by value and
  // put back afterwards.
  DB_XERR kept = s->common.xerr;
  if (int rc = db_archive_undo(s, u.archive.get()))
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                     "The archived versions of an update that failed were not restored (%d).\n", rc);
  s->common.xerr = kept;
}

// The text prepared as the statement of variant `v` (1 writes the shape).
int prepare_update(DB_STREAM* s, UpdateState& u, int v, QueryText text) {
  // The cursor stays local until the prepare succeeds; a failure frees it on return and leaves the
  // variant's slot as it was.
  auto c = std::make_unique<vyr::odbc::CliCursor>();
  DB_INSTANCE* inst = s->common.instance;
  SQLRETURN r = c->allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = c->prepareStatementText(text.text());
  // A failed prepare binds nothing.
  if (!SQL_SUCCEEDED(r)) return db_stream_statement_failure(s, *c, StreamPhase::kPrepare);
  // Statement and text are stored as a pair, because the markers kept in the text tell how values
  // are bound to the statement.
  u.statement[v] = std::move(c);
  u.text[v] = std::move(text);
  return 0;
}

int db_stream_prepare_update_where(DB_STREAM* s, UpdateState& u, int v) {
  QueryText text;
  if (int rc = db_stream_make_update_where_sql(u, v == 1, &text)) return rc;
  return prepare_update(s, u, v, std::move(text));
}

int db_stream_prepare_update_rowid(DB_STREAM* s, UpdateState& u, int v) {
  QueryText text;
  if (int rc = db_stream_make_update_rowid_sql(u, v == 1, &text)) return rc;
  return prepare_update(s, u, v, std::move(text));
}

// The update with one row of values bound and run: -1005 when it changed no row.
int S_execute_update_table(DB_STREAM* s, UpdateState& u, int v, MarkerValues bound) {
  vyr::odbc::CliCursor& c = *u.statement[v];
  (void)c.endResult();
  if (int rc = db_bind_query_markers(&c, u.text[v].markers(), &bound)) {
    // Only the I/O code is looked up again in the statement's diagnostics; other codes pass as
    // they are. Either way the statement is dropped, and the next row prepares it anew.
    if (rc == QO_DB_IO_ERROR) rc = db_stream_statement_failure(s, c, StreamPhase::kBind);
    u.statement[v].reset();
    return rc;
  }
  // ODBC reads bound buffers when the statement executes, so the values move into the stream's
  // update state, which outlives this call. Moving a vector leaves its elements at their
  // addresses.
  u.values = std::move(bound);
  const SQLRETURN r = c.executeBound();
  // An update that matched no row is not a driver failure, so the statement is kept for the next
  // row.
  if (r == SQL_NO_DATA) return QO_NO_ROWS_UPDATED;
  if (!SQL_SUCCEEDED(r)) {
    const int rc = db_stream_statement_failure(s, c, StreamPhase::kExecute);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "S_execute_update_table  Execute Error (%d).\n",
                     int(r));
    // The empty slot makes the next row prepare the statement again instead of running one that
    // has failed.
    u.statement[v].reset();
    return rc;
  }
  // A count that cannot be read, or that the driver answers as -1, is taken as no row changed.
  SQLLEN rows = 0;
  if (!SQL_SUCCEEDED(c.affectedRows(&rows))) rows = 0;
  return rows < 1 ? QO_NO_ROWS_UPDATED : 0;
}

// The row form's row: the given id, or each row's last value.
int64_t row_id_of(const UpdateState& u, void* const* values) {
  // An id of 0 or more was given at init. Otherwise it lies in the slot behind the columns set:
  // with 3 columns there are 4 definitions, and the id is values[3].
  return u.row_id >= 0 ? u.row_id : vyr::cli::db_edit_row_id_value(u.defs.back(), values[u.defs.size() - 1]);
}

int execute(DB_STREAM* s, const int16_t* indicators, void** values) {
  UpdateState* u = s->update;
  // The buffer call sets buffers_set as one of its last steps, so no row runs before a set of
  // definitions has been accepted.
  if (!u || !u->buffers_set) return QO_NOT_SET_UP;
  // The shape's NULL must be known before the statement is chosen, since a NULL shape is left out
  // of the SET list altogether and not set to NULL.
  const bool with_shape = u->shape_index >= 0 && indicators[u->shape_index] != DB_IND_NULL;
  const int v = with_shape ? 1 : 0;
  if (!u->statement[v])
    if (int rc = u->by_row ? db_stream_prepare_update_rowid(s, *u, v) : db_stream_prepare_update_where(s, *u, v))
      return rc;
  // Values are collected in the order update_set_list numbers its markers. For columns A, SHAPE
  // and B with a row id, the variant without the shape uses indexes 0, 1 and 2 for A, B and the
  // id. A column skipped here must be skipped there too.
  MarkerValues bound;
  if (u->xml)
    if (int rc = db_update_xml_before(s, *u->xml, u->registration, u->table, u->rowid_column, row_id_of(*u, values),
                                      indicators, values))
      return rc;
  // The columns set; in the row form a last value beyond them is the row's id.
  for (size_t i = 0; i < u->columns.size(); ++i) {
    if (u->xml && db_update_xml_column(*u->xml, i)) {
      // The row is given its document's id in place of the XML value; an id of 0 or less goes as
      // NULL.
      const int32_t id = db_update_xml_doc_id(*u->xml, i);
      bound.user.push_back(db_marker_int(id));
      if (id <= 0) bound.user.back().indicator = SQL_NULL_DATA;
      continue;
    }
    // A shape can take several markers, so the values added here must be as many as its
    // constructor text counted.
    if (int32_t(i) == u->shape_index) {
      // A NULL shape leaves the row's shape as it is.
      if (with_shape)
        if (int rc = db_shape_marker_values(static_cast<const COMPRESSED_FEATURE*>(values[i]), false, &bound.user))
          return rc;
      continue;
    }
    if (u->defs[i].type == DB_CT_RASTER) {
      // The row keeps its raster's id; none (0) is NULL.
      const int32_t id = indicators[i] == DB_IND_NULL ? 0 : static_cast<const QO_RASTERATTR*>(values[i])->raster_id;
      // A negative id is refused here, before the table's row or its archived versions are
      // touched.
      if (id < 0) return QO_INVALID_PARAM_VALUE;
      bound.user.push_back(db_marker_int(id));
      if (id == 0) bound.user.back().indicator = SQL_NULL_DATA;
      continue;
    }
    const DB_INPUT_DESC desc{u->defs[i].type, u->defs[i].size};
    const DB_PARAM_VALUE value{values[i], indicators[i]};
    MarkerValue m;
    if (db_is_long_value(desc.type)) {
      if (int rc = db_long_value_marker(s, u->writers, i, values[i], indicators[i] == DB_IND_NULL, &m)) return rc;
    } else if (int rc = db_parameter_marker_value(desc, value, false, &m)) {
      return rc;
    }
    bound.user.push_back(std::move(m));
  }
  // The condition's values are collected apart from the SET values, because the archive run needs
  // them on their own before the update does.
  std::vector<MarkerValue> where;
  if (u->by_row && u->key_as_value) {
    // Without a registration the key can be of another type than a row id, so it is bound by the
    // type the caller described for it. The registered form sends a 64-bit integer.
    const size_t key = u->defs.size() - 1;
    MarkerValue m;
    if (int rc = db_parameter_marker_value({u->defs[key].type, u->defs[key].size}, {values[key], indicators[key]},
                                           false, &m))
      return rc;
    where.push_back(std::move(m));
  } else if (u->by_row) {
    where.push_back(db_marker_bigint(row_id_of(*u, values)));
  } else if (int rc = db_parameter_marker_values(s->parameter_count, s->parameter_types,
                                                 static_cast<const DB_PARAM_VALUE*>(s->parameter_values), false,
                                                 &where)) {
    return rc;
  }
  if (u->archiving) {
    // The versions the update changes are closed and copied first.
    if (!u->archive) {
      // Prepared at the first row that archives and used again for later ones. It is stored only
      // after success, so a failed preparation is tried anew with the next row.
      auto a = std::make_unique<ArchiveRun>();
      if (int rc = db_archive_prepare(s, u->registration, u->where, u->by_row, a.get())) return rc;
      u->archive = std::move(a);
    }
    // The moment is read for each row, after all of its values were converted, so a value that
    // cannot be bound leaves the archive unchanged.
    SQL_TIMESTAMP_STRUCT at{};
    if (int rc = db_stream_archive_moment(s, &at)) return rc;
    if (int rc = db_archive_run(s, u->archive.get(), where, at)) {
      // A run that failed may already have closed some versions, so they are restored before the
      // failure is answered.
      undo_archiving(s, *u);
      return rc;
    }
  }
  // This must follow the archive run, which reads the same list: the move leaves its elements
  // without their contents.
  for (MarkerValue& m : where) bound.user.push_back(std::move(m));
  int rc = S_execute_update_table(s, *u, v, std::move(bound));
  // An update that changed no row counts here as well, its code being non-zero, so its archive
  // copies are taken back.
  if (rc != 0 && u->archiving) undo_archiving(s, *u);
  // An import records the row that failed and, while its list has room, goes on.
  if (rc != 0 && rc != QO_NO_ROWS_UPDATED && s->archive_import)
    vyr::cli::db_stream_archive_error_add_row(s, u->by_row ? row_id_of(*u, values) : 0, nullptr, &rc);
  // The closing XML step runs only for a result of 0. Otherwise the comma expression calls the
  // failure step and keeps the update's code as the answer.
  if (u->xml) rc = rc == 0 ? db_update_xml_after(s, *u->xml, u->table) : (db_update_xml_failed(s), rc);
  // The stream's edit extent takes the shape written.
  if (rc == 0 && with_shape)
    db_stream_widen_edit_extent(s, u->layer.coordref, static_cast<const COMPRESSED_FEATURE*>(values[u->shape_index]));
  return rc;
}

}  // namespace

namespace {

// "<column> = ?, ..." of the columns set, the shape's by its constructor.
int update_set_list(const UpdateState& u, bool with_shape, QueryText& t, int32_t& next) {
  // The comma is tied to the first column written and not to index 0: SHAPE and A without the
  // shape give "A = ?", with no comma in front.
  bool first = true;
  for (size_t i = 0; i < u.columns.size(); ++i) {
    const bool shape = int32_t(i) == u.shape_index;
    if (shape && !with_shape) continue;
    if (!first) t += u", ";
    first = false;
    t += u.columns[i] + u" = ";
    if (!shape) {
      t.marker(MarkerKind::kUserValue, next++);
      continue;
    }
    // The constructor moves `next` past its own markers, so the columns after the shape still get
    // the right indexes.
    if (int rc = db_stream_shape_constructor_sql(u.layer, &t, &next)) return rc;
  }
  return 0;
}

// Limits an archiving update to the current rows, whose to-date is the far end value, so that
// closed versions keep their contents.
std::u16string update_current_condition(bool where_before) {
  return (where_before ? u" AND KWX_TO_DATE = " : u" WHERE KWX_TO_DATE = ") + std::u16string(kArchiveCurrentTo);
}

}  // namespace

int db_stream_make_update_where_sql(const UpdateState& u, bool with_shape, QueryText* out) {
  QueryText t;
  t += u"UPDATE " + u.table + u" SET ";
  int32_t next = 0;
  if (int rc = update_set_list(u, with_shape, t, next)) return rc;
  // The parentheses hold a condition such as B = 1 OR C = 2 together: without them the archive
  // test added below would bind to C = 2 alone, and closed rows with B = 1 would change too. An
  // empty condition updates the whole table, or all its current rows when archiving.
  if (!u.where.empty()) {
    t += u" WHERE (";
    if (int rc = t.fragment(u.where)) return rc;
    t += u")";
  }
  if (u.archiving) t += update_current_condition(!u.where.empty());
  *out = std::move(t);
  return 0;
}

int db_stream_make_update_rowid_sql(const UpdateState& u, bool with_shape, QueryText* out) {
  QueryText t;
  // The optimizer is told to find the row by its index.
  t += u"UPDATE /*+AVOID_FULL(" + u.table + u")*/ " + u.table + u" SET ";
  int32_t next = 0;
  if (int rc = update_set_list(u, with_shape, t, next)) return rc;
  t += u" WHERE " + u.rowid_column + u" = ";
  // The id's marker comes right after those of the SET list, which is where execute appends its
  // value.
  t.marker(MarkerKind::kUserValue, next++);
  if (u.archiving) t += update_current_condition(true);
  *out = std::move(t);
  return 0;
}

// Gives the rows of the update as text without markers for a single row: row 42 of key column ID
// becomes "ID = 42". When each row brings its own id there is no one text for them all, so the
// call is refused.
int db_update_stream_condition(DB_STREAM* s, std::u16string* condition) {
  const UpdateState* u = s->update;
  if (!u) return QO_NOT_SET_UP;
  if (!u->by_row) {
    *condition = u->where;
    return 0;
  }
  if (u->row_id < 0) return QO_FUNCTION_NOT_SUPPORTED;
  *condition = u->rowid_column + u" = " + vyr::core::widen(std::to_string(u->row_id));
  return 0;
}

// The update's own name comes first. Otherwise the name is built from the stream's table, as
// "db:own.t", or "own.t" when it has no database.
std::u16string db_update_stream_table(const DB_STREAM* s) {
  if (s->update && !s->update->table.empty()) return s->update->table;
  std::u16string t = vyr::core::wstr(s->table_owner) + u"." + vyr::core::wstr(s->table_name);
  if (s->table_database[0]) t = vyr::core::wstr(s->table_database) + u":" + t;
  return t;
}

}  // namespace vyr::informix

using vyr::informix::UpdateState;

extern "C" {

int DB_stream_init_update_table(DB_STREAM* s, const DB_REGINFO* reg, const VYRWCHAR* table, int16_t count,
                                const VYRWCHAR* const* columns, VYRWCHAR* where) {
  // The where buffer is the stream's from here on: freed whatever happens.
  const std::u16string w = where ? vyr::core::wstr(where) : std::u16string();
  std::free(where);
  if (!s || !s->common.instance || !table || count <= 0 || !columns) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  try {
    auto u = std::make_unique<UpdateState>();
    u->table = vyr::core::wstr(table);
    // Names are written into the statement's text and cannot go through markers, so each has to be
    // a plain name. The table alone may also hold the separators "." and ":".
    if (u->table.empty() || !vyr::informix::db_plain_name(u->table, u".:")) return QO_INVALID_LAYER_NAME;
    for (int16_t i = 0; i < count; ++i) {
      const std::u16string name = columns[i] ? vyr::core::wstr(columns[i]) : std::u16string();
      if (name.empty() || !vyr::informix::db_plain_name(name)) return QO_INVALID_NAME;
      u->columns.push_back(name);
    }
    if (int rc = vyr::common::db_sql_edit_where(w.c_str(), &u->where)) return rc;
    // The versioned flag refuses the update unless db_base_edit_allowed returns that same bit: 0x8
    // against an allowed 0 stays 0x8 and is refused, against an allowed 0x8 it becomes 0 and
    // passes.
    if (reg && (reg->object_flags & vyr::informix::kRegVersioned & ~vyr::cli::db_base_edit_allowed(s, *reg)))
      return QO_FUNCTION_NOT_SUPPORTED;
    // The lookup by name means that a table archived in place is archived even when the caller
    // passed no registration.
    if (vyr::informix::update_registration(s->common.instance, reg, u->table, &u->registration))
      u->archiving = vyr::informix::db_archives_in_place(u->registration);
    if (int rc = vyr::informix::db_stream_take_edit_layer(s, reg, u->table, u->columns)) return rc;
    vyr::informix::db_stream_edit_start(s);
    // The stream owns its update state through a plain pointer. The old one goes only here, after
    // the checks have passed, and takes its prepared statements with it.
    delete s->update;
    s->update = u.release();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_update_buffer(DB_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs) {
  if (!s || (count > 0 && !defs)) return QO_INVALID_POINTER;
  UpdateState* u = s->update;
  // The row form's rows carry their id last.
  const size_t ids = u && u->by_row && u->row_id < 0 ? 1 : 0;
  if (!u || size_t(count) != u->columns.size() + ids) return QO_NOT_SET_UP;
  int16_t shape = -1;
  for (int16_t i = 0; i < count; ++i) {
    if (defs[i].type < DB_CT_SMALLINT || defs[i].type > DB_CT_NCLOB) {
      MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR,
                       "DB_stream_init_update_buffer::Invalid column data type (%d)\n", int(defs[i].type));
      return QO_INVALID_COLUMN_KIND;
    }
    if (defs[i].type == DB_CT_SHAPE) {
      // The state has room for one shape index and one layer, so a second shape column is refused.
      if (shape >= 0) return QO_MULTIPLE_SPATIAL_COLUMNS;
      shape = i;
      continue;
    }
    // An XML column's value is written as its document (stream/ifx_update_xml.h).
    if (!vyr::informix::plain_type(defs[i].type) && defs[i].type != DB_CT_XML && defs[i].type != DB_CT_RASTER)
      return QO_FUNCTION_NOT_SUPPORTED;
  }
  try {
    if (shape >= 0) {
      // A shape is written in its layer's reference, by the constructor of its kinds.
      std::vector<const VYRWCHAR*> names;
      // The pointers borrow the strings of u->columns, which must not change until the layer is
      // found.
      for (const std::u16string& c : u->columns) names.push_back(c.c_str());
      const QO_LAYER* layer = nullptr;
      if (int rc = vyr::informix::db_stream_table_layer(s, u->table, int16_t(names.size()), names.data(), &layer))
        return rc;
      if (!layer || !layer->coordref) return QO_FUNCTION_NOT_SUPPORTED;
      if (!(layer->privileges & QO_PRIV_UPDATE)) return QO_NO_PERMISSIONS;
      // The layer is copied into the state, where the shape's constructor text and the edit extent
      // read it at each later execute.
      u->layer = *layer;
    }
    if (int rc = vyr::informix::db_update_xml_set_up(s->common.instance, u->registration, u->columns, u->by_row,
                                                     &u->xml))
      return rc;
    // An XML type is accepted only for a column the XML set-up took on, because execute has no
    // other way to write it.
    for (int16_t i = 0; i < count; ++i)
      if (defs[i].type == DB_CT_XML && !(u->xml && vyr::informix::db_update_xml_column(*u->xml, size_t(i))))
        return QO_FUNCTION_NOT_SUPPORTED;
    u->defs.assign(defs, defs + count);
    u->writers.use = vyr::informix::kLoForUpdate;
    if (int rc = vyr::informix::db_long_writers_init(s, u->table, u->columns, u->defs, &u->writers)) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  u->shape_index = shape;
  u->buffers_set = true;
  // The SET list depends on which column is the shape, so both variants are prepared anew from the
  // new definitions.
  u->statement[0].reset();
  u->statement[1].reset();
  return 0;
}

int DB_stream_execute_update_table(DB_STREAM* s, const int16_t* indicators, void** values, int32_t log_descriptor) {
  if (!s || !s->common.instance || !indicators || !values) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  try {
    // The rows the condition selects go into the log file once they are updated
    // (stream/ifx_auto_log.h).
    std::vector<int64_t> logged;
    // The ids are read before the update, which may change the very columns its condition tests,
    // and are logged after it, so a failed update logs none.
    if (log_descriptor > 0)
      if (int rc = vyr::informix::db_stream_rows_to_update_ids(s, log_descriptor, &logged)) return rc;
    if (int rc = vyr::informix::execute(s, indicators, values)) return rc;
    return logged.empty() ? 0
                          : DB_log_add_id_list(s->common.instance, log_descriptor, logged.data(), int32_t(logged.size()));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

namespace vyr::informix {

namespace {

// A one-row update of `table` by its `key` column: the given row id, or (-1) each row's
// last value; `reg` null for a table without registration.
int init_row_update(DB_STREAM* s, const DB_REGINFO* reg, std::u16string table, std::u16string key, int64_t row_id,
                    int16_t count, VYRWCHAR** columns) {
  auto u = std::make_unique<UpdateState>();
  u->by_row = true;
  // Without a registration the key's type is known only from the caller's definitions, and
  // `archiving` is not switched on below.
  u->key_as_value = !reg;
  u->row_id = row_id;
  u->rowid_column = std::move(key);
  u->table = std::move(table);
  if (!db_plain_name(u->table, u".:") || !db_plain_name(u->rowid_column)) return QO_INVALID_NAME;
  // Row id -1: the last name is the slot of each row's id.
  const int16_t set = row_id == -1 ? int16_t(count - 1) : count;
  for (int16_t i = 0; i < set; ++i) {
    const std::u16string name = columns[i] ? vyr::core::wstr(columns[i]) : std::u16string();
    if (name.empty() || !db_plain_name(name)) return QO_INVALID_NAME;
    u->columns.push_back(name);
  }
  // With row id -1 and a count of 1 there is just the id's slot, which leaves no column to set.
  if (u->columns.empty()) return QO_INVALID_PARAM_VALUE;
  // The caller describes the id's slot by its name: the key column.
  if (row_id == -1 && columns[count - 1])
    vyr::core::wcopy(columns[count - 1], DB_REGINFO_NAME_LEN, u->rowid_column);
  if (reg) {
    u->registration = *reg;
    u->archiving = db_archives_in_place(*reg);
  }
  if (int rc = db_stream_take_edit_layer(s, reg, u->table, u->columns)) return rc;
  db_stream_edit_start(s);
  // Reached only after the names and the edit layer were accepted; a refused call keeps the
  // stream's earlier update.
  delete s->update;
  s->update = u.release();
  return 0;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_stream_init_set_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id, int16_t count, VYRWCHAR** columns,
                           int32_t*) {
  if (!s || !s->common.instance || !reg || count <= 0 || !columns) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  // Without a row id column there is nothing to find the row by.
  if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  if (reg->object_flags & vyr::informix::kRegVersioned & ~vyr::cli::db_base_edit_allowed(s, *reg))
    return QO_FUNCTION_NOT_SUPPORTED;
  try {
    std::u16string table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
    if (reg->database_name[0]) table = vyr::core::wstr(reg->database_name) + u":" + table;
    return vyr::informix::init_row_update(s, reg, std::move(table), vyr::core::wstr(reg->rowid_column), row_id, count,
                                          columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A table without registration, each row found by the key column its dml mode names
// (the key travels last); the user's right to update the table is read first.
int DB_stream_init_set_noreg_row(DB_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** columns) {
  if (!s || !s->common.instance || !table || count <= 0 || !columns) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (!s->noreg_dml_mode || !s->noreg_key_column[0]) return QO_NOT_SET_UP;
  if (!table[0]) return QO_INVALID_LAYER_NAME;
  try {
    int32_t mask = 0;
    const int rc = DB_table_get_permissions(s->common.instance, nullptr, table, &mask);
    // A refused permission query and a mask without the update right give the same code; other
    // failures of the query are answered as they are.
    if (rc == QO_NO_PERMISSIONS || (rc == 0 && !(mask & QO_PRIV_UPDATE))) return QO_NO_PERMISSIONS;
    if (rc != 0) return rc;
    // Row id -1 makes the last of the `count` names the key's slot, so each row's values must end
    // with its key.
    return vyr::informix::init_row_update(s, nullptr, vyr::core::wstr(table), vyr::core::wstr(s->noreg_key_column), -1,
                                          count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_update_row(DB_STREAM* s, const int16_t* indicators, void** values, int32_t, VYRWCHAR*,
                                 int32_t log_descriptor) {
  if (!s || !s->common.instance || !indicators || !values) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  // An update set up by condition is refused here, since it has no key column to take a row's id
  // from.
  if (!s->update || !s->update->by_row) return QO_NOT_SET_UP;
  try {
    // The row's id goes into the log file once it is updated (stream/ifx_auto_log.h).
    int64_t logged = 0;
    // The id is settled before the update runs and written after it succeeds. It stays 0 without a
    // log file, and 0 skips the write.
    if (log_descriptor > 0)
      if (int rc = vyr::informix::db_stream_updated_row_log_id(s, log_descriptor, values, &logged)) return rc;
    if (int rc = vyr::informix::execute(s, indicators, values)) return rc;
    return logged != 0 ? DB_log_add_id_list(s->common.instance, log_descriptor, &logged, 1) : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
