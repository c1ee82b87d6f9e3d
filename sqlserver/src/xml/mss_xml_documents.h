// XML documents on SQL Server: the shared document handling (vyr/cli/xml/xml_documents.h),
// the index-value insert and the re-indexing of a whole column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/cli/xml/xml_documents.h"
#include "vyr/common/xml_parse.h"
#include "vyr/xml_index_record.h"

namespace vyr::sqlserver {

using vyr::cli::db_xml_compressed_bound;
using vyr::cli::db_xml_detect_encoding;
using vyr::cli::db_xml_doc_to_wchars;
using vyr::cli::db_xml_blank_encoding;
using vyr::cli::db_xml_wchars_to_doc;
using vyr::cli::db_xml_plain_transfer_form;
using vyr::cli::db_xml_fetch_doc;
using vyr::cli::kXmlStringTagMax;

// The index values of one document (vyr/cli/xml/xml_documents.h), tags found under the
// database's case rule.
int db_xml_insert_tag_values(DB_INSTANCE* inst, const DB_XML_TAG_VALUE_LIST& values, int32_t doc_id,
                             const DB_XMLINDEX_INFO& index, vyr::odbc::CliCursor& insert);

// The prepared index-value insert of a column's index-values table; `gap` stands before
// VALUES (the re-indexing's, a stream's inserts' and its updates' differ). A stream's
// statements go on its connection's primary connection.
int db_xml_prepare_index_insert(DB_INSTANCE* inst, const std::u16string& idx_table, vyr::odbc::CliCursor* insert,
                                DB_STREAM* stream = nullptr, std::u16string_view gap = u"      ");

}  // namespace vyr::sqlserver
