// A stream's XML columns on Informix: which of its columns are the registration's XML
// columns (their catalogue rows and index tags read once, at the stream's set-up) and the
// new document ids of a row, taken from the server.
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/connection/cursor_values.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/ifx_xml_documents.h"
#include "xml/ifx_xml_tables.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// A column name's last part.
Text last_part(const Text& name) {
  // Cuts at the last dot so that a qualified stream name can be compared with the column name the
  // catalogue holds: "a.b.notes" gives "notes", and a name without a dot comes back whole.
  const size_t dot = name.rfind(u'.');
  return dot == Text::npos ? name : name.substr(dot + 1);
}

// Turns the code a fetch loop ended with into the method's result. Running out of rows is the
// normal end and becomes 0; anything else is first copied from the cursor into the instance's
// extended error, so this has to run before the cursor is closed or used again.
int read_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc) {
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_cli_set_instance_xerr(inst, c.lastError());
  return rc;
}

// The index's tags: id, name (its path) and data type.
int read_tags(DB_INSTANCE* inst, XmlWriteColumn& col) {
  vyr::odbc::CliCursor c;
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT tag_id, tag_name, data_type FROM " +
                                   db_make_system_table_name(inst, u"vyr_xml_index_tags") +
                                   u" WHERE index_id = ? ORDER BY tag_id",
                               1, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, col.info.index_id);
  if (rc == 0) rc = c.executeQuery();
  // The body reads a row before the first fetch, so the loop relies on executeQuery leaving the
  // cursor on the first row. An index without tags ends it at once with QO_NO_MORE_ROWS, which
  // read_failure turns into 0.
  for (; rc == 0; rc = c.fetch()) {
    DB_XMLINDEX_TAG t{};
    int null = 0;
    bool text_null = false;
    Text name;
    if ((rc = c.getInt(1, &null, &t.tag_id)) != 0) break;
    if ((rc = vyr::cli::db_cursor_text(c, 2, &text_null, &name)) != 0) break;
    if ((rc = c.getInt(3, &null, &t.data_type)) != 0) break;
    if (!vyr::core::wcopy_fit(t.tag_name, DB_XMLINDEX_TAG_NAME_LEN, name)) return QO_NAME_TOO_LONG;
    col.own_tags.push_back(t);
  }
  if ((rc = read_failure(inst, c, rc)) != 0) return rc;
  col.own_index.index_id = col.info.index_id;
  col.own_index.tag_count = int32_t(col.own_tags.size());
  // The pointer is taken after the last push_back, because a growing vector moves its elements.
  // Both own_index.tags and col.index point into the column's own storage, so the column must stay
  // at its address from here on; the unique_ptr that holds it sees to that.
  col.own_index.tags = col.own_tags.data();
  col.index = &col.own_index;
  return 0;
}

}  // namespace

