// XML index definitions for a CLI back-end: read one by name or id, or all shared ones,
// with their tags; created with their tags (a failed tag removes the half-made
// definition); deleted by their owner or the product administrator while no XML column
// uses them; altered keeping their id; a column's index changed in place, tag by tag.
// The texts and the procedures that write the catalogue are the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"

namespace vyr::cli {

struct XmlIndexPolicy {
  // The definitions' query up to its condition: index id, owner, name, type, description.
  std::u16string (*select)(DB_INSTANCE* inst);
  // A definition's tags by its id (one marker), ordered by tag id: id, name, data type,
  // alias, description, exclusion.
  std::u16string (*tags_select)(DB_INSTANCE* inst);
  // The count of XML columns using a definition, owner and name the markers.
  std::u16string (*using_columns_select)(DB_INSTANCE* inst);
  // The delete of a column's index values whose tag left its definition (the index id
  // the one marker).
  std::u16string (*redo_delete)(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column);
  // "name" or "owner.name", the owner the current user by default.
  int (*split_name)(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* index);
  const VYRWCHAR* (*current_user)(DB_INSTANCE* inst);
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // The catalogue's writes.
  int (*def_insert)(DB_INSTANCE* inst, const DB_XMLINDEX_INFO* index, int32_t* index_id);
  int (*def_update)(DB_INSTANCE* inst, int32_t index_id, const VYRWCHAR* name, const VYRWCHAR* description);
  int (*def_delete)(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& index);
  int (*tags_insert)(DB_INSTANCE* inst, int32_t count, DB_XMLINDEX_TAG* tags, int32_t index_id);
  int (*tags_update)(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags, int32_t index_id);
  // The tag rows of a definition by their ids.
  int (*tags_remove)(DB_INSTANCE* inst, int32_t index_id, int32_t count, const DB_XMLINDEX_TAG* tags);
  // The same with the column's index values of those tags (all of them with truncate).
  int (*column_tags_remove)(DB_INSTANCE* inst, int32_t count, const DB_XMLINDEX_TAG* tags,
                            const DB_XMLCOLUMN_INFO* column, bool truncate);
};

// Reads of the catalogue.
int db_xmlindex_get_tags(const XmlIndexPolicy& p, DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index);
int db_xmlindex_get_info_by_id(const XmlIndexPolicy& p, DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index);
int db_xmlindex_using_columns(const XmlIndexPolicy& p, DB_INSTANCE* inst, std::u16string_view owner,
                              std::u16string_view name, int32_t* count);
// One using column is enough to keep a definition.
int db_xmlindex_in_use(const XmlIndexPolicy& p, DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name,
                       bool* in_use);

// The exports' bodies.
int db_xml_redo_alter_index(const XmlIndexPolicy& p, DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column);
int db_xmlindex_create(const XmlIndexPolicy& p, DB_INSTANCE* inst, DB_XMLINDEX_INFO* index);
int db_xmlindex_delete(const XmlIndexPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* name);
int db_xmlindex_alter(const XmlIndexPolicy& p, DB_INSTANCE* inst, DB_XMLINDEX_INFO* index);
int db_xml_alter_index(const XmlIndexPolicy& p, DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                       DB_XMLINDEX_INFO* index, const DB_XMLINDEX_INFO* old_index, int32_t redo, int32_t* reindex);
int db_xmlindex_get_info(const XmlIndexPolicy& p, DB_INSTANCE* inst, const VYRWCHAR* name, DB_XMLINDEX_INFO* out);
int db_xmlindex_get_list(const XmlIndexPolicy& p, DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list);

}  // namespace vyr::cli
