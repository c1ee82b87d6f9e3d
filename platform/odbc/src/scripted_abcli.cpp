// The scripted Altibase client: a client library exporting the Altibase client's entry
// points, each handing its call to the scripted ODBC driver's engine, so that the
// Altibase build's statements meet the same script as every ODBC build's. Built a second
// time without one entry point, for the build's refusal of an incomplete client.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace {

// The engine is the driver library the tests script; the same loaded copy.
void* engine() {
  // Opened once, at the first call, and a failure is kept as well: the pointer then stays null for
  // the life of the process. The path is the one ScriptedOdbc opens, so the loader hands back that
  // copy with the script the test wrote.
  static void* lib = dlopen(VYR_SCRIPTED_ODBC_DRIVER, RTLD_NOW | RTLD_LOCAL);
  return lib;
}

template <typename F>
F engine_call(const char* name) {
  // The null check matters: glibc reads a null handle as RTLD_DEFAULT, and the lookup could then
  // find a driver manager's function of the same name instead of the engine's.
  void* lib = engine();
  return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

}  // namespace

// The function type comes from the ODBC headers through decltype, which is not evaluated, so no
// link to a driver manager is needed and arguments that do not fit fail to compile. `args` brings
// its own parentheses, so `call args` becomes call(h, s, n). Each entry looks its function up
// once; if that finds nothing, every call of the entry answers SQL_ERROR.
#define AB_ENTRY(entry, odbc, params, args)                                           \
  extern "C" __attribute__((visibility("default"))) SQLRETURN entry params {          \
    static const auto call = engine_call<decltype(&::odbc)>(#odbc);                   \
    return call ? call args : SQL_ERROR;                                              \
  }

// Handles are the engine's own and pass through unchanged, as do lengths and return codes. Entries
// for statement text, connects, diagnostics and column descriptions go to the wide functions, so
// their text is UTF-16. SQLGetInfo is exported twice: ABCLIGetInfo answers narrow text,
// ABCLIGetInfoText wide. ABCLIGetData, the last entry, is the one the second build leaves out.
AB_ENTRY(ABCLIAllocHandle, SQLAllocHandle, (SQLSMALLINT t, SQLHANDLE in, SQLHANDLE* out), (t, in, out))
AB_ENTRY(ABCLIFreeHandle, SQLFreeHandle, (SQLSMALLINT t, SQLHANDLE h), (t, h))
AB_ENTRY(ABCLISetEnvAttr, SQLSetEnvAttr, (SQLHENV h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n), (h, a, v, n))
AB_ENTRY(ABCLISetConnectAttr, SQLSetConnectAttrW, (SQLHDBC h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n), (h, a, v, n))
AB_ENTRY(ABCLIConnect, SQLConnectW,
         (SQLHDBC h, SQLWCHAR* d, SQLSMALLINT dn, SQLWCHAR* u, SQLSMALLINT un, SQLWCHAR* p, SQLSMALLINT pn),
         (h, d, dn, u, un, p, pn))
AB_ENTRY(ABCLIDriverConnect, SQLDriverConnectW,
         (SQLHDBC h, SQLHWND w, SQLWCHAR* in, SQLSMALLINT in_n, SQLWCHAR* out, SQLSMALLINT cap, SQLSMALLINT* out_n,
          SQLUSMALLINT c),
         (h, w, in, in_n, out, cap, out_n, c))
AB_ENTRY(ABCLIDisconnect, SQLDisconnect, (SQLHDBC h), (h))
AB_ENTRY(ABCLIGetInfo, SQLGetInfo, (SQLHDBC h, SQLUSMALLINT t, SQLPOINTER v, SQLSMALLINT cap, SQLSMALLINT* n),
         (h, t, v, cap, n))
AB_ENTRY(ABCLIGetInfoText, SQLGetInfoW, (SQLHDBC h, SQLUSMALLINT t, SQLPOINTER v, SQLSMALLINT cap, SQLSMALLINT* n),
         (h, t, v, cap, n))
AB_ENTRY(ABCLIGetDiagRec, SQLGetDiagRecW,
         (SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT r, SQLWCHAR* s, SQLINTEGER* e, SQLWCHAR* m, SQLSMALLINT cap,
          SQLSMALLINT* n),
         (t, h, r, s, e, m, cap, n))
AB_ENTRY(ABCLIPrepare, SQLPrepareW, (SQLHSTMT h, SQLWCHAR* s, SQLINTEGER n), (h, s, n))
AB_ENTRY(ABCLIExecute, SQLExecute, (SQLHSTMT h), (h))
AB_ENTRY(ABCLIExecDirect, SQLExecDirectW, (SQLHSTMT h, SQLWCHAR* s, SQLINTEGER n), (h, s, n))
AB_ENTRY(ABCLISetStmtAttr, SQLSetStmtAttrW, (SQLHSTMT h, SQLINTEGER a, SQLPOINTER v, SQLINTEGER n), (h, a, v, n))
AB_ENTRY(ABCLIBindParameter, SQLBindParameter,
         (SQLHSTMT h, SQLUSMALLINT i, SQLSMALLINT io, SQLSMALLINT c, SQLSMALLINT t, SQLULEN size, SQLSMALLINT d,
          SQLPOINTER b, SQLLEN n, SQLLEN* ind),
         (h, i, io, c, t, size, d, b, n, ind))
AB_ENTRY(ABCLIBindCol, SQLBindCol, (SQLHSTMT h, SQLUSMALLINT i, SQLSMALLINT c, SQLPOINTER b, SQLLEN n, SQLLEN* ind),
         (h, i, c, b, n, ind))
AB_ENTRY(ABCLIFetchScroll, SQLFetchScroll, (SQLHSTMT h, SQLSMALLINT o, SQLLEN off), (h, o, off))
AB_ENTRY(ABCLIFreeStmt, SQLFreeStmt, (SQLHSTMT h, SQLUSMALLINT o), (h, o))
AB_ENTRY(ABCLIEndTran, SQLEndTran, (SQLSMALLINT t, SQLHANDLE h, SQLSMALLINT k), (t, h, k))
AB_ENTRY(ABCLINumResultCols, SQLNumResultCols, (SQLHSTMT h, SQLSMALLINT* n), (h, n))
AB_ENTRY(ABCLIDescribeCol, SQLDescribeColW,
         (SQLHSTMT h, SQLUSMALLINT i, SQLWCHAR* name, SQLSMALLINT cap, SQLSMALLINT* n, SQLSMALLINT* t, SQLULEN* size,
          SQLSMALLINT* d, SQLSMALLINT* nul),
         (h, i, name, cap, n, t, size, d, nul))
AB_ENTRY(ABCLIColAttribute, SQLColAttributeW,
         (SQLHSTMT h, SQLUSMALLINT i, SQLUSMALLINT f, SQLPOINTER text, SQLSMALLINT cap, SQLSMALLINT* n, SQLLEN* num),
         (h, i, f, text, cap, n, num))
#ifndef VYR_SCRIPTED_ABCLI_WITHOUT_GET_DATA
AB_ENTRY(ABCLIGetData, SQLGetData, (SQLHSTMT h, SQLUSMALLINT i, SQLSMALLINT c, SQLPOINTER v, SQLLEN cap, SQLLEN* ind),
         (h, i, c, v, cap, ind))
#endif
