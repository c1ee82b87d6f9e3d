// The XML catalogue on Oracle: index definitions and their tags read from the admin
// schema's tables, and every write of the catalogue run as one block calling the
// xml_util package, whose :sql_code and :error_string make the product code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "shared_state/ora_package_call.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/xml_column_record.h"
#include "vyr/xml_index_record.h"

namespace vyr::ora {

// The document id column of the business table, the document table and the index table.
inline constexpr char16_t kXmlDocIdColumn[] = u"VYR_XML_ID";

// One DDL statement of the XML code: 0; -37 for a missing table; else -51 with the
// DBMS error kept and the statement logged.
int db_xml_ddl(DB_INSTANCE* inst, const std::u16string& sql);
// A keyword's value by parameter id; empty without a keyword.
std::u16string db_xml_keyword_param(const DB_DBTUNE_KEYWORD* k, int32_t id);

// The catalogue blocks, with the admin schema in every place the package is named.
std::u16string db_xml_columns_insert_block(std::u16string_view admin);
std::u16string db_xml_columns_update_block(std::u16string_view admin);
std::u16string db_xml_columns_delete_block(std::u16string_view admin);
std::u16string db_xml_indexes_insert_block(std::u16string_view admin);
std::u16string db_xml_indexes_update_block(std::u16string_view admin);
std::u16string db_xml_indexes_delete_block(std::u16string_view admin);
std::u16string db_xml_index_tags_insert_block(std::u16string_view admin);
std::u16string db_xml_index_tags_update_block(std::u16string_view admin);
std::u16string db_xml_index_tags_delete_block(std::u16string_view admin);

// Runs one block whose only outcome is :sql_code and :error_string (no success value of
// its own): 0; -998..-1 for a package's application error (DBMS code 0); -51 for any
// other code (it becomes the DBMS code) or for a statement that failed itself. The
// message names "<owner>.<name>"; the failure is logged.
// `also_success`, when not 0, is one more :sql_code that counts as success.
int32_t db_xml_procedure_run(DB_INSTANCE* inst, std::u16string_view block, std::span<const OraPackageBind> binds,
                             const char* name, std::u16string_view owner, int32_t also_success = 0);

// Readers. A definition with its tags (malloc'd); -334 when there is none, -51 for a
// statement failure, -12 for memory. A failed read leaves the record zeroed.
int32_t db_xmlindex_get_info_by_id(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* out);
int32_t db_xmlindex_get_info_by_name(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name,
                                     DB_XMLINDEX_INFO* out);
// Every shared definition (index type 1) with its tags; none gives count 0 and no array.
int32_t db_xmlindex_get_shared_list(DB_INSTANCE* inst, int32_t* count, DB_XMLINDEX_INFO** list);
// The definition's tags in tag-id order, read 100 rows a round trip.
int32_t S_xmlindex_get_tags(DB_INSTANCE* inst, int32_t index_id, DB_XMLINDEX_INFO* index);
// A copy with its own tag array; -12 when that cannot be allocated.
int32_t db_xmlindex_copy(const DB_XMLINDEX_INFO* source, DB_XMLINDEX_INFO* target);
// *in_use when two or more XML columns refer to the definition (the caller's column is one).
int32_t S_xmlindex_in_use(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name, bool* in_use);

// A native column's validation trigger on `table` (named after it, the column's
// position p and "_IU"): a document that is not NULL must be valid against the schema,
// else -20000. The schema and the message go in as literals, their quotes doubled.
std::u16string S_create_schema_trigger_sql(const std::u16string& table, const std::u16string& column,
                                           std::u16string_view schema, int32_t position);
// The schema a trigger body's ":NEW.<column>.isSchemaValid('<schema>')" names; false
// when the body has none for the column.
bool db_xml_trigger_schema(std::u16string_view body, std::u16string_view column, std::u16string* schema);

// [owner.]name with the current user as default owner, both as the catalogue holds them.
int32_t db_xmlindex_split_name(DB_INSTANCE* inst, const VYRWCHAR* name, std::u16string* owner,
                               std::u16string* index);

// Writes a column's catalogue row (index id, minimum id, keyword or NULL, xflags).
int32_t S_update_column_definition(DB_INSTANCE* inst, int32_t column_id, int32_t index_id, int32_t minimum_id,
                                        const VYRWCHAR* keyword, int32_t xflags);

// The column's text indexes brought up to date: the index table's when the column has
// an index, and with `documents` the document table's too, with their LOBs cached. The
// memory text (may be empty) goes into the synchronisation as a quoted literal.
int32_t S_update_text_index_by_column(DB_INSTANCE* inst, int32_t column_id, bool has_index,
                                           const std::u16string& memory, bool documents);

// The tags of a definition, one xml_util block each, every tag id drawn from the tag
// sequence first and written into its entry; the first failure ends it.
int32_t S_insert_index_tags(DB_INSTANCE* inst, int32_t count, DB_XMLINDEX_TAG* tags, int32_t index_id);

// The earlier two-table tag layout moved into the current tags table: the old key
// renamed and its foreign key dropped (failures only logged), the new table made by
// `create_temp` under the tags table's name with "_temp" (emptied when it exists), the
// tags copied in, the old tables dropped and the new one renamed. 0 or -51.
int32_t db_migrate_xml_tags(DB_INSTANCE* inst, const std::u16string& create_temp);
// Every index table of an indexed XML column given the nullable national string_tag
// column it lacks, with its index from the column's keyword. -26 for a string_tag that
// is not nullable, -53 for one of another type, -87 for a keyword that does not exist;
// a failed index is logged and kept as the instance's error, the run goes on.
int32_t db_update_xml_index_tables(DB_INSTANCE* inst);

}  // namespace vyr::ora
