// The DBMS's plan trace for the session, switched on or off by the operator: each build
// hands in its two statements and how its diagnostics become the instance's error.
#pragma once

#include "vyr/common/cursor.h"

struct DB_INSTANCE;

namespace vyr::cli {

struct PlanTraceTexts {
  const char16_t* on;   // the statement that switches the trace on
  const char16_t* off;  // and off
  void (*set_xerr)(DB_INSTANCE* inst, const vyr::common::CursorError& error);
};

// Runs the switch on the primary connection and logs it: 0, or -51 with the diagnostics
// as the instance's extended error and the failure logged.
int db_analyze_sql(DB_INSTANCE* inst, bool on, const PlanTraceTexts& texts);

}  // namespace vyr::cli
