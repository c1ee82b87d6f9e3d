/*
 * Gives the shared XML index code DB2's query texts and catalogue procedures, and removes index
 * values whose tags go away. The exported calls pass one policy object to the vyr::cli functions,
 * which call back through it for SQL, name splitting and catalogue changes. Create and alter first
 * check their pointers, clear the extended error and test the tag names, so a refused definition
 * never reaches the shared code. Values live in a table for each column while tags live in the
 * system catalogue, so removing a column's tags has to touch both.
 */
#include "xml/db2_xml_index_defs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_index_defs.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/db2_xml_names.h"
#include "xml/db2_xml_procs.h"

namespace vyr::db2 {

namespace {

std::u16string indexes_table(DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kXmlIndexes); }
std::u16string tags_table(DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kXmlIndexTags); }

// "name" or "owner.name", the owner the current user by default; a quoted owner keeps
// its case.
int split_name(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* index) {
  // A failed parse leaves both outputs untouched. Quotes are stripped only from an owner of at
  // least two characters that starts with one, so "Abc" in quotes becomes Abc.
  TableName parts;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(name), vyr::core::wstr(inst->current_user), false, &parts))
    return rc;
  *owner = parts.owner.size() >= 2 && parts.owner.front() == u'"' ? db_unquote_identifier(parts.owner) : parts.owner;
  *index = parts.table;
  return 0;
}

// The tags of an index's own definition (no column): their catalogue rows only.
int remove_definition_tags(DB_INSTANCE* inst, int32_t index_id, int32_t count, const DB_XMLINDEX_TAG* tags) {
  return db_xmlidxtag_delete(inst, index_id, count, tags);
}

}  // namespace

// The object is built once, on the first call, and shared from then on. Its entries are
// positional: they must keep the order of the members of XmlIndexPolicy.
const vyr::cli::XmlIndexPolicy& db_xml_index_policy() {
  static const vyr::cli::XmlIndexPolicy p{
      [](DB_INSTANCE* inst) {
        return u"SELECT index_id, owner, index_name,index_type, description FROM " + indexes_table(inst);
      },
      [](DB_INSTANCE* inst) {
        return u"SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded FROM " + tags_table(inst) +
               u" WHERE index_id = ? ORDER BY tag_id";
      },
      [](DB_INSTANCE* inst) {
        // Counts the columns that use an index. For an unknown owner and name the inner query
        // yields null, no row matches and the count is 0.
        return u"SELECT COUNT(*) FROM " + db_make_system_table_name(inst, SystemTable::kXmlColumns) +
               u" WHERE index_id = (SELECT index_id FROM " + indexes_table(inst) +
               u" WHERE owner = ? AND index_name = ?)";
      },
      // The column's index-values table beside its table, whoever is connected.
      [](DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column) {
        // Keeps only values whose tag is still in the catalogue for the index, so removed tags
        // must be gone from there before it runs. If the index has no tags left, every value is
        // deleted.
        return u"DELETE FROM " + db_xml_idx_table(db_xml_column_owner(inst, &column), column.column_id) +
               u" WHERE tag_id NOT IN ( SELECT tag_id FROM " +
               tags_table(inst) + u" WHERE index_id= ?)";
      },
      split_name,
      [](DB_INSTANCE* inst) -> const VYRWCHAR* { return inst->current_user; },
      [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); },
      db_xmlidx_insert,
      db_xmlidx_update,
      db_xmlidx_delete,
      db_xmlidxtag_insert,
      db_xmlidxtag_update,
      remove_definition_tags,
      db_xml_remove_column_tags,
  };
  return p;
}

namespace {

const vyr::cli::XmlIndexPolicy& policy() { return db_xml_index_policy(); }

}  // namespace

