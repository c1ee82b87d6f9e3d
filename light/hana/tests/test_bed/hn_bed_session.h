// The scripted HANA beds' the one session query of every open.
#pragma once

#include "vyr/odbc/scripted.h"

namespace hnbed {

inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  odbc.info(18, "2.00.045.00");  // SQL_DBMS_VER
  odbc.info(17, "HDB");          // SQL_DBMS_NAME
  odbc.info(16, "HXE");          // SQL_DATABASE_NAME
  odbc.expect("SELECT CURRENT_USER FROM DUMMY");
  odbc.row({user});
}

}  // namespace hnbed
