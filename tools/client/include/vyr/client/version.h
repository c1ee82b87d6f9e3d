// Typed helpers of the version and state requests. State ids travel 32-bit below client
// release 89100. A state record read back owns its ancestor list; the helpers hand it
// over in the record and the caller frees it (state_free).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/backend/registry.h>
#include <vyr/backend/state_tree.h>
#include <vyr/client/client.h>

namespace vyr::client {

int32_t version_alter(Client& c, const DB_VERSION_INFO& v);                                         // 99
int32_t version_change_state(Client& c, const DB_VERSION_INFO& v, int64_t state, bool in_trans = false);  // 100, 269
int32_t version_create(Client& c, const DB_VERSION_INFO& v, int16_t name_rule, DB_VERSION_INFO* out,
                       bool in_trans = false);                                                      // 101, 288
int32_t version_delete(Client& c, const std::u16string& name);                                     // 102
int32_t version_rename(Client& c, const std::u16string& old_name, const std::u16string& new_name);  // 103
int32_t version_get_by_name(Client& c, const std::u16string& name, DB_VERSION_INFO* out);          // 104
int32_t version_get_by_id(Client& c, int32_t id, DB_VERSION_INFO* out);                            // 202
int32_t version_get_list(Client& c, const std::u16string& where, std::vector<DB_VERSION_INFO>* out);  // 105

int32_t state_close(Client& c, int64_t id);                                  // 106
int32_t state_open(Client& c, int64_t id);                                   // 113
int32_t state_lock(Client& c, int64_t id, int32_t kind);                     // 111
int32_t state_unlock(Client& c, int64_t id);                                 // 115
int32_t state_create(Client& c, int64_t parent, DB_STATE_INFO* out);         // 108
int32_t state_new_edit(Client& c, int64_t parent, DB_STATE_INFO* out);       // 254
int32_t state_delete(Client& c, int64_t id);                                 // 109
int32_t state_delete_range(Client& c, int64_t first, int64_t last);          // 110
// Without the ancestor list the request carries the complement of the id.
int32_t state_get_by_id(Client& c, int64_t id, bool with_lineage, DB_STATE_INFO* out);  // 116
int32_t state_get_list(Client& c, const std::u16string& where, std::vector<DB_STATE_INFO>* out);  // 117
int32_t state_save_to_base(Client& c, int64_t state, int32_t commit_per_table);  // 260
// The states a stream reads (-2 the DEFAULT version's) and its difference kind (0 none).
int32_t stream_query_state(Client& c, int32_t stream, int64_t state, int64_t diff_state, int32_t kind);  // 119
// Whole rows by id between the stream's states; counts travel 32-bit below 89312.
int32_t stream_copy_state_rows(Client& c, int32_t stream, const std::u16string& table,
                               const std::vector<int64_t>& ids);  // 118
int32_t stream_restore_rows(Client& c, int32_t stream, const std::u16string& table,
                            const std::vector<int64_t>& ids);  // 120
int32_t stream_restore_rows_from_lineage(Client& c, int32_t stream, const std::u16string& table,
                                         const std::vector<int64_t>& ids);  // 255

int32_t state_compress_tree(Client& c);                                      // 107
int32_t state_trim(Client& c, int64_t low, int64_t high);                    // 114
int32_t state_merge(Client& c, int64_t target, int64_t source, DB_STATE_INFO* out);  // 112
// 1 the last successful compress, 2 the last one.
int32_t compress_log_get_info(Client& c, int32_t which, DB_COMPRESS_LOG_INFO* out);  // 277

void state_free(DB_STATE_INFO* s);
void state_list_free(std::vector<DB_STATE_INFO>* list);

}  // namespace vyr::client
