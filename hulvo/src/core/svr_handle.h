// The connection record of the server process and the records it owns.
#pragma once

#include <cstdint>

#include <vyr/backend_api.h>
#include <vyr/reginfo.h>
#include <vyr/types.h>

typedef struct VYR_CHANNEL VYR_CHANNEL;
typedef struct VYR_CHANLSYS VYR_CHANLSYS;
typedef struct VyrErrlog VYR_ERRLOG;
typedef struct MSG_CATALOG MSG_CATALOG;
struct UConverter;
struct SVR_HANDLE;
struct SVR_STATE_RECORDS;
typedef struct SB_BUFFER SB_BUFFER;
typedef struct RB_BUFFER RB_BUFFER;
typedef struct MUB_BITMAP MUB_BITMAP;

#define SVR_USER_LEN 33
#define SVR_INSTANCE_LEN 66
#define SVR_ARG2_LEN 258
#define SVR_PATH_LEN 1024
#define SVR_DB_LEN 1024
#define SVR_PASSWORD_LEN 258
#define SVR_LOCALE_LEN 256  // as the NLS parser gives it: never cut
#define SVR_MSG_LEN 512

// Exit statuses of the server.
enum SvrExit : int32_t {
  SVR_EXIT_OK = 0,
  SVR_EXIT_ARGS = 1,
  SVR_EXIT_STARTUP = 2,
  SVR_EXIT_INSTANCE = 3,
  SVR_EXIT_SHARED = 4,
  SVR_EXIT_MEMORY = 5,
  SVR_EXIT_CHANNEL = 6,
  SVR_EXIT_LOGFILES = 7,
  SVR_EXIT_CLIENT_IO = 8,
  SVR_EXIT_BAD_REQUEST = 9,
  SVR_EXIT_REGISTRY = 10,
  SVR_EXIT_CATALOGUE = 16,
  SVR_EXIT_TOO_OLD = -99,
};

// Connection kinds (start parameter 2); every other value opens an own listener.
enum SvrConnKind : int32_t { SVR_CONN_INHERITED = 1, SVR_CONN_SHARED = 4, SVR_CONN_MEMORY = 5 };

// A pooled buffer: its kind (0 idle stream buffer, 1 idle raster buffer, 2 and 3 the
// same in use) and the sizes it was made with, which decide whether it can be reused.
struct SVR_BUFFER_NODE {
  int32_t kind;
  int32_t type;  // stream buffers: 1 rows from the client, 2 rows to the client
  int32_t minsize, maxsize, count;
  int32_t raster_size;
  SB_BUFFER* sb;
  RB_BUFFER* rb;
  SVR_BUFFER_NODE* next;
};

// One open stream of a connection.
struct SVR_STREAM {
  uint32_t id;
  DB_STREAM* db_stream;
  SVR_BUFFER_NODE* stream_buffer;
  SVR_BUFFER_NODE* raster_buffer;
  int32_t log_id;          // open log file, -1 none
  int32_t auto_log_id;     // -1 none
  SVR_HANDLE* server;
  SVR_STREAM* next;
  int32_t buffered_insert;
  DB_XERR xerr;            // the stream's last error
  int64_t state_id;        // state selection, from the DEFAULT version's state
  int32_t state_set;
  int64_t diff_state_id;
  int32_t diff_set;
  uint32_t op_kind;        // 1 insert, 2 update, 3 query
  int32_t extent_handled;
  int32_t layer_id;        // layer of the stream's first shape column, 0 none
  DB_REGINFO registration; // of the stream's table; registration id 0 when none
  int64_t id_block_current, id_block_largest, id_block_first;  // row ids asked per request 83
  struct SVR_EDIT* edit;   // the prepared insert, update or delete (edit/svr_edit.h), or null
  // State selection of request 119 (version/stream_states.cpp): the difference kind
  // (0 none), how each state follows (1 the DEFAULT version, 2 fixed) and the automatic
  // state locks the stream holds.
  int32_t diff_kind;
  int32_t state_mode, diff_state_mode;
  int32_t state_locked, diff_state_locked;
  int32_t row_locking;  // the back-end's indicator after request 164
  int32_t invalidshape_mode;  // how the stream treats invalid shapes (request 245)
  struct SVR_QUERY* query;  // the stream's query, filters and result rows (query/svr_query.h)
  struct SVR_PLUGIN* plugin;  // the stream's plug-in library, or null (plugin/svr_plugin.h)
  // A buffered row failed and the client has not been told yet: a buffer's rows answer
  // with the next buffer or the flush. Until then a close or free answers it, and the
  // user's commit refuses (edit/edit_workers.cpp, version/user_transaction.cpp).
  int32_t insert_failure_untold;
};

