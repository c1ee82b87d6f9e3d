// The last steps of ending another engine connection's DBMS session: the end itself, when
// there is a session to end, and after it the connection's locks and process row removed
// through the root's store.
#pragma once

#include <cstdint>
#include <functional>

struct DB_INSTANCE;

namespace vyr::cli {

// `end` (null: nothing to end) is called with `session`; its failure is logged with the
// connection id and the session and returned, and nothing is removed. Then each lock
// kind of the connection and its process row are deleted, each on its own, their
// answers ignored; 0.
int db_connection_session_end(DB_INSTANCE* inst, int32_t connection_id, int32_t session,
                              const std::function<int(int32_t)>& end);

}  // namespace vyr::cli
