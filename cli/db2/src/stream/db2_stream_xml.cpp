/*
 * Runs an edited row and its XML documents as one savepoint unit, leaving the document work itself
 * to hooks reached through one process-wide pointer. A set-up call drops the stream's earlier
 * kXmlBuffers state and lets the hooks prepare the new edit, so it has to come before that edit's
 * rows. A row call then has the documents written, puts their ids into a copy of the row and runs
 * it; without hooks or XML columns the row runs as given. State edits reach the same hooks through
 * the two policies filled in here.
 */
#include "stream/db2_stream_xml.h"

#include <atomic>

#include "stream/db2_insert_stream.h"
#include "stream/db2_stream_parts.h"
#include "stream/db2_stream_rasters.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// The static is local to the function so that it is ready at its first use, even when another
// file's static initialiser registers the hooks.
std::atomic<const Db2StreamXmlHooks*>& sx_hooks_slot() {
  static std::atomic<const Db2StreamXmlHooks*> slot{nullptr};
  return slot;
}

// Null stands for both "no hooks" and "no XML columns in this stream", so callers need one test.
// The set-ups read the slot directly instead, because the state has_columns asks about is not made
// yet.
const Db2StreamXmlHooks* sx_xml_hooks(DB_STREAM* s) {
  const Db2StreamXmlHooks* h = sx_hooks_slot().load();
  return h && h->has_columns(s) ? h : nullptr;
}

