// XML documents of multiversioned tables on Oracle: whether a document is shared by
// more than one row version, what a versioned update does with a row's document, the
// documents of deleted adds rows, and the documents no row refers to any more.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stream/ora_stream.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"
#include "xml/ora_xml_stream_io.h"

namespace vyr::ora {

// Row value indicators of a stream: 1 NULL, 2 a value.
enum : int16_t { kXmlValueNull = 1, kXmlValuePresent = 2 };

// What a versioned update does with one XML column of a row.
enum class OraXmlStateAction { kNone, kNewDocument, kDeleteInPlace, kUpdateInPlace };
// From the current and new indicators and whether the current document is shared: a
// new value over none, or over a shared document, is a new document (the shared one
// stays for the other rows); an unshared document is updated or deleted in place; a
// shared one set to NULL stays. `needs_test` tells whether the sharing matters.
OraXmlStateAction db_xml_state_update_action(int16_t old_ind, int16_t new_ind, bool multiply_used);
bool db_xml_state_update_needs_test(int16_t old_ind, int16_t new_ind);

// Whether more than one row of the base and adds tables refers to the document: the
// statement prepared when `prepare` (the caller keeps it for the stream), executed for
// one row and one more. -51 with the DBMS error in the stream.
int32_t db_is_xml_multiply_used(DB_STREAM* stream, const std::u16string& base_table, const std::u16string& adds_table,
                                const std::u16string& rowid_column, const std::u16string& xml_column, int32_t doc_id,
                                bool prepare, DB_VYA* statement, bool* used);

// One row of a versioned update as its documents see it: the state whose version the
// update reads (0 the base row) and the state it edits (both 0: the base row edited in
// place, outside a state, whose document other row versions may hold too).
struct OraXmlStateRow {
  std::u16string base_table, adds_table, rowid_column;
  int64_t row_id = 0, row_state = 0, edit_state = 0;
};
// The documents of one row of a versioned update (the stream's record set up by
// db_xml_stream_update_init), written before the row version: ids[stream column] the
// document id the version holds, 0 for NULL. The version another state (or the base
// table) wrote keeps its document, so the edit state's new version gets a new one; the
// edit state's own version changes its document in place unless another row version
// holds it too.
int32_t db_xml_update_state_docs(DB_STREAM* stream, int32_t registration_id, const OraXmlStateRow& row,
                                 const int16_t* indicators, void* const* values, int32_t* ids);
// The same as the instance's hook.
int32_t db_xml_update_state_docs_hook(DB_STREAM* stream, int32_t registration_id, const std::u16string& base_table,
                                      const std::u16string& adds_table, const std::u16string& rowid_column,
                                      int64_t row_id, int64_t row_state, int64_t edit_state,
                                      const int16_t* indicators, void* const* values, int32_t* ids);

// The documents of a batch of n deleted adds rows: one delete of n placeholders, the
// column's ids bound first and NULL after them. -51 with the DBMS error in the stream.
int32_t db_state_delete_xmldocs(DB_STREAM* stream, const std::u16string& owner, int32_t column_id,
                                const std::vector<int32_t>& ids, int32_t n);

// The documents of the edit state's own adds rows (row id, state) about to be deleted,
// at most 150: each row's ids read, the documents no other row version holds deleted
// with one statement a column (their index rows go with them). The first failure, the
// DBMS error in the stream.
int32_t db_xml_state_delete_docs(DB_STREAM* stream, const DB_REGINFO& registration, const std::u16string& base_table,
                                 const std::u16string& adds_table, const std::u16string& rowid_column,
                                 const std::vector<std::pair<int64_t, int64_t>>& rows);

// One XML column of a state's deleted adds rows: its multiply-used test (prepared on the
// column's first row) and the documents its deleted rows leave to nobody.
struct OraXmlDeletedDocs {
  int32_t column_id = 0;
  std::u16string column;
  DB_VYA test{};
  bool prepared = false;
  std::vector<int32_t> doomed;
};
// The documents of one deleted row (ids one a column, -1 for NULL) that no other row
// refers to, added to their columns' lists. The test's failure.
int32_t db_xml_collect_unshared_ids(DB_STREAM* stream, const std::u16string& base_table,
                                    const std::u16string& adds_table, const std::u16string& rowid_column,
                                    std::vector<OraXmlDeletedDocs>* columns, const std::vector<int32_t>& ids);
void db_xml_deleted_docs_free(std::vector<OraXmlDeletedDocs>* columns);

// The documents of every XML column of the registered table that no row of the
// business table, nor of its adds table when it is versioned, refers to; with commit
// each column's delete commits, else the caller's transaction keeps them. -51.
int32_t db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& registration, bool commit = true);
// The same in the caller's transaction, as the instance's hook for a stream's deletes.
int32_t db_xml_delete_orphan_docs_hook(DB_INSTANCE* inst, const DB_REGINFO* registration);

