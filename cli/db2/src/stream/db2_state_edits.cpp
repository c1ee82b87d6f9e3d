// DB2's side of the edits in a version's state (vyr/cli/versioning/state_deletes.h): the
// adds table A<n> and deletes table D<n> beside the registration, the versioned read the
// DB2 generator writes (its lineage markers bound as name and state by turns), the
// condition's qualifiers rewritten to the read's name, and the state's own rows removed
// from the adds table 150 at a time by a row-value list; ids go in reads of at most 150.
// The delete exports over the
// shared delete; the delete a stream set up is in db2_delete_stream.cpp.
#include "stream/db2_state_edits.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_param_groups.h"
#include "stream/db2_adds_delete.h"
#include "stream/db2_edit_values.h"
#include "stream/db2_lineage_texts.h"
#include "stream/db2_stream_xml.h"
#include "stream/db2_version_sql.h"
#include "stream/db2_stream_rasters.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_extent.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/cli/stream/sql_statement.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

constexpr int32_t kPairsPerAddsDelete = 150;
constexpr int32_t kIdsPerRead = 150;

U state_table_name(DB_INSTANCE*, const DB_REGINFO& r) {
  return vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
}

// "a<id>" and "d<id>": the registration's adds and deletes tables.
U state_beside(DB_INSTANCE* inst, const DB_REGINFO& r, const U& name) {
  const bool adds = !name.empty() && (name[0] == u'a' || name[0] == u'A');
  return adds ? db_make_adds_table_name(inst, r.registration_id, vyr::core::wstr(r.database_name),
                                        vyr::core::wstr(r.owner))
              : db_make_deletes_table_name(inst, r.registration_id, vyr::core::wstr(r.database_name),
                                           vyr::core::wstr(r.owner));
}

