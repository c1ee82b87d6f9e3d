// The Oracle back-end's instance and stream records, as far as the statement layer and
// the error record reach into them: the common state (the extended error and the log
// among it), the connection's own session and the default error output. The
// connection code grows them.
#pragma once

#include <cstdint>
#include <string>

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
  uint32_t credentials = 0;      // OCI_CRED_RDBMS, OCI_CRED_EXT, OCI_CRED_PROXY
  std::u16string user;           // the connect user
  // The password in effect (the new one after a change): the one copy the connection
  // keeps, for a session begun again; wiped at disconnect.
  std::u16string password;
  std::u16string connect_string;
};

// A session's transaction state: the own session's in the instance, each proxy
// session's in its record.
struct OraTransState {
  int32_t user_transaction = 0;  // 1 between a user start and its commit or rollback
  int32_t autocommit = 0;        // inside a user transaction, commit every this many operations
  int32_t counter = 0;           // operations counted since the last automatic commit
};

}  // namespace vyr::ora

struct DB_INSTANCE {
  CommonInstanceState common{};        // the extended error and the instance's log
  vyr::ora::OraSession own;
  vyr::ora::OraTransState own_trans;
  VYR_ERRLOG* error_output = nullptr;  // the core library's default error output
  int64_t immediate_row_count = 0;     // rows of the last immediate statement
  int32_t transaction_ends = 0;        // end-of-transaction resets run
  int32_t session_mode = 0;            // OCI_DEFAULT, or OCI_SYSDBA
  int32_t password_days = 0;           // days until the password expires (ORA-28002)
  int32_t connected = 0;
};

struct DB_STREAM {
  CommonStreamState common{};
};
