// What the streams and the table description need of the XML folder, which sits above
// them: a layer query's XML state, the XML columns among the described ones, each row's
// documents, and the XML columns of a described table. The instance's open sets the
// hooks; without them XML columns read as the DBMS gives them.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "connection/mss_stream.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/stream/xml_query.h"
#include "vyr/column_def.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// The query's XML restrictions and description (vyr/cli/stream/xml_query.h).
using MssXmlQueryXpath = vyr::cli::XmlQueryXpath;
using MssXmlQueryProperty = vyr::cli::XmlQueryProperty;
using MssXmlQueryLog = vyr::cli::XmlQueryLog;
using MssXmlRestriction = vyr::cli::XmlRestriction;
using MssXmlQueryDescription = vyr::cli::XmlQueryDescription;

struct MssStreamXmlHooks {
  // The query's XML state (replacing any earlier one): 0, -12, -343, -344 or the
  // error of a look-up or of the XPath compiler.
  int (*query_state_init)(DB_STREAM* stream, const MssXmlQueryDescription& query);
  // 1 when the described column at `position` is one of the state's XML columns.
  int (*is_xml_column)(DB_STREAM* stream, const DB_COLUMN_DEF& column, int16_t position);
  // The current row's value of XML column `position` (1-based statement column
  // `column`) in transfer form: the document its id names, or a native XML value.
  int (*fetch_value)(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t position, int16_t column, DB_BLOB_VALUE* value,
                     int* null);
  // The integer columns of a described table that hold a product-stored XML column's
  // document ids become XML columns (size and scale 0).
  int (*mark_xml_columns)(DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count, DB_COLUMN_DEF* defs);
  // The restricted XML columns of the stream's XML state, in the order the statement
  // applies them (XPath searches, then properties).
  int (*restrictions)(DB_STREAM* stream, std::vector<MssXmlRestriction>* out);
};

// The instance's hooks; null when the open set none.
inline const MssStreamXmlHooks* db_stream_xml_hooks(const DB_STREAM* stream) {
  return stream && stream->common.instance ? stream->common.instance->stream_xml_hooks : nullptr;
}

// The document ids of XML columns become XML columns: the client reads the documents.
// The DBMS describes an id as an integer. A described cache entry (`registered`) has the
// registered XML column, which the registry may give a size. `kept_types` and
// `kept_sizes`, when given, are the row types kept for a statement its execution
// prepares: such a column's is its id's, or its rows would be read as native XML values.
inline void db_stream_mark_xml_described(DB_STREAM* stream, int16_t count, DB_COLUMN_DEF* list, bool registered = false,
                                         int32_t* kept_types = nullptr, int32_t* kept_sizes = nullptr) {
  const MssStreamXmlHooks* xml = db_stream_xml_hooks(stream);
  if (!xml || !xml->is_xml_column) return;
  for (int16_t i = 0; i < count; ++i) {
    const bool candidate = list[i].type == DB_CT_INTEGER || (list[i].type == DB_CT_XML && (registered || list[i].size == 0));
    if (!candidate || xml->is_xml_column(stream, list[i], i) != 1) continue;
    list[i].type = DB_CT_XML;
    list[i].size = list[i].decimal_digits = 0;
    if (kept_types) kept_types[i] = SQL_INTEGER;
    if (kept_sizes) kept_sizes[i] = 4;
  }
}

}  // namespace vyr::sqlserver
