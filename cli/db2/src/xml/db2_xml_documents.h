// The documents of an engine-storage XML column: its tables named under the registered
// table's owner, the insert of one document's index values, a document's conflict mark,
// and the re-indexing of the column's documents (DB_xml_index_values).
#pragma once

#include <cstdint>
#include <string>

#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;
struct DB_STREAM;

namespace vyr::db2 {

// "<owner>.<name>", the name alone without an owner.
std::u16string db_xml_owned(const VYRWCHAR* owner, const std::u16string& name);

// The index-values insert of a column's table: document id, tag id, double_tag,
// text_tag, string_tag (at most 256 characters); on the stream's statement when given.
int db_xml_prepare_index_insert(DB_INSTANCE* inst, const std::u16string& idx_table, vyr::odbc::CliCursor* insert,
                                DB_STREAM* stream);
// A document's doc_property; a failure leaves the statement's error in the extended error.
int db_xml_set_doc_property(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t column_id,
                            int32_t document_id, int32_t value);

}  // namespace vyr::db2
