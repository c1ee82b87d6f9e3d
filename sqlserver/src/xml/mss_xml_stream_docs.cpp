// The documents a stream writes (vyr/cli/xml/stream_xml.h): SQL Server's texts on the
// document and index-values tables, the state of its stream record, and the document ids
// of a row.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_procedures.h"
#include "connection/mss_stream.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_cleanup.h"
#include "xml/mss_xml_columns.h"
#include "xml/mss_xml_documents.h"
#include "vyr/cli/xml/xml_query_state.h"
#include "xml/mss_xml_stream_state.h"

namespace vyr::sqlserver {
namespace {

// For k = 3 the result is " IN (?,?,?)". The closing parenthesis comes with the last marker, so k
// has to be at least 1: with k = 0 the loop adds nothing and the list stays open.
std::u16string xs_id_list(int32_t k) {
  std::u16string s = u" IN (";
  for (int32_t i = 0; i < k; ++i) s += i + 1 < k ? u"?," : u"?)";
  return s;
}

// The markers run id, property, document, value, which is not the order of doc_update_text. Code
// that binds values has to follow the text it prepared.
std::u16string doc_insert_text(const MssXmlStreamColumn& col) {
  return u"INSERT INTO " + col.doc_table + u" (vyr_xml_id, doc_property, xml_doc, xml_doc_val)        VALUES (?,?,?,?)";
}

// The three values take markers 1 to 3 and the ids start at marker 4, so k = 2 gives five markers
// with the ids at 4 and 5. All listed documents receive the same three values.
std::u16string doc_update_text(const MssXmlStreamColumn& col, int32_t k) {
  return u"UPDATE " + col.doc_table + u" SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id" +
         xs_id_list(k);
}

// With no values to set, the ids start at marker 1 here, three places earlier than in
// doc_update_text.
std::u16string doc_delete_text(const MssXmlStreamColumn& col, int32_t k) {
  return u"DELETE FROM " + col.doc_table + u" WHERE vyr_xml_id" + xs_id_list(k);
}

// Same marker layout as doc_delete_text but on the index-values table, so one list of k ids can be
// bound to both statements in the same way.
std::u16string idx_delete_text(const MssXmlStreamColumn& col, int32_t k) {
  return u"DELETE FROM " + col.idx_table + u" WHERE vyr_xml_id" + xs_id_list(k);
}

// The gap before VALUES differs between a stream's inserts and its updates.
int prepare_index_insert(DB_INSTANCE* inst, const std::u16string& idx_table, vyr::odbc::CliCursor* insert,
                         DB_STREAM* stream, bool for_update) {
  return db_xml_prepare_index_insert(inst, idx_table, insert, stream,
                                     for_update ? u"            " : u"             ");
}

// Only the XML column's name is bracketed here; the table names and the row id column are passed
// on unchanged.
int multiply_used(DB_INSTANCE* inst, DB_STREAM* stream, const std::u16string& business_table,
                  const std::u16string& adds_table, const std::u16string& row_id_column, const VYRWCHAR* xml_column,
                  int32_t document_id, bool prepare, vyr::odbc::CliCursor& statement, bool* used) {
  return db_is_xml_multiply_used(inst, stream, business_table, adds_table, row_id_column,
                                 db_bracket_identifier(xml_column), document_id, prepare, statement, used);
}

// Gives the shared code its base type StreamXml in place of MssStreamXml. Null, for no stream or
// no state, passes through.
vyr::cli::StreamXml* state_of(DB_STREAM* stream) { return db_stream_xml(stream); }

// The entries are matched to StreamXmlHost by position, so their order must follow that struct.
// The last two have the same signature: swapped, they would still compile, and document deletes
// would go to the index-values table and the reverse.
const vyr::cli::StreamXmlHost kHost{state_of,
                                    db_stream_xml_cache_init,
                                    prepare_index_insert,
                                    db_xml_insert_tag_values,
                                    db_xml_set_doc_property,
                                    db_xml_get_next_id,
                                    multiply_used,
                                    doc_insert_text,
                                    doc_update_text,
                                    doc_delete_text,
                                    idx_delete_text};

}  // namespace

// Null covers both a null stream and a stream without XML state, so callers need one test only.
MssStreamXml* db_stream_xml(DB_STREAM* stream) { return stream ? stream->xml : nullptr; }

const MssXmlStreamColumn* db_stream_xml_column_at(DB_STREAM* stream, int32_t stream_column) {
  return vyr::cli::stream_xml_column_at(kHost, stream, stream_column);
}

// The log files are deleted through the stream's instance, so the stream has to be freed while
// that instance is still usable. With no instance the loop is skipped and only the memory is
// released.
void db_xml_stream_free(DB_STREAM* stream) {
  if (!stream) return;
  // The log files of a query's XPath conditions live as long as the state.
  if (stream->xml && stream->common.instance)
    for (const MssXmlXpathColumn& c : stream->xml->xpaths)
      if (!c.logfile_name.empty()) DB_log_delete(stream->common.instance, c.logfile_name.c_str());
  // This comes after the loop because the log file names belong to the state. Deleting null does
  // nothing, so a stream without state, or a second call, passes through here unharmed.
  delete stream->xml;
  stream->xml = nullptr;
  stream->xml_release = nullptr;
}

// Building the state goes through the query policy and not kHost. This function is itself an entry
// of kHost, which lets the shared write code ask for the state.
int db_stream_xml_cache_init(DB_STREAM* s, const DB_REGINFO& reg, int16_t count, const DB_COLUMN_DEF* defs) {
  return vyr::cli::xml_stream_cache_init(db_xml_query_policy(), s, reg, count, defs);
}

int db_xml_prepare_inserts(DB_STREAM* s, const DB_REGINFO& reg, int16_t count, const DB_COLUMN_DEF* defs) {
  return vyr::cli::stream_xml_prepare_inserts(kHost, s, reg, count, defs);
}

int db_xml_insert_row_docs(DB_STREAM* s, const int16_t* indicators, void* const* values) {
  return vyr::cli::stream_xml_insert_row_docs(kHost, s, indicators, values);
}

// Which columns are written depends on the doc_id values already in the state, so these must be
// set for the current row before the call.
int db_execute_insert_xml(DB_STREAM* s, const int16_t* indicators, void* const* values) {
  return vyr::cli::stream_xml_execute_insert(kHost, s, indicators, values);
}

// The statement texts contain k markers, so a list of another length needs a new prepare. The same
// holds when a column changes between NULL and a value, since that switches between the update and
// the delete text.
int db_xml_prepare_update_by_ids(DB_STREAM* s, int32_t k, const int16_t* indicators) {
  return vyr::cli::stream_xml_prepare_update_by_ids(kHost, s, k, indicators);
}

int db_execute_update_xml(DB_STREAM* s, const int16_t* indicators, void* const* values) {
  return vyr::cli::stream_xml_execute_update(kHost, s, indicators, values);
}

int db_xml_update_state_docs(DB_STREAM* s, const std::u16string& business_table, const std::u16string& adds_table,
                             const std::u16string& row_id_column, const int32_t* current_ids, bool from_other_state,
                             const int16_t* indicators, void* const* values, bool* in_place) {
  return vyr::cli::stream_xml_update_state_docs(kHost, s, business_table, adds_table, row_id_column, current_ids,
                                                from_other_state, indicators, values, in_place);
}

// Reading ids needs none of the write statements, hence the query policy again. As the state is
// rebuilt, a column pointer obtained earlier from db_stream_xml_column_at should not be used after
// this call.
int db_xml_fetch_ids(DB_STREAM* s, const DB_REGINFO& reg, const VYRWCHAR* row_id_column, int64_t row_id,
                     std::vector<int32_t>* ids, bool* found) {
  return vyr::cli::xml_stream_fetch_ids(db_xml_query_policy(), s, reg, row_id_column, row_id, ids, found);
}

}  // namespace vyr::sqlserver
