// The session of an open on the Teradata beds of the shared suites.
#pragma once

#include "vyr/odbc/scripted.h"

namespace tdbed {

// The session queries of every open, answered as a Teradata session in Teradata mode.
inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  odbc.info(18, "15.10.0103");  // SQL_DBMS_VER
  odbc.info(17, "Teradata");    // SQL_DBMS_NAME
  odbc.info(16, "vyrdb");       // SQL_DATABASE_NAME
  odbc.expect("SELECT CURRENT_USER");
  odbc.row({user});
  odbc.expect(" SELECT DefaultCharType  FROM dbc.UsersV u  WHERE u.UserName = CURRENT_USER");
  odbc.row({"2"});
  odbc.expect(" SELECT Transaction_Mode  FROM dbc.SessionInfoX s  WHERE s.UserName = CURRENT_USER");
  odbc.row({"T"});
}

}  // namespace tdbed