// The connection's registration cache (registry/svr_registry.h).
struct REG_CACHE_ENTRY;
struct REG_CACHE {
  SVR_HANDLE* server;
  REG_CACHE_ENTRY* entries;
};

struct SVR_HANDLE {
  int32_t connection_id;
  int32_t start_param5;
  int64_t client_socket;
  char start_arg2[SVR_ARG2_LEN + 1];
  VYRWCHAR user_name[SVR_USER_LEN];
  char service_name[SVR_INSTANCE_LEN + 1];
  int32_t conn_kind;
  int32_t channel_type;
  int32_t accept_timeout;   // seconds an own listener waits for its client
  int32_t maxblobsize, blobmem, autocommit, maxdistinct;
  VYRWCHAR home[SVR_PATH_LEN];
  VYRWCHAR logs[SVR_PATH_LEN];
  VYRWCHAR temp_path[SVR_PATH_LEN];
  RELEASE_RECORD release;
  DB_STREAM_OPTIONS options;
  DB_STREAM_OPTIONS limits;  // configured values the options are checked against
  int32_t stream_count;
  uint32_t next_stream_id;
  int32_t maxarraybytes;
  SVR_STREAM* streams;
  SM_HANDLE* sm_handle;
  SM_PINFO* pinfo;
  SM_PINFO own_pinfo;        // filled by the server when the shared state keeps none
  REG_CACHE* reg_cache;
  int32_t statecaching;
  int32_t direct_connect;
  int32_t on_process_list;
  MSG_CATALOG* catalog;
  int32_t user_trans_open;
  DB_XERR last_xerr;
  int32_t instance_open;
  int32_t request_code;
  VYR_CHANNEL* channel;
  DB_INSTANCE* instance;
  SVR_HANDLE* next;
  int32_t read_only;
  int32_t read_only_code;
  int32_t client_release;
  int32_t default_precision, tlminterval;
  VYR_ERRLOG* errlog;
  char client_node[SM_PINFO_NAME_LEN];
  char client_system[SM_PINFO_NAME_LEN];
  int32_t errlogmode;
  SVR_BUFFER_NODE* buffer_pool;
  int32_t stateautolocking, largeidblock, smallidblock, layerautolocking;
  DB_SERVER_CONFIG config;
  char locale[SVR_LOCALE_LEN];
  UConverter* converter;
  int32_t proxy_active;
  int32_t registry_present;  // the database holds the engine's system tables
  int32_t password_expiring, expiry_days;
  int32_t layers_cached;     // schema-cache flag (requests 359, 360)
  int32_t schema_lock_disabled;
  // Start-up values not needed after the hand-shake.
  int32_t utf8;
  char codepage[256];
  char client_language[256];
  VYRWCHAR database[SVR_DB_LEN + 1];
  VYRWCHAR default_database[SVR_DB_LEN + 1];
  VYRWCHAR instance_text[SVR_DB_LEN + 1];
  int32_t request_time;
  VYR_CHANLSYS* chanlsys;
  // Connection-wide id list (request 194) and the modified-tables marker.
  int32_t* id_list;
  int32_t id_list_count;
  int64_t modified_state_id;
  MUB_BITMAP* modified_tables;  // registrations marked modified in modified_state_id
  // Versioned editing: the connection's state slot, state-0 record and created states
  // (version/state_slots.cpp); freed with the handle.
  SVR_STATE_RECORDS* state_records;
  // The record a plug-in's thread serves its in-process connection with: the instance,
  // shared state and caches are the parent connection's.
  int32_t embedded;
};
