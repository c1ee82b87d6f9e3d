// The documents of a one-row update on Informix: a new value of an XML column is written
// as a new document (under a new id from the server) before the row takes its id, and
// the document the row held before is deleted once no row holds it any more, its tag
// rows with it. A NULL value leaves the row without a document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/column_def.h"
#include "vyr/reginfo.h"
#include "xml/ifx_xml_documents.h"

namespace vyr::informix {

struct UpdateXml {
  std::unique_ptr<XmlWrites> writes;
  std::vector<int32_t> old_ids;  // per column of the writes, the row's document before
};

// The registration's XML columns among the update's (none: *out stays null); an update
// by a condition of a table whose XML columns it sets is refused (-83).
int db_update_xml_set_up(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<std::u16string>& columns,
                         bool by_row, std::unique_ptr<UpdateXml>* out);
// Whether column i of the update is one of its XML columns.
bool db_update_xml_column(const UpdateXml& x, size_t i);
// Before the row changes: the documents it holds, the new ids of the values set and their
// documents written.
int db_update_xml_before(DB_STREAM* stream, UpdateXml& x, const DB_REGINFO& reg, const std::u16string& table,
                         const std::u16string& rowid, int64_t row_id, const int16_t* indicators, void* const* values);
// The id column i binds (0: NULL).
int32_t db_update_xml_doc_id(const UpdateXml& x, size_t i);
// After the row changed: each document it held before and holds no more, deleted when no
// row of the table holds it.
int db_update_xml_after(DB_STREAM* stream, UpdateXml& x, const std::u16string& table);
// A failed row: the documents written for it go with the user's transaction.
void db_update_xml_failed(DB_STREAM* stream);

}  // namespace vyr::informix