// One XML column with the log file of the document ids it may have dropped.
struct OraXmlLoggedColumn {
  int32_t column_id = 0;
  std::u16string column_name;
  DB_LOGFILE_INFO logfile{};
};
// Where the document ids an operation is about to drop are read from: the adds rows of
// a state named by a log file of row ids, the adds rows of a list of states, the rows of
// a list of deleting states' deletes rows (their base rows) and the adds rows of a list
// of adding states, or the rows of a condition on a table. State lists are ids
// separated by commas, written back as the numbers they hold.
struct OraXmlIdSource {
  enum Kind { kByLogfile, kByStates, kByDeletesAndAdds, kByCondition } kind = kByCondition;
  std::u16string table;          // the adds table, or the condition's table
  std::u16string deletes_table;  // kByDeletesAndAdds
  std::u16string delete_states, add_states;
  std::u16string condition;      // kByCondition
  DB_LOGFILE_INFO logfile{};     // kByLogfile: its data table holds the row ids
  int64_t state_id = 0;          // kByLogfile
};
// The SELECT (data id and id, or id alone without `data_id`) of the document ids of one
// XML column from the deletes and adds source; the condition on `source.table` of the
// other sources (the states': VYR_STATE_ID among them and the column not NULL). -66 for a state list that is no list of ids; -322 for a column that is
// no plain name.
int32_t db_xml_log_ids_select(const DB_REGINFO& registration, const OraXmlIdSource& source,
                              const std::u16string& column, bool with_data_id, int32_t data_id,
                              std::u16string* select);
int32_t db_xml_log_ids_condition(DB_INSTANCE* inst, const DB_REGINFO& registration, const OraXmlIdSource& source,
                                 const std::u16string& column, std::u16string* condition);
// One temporary log file per XML column of the registered table, holding the document
// ids the source's rows refer to, each closed; none without XML columns. On a failure
// the log files made so far are deleted (the instance's error kept) and *out is empty.
// The caller deletes them when done, after db_xml_delete_orphan_docs_by_log.
int32_t db_xml_logfiles_create(DB_INSTANCE* inst, const DB_REGINFO& registration, const OraXmlIdSource& source,
                               std::vector<OraXmlLoggedColumn>* out);
int32_t db_xml_logfiles_by_logfile(DB_INSTANCE* inst, const DB_REGINFO& registration, const std::u16string& adds_table,
                                   const DB_LOGFILE_INFO& logfile, int64_t state_id,
                                   std::vector<OraXmlLoggedColumn>* out);
int32_t db_xml_logfiles_by_states(DB_INSTANCE* inst, const DB_REGINFO& registration, const std::u16string& adds_table,
                                  const std::u16string& states, std::vector<OraXmlLoggedColumn>* out);
int32_t db_xml_logfiles_by_deletes_and_adds(DB_INSTANCE* inst, const DB_REGINFO& registration,
                                            const std::u16string& adds_table, const std::u16string& deletes_table,
                                            const std::u16string& delete_states, const std::u16string& add_states,
                                            std::vector<OraXmlLoggedColumn>* out);
int32_t db_xml_log_doc_ids(DB_INSTANCE* inst, const DB_REGINFO& registration, const std::u16string& table,
                           const std::u16string& condition, std::vector<OraXmlLoggedColumn>* out);

// The documents the log files name that no business or adds row refers to any more,
// committed when asked. -51.
int32_t db_xml_delete_orphan_docs_by_log(DB_INSTANCE* inst, const DB_REGINFO& registration,
                                         const std::vector<OraXmlLoggedColumn>& columns, bool commit);

// Privileges (2 SELECT, 4 UPDATE, 8 INSERT, 0x10 DELETE) on the registered table and
// its XML columns' document and index tables: a change brings SELECT along, and an
// UPDATE of the table INSERT and DELETE on the XML tables (a row's update writes and
// deletes documents). The index tables' answers are not checked.
int32_t db_xml_grant_access(DB_INSTANCE* inst, const DB_REGINFO& registration, int32_t privileges,
                            int32_t with_grant_option, const VYRWCHAR* user);
// The revoke of `privileges` from a user holding `held`: SELECT stays while a change
// privilege stays, INSERT and DELETE on the XML tables while UPDATE stays; -441 when
// nothing is left to revoke.
int32_t db_xml_revoke_access(DB_INSTANCE* inst, const DB_REGINFO& registration, int32_t privileges,
                             const VYRWCHAR* user, int32_t held);

// A value an update carries over unchanged: the document behind its header without its
// last byte (the terminator); nothing for a value shorter than 2 bytes.
int32_t db_xml_doc_dup(const OraXmlDocValue& value, std::vector<uint8_t>* copy);

}  // namespace vyr::ora
