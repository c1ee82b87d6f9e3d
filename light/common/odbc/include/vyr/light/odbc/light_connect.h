// Steps of a light build's connect that every build takes the same way: the connect-
// string value that cannot add attributes, the wiping of a password, the driver
// manager's trace after the connect and the session's facts read from the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vyr/light/odbc/cli.h"

// The session's facts, into the instance's own fields (texts of 257, 33, 161 and 161
// units).
struct LightSessionFacts {
  int32_t* txn_capable;
  int32_t* cursor_commit_preserve;
  VYRWCHAR* server_name;
  VYRWCHAR* database_name;
  VYRWCHAR* dbms_name;
  VYRWCHAR* dbms_version;
  // The information item of the server name; a null database_name is not asked for.
  SQLUSMALLINT server_name_info = SQL_SERVER_NAME;
};

// A connect-string value: as it stands when it is plain, else in braces with a closing
// brace doubled, so that a user name or password holding ';' cannot add attributes of
// its own.
std::u16string light_connect_value(const VYRWCHAR* value);
bool light_text_holds(const VYRWCHAR* text, VYRWCHAR c);
// Overwrites n units in a way the compiler keeps.
void light_wipe(VYRWCHAR* text, size_t n);
// The driver manager's call trace into the file the variable names, set only after the
// connect so that no connect string with its password reaches the file.
int light_connect_trace(DB_INSTANCE* inst, LIGHT_CONNECTION* conn, const char* variable);
int light_read_session_facts(DB_INSTANCE* inst, LIGHT_CONNECTION* conn, const LightSessionFacts& facts);
// The facts' lines in the instance's log.
void light_log_session_facts(DB_INSTANCE* inst, const LightSessionFacts& facts, int32_t major, int32_t minor,
                             int32_t release);
