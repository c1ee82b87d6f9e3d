// XML columns of registered tables, XML index definitions and XML schemas.
#pragma once

#include <cstdint>

#include "vyr/types.h"
#include "vyr/xml_column_record.h"
#include "vyr/xml_index_record.h"

struct DB_INSTANCE;
struct DB_REGINFO;

// Column flags of DB_XMLCOLUMN_INFO::xflags.
#define DB_XML_LOAD_MODE 0x01
#define DB_XML_UNCOMPRESSED 0x02
#define DB_XML_DOC_BYTEA 0x04
#define DB_XML_DOC_TEXT 0x08
#define DB_XML_DOC_WIDE 0x10
#define DB_XML_ALTERING 0x20
#define DB_XML_NATIVE 0x40
#define DB_XML_DOC_TABLE 0x80

// Registration flag of a table with native XML columns (DB_REG_XML marks document tables).
#define DB_REG_NATIVE_XML 0x400000

// Tag data types.
#define DB_XML_TAG_TEXT 1
#define DB_XML_TAG_NUMBER 2
#define DB_XML_TAG_STRING 3

// Index types: 1 a named index that columns share, 2 a column's own index (3 and 4
// arrive from clients and become 2 when they have tags).
#define DB_XML_INDEX_SHARED 1
#define DB_XML_INDEX_OWN 2

extern "C" {

// Index definitions. Names are "name" (the current user's) or "owner.name". The tag
// arrays handed out are malloc'd; DB_xmlindex_free_tags releases one.
VYR_EXPORT int DB_xmlindex_create(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index);
VYR_EXPORT int DB_xmlindex_alter(DB_INSTANCE* inst, DB_XMLINDEX_INFO* index);
VYR_EXPORT int DB_xmlindex_delete(DB_INSTANCE* inst, const VYRWCHAR* name);
VYR_EXPORT int DB_xmlindex_get_info(DB_INSTANCE* inst, const VYRWCHAR* name, DB_XMLINDEX_INFO* out);
VYR_EXPORT int DB_xmlindex_get_list(DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list);
VYR_EXPORT void DB_xmlindex_free_tags(DB_XMLINDEX_INFO* index);
// Refreshes the text-search vectors of a column's tables (nothing for native columns).
VYR_EXPORT int DB_xmlindex_update_text_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column);

// Storage flag (0x80 or 0x40) that a keyword's XML_COLUMN_STORAGE gives; -196 for another text.
VYR_EXPORT int DB_xml_get_default_storage_type(DB_INSTANCE* inst, const VYRWCHAR* keyword, int32_t* flags);
// Creates the column (either storage) with its tables; fills column id and storage flags.
// `index` is the column's index (null without one).
VYR_EXPORT int DB_xmlcolumn_create(DB_INSTANCE* inst, DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration);
VYR_EXPORT int DB_xmlcolumn_delete(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                   const DB_REGINFO* registration);
// Writes the column's row (index id, minimum id, keyword, flags).
VYR_EXPORT int DB_xmlcolumn_update(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column);
// As DB_xmlcolumn_update: the server's alteration path writes through it.
VYR_EXPORT int DB_xmlcolumn_alter(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column);
// The column's record and, when it has one, its index (malloc'd, with its tags) in *index.
// -343 when the table has no such document-table XML column. A null column name asks
// for any XML column of the table.
VYR_EXPORT int DB_xmlcolumn_get_info(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column,
                                     DB_XMLCOLUMN_INFO* out, DB_XMLINDEX_INFO** index);
VYR_EXPORT int DB_xml_columns_delete_all(DB_INSTANCE* inst, const DB_REGINFO* registration);
VYR_EXPORT int DB_xml_column_truncate(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column);
// The index-values table of a column and its index rows.
VYR_EXPORT int DB_xml_create_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                         const DB_XMLINDEX_INFO* index, const DB_REGINFO* registration);
VYR_EXPORT int DB_xml_delete_index_table(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                         const DB_REGINFO* registration);
// Index rows of the column's documents for the index's tags; a tag of tag id 0 (one an
// alteration kept) gets no new rows, but its values still decide a document's mark.
VYR_EXPORT int DB_xml_index_values(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, const DB_XMLINDEX_INFO* index,
                                   const DB_REGINFO* registration);
// Brings an indexed column's definition, tags and index rows from `old_index` to `index`
// in place: a tag that left, or changed its data type or exclusion, loses its definition
// and its rows; a new one is defined (its id written back into `index`); a kept tag keeps
// its rows, takes a new alias or description, and comes back with tag id 0. *reindex 1
// when tags came or went: DB_xml_index_values with `index` then writes the new tags' rows
// alone. `redo` (an alteration that did not finish) puts every tag among the removed and
// the new ones, so that the rows are built again whole. -337 for another user's index,
// -336 for one that another column uses too.
VYR_EXPORT int DB_xml_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index,
                                  const DB_XMLINDEX_INFO* old_index, int32_t redo, int32_t* reindex,
                                  const DB_REGINFO* registration);
// Removes the column's index rows whose tag is no longer in its index (a missing
// index-values table counts as done).
VYR_EXPORT int DB_xml_redo_alter_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column,
                                       const DB_REGINFO* registration);
// Load mode drops the secondary and text-search indexes of a document-table column's
// document and index-values tables (keys, vectors and triggers stay); normal mode builds
// them again from the column's keyword and recomputes the vectors. The mode itself is
// bit DB_XML_LOAD_MODE of the column's flags, which the caller keeps and writes. Both
// run inside the caller's transaction (commit the switch with the write of the bit).
VYR_EXPORT int DB_xml_set_load_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column);
VYR_EXPORT int DB_xml_set_normal_mode(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column);

// XML schemas registered in the DBMS. `document` is the schema text.
VYR_EXPORT int DB_xmlschema_create(DB_INSTANCE* inst, const VYRWCHAR* location, const char* document, int32_t length);
VYR_EXPORT int DB_xmlschema_update(DB_INSTANCE* inst, const VYRWCHAR* location, const char* document, int32_t length,
                                   const char* style_sheet, int32_t style_sheet_length, int32_t options);
VYR_EXPORT int DB_xmlschema_get_info(DB_INSTANCE* inst, const VYRWCHAR* location, char** document, int32_t* length);
VYR_EXPORT int DB_xmlschema_delete(DB_INSTANCE* inst, const VYRWCHAR* location, uint32_t options);

}  // extern "C"
