// Lock and process records the server writes to (and reads from) its client: the
// per-object lock lists, the object-lock record and the instance-wide lists. Each list
// travels as its entries one after another, field by field in the order given; the
// count goes before them as a long.
#pragma once

#include <cstdint>

#include <vyr/backend_api.h>

typedef struct VYR_CHANNEL VYR_CHANNEL;

#define SVR_OBJECT_LOCK_OWNER_LEN 32
#define SVR_SYSNAME_LEN 33
#define SVR_NODENAME_LEN 257
#define SVR_OWNER_LEN 34

// Client lock types of layer and table requests.
#define SVR_LOCK_UPDATE 1
#define SVR_LOCK_SHARED 2

// Whole-layer entries of a layer-lock list carry this inverted area.
#define SVR_LOCK_NO_AREA 9.9e99

// Layer lock on one layer (request 73): holder's owner (wide), client lock type (long),
// area minx, miny, maxx, maxy (doubles) in the layer's coordinates.
struct SVR_LAYER_LOCK_ENTRY {
  VYRWCHAR owner[SM_PINFO_OWNER_LEN];
  int32_t kind;
  double minx, miny, maxx, maxy;
};

// Holder of a table lock (request 95) or a version lock (request 201): owner (wide),
// stored lock type (long).
struct SVR_TABLE_LOCK_HOLDER {
  VYRWCHAR owner[SM_PINFO_OWNER_LEN];
  int32_t kind;
};
typedef SVR_TABLE_LOCK_HOLDER SVR_VERSION_LOCK_HOLDER;

// The client's object-lock record (requests 196-198, 237): tag "ObL" (narrow), connection
// id (long), owner (wide), object id, object type, application id (longs), lock type
// (short).
struct SVR_OBJECT_LOCK {
  char tag[4];
  int32_t connection_id;
  VYRWCHAR owner[SVR_OBJECT_LOCK_OWNER_LEN];
  int32_t object_id;
  int32_t object_type;
  int32_t application_id;
  int16_t kind;
};

// Instance-wide lists (requests 236, 238, 239, 242): longs, the state id a 64-bit value.
struct SVR_INSTANCE_LAYER_LOCK { int32_t connection_id, layer_id, kind; };
struct SVR_INSTANCE_STATE_LOCK { int32_t connection_id; int64_t state_id; int32_t kind; };
struct SVR_INSTANCE_TABLE_LOCK { int32_t connection_id, registration_id, kind; };
struct SVR_INSTANCE_VERSION_LOCK { int32_t connection_id, version_id, kind; };

// Statistics of one connection (request 240): nine longs.
struct SVR_PROCESS_STATS {
  int32_t connection_id;
  int32_t rcount, wcount, opcount, numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes;
};

// One connected user (request 241): five longs, then system name, node name and owner
// (wide).
struct SVR_USER_ENTRY {
  int32_t connection_id, pid, start_time, direct_connect, xdr;
  VYRWCHAR sysname[SVR_SYSNAME_LEN];
  VYRWCHAR nodename[SVR_NODENAME_LEN];
  VYRWCHAR owner[SVR_OWNER_LEN];
};

int32_t CH_write_object_lock(VYR_CHANNEL* ch, const SVR_OBJECT_LOCK* r);
int32_t CH_read_object_lock(VYR_CHANNEL* ch, SVR_OBJECT_LOCK* r);

int32_t CH_write_qo_layer_locks_list(VYR_CHANNEL* ch, const SVR_LAYER_LOCK_ENTRY* list, int32_t count);
int32_t CH_read_qo_layer_locks_list(VYR_CHANNEL* ch, SVR_LAYER_LOCK_ENTRY* list, int32_t count);
int32_t CH_write_qo_table_lock_list(VYR_CHANNEL* ch, const SVR_TABLE_LOCK_HOLDER* list, int32_t count);
int32_t CH_read_qo_table_lock_list(VYR_CHANNEL* ch, SVR_TABLE_LOCK_HOLDER* list, int32_t count);
int32_t CH_write_qo_version_lock_list(VYR_CHANNEL* ch, const SVR_VERSION_LOCK_HOLDER* list, int32_t count);
int32_t CH_read_qo_version_lock_list(VYR_CHANNEL* ch, SVR_VERSION_LOCK_HOLDER* list, int32_t count);
int32_t CH_write_object_lock_list(VYR_CHANNEL* ch, const SVR_OBJECT_LOCK* list, int32_t count);
int32_t CH_read_object_lock_list(VYR_CHANNEL* ch, SVR_OBJECT_LOCK* list, int32_t count);

int32_t CH_write_qo_instance_layer_lock_list(VYR_CHANNEL* ch, const SVR_INSTANCE_LAYER_LOCK* list, int32_t count);
int32_t CH_read_qo_instance_layer_lock_list(VYR_CHANNEL* ch, SVR_INSTANCE_LAYER_LOCK* list, int32_t count);
int32_t CH_write_qo_instance_state_lock_list(VYR_CHANNEL* ch, const SVR_INSTANCE_STATE_LOCK* list, int32_t count);
int32_t CH_read_qo_instance_state_lock_list(VYR_CHANNEL* ch, SVR_INSTANCE_STATE_LOCK* list, int32_t count);
int32_t CH_write_qo_instance_table_lock_list(VYR_CHANNEL* ch, const SVR_INSTANCE_TABLE_LOCK* list, int32_t count);
int32_t CH_read_qo_instance_table_lock_list(VYR_CHANNEL* ch, SVR_INSTANCE_TABLE_LOCK* list, int32_t count);
int32_t CH_write_qo_instance_version_lock_list(VYR_CHANNEL* ch, const SVR_INSTANCE_VERSION_LOCK* list, int32_t count);
int32_t CH_read_qo_instance_version_lock_list(VYR_CHANNEL* ch, SVR_INSTANCE_VERSION_LOCK* list, int32_t count);
int32_t CH_write_qo_instance_statistics_lock_list(VYR_CHANNEL* ch, const SVR_PROCESS_STATS* list, int32_t count);
int32_t CH_read_qo_instance_statistics_lock_list(VYR_CHANNEL* ch, SVR_PROCESS_STATS* list, int32_t count);
int32_t CH_write_qo_instance_user_list(VYR_CHANNEL* ch, const SVR_USER_ENTRY* list, int32_t count);
int32_t CH_read_qo_instance_user_list(VYR_CHANNEL* ch, SVR_USER_ENTRY* list, int32_t count);
