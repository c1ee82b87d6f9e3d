// XML requests: index definitions, XML columns of registered tables, the tags of a
// document and XML schemas. Failures of back-end calls leave the instance's error in
// the connection's last error; writes answer read_only_code on a read-only connection.
#pragma once

#include <cstdint>

#include <vyr/backend_api.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

int32_t xmlindex_create(SVR_HANDLE* h, DB_XMLINDEX_INFO* index);
// -335 when the new record's type differs from the stored one.
int32_t xmlindex_alter(SVR_HANDLE* h, DB_XMLINDEX_INFO* index);
int32_t xmlindex_delete(SVR_HANDLE* h, const VYRWCHAR* name);
int32_t xmlindex_get_info(SVR_HANDLE* h, const VYRWCHAR* name, DB_XMLINDEX_INFO* out);
int32_t xmlindex_get_list(SVR_HANDLE* h, int32_t* count, DB_XMLINDEX_INFO** list);
int32_t xmlindex_update_text_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column);
// Merges the document's tag paths into the index record.
int32_t xml_index_tags_from_doc(SVR_HANDLE* h, const char* document, int32_t length, DB_XMLINDEX_INFO* index);
// The document's distinct tag paths with their value types (malloc'd array).
int32_t xml_doc_get_tags(SVR_HANDLE* h, const char* document, int32_t length, const DB_XMLINDEX_INFO* index,
                         int32_t* count, DB_XMLINDEX_TAG** tags);

// Columns (-96 not the owner, -162 another database, -53 the row-id column, -331
// already an XML column, -333 index conflicts, -334 a shared index that does not exist).
int32_t xmlcolumn_create(SVR_HANDLE* h, DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index);
int32_t xmlcolumn_alter(SVR_HANDLE* h, DB_XMLCOLUMN_INFO* column, DB_XMLINDEX_INFO* index);
int32_t xmlcolumn_delete(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column);
int32_t xmlcolumn_get_info(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, DB_XMLCOLUMN_INFO* out,
                           DB_XMLINDEX_INFO** index);

// The business table's XML columns made again on its new history table (indexes named
// with "_h"); documents are the archive's to copy.
int32_t xml_columns_repeat_on_history(SVR_HANDLE* h, const DB_REGINFO* business, DB_REGINFO* history);
// Load mode (1) drops the indexes of the table's document-table XML columns, normal
// mode (2) builds them again; each column switches only when its mode bit says it is in
// the other mode, and the bit is written with the switch.
int32_t xml_columns_set_io_mode(SVR_HANDLE* h, const DB_REGINFO* reg, int32_t mode);
// A table's XML columns when the table goes (delete_flag 1: the columns, their side
// tables and catalogue rows, and the registration's XML flags) or is emptied (0: the
// documents and index rows, and the document ids start again).
int32_t xml_columns_drop(SVR_HANDLE* h, int32_t delete_flag, DB_REGINFO* reg, const VYRWCHAR* table);

// Schemas (-66 an empty location, -482 no schema document).
int32_t xmlschema_create(SVR_HANDLE* h, const VYRWCHAR* location, const char* document, int32_t length);
int32_t xmlschema_update(SVR_HANDLE* h, const VYRWCHAR* location, const char* document, int32_t length,
                         const char* style_sheet, int32_t style_sheet_length, int32_t options);
int32_t xmlschema_get_info(SVR_HANDLE* h, const VYRWCHAR* location, char** document, int32_t* length);
int32_t xmlschema_delete(SVR_HANDLE* h, const VYRWCHAR* location, uint32_t options);

// The requests of this folder, for the request table (server/svr_loop.cpp).
extern const SvrRequestEntry svr_xml_requests[];
extern const int32_t svr_xml_request_count;
