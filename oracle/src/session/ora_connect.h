// The connection's own session: the process's one environment lock, the environment and
// handles, the conventions of the password argument (password@connect string, AS
// SYSDBA, old^ ^new), the begin of the own session with its password change and expiry
// warning, and the disconnect. The password is kept once, in the own session record,
// as long as the connection may need to begin a session again, and wiped at disconnect;
// no log line holds it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "statement/ora_error.h"

namespace vyr::ora {

// What the password argument of a connect holds.
struct ConnectText {
  std::u16string password;
  std::u16string new_password;  // after "^ ^": the password is changed to it
  std::u16string connect_string;
  bool sysdba = false;
  ~ConnectText();  // wipes both passwords
};

constexpr size_t kMaxConnectString = 160;  // characters; this many or more: -456

// Splits the password argument. `local` is the LOCAL environment variable's value (null
// when unset). "AS SYSDBA" is honoured only for an administration entry point
// (`admin`); elsewhere it refuses the login (-9). 0, -456 (a connect string too long)
// or -9.
int32_t db_parse_connect_text(std::u16string_view text, bool admin, const char16_t* local, ConnectText* out);

// The environment and the connection's handles, created under the process's one
// environment lock. 0 or the OCI status.
int32_t db_oci_env_create(OraSession* s);
void db_oci_handles_free(OraSession* s);

// Attaches the server handle to the connect string and sets it on the service context:
// 0, or Oracle's code (the error in *err; -51 when it cannot be read).
int32_t db_server_attach(DB_OCI_ERROR* err, OCISvcCtx* service, OCIError* error, OCIServer* server,
                         std::u16string_view connect_string);
// Begins the instance's own session on its service context: with a new password, the
// password is changed first. 0, 28002 (begun; the days until the password expires in
// inst->password_days), or Oracle's code (the error in *err).
int32_t db_session_begin(DB_OCI_ERROR* err, std::u16string_view user, std::u16string_view password,
                         std::u16string_view new_password, DB_INSTANCE* inst);

// Connects the instance's own session: 0, 28002 (connected; the password expires in
// inst->password_days days), -456, -9 (AS SYSDBA without the administration flag), or
// Oracle's code (the error in *err).
int32_t db_connect(DB_OCI_ERROR* err, DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* password_text,
                   bool admin);
void db_disconnect(DB_INSTANCE* inst);

// The open's connect: db_connect tried again while the database is starting or stopping
// (ORA-1033, ORA-1034), up to inst->connect_tries times, inst->connect_retry_ms apart;
// its result as the open answers it: 0; 28002 still connected (the open ends with
// -1020); -9; -409; -563; -456 (no extended error); -51, logged. Every failure but -456
// is the extended error.
int32_t db_open_connect(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* password_text, bool admin);

// The wait between the open's connects to a database starting or stopping, for every
// instance opened after the call (3,000 ms until then); tests shorten it.
void db_set_connect_retry_delay(int32_t ms);
int32_t db_connect_retry_delay();

// Zeroes a text in place, so that no copy of a password outlives its use.
void wipe(std::u16string* s);

}  // namespace vyr::ora
