// The XML state of a CLI build's stream: its product-stored XML columns and where they
// sit among its columns, the statements that write their documents and index values and
// the buffers reused from row to row, and the documents the stream writes: one row of a
// column's document table per new document (under an id from the server), its index
// values beside it, and the documents of updated rows replaced, deleted or written new
// when another row shares them. The build hands in its texts, how it reaches the state
// of its stream record, and its own helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/column_def.h"
#include "vyr/common/xml_parse.h"
#include "vyr/core/deflate.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "vyr/xml_column_record.h"
#include "vyr/xml_index_record.h"

namespace vyr::cli {

// One XML column of the state.
struct StreamXmlColumn {
  StreamXmlColumn() = default;
  StreamXmlColumn(const StreamXmlColumn&) = delete;
  StreamXmlColumn& operator=(const StreamXmlColumn&) = delete;
  ~StreamXmlColumn();

  DB_XMLCOLUMN_INFO info{};
  DB_XMLINDEX_INFO* index = nullptr;  // with its tags; null when the column has none
  int32_t stream_column = -1;         // index among the stream's columns (values, indicators)
  std::u16string doc_table, idx_table;
  // The document insert and the index-value insert of inserts; the document update (or
  // delete) by id list, the index-value insert and the index-value delete of updates.
  vyr::odbc::CliCursor doc_insert, idx_insert, doc_update, idx_update_insert, idx_delete;
  bool insert_ready = false;
  int32_t update_ids = 0;         // ids per list the update statements take (0 not prepared)
  int16_t update_indicator = 0;   // the indicator the document update was prepared for
  // The current row: its new document's id (0 none); the update's id list.
  int32_t doc_id = 0;
  std::vector<int32_t> ids;
  bool has_ids = false;
  bool new_document = false;  // written under a new id by the versioned update
  // The multiple-use test of the versioned update.
  vyr::odbc::CliCursor use_test;
  bool use_test_ready = false;
  std::u16string wide;  // the UTF-16 document while its statement runs
  std::vector<uint8_t> fetched;  // a fetched document in transfer form
  // A layer query's: the column's table, and the document read by id for each row.
  std::u16string database, owner, table;
  vyr::odbc::CliCursor doc_fetch;
  bool fetch_ready = false;
};

// An XML column of a layer query constrained by an XPath expression: the condition it
// compiled to, or the log file of the matching document ids (deleted with the state).
struct StreamXmlXpathColumn {
  DB_REGINFO registration{};
  DB_XMLCOLUMN_INFO info{};
  std::u16string expression, doc_table, sql, logfile_name;
  int64_t logfile_id = 0;
};

// An XML column of a layer query whose documents must have this doc_property.
struct StreamXmlPropertyColumn {
  DB_REGINFO registration{};
  DB_XMLCOLUMN_INFO info{};
  int32_t value = 0;
};

// An XML column of a layer query restricted by a client's log file of document ids. The
// log file is the client's: it outlives the state.
struct StreamXmlLogColumn {
  DB_REGINFO registration{};
  DB_XMLCOLUMN_INFO info{};
  std::u16string logfile;
};

struct StreamXml {
  StreamXml() = default;
  StreamXml(const StreamXml&) = delete;
  StreamXml& operator=(const StreamXml&) = delete;
  ~StreamXml();

