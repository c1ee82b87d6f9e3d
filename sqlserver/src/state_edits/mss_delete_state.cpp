// SQL Server's side of the deletes in a version's state (vyr/cli/versioning/state_deletes.h):
// its names of the tables beside a registration, the condition's table names rewritten
// under T-SQL's quoting, the savepoint texts, the delete of pending adds rows, and the
// three exports over the shared delete.
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "connection/mss_stream.h"
#include "editing/mss_edit.h"
#include "stream/mss_stream_sql.h"
#include "state_edits/mss_state_edit.h"
#include "stream/mss_where_attributes.h"
#include "layers/mss_layer_maintenance.h"
#include "raster/mss_raster_column.h"
#include "raster/mss_raster_store.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

std::u16string num(int64_t v) { return vyr::common::db_decimal(v); }

}  // namespace

// The parts are joined as the registration holds them, with no quoting added here. A registration
// of gis.roads without a database, read while connected to city, gives city.gis.roads.
std::u16string db_state_table_name(DB_INSTANCE* inst, const DB_REGINFO& r) {
  std::u16string db = vyr::core::wstr(r.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  return db + u"." + vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
}

namespace {

// Tells whether a character can belong to an unquoted name, so that a table name is matched only
// where a name starts. Everything beyond ASCII counts as part of a name, which keeps a match from
// starting after an accented letter.
bool ident_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'#' || c == u'@' || c == u'$' || c > 0x7f;
}

}  // namespace

// Copies the condition from left to right and swaps a qualifier only where a name begins. With
// table roads and name A, "roads.id = 5 AND xroads.n = 1" becomes "A.id = 5 AND xroads.n = 1": the
// second "roads." follows an x and is left alone.
int db_where_replace_table_name(DB_INSTANCE*, const DB_REGINFO& r, std::u16string_view where,
                                std::u16string_view name, std::u16string* out) {
  const std::u16string db = vyr::core::wstr(r.database_name), owner = vyr::core::wstr(r.owner),
                       table = vyr::core::wstr(r.table_name);
  // The longest qualifier must come first. With owner and table both called roads, trying "roads."
  // first would turn "roads.roads.id" into "A.roads.id" instead of "A.id".
  std::vector<std::u16string> patterns;
  // Without a database name this pattern would start with a dot, so it is left out.
  if (!db.empty()) patterns.push_back(db + u"." + owner + u"." + table + u".");
  patterns.push_back(owner + u"." + table + u".");
  patterns.push_back(table + u".");
  out->clear();
  size_t i = 0;
  while (i < where.size()) {
    const char16_t c = where[i];
    if (c == u'\'' || c == u'"' || c == u'[') {
      // A literal or a quoted name goes as it is.
      const size_t stop = db_where_quoted_end(where, i);
      out->append(where.substr(i, stop - i));
      i = stop;
      continue;
    }
    // The preceding character is taken from the source, not from the output. A dot before the name
    // means it is a later part of a longer name, so "other.roads.id" keeps its qualifier.
    if (i == 0 || (!ident_char(where[i - 1]) && where[i - 1] != u'.')) {
      bool replaced = false;
      for (const std::u16string& p : patterns) {
        if (i + p.size() > where.size()) continue;
        // Each pattern ends in a dot, so "roads2.id" does not match the table roads.
        if (!vyr::core::wequal_nocase(std::u16string(where.substr(i, p.size())), p)) continue;
        out->append(name);
        out->push_back(u'.');
        i += p.size();
        replaced = true;
        break;
      }
      if (replaced) continue;
    }
    out->push_back(c);
    ++i;
  }
  return 0;
}

