// The XML columns of a DB2 layer query: the searches on them written into the query's
// FROM and WHERE parts, and each fetched row's documents. The query's XML state (the
// selected and searched product-stored columns, the XPath conditions compiled) is made
// by the XML code, a layer above the streams, through the calls it registers here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/stream/xml_query.h"
#include "vyr/column_def.h"

namespace vyr::db2 {

struct Db2LayerQueryXmlHooks {
  // The query's XML state made (an earlier one goes): none when no column is found.
  int (*state_init)(DB_STREAM* stream, const vyr::cli::XmlQueryDescription& query);
  // The state's searched columns as the statement applies them.
  int (*restrictions)(DB_STREAM* stream, std::vector<vyr::cli::XmlRestriction>* out);
  // The current row's document of the state's column at `position` by its id, in
  // transfer form; *null 1 when the row has none there.
  int (*row_document)(DB_STREAM* stream, int16_t position, int64_t id, DB_BLOB_VALUE* value, int* null);
  // Whether the described column at `position` is one of the state's XML columns (its
  // place among them recorded).
  bool (*is_column)(DB_STREAM* stream, const DB_COLUMN_DEF& column, int16_t position);
  // The stream's query XML state released (an edit's state is left alone), its XPath
  // log files deleted with it.
  void (*release)(DB_STREAM* stream);
};

// Registered once by the XML code (null until then).
void db_layer_query_xml_hooks_set(const Db2LayerQueryXmlHooks* hooks);
struct Db2LayerQueryXmlRegistration {
  explicit Db2LayerQueryXmlRegistration(const Db2LayerQueryXmlHooks* hooks) { db_layer_query_xml_hooks_set(hooks); }
};

// What a layer query writes for its XML columns: the searched product-stored columns
// and the XMLEXISTS conditions on DB2's own XML columns.
struct Db2LayerQueryXml {
  std::vector<vyr::cli::XmlRestriction> restrictions;
  std::u16string native_conditions;  // each " AND XMLEXISTS(...)"
};

// The query's XML set-up over its tables (as parsed; `versioned(i)` when table i is read
// as of a state): the XML state made, the searches on product-stored columns taken, the
// native conditions written. -343 for a searched column that is no XML column of its
// table, -344 for one of a table the query does not read, -322 for a native column whose
// name DB2 does not read as an ordinary identifier, -12, or the state's error.
// A search on a versioned table is marked to be applied by the table's derived table.
int db_layer_query_xml_set_up(DB_STREAM* stream, const DB_QUERYINFO& query, const std::vector<TableName>& tables,
                              const std::function<bool(size_t)>& versioned, Db2LayerQueryXml* out);
// The searches a versioned table's read applies: 0, or -83 where the state select reads
// a difference of two states (whose forms apply no searches).
int db_layer_query_version_xml(const DB_STATE_SELECT* select, const Db2LayerQueryXml& xml,
                               std::vector<vyr::cli::XmlRestriction>* out);
// The joins behind table reference `table` of the FROM part: the documents of its
// searched columns (INNER for an XPath, LEFT for a property), or the log file of their
// matching document ids; a column joined once. `called` is how the FROM part names the
// table (empty: owner.table).
std::u16string db_layer_query_xml_joins(const Db2LayerQueryXml& xml, const TableName& table,
                                        const std::u16string& called = std::u16string());
// The searches' conditions appended to the WHERE part: every XPath condition and log
// file, then the properties (several: any of them); a versioned table's are its read's.
void db_layer_query_xml_filters(const Db2LayerQueryXml& xml, std::u16string* where);

// The described integer columns that are the query's XML columns become XML columns
// (type 10, size and digits 0).
void db_layer_query_xml_mark(DB_STREAM* stream, int16_t count, DB_COLUMN_DEF* list);

// A statement of SQL text reads no layer query's XML columns: their state goes.
void db_layer_query_xml_release(DB_STREAM* stream);

// A fetched row's XML column at `position`: a document id (`native` false) read by the
// XML code, or DB2's own XML value as fetched; both in transfer form into `value`, the
// indicator NULL without a document. -83 for a document id without the XML code.
int db_stream_row_xml(DB_STREAM* stream, int16_t position, bool native, int64_t id, const uint8_t* bytes,
                      int64_t length, void* value, int16_t* indicator);

}  // namespace vyr::db2
