// What the server needs to know of the DBMS behind a back-end, as one record of facts:
// the server asks a fact, never the DBMS id (which stays data for records and logs).
#pragma once

#include <cstdint>

#include "vyr/types.h"

// How the DBMS keeps unquoted names in its catalogue.
#define DB_NAME_CASE_UPPER 0
#define DB_NAME_CASE_LOWER 1
#define DB_NAME_CASE_KEPT 2

// What the database text of a connection carries before a caret.
#define DB_SERVER_PART_NONE 0     // nothing: the text is the database name
#define DB_SERVER_PART_HOST 1     // "host^database[;...]": the host goes to the server part
#define DB_SERVER_PART_OPTIONS 2  // "server^database[;...][^ ^options]"; no caret: both the text

// When layer creation alters the business table.
#define DB_LAYER_ALTER_BEFORE_COMMIT 0x1    // every storage, before the commit
#define DB_LAYER_ALTER_BINARY_ONLY 0x2      // the same for binary storage only
#define DB_LAYER_ALTER_AFTER_REGISTER 0x4   // ST_Geometry and DBMS types, after registering

// Storage a new layer gets at high precision whatever it asked.
#define DB_LAYER_HIGH_STGEOM 0x1            // ST_Geometry
#define DB_LAYER_HIGH_DBMS_TYPES 0x2        // the DBMS's own spatial types (mask 0x8008000)

typedef struct DB_SERVER_FACTS {
  int32_t dbms_id;  // as DB_dbms_get_id reports it
  // ---- connection ----
  int32_t server_part;               // DB_SERVER_PART_
  int32_t instance_name_upper;       // the instance text is upper-cased before the open
  int32_t user_from_session;         // an empty user name is the session's user after the open
  int32_t schema_lock_switch;        // DISABLE_SCHEMA_LOCK is read at connect (no default
                                     // transaction); with it set table locks are not kept
  int32_t admin_by_admin_user_name;  // the admin is the user named by DB_instance_get_admin_user
  int32_t upgrade_checks_dbms_version;  // the upgrade questions check the DBMS version first
  int32_t caches_all_layers;         // the registration and layer caches of a connection
  // ---- registry ----
  int32_t registration_name_case;    // DB_NAME_CASE_ of registration records (owners of the
                                     // lower case kept, of the upper case folded unless quoted)
  int32_t raster_name_case;          // DB_NAME_CASE_UPPER or _LOWER of raster-column records
  int32_t owner_names_fold;          // state and version owners are upper-cased unless quoted
  int32_t raster_check_name_case;    // DB_NAME_CASE_ a raster column is compared in
  int32_t database_name_blank;       // database names of registrations carry a leading blank
  int32_t owner_name_blank;          // and owners too
  int32_t owner_names_by_dbms_case;  // an owner equals the current user as DB_dbms_is_case_sensitive
                                     // says (0: exactly, as the DBMS keeps its users' names)
  int32_t describes_views_from_dbms; // a view's columns come from the DBMS's own description
  int32_t registration_sets_rowid_info;  // a new registration is told its row-id kind
  int32_t native_rowid_name_fixed;   // a layer in the DBMS's own geometry type keeps its row-id name
  int32_t state_id_before_insert;    // a new state's id is taken from the shared state first
  // ---- layers ----
  int32_t layer_dbms_index_kind;     // gsize1 marker of a spatial index the DBMS keeps itself
                                     // (-2, -6), 0 none
  int32_t layer_dbms_index_storage;  // eflags storage bits it applies to; 0 every storage
  int32_t layer_unindexed_grid_kept; // a new layer without an index keeps its grid sizes
  int32_t layer_user_table_alter;    // DB_LAYER_ALTER_ bits: when creation alters the table
  int32_t layer_high_precision_forced;  // DB_LAYER_HIGH_ bits: storage created at high precision
  int32_t layer_shape_kinds_fixed;   // a layer's shape kinds never change
  int32_t layer_registration_touched;   // creation touches the cached registration and
                                        // reads none back after the storage exists
  int32_t layer_registration_reread_storage;  // eflags storage bits whose tables' creation
                                        // writes the table's registration itself: the
                                        // cached one is touched and read again after it
  int32_t layer_binary_grid_from_extent;  // binary storage with an extent gets grid sizes
  int32_t query_shape_search;        // the shape-type search of a query text is offered on its own
  // ---- query streams ----
  int32_t execute_reply_after_fill;  // an execute answers once the first buffer is filled
  int32_t commit_after_last_row;     // the default transaction is committed when rows end
  int32_t logfile_query_envelope;    // a log-file query still takes the filters' envelope
  int32_t grid_order_refused_eflags; // layer flags under which no spatial-index order filter
                                     // can run (-1: never on this DBMS)
  // ---- server build ----
  int32_t reduced_build;             // the server serves no versioning, XML indexes and
                                     // schemas, archiving or lock lists: those requests read
                                     // their arguments and answer -210; a version lookup
                                     // knows only the built-in DEFAULT version
} DB_SERVER_FACTS;

extern "C" {

// Fills *facts; a back-end that cannot serve the engine's server answers an error code
// and the server does not start.
VYR_EXPORT int DB_dbms_get_server_facts(DB_SERVER_FACTS* facts);

}  // extern "C"
