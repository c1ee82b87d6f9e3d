// DBTUNE, server-configuration and table-maintenance workers. Changes to either
// configuration table are the administrator's alone; a failed back-end call leaves the
// instance's extended error in last_xerr.
#pragma once

#include <cstdint>

#include <vyr/dbtune_records.h>
#include <vyr/server_config.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// Loads the dbtune file of that bare name from the installation's etc folder into an
// emptied DBTUNE; the failing row goes into err (cleared first).
int32_t svr_dbtune_import(SVR_HANDLE* h, const VYRWCHAR* file, DBTUNE_ERROR_INFO* err);
int32_t svr_server_config_get(SVR_HANDLE* h, DB_SERVER_CONFIG* out);
int32_t svr_server_config_load(SVR_HANDLE* h, const DB_SERVER_CONFIG* config, SERVER_CONFIG_PROPERTY* failed);
// Empty names select every keyword or parameter. The list is freed with
// MUB_dbtunekeywordinfo_free_list.
int32_t svr_dbtune_get_list(SVR_HANDLE* h, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                            DBTUNE_KEYWORD_INFO*** list, int32_t* count);
int32_t svr_dbtune_insert(SVR_HANDLE* h, DBTUNE_KEYWORD_INFO** list, int32_t count, DBTUNE_ERROR_INFO* err);
int32_t svr_dbtune_get_keywords(SVR_HANDLE* h, VYRWCHAR*** names, int32_t* count);
int32_t svr_dbtune_get_parameters(SVR_HANDLE* h, VYRWCHAR*** names, int32_t* count);
// An empty parameter name deletes every row of the keyword.
int32_t svr_dbtune_delete_data(SVR_HANDLE* h, const VYRWCHAR* keyword, const VYRWCHAR* parameter);

// Rebuilds the DBMS indexes of a registered table (mask as the back-end reads it).
int32_t svr_table_rebuild_index(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mask, const DB_REGINFO* registration);

// Moves a layer's geometry to the storage the keyword names; the table's owner or the
// administrator only, not on a read-only connection.
int32_t svr_layer_migrate_storage(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                  const VYRWCHAR* keyword);
// Switches a registered table's layer to load-only (mode 1) or normal (mode 2) input;
// called by the registration-alter worker.
int32_t registration_io_mode_set(SVR_HANDLE* h, const DB_REGINFO* registration, int32_t mode);
// Binary storage of a layer or a registered table into the other kind; the owner or the
// administrator only, not on a read-only connection.
int32_t svr_layer_convert_binary(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t target);
int32_t svr_table_convert_binary(SVR_HANDLE* h, const VYRWCHAR* table, int32_t target);
int32_t svr_table_migrate_binary_storage(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                         const VYRWCHAR* keyword);
int32_t svr_rastercolumn_migrate_storage(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                         const VYRWCHAR* keyword);
// Kept in the stream and handed to the back-end.
int32_t svr_stream_set_invalidshape_mode(SVR_HANDLE* h, SVR_STREAM* stream, int32_t mode);

// The DBTUNE, server-configuration and table-maintenance requests (config/config_requests.cpp).
extern const SvrRequestEntry svr_config_requests[];
extern const int32_t svr_config_request_count;
