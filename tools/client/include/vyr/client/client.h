// Client side of the request protocol (typed helpers per request) and the parent side of
// a server's start-up hand-shake. Every helper answers the server's return code, 0 for
// requests without one, or -10 when the channel failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/backend_api.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/parent.h>
#include <vyr/hulvo/lock_records.h>
#include <vyr/hulvo/records.h>
#include <vyr/request_codes.h>

namespace vyr::client {

// ---- parent side of the hand-shake ----

// The twelve values the parent sends, in order.
struct StartParams {
  std::string password = "null=password";  // packed, or as it is in direct-connect mode
  int32_t kind = 5;                         // 1 inherited socket, 4 shared, 5 in-memory, else TCP
  int32_t channel_type = 1;
  std::string home;
  int32_t param5 = 0;
  int32_t client_socket = -1;
  std::u16string default_database;
  int32_t refusal_code = -25;  // answered by refused workers while READONLY is set
  int32_t request_time = 0;    // 0: now
  std::string system_name = "Linux";
  std::string node_name = "localhost";
  std::u16string instance_text;
};
int32_t send_start_params(LO_CHANNEL* to_server, const StartParams& p);

// One outcome of the start-up as the parent reads it.
struct StartOutcome {
  int32_t status = 0;
  int32_t days = 0;              // -1020 only
  int32_t port1 = 0, port2 = 0;  // ready report only
  int32_t pid = 0;
  std::u16string user;
  int32_t ext_code = 0;          // after -450
  int32_t dbms_code = 0;         // after -51
  std::string message, text;     // after -51 or -450
};
// Reads status and whatever follows it for that status. -10 when the channel failed
// before the status.
int32_t read_start_outcome(LO_CHANNEL* from_server, StartOutcome* out);

// ---- the client ----

struct Hello {
  RELEASE_RECORD release{};
  int32_t maxblobsize = 0;
  int32_t streampoolsize = 0;
};

struct XErr {
  int32_t code = 0;
  int32_t dbms_code = 0;
  std::u16string message, text;
};

class Client {
 public:
  explicit Client(VYR_CHANNEL* ch) : ch_(ch) {}
  VYR_CHANNEL* channel() const { return ch_; }

  // What the server sends before the first request.
  int32_t hello(Hello* out);
  // Sends a request code alone (requests with no arguments and no reply).
  int32_t send(SVR_REQUEST_CODE code);
  // Sends a code, then the long arguments, and reads the return code.
  int32_t call(SVR_REQUEST_CODE code, std::initializer_list<int32_t> args = {});
  int32_t read_long(int32_t* v);

  int32_t client_release_set(int32_t release);                      // 218
  int32_t server_release_get(RELEASE_RECORD* r);                     // 42
  int32_t server_time_get(int32_t* t);                               // 43
  int32_t instance_release_get(RELEASE_RECORD* r);                   // 319
  int32_t connection_get_properties(int32_t* id, int32_t* props);    // 125
  int32_t connection_id_get(int32_t* id);                            // 310
  int32_t user_get(SVR_REQUEST_CODE code, std::u16string* user);              // 212, 213
  int32_t user_is_admin(int32_t* admin);                             // 287
  int32_t server_info_get(DB_SERVER_CONFIG* c);                      // 351
  int32_t server_info_set(const DB_SERVER_CONFIG& c);                // 352
  int32_t dbms_current_time(int64_t* t);                             // 280
  int32_t instance_get_status(SVR_INSTANCE_STATUS* s);               // 243
  int32_t instance_list(std::vector<DB_INSTANCE_INFO>* list);        // 268
  int32_t ext_error_get(XErr* e);                                    // 0
  int32_t stream_ext_error_get(int32_t id, XErr* e);                 // 2
  int32_t error_message_get(int32_t code, std::string* text);        // 1
  int32_t call_with_value(SVR_REQUEST_CODE code, std::initializer_list<int32_t> args, int32_t* value);
  int32_t stream_create(int32_t out[5]);                             // 44
  int32_t stream_settings_get(int32_t out[10]);                      // 48
  int32_t connection_set_id_list(const std::vector<int32_t>& ids);   // 194
  int32_t connection_set_property(const std::u16string& name, const std::u16string& value);  // 276
  int32_t disconnect();                                              // 23

