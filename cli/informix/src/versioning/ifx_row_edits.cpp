// Row-by-row edits of a multiversioned table on Informix: in which state of a lineage the
// visible version of a row lives, the deletes row that hides a version, and the removal
// of an adds row. Nothing here commits the primary connection. The lineage a row is
// looked up in is written from the caller's record's numbers. A table with raster or XML
// columns is not edited row by row here yet: what only a removed row used would stay
// behind.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_single_values.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "versioning/ifx_lineage_texts.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

U row_num(int64_t v) { return vyr::core::widen(std::to_string(v)); }

struct RowNames {
  U business, adds, deletes, rowid;
};

int row_names(DB_INSTANCE* inst, const DB_REGINFO& r, RowNames* n) {
  if (r.object_flags & (DB_REG_RASTER | DB_REG_XML)) return QO_OPERATION_NOT_AVAILABLE;
  n->rowid = vyr::core::wstr(r.rowid_column);
  const U owner = vyr::core::wstr(r.owner), table = vyr::core::wstr(r.table_name);
  if (!db_ddl_identifier_ok(n->rowid) || !db_ddl_identifier_ok(owner) || !db_ddl_identifier_ok(table))
    return QO_INVALID_NAME;
  n->business = owner + u"." + table;
  n->adds = db_make_delta_table_name(inst, u'a', r.registration_id, r.database_name, r.owner);
  n->deletes = db_make_delta_table_name(inst, u'd', r.registration_id, r.database_name, r.owner);
  return 0;
}

// The lineage of the record's state, written from its numbers.
int lineage_of(DB_INSTANCE* inst, const DB_LINEAGE_SUBQUERY& l, U* out) {
  LineageBounds b{vyr::cli::SqlPiece(l.lineage_name), vyr::cli::SqlPiece(l.high_id), vyr::cli::SqlPiece("")};
  VYRWCHAR* text = nullptr;
  if (int rc = db_lineage_text(inst, b, &text)) return rc;
  *out = vyr::core::wstr(text);
  std::free(text);
  return 0;
}

// One lookup: 0 with the first column (and a layer's row id in the second), or
// QO_NO_MORE_ROWS; a failure is the instance's extended error.
int read_row(DB_INSTANCE* inst, const U& sql, bool layer, int64_t* first, int64_t* second) {
  vyr::odbc::CliCursor cursor;
  int rc = db_cli_prepare_stmt(inst, &cursor, sql);
  if (rc == 0) rc = cursor.executeQuery();
  if (rc == QO_NO_MORE_ROWS) return rc;
  int ind = 0;
  int64_t a = 0, b = -1;
  if (rc == 0) rc = cursor.getInt64(1, &ind, &a);
  if (rc == 0 && layer) {
    rc = cursor.getInt64(2, &ind, &b);
    if (ind) b = -1;
  }
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, cursor.lastError());
    return rc == QO_DB_CONNECTION_LOST || rc == QO_TABLE_NOEXIST ? rc : QO_DB_IO_ERROR;
  }
  *first = a;
  *second = b;
  return 0;
}

}  // namespace

}  // namespace vyr::informix

namespace ifx = vyr::informix;

extern "C" {

// 0 for a base row the lineage does not delete, else the lineage's state whose adds row
// it sees; -22 when the lineage sees no version of the row.
int DB_registered_table_get_row_state(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO* reg, int64_t,
                                      const VYRWCHAR*, const DB_LINEAGE_SUBQUERY* l1, const DB_LINEAGE_SUBQUERY*,
                                      int64_t row_id, int64_t* state, int64_t* row_value, int32_t** xml_ids,
                                      int32_t* raster_id) {
  if (!inst || !reg || !l1 || !state) return QO_INVALID_POINTER;
  if (xml_ids) *xml_ids = nullptr;
  if (raster_id) *raster_id = 0;
  try {
    ifx::RowNames n;
    if (int rc = ifx::row_names(inst, *reg, &n)) return rc;
    const bool layer = (reg->object_flags & DB_REG_LAYER) != 0;
    if (layer) {
      QO_LAYER* info = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, stream, n.business.c_str(), nullptr, inst->current_user,
                                                   &info))
        return rc;
    }
    ifx::U lineage;
    if (int rc = ifx::lineage_of(inst, *l1, &lineage)) return rc;
    const ifx::U id = ifx::row_num(row_id), r = n.rowid;
    const ifx::U hidden = u" AND NOT EXISTS (SELECT VYR_DELETES_ROW_ID, VYR_STATE_ID FROM " + n.deletes +
                          u" d WHERE DELETED_AT IN (" + lineage + u") AND ";
    const ifx::U base = u"SELECT 0" + (layer ? u",b." + r : ifx::U()) + u" FROM " + n.business + u" b WHERE b." + r +
                        u" = " + id + hidden + u"b." + r + u" = d.VYR_DELETES_ROW_ID)";
    int64_t found = 0, value = -1;
    int rc = ifx::read_row(inst, base, layer, &found, &value);
    if (rc == 0) {
      *state = 0;
    } else if (rc == QO_NO_MORE_ROWS) {
      const ifx::U adds = u"SELECT b.VYR_STATE_ID" + (layer ? u",b." + r : ifx::U()) + u" FROM " + n.adds +
                          u" b WHERE b." + r + u" = " + id + u" AND b.VYR_STATE_ID IN (" + lineage + u")" + hidden +
                          u"b.VYR_STATE_ID = d.VYR_STATE_ID AND b." + r + u" = d.VYR_DELETES_ROW_ID)";
      rc = ifx::read_row(inst, adds, layer, &found, &value);
      if (rc == QO_NO_MORE_ROWS) return QO_ROW_NOEXIST;
      if (rc == 0) *state = found;
    }
    if (rc == 0 && layer && row_value) *row_value = value;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_insert_delete_row(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t row_id,
                                          int64_t creating_state, int64_t deleting_state) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    ifx::RowNames n;
    if (int rc = ifx::row_names(inst, *reg, &n)) return rc;
    return ifx::db_execute_ddlsql(inst,
                                  u"INSERT INTO " + n.deletes + u" (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (" +
                                      ifx::row_num(creating_state) + u"," + ifx::row_num(row_id) + u"," +
                                      ifx::row_num(deleting_state) + u")",
                                  true, ifx::kKeepOpen);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The adds row the state wrote; a row already gone is none.
int DB_registered_table_delete_adds_row(DB_STREAM* stream, const DB_REGINFO* reg, int32_t, int64_t row_id,
                                        int64_t state, int32_t, const int32_t*, int32_t) {
  if (!stream || !stream->common.instance || !reg) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  try {
    ifx::RowNames n;
    if (int rc = ifx::row_names(inst, *reg, &n)) return rc;
    const int rc = ifx::db_execute_ddlsql(inst,
                                          u"DELETE FROM " + n.adds + u" WHERE " + n.rowid + u" = " +
                                              ifx::row_num(row_id) + u" AND VYR_STATE_ID = " + ifx::row_num(state),
                                          true, ifx::kKeepOpen);
    return rc == ifx::kNoRowTouched ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
