#include "vyr/cli/xml/xml_doc_cleanup.h"

#include <algorithm>

#include "vyr/errors.h"

namespace vyr::cli {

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
    col->test_prepared = true;
    if (!used) col->collected.push_back(col->current_id);
  }
  return 0;
}

int xml_delete_collected_docs(DB_INSTANCE* inst, const XmlDocCleanupCalls& calls, XmlDeleteContext* x) {
  if (!inst || !x) return QO_INVALID_POINTER;
  for (auto& col : x->columns) {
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