namespace {

// SAVE TRANSACTION fails outside a transaction, hence the test of @@TRANCOUNT. Both texts must use
// the same savepoint name; rolling back to it undoes only the work since the savepoint and leaves
// the transaction open.
constexpr const char16_t* kSavepoint = u"IF @@TRANCOUNT > 0 SAVE TRANSACTION vyr_state_row";
constexpr const char16_t* kSavepointRollback = u"IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION vyr_state_row";

// Builds two statements from the pending pairs of row id and state id. With R as OBJECTID, the
// pair (7, 30) gives "(OBJECTID = 7 AND VYR_STATE_ID = 30)" for the adds table, and the same
// numbers select VYR_DELETES_ROW_ID and DELETED_AT in the deletes table. The list must hold at
// least one pair, since an empty one would leave the WHERE without a condition.
void pending_delete_sql(const vyr::cli::StateDeleteContext& x, const std::u16string& R, std::u16string* sql,
                        std::u16string* unpin) {
  *sql = u"DELETE FROM " + x.adds + u" WHERE ";
  for (size_t i = 0; i < x.pending.size(); ++i) {
    if (i) *sql += u" OR ";
    *sql += u"(" + R + u" = " + num(x.pending[i].first) + u" AND VYR_STATE_ID = " + num(x.pending[i].second) + u")";
  }
  // A copy another version's save kept in the state and deleted in place is the state's
  // own delete: its mark goes too.
  *unpin = u"DELETE FROM " + x.deletes + u" WHERE VYR_STATE_ID = " + num(kPinnedRowMark) + u" AND (";
  // AND binds tighter than OR, so the pairs stand in parentheses of their own; otherwise the mark
  // would be tested for the first pair only and the others would delete unmarked rows.
  for (size_t i = 0; i < x.pending.size(); ++i) {
    if (i) *unpin += u" OR ";
    *unpin += u"(VYR_DELETES_ROW_ID = " + num(x.pending[i].first) + u" AND DELETED_AT = " +
              num(x.pending[i].second) + u")";
  }
  *unpin += u")";
}

// Has work only for a layer with native storage and CAD data whose mask lacks
// DB_HAS_GEOM_COL_MASK. No layer, or one of another sort, answers 0 without a call.
int remove_orphan_cad(DB_STREAM* s, const vyr::cli::StateDeleteContext& x, const DB_REGINFO& r) {
  const QO_LAYER* l = x.layer;
  if (!l || !(l->eflags & kLayerNativeStorage) || !(l->eflags & kLayerCad) || (l->layer_mask & DB_HAS_GEOM_COL_MASK))
    return 0;
  return db_layer_delete_orphan_cad_rows(s->common.instance, s, &r, l, nullptr);
}

}  // namespace

