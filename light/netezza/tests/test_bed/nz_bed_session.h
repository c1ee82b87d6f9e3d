// The scripted Netezza beds' the session statements of every open, the maker's spatial package answering.
#pragma once

#include "vyr/odbc/scripted.h"

namespace nzbed {

inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  odbc.info(18, "7.2.1");       // SQL_DBMS_VER
  odbc.info(17, "NetezzaSQL");  // SQL_DBMS_NAME
  odbc.info(16, "GISDB");       // SQL_DATABASE_NAME
  odbc.info(28, "1");           // SQL_IDENTIFIER_CASE: upper
  odbc.expect("SET PATH = CURRENT_CATALOG, INZA, INZA.INZA");
  odbc.expect("SELECT CURRENT_USER");
  odbc.row({user});
  odbc.expect("SELECT ST_VERSION()");
  odbc.row({"TULO spatial 3.1"});
}

}  // namespace nzbed