int state_run(DB_INSTANCE* inst, const char16_t* sql) {
  vyr::odbc::CliCursor c;
  int rc = c.prepare(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The versioned read's FROM text; its markers are the source lineage's (name, state)
// pairs. A log file's data id as a marker is not bound by the shared read.
int state_read_from(DB_INSTANCE* inst, DB_STREAM* s, const DB_STATE_SELECT* ss, const VYRWCHAR* table,
                    VYRWCHAR** from, int64_t* uses) {
  *from = nullptr;
  *uses = 0;
  if (!ss || ss->table_count < 1 || !ss->tables) return QO_INVALID_POINTER;
  Db2SqlText text;
  int rc = db_state_select_generate_sql(inst, s, *ss, nullptr, table, nullptr, 0, &text.s);
  if (rc != 0) return rc;
  if (const Db2ParamGroupEntry* e = db_param_list_find(inst->param_groups, ss->tables[0].registration_id))
    for (int32_t kind : e->kinds) {
      if (kind != kGroupLineage1) return QO_FUNCTION_NOT_SUPPORTED;
      *uses += 2;
    }
  return text.take(from);
}

bool requalify_name_char(char16_t c) {
  return c == u'_' || c == u'$' || c == u'#' || c == u'@' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
         (c >= u'A' && c <= u'Z') || c > 0x7f;
}

// Replaces each form (followed by a dot, not preceded by a name's character or a dot)
// by `by`; literals and delimited names are copied as they are.
U requalify(std::u16string_view where, const std::vector<U>& forms, std::u16string_view by) {
  U out;
  char16_t quote = 0;
  for (size_t i = 0; i < where.size();) {
    const char16_t c = where[i];
    if (quote || c == u'\'' || c == u'"') {
      quote = quote ? (c == quote ? 0 : quote) : c;
      out += c;
      ++i;
      continue;
    }
    bool replaced = false;
    if (i == 0 || (!requalify_name_char(where[i - 1]) && where[i - 1] != u'.')) {
      for (const U& f : forms) {
        if (where.size() - i < f.size() + 1 || where[i + f.size()] != u'.') continue;
        if (!vyr::core::wequal_nocase(where.substr(i, f.size()), f)) continue;
        out += by;
        i += f.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += c;
      ++i;
    }
  }
  return out;
}

int state_rewrite_where(DB_INSTANCE*, const DB_REGINFO& r, std::u16string_view where, std::u16string_view name,
                        U* out) {
  return db_where_rewrite_qualifiers(r, where, name, out);
}

}  // namespace

int db_where_rewrite_qualifiers(const DB_REGINFO& r, std::u16string_view where, std::u16string_view name, U* out) {
  const U owner = vyr::core::wstr(r.owner), table = vyr::core::wstr(r.table_name);
  std::vector<U> forms;
  if (r.database_name[0]) forms.push_back(vyr::core::wstr(r.database_name) + u"." + owner + u"." + table);
  forms.push_back(owner + u"." + table);
  forms.push_back(table);
  const size_t dot = name.rfind(u'.');
  const std::u16string_view last = dot == std::u16string_view::npos ? name : name.substr(dot + 1);
  *out = requalify(where, forms, last);
  if (dot != std::u16string_view::npos) *out = requalify(*out, {U(last)}, name);
  return 0;
}

int db_state_edit_params_fit(const DB_STREAM* s, std::u16string_view condition) {
  const int32_t markers = condition.empty() ? 0 : int32_t(vyr::common::db_sql_count_markers(U(condition)));
  return markers == (s->parameter_count > 0 ? s->parameter_count : 0) ? 0 : QO_INVALID_PARAM_VALUE;
}

const vyr::cli::StateEditPolicy& db_state_edit_policy() {
  static const vyr::cli::StateEditPolicy policy = [] {
    vyr::cli::StateEditPolicy p{};
    // DB2 keeps a layer's shapes in its business table; rasters and documents go through
    // their own calls, DB2's own XML columns are refused before the shared edit runs.
    vyr::cli::state_edit_policy_plain_rows(&p);
    db_state_edit_raster_calls(&p);  // rasters by id: those only removed rows held go after them
    db_stream_xml_state_policy(&p);
    p.table_name = state_table_name;
    p.beside = state_beside;
    p.registered_name = state_table_name;
    p.column_name = [](const VYRWCHAR* name) { return db_delimited_identifier(vyr::core::wstr(name)); };
    // Autocommit is off: work is always open, and outside the client's transaction a
    // unit commits its own.
    p.in_transaction = [](DB_INSTANCE* inst) { return db_trans_in_user_trans(inst) != 0; };
    p.trans_start = [](DB_INSTANCE*) { return 0; };
    p.trans_commit = db_commit_ddlsql;
    p.trans_rollback = [](DB_INSTANCE* inst) { (void)db_rollback_ddlsql(inst); };
    p.run = state_run;
    p.savepoint = u"SAVEPOINT VYR_STATE_ROW ON ROLLBACK RETAIN CURSORS";
    p.savepoint_rollback = u"ROLLBACK TO SAVEPOINT VYR_STATE_ROW";
    p.pending_delete_sql = db_state_adds_delete;
    p.rewrite_where = state_rewrite_where;
    p.versioned_from = state_read_from;
    // The stream's own parameters are the client's condition's markers, bound after the
    // lineage's and the engine's own.
    p.stream_param_pairs = [](DB_STREAM* s, std::vector<int32_t>* pairs) { vyr::cli::db_stream_param_pairs(s, pairs); };
    p.bind_stream_params = [](DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t first) {
      return s->parameter_count > 0 ? vyr::cli::db_stream_set_parameter_values(s, c, first) : 0;
    };
    p.pairs_per_delete = kPairsPerAddsDelete;
    return p;
  }();
  return policy;
}

namespace {

int delete_state_where(DB_STREAM* s, const DB_REGINFO* r, const VYRWCHAR* where, const DB_STATE_SELECT* ss) {
  if (!r || !ss) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (int rc = db_state_delete_refused(*r)) return rc;
  U condition;
  if (int rc = vyr::common::db_sql_edit_where(where, &condition)) return rc;
  if (int rc = db_state_edit_params_fit(s, condition)) return rc;
  return vyr::cli::state_delete(db_state_edit_policy(), s, *r, condition.empty() ? U() : u"(" + condition + u")", ss,
                                nullptr);
}

int delete_state_by_ids(DB_STREAM* s, const DB_REGINFO* r, const int64_t* ids, int32_t count,
                        const DB_STATE_SELECT* ss) {
  if (!r || !ss || (count > 0 && !ids)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (count <= 0) return 0;
  if (int rc = db_state_delete_refused(*r)) return rc;
  if (int rc = db_state_edit_params_fit(s, U())) return rc;
  // Many ids go in reads of 150 rather than through a temporary log file: the read's
  // join of a log file binds the log file's data id, which the shared read does not.
  bool deleted = false;
  for (int32_t at = 0; at < count; at += kIdsPerRead) {
    const int rc = vyr::cli::state_delete_by_ids(db_state_edit_policy(), s, *r, ids + at,
                                                 std::min(kIdsPerRead, count - at), ss);
    if (rc == 0) deleted = true;
    else if (rc != QO_NO_ROWS_DELETED) return rc;
  }
  return deleted ? 0 : QO_NO_ROWS_DELETED;
}

}  // namespace

void db_stream_take_layer(DB_STREAM* s, QO_LAYER* layer, const std::u16string& database, const std::u16string& owner,
                          const std::u16string& table) {
  s->common.layer = layer;
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars,
                   layer ? vyr::core::wstr(layer->spatial_column) : std::u16string());
  if (layer) vyr::cli::db_stream_empty_edit_xy(s);
  vyr::core::wcopy(s->table_database, vyr::cli::kStreamNameChars, database);
  vyr::core::wcopy(s->table_owner, vyr::cli::kStreamNameChars, owner);
  vyr::core::wcopy(s->table_name, vyr::cli::kStreamTableChars, table);
}

}  // namespace vyr::db2

extern "C" {

int DB_stream_delete_state_where(DB_STREAM* stream, const DB_REGINFO* registration, const VYRWCHAR* where,
                                 const DB_STATE_SELECT* state) {
  return vyr::db2::db_edit_guarded(
      stream, [&] { return vyr::db2::delete_state_where(stream, registration, where, state); });
}

int DB_stream_delete_state_by_ids(DB_STREAM* stream, const DB_REGINFO* registration, const int64_t* row_ids,
                                  int32_t count, const DB_STATE_SELECT* state) {
  return vyr::db2::db_edit_guarded(
      stream, [&] { return vyr::db2::delete_state_by_ids(stream, registration, row_ids, count, state); });
}

}  // extern "C"
