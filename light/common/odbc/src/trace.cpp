// EXIT trace lines and the trace level of the light builds.
#include <cstdlib>
#include <cstdio>

#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/light/odbc/cli.h"

void light_read_trace_level(LIGHT_CONNECTION* conn, const char* variable) {
  // The flags are cleared first, so an unset or non-numeric variable turns tracing off instead of
  // keeping older settings.
  conn->sql_trace = conn->exit_trace_on_error = conn->exit_trace_always = 0;
  const char* v = std::getenv(variable);
  int level = 0;
  if (!v || std::sscanf(v, "%d", &level) != 1) return;
  // The level is a sum of bits: 1 traces SQL, 2 traces failing exits, 4 traces exits whatever the
  // result. Level 3 gives SQL and failing exits.
  conn->sql_trace = (level & 1) ? 1 : 0;
  conn->exit_trace_on_error = (level & 2) ? 1 : 0;
  conn->exit_trace_always = (level & 4) ? 1 : 0;
}

namespace {

VyrErrlog* log_of(DB_INSTANCE* instance) { return instance ? common_state(instance)->log : nullptr; }

int level_of(const LIGHT_CONNECTION* c) { return c->exit_at_error_level ? VYR_LOG_ERROR : VYR_LOG_DIAG; }

DB_INSTANCE* instance_of(DB_STREAM* stream) { return stream ? common_state(stream)->instance : nullptr; }

}  // namespace

int light_exit(DB_INSTANCE* instance, int result, const char* name, const char* family, int line) {
  LIGHT_CONNECTION* c = light_connection(instance);
  VyrErrlog* log = log_of(instance);
  // Without a connection or a log there is nowhere to trace, and the result still goes back
  // unchanged, so a caller can return this call directly.
  if (!c || !log) return result;
  if (c->exit_trace_always || (result != 0 && c->exit_trace_on_error))
    MUB_print_vyrerr(log, level_of(c), "EXIT(%d) %s { .\\%s[%d] }\n", result, name, family, line);
  return result;
}

int light_exit(DB_STREAM* stream, int result, const char* name, const char* family, int line) {
  // A null stream becomes a null instance, for which log_of gives no log, so nothing is printed.
  return light_exit(instance_of(stream), result, name, family, line);
}

void light_exit_void(DB_INSTANCE* instance, const char* name, const char* family, int line) {
  LIGHT_CONNECTION* c = light_connection(instance);
  VyrErrlog* log = log_of(instance);
  // There is no result to judge here, so the on-error flag has no effect and only
  // exit_trace_always prints a line.
  if (!c || !log || !c->exit_trace_always) return;
  MUB_print_vyrerr(log, level_of(c), "EXIT( ) %s { .\\%s[%d] }\n", name, family, line);
}

void light_exit_void(DB_STREAM* stream, const char* name, const char* family, int line) {
  light_exit_void(instance_of(stream), name, family, line);
}
