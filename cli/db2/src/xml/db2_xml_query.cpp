// The XML state of a DB2 layer query through the CLI family's bodies with DB2's names:
// the selected and searched product-stored columns, the XPath conditions compiled, and
// each fetched row's document read by its id.
#include <cstdint>
#include <vector>

#include "stream/db2_layer_query_xml.h"
#include "stream/db2_stream.h"
#include "vyr/cli/xml/xml_query_state.h"
#include "vyr/errors.h"
#include "xml/db2_xml_stream.h"

namespace vyr::db2 {

namespace {

int xq_state_init(DB_STREAM* s, const vyr::cli::XmlQueryDescription& query) {
  return vyr::cli::xml_query_state_init(db_xml_query_policy(), s, query);
}

int xq_restrictions(DB_STREAM* s, std::vector<vyr::cli::XmlRestriction>* out) {
  return vyr::cli::xml_query_restrictions(db_xml_query_policy(), s, out);
}

// The described column at `position` takes its place among the state's columns at its
// first row (a bare name shared by two tables: the columns in their order).
int xq_row_document(DB_STREAM* s, int16_t position, int64_t id, DB_BLOB_VALUE* value, int* null) {
  const vyr::cli::XmlQueryPolicy& p = db_xml_query_policy();
  vyr::cli::StreamXml* x = db_stream_xml(s);
  if (!x || !x->query || position < 0 || position >= s->column_count || !s->columns) return QO_NOT_XML_COLUMN;
  bool placed = false;
  for (const auto& c : x->columns) placed = placed || c->stream_column == position;
  if (!placed && !vyr::cli::xml_stream_is_xml_column(p, s, s->columns[position], position)) return QO_NOT_XML_COLUMN;
  if (id > INT32_MAX) return QO_NOT_XML_COLUMN;
  return vyr::cli::xml_fetch_query_document(p, s, position, int32_t(id), value, null);
}

bool xq_is_column(DB_STREAM* s, const DB_COLUMN_DEF& column, int16_t position) {
  return vyr::cli::xml_stream_is_xml_column(db_xml_query_policy(), s, column, position) == 1;
}

void xq_release(DB_STREAM* s) {
  if (const vyr::cli::StreamXml* x = db_stream_xml(s); x && x->query) db_xml_free_stream_io(s);
}

const Db2LayerQueryXmlHooks kXqHooks{xq_state_init, xq_restrictions, xq_row_document, xq_is_column, xq_release};
const Db2LayerQueryXmlRegistration kXqHooksRegistration(&kXqHooks);

}  // namespace

}  // namespace vyr::db2
