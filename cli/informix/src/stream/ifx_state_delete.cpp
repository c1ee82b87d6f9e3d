// Deletes in a version's state on Informix: the CLI family's versioned delete
// (vyr/cli/versioning/state_deletes.h) with Informix's names and texts. A row the state
// added leaves the adds table, 150 at a time, by an IN list when they share their state
// and by an OR of pairs otherwise; a row of an ancestor state gets a deletes-table row.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "stream/ifx_delete.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/cli/stream/sql_statement.h"
#include "vyr/cli/versioning/state_deletes.h"
#include "vyr/cli/xml/xml_doc_cleanup.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/ifx_xml_documents.h"
#include "xml/ifx_xml_tables.h"

namespace vyr::informix {

namespace {

using U = std::u16string;

constexpr int32_t kRegXmlColumns = 0x2000;

U state_number(int64_t v) { return vyr::core::widen(std::to_string(v)); }

// Serves both as the table's name in statements and as its registered name: db:joe.roads, or
// joe.roads when the registration has no database.
U state_table_name(DB_INSTANCE*, const DB_REGINFO& r) {
  U name = vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
  return r.database_name[0] ? vyr::core::wstr(r.database_name) + u":" + name : name;
}

// "a<id>" and "d<id>": the registration's adds and deletes tables.
U state_beside(DB_INSTANCE* inst, const DB_REGINFO& r, const U& name) {
  return db_make_delta_table_name(inst, name.empty() ? u'a' : name[0], r.registration_id, r.database_name, r.owner);
}

// The rows of the edited state out of the adds table: one state's by an IN list, mixed
// states' by an OR of pairs.
void state_adds_delete(const vyr::cli::StateDeleteContext& x, const U& rowid, U* sql, U* unpin) {
  unpin->clear();  // Informix keeps no pinned copies in the deletes table
  bool one_state = true;
  // The list must hold at least one row: with an empty one, one_state stays true and front() below
  // has nothing to return.
  for (const auto& [id, state] : x.pending) one_state = one_state && state == x.pending.front().second;
  if (one_state) {
    *sql = u"DELETE FROM " + x.adds + u" WHERE VYR_STATE_ID = " + state_number(x.pending.front().second) + u" AND " +
           rowid + u" IN ( ";
    // Rows 7 and 9, both added in state 3, give VYR_STATE_ID = 3 and an IN list of 7, 9. The ids
    // are written as digits, so the text has no markers to bind.
    for (size_t i = 0; i < x.pending.size(); ++i) *sql += (i ? u", " : u"") + (u" " + state_number(x.pending[i].first) + u" ");
  } else {
    *sql = u"DELETE FROM " + x.adds + u" WHERE ( ";
    // Mixed states must be matched as pairs: (7, 3) and (9, 4) must not also remove row 7 of state
    // 4, which separate lists of ids and states would do.
    for (size_t i = 0; i < x.pending.size(); ++i)
      *sql += (i ? u"OR " : u"") + (u" ( " + rowid + u" = " + state_number(x.pending[i].first) +
                                    u" AND VYR_STATE_ID = " + state_number(x.pending[i].second) + u" ) ");
  }
  *sql += u") ";
}

int state_run(DB_INSTANCE* inst, const char16_t* sql) {
  vyr::odbc::CliCursor c;
  SQLRETURN r = c.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = c.prepareStatementText(sql);
  if (SQL_SUCCEEDED(r)) r = c.executeBound();
  // SQL_NO_DATA is ODBC's answer for a delete that matched no row, so it counts as success. A
  // failure of any of the three steps skips the rest and ends here as QO_DB_IO_ERROR.
  return SQL_SUCCEEDED(r) || r == SQL_NO_DATA ? 0 : QO_DB_IO_ERROR;
}

int state_read_from(DB_INSTANCE* inst, DB_STREAM* s, const DB_STATE_SELECT* ss, const VYRWCHAR* table,
                    VYRWCHAR** from, int64_t* uses) {
  *from = nullptr;
  *uses = 0;
  // The function pointer belongs to the instance and may be unset; the outputs are already cleared
  // by then, so a refusal leaves no stale text behind.
  if (!inst->state_read_from) return QO_FUNCTION_NOT_SUPPORTED;
  return inst->state_read_from(inst, s, ss, table, from, uses);
}

// The documents of the rows removed from the adds table that no other row refers to
// (DEFAULT's row, another state's) go once those rows are gone; their index rows go with
// them (the index table's key cascades).
const vyr::cli::XmlDocCleanupCalls& state_xml_calls() {
  // Built on the first call and shared by all instances, which works because the two lambdas
  // capture nothing and get everything as arguments.
  static const vyr::cli::XmlDocCleanupCalls calls{
      [](DB_INSTANCE* inst, DB_STREAM* s, const U& business, const U& adds, const U&, const U& column, int32_t id,
         bool prepare, vyr::odbc::CliCursor& statement, bool* used) {
        if (!db_plain_name(column)) return int(QO_INVALID_NAME);
        return db_xml_multiply_used(inst, s, business, adds, column, id, prepare, statement, used);
      },
      [](DB_INSTANCE* inst, const U& doc_table, int32_t placeholders, const std::vector<int32_t>& ids,
         vyr::odbc::CliCursor& statement, bool* prepared) {
        return vyr::cli::xml_delete_docs_by_ids(db_xml_orphan_policy(), inst, doc_table, placeholders, ids, statement,
                                                prepared);
      }};
  return calls;
}

// A native XML column keeps its documents in the rows: its state's deletes are not built.
int state_xml_init(DB_INSTANCE* inst, const DB_REGINFO& r, vyr::cli::XmlDeleteContext* x) {
  // Without this bit x is left as it came, and the policy's collect and delete steps do nothing
  // while its column list is empty. The native test comes second, so it refuses only registrations
  // that have this bit too.
  if (!(r.object_flags & kRegXmlColumns)) return 0;
  if (r.object_flags & DB_REG_NATIVE_XML) return QO_FUNCTION_NOT_SUPPORTED;
  return vyr::cli::xml_delete_context_load(db_xml_orphan_policy(), inst, r, vyr::core::wstr(r.rowid_column), x);
}

}  // namespace

// The set of Informix answers that the shared versioned delete works through; the three entry
// points at the end of the file all pass it. It is built once and holds no data of a single call,
// as what its functions need comes in as arguments.
const vyr::cli::StateEditPolicy& db_state_edit_policy() {
  static const vyr::cli::StateEditPolicy policy = [] {
    vyr::cli::StateEditPolicy p{};
    p.table_name = state_table_name;
    p.beside = state_beside;
    // Informix keeps a layer's shapes in its business table: no feature or index tables.
    p.beside_layer = [](DB_INSTANCE*, const QO_LAYER&, const U&) { return U(); };
    p.registered_name = state_table_name;
    p.column_name = [](const VYRWCHAR* name) { return vyr::core::wstr(name); };
    p.binary_layer = [](const QO_LAYER&) { return false; };
    p.wide_feature_ids = [](const QO_LAYER&) { return false; };
    p.rasters_by_id = [](const QO_RASTERCOLUMN&) { return false; };
    p.raster_multiply_used = [](DB_INSTANCE*, const U&, const U&, const VYRWCHAR*, const VYRWCHAR*, int32_t, bool,
                                vyr::odbc::CliCursor*, bool*) -> int { return QO_FUNCTION_NOT_SUPPORTED; };
    p.raster_delete = [](DB_INSTANCE*, const QO_RASTERCOLUMN&, int32_t) -> int { return QO_FUNCTION_NOT_SUPPORTED; };
    p.in_transaction = [](DB_INSTANCE* inst) { return inst->user_trans_active != 0; };
    p.trans_start = DB_trans_updt_start;
    p.trans_commit = DB_trans_updt_commit;
    p.trans_rollback = [](DB_INSTANCE* inst) { (void)DB_trans_updt_rollback(inst); };
    p.run = state_run;
    p.savepoint = u"SAVEPOINT vyr_state_row";
    // Must name the savepoint set above. Going back to it undoes the work since it was set and
    // leaves the transaction open.
    p.savepoint_rollback = u"ROLLBACK TO SAVEPOINT vyr_state_row";
    p.pending_delete_sql = state_adds_delete;
    p.rewrite_where = db_where_requalify;
    p.map_attributes = [](const U& where, const VYRWCHAR*) { return where; };
    p.versioned_from = state_read_from;
    p.stream_param_pairs = [](DB_STREAM* s, std::vector<int32_t>* pairs) { vyr::cli::db_stream_param_pairs(s, pairs); };
    p.bind_stream_params = [](DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t first) {
      return s->parameter_count > 0 ? vyr::cli::db_stream_set_parameter_values(s, c, first) : 0;
    };
    p.xml_init = state_xml_init;
    p.xml_collect = [](DB_INSTANCE* inst, DB_STREAM* s, vyr::cli::XmlDeleteContext* x) {
      return x->columns.empty() ? 0 : vyr::cli::xml_collect_unused_doc_ids(inst, s, state_xml_calls(), x);
    };
    p.xml_delete_collected = [](DB_INSTANCE* inst, vyr::cli::XmlDeleteContext* x) {
      return x->columns.empty() ? 0 : vyr::cli::xml_delete_collected_docs(inst, state_xml_calls(), x);
    };
    p.after_delete = nullptr;
    p.pairs_per_delete = 150;
    return p;
  }();
  return policy;
}

static bool requalify_dot_follows(std::u16string_view text, size_t end) { return end < text.size() && text[end] == u'.'; }

static bool requalify_name_char(char16_t c) {
  return c == u'_' || c == u'$' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Puts the alias in place of the table's name where the name qualifies a column, in one pass from
// left to right: with alias b, db:joe.roads.id = 1 becomes b.id = 1. Case is ignored. Quoted text
// is copied as it is, and an empty condition gives an empty result.
int db_where_requalify(DB_INSTANCE*, const DB_REGINFO& r, std::u16string_view where, std::u16string_view alias,
                    U* out) {
  const U owner = vyr::core::wstr(r.owner), table = vyr::core::wstr(r.table_name);
  // Longest form first: when owner and table are both called roads, roads.roads.id has to become
  // b.id, and trying the bare table first would give b.roads.id.
  std::vector<U> forms;
  if (r.database_name[0]) forms.push_back(vyr::core::wstr(r.database_name) + u":" + owner + u"." + table);
  forms.push_back(owner + u"." + table);
  forms.push_back(table);
  // Cleared before where is read, so where must not be a view of *out.
  out->clear();
  char16_t quote = 0;
  for (size_t i = 0; i < where.size();) {
    const char16_t c = where[i];
    if (quote) {
      // A doubled quote inside a literal closes it and the next character opens it again, so
      // 'it''s roads.id' is still skipped whole.
      if (c == quote) quote = 0;
      *out += c;
      ++i;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      *out += c;
      ++i;
      continue;
    }
    bool replaced = false;
    // A match may not start in the middle of another name: in xroads.id the x keeps roads from
    // matching.
    if (i == 0 || !requalify_name_char(where[i - 1])) {
      for (const U& f : forms) {
        // The dot has to follow but is not part of the match, so roads_old.id and a lone roads
        // stay as they are, and the dot is copied on the next pass.
        if (where.size() - i >= f.size() && vyr::core::wequal_nocase(where.substr(i, f.size()), f) &&
            requalify_dot_follows(where, i + f.size())) {
          *out += alias;
          i += f.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) {
      *out += c;
      ++i;
    }
  }
  return 0;
}

}  // namespace vyr::informix

extern "C" {

int DB_stream_delete_state_where(DB_STREAM* stream, const DB_REGINFO* registration, const VYRWCHAR* where,
                                 const DB_STATE_SELECT* state) {
  if (!stream || !stream->common.instance || !registration || !state) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  try {
    std::u16string condition;
    if (int rc = vyr::common::db_sql_edit_where(where, &condition)) return rc;
    return vyr::cli::state_delete(vyr::informix::db_state_edit_policy(), stream, *registration, condition, state,
                                  nullptr);
  } catch (const std::bad_alloc&) {
    // Caught so that a failed allocation leaves the C interface as a code and not as an exception.
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_delete_state_by_ids(DB_STREAM* stream, const DB_REGINFO* registration, const int64_t* row_ids,
                                  int32_t count, const DB_STATE_SELECT* state) {
  if (!stream || !stream->common.instance || !registration || !state || (count > 0 && !row_ids))
    return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  // No ids is a success, and row_ids may then be null; the stream's earlier error is cleared all
  // the same.
  if (count <= 0) return 0;
  try {
    return vyr::cli::state_delete_by_ids(vyr::informix::db_state_edit_policy(), stream, *registration, row_ids, count,
                                         state);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_delete_state(DB_STREAM* stream, const DB_REGINFO* registration, const DB_STATE_SELECT* state) {
  if (!stream || !stream->common.instance || !registration || !state) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  vyr::informix::DeleteState* d = stream->delete_state;
  // The condition comes from a delete set up on the stream beforehand; without one there is
  // nothing to run.
  if (!d) return QO_NOT_SET_UP;
  try {
    // The read is prepared once for the stream's delete and run again with new values.
    if (!d->in_state) d->in_state = std::make_unique<vyr::cli::StateDeleteContext>();
    return vyr::cli::state_delete_execute(vyr::informix::db_state_edit_policy(), stream, *d->in_state, *registration,
                                          d->where, state);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
