// What the fake back-end's source files share: its records and its settings and call log.
// Each family of fake exports may sit in a file of its own beside fake_backend.cpp.
#pragma once

#include <cstdint>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/common/state.h>

struct DB_INSTANCE {
  CommonInstanceState common;  // extended error and caches, as every back-end keeps them
  DB_INSTANCE_HOOKS hooks;
  VYRWCHAR user[64];
};
struct DB_STREAM {
  CommonStreamState common;
};

namespace fakebe {

// Appends a call to the log (and to the file VYR_FAKE_BACKEND_LOG names).
void record(const std::string& call);
// A setting's text or number, or the fallback when it is unset.
std::string text(const std::string& name, const std::string& fallback = "");
int64_t num(const std::string& name, int64_t fallback = 0);
// Logs the call and answers its programmed result (the setting named as the function).
int answer(const char* fn);
// The same, and a failure becomes the instance's extended error.
int inst_answer(const char* fn, DB_INSTANCE* inst);
// A failure code and the "xerr_*" settings become the instance's extended error.
void fail_xerr(DB_INSTANCE* inst, int rc);
void set_wide(VYRWCHAR* out, int32_t cap, const std::string& s);
// The catalogue rows of fake_catalog.cpp: cleared by fake_be_reset; the id generators
// (16 metadata, 17 locators) count up from 100.
void catalog_reset();
int64_t next_generated_id(int32_t generator);

}  // namespace fakebe
