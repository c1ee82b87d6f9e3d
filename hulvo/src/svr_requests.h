// The requests this build serves, as (code, handler) pairs; the codes of areas not built
// yet answer "not available" (svr_unbuilt.cpp).
#pragma once

#include "svr_internal.h"

struct SvrRequestEntry {
  int32_t code;
  SVR_REQUEST_FN fn;
};

extern const SvrRequestEntry svr_served_requests[];
extern const int32_t svr_served_request_count;
// The registration requests (registry/reg_requests.cpp).
extern const SvrRequestEntry svr_registry_requests[];
extern const int32_t svr_registry_request_count;
// The lock requests and the instance-wide lock and process lists (locks/lock_requests.cpp).
extern const SvrRequestEntry svr_lock_requests[];
extern const int32_t svr_lock_request_count;
// The stream edit requests: inserts, updates and deletes (edit/edit_requests.cpp).
extern const SvrRequestEntry svr_edit_requests[];
extern const int32_t svr_edit_request_count;
// The layer requests (layer/layer_requests.cpp).
extern const SvrRequestEntry svr_layer_requests[];
extern const int32_t svr_layer_request_count;
// The table requests: tables, their columns and indexes, DBMS metadata (table/table_requests.cpp).
extern const SvrRequestEntry svr_table_requests[];
extern const int32_t svr_table_request_count;
// The spatial-reference, metadata and locator requests (catalog/catalog_requests.cpp).
extern const SvrRequestEntry svr_catalog_requests[];
extern const int32_t svr_catalog_request_count;
// The log-file requests (logfile/logfile_requests.cpp).
extern const SvrRequestEntry svr_logfile_requests[];
extern const int32_t svr_logfile_request_count;
// The DBTUNE, server-configuration and table-maintenance requests (config/config_requests.cpp).
extern const SvrRequestEntry svr_config_requests[];
extern const int32_t svr_config_request_count;
// The version and state requests (version/version_requests.cpp).
extern const SvrRequestEntry svr_version_requests[];
extern const int32_t svr_version_request_count;
// The query-stream requests (query/query_requests.cpp).
extern const SvrRequestEntry svr_query_requests[];
extern const int32_t svr_query_request_count;
// The plug-in stream requests (plugin/plugin_requests.cpp).
extern const SvrRequestEntry svr_plugin_requests[];
extern const int32_t svr_plugin_request_count;
// The statistics requests of query streams (query/query_stats.cpp).
extern const SvrRequestEntry svr_query_stats_requests[];
extern const int32_t svr_query_stats_request_count;

// Stream settings, predefined queries and extent statistics (query/stream_settings.cpp).
extern const SvrRequestEntry svr_stream_setting_requests[];
extern const int32_t svr_stream_setting_request_count;

// The archive requests (archive/archive_requests.cpp).
extern const SvrRequestEntry svr_archive_requests[];
extern const int32_t svr_archive_request_count;
extern const SvrRequestEntry svr_xml_requests[];
extern const int32_t svr_xml_request_count;

// The raster column, band and raster requests (raster/raster_requests.cpp).
extern const SvrRequestEntry svr_raster_requests[];
extern const int32_t svr_raster_request_count;
// The tile queries of a stream (raster/raster_query.cpp).
extern const SvrRequestEntry svr_raster_query_requests[];
extern const int32_t svr_raster_query_request_count;

extern const SvrRequestEntry svr_stream_version_requests[];
extern const int32_t svr_stream_version_request_count;

// Installs the handlers of the requests of areas not built yet into the request table.
void svr_unbuilt_requests_install(SVR_REQUEST_FN* table, int32_t size);