// The table is built on the first call and shared by all later ones, so its entries must keep no
// state of a single edit. They are matched by position: a new or moved member of StateEditPolicy
// needs the same change here. The lambdas capture nothing and mostly fix arguments that the shared
// code does not know.
const vyr::cli::StateEditPolicy& db_state_edit_policy() {
  static const vyr::cli::StateEditPolicy policy = {
      db_state_table_name,
      [](DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& name) { return db_edit_beside(inst, r, name); },
      [](DB_INSTANCE* inst, const QO_LAYER& l, const std::u16string& name) { return db_edit_beside_layer(inst, l, name); },
      [](DB_INSTANCE* inst, const DB_REGINFO& r) { return db_edit_registered_name(inst, r); },
      [](const VYRWCHAR* name) { return db_edit_column_name(name); },
      [](const QO_LAYER& l) { return !(l.eflags & kLayerNativeStorage); },
      [](const QO_LAYER& l) { return (l.layer_mask & kLayerMaskWideFeatureIds) != 0; },
      [](const QO_RASTERCOLUMN& raster) { return db_raster_storage_kind(raster) != kRasterKindStRaster; },
      [](DB_INSTANCE* inst, const std::u16string& registered, const std::u16string& adds, const VYRWCHAR* rowid,
         const VYRWCHAR* column, int32_t id, bool prepare, vyr::odbc::CliCursor* statement, bool* used) {
        return db_is_raster_multiply_used(inst, registered, adds, rowid, column, id, prepare, statement, used,
                                          kCursorPrimaryDefault);
      },
      [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& raster, int32_t id) { return db_raster_delete(inst, raster, id, 0); },
      [](DB_INSTANCE* inst) { return inst->trans_active != 0; },
      db_trans_start,
      db_trans_commit_or_restart,
      [](DB_INSTANCE* inst) { db_trans_rollback_work(inst); },
      [](DB_INSTANCE* inst, const char16_t* sql) { return db_execute_immediate(inst, sql, true, 0); },
      kSavepoint,
      kSavepointRollback,
      pending_delete_sql,
      db_where_replace_table_name,
      [](const std::u16string& where, const VYRWCHAR* column) { return db_where_map_geometry_attributes(where, column); },
      [](DB_INSTANCE* inst, DB_STREAM* s, const DB_STATE_SELECT* ss, const VYRWCHAR* table, VYRWCHAR** from,
         int64_t* uses) { return db_state_select_generate_sql(inst, s, ss, table, 0, 0, false, nullptr, from, uses); },
      [](DB_STREAM* s, std::vector<int32_t>* pairs) { db_edit_stream_param_pairs(s, pairs); },
      [](DB_STREAM* s, vyr::odbc::CliCursor* cursor, int16_t first) {
        // A stream without parameters has nothing to bind, which counts as success.
        return s->parameter_count > 0 ? db_stream_set_parameter_values(s, cursor, first) : 0;
      },
      db_xml_delete_context_init,
      db_xml_collect_unused_doc_ids,
      db_xml_delete_collected_docs,
      remove_orphan_cad,
  };
  return policy;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The condition goes through db_edit_condition before the shared delete sees it; a null or empty
// one is passed on as empty text.
int DB_stream_delete_state_where(DB_STREAM* s, const DB_REGINFO* r, const VYRWCHAR* where, const DB_STATE_SELECT* ss) {
  if (!s || !s->common.instance || !r || !ss) return QO_INVALID_POINTER;
  // The error record lies in the stream, so it can be cleared only after the pointer checks.
  vyr_xerr_clear(&s->common.xerr);
  std::u16string condition;
  if (where && where[0]) {
    if (int rc = db_edit_condition(where, &condition)) return rc;
  }
  try {
    return vyr::cli::state_delete(db_state_edit_policy(), s, *r, condition, ss, nullptr);
  } catch (const std::bad_alloc&) {
    // Callers reach this through a C interface, so running out of memory is turned into a code
    // here instead of leaving as an exception.
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_delete_state_by_ids(DB_STREAM* s, const DB_REGINFO* r, const int64_t* ids, int32_t count,
                                  const DB_STATE_SELECT* ss) {
  if (!s || !s->common.instance || !r || !ss || (count > 0 && !ids)) return QO_INVALID_POINTER;
  // Null ids are accepted when the count is 0 and give QO_NO_ROWS_DELETED, while null ids with a
  // count of 3 have already given QO_INVALID_POINTER.
  if (count <= 0) return QO_NO_ROWS_DELETED;
  vyr_xerr_clear(&s->common.xerr);
  try {
    return vyr::cli::state_delete_by_ids(db_state_edit_policy(), s, *r, ids, count, ss);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Runs a delete that was set up on the stream beforehand: the target and the condition come from
// the stream's edit state, and only the state selection is given anew with each call.
int DB_stream_execute_delete_state(DB_STREAM* s, const DB_REGINFO* r, const DB_STATE_SELECT* ss) {
  if (!s || !s->common.instance || !r || !ss) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  MssEditState* e = s->edit;
  // An empty target means that no set-up took place, so nothing is run.
  if (!e || e->target.empty()) return QO_NOT_SET_UP;
  try {
    // The context is made at the first execution and stays with the edit state, so later
    // executions on the stream go on with the same one.
    if (!e->delete_state) e->delete_state = std::make_shared<MssDeleteStateContext>();
    return vyr::cli::state_delete_execute(db_state_edit_policy(), s, *e->delete_state, *r, e->delete_where, ss);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
