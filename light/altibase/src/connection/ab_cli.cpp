// Resolving the Altibase client's entry points. The library is configuration (the
// process's ABCLIENTLIB setting), never a caller's text; a library or an entry point
// that is not there refuses the connect with a code instead of failing a later call.
#include "connection/ab_cli.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "vyr/errors.h"

namespace vyr::altibase {

#define AB_SLOT(field) offsetof(LIGHT_CLI_CALLS, field)

const AbCliEntry kAbCliEntries[] = {
    {80, "ABCLIAllocHandle", AB_SLOT(alloc_handle)},
    {87, "ABCLIFreeHandle", AB_SLOT(free_handle)},
    {98, "ABCLISetEnvAttr", AB_SLOT(set_env_attr)},
    {95, "ABCLISetConnectAttr", AB_SLOT(set_connect_attr)},
    {106, "ABCLIConnect", AB_SLOT(connect)},
    {109, "ABCLIDriverConnect", AB_SLOT(driver_connect)},
    {9, "ABCLIDisconnect", AB_SLOT(disconnect)},
    {45, "ABCLIGetInfo", AB_SLOT(get_info)},
    {121, "ABCLIGetInfoText", AB_SLOT(get_info_text)},
    {120, "ABCLIGetDiagRec", AB_SLOT(get_diag_rec)},
    {125, "ABCLIPrepare", AB_SLOT(prepare)},
    {12, "ABCLIExecute", AB_SLOT(execute)},
    {112, "ABCLIExecDirect", AB_SLOT(exec_direct)},
    {133, "ABCLISetStmtAttr", AB_SLOT(set_stmt_attr)},
    {72, "ABCLIBindParameter", AB_SLOT(bind_parameter)},
    {4, "ABCLIBindCol", AB_SLOT(bind_col)},
    {86, "ABCLIFetchScroll", AB_SLOT(fetch_scroll)},
    {16, "ABCLIFreeStmt", AB_SLOT(free_stmt)},
    {85, "ABCLIEndTran", AB_SLOT(end_tran)},
    {18, "ABCLINumResultCols", AB_SLOT(num_result_cols)},
    {108, "ABCLIDescribeCol", AB_SLOT(describe_col)},
    {83, "ABCLIColAttribute", AB_SLOT(col_attribute)},
    {43, "ABCLIGetData", AB_SLOT(get_data)},
};
const size_t kAbCliEntryCount = sizeof kAbCliEntries / sizeof kAbCliEntries[0];

#undef AB_SLOT

int db_cli_library_load(const char* path, AbCliLibrary** out, std::string* why) {
  *out = nullptr;
  if (!path || !*path) {
    *why = std::string(kClientLibraryVariable) + " names no Altibase client library";
    return QO_DATASOURCE_UNUSABLE;
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    *why = std::string("cannot load the Altibase client library: ") + (e ? e : path);
    return QO_DATASOURCE_UNUSABLE;
  }
  auto* lib = new (std::nothrow) AbCliLibrary{};
  if (!lib) {
    dlclose(handle);
    return QO_OUT_OF_MEMORY;
  }
  lib->handle = handle;
  // Every slot is filled; the lost-connection attribute is not one of the client's
  // calls, so a lost connection is told by SQLSTATE.
  for (size_t i = 0; i < kAbCliEntryCount; ++i) {
    const AbCliEntry& e = kAbCliEntries[i];
    dlerror();
    void* f = dlsym(handle, e.name);
    if (!f) {
      *why = std::string("the Altibase client library ") + path + " has no entry point " + e.name + " (" +
             std::to_string(e.ordinal) + ")";
      db_cli_library_free(lib);
      return QO_DATASOURCE_UNUSABLE;
    }
    std::memcpy(reinterpret_cast<char*>(&lib->calls) + e.slot, &f, sizeof f);
  }
  lib->calls.get_connect_attr = nullptr;
  // The cursor's calls the client has not (data at execution, parameter descriptions)
  // answer an error.
  vyr::odbc::cli_fill_absent_calls(&lib->calls);
  *out = lib;
  return 0;
}

void db_cli_library_free(AbCliLibrary* library) {
  if (!library) return;
  if (library->handle) dlclose(library->handle);
  delete library;
}

int db_cli_attach(DB_INSTANCE* inst) {
  AbCliLibrary* lib = nullptr;
  std::string why;
  int rc = db_cli_library_load(std::getenv(kClientLibraryVariable), &lib, &why);
  if (rc != 0) {
    if (!why.empty()) db_xerr_set_a(&inst->common.xerr, rc, 0, why.c_str());
    return rc;
  }
  inst->cli_library = lib;
  inst->conn.cli = &lib->calls;
  return 0;
}

void db_cli_detach(void* library) { db_cli_library_free(static_cast<AbCliLibrary*>(library)); }

}  // namespace vyr::altibase
