// Handlers of the XML requests. Each reads all of its arguments before any check, so a
// refusal never leaves bytes of the request on the channel; records read from the
// channel are released after the reply.
#include <cstdlib>
#include <cstring>

#include <vyr/chan/channel.h>
#include <vyr/chan/records.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "core/svr_workers.h"
#include "registry/svr_registry.h"
#include "xml/svr_xml.h"

namespace {

// Each bound is both the length of the receiving array, in VYRWCHAR elements rather than bytes,
// and the limit handed to CH_read_safe_string, so a change here moves the two together.
constexpr int32_t kIndexNameBound = 65;
constexpr int32_t kTableBound = 226;
constexpr int32_t kColumnBound = 32;
constexpr int32_t kSchemaLocationBound = 1001;

// Owns the tag array hanging off the record. Copying is deleted because two copies would free the
// same tags, and the record starts zeroed so that the destructor has defined values to work on
// when a read fails early.
struct IndexArg {
  DB_XMLINDEX_INFO r{};
  IndexArg() = default;
  IndexArg(const IndexArg&) = delete;
  IndexArg& operator=(const IndexArg&) = delete;
  ~IndexArg() { CH_xml_index_free_tags(&r); }
};

// Owns a separately allocated index record, null when none was delivered. Its tags go before the
// record itself, since the pointer to them lives inside it. The schema name arrives in a buffer of
// its own, beside the column record, and reaches the worker only if a handler copies it.
struct ColumnArg {
  DB_XMLCOLUMN_INFO c{};
  DB_XMLINDEX_INFO* index = nullptr;
  VYRWCHAR schema[CH_XML_COLUMN_SCHEMA_LEN] = {};
  ColumnArg() = default;
  ColumnArg(const ColumnArg&) = delete;
  ColumnArg& operator=(const ColumnArg&) = delete;
  ~ColumnArg() {
    CH_xml_index_free_tags(index);
    std::free(index);
  }
};

// Owns malloc'd text; a null pointer makes the free a no-op when nothing was read.
struct DocumentArg {
  char* text = nullptr;
  int32_t length = 0;
  DocumentArg() = default;
  DocumentArg(const DocumentArg&) = delete;
  DocumentArg& operator=(const DocumentArg&) = delete;
  ~DocumentArg() { std::free(text); }
};

struct SchemaArg {
  VYRWCHAR location[CH_XML_SCHEMA_LOCATION_LEN] = {};
  DocumentArg document;
  int32_t read(VYR_CHANNEL* ch) { return CH_read_xml_schema(ch, location, &document.text, &document.length); }
};

// An index record: out of memory answers -12, any other failure -10.
int32_t index_read(SVR_HANDLE* h, DB_XMLINDEX_INFO* index) {
  // On failure the answer has already been sent here, so a caller must return without replying
  // again.
  int32_t rc = CH_read_xml_index(h->channel, index);
  if (rc == 0) return 0;
  int32_t answer = rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : QO_NET_FAILURE;
  send_return_code(h, answer);
  return answer;
}

// The unnamed second parameter is unused; it is there so that the handler fits the entries of the
// request table.
int32_t xmlindex_alter_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  IndexArg index;
  if (int32_t rc = index_read(h, &index.r)) return rc;
  return reply(h, served(h, [&] { return xmlindex_alter(h, &index.r); }));
}

int32_t xmlindex_create_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  IndexArg index;
  if (int32_t rc = index_read(h, &index.r)) return rc;
  return reply(h, served(h, [&] {
    // The name is checked before the worker runs, so a bad identifier is reported even on a
    // read-only connection. Alteration has no such check: its worker looks the name up among the
    // stored indexes.
    int32_t rc = DB_check_identifier(h->instance, index.r.index_name);
    return rc != 0 ? rc : xmlindex_create(h, &index.r);
  }));
}

int32_t xmlindex_delete_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR name[kIndexNameBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, name, kIndexNameBound));
  return reply(h, served(h, [&] { return xmlindex_delete(h, name); }));
}

int32_t xmlindex_get_info_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR name[kIndexNameBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, name, kIndexNameBound));
  IndexArg index;
  int32_t rc = served(h, [&] { return xmlindex_get_info(h, name, &index.r); });
  // The code goes first and the record follows only after a 0, so the client knows from the code
  // whether to read on.
  send_return_code(h, rc);
  if (rc != 0) return rc;
  if (CH_write_xml_index(h->channel, &index.r) != 0) return reply(h, QO_NET_FAILURE);
  return 0;
}