  DB_REGINFO registration{};
  std::vector<std::unique_ptr<StreamXmlColumn>> columns;
  MUB_ZSTREAM* deflate = nullptr;
  std::vector<uint8_t> packed;  // the compressed or plain document being written
  // A layer query's state: its columns span the query's tables.
  bool query = false;
  std::vector<StreamXmlXpathColumn> xpaths;
  std::vector<StreamXmlPropertyColumn> properties;
  std::vector<StreamXmlLogColumn> logs;
};

// What the shared document writes ask of the build.
struct StreamXmlHost {
  // The stream's state (null when it has none), and the state made for a registration's
  // XML columns among the stream's columns (kept when made for it already).
  StreamXml* (*state)(DB_STREAM* stream);
  int (*cache_init)(DB_STREAM* stream, const DB_REGINFO& registration, int16_t count, const DB_COLUMN_DEF* defs);
  // The index-value insert of a column's index-values table, for a stream's inserts or
  // its updates; the index values of one document through it.
  int (*prepare_index_insert)(DB_INSTANCE* inst, const std::u16string& idx_table, vyr::odbc::CliCursor* insert,
                              DB_STREAM* stream, bool for_update);
  int (*insert_tag_values)(DB_INSTANCE* inst, const DB_XML_TAG_VALUE_LIST& values, int32_t doc_id,
                           const DB_XMLINDEX_INFO& index, vyr::odbc::CliCursor& insert);
  // A document's doc_property (1: a value conflicted with its tag).
  int (*set_doc_property)(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int32_t column_id,
                          int32_t doc_id, int32_t value);
  // The first of `count` new document ids from the server; -1 without its hook.
  int64_t (*next_id)(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t count);
  // Whether more than one row of the business and adds tables refers to the document
  // (the statement prepared first with `prepare`).
  int (*multiply_used)(DB_INSTANCE* inst, DB_STREAM* stream, const std::u16string& business_table,
                       const std::u16string& adds_table, const std::u16string& row_id_column,
                       const VYRWCHAR* xml_column, int32_t document_id, bool prepare, vyr::odbc::CliCursor& statement,
                       bool* used);
  // The texts on a column's tables: the document insert (id, doc_property, xml_doc,
  // xml_doc_val), the document update (xml_doc, doc_property, xml_doc_val, then the ids)
  // and delete by a list of `ids` ids, and the index values' delete by such a list.
  std::u16string (*doc_insert_sql)(const StreamXmlColumn& column);
  std::u16string (*doc_update_sql)(const StreamXmlColumn& column, int32_t ids);
  std::u16string (*doc_delete_sql)(const StreamXmlColumn& column, int32_t ids);
  std::u16string (*idx_delete_sql)(const StreamXmlColumn& column, int32_t ids);
};

// The state's XML column at that index among the stream's columns, null when none is.
const StreamXmlColumn* stream_xml_column_at(const StreamXmlHost& host, DB_STREAM* stream, int32_t stream_column);

// The document inserts and index-value inserts of every XML column prepared; 0 with
// nothing done when the registration has no XML columns.
int stream_xml_prepare_inserts(const StreamXmlHost& host, DB_STREAM* stream, const DB_REGINFO& registration,
                               int16_t count, const DB_COLUMN_DEF* defs);
// The row's documents under new ids from the server (each column's doc_id, 0 when the
// row carries none), written with their index values. A row of an insert.
int stream_xml_insert_row_docs(const StreamXmlHost& host, DB_STREAM* stream, const int16_t* indicators,
                               void* const* values);
// A document row (and its index values) for every XML column whose doc_id is above 0
// and whose value is not NULL. A value that conflicts with its tag marks the document
// (doc_property 1). Failures of the document's statement roll back the user transaction.
int stream_xml_execute_insert(const StreamXmlHost& host, DB_STREAM* stream, const int16_t* indicators,
                              void* const* values);
// The document updates of every XML column for id lists of `ids_per_list` ids: an update
// of the document where the row's indicator gives a value, else a delete; the index
// values are deleted by the same list and, for a value, inserted again.
int stream_xml_prepare_update_by_ids(const StreamXmlHost& host, DB_STREAM* stream, int32_t ids_per_list,
                                     const int16_t* indicators);
// Every XML column with ids: each listed document replaced by the row's document or
// deleted, its index values rebuilt.
int stream_xml_execute_update(const StreamXmlHost& host, DB_STREAM* stream, const int16_t* indicators,
                              void* const* values);
// The row's documents in a versioned update, by the row's current document ids (0 none)
// and whether the row comes from another state than the edited one (its documents are
// then that version's too). A document no other row refers to is changed in place (or
// deleted when the new value is NULL) and keeps its id; a shared one stays as it is and
// the new document gets a new id. Each column's doc_id is what the row refers to
// afterwards. New documents are written here; *in_place tells that
// stream_xml_execute_update must run once the row is written.
int stream_xml_update_state_docs(const StreamXmlHost& host, DB_STREAM* stream, const std::u16string& business_table,
                                 const std::u16string& adds_table, const std::u16string& row_id_column,
                                 const int32_t* current_ids, bool from_other_state, const int16_t* indicators,
                                 void* const* values, bool* in_place);

}  // namespace vyr::cli
