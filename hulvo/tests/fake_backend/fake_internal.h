// What the fake back-end's source files share: its records and its settings and call log.
// Each family of fake exports may sit in a file of its own beside fake_backend.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fake_backend.h"
#include "fake_records.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/reginfo.h"

namespace fakebe {

// Appends a call to the log (and to the file VYR_FAKE_BACKEND_LOG names).
void record(const std::string& call);
// A setting's text or number, or the fallback when it is unset.
std::string text(const std::string& name, const std::string& fallback = "");
int64_t num(const std::string& name, int64_t fallback = 0);
// Grows with every change of the settings: what is computed from them holds while it stays.
uint64_t settings_generation();
// The programmed result of a call of `fn`: its next queued answer, else the setting.
int result(const std::string& fn);
// The same with another answer than 0 when nothing is programmed for `fn`.
int result_or(const std::string& fn, int fallback);
bool has(const std::string& name);  // the setting is present
// DB_dbms_get_rev's release text unless "revision" is set.
constexpr const char* kRevision = "10.3.0.6";
// The stored release becomes `number` of this build (fake_setup.cpp).
void store_release_number(int32_t number);
// Opens an instance: logs `call`, answers the result of `fn` and counts the instances
// opened and not yet closed in the setting "open_instances".
int fake_instance_open(const std::string& call, const char* fn, DB_INSTANCE_HOOKS* hooks, const VYRWCHAR* user,
                       DB_INSTANCE** out);
// Logs the call and answers its programmed result (the setting named as the function).
int answer(const char* fn);
// The same, and a failure becomes the instance's extended error.
int inst_answer(const char* fn, DB_INSTANCE* inst);
// A failure code and the "xerr_*" settings become the instance's extended error.
void fail_xerr(DB_INSTANCE* inst, int rc);
void set_wide(VYRWCHAR* out, int32_t cap, const std::string& s);
// Runs `hook` at every fake_be_reset (registered by a family's file at start-up).
bool on_reset(void (*hook)());
// Id generators (16 metadata, 17 locators) counting up from 100 (fake_shared_state.cpp).
int64_t next_generated_id(int32_t generator);
// "a/b/c,a/b/c": the numbers of each item of a setting.
std::vector<std::vector<int64_t>> items(const std::string& name);
// The shared state the DBMS keeps (fake_shared_state.cpp): the store of the fake's root,
// and the registry rows the registry writers write, under their mutex.
vyr::sm::SharedStateStore& shared_state_store();
std::map<int32_t, DB_REGINFO>& registry();
std::recursive_mutex& registry_mutex();
// Removes the lock rows of states that are gone.
void state_locks_drop(const int64_t* ids, int32_t count);

}  // namespace fakebe