int32_t xmlindex_get_list_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  int32_t count = 0;
  DB_XMLINDEX_INFO* list = nullptr;
  int32_t rc = served(h, [&] { return xmlindex_get_list(h, &count, &list); });
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // From here rc records whether the channel still takes data. An empty list sends a count of 0
  // and no records.
  rc = CH_write_long(h->channel, count) == 0 ? 0 : QO_NET_FAILURE;
  // The loop runs to the end even after a failed write, because each record owns tags that must be
  // freed. With three records and a failure on the second, the third is not written but the tags
  // of all three are released.
  for (int32_t i = 0; i < count; ++i) {
    if (rc == 0 && CH_write_xml_index(h->channel, &list[i]) != 0) rc = reply(h, QO_NET_FAILURE);
    DB_xmlindex_free_tags(&list[i]);
  }
  std::free(list);
  return rc;
}

// Answers 0 whatever the worker said: the client has the worker's code.
int32_t xml_index_tags_from_doc_request(SVR_HANDLE* h, int32_t) {
  DocumentArg doc;
  READ_ARG(CH_read_xmldoc(h->channel, &doc.text, &doc.length));
  IndexArg index;
  // index_read has already answered. The value returned here can differ from the one sent: when
  // memory runs out the client gets -12 while this returns -10.
  if (index_read(h, &index.r) != 0) return QO_NET_FAILURE;
  int32_t rc = served(h, [&] { return xml_index_tags_from_doc(h, doc.text, doc.length, &index.r); });
  send_return_code(h, rc);
  if (rc == 0 && CH_write_xml_index(h->channel, &index.r) != 0) return reply(h, QO_NET_FAILURE);
  return 0;
}

int32_t xmlcolumn_create_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  ColumnArg column;
  READ_ARG(CH_read_xml_column(h->channel, &column.c, &column.index, column.schema));
  // A native column's documents are validated against the schema the client names.
  static_assert(CH_XML_COLUMN_SCHEMA_LEN == DB_XMLCOLUMN_SCHEMA_LEN);
  // The worker sees only the column record, so the name is copied into it. The assertion above
  // keeps the two arrays equally long; the line below ends the name, cutting one that fills the
  // whole array by its last character.
  std::memcpy(column.c.schema, column.schema, sizeof column.c.schema);
  column.c.schema[DB_XMLCOLUMN_SCHEMA_LEN - 1] = 0;
  // A refusal here becomes the answer and the worker is not called.
  int32_t rc = table_edit_check(h, column.c.table_name);
  if (rc == 0) rc = served(h, [&] { return xmlcolumn_create(h, &column.c, column.index); });
  return reply(h, rc);
}

int32_t xmlcolumn_alter_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  ColumnArg column;
  // The schema name is taken off the channel with the rest but, unlike on creation, is not copied
  // into the record.
  READ_ARG(CH_read_xml_column(h->channel, &column.c, &column.index, column.schema));
  int32_t rc = table_edit_check(h, column.c.table_name);
  if (rc == 0) rc = xmlcolumn_alter(h, &column.c, column.index);
  return reply(h, rc);
}

int32_t xmlcolumn_delete_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR table[kTableBound] = {}, column[kColumnBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumnBound));
  int32_t rc = table_edit_check(h, table);
  // A non-zero answer does not prove that nothing changed: when the DBMS cannot drop the column,
  // the worker commits the removal of its XML side and then returns QO_OPERATION_NOT_AVAILABLE.
  if (rc == 0) rc = xmlcolumn_delete(h, table, column);
  return reply(h, rc);
}

int32_t xmlcolumn_get_info_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR table[kTableBound] = {}, column[kColumnBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumnBound));
  ColumnArg out;
  int32_t rc = xmlcolumn_get_info(h, table, column, &out.c, &out.index);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // The worker fills the schema inside the column record, so that one is sent; the separate buffer
  // of ColumnArg stays empty here.
  WRITE_RESULT(CH_write_xml_column(h->channel, &out.c, out.index, out.c.schema));
  return 0;
}

int32_t xmlindex_update_text_index_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR table[kTableBound] = {}, column[kColumnBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, kTableBound));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumnBound));
  return reply(h, served(h, [&] { return xmlindex_update_text_index(h, table, column); }));
}

