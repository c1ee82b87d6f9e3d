// The XML state of a DB2 stream (the CLI family's, vyr/cli/xml/stream_xml.h): its
// product-stored XML columns, the statements that write their documents and index
// values, the buffers reused from row to row, and DB2's names and texts for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/db2_instance.h"
#include "vyr/cli/xml/stream_xml.h"
#include "vyr/cli/xml/xml_query_state.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// DB2's names, name rules and stream record for the shared XML state.
const vyr::cli::XmlQueryPolicy& db_xml_query_policy();
const vyr::cli::StreamXmlHost& db_xml_stream_host();

// The stream's state (null when it has none) and its release.
vyr::cli::StreamXml* db_stream_xml(DB_STREAM* stream);
void db_xml_free_stream_io(DB_STREAM* stream);

// The first of `count` new document ids of the column from the server's hook; -1 when
// the connection has none.
int64_t db_xml_get_new_doc_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t count);

// Whether two or more rows of the business and adds tables together refer to the
// document (the statement prepared first with `prepare`, kept for the next row).
int db_is_xml_multiply_used(DB_INSTANCE* inst, DB_STREAM* stream, const std::u16string& business_table,
                            const std::u16string& adds_table, const std::u16string& xml_column, int32_t document_id,
                            bool prepare, vyr::odbc::CliCursor& statement, bool* used);

// The state rebuilt with all XML columns of the registration and the row's document ids
// (one per column in the state's order, -1 for NULL or a missing row); no ids when the
// table has no XML column.
int db_xml_fetch_ids(DB_STREAM* stream, const DB_REGINFO& registration, const VYRWCHAR* row_id_column, int64_t row_id,
                     std::vector<int32_t>* ids);

}  // namespace vyr::db2
