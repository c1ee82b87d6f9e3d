// Per-connection and per-stream state of the common library. Every back-end embeds
// one CommonInstanceState in its DB_INSTANCE and one CommonStreamState in its
// DB_STREAM and finds them for the common code through its root object
// (BackendServices::common_state); the common code never sees a back-end's own layout.
#pragma once

#include <cstdint>
#include "vyr/backend_api.h"
#include "vyr/types.h"
#include "vyr/instance_hooks.h"

struct DB_INSTANCE;
struct DB_STREAM;
typedef struct DB_INSTANCE DB_INSTANCE;
typedef struct DB_STREAM DB_STREAM;

struct QO_LAYER;
struct SQL_STRING;
struct DB_STRING_POOL;
struct LAYER_CACHE;
struct LAYER_LISTING;
struct DESC_CACHE_DATA;
struct DESC_CACHE_ENTRY;
struct XMLCOLUMN_CACHE_ENTRY;
struct RASTERCOLUMN_CACHE;
struct SPATIAL_FILTER_GROUP;
struct VyrErrlog;
struct DbtuneKeywordCache;

namespace vyr::common {
class BackendServices;
}

// Describe-cache header. The back-end sets `instance` and `user` before
// db_desc_cache_init; the cache keeps its slots behind `data`.
typedef struct DESC_CACHE {
  DB_INSTANCE* instance;
  const VYRWCHAR* user;      // connected user, owner of unqualified names
  DESC_CACHE_DATA* data;     // null until db_desc_cache_init
} DESC_CACHE;

#define DB_COMMON_SHARED_BUILDERS 5

typedef struct CommonInstanceState {
  vyr::common::BackendServices* backend;  // set by the back-end at open; not owned
  VyrErrlog* log;                         // core library's error-log handle; not owned
  DB_INSTANCE_HOOKS hooks;                // copy of the server's block taken at open
  DB_XERR xerr;                           // the connection's extended error

  // Layer cache (created by db_layer_cache_init) and the open DB_layer_first listing.
  LAYER_CACHE* layer_cache;
  LAYER_LISTING* layer_listing;
  int32_t layer_buffer_alloc;             // layer row buffer allocated during a read
  int32_t layer_coordref_alloc;           // ... its coordinate reference
  int32_t layer_sec_coordref_alloc;       // ... its secondary coordinate reference
  int32_t global_privileges;              // privilege bits granted on every layer

  DESC_CACHE desc_cache;

  // XML-column cache: singly linked list; stamp of the last revalidation.
  XMLCOLUMN_CACHE_ENTRY* xml_cache;
  int64_t xml_cache_stamp;

  RASTERCOLUMN_CACHE* raster_cache;

  // Pooled SQL texts and the shared builders of the string pool.
  DB_STRING_POOL* string_pool;
  SQL_STRING* shared_sql[DB_COMMON_SHARED_BUILDERS];

  // DBTUNE keywords read by this connection (vyr/common/dbtune_keyword.h).
  DbtuneKeywordCache* dbtune_cache;

  // Room for settings other common services add; keep new fields at the end.
} CommonInstanceState;

typedef struct CommonStreamState {
  DB_INSTANCE* instance;                  // the stream's connection
  DB_XERR xerr;                           // the stream's extended error
  QO_LAYER* layer;                        // current layer (a layer-cache record or the stream's own)
  DESC_CACHE_ENTRY* desc_entry;           // description the stream's query uses
  SPATIAL_FILTER_GROUP* spatial_filters;  // in-memory spatial tests of fetched rows
} CommonStreamState;

// The common state of a record through the back-end's root; null for a null record.
CommonInstanceState* common_state(DB_INSTANCE* instance);
CommonStreamState* common_state(DB_STREAM* stream);

// Zeroes the common state; the back-end sets backend, log and the hook copy after.
void db_common_instance_state_init(CommonInstanceState* state);
void db_common_stream_state_init(CommonStreamState* state, DB_INSTANCE* instance);

// Frees the layer, XML-column and raster-column caches and the string pool and prints
// the describe-cache statistics into the connection's log (at instance close).
void db_common_instance_release(DB_INSTANCE* instance);

// Extended-error helpers shared by every back-end.
void db_xerr_set(DB_XERR* x, int32_t code, int32_t dbms_code, const VYRWCHAR* message,
                 const VYRWCHAR* text);
void db_xerr_set_a(DB_XERR* x, int32_t code, int32_t dbms_code, const char* message);
void db_instance_set_xerr(DB_INSTANCE* instance, const DB_XERR* record);
void db_stream_copy_instance_xerr(DB_INSTANCE* instance, DB_STREAM* stream);
void db_instance_copy_stream_xerr(DB_STREAM* stream, DB_INSTANCE* instance);

// The connection's error-log handle (null: default error output).
VyrErrlog* db_instance_get_log(DB_INSTANCE* instance);

// DB_instance_get_xerr and DB_instance_clear_xerr (vyr/backend_api.h) work on this state
// too; the instance getter takes the output first, the stream getter the stream.
extern "C" {
VYR_EXPORT DB_XERR* DB_stream_get_xerr(DB_STREAM* stream, DB_XERR* out);
VYR_EXPORT void DB_stream_set_xerr(DB_STREAM* stream, const DB_XERR* record);
VYR_EXPORT void DB_stream_clear_xerr(DB_STREAM* stream);
}