// A failed read answers nothing.
int32_t xml_doc_get_tags_request(SVR_HANDLE* h, int32_t) {
  DocumentArg doc;
  if (CH_read_xmldoc(h->channel, &doc.text, &doc.length) != 0) return QO_NET_FAILURE;
  IndexArg index;
  // Read directly rather than through index_read, which would send an answer.
  if (CH_read_xml_index(h->channel, &index.r) != 0) return QO_NET_FAILURE;
  int32_t count = 0;
  DB_XMLINDEX_TAG* tags = nullptr;
  int32_t rc = served(h, [&] { return xml_doc_get_tags(h, doc.text, doc.length, &index.r, &count, &tags); });
  send_return_code(h, rc);
  if (rc == 0) {
    // The count always follows a 0 code, the array only when there is something in it: a document
    // without tags sends 0 and stops. A failure of these writes is only returned, with no second
    // code sent.
    if (CH_write_long(h->channel, count) != 0) rc = QO_NET_FAILURE;
    else if (count > 0 && CH_write_xml_tag_array(h->channel, count, tags) != 0) rc = QO_NET_FAILURE;
  }
  // The worker nulls the pointer before anything else, so this also holds after a refusal.
  std::free(tags);
  return rc;
}

int32_t xmlschema_create_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  SchemaArg schema;
  READ_ARG(schema.read(h->channel));
  return reply(h, served(h, [&] {
    return xmlschema_create(h, schema.location, schema.document.text, schema.document.length);
  }));
}

int32_t xmlschema_update_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR location[kSchemaLocationBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, location, kSchemaLocationBound));
  // Both records carry a location of their own, which is read and left unused; the string read
  // before them names the schema to update.
  SchemaArg schema, style_sheet;
  READ_ARG(schema.read(h->channel));
  READ_ARG(style_sheet.read(h->channel));
  int32_t options = 0;
  READ_ARG(CH_read_long(h->channel, &options));
  return reply(h, served(h, [&] {
    // The worker refuses an empty location or a missing schema document, but passes the style
    // sheet on as it was read.
    return xmlschema_update(h, location, schema.document.text, schema.document.length, style_sheet.document.text,
                            style_sheet.document.length, options);
  }));
}

int32_t xmlschema_get_info_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR location[kSchemaLocationBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, location, kSchemaLocationBound));
  DocumentArg doc;
  int32_t rc = served(h, [&] { return xmlschema_get_info(h, location, &doc.text, &doc.length); });
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // The location sent back is the one the client asked for. A null text is replaced by an empty
  // string, so the write always gets a valid pointer.
  WRITE_RESULT(CH_write_xml_schema(h->channel, location, doc.text ? doc.text : "", doc.length));
  return 0;
}

int32_t xmlschema_delete_request(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR location[kSchemaLocationBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, location, kSchemaLocationBound));
  uint32_t options = 0;
  READ_ARG(CH_read_ulong(h->channel, &options));
  return reply(h, served(h, [&] { return xmlschema_delete(h, location, options); }));
}

}  // namespace

// The header's extern declaration gives this const array external linkage; without that include it
// would be private to this file and the request loop could not link to it.
const SvrRequestEntry svr_xml_requests[] = {
    {SVR_REQ_XMLINDEX_ALTER, xmlindex_alter_request},
    {SVR_REQ_XMLINDEX_CREATE, xmlindex_create_request},
    {SVR_REQ_XMLINDEX_DELETE, xmlindex_delete_request},
    {SVR_REQ_XMLINDEX_GET_INFO, xmlindex_get_info_request},
    {SVR_REQ_XMLINDEX_GET_LIST, xmlindex_get_list_request},
    {SVR_REQ_XML_INDEX_TAGS_FROM_DOC, xml_index_tags_from_doc_request},
    {SVR_REQ_XMLCOLUMN_CREATE, xmlcolumn_create_request},
    {SVR_REQ_XMLCOLUMN_ALTER, xmlcolumn_alter_request},
    {SVR_REQ_XMLCOLUMN_DELETE, xmlcolumn_delete_request},
    {SVR_REQ_XMLCOLUMN_GET_INFO, xmlcolumn_get_info_request},
    {SVR_REQ_XMLINDEX_UPDATE_TEXT_INDEX, xmlindex_update_text_index_request},
    {SVR_REQ_XML_DOC_GET_TAGS, xml_doc_get_tags_request},
    {SVR_REQ_XMLSCHEMA_CREATE, xmlschema_create_request},
    {SVR_REQ_XMLSCHEMA_UPDATE, xmlschema_update_request},
    {SVR_REQ_XMLSCHEMA_GET_INFO, xmlschema_get_info_request},
    {SVR_REQ_XMLSCHEMA_DELETE, xmlschema_delete_request},
};
// Derived from the array, so a new entry is counted by itself; with the 16 entries above it is 16.
// It has to be computed here, where the array's length is known, as the header declares it without
// one.
const int32_t svr_xml_request_count = sizeof svr_xml_requests / sizeof *svr_xml_requests;