// Without truncate, values are deleted tag by tag and then the catalogue rows. With it, the loop
// is skipped, the rows go first and the whole values table is emptied, whichever tags were passed.
int db_xml_remove_column_tags(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags,
                              const DB_XMLCOLUMN_INFO* column, bool truncate) {
  if (!inst || !column || (count > 0 && !tags)) return QO_INVALID_POINTER;
  if (count <= 0) return 0;
  try {
    const std::u16string idx = db_xml_idx_table(db_xml_column_owner(inst, column), column->column_id);
    // Their values by their ids, as many ids a statement as a call of the procedure takes.
    for (int32_t first = 0; !truncate && first < count; first += kTagIdsPerCall) {
      // The last statement takes what is left: one tag more than twice the limit makes three
      // statements, the third with a single id.
      const int32_t n = std::min(count - first, kTagIdsPerCall);
      std::u16string sql = u"DELETE FROM " + idx + u" WHERE tag_id IN (";
      // Three ids give "?,?,? )" and one gives "? )", so the list is closed in the same pass.
      for (int32_t i = 0; i < n; ++i) sql += i + 1 < n ? u"?," : u"? )";
      std::vector<int32_t> pairs;
      // Each parameter is described by two numbers, its type and its length of 4 bytes.
      for (int32_t i = 0; i < n; ++i) pairs.insert(pairs.end(), {DB_CT_INTEGER, 4});
      vyr::odbc::CliCursor values;
      int rc = values.openAndPrepareWithParams(inst, nullptr, sql, int16_t(n), pairs.data(),
                                               vyr::odbc::kCursorPrimary);
      // Parameters count from 1 and the batch from 0, while first moves the batch along the tag
      // array.
      for (int32_t i = 0; i < n && rc == 0; ++i) rc = values.setInt(int16_t(i + 1), 0, tags[first + i].tag_id);
      if (rc == 0) rc = values.execute();
      // A tag that no document uses has no values to delete, which is not an error.
      if (rc == kDb2NoRow || rc == QO_NO_MORE_ROWS) rc = 0;
      if (rc) {
        db_instance_set_cursor_xerr(inst, values.lastError());
        // Leaving here keeps the catalogue rows, so the same tags can be removed again by a later
        // call.
        return rc;
      }
    }
    if (int rc = db_xmlidxtag_delete(inst, column->index_id, count, tags)) return rc;
    return truncate ? DB_table_truncate(inst, idx.c_str()) : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xmlindex_get_info_by_id(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index) {
  return vyr::cli::db_xmlindex_get_info_by_id(policy(), inst, index_id, index);
}

// The loop goes on after a bad name so that every one is logged. A name of exactly kTagNameChars
// characters passes, and a null index has nothing to check.
int db_xml_check_tag_names(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index) {
  int rc = 0;
  for (int32_t i = 0; index && i < index->tag_count; ++i) {
    const VYRWCHAR* name = index->tags[i].tag_name;
    if (vyr::core::wlen(name) <= kTagNameChars) continue;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d) - Invalid tag name: << %U >>\n",
                     int(QO_XML_TAG_NAME_TOO_LONG), name);
    rc = QO_XML_TAG_NAME_TOO_LONG;
  }
  return rc;
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_xmlindex_create(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // Every tag is checked (and logged) before anything reaches the catalogue.
  if (int rc = db_xml_check_tag_names(inst, index)) return rc;
  return vyr::cli::db_xmlindex_create(policy(), inst, index);
}

int DB_xmlindex_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_xmlindex_delete(policy(), inst, name);
}

int DB_xmlindex_alter(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  if (int rc = db_xml_check_tag_names(inst, index)) return rc;
  return vyr::cli::db_xmlindex_alter(policy(), inst, index);
}

int DB_xmlindex_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_XMLINDEX_INFO* out) {
  return vyr::cli::db_xmlindex_get_info(policy(), inst, name, out);
}

int DB_xmlindex_get_list(DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list) {
  return vyr::cli::db_xmlindex_get_list(policy(), inst, count, list);
}

int DB_xml_redo_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO*) {
  const int rc = vyr::cli::db_xml_redo_alter_index(policy(), inst, column);
  // No index-values table, or no value left to remove, is a change already complete.
  return rc == kDb2NoRow || rc == QO_NO_MORE_ROWS || rc == QO_TABLE_NOEXIST ? 0 : rc;
}

}  // extern "C"
