// The end of the user's transaction. It sits here, above the connection-wide workers,
// because a save to the base table made inside the transaction leaves its tables'
// modified marks until the commit (state_slots.cpp).
#include <vyr/backend_api.h>

#include "core/svr_buf.h"
#include "core/svr_workers.h"
#include "version/svr_version.h"

namespace {

int32_t trans_user_end(SVR_HANDLE* h, int (*end)(DB_INSTANCE*)) {
  if (h->read_only) {
    h->user_trans_open = 0;
    return h->read_only_code;
  }
  int32_t rc = end(h->instance);
  if (rc != 0) last_xerr_from_instance(h);
  h->user_trans_open = 0;
  return rc;
}

}  // namespace

int32_t trans_user_commit(SVR_HANDLE* h) {
  // A buffered row that failed where the client has not heard of it yet: committing the
  // rows around it would report a partial load as a whole one. The work goes back and
  // the failure is the answer.
  for (SVR_STREAM* s = h->streams; s; s = s->next)
    if (s->insert_failure_untold) {
      h->last_xerr = s->xerr;
      const int32_t failed = stream_untold_insert_failure(s);
      trans_user_rollback(h);
      return failed;
    }
  int32_t rc = trans_user_end(h, DB_trans_user_commit);
  if (rc != 0) {
    saved_marks_drop(h);
    return rc;
  }
  return saved_marks_delete(h);
}

int32_t trans_user_rollback(SVR_HANDLE* h) {
  saved_marks_drop(h);
  return trans_user_end(h, DB_trans_user_rollback);
}
