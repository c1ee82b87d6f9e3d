/*
 * Deletes XML documents that are no longer used, in batches per column. A context is loaded once
 * with the table names and one entry per XML column; xml_collect_unused_doc_ids then adds a
 * column's current document id to its list when the usage check comes back false, and
 * xml_delete_collected_docs works the lists off. Collecting needs current_id and no_document set
 * for the row at hand beforehand. Each column's test and delete statements stay prepared in the
 * context between calls.
 */
#include "vyr/cli/xml/xml_doc_cleanup.h"

#include <algorithm>
#include <new>
#include <utility>

#include "vyr/column_def.h"
#include "vyr/errors.h"

namespace vyr::cli {

int xml_delete_context_load(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg,
                            const std::u16string& row_id_column, XmlDeleteContext* x) {
  if (!inst || !x) return QO_INVALID_POINTER;
  if (x->loaded) return 0;
  try {
    // A load that failed halfway leaves loaded false and some columns behind, so a retry starts
    // from an empty list.
    x->columns.clear();
    if (reg.object_flags & DB_REG_XML) {
      std::vector<std::pair<int32_t, std::u16string>> columns;
      if (int rc = db_xml_registration_columns(p, inst, reg.registration_id, &columns)) return rc;
      for (const auto& [id, name] : columns) {
        auto col = std::make_unique<XmlDeleteColumn>();
        col->name = name;
        col->doc_table = p.doc_table(inst, reg, id);
        x->columns.push_back(std::move(col));
      }
    }
    x->business_table = p.business_table(inst, reg);
    x->adds_table = p.adds_table(inst, reg);
    x->row_id_column = row_id_column;
    x->loaded = true;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int xml_delete_docs_by_ids(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, const std::u16string& doc_table,
                           int32_t placeholders, const std::vector<int32_t>& ids, vyr::odbc::CliCursor& statement,
                           bool* prepared) {
  if (placeholders <= 0) return 0;
  // A statement already prepared is reused as it is, so the table and placeholder count must stay
  // the same while *prepared is true.
  if (!*prepared) {
    std::u16string sql = u"DELETE FROM " + doc_table + u" WHERE vyr_xml_id IN (";
    std::vector<int32_t> pairs;
    for (int32_t i = 0; i < placeholders; ++i) {
      sql += i ? u",?" : u"?";
      pairs.push_back(DB_CT_INTEGER);
      pairs.push_back(4);
    }
    sql += u")";
    statement.reset();
    if (int rc = statement.prepareParamsKind(inst, nullptr, sql, int16_t(placeholders), pairs.data(), false,
                                             vyr::odbc::kCursorPrimary))
      return rc;
    *prepared = true;
  }
  // Markers without an id are bound as NULL, which IN matches to no row: ids 7 and 9 with three
  // placeholders run as IN (7, 9, NULL).
  for (int32_t i = 0; i < placeholders; ++i) {
    const bool have = size_t(i) < ids.size();
    if (int rc = statement.setInt(int16_t(i + 1), have ? 0 : 1, have ? ids[size_t(i)] : 0)) return rc;
  }
  const int rc = statement.execute();
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return 0;
  p.keep_error(inst, statement.lastError());
  return rc;
}

int xml_collect_unused_doc_ids(DB_INSTANCE* inst, DB_STREAM* stream, const XmlDocCleanupCalls& calls,
                               XmlDeleteContext* x) {
  if (!inst || !x) return QO_INVALID_POINTER;
  for (auto& col : x->columns) {
    if (col->no_document) continue;
    bool used = false;
    const bool prepare = !col->test_prepared;
    int rc = calls.multiply_used(inst, stream, x->business_table, x->adds_table, x->row_id_column, col->name,
                                 col->current_id, prepare, col->test, &used);
    if (rc) return rc;
    // Set only after success, so a failed first call prepares again next time.
    col->test_prepared = true;
    if (!used) col->collected.push_back(col->current_id);
  }
  return 0;
}

int xml_delete_collected_docs(DB_INSTANCE* inst, const XmlDocCleanupCalls& calls, XmlDeleteContext* x) {
  if (!inst || !x) return QO_INVALID_POINTER;
  for (auto& col : x->columns) {
    // Five ids with two placeholders go as 2, 2 and 1. The list is cleared only once each batch
    // has succeeded; after an error it keeps all its ids.
    for (size_t at = 0; at < col->collected.size(); at += size_t(x->placeholders)) {
      const size_t end = std::min(col->collected.size(), at + size_t(x->placeholders));
      const std::vector<int32_t> ids(col->collected.begin() + long(at), col->collected.begin() + long(end));
      if (int rc = calls.delete_by_ids(inst, col->doc_table, x->placeholders, ids, col->del, &col->del_prepared))
        return rc;
    }
    col->collected.clear();
  }
  return 0;
}

}  // namespace vyr::cli
