// Documents of XML columns that rows deleted in a state leave unused: per column the
// document of the row at hand, the multiple-use test, the ids no other row uses, and
// their delete once the rows that referred to them are gone. The build hands in its
// multiple-use test and its delete by a list of ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_orphan_docs.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// What a delete of rows in a state keeps per XML column: the document of the row at
// hand, the multiple-use test, the ids no other row uses and their delete.
struct XmlDeleteColumn {
  std::u16string name, doc_table;
  int32_t current_id = 0;
  bool no_document = true;
  vyr::odbc::CliCursor test;
  bool test_prepared = false;
  std::vector<int32_t> collected;
  vyr::odbc::CliCursor del;
  bool del_prepared = false;
};
struct XmlDeleteContext {
  bool loaded = false;
  std::u16string business_table, adds_table, row_id_column;
  int32_t placeholders = 100;  // markers of a delete of collected ids
  std::vector<std::unique_ptr<XmlDeleteColumn>> columns;
};

// The build's statements of the clean-up.
struct XmlDocCleanupCalls {
  // Whether more than one row of the business and adds tables refers to the document of
  // the named column (the statement prepared first with `prepare`).
  int (*multiply_used)(DB_INSTANCE* inst, DB_STREAM* stream, const std::u16string& business_table,
                       const std::u16string& adds_table, const std::u16string& row_id_column,
                       const std::u16string& column_name, int32_t document_id, bool prepare,
                       vyr::odbc::CliCursor& statement, bool* used);
  // One delete of the ids with `placeholders` markers (those beyond the ids NULL);
  // prepared on first use.
  int (*delete_by_ids)(DB_INSTANCE* inst, const std::u16string& doc_table, int32_t placeholders,
                       const std::vector<int32_t>& ids, vyr::odbc::CliCursor& statement, bool* prepared);
};

// The registration's XML columns with their document tables, its business and adds
// tables (the build's names, from its orphan policy) and `row_id_column`, into the
// context once.
int xml_delete_context_load(const XmlOrphanDocsPolicy& names, DB_INSTANCE* inst, const DB_REGINFO& reg,
                            const std::u16string& row_id_column, XmlDeleteContext* context);

// "DELETE FROM <doc table> WHERE vyr_xml_id IN (?,...)" with `placeholders` markers,
// those beyond the ids NULL; prepared on first use, on the primary connection. A failure
// keeps its diagnostics through the policy.
int xml_delete_docs_by_ids(const XmlOrphanDocsPolicy& names, DB_INSTANCE* inst, const std::u16string& doc_table,
                           int32_t placeholders, const std::vector<int32_t>& ids, vyr::odbc::CliCursor& statement,
                           bool* prepared);

// Per column where the row has a document, its id among the collected ones when no
// other row of the table or its adds table refers to it.
int xml_collect_unused_doc_ids(DB_INSTANCE* inst, DB_STREAM* stream, const XmlDocCleanupCalls& calls,
                               XmlDeleteContext* context);
// The collected documents deleted, a statement of `placeholders` markers at a time;
// called once the rows that referred to them are gone.
int xml_delete_collected_docs(DB_INSTANCE* inst, const XmlDocCleanupCalls& calls, XmlDeleteContext* context);

}  // namespace vyr::cli
