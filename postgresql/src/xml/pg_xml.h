// XML columns of the PostgreSQL back-end: the per-column document and index-values
// tables, XML index definitions in the admin schema, and the SQL of XPath searches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/pg_instance.h"
#include "statement/pg_cursor.h"
#include "vyr/common/xml_parse.h"
#include "vyr/backend/xml.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

// The per-column tables always carry the business table's owner: an unqualified name
// would land in whatever schema leads the search path.
std::string db_xml_doc_table_name(const DB_REGINFO& reg, int32_t column_id);
std::string db_xml_idx_table_name(const DB_REGINFO& reg, int32_t column_id);
// The row policies of a document or index-values table (`table`, quoted and qualified):
// a grantee writes only documents that no adds row holds in a state it may not edit.
int db_xml_side_table_policies(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id, const std::string& table);

// The registration's XML columns from the catalogue, in column-id order (empty when none).
int db_xml_columns_of(DB_INSTANCE* inst, const DB_REGINFO& registration, std::vector<DB_XMLCOLUMN_INFO>* out);

// The registration of an id through the server's hook (-220 without a server).
int db_xml_registration(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out);

// Index definition rows. A name is "name" or "owner.name"; the owner defaults to the
// current user. Lower-cased as the definition tables keep them.
int db_xmlindex_split_name(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner, std::u16string* index);
int db_xmlindex_get_info_by_id(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* out);
// The number of XML columns that use the definition.
int db_xml_index_using_columns(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name,
                               int32_t* count);
// Whether any XML column uses the definition (it cannot be deleted then).
int db_xml_index_in_use(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name, bool* in_use);

// The document table's and the index-values table's secondary and text-search objects.
int db_xml_doc_table_indexes_create(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id,
                                    const VYRWCHAR* keyword, bool add_vectors);
int db_xml_idx_table_indexes_create(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id,
                                    const VYRWCHAR* keyword, bool add_vectors);

// Writes the XML-columns row through the admin schema's functions.
int db_xml_columns_def_insert(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                              int32_t minimum_id, const VYRWCHAR* keyword, int32_t xflags, int32_t* column_id);
int db_xml_columns_def_update(DB_INSTANCE* inst, int32_t column_id, int32_t index_id, int32_t minimum_id,
                              const VYRWCHAR* keyword, int32_t xflags);
int db_xml_columns_def_delete(DB_INSTANCE* inst, int32_t column_id);

// Grants and revokes that follow the business table's on the document and index-values
// tables of its XML columns (the business table's own grant is the caller's). A grant of
// UPDATE gives INSERT and DELETE there too; `held` is what the grantee held on the table
// before the revoke. -162 for a table of another database.
int db_xml_tables_grant_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, int32_t with_grant_option,
                               const VYRWCHAR* grantee);
int db_xml_tables_revoke_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t revoked, const VYRWCHAR* grantee,
                                int32_t held);

// Removes tags from an index definition with their rows in the column's index-values
// table (emptied whole when `all`), eight tags per statement.
int db_xml_index_tags_remove(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_XMLCOLUMN_INFO& column, int32_t index_id,
                             const std::vector<int32_t>& ids, bool all);

// A text column's document and its characters: read in the encoding the document's
// XML declaration names (UTF-8 without one), and written back in it. -13 for a set
// the converter does not know, -394 for bytes it cannot read.
int db_xml_doc_to_wchars(const uint8_t* doc, int32_t length, std::u16string* out);
int db_xml_doc_from_wchars(const std::string& stored, std::string* out);

// A document for a native XML column or parameter, as UTF-8 text: in `encoding` when
// given, else in the one its declaration names (whose encoding attribute is blanked),
// UTF-8 without one; with DB_XML_DOC_WIDE and no name it is taken as UTF-8. -13 for a
// set the converter does not know, -394 for bytes it cannot read.
int db_xml_native_doc_convert(const uint8_t* doc, int32_t length, std::string_view encoding, int32_t flags,
                              std::string* out);

// Writes the index rows of one document with a prepared index-values insert; -332 when
// a value did not fit its tag's type (the fitting ones are written), -451 for a string
// value longer than 256 characters. A tag of tag id 0 is checked but gets no row.
int db_xml_write_tag_values(DB_INSTANCE* inst, DBCursor& insert, const DB_XMLINDEX_INFO& index, int32_t doc_id,
                            const DB_XML_TAG_VALUE_LIST& values, bool case_sensitive);

// Text-search query text of an XPath text value: runs of blanks become one "&" between
// words; operators of the tsquery grammar in the value are blanked so a value is always
// a plain word list.
std::u16string db_xpath_tsquery_text(const std::u16string& value);

}  // namespace vyr::pg
