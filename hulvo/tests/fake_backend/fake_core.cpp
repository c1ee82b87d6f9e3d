// The fake back-end's scripting core: settings, queued answers and the call log, and
// its root object (the common state of its records, the facts of the DBMS it plays and
// its shared-state store). The families of exports sit in files of their own; a program
// that needs only the records (the common library's tests) takes this file alone from
// the archive, and with it the root's registration.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "fake_backend.h"
#include "fake_facts.h"
#include "fake_internal.h"
#include "fake_records.h"
#include "vyr/common/backend.h"
#include "vyr/common/shared_state_store.h"

namespace {

// The root: the catalogue answers are per connection (fake_services.h puts its scripted
// services into each instance); the root keeps the base's "not supported" answers.
class FakeRoot final : public vyr::common::BackendServices {
 public:
  CommonInstanceState* common_state(DB_INSTANCE* instance) override { return &instance->common; }
  CommonStreamState* common_state(DB_STREAM* stream) override { return &stream->common; }
  vyr::sm::SharedStateStore& shared_state_store() override { return fakebe::shared_state_store(); }
  int32_t dbms_id() const override { return static_cast<int32_t>(fakebe::num("dbms_id", VYR_DBMS_POSTGRESQL)); }
  // The facts of the DBMS the fake plays ("dbms_id").
  const vyr::common::BackendFacts& facts() const override { return fakefacts::facts_of(dbms_id()); }

  uint32_t current_vyr_id(DB_INSTANCE* instance) override {
    return uint32_t(fakebe::shared_state_store().current_vyr_id(instance));
  }
  std::u16string current_user(DB_INSTANCE*) override { return {}; }
  std::u16string stream_user(DB_STREAM*) override { return {}; }
  bool compare_names(const VYRWCHAR*, const VYRWCHAR*) override { return false; }
};

FakeRoot g_root;
const vyr::common::BackendRegistration g_root_registration(g_root);

std::vector<void (*)()>& reset_hooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

std::mutex g_mutex;
std::map<std::string, std::string> g_settings;
std::map<std::string, std::deque<int32_t>> g_queued;  // answers for the next calls of an export
std::vector<std::string> g_calls;
bool g_env_read = false;
uint64_t g_generation = 0;  // counts the changes of g_settings

void read_env_locked() {
  if (g_env_read) return;
  g_env_read = true;
  const char* env = std::getenv("VYR_FAKE_BACKEND");
  if (!env) return;
  std::string s = env;
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t end = s.find(';', pos);
    std::string item = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t eq = item.find('=');
    if (eq != std::string::npos) g_settings[item.substr(0, eq)] = item.substr(eq + 1);
    ++g_generation;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
}

}  // namespace

namespace fakebe {

void record(const std::string& call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  read_env_locked();
  g_calls.push_back(call);
  if (const char* path = std::getenv("VYR_FAKE_BACKEND_LOG")) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", call.c_str());
      std::fclose(f);
    }
  }
}

std::string text(const std::string& name, const std::string& fallback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  read_env_locked();
  auto it = g_settings.find(name);
  return it == g_settings.end() ? fallback : it->second;
}

uint64_t settings_generation() {
  std::lock_guard<std::mutex> lock(g_mutex);
  read_env_locked();
  return g_generation;
}

int64_t num(const std::string& name, int64_t fallback) {
  std::string v = text(name);
  return v.empty() ? fallback : std::strtoll(v.c_str(), nullptr, 10);
}

int result_or(const std::string& fn, int fallback) {
  std::lock_guard<std::mutex> lock(g_mutex);
  read_env_locked();
  auto q = g_queued.find(fn);
  if (q != g_queued.end() && !q->second.empty()) {
    int rc = q->second.front();
    q->second.pop_front();
    return rc;
  }
  auto it = g_settings.find(fn);
  if (it == g_settings.end() || it->second.empty()) return fallback;
  return static_cast<int>(std::strtoll(it->second.c_str(), nullptr, 10));
}

int result(const std::string& fn) { return result_or(fn, 0); }

bool has(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  read_env_locked();
  return g_settings.count(name) != 0;
}

// Logs the call and answers its programmed result.
int answer(const char* fn) {
  record(fn);
  return result(fn);
}

void set_wide(VYRWCHAR* out, int32_t cap, const std::string& s) { vyr::core::wcopy_utf8(out, size_t(cap), s); }

void fail_xerr(DB_INSTANCE* inst, int rc) {
  if (!inst || rc == 0) return;
  inst->common.xerr.code = rc;
  inst->common.xerr.dbms_code = static_cast<int32_t>(num("xerr_dbms_code", 0));
  set_wide(inst->common.xerr.message, DB_XERR_MSG_LEN, text("xerr_message"));
  set_wide(inst->common.xerr.text, DB_XERR_TEXT_LEN, text("xerr_text"));
}

int inst_answer(const char* fn, DB_INSTANCE* inst) {
  int rc = answer(fn);
  fail_xerr(inst, rc);
  return rc;
}

bool on_reset(void (*hook)()) {
  reset_hooks().push_back(hook);
  return true;
}

}  // namespace fakebe

extern "C" {

VYR_EXPORT void fake_be_reset(void) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings.clear();
    ++g_generation;
    g_queued.clear();
    g_calls.clear();
    g_env_read = true;
  }
  for (void (*hook)() : reset_hooks()) hook();
}

VYR_EXPORT int32_t fake_be_answer(const char* fn, int32_t fallback) { return fakebe::result_or(fn, fallback); }

VYR_EXPORT void fake_be_clear_calls(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

VYR_EXPORT void fake_be_set(const char* name, const char* value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings[name] = value;
  ++g_generation;
}

VYR_EXPORT void fake_be_set_int(const char* name, int64_t value) {
  fake_be_set(name, std::to_string(value).c_str());
}

VYR_EXPORT void fake_be_unset(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  read_env_locked();
  g_settings.erase(name);
  ++g_generation;
}

VYR_EXPORT int32_t fake_be_get(const char* name, char* out, int32_t cap) {
  std::string v = fakebe::text(name);
  if (cap <= 0) return -1;
  if (v.size() >= static_cast<size_t>(cap)) v.resize(static_cast<size_t>(cap) - 1);
  std::memcpy(out, v.c_str(), v.size() + 1);
  return static_cast<int32_t>(v.size());
}

VYR_EXPORT int32_t fake_be_is_set(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  read_env_locked();
  return g_settings.count(name) ? 1 : 0;
}

VYR_EXPORT void fake_be_queue(const char* fn, int32_t code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_queued[fn].push_back(code);
}

VYR_EXPORT int32_t fake_be_calls(char* out, int32_t cap) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string all;
  for (const auto& c : g_calls) all += c + "\n";
  int32_t n = static_cast<int32_t>(std::min<size_t>(all.size(), cap > 0 ? cap - 1 : 0));
  if (cap > 0) {
    std::memcpy(out, all.data(), static_cast<size_t>(n));
    out[n] = 0;
  }
  return n;
}

}  // extern "C"
