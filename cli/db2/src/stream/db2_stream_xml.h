// The documents of product-stored XML columns in DB2's edit streams. The XML code, a
// layer above the streams, registers how they are written; the streams only hand it each
// row. A row with documents is one unit: its documents and its row go in together under
// a savepoint, and a failure of either leaves neither behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connection/db2_instance.h"
#include "vyr/cli/versioning/state_deletes.h"
#include "vyr/cli/versioning/state_updates.h"
#include "vyr/cli/xml/xml_doc_cleanup.h"
#include "vyr/column_def.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

struct Db2StreamXmlHooks {
  // The stream's document inserts for the registration's XML columns among the edit's
  // described columns; no state when it has none.
  int (*set_up)(DB_STREAM* stream, const DB_REGINFO& registration, const std::vector<DB_COLUMN_DEF>& defs);
  // The row's documents written: each XML column's id into `ids` at its column's index
  // (0: the row holds no document there). Whether the stream has XML columns at all.
  int (*insert_docs)(DB_STREAM* stream, const int16_t* indicators, void* const* values, std::vector<int32_t>* ids);
  // A one-row update's document state for the XML columns among the columns it sets
  // (their names as the UPDATE writes them), the row found in `target` by `key`.
  int (*update_set_up)(DB_STREAM* stream, const DB_REGINFO& registration, const std::vector<std::u16string>& columns,
                       const std::u16string& target, const std::u16string& key);
  // The updated row's documents before the row: its current ids read; a new value of a
  // column without a document written under a new id, into `ids`; a column with one
  // keeps its id (0 in `ids` for a NULL).
  int (*update_docs)(DB_STREAM* stream, int64_t row_id, const int16_t* indicators, void* const* values,
                     std::vector<int32_t>* ids);
  // After the row: the kept documents rewritten with the new value, or deleted for a NULL.
  int (*update_after)(DB_STREAM* stream, const int16_t* indicators, void* const* values);
  // A delete in a state: the registration's XML columns and tables into the clean-up
  // context (once); the documents only the row at hand refers to collected; the
  // collected ones deleted once the rows are gone.
  int (*delete_init)(DB_INSTANCE* inst, const DB_REGINFO& registration, vyr::cli::XmlDeleteContext* context);
  int (*delete_collect)(DB_INSTANCE* inst, DB_STREAM* stream, vyr::cli::XmlDeleteContext* context);
  int (*delete_collected)(DB_INSTANCE* inst, vyr::cli::XmlDeleteContext* context);
  // An update in a state: the stream's XML state for the update's columns (their names
  // appended to the read's), its column count, the row's documents by its current ids
  // (a shared one left alone and written new), and after the row those changed in place.
  int (*state_update_init)(DB_STREAM* stream, const DB_REGINFO& registration, int16_t count,
                           const DB_COLUMN_DEF* defs, std::vector<std::u16string>* names);
  size_t (*state_update_columns)(DB_STREAM* stream);
  int (*state_update_docs)(DB_STREAM* stream, const std::u16string& business_table, const std::u16string& adds_table,
                           const std::u16string& row_id_column, const int32_t* current_ids, bool from_other_state,
                           const int16_t* indicators, void* const* values, bool* in_place);
  int (*state_update_in_place)(DB_STREAM* stream, const int16_t* indicators, void* const* values);
  // Whether the stream's XML state has columns; whether column i is one of them.
  bool (*has_columns)(DB_STREAM* stream);
  bool (*is_column)(DB_STREAM* stream, int32_t column);
  // The document id the row refers to in XML column i after its documents were written
  // (0 none); false when column i is not one.
  bool (*doc_id_at)(DB_STREAM* stream, int32_t column, int32_t* id);
};

// Registered once by the XML code (null until then).
void db_stream_xml_hooks_set(const Db2StreamXmlHooks* hooks);
struct Db2StreamXmlRegistration {
  explicit Db2StreamXmlRegistration(const Db2StreamXmlHooks* hooks) { db_stream_xml_hooks_set(hooks); }
};

// The edit's XML statements made for its registration (nothing without XML columns or
// without the XML code).
int db_stream_xml_set_up(DB_STREAM* stream, const DB_REGINFO* registration, const std::vector<DB_COLUMN_DEF>& defs);

// The row itself, run with the values the row is written with.
// A one-row update's XML state (nothing without XML columns or without the XML code).
int db_stream_xml_update_set_up(DB_STREAM* stream, const DB_REGINFO* registration,
                                const std::vector<std::u16string>& columns, const std::u16string& target,
                                const std::u16string& key);

// The state edits' document clean-up through the XML code (without it a table with XML
// columns is refused), and what a delete in a state refuses: DB2's own XML columns, and
// raster columns without the raster part's calls (stream/db2_stream_rasters.h).
void db_stream_xml_state_policy(vyr::cli::StateEditPolicy* policy);
int db_state_delete_refused(const DB_REGINFO& registration);
// An update in a state: its documents through the XML code, and what it refuses (the
// same as a delete).
void db_stream_xml_state_update_policy(vyr::cli::StateUpdatePolicy* policy);
int db_state_update_refused(const DB_REGINFO& registration);
// The document id update column j binds, when it is an XML column of the stream's state.
bool db_stream_xml_doc_id_at(DB_STREAM* stream, int32_t column, int32_t* id);

using Db2EditRow = std::function<int(const int16_t* indicators, void* const* values)>;

// One inserted row with its documents: written first, the row then takes their ids in
// place of the client's XML values. A stream without XML columns runs the row as it is.
int db_stream_xml_insert_row(DB_STREAM* stream, const int16_t* indicators, void* const* values, const Db2EditRow& run);
// One row of a one-row update (`count` values, the row `row_id`) with its documents: new
// ones written before the row, the kept ones rewritten or deleted after it.
int db_stream_xml_update_row(DB_STREAM* stream, int64_t row_id, int16_t count, const int16_t* indicators,
                             void* const* values, const Db2EditRow& run);

}  // namespace vyr::db2
