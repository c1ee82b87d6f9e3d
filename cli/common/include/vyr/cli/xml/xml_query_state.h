// The XML state of a CLI build's layer query: which selected columns of the query's
// tables are product-stored XML columns (the row holds a document id), the XPath
// conditions on XML columns compiled to SQL or log files, and each fetched row's
// documents read by id in transfer form. Native XML values are read as the DBMS sends
// them, as UTF-16 text. The build hands in its names, its name rules and how its stream
// record holds the state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/stream/xml_query.h"
#include "vyr/cli/xml/stream_xml.h"
#include "vyr/column_def.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// A column name's parts as the build splits it ([[[database.]owner.]table.]column).
struct XmlColumnNameParts {
  std::u16string database, owner, table, column;
};

struct XmlQueryPolicy {
  // The catalogue of XML columns as SQL names it.
  std::u16string (*columns_table)(DB_INSTANCE* inst);
  // 0 when the DBMS takes the two names for one.
  int (*compare_names)(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  // Whether the written name (the current user's and database's by default) is the
  // registration's table.
  bool (*names_table)(DB_INSTANCE* inst, const std::u16string& name, const DB_REGINFO& registration);
  std::u16string (*current_user)(DB_INSTANCE* inst);
  // A column name split (a missing database the current one when asked); non-zero when
  // it does not parse.
  int (*parse_column)(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view default_owner,
                      bool want_database, XmlColumnNameParts* out);
  // A column's document table.
  std::u16string (*doc_table)(const DB_REGINFO& registration, int32_t column_id);
  // The stream's state (null when none), its release, and a new state made the stream's.
  StreamXml* (*state)(DB_STREAM* stream);
  void (*release)(DB_STREAM* stream);
  StreamXml* (*install_new)(DB_STREAM* stream);
  // Whether the stream's described column at `position` is of the DBMS's own XML type
  // rather than an integer document id.
  bool (*native_column)(DB_STREAM* stream, int16_t position);
  // A log file's data table as SQL names it; -44 when log files are not enabled.
  int (*log_table)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::u16string* out);
  // A column's index-values table; a name's last part without its quotes; a name quoted
  // for a statement; the registration's table as statements name it; the names of the
  // registration's XML columns from their catalogue.
  std::u16string (*idx_table)(const DB_REGINFO& registration, int32_t column_id);
  std::u16string (*last_part)(const VYRWCHAR* name);
  std::u16string (*quote)(const std::u16string& name);
  std::u16string (*registered_table)(const DB_REGINFO& registration);
  int (*registration_columns)(DB_INSTANCE* inst, const DB_REGINFO& registration, std::vector<std::u16string>* names);
};

// The state with the registration's XML columns among the stream's columns (type XML by
// name; column map, index with its tags) and the deflate stream. A state already made
// for the registration is kept. 0, -12 or the catalogue's error.
int xml_stream_cache_init(const XmlQueryPolicy& policy, DB_STREAM* stream, const DB_REGINFO& registration,
                          int16_t count, const DB_COLUMN_DEF* defs);
// The state rebuilt with all XML columns of the registration and the row's document ids
// (one per column, -1 for NULL). No ids (and *found false) when the table has no XML
// column or the row does not exist.
int xml_stream_fetch_ids(const XmlQueryPolicy& policy, DB_STREAM* stream, const DB_REGINFO& registration,
                         const VYRWCHAR* row_id_column, int64_t row_id, std::vector<int32_t>* ids, bool* found);
// The XML state of a layer query (replacing the stream's earlier one): the XML columns
// among its selected ones (looked up in the catalogue of each registered XML table),
// the XPath-constrained columns with their conditions compiled and the property-filtered
// ones. No state when none of the three finds a column. -343 for a constrained column
// that is not an XML column of the query's tables, -344 for one of a table the query
// does not read; -12 or the error of a look-up or of the XPath compiler.
int xml_query_state_init(const XmlQueryPolicy& policy, DB_STREAM* stream, const XmlQueryDescription& query);
// Each XPath column's condition: " <doc table>.VYR_XML_ID IN (...)", or a log file of
// the matching ids when the expression does not fit SQL (or USEXPATHLOGFILE asks).
int xml_compile_xpath_columns(const XmlQueryPolicy& policy, DB_STREAM* stream,
                              const std::vector<XmlQueryXpath>& entries);
// 1 when the described column is one of the state's XML columns: its column part names
// the column and, when it has an owner, the owner and table (and database, when both
// name one) are the column's; a bare name also records `position` in the column map.
int xml_stream_is_xml_column(const XmlQueryPolicy& policy, DB_STREAM* stream, const DB_COLUMN_DEF& column,
                             int16_t position);
// The current row's document of the state's column at `position`: its id from statement
// column `column` (1-based; NULL is no document), the document from its table in
// transfer form. A native XML column (no state column there) is read as it comes.
int xml_fetch_query_value(const XmlQueryPolicy& policy, DB_STREAM* stream, vyr::odbc::CliCursor* cursor,
                          int16_t position, int16_t column, DB_BLOB_VALUE* value, int* null);
// The document `id` of the state's column at `position` (a fetch that read the id
// itself) in transfer form; *null 1 when the document is not there. -343 when no
// column of the state is at `position`.
int xml_fetch_query_document(const XmlQueryPolicy& policy, DB_STREAM* stream, int16_t position, int32_t id,
                             DB_BLOB_VALUE* value, int* null);
// A native XML column's value: its UTF-16 text read 60,000 bytes at a time, converted
// to the encoding its declaration names and wrapped as a plain document in transfer
// form. An empty value that is not NULL reads as NULL.
int xml_read_native_value(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t column, int* null,
                          DB_BLOB_VALUE* value);
// Integer columns (type 2) whose names are the registration's product-stored XML columns
// become type 10 with size and scale 0; 0, -12 or the catalogue's error.
int xml_mark_xml_columns(const XmlQueryPolicy& policy, DB_INSTANCE* inst, const DB_REGINFO& registration,
                         int16_t count, DB_COLUMN_DEF* defs);
// The state's restricted XML columns as the layer statement applies them (a log-file
// form's log file looked up by name): 0, -12 or the look-up's error.
int xml_query_restrictions(const XmlQueryPolicy& policy, DB_STREAM* stream, std::vector<XmlRestriction>* out);

}  // namespace vyr::cli
