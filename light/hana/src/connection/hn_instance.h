// The SAP HANA back-end's connection record and its stream record. One instance serves
// one connection on one thread; nothing here is shared between instances.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/light/odbc/cli.h"
#include "vyr/odbc/cli_session.h"
#include "vyr/light/odbc/light_session.h"

#define HN_NAME_LEN 33
#define HN_SERVER_LEN 513
#define HN_DBMS_TEXT_LEN 161
#define HN_SERVER_NAME_LEN 257
#define HN_PASSWORD_LEN 257

struct DB_INSTANCE {
  CommonInstanceState common;  // hooks, extended error, log, caches, string pool
  LIGHT_CONNECTION conn;       // ODBC handles, trace flags, SQLSTATE map
  vyr::odbc::CliSession cli;   // the CLI cursor's session: its primary connection is conn's
  LIGHT_TRANSACTION trans;
  int32_t connected;           // the connect succeeded (a disconnect is due)

  VYRWCHAR current_user[HN_NAME_LEN];  // double-quoted when the name needs quoting
  int32_t vyr_id;                      // connection id from the shared-state open
  int32_t txn_capable;
  int32_t cursor_commit_preserve;
  VYRWCHAR database_name[HN_NAME_LEN];
  VYRWCHAR dbms_name[HN_DBMS_TEXT_LEN];
  VYRWCHAR dbms_version[HN_DBMS_TEXT_LEN];
  int32_t dbms_major, dbms_minor, dbms_release;
  VYRWCHAR server_name[HN_SERVER_NAME_LEN];
  DB_SERVER_CONFIG* server_config;
  VYRWCHAR schema_name[HN_NAME_LEN];
  int32_t system_tables;  // set until a direct-connect open clears it
  int32_t coordref_count;  // the coordinate references read, by SRID
  void** coordrefs;
  VYRWCHAR server[HN_SERVER_LEN];
  VYRWCHAR user[HN_NAME_LEN];
  // Kept only between the open and the connect, then wiped: a password never stays in
  // the record for the life of the connection.
  VYRWCHAR password[HN_PASSWORD_LEN];
  // SQL fragments converted from narrow literals, by slot number (1-based).
  VYRWCHAR** wide_slots;
  int32_t* wide_slot_sizes;  // characters of each slot
  int32_t wide_slot_count;
};

namespace vyr::hana {
class HnStreamSql;
}

// A stream: what the common library reaches, the server's options and the statement
// block of its SQL stream (stream/hn_stream.h).
struct DB_STREAM {
  CommonStreamState common;
  DB_STREAM_OPTIONS options;
  const VYRWCHAR* user;  // the connection's user; the default owner of names
  int32_t noreg_insert_mode;
  int32_t noreg_dml_mode;
  int32_t operation_mode;
  vyr::hana::HnStreamSql* sql;
};

// The back-end's exit trace for a function of the given family.
#define HN_EXIT(inst, rc) light_exit((inst), (rc), __func__, HN_FAMILY, __LINE__)
#define HN_EXIT_VOID(inst) light_exit_void((inst), __func__, HN_FAMILY, __LINE__)

// The DBMS's planar twin of SRID 4326.
#define HN_SRID_4326 1000004326
// Storage kind of a HANA ST_GEOMETRY column.
#define HN_STORAGE_ST_GEOMETRY 12

namespace vyr::hana {

// The ODBC connect of an allocated instance and its disconnect.
int db_connect(DB_INSTANCE* inst);
int db_disconnect(DB_INSTANCE* inst);
// "1.2.3" style versions: up to three numbers of at most two digits each.
void db_parse_version(const char* text, int32_t* major, int32_t* minor, int32_t* release);
// The SQLSTATE rules of this DBMS, read before the common table.
const LightSqlstateMap& sqlstate_rules();
int db_cli_map_sqlstate(const VYRWCHAR* sqlstate, int32_t native_error);
// The connection's numbered wide-string slot holding the ASCII text; a static "?" when
// the slot cannot be grown.
const VYRWCHAR* db_wstr_from_ascii(DB_INSTANCE* inst, const char* text, int32_t slot);
void db_wstr_slots_free(DB_INSTANCE* inst);

}  // namespace vyr::hana