  // Registrations. Row-id values travel 32-bit below client release 89312.
  int32_t registration_create(const DB_REGINFO& r);                                  // 77
  int32_t registration_alter(const DB_REGINFO& r);                                   // 76
  int32_t registration_delete(const std::u16string& table);                          // 78
  int32_t registration_get_by_id(int32_t id, DB_REGINFO* out);                       // 79
  int32_t registration_get_by_name(const std::u16string& table, DB_REGINFO* out);   // 80
  int32_t registration_get_masked_list(std::vector<DB_REGINFO>* out);                // 82
  int32_t registration_get_rowid_range_by_name(const std::u16string& table, int64_t wanted,
                                               int64_t* start, int64_t* count);      // 205
  int32_t registration_return_rowid_range_by_name(const std::u16string& table, int64_t start,
                                                  int64_t count);                    // 206
  int32_t registration_return_rowid_range(int32_t id, int64_t count, int64_t start); // 84
  int32_t registered_columns_get_list(const std::u16string& table,
                                      std::vector<DB_COLUMN_REGINFO>* out);          // 230
  // State ids travel 32-bit below client release 89100.
  int32_t registration_get_modified_list(int64_t state_a, int64_t state_b,
                                         std::vector<DB_REGINFO>* out);              // 81
  int32_t registration_get_dependent_tables(const std::u16string& table,
                                            std::vector<std::u16string>* out);       // 211
  int32_t registration_make_single_version(const std::u16string& version,
                                           const DB_REGINFO& r);                     // 231
  // Locks (client lock types: 1 update, 2 shared; table modes 1 shared, 2 exclusive).
  int32_t layer_lock_add(const std::u16string& table, const std::u16string& column, int32_t type);  // 9
  // 10 add, 11 modify.
  int32_t layer_lock_area(SVR_REQUEST_CODE code, const std::u16string& table, const std::u16string& column, int32_t type,
                          const double area[4]);
  int32_t layer_lock_delete(const std::u16string& table, const std::u16string& column);            // 12
  int32_t locks_release_all();                                                                       // 13
  int32_t layer_locks_find(const std::u16string& table, const std::u16string& column,
                           std::vector<SVR_LAYER_LOCK_ENTRY>* list);                                 // 73
  int32_t table_lock_add(const std::u16string& table, int32_t mode);                                 // 93
  int32_t table_lock_delete(const std::u16string& table);                                            // 94
  int32_t table_locks_find(const std::u16string& table, std::vector<SVR_TABLE_LOCK_HOLDER>* list);   // 95
  int32_t table_shared_schema_lock_add(const std::vector<std::u16string>& tables);                   // 353
  int32_t object_lock_add(const SVR_OBJECT_LOCK& lock, int16_t kind);                                // 196
  int32_t object_lock_delete(const SVR_OBJECT_LOCK& lock);                                           // 197
  int32_t object_locks_find(const SVR_OBJECT_LOCK& example, std::vector<SVR_OBJECT_LOCK>* list);     // 198
  // Version locks (mode 0 shared, 1 exclusive); the holders' list after the count.
  int32_t version_lock(const std::u16string& version, int16_t mode);                                 // 199
  int32_t version_unlock(const std::u16string& version);                                             // 200
  int32_t version_locks_find(const std::u16string& version, std::vector<SVR_VERSION_LOCK_HOLDER>* list,
                             int32_t* count = nullptr);                                                // 201
  // Row locks; counts and ids 32-bit below release 89312, the state below 89100. A
  // failure brings the failing row id.
  int32_t row_lock_add(const std::u16string& table, const std::vector<int64_t>& ids, int64_t state,
                       int64_t* failed_id = nullptr);                                                  // 160
  int32_t row_lock_remove_by_ids(const std::u16string& table, const std::vector<int64_t>& ids, int64_t state,
                                 int64_t* failed_id = nullptr);                                        // 161
  // All locks with their holders (empty user, 162) or one user's (163).
  int32_t row_lock_get(const std::u16string& table, const std::u16string& user, std::vector<int64_t>* ids,
                       std::vector<std::u16string>* users = nullptr);
  // Instance-wide lists; *count is the count the server sent (-1 when none came).
  int32_t layer_locks_get_all(std::vector<SVR_INSTANCE_LAYER_LOCK>* list, int32_t* count = nullptr);  // 236
  int32_t object_locks_get_all(std::vector<SVR_OBJECT_LOCK>* list, int32_t* count = nullptr);         // 237
  int32_t state_locks_get_all(std::vector<SVR_INSTANCE_STATE_LOCK>* list, int32_t* count = nullptr);  // 238
  int32_t table_locks_get_all(std::vector<SVR_INSTANCE_TABLE_LOCK>* list, int32_t* count = nullptr);  // 239
  int32_t process_stats_get_all(std::vector<SVR_PROCESS_STATS>* list, int32_t* count = nullptr);      // 240
  int32_t users_get_all(std::vector<SVR_USER_ENTRY>* list, int32_t* count = nullptr);                 // 241
  int32_t version_locks_get_all(std::vector<SVR_INSTANCE_VERSION_LOCK>* list, int32_t* count = nullptr);  // 242

 private:
  int32_t xerr_tail(int32_t rc, XErr* e);
  // The channel keeps the release reported with request 218, whichever helper sent it.
  bool wide_ids() const { return CH_get_release(ch_) >= CH_RELEASE_64BIT_IDS; }
  VYR_CHANNEL* ch_;
};

}  // namespace vyr::client
