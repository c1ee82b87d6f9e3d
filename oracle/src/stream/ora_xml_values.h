// Native XMLTYPE values of a stream: the XML context of the connection through which a
// fetched value becomes the client's document and a client's document a DOM to bind,
// the slots those documents sit in, and the XMLEXISTS conditions of XPath predicates on
// native columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/ora_stream.h"
#include "vyr/oci/oci.h"
#include "stream/ora_xml_stream_record.h"

namespace vyr::ora {

struct OraXmlBindSlot {
  xmldocnode* document = nullptr;
  int16_t indicator = -1;
  void* indicator_at = nullptr;  // &indicator, as the object bind reads it
};

struct OraXmlFetchSlot {
  std::vector<xmldocnode*> documents;  // one a row, as the array fetch fills them
  std::vector<int16_t> indicators;
  std::vector<void*> null_at;          // the object define's indicator of each row
  // The client's value of each row once handed out: a second read of the row gives it
  // again, until the next fetch fills the slot.
  std::vector<std::vector<uint8_t>> handed;
};

struct OraXmlStreamValues {
  int32_t kind = 3;
  xmlctx* context = nullptr;
  // The context's duration parameter: its pointer was handed over, so it lives as long.
  OCIDuration duration = 0;
  std::vector<std::u16string> names;  // native XML columns of the stream, each once
  std::vector<OraXmlBindSlot> binds;
  std::vector<OraXmlFetchSlot> fetches;
  std::vector<int16_t> column_map;    // slot of each stream column, -1 none
  int32_t flags[3] = {0, 1, 1};
  // The error number of the last client document the context refused.
  int32_t last_error = 0;
  // A query's XMLEXISTS condition of its XPath searches on these columns, "" none.
  std::u16string exists;
};

// The record with its context opened on the connection (once a stream). 0, -12, -51.
int32_t db_xml_stream_values_init(DB_INSTANCE* inst, OraXmlStreamValues** record);
// A bind slot for the native column (once a name, names without regard to case), up to
// column_count; the column map sized for column_count. -12.
int32_t db_xml_add_stream_column(OraXmlStreamValues* record, int32_t column_count, const VYRWCHAR* name);
int32_t db_xml_add_stream_column_name(OraXmlStreamValues* record, const VYRWCHAR* name);
// A fetch slot of `rows` documents while fewer than column_count exist. -12.
int32_t db_xml_add_xmltype_slot(OraXmlStreamValues* record, int32_t rows, int32_t column_count);

// A client's document as a new DOM: -1 (logged) when it cannot be loaded.
int32_t XmlLoadDom(DB_STREAM* stream, OraXmlStreamValues* record, const OraXmlDocValue& value,
                   xmldocnode** document);
// A document's UTF-8 text; the document is freed on every path. -51 (logged) when it
// cannot be saved, -12.
int32_t XmlSaveDom(DB_STREAM* stream, OraXmlStreamValues* record, xmldocnode* document, std::string* text);

// The fetched row's value of fetch slot `slot` for the client: document id 0, the
// header with the plain bit and the UTF-8 text. A NULL row gives length -1 and no
// data. -51 with the row reading NULL after a document that cannot be saved.
int32_t db_xml_fetch_xmltype(DB_STREAM* stream, OraXmlStreamValues* record, int32_t slot, int32_t row,
                             OraXmlDocValue* value);
// The client's document into bind slot `slot` (null value: NULL). -1 for a document
// that is not well-formed.
int32_t db_xml_bind_xmltype(DB_STREAM* stream, OraXmlStreamValues* record, const OraXmlDocValue* value,
                            int32_t slot);
// A copy of a fetched row's document as a new DOM.
int32_t db_xml_copy_xmltype(DB_STREAM* stream, OraXmlStreamValues* record, int32_t slot, int32_t row,
                            xmldocnode** document);

// One predicate on a native column: its column and XPath.
struct OraXmlExists {
  std::u16string column;
  std::u16string xpath;
};
// The XMLEXISTS conditions appended to the where text, joined by AND (and after an
// existing where text with AND): the path must start with "/" and hold no NUL, its
// quotes doubled inside the literal; the column must be a plain identifier (written
// upper-cased, at most 32 characters). -66 (the text unchanged) for a predicate that fails either.
int32_t db_xml_add_xmlexists_predicates(const std::vector<OraXmlExists>& predicates, std::u16string* where);

// Frees every document held and closes the context; the caller frees the record.
void db_xml_stream_values_free(OraXmlStreamValues* record);

// A client's document that the XML context refuses, as the stream's DBMS error: the
// parser's error number and its LPX- text. -51.
int32_t db_xml_refused_document(DB_STREAM* stream, int32_t error_number);

}  // namespace vyr::ora
