// The Oracle back-end's instance record, as far as the statement layer and the error
// record reach into it: the connection's own session, its extended error and the two
// outputs its lines go to. The connection code grows it.
#pragma once

#include <cstdint>

#include "vyr/core/errlog.h"
#include "vyr/oci/oci.h"
#include "vyr/types.h"

namespace vyr::ora {

// One Oracle session of a connection: its handles, from one environment.
struct OraSession {
  OCIEnv* environment = nullptr;
  OCIError* error = nullptr;
  OCIServer* server = nullptr;
  OCISvcCtx* service = nullptr;
  OCISession* session = nullptr;
};

}  // namespace vyr::ora

struct DB_INSTANCE {
  vyr::ora::OraSession own;
  DB_XERR xerr;
  VYR_ERRLOG* log = nullptr;           // the instance's log (null: standard error)
  VYR_ERRLOG* error_output = nullptr;  // the core library's default error output
  int64_t immediate_row_count = 0;     // rows of the last immediate statement
  int32_t transaction_ends = 0;        // end-of-transaction resets run
};
