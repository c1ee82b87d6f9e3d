// Workers of the small catalogues: spatial references, metadata rows and locators, and
// the DBMS statistics refresh. Failures leave the instance's extended error in the
// connection's last error; the writers answer read_only_code on a read-only connection.
#pragma once

#include <cstdint>
#include <string>

#include <vyr/backend/stream_query.h>
#include <vyr/backend/table_catalog.h>
#include <vyr/metadata_record.h>
#include <vyr/spatial_ref_record.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// ---- spatial references; alter and delete are the administrator's ----
int32_t svr_spatial_ref_alter(SVR_HANDLE* h, const DB_SREFINFO* r);
// -254 with the existing reference's srid in the record (read-only or not).
int32_t svr_spatial_ref_create(SVR_HANDLE* h, DB_SREFINFO* r);
int32_t svr_spatial_ref_delete(SVR_HANDLE* h, int32_t srid);
int32_t svr_spatial_ref_get_info(SVR_HANDLE* h, int32_t srid, DB_SREFINFO* out);
int32_t svr_spatial_ref_get_list(SVR_HANDLE* h, DB_SREFINFO** list, int32_t* count);
// Frees each record's coordinate reference with its text, then the array.
void spatial_ref_list_free(DB_SREFINFO* list, int32_t count);
void spatial_ref_record_release(DB_SREFINFO* r);

// ---- metadata rows of a registered table (owner or administrator) ----
int32_t svr_metadata_insert(SVR_HANDLE* h, const VYRWCHAR* table, int32_t count, DB_METADATA_RECORD* records);
int32_t svr_metadata_update(SVR_HANDLE* h, const VYRWCHAR* table, int32_t count, const DB_METADATA_RECORD* records);
int32_t svr_metadata_delete(SVR_HANDLE* h, const VYRWCHAR* table, int32_t count, const int32_t* ids);
int32_t svr_metadata_delete_by_where(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* where);
int32_t svr_metadata_get_list_by_table(SVR_HANDLE* h, const VYRWCHAR* table, DB_METADATA_RECORD** out,
                                       int32_t* count);
// ---- readers; a client condition only ever sees the caller's own rows ----
int32_t svr_metadata_get_list(SVR_HANDLE* h, const VYRWCHAR* where, DB_METADATA_RECORD** out, int32_t* count);
int32_t svr_metadata_get_by_id(SVR_HANDLE* h, int32_t id, DB_METADATA_RECORD* out);
// ---- metadata rows of the instance (administrator) ----
int32_t svr_metadata_insert2(SVR_HANDLE* h, int32_t count, DB_METADATA_RECORD* records);
int32_t svr_metadata_update2(SVR_HANDLE* h, int32_t count, const DB_METADATA_RECORD* records);
int32_t svr_metadata_delete2(SVR_HANDLE* h, int32_t count, const int32_t* ids);

// ---- locators; update and delete are the owner's or the administrator's ----
int32_t svr_locator_insert(SVR_HANDLE* h, DB_LOCATOR_INFO* locator);
int32_t svr_locator_update(SVR_HANDLE* h, const DB_LOCATOR_INFO* locator);
int32_t svr_locator_delete(SVR_HANDLE* h, int32_t id);
int32_t svr_locator_get_info(SVR_HANDLE* h, const VYRWCHAR* name, DB_LOCATOR_INFO* out);
int32_t svr_locator_get_by_id(SVR_HANDLE* h, int32_t id, DB_LOCATOR_INFO* out);
int32_t svr_locator_get_list(SVR_HANDLE* h, const VYRWCHAR* where, DB_LOCATOR_INFO** out, int32_t* count);
// Frees the property arrays of each record, then the array.
void locator_list_free(DB_LOCATOR_INFO* list, int32_t count);

// ---- locators of a registered table (flag 0x100); changes are the owner's or the
// administrator's, -272 for a table without locators ----
// A locator id of 0 creates the locator first (its id is filled in).
int32_t svr_table_set_locator(SVR_HANDLE* h, const VYRWCHAR* table, DB_LOCATOR_INFO* locator);
int32_t svr_table_delete_locator(SVR_HANDLE* h, const VYRWCHAR* table, int32_t id);
// The ids are malloc'ed (null for none).
int32_t svr_table_get_locator(SVR_HANDLE* h, const VYRWCHAR* table, int32_t** ids, int32_t* count);

// ---- views made through the engine (request 92) ----
// The view, its registration, its view layer when it selects a layer's shape column, its
// column registry, and SELECT with grant option for the administrator. Every select text,
// table entry and the condition are the caller's own query over its own rights: one
// expression each, ';' and comment openers refused (-42); the back-end parenthesises the
// condition. A failure removes the view and what the call registered.
int32_t svr_table_create_view(SVR_HANDLE* h, const VYRWCHAR* view, int32_t view_column_count, int32_t select_count,
                              const VYRWCHAR* const* view_columns, const VYRWCHAR* const* select_columns,
                              const DB_SQL_CONSTRUCT* construct);
// The layer of a view over a base layer's shape column: a copy of the base layer's record
// (the view, its shape column, the current user and database, a new id, 0x20000000 added).
int32_t view_layer_create(SVR_HANDLE* h, const VYRWCHAR* view, const VYRWCHAR* column, int32_t base_layer_id);

// A client condition confined to the caller's rows: "<column> = '<user>' AND (<client>)";
// a leading WHERE is dropped; ';' and comment openers are refused (-66).
int32_t own_rows_condition(SVR_HANDLE* h, const char16_t* owner_column, const VYRWCHAR* client,
                           std::u16string* out);

// The spatial-reference, metadata and locator requests (catalog/catalog_requests.cpp).
extern const SvrRequestEntry svr_catalog_requests[];
extern const int32_t svr_catalog_request_count;
