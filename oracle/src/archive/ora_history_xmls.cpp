// The documents of a history's XML columns: the business table's document rows (and,
// for an indexed column, its index values) that the history's source rows name, copied
// into the history column's own tables. Columns of native XML storage travel in the rows.
#include <array>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "archive/ora_archive.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "vyr/backend/xml.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/xml_column_record.h"
#include "vyr/xml_index_record.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

constexpr char16_t kXmlId[] = u"VYR_XML_ID";

// A column's record, and (tags not null) its index's tag count; the tags are not kept.
int xml_column(DB_INSTANCE* inst, const DB_REGINFO& r, const U& name, DB_XMLCOLUMN_INFO* out, int32_t* tags) {
  DB_XMLINDEX_INFO* index = nullptr;
  const int rc = DB_xmlcolumn_get_info(inst, &r, name.c_str(), out, tags ? &index : nullptr);
  if (tags) *tags = index ? index->tag_count : 0;
  if (index) {
    DB_xmlindex_free_tags(index);
    std::free(index);
  }
  return rc;
}

// The index values of the documents the history's document table holds, moved from the
// business index's tags onto the history index's own tags of the same name: the history
// column's index is a definition of its own, whose tags have ids of their own.
U index_values_copy(DB_INSTANCE* inst, const U& history_idx, const U& idx, int32_t from_index, int32_t to_index,
                    const U& history_doc, bool step) {
  const U tags = db_make_xml_index_tags_table_name(inst);
  U sql = u"INSERT INTO " + history_idx + u" (XML_KEY_COLUMN, " + kXmlId +
          u", tag_id, double_tag, text_tag) SELECT x.XML_KEY_COLUMN, x." + kXmlId +
          u", ht.tag_id, x.double_tag, x.text_tag FROM " + idx + u" x INNER JOIN " + tags +
          u" bt ON bt.index_id = " + vyr::core::widen(std::to_string(from_index)) + u" AND bt.tag_id = x.tag_id INNER JOIN " +
          tags + u" ht ON ht.index_id = " + vyr::core::widen(std::to_string(to_index)) +
          u" AND ht.tag_name = bt.tag_name WHERE x." + kXmlId + u" IN (SELECT " + kXmlId + u" FROM " + history_doc + u")";
  if (step) sql += u" AND x." + U(kXmlId) + u" NOT IN (SELECT " + kXmlId + u" FROM " + history_idx + u")";
  return sql;
}

}  // namespace

int S_populate_history_xmls(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                            const std::vector<std::u16string>& columns, const std::u16string& source, bool step,
                            const OraNamedNumbers& values) {
  try {
    for (const U& column : columns) {
      if (int rc = db_ddl_name_check(column)) return rc;
      DB_XMLCOLUMN_INFO from{}, to{};
      // The first filling asks whether the table's column has an index, the archive step
      // whether the history's index has tags.
      int32_t to_tags = 0;
      if (int rc = xml_column(inst, business, column, &from, nullptr)) return rc;
      if (int rc = xml_column(inst, history, column, &to, step ? &to_tags : nullptr)) return rc;
      if ((from.xflags & DB_XML_NATIVE) || (to.xflags & DB_XML_NATIVE)) continue;
      const U doc = db_make_xml_doc_table_name(from.column_id, business.owner);
      const U history_doc = db_make_xml_doc_table_name(to.column_id, history.owner);
      const U idx = db_make_xml_idx_table_name(from.column_id, business.owner);
      const U history_idx = db_make_xml_idx_table_name(to.column_id, history.owner);
      const U id = kXmlId;
      if (!step) {
        // The first filling: every document the state's rows name.
        if (int rc = db_archive_copy_run(inst,
                                  u"INSERT INTO " + history_doc + u" (" + id +
                                      u",doc_property,xml_doc,xml_doc_val) SELECT       " + id +
                                      u",doc_property,xml_doc,xml_doc_val FROM " + doc + u" WHERE " + id +
                                      u" IN (SELECT " + column + u"      FROM " + source + u")",
                                  values, "S_populate_history_xmls: %d Error populating xmldoc table. SQL: %U\n"))
          return rc;
        if (from.index_id > 0 && to.index_id > 0)
          if (int rc = db_archive_copy_run(
                  inst, index_values_copy(inst, history_idx, idx, from.index_id, to.index_id, history_doc, false), {},
                  "S_populate_history_xmls: %d Error populating xmldix table.  SQL: %U\n"))
            return rc;
        continue;
      }
      // The archive step: the documents the new versions name that the history lacks.
      if (int rc = db_archive_copy_run(inst,
                                u"INSERT INTO " + history_doc + u" (" + id +
                                    u",doc_property,xml_doc,xml_doc_val) SELECT           " + id +
                                    u",doc_property,xml_doc,xml_doc_val FROM " + doc + u" WHERE " + id +
                                    u" IN (SELECT " + column + u"           " + source + u") AND " + id +
                                    u" NOT IN (SELECT " + id + u" FROM " + history_doc + u")",
                                values, "DB_registered_table_archive_table: %dError populating xmldoc table: %U\n"))
        return rc;
      if (to_tags > 0 && from.index_id > 0)
        if (int rc = db_archive_copy_run(
                inst, index_values_copy(inst, history_idx, idx, from.index_id, to.index_id, history_doc, true), {},
                "DB_registered_table_archive_table: %dError populating xmlidx table: %U\n"))
          return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
