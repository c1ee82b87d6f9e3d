// XML index definitions on Informix: created with their tags, altered keeping their id,
// read by name or listed, and a column's values of tags that left its definition
// removed. The writes of one export commit together or not at all.
#include "xml/ifx_xml_index_defs.h"

#include <new>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "xml/ifx_xml_tables.h"

using namespace vyr::informix;

extern "C" {

int DB_xmlindex_create(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // Every tag is checked (and logged) before anything reaches the catalogue.
    if (int rc = db_xml_check_index_tag_names(inst, *index)) return rc;
    const int32_t index_id = index->index_id;
    const int rc = db_xml_index_in_unit(
        inst, [&](const vyr::cli::XmlIndexPolicy& p) { return vyr::cli::db_xmlindex_create(p, inst, index); });
    // An id the catalogue took back is no id.
    if (rc) {
      index->index_id = index_id;
      for (int32_t i = 0; i < index->tag_count; ++i) index->tags[i].tag_id = 0;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlindex_alter(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index) {
  if (!inst || !index || (index->tag_count > 0 && !index->tags)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (int rc = db_xml_check_index_tag_names(inst, *index)) return rc;
    return db_xml_index_in_unit(
        inst, [&](const vyr::cli::XmlIndexPolicy& p) { return vyr::cli::db_xmlindex_alter(p, inst, index); });
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_xmlindex_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_XMLINDEX_INFO* out) {
  return vyr::cli::db_xmlindex_get_info(db_xml_index_policy(), inst, name, out);
}

int DB_xmlindex_get_list(DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list) {
  return vyr::cli::db_xmlindex_get_list(db_xml_index_policy(), inst, count, list);
}

int DB_xml_redo_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_REGINFO*) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    const int rc = db_xml_index_in_unit(
        inst, [&](const vyr::cli::XmlIndexPolicy& p) { return vyr::cli::db_xml_redo_alter_index(p, inst, column); });
    // No value left to remove, or no index table, is a change already complete.
    return rc == kNoRowTouched || rc == QO_NO_MORE_ROWS || rc == QO_TABLE_NOEXIST ? 0 : rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
