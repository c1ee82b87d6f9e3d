// The Oracle back-end's instance and stream records, as far as the statement layer and
// the error record reach into them: the common state (the extended error and the log
// among it), the connection's own session and the default error output. The
// connection code grows them.
#pragma once

#include <cstdint>

#include "vyr/common/state.h"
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
  CommonInstanceState common{};        // the extended error and the instance's log
  vyr::ora::OraSession own;
  VYR_ERRLOG* error_output = nullptr;  // the core library's default error output
  int64_t immediate_row_count = 0;     // rows of the last immediate statement
  int32_t transaction_ends = 0;        // end-of-transaction resets run
};

struct DB_STREAM {
  CommonStreamState common{};
};
