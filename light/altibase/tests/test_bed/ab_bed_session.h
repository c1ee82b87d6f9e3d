// The identity and user of an open on the Altibase beds of the shared suites.
#pragma once

#include "../ab_scripted_client.h"
#include "vyr/odbc/scripted.h"

namespace abbed {

inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  odbc.info(17, "ALTIBASE");    // SQL_DBMS_NAME
  odbc.info(18, "6.3.1.0.10");  // SQL_DBMS_VER
  odbc.expect("SELECT USER_NAME() FROM DUAL");
  odbc.row({user});
}

}  // namespace abbed
