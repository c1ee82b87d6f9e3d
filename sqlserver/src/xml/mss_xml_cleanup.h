// XML documents that no row refers to any more, and the privileges of the document and
// index-values tables, which follow their registered table's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/cli/xml/xml_doc_cleanup.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// Whether more than one row of the business and adds tables refers to the document.
// `prepare` prepares `statement` first (once per stream and column).
int db_is_xml_multiply_used(DB_INSTANCE* inst, DB_STREAM* stream, const std::u16string& business_table,
                            const std::u16string& adds_table, const std::u16string& row_id_column,
                            const std::u16string& xml_column, int32_t document_id, bool prepare, vyr::odbc::CliCursor& statement,
                            bool* multiply_used);

// One delete of the collected ids with `placeholders` markers (the ones beyond the ids
// NULL); prepared on first use, on the primary connection.
int db_xml_delete_docs_by_ids(DB_INSTANCE* inst, const std::u16string& doc_table, int32_t placeholders,
                              const std::vector<int32_t>& ids, vyr::odbc::CliCursor& statement, bool* prepared);

// An XML column of a registration as its catalogue row names it.
struct XmlColumnRef {
  int32_t id = 0;
  std::u16string name;
};
// The registration's XML columns from their catalogue.
int db_xml_registration_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<XmlColumnRef>* out);

// What a delete of rows in a state keeps per XML column (vyr/cli/xml/xml_doc_cleanup.h).
using vyr::cli::XmlDeleteColumn;
using vyr::cli::XmlDeleteContext;

// The registration's XML columns and table names into the context, once.
int db_xml_delete_context_init(DB_INSTANCE* inst, const DB_REGINFO& reg, XmlDeleteContext* context);
// Per column where the row has a document, its id among the collected ones when no
// other row of the table or its adds table refers to it.
int db_xml_collect_unused_doc_ids(DB_INSTANCE* inst, DB_STREAM* stream, XmlDeleteContext* context);
// The collected documents deleted, a statement of `placeholders` markers at a time;
// called once the rows that referred to them are gone.
int db_xml_delete_collected_docs(DB_INSTANCE* inst, XmlDeleteContext* context);

// " NOT EXISTS (SELECT column<gap>FROM table WHERE table.column = doc.vyr_xml_id)".
std::u16string db_xml_no_row_refers(const std::u16string& table, const std::u16string& column,
                                    const std::u16string& doc_table, const char16_t* gap);
// Runs an orphan delete; a failure is logged under the step's name.
int db_xml_run_orphan_delete(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& doc_table,
                             int commit_kind, const char* step);

// Every document of the registration's XML columns that no row (and, versioned, no adds
// row) refers to.
int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned);

// Grants on the registered table and on each XML column's document and index-values
// tables (SELECT with any other privilege; INSERT and DELETE there with UPDATE). -162 for
// a table of another database.
int db_xml_grant_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, bool with_grant_option,
                        const VYRWCHAR* grantee);
// The reverse; `held` is what the grantee holds before. -441 when nothing is left to
// revoke (SELECT stays while the grantee keeps another privilege).
int db_xml_revoke_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, const VYRWCHAR* grantee,
                         int32_t held);

}  // namespace vyr::sqlserver
