// The shared-state manager's per-connection handle (SM_HANDLE). One handle per server
// connection (SM_server_open) or per listener (SM_master_create); allocated zeroed and
// freed by SM_server_close with its free flag or by SM_master_destroy.
//
// Everything the connections of an instance share lives in the DBMS; the handle keeps
// this connection's view of it: its id, its process record, the change stamps it last
// read, and local lists of what it placed or cached. Lists are singly linked, newest
// first, owned by the handle.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/common/shared_state_store.h"

struct SmRegistrationEntry;  // registration cache entry (DB_REGINFO + held row-id range)
struct SmFidLayer;           // layer whose feature ids were drawn
struct SmXmlIdBlock;         // block of XML document ids of one XML column
struct SmArchiveEntry;       // archive record kept by SM_archive_find

#define SM_MUTEX_NAME_LEN 256
// Change stamps at open: the bytes 1, 1, 1, 1.
#define SM_STAMP_INITIAL 16843009

// A state lock this connection placed (stored = a row exists) or only recorded because
// a stronger lock of the same connection covers it.
struct SmStateLockNode {
  int32_t connection_id;
  int64_t state_id;
  int16_t kind;  // 0..6
  int32_t stored;
  SmStateLockNode* next;
};

// A layer lock; kinds 2..4 carry the area.
struct SmLayerLockNode {
  int32_t connection_id;
  int32_t layer_id;
  int32_t kind;  // 0..4
  int64_t minx, miny, maxx, maxy;
  int32_t stored;
  SmLayerLockNode* next;
};

struct SmTableLockNode {
  int32_t connection_id;
  int32_t registration_id;
  int32_t kind;  // 1 shared, 2 exclusive
  SmTableLockNode* next;
};

// Stamp of a lineage as last read, and the second it was read in.
struct SmLineageStamp {
  int64_t lineage;
  int64_t stamp;
  int64_t read_at;
  SmLineageStamp* next;
};

struct SM_HANDLE {
  DB_INSTANCE* instance;                  // the connection; not owned
  char mutex_name[SM_MUTEX_NAME_LEN];
  int32_t connection_id;                  // vyr id in the process and lock rows
  int32_t in_process;                     // direct connect: no mutex is opened
  int32_t foreign_connection_id;          // the id's process row is another login's: its rows are not ours
  int32_t stamp_checks_off;               // SM_disable_tlm_check
  int32_t no_shared_state;                // READONLY or read-only session: locks are no-ops
  int32_t stamp_interval;                 // seconds between stamp re-reads; -1 never
  SM_PINFO own_pinfo;                     // this connection's counters
  SM_PINFO scratch_pinfo;                 // filled by finds of other connections
  int32_t process_id;
  int64_t pinfo_written;                  // time of the last counter write (open time at first)
  int64_t pinfo_interval;                 // seconds between counter writes; -1 never
  int64_t stamps[SM_STAMP_COUNT];         // SmStampIndex order
  int64_t stamps_read;                    // time of the last re-read; a touch sets 0
  int32_t opening_taken;                  // the open's reads were asked for (take_opening_reads)

  // Registration side (filled by the registration code, released by
  // sm_registrations_release).
  SmRegistrationEntry* registrations;
  SmFidLayer* fid_layers;
  SmXmlIdBlock* xml_blocks;
  SmArchiveEntry* archives;
  int32_t preloaded;                      // registration cache loaded by the caller

  // Locks this connection placed.
  SmStateLockNode* state_locks;
  SmLayerLockNode* layer_locks;
  SmTableLockNode* table_locks;

  // Open scans of the lock tables and of the process rows.
  SmScanState* layer_scan;
  SmScanState* state_scan;
  SmScanState* table_scan;
  SmScanState* object_scan;
  SmScanState* pinfo_scan;

  SmLineageStamp* lineage_stamps;
  VYR_ERRLOG* log;
  int64_t default_state;                  // state id of DEFAULT; -1 unknown
  int64_t default_stamp;                  // lineage -1 stamp it was read under; 1 at open
  const char* locale;                     // the caller's, kept as given
  void* mutex;                            // named mutex; null in-process
  int32_t master;                         // made by SM_master_create
};

// Registration side, defined by the registration-cache code: gives every held row-id
// range and XML id block back to its generator and frees the registration cache, the
// feature-id layers, the XML id blocks and the archive cache.
void sm_registrations_release(SM_HANDLE* sm);
// Empties the registration cache only (ranges given back): the registry stamp moved.
void sm_registration_cache_empty(SM_HANDLE* sm);
// Empties the archive cache: the archives stamp moved.
void sm_archive_cache_empty(SM_HANDLE* sm);
// Gives the ids left in the XML id blocks back and frees the blocks (SM_xml_touch).
void sm_xml_blocks_empty(SM_HANDLE* sm);

// Defined here for the registration side: the archives table's stamp, re-read as the
// other stamps are.
int64_t sm_archive_time_last_modified(SM_HANDLE* sm);
