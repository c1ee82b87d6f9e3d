// The Oracle back-end's error record: a failure captured from OCI (DB_OCI_ERROR), the
// connection's extended error (DB_XERR, the common type), and the two maps that make
// product codes of Oracle's: the one an execution answers by, and the one the callers
// that read a statement's error themselves choose their result with.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/types.h"

namespace vyr::ora {

struct DB_VYA;

struct DB_OCI_ERROR {
  int32_t code;  // Oracle's code; 1403 for no data; -51 when the error cannot be read
  VYRWCHAR message[DB_XERR_MSG_LEN];
};

// The error behind the statement's last status, from its own error handle; from the
// connection's; the connection's current error whatever the status.
void db_vya_get_error(DB_OCI_ERROR* out, const DB_VYA* vya);
void db_vya_get_instance_error(DB_OCI_ERROR* out, const DB_VYA* vya);
void db_instance_get_oci_error(DB_OCI_ERROR* out, const DB_INSTANCE* inst);

// The last status an OCI status makes (also returned): 99, 1403, 3123 (returned as
// -3123), -2, else the Oracle code of the error handle with 24345 as 1406.
int32_t db_vya_map_status(DB_VYA* vya, sword status);
int32_t db_vya_map_instance_status(DB_VYA* vya, sword status);

// The execution map: the product code of a failed execution's Oracle code. 3123 breaks
// and resets the connection's call first.
int32_t db_map_execute_error(DB_INSTANCE* inst, int32_t oracle_code);
// The second map; sets the instance's DBMS code.
int32_t db_map_dbms_error(DB_INSTANCE* inst, int32_t oracle_code);
void db_break_and_reset(DB_INSTANCE* inst);

// Logs the error and makes it the extended error: code -51, the Oracle code, its text.
void db_instance_set_dbms_error(DB_INSTANCE* inst, const DB_OCI_ERROR* err);
int32_t db_instance_xerr_clear(DB_INSTANCE* inst);
// Appends "(<text>)" to the extended error's message.
int32_t db_instance_xerr_append_name(DB_INSTANCE* inst, const VYRWCHAR* text);

// The result of one of the engine's stored-procedure blocks whose execution succeeded:
// a :sql_code of 0 is 0; between -20998 and -20001 the package's product code
// (:sql_code + 20000) with DBMS code 0; any other value -51 with the value as the DBMS
// code. `message` names the procedure; `error_string` (bytes long) is the block's
// SQLERRM. A code that would be -10 (a failed client channel only) is -51.
int32_t db_stored_procedure_result(DB_INSTANCE* inst, int32_t sql_code, const char* message,
                                   const VYRWCHAR* error_string, int32_t error_bytes);

}  // namespace vyr::ora
