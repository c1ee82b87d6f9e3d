/*
 * Keeps the XML documents of a one-row update in step with the row. Set-up finds which of the
 * update's columns are XML and leaves room for the ids the row holds. For each row, the before
 * step reads those ids, settles the id each column will bind and writes the documents; the row's
 * own update then binds these ids. The after step compares the ids read with the ids bound and
 * deletes what the row let go, so it relies on the before step having run for the same row.
 */
#include "stream/ifx_update_xml.h"

#include <new>
#include <string>
#include <vector>

#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Copies the cursor's error to the instance and then to the stream, so it has to run while the
// cursor still exists. The end of the rows comes back as 0; a caller to whom a missing row matters
// must test for it first.
int statement_failure(DB_STREAM* s, vyr::odbc::CliCursor& c, int rc) {
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_cli_set_instance_xerr(s->common.instance, c.lastError());
  s->common.xerr = s->common.instance->common.xerr;
  return rc;
}

}  // namespace

// A result of 0 with *out null means there is nothing to do for XML. By-condition updates are
// refused only after the column lookup, so one that sets no XML column still goes through.
int db_update_xml_set_up(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                         bool by_row, std::unique_ptr<UpdateXml>* out) {
  out->reset();
  if (!(reg.object_flags & DB_REG_XML) || reg.registration_id <= 0) return 0;
  auto x = std::make_unique<UpdateXml>();
  if (int rc = db_xml_stream_columns(inst, reg, columns, &x->writes)) return rc;
  if (!x->writes) return 0;
  // The documents of the rows a condition picks are not followed here.
  if (!by_row) return QO_FUNCTION_NOT_SUPPORTED;
  // One slot for each entry of writes->columns, in the same order; 0 stands for no document.
  x->old_ids.assign(x->writes->columns.size(), 0);
  *out = std::move(x);
  return 0;
}

bool db_update_xml_column(const UpdateXml& x, size_t i) { return db_xml_stream_column_at(*x.writes, i) != nullptr; }

int32_t db_update_xml_doc_id(const UpdateXml& x, size_t i) {
  const XmlWriteColumn* c = db_xml_stream_column_at(*x.writes, i);
  return c ? c->doc_id : 0;
}

int db_update_xml_before(DB_STREAM* s, UpdateXml& x, const DB_REGINFO& reg, const Text& table, const Text& rowid,
                         int64_t row_id, const int16_t* indicators, void* const* values) {
  DB_INSTANCE* inst = s->common.instance;
  // The documents the row holds now.
  Text sql = u"SELECT ";
  for (size_t k = 0; k < x.writes->columns.size(); ++k)
    sql += (k ? u", " : u"") + Text(x.writes->columns[k]->info.column_name);
  sql += u" FROM " + table + u" WHERE " + rowid + u" = ?";
  {
    vyr::odbc::CliCursor c;
    const int32_t pairs[] = {DB_CT_INT64, 8};
    int rc = c.prepareParamsKind(inst, s, sql, 1, pairs, true, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = c.setInt64(1, 0, row_id);
    if (rc == 0) rc = c.executeQuery();
    // The select list follows writes->columns, so result column k + 1 fills old_ids[k].
    for (size_t k = 0; rc == 0 && k < x.old_ids.size(); ++k) {
      int null = 0;
      int32_t id = 0;
      rc = c.getInt(int16_t(k + 1), &null, &id);
      x.old_ids[k] = null ? 0 : id;
    }
    // Tested before statement_failure, which would turn it into success; a row that is gone ends
    // here with no document written.
    if (rc == QO_NO_MORE_ROWS) return QO_NO_ROWS_UPDATED;
    if (rc) return statement_failure(s, c, rc);
  }
  // A document the row holds is rewritten under its id; a row without one gets a new
  // document before the row refers to it.
  std::vector<int32_t> kept(x.old_ids.size(), 0);
  for (size_t k = 0; k < kept.size(); ++k) {
    XmlWriteColumn& col = *x.writes->columns[k];
    // k counts the XML columns, while indicators and values are indexed by the position in the
    // stream.
    const int32_t i = col.stream_column;
    const auto* v = indicators[i] == DB_IND_NULL ? nullptr : static_cast<const DB_BLOB_VALUE*>(values[i]);
    // The same columns serve row after row, so the ids of the previous row are dropped first.
    col.ids.clear();
    if (v && v->length > 0 && v->data && x.old_ids[k] > 0) {
      kept[k] = x.old_ids[k];
      col.ids.push_back(kept[k]);
    }
  }
  if (int rc = db_xml_stream_new_ids(s, reg, *x.writes, indicators, values, &kept)) return rc;
  int rc = db_execute_insert_xml(s, *x.writes, indicators, values);
  // A tag conflict from the insert does not end the row; the update step below still runs.
  if (rc == QO_XML_TAG_CONFLICT) rc = 0;
  if (rc == 0) rc = db_execute_update_xml(s, *x.writes, indicators, values);
  // With a kept id the row binds the id it already had: a row holding 12 and given a new value
  // binds 12 again, and the after step sees old and bound ids equal and deletes nothing.
  for (size_t k = 0; rc == 0 && k < kept.size(); ++k)
    if (kept[k] > 0) x.writes->columns[k]->doc_id = kept[k];
  return rc;
}

int db_update_xml_after(DB_STREAM* s, UpdateXml& x, const Text& table) {
  DB_INSTANCE* inst = s->common.instance;
  for (size_t k = 0; k < x.writes->columns.size(); ++k) {
    XmlWriteColumn& col = *x.writes->columns[k];
    const int32_t old = x.old_ids[k];
    if (old <= 0 || old == col.doc_id) continue;
    // Another row may share the document: it stays while one holds it. Its tag rows go
    // with it (their key cascades).
    const Text name = col.info.column_name;
    // Runs once the row has its new id, so the row's own former reference no longer counts in the
    // NOT EXISTS test.
    vyr::odbc::CliCursor c;
    const int32_t pairs[] = {DB_CT_INTEGER, 4};
    int rc = c.prepareParamsKind(inst, s,
                                 u"DELETE FROM " + col.doc_table + u" WHERE vyr_xml_id = ? AND NOT EXISTS (SELECT 1 FROM " +
                                     table + u" WHERE " + name + u" = vyr_xml_id)",
                                 1, pairs, false, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = c.setInt(1, 0, old);
    if (rc == 0) rc = c.execute();
    // No row deleted means that another row still holds the document or that it is already gone;
    // neither is an error.
    if (rc == kNoRowTouched) rc = 0;
    if (rc) return statement_failure(s, c, rc);
  }
  return 0;
}

void db_update_xml_failed(DB_STREAM* s) { DB_trans_user_rollback(s->common.instance); }

}  // namespace vyr::informix
