// The Altibase client library: the entry points this build calls, resolved at connect
// from the library the ABCLIENTLIB setting names. Every statement of the build runs
// through the calls resolved here.
#pragma once

#include <cstddef>
#include <string>

#include "vyr/light/light_instance.h"

namespace vyr::altibase {

// The setting that names the client library (a path, or a name the loader finds).
constexpr const char* kClientLibraryVariable = "ABCLIENTLIB";

// One entry point of the client: its ordinal, the name it is exported under, and the
// slot of the call table it fills.
struct AbCliEntry {
  int ordinal;
  const char* name;
  size_t slot;  // offset of the slot in LIGHT_CLI_CALLS
};
extern const AbCliEntry kAbCliEntries[];
extern const size_t kAbCliEntryCount;

// A loaded client: the library and the calls resolved from it.
struct AbCliLibrary {
  void* handle;
  LIGHT_CLI_CALLS calls;
};

// Loads the library at `path` and resolves every entry point. -158 with `why` naming
// the library or the first entry point missing; nothing stays loaded then.
int db_cli_library_load(const char* path, AbCliLibrary** out, std::string* why);
void db_cli_library_free(AbCliLibrary* library);

// The instance's client from the setting, kept in the instance and made its
// connection's calls; -158 with the reason in the extended error when the setting
// names no library or the library lacks an entry point.
int db_cli_attach(DB_INSTANCE* inst);
// Unloads the instance's client once its handles are gone.
void db_cli_detach(void* library);

}  // namespace vyr::altibase