// Reads the column rows first and their tags afterwards. The result stays null when none of the
// registration's XML columns is in the stream, so callers test the pointer rather than an empty
// list. A failure also leaves it null, because it is set as the last step.
int db_xml_stream_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& names,
                          std::unique_ptr<XmlWrites>* out) {
  out->reset();
  try {
    vyr::odbc::CliCursor c;
    const int32_t pairs[] = {DB_CT_INTEGER, 4};
    int rc = c.prepareParamsKind(inst, nullptr,
                                 u"SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM " +
                                     db_make_system_table_name(inst, u"vyr_xml_columns") +
                                     u" WHERE registration_id = ?",
                                 1, pairs, true, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = c.setInt(1, 0, reg.registration_id);
    if (rc == 0) rc = c.executeQuery();
    auto writes = std::make_unique<XmlWrites>();
    for (; rc == 0; rc = c.fetch()) {
      auto col = std::make_unique<XmlWriteColumn>();
      int null = 0;
      bool text_null = false;
      Text name, keyword;
      if ((rc = c.getInt(1, &null, &col->info.column_id)) != 0) break;
      if ((rc = vyr::cli::db_cursor_text(c, 2, &text_null, &name)) != 0) break;
      if ((rc = c.getInt(3, &null, &col->info.index_id)) != 0) break;
      // A NULL index id means a column without an index; 0 keeps it out of the tag reading below,
      // which asks for an id above 0.
      if (null) col->info.index_id = 0;
      if ((rc = c.getInt(4, &null, &col->info.minimum_id)) != 0) break;
      if ((rc = vyr::cli::db_cursor_text(c, 5, &text_null, &keyword)) != 0) break;
      if ((rc = c.getInt(6, &null, &col->info.xflags)) != 0) break;
      // The position is matched without regard to case, and where two stream names end in the same
      // part the later one wins. A column that no name matches keeps a negative position and is
      // left out.
      for (size_t i = 0; i < names.size(); ++i)
        if (vyr::core::wequal_nocase(last_part(names[i]), name)) col->stream_column = int32_t(i);
      if (col->stream_column < 0) continue;
      vyr::core::wcopy(col->info.column_name, DB_XMLCOLUMN_NAME_LEN, name.c_str());
      vyr::core::wcopy(col->info.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, keyword.c_str());
      col->info.registration_id = reg.registration_id;
      const XmlColumnTables t = db_xml_column_tables(inst, col->info, &reg);
      col->doc_table = t.doc;
      col->idx_table = t.idx;
      writes->columns.push_back(std::move(col));
    }
    if ((rc = read_failure(inst, c, rc)) != 0) return rc;
    // The column cursor is finished with before read_tags opens a cursor of its own for each
    // indexed column.
    c.close();
    for (auto& col : writes->columns)
      if (col->info.index_id > 0 && db_xml_has_index_table(inst, col->info))
        if ((rc = read_tags(inst, *col)) != 0) return rc;
    if (!writes->columns.empty()) *out = std::move(writes);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Gives the XML column bound at a stream position, or null for an ordinary column. The pointer
// belongs to the XmlWrites and lasts no longer than it.
const XmlWriteColumn* db_xml_stream_column_at(const XmlWrites& w, size_t position) {
  for (const auto& c : w.columns)
    if (c->stream_column == int32_t(position)) return c.get();
  return nullptr;
}

// Gives a new id to each XML column of the row that carries a document. NULL, empty and dataless
// values keep doc_id 0, and so does a column whose entry in kept is above 0, since its document
// already has an id. kept is indexed like w.columns, whereas indicators and values are indexed by
// stream position.
int db_xml_stream_new_ids(DB_STREAM* s, const DB_REGINFO& reg, XmlWrites& w, const int16_t* indicators,
                          void* const* values, const std::vector<int32_t>* kept) {
  DB_INSTANCE* inst = s->common.instance;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  for (size_t k = 0; k < w.columns.size(); ++k) {
    XmlWriteColumn& col = *w.columns[k];
    col.doc_id = 0;
    const int32_t i = col.stream_column;
    const auto* v = indicators[i] == DB_IND_NULL ? nullptr : static_cast<const DB_BLOB_VALUE*>(values[i]);
    if (!v || v->length <= 0 || !v->data) continue;
    if (kept && k < kept->size() && (*kept)[k] > 0) continue;
    if (!h.xml_id_range_get) return QO_NOT_SET_UP;
    const int64_t id = h.xml_id_range_get(h.server_context, reg.registration_id, col.info.column_name, 1);
    // The hook reports a failure as a negative number, which is passed on as the error code. Zero
    // is no id, and anything above INT32_MAX would not survive the narrowing to doc_id.
    if (id < 0) return int(id);
    if (id == 0 || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    col.doc_id = int32_t(id);
  }
  return 0;
}

// Tells whether more than one row of the business and adds tables together holds the document id.
// With prepare false the cursor must still hold the statement an earlier call prepared for the
// same tables and column; only the id is bound again.
int db_xml_multiply_used(DB_INSTANCE* inst, DB_STREAM* s, const Text& business, const Text& adds, const Text& column,
                         int32_t id, bool prepare, vyr::odbc::CliCursor& c, bool* used) {
  *used = false;
  int rc = 0;
  if (prepare) {
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
    c.reset();
    rc = c.prepareParamsKind(inst, s,
                             u"SELECT COUNT(*) FROM " + business + u" WHERE " + column +
                                 u" = ? UNION ALL SELECT COUNT(*) FROM " + adds + u" WHERE " + column + u" = ? ",
                             2, pairs, true, vyr::odbc::kCursorPrimary);
  }
  if (rc == 0) rc = c.setInt(1, 0, id);
  if (rc == 0) rc = c.setInt(2, 0, id);
  if (rc == 0) rc = c.executeQuery();
  // The two counts are added up: one holder in each table gives 1 + 1 = 2, so the id is shared,
  // while 1 + 0 is not. UNION ALL matters here, as a plain UNION would merge two equal counts into
  // one row and the sum would be 1.
  int64_t holders = 0;
  for (; rc == 0; rc = c.fetch()) {
    int null = 0;
    int64_t n = 0;
    if ((rc = c.getInt64(1, &null, &n)) != 0) break;
    holders += null ? 0 : n;
  }
  if ((rc = read_failure(inst, c, rc)) != 0) return rc;
  *used = holders > 1;
  return 0;
}

}  // namespace vyr::informix