int sx_row_run(DB_INSTANCE* inst, const char16_t* sql) {
  vyr::odbc::CliCursor c;
  int rc = c.prepare(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The name is declared without UNIQUE, so the next row can set it again, even after a failed row
// that was rolled back but never released.
constexpr const char16_t* kSxRowSavepoint = u"SAVEPOINT VYR_XML_ROW ON ROLLBACK RETAIN CURSORS";
constexpr const char16_t* kSxRowRollback = u"ROLLBACK TO SAVEPOINT VYR_XML_ROW";
constexpr const char16_t* kSxRowRelease = u"RELEASE SAVEPOINT VYR_XML_ROW";

// The row's values with each XML column's document id in place of the client's value.
struct sx_RowWithIds {
  std::vector<int16_t> indicators;
  // An XML column's entry points into `ids`, so `ids` must not be resized between the substitution
  // and the end of the row's run.
  std::vector<void*> values;
  std::vector<int32_t> ids;
};

// With three columns, the second one XML, ids {0, 57, 0} make indicators[1] DB_IND_VALUE and
// values[1] the address of the 57. An id of 0, or an `ids` too short to reach the column, makes it
// a null. The caller's arrays stay as they were, since the step after the row still reads the
// client's values from them.
void sx_substitute(DB_STREAM* s, const Db2StreamXmlHooks& h, int16_t count, const int16_t* indicators,
                void* const* values, sx_RowWithIds* row) {
  row->indicators.assign(indicators, indicators + count);
  row->values.assign(values, values + count);
  for (int16_t i = 0; i < count; ++i) {
    if (!h.is_column(s, i)) continue;
    const int32_t id = size_t(i) < row->ids.size() ? row->ids[size_t(i)] : 0;
    row->indicators[size_t(i)] = id > 0 ? int16_t(DB_IND_VALUE) : int16_t(DB_IND_NULL);
    row->values[size_t(i)] = id > 0 ? &row->ids[size_t(i)] : nullptr;
  }
}

// The documents and the row as one unit: whatever fails is rolled back to the savepoint
// (a document statement's failure has rolled back the user's work already, and then the
// savepoint's rollback finds nothing to undo).
template <typename Docs, typename After>
int sx_row_unit(DB_STREAM* s, const Db2StreamXmlHooks& h, int16_t count, const int16_t* indicators, void* const* values,
                const Db2EditRow& run, Docs&& docs, After&& after) {
  DB_INSTANCE* inst = s->common.instance;
  // Nothing has been written yet if this fails, so there is nothing to roll back.
  if (int rc = sx_row_run(inst, kSxRowSavepoint)) return rc;
  sx_RowWithIds row;
  int rc = docs(&row.ids);
  if (rc == 0) {
    sx_substitute(s, h, count, indicators, values, &row);
    rc = run(row.indicators.data(), row.values.data());
  }
  // The follow-up runs inside the savepoint too: if it fails, the row that was already written is
  // undone with it.
  if (rc == 0) rc = after();
  // Any nonzero code counts as failure, QO_NO_ROWS_UPDATED included, so new documents for an
  // update that matched no row do not stay behind. The rollback's own result is dropped to let the
  // caller see the first code.
  if (rc != 0) {
    (void)sx_row_run(inst, kSxRowRollback);
    return rc;
  }
  return sx_row_run(inst, kSxRowRelease);
}

}  // namespace

// Only the pointer is kept, so the hooks must outlive every stream that may use them.
void db_stream_xml_hooks_set(const Db2StreamXmlHooks* hooks) { sx_hooks_slot().store(hooks); }

int db_stream_xml_set_up(DB_STREAM* s, const DB_REGINFO* reg, const std::vector<DB_COLUMN_DEF>& defs) {
  // The state of an earlier edit maps other columns: it never outlives its set-up.
  db_stream_part_release(s, Db2StreamPart::kXmlBuffers, 0, 0);
  const Db2StreamXmlHooks* h = sx_hooks_slot().load();
  if (!h || !reg || !(reg->object_flags & DB_REG_XML) || reg->registration_id <= 0) return 0;
  return h->set_up(s, *reg, defs);
}

int db_stream_xml_insert_row(DB_STREAM* s, const int16_t* indicators, void* const* values, const Db2EditRow& run) {
  const Db2StreamXmlHooks* h = sx_xml_hooks(s);
  const Db2InsertState* ins = db_stream_insert_state(s);
  // Without an insert state there is no column count to copy the row by, so the row runs
  // unchanged.
  if (!h || !ins) return run(indicators, values);
  const int16_t count = int16_t(ins->buffers.defs.size());
  return sx_row_unit(s, *h, count, indicators, values, run,
                     [&](std::vector<int32_t>* ids) { return h->insert_docs(s, indicators, values, ids); },
                     [] { return 0; });
}

// The lambdas capture nothing and load the slot at each call, so hooks registered after the policy
// was filled are still found.
void db_stream_xml_state_policy(vyr::cli::StateEditPolicy* p) {
  p->xml_init = [](DB_INSTANCE* inst, const DB_REGINFO& r, vyr::cli::XmlDeleteContext* x) {
    const Db2StreamXmlHooks* h = sx_hooks_slot().load();
    if (!h) return (r.object_flags & DB_REG_XML) ? int(QO_FUNCTION_NOT_SUPPORTED) : 0;
    return h->delete_init(inst, r, x);
  };
  p->xml_collect = [](DB_INSTANCE* inst, DB_STREAM* s, vyr::cli::XmlDeleteContext* x) {
    const Db2StreamXmlHooks* h = sx_hooks_slot().load();
    // An empty column list means the clean-up context holds no XML columns, and the hook is not
    // called for the row.
    return h && !x->columns.empty() ? h->delete_collect(inst, s, x) : 0;
  };
  p->xml_delete_collected = [](DB_INSTANCE* inst, vyr::cli::XmlDeleteContext* x) {
    const Db2StreamXmlHooks* h = sx_hooks_slot().load();
    return h && !x->columns.empty() ? h->delete_collected(inst, x) : 0;
  };
}

int db_state_delete_refused(const DB_REGINFO& r) {
  if (r.object_flags & DB_REG_NATIVE_XML) return QO_FUNCTION_NOT_SUPPORTED;
  return db_state_raster_edit_refused(r);
}

void db_stream_xml_state_update_policy(vyr::cli::StateUpdatePolicy* p) {
  p->xml_init = [](DB_STREAM* s, const DB_REGINFO& r, int16_t count, const DB_COLUMN_DEF* defs,
                   std::vector<std::u16string>* names) {
    db_stream_part_release(s, Db2StreamPart::kXmlBuffers, 0, 0);
    const Db2StreamXmlHooks* h = sx_hooks_slot().load();
    if (!h) return (r.object_flags & DB_REG_XML) ? int(QO_FUNCTION_NOT_SUPPORTED) : 0;
    return h->state_update_init(s, r, count, defs, names);
  };
  p->xml_columns = [](DB_STREAM* s) {
    const Db2StreamXmlHooks* h = sx_xml_hooks(s);
    return h ? h->state_update_columns(s) : size_t(0);
  };
  p->xml_update_docs = [](DB_STREAM* s, const std::u16string& business, const std::u16string& adds,
                          const std::u16string& rowid, const int32_t* current, bool other, const int16_t* ind,
                          void* const* values, bool* in_place) {
    const Db2StreamXmlHooks* h = sx_xml_hooks(s);
    // Cleared before the hooks are asked, so the caller reads false even when there are none and
    // the call just returns 0.
    if (in_place) *in_place = false;
    return h ? h->state_update_docs(s, business, adds, rowid, current, other, ind, values, in_place) : 0;
  };
  p->xml_update_in_place = [](DB_STREAM* s, const int16_t* ind, void* const* values) {
    const Db2StreamXmlHooks* h = sx_xml_hooks(s);
    return h ? h->state_update_in_place(s, ind, values) : 0;
  };
}

int db_state_update_refused(const DB_REGINFO& r) { return db_state_delete_refused(r); }

bool db_stream_xml_doc_id_at(DB_STREAM* s, int32_t column, int32_t* id) {
  const Db2StreamXmlHooks* h = sx_xml_hooks(s);
  return h && h->doc_id_at(s, column, id);
}

int db_stream_xml_update_set_up(DB_STREAM* s, const DB_REGINFO* reg, const std::vector<std::u16string>& columns,
                                const std::u16string& target, const std::u16string& key) {
  db_stream_part_release(s, Db2StreamPart::kXmlBuffers, 0, 0);
  const Db2StreamXmlHooks* h = sx_hooks_slot().load();
  // A null `reg` is normal here: an update by the no-registration key column passes none, and gets
  // no XML state.
  if (!h || !reg || !(reg->object_flags & DB_REG_XML) || reg->registration_id <= 0) return 0;
  return h->update_set_up(s, *reg, columns, target, key);
}

int db_stream_xml_update_row(DB_STREAM* s, int64_t row_id, int16_t count, const int16_t* indicators,
                             void* const* values, const Db2EditRow& run) {
  const Db2StreamXmlHooks* h = sx_xml_hooks(s);
  if (!h) return run(indicators, values);
  // The follow-up gets the client's own indicators and values, not the substituted ids, because
  // kept documents are rewritten from them.
  return sx_row_unit(
      s, *h, count, indicators, values, run,
      [&](std::vector<int32_t>* ids) { return h->update_docs(s, row_id, indicators, values, ids); },
      [&] { return h->update_after(s, indicators, values); });
}

}  // namespace vyr::db2
