// The test's side of the scripted ODBC driver: private ini files and the script calls.
#include "vyr/odbc/scripted.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

namespace vyr::odbc {

namespace {

// Nothing checks F against the library: dlsym finds a name, not a signature, so each caller must
// repeat the parameter list of that vyr_scripted_* function exactly. Flags therefore cross as int,
// not bool.
template <typename F>
F sym(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

}  // namespace

// Sets ok_ only at its end; each early return leaves its reason in why_ instead.
ScriptedOdbc::ScriptedOdbc(const std::string& dir, const std::vector<std::string>& driver_names,
                           bool binds_checked) {
  // RTLD_LOCAL: the driver's SQL* entry points must not stand in for the manager's.
  lib_ = dlopen(VYR_SCRIPTED_ODBC_DRIVER, RTLD_NOW | RTLD_LOCAL);
  if (!lib_) {
    why_ = std::string("cannot load the scripted driver: ") + dlerror();
    return;
  }
  std::ofstream inst(dir + "/odbcinst.ini");
  // VyrScripted comes first because the data source below names it. The names in driver_names
  // register the same library, so a connect string that names one of them also reaches this
  // driver.
  std::vector<std::string> names{"VyrScripted"};
  names.insert(names.end(), driver_names.begin(), driver_names.end());
  for (const std::string& n : names)
    inst << "[" << n << "]\nDescription = scripted test driver\nDriver = " << VYR_SCRIPTED_ODBC_DRIVER
         << "\nFileUsage = 1\n\n";
  std::ofstream ini(dir + "/odbc.ini");
  ini << "[VYRSCRIPT]\nDriver = VyrScripted\n";
  if (!inst || !ini) {
    why_ = "cannot write the ini files below " + dir;
    return;
  }
  // Closing writes out what the streams still buffer, before the variables below point the manager
  // at the files.
  inst.close();
  ini.close();
  // These hold for the whole process and replace values already set. ODBCINSTINI is a file name
  // looked up below ODBCSYSINI, while ODBCINI is a full path.
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  // A library already loaded keeps its state through another dlopen, so what an earlier object
  // scripted is dropped here. clear() leaves the seen statements and the bind check alone, hence
  // the two calls after it.
  clear();
  sym<void (*)()>(lib_, "vyr_scripted_forget_seen")();
  sym<void (*)(int)>(lib_, "vyr_scripted_check_binds")(binds_checked ? 1 : 0);
  ok_ = true;
}

// The driver keeps the bare pointer, so the model must outlive its use. clear() sets it to null:
// set it again after reset() or discard().
void ScriptedOdbc::model(ScriptedModel* m) { sym<void (*)(ScriptedModel*)>(lib_, "vyr_scripted_model")(m); }

const char* ScriptedOdbc::altibase_client() { return VYR_SCRIPTED_ABCLI; }
const char* ScriptedOdbc::altibase_client_without_get_data() { return VYR_SCRIPTED_ABCLI_PARTIAL; }

// The faults are read first, since clear() erases them. ADD_FAILURE does not return, so the script
// is emptied even when the test fails here.
void ScriptedOdbc::reset() {
  const std::string dropped = faults();
  if (!dropped.empty()) ADD_FAILURE() << "the scripted driver's reset drops what the test left unchecked:\n" << dropped;
  clear();
}

void ScriptedOdbc::discard() { clear(); }

// Builds the line the driver logs for an execution, markers counted from 1: {"7", "a"} gives
// "1=7;2=a;". The whole line is compared, so every marker needs its value: "<null>" for NULL,
// "<out>" for a pure output marker.
void ScriptedOdbc::binds(const std::vector<std::string>& values) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) line += std::to_string(i + 1) + "=" + values[i] + ";";
  sym<void (*)(const char*, size_t)>(lib_, "vyr_scripted_binds")(line.data(), line.size());
}

void ScriptedOdbc::clear() {
  sym<void (*)()>(lib_, "vyr_scripted_reset")();
  // The column answers live in maps of their own that vyr_scripted_reset does not touch; a null
  // name empties each map.
  sym<void (*)(const char*, int, long)>(lib_, "vyr_scripted_column_attribute")(nullptr, 0, 0);
  sym<void (*)(const char*, const char*)>(lib_, "vyr_scripted_column_type_name")(nullptr, nullptr);
  sym<void (*)(const char*, int, const char*)>(lib_, "vyr_scripted_column_text_attribute")(nullptr, 0, nullptr);
}

void ScriptedOdbc::column_text_attribute(const char* name, int field, const char* value) {
  sym<void (*)(const char*, int, const char*)>(lib_, "vyr_scripted_column_text_attribute")(name, field, value);
}

void ScriptedOdbc::column_type_name(const char* name, const char* value) {
  sym<void (*)(const char*, const char*)>(lib_, "vyr_scripted_column_type_name")(name, value);
}

void ScriptedOdbc::column_charset(const char* name, int value) { column_attribute(name, 17689, value); }

// Kept by column name, not by statement: it answers for every result column of that name until
// clear().
void ScriptedOdbc::column_attribute(const char* name, int field, long value) {
  sym<void (*)(const char*, int, long)>(lib_, "vyr_scripted_column_attribute")(name, field, value);
}

// Lasts until a reset and is looked at before the failures counted by connect_fails_next, which
// are not used up meanwhile.
void ScriptedOdbc::connect_fails(const char* sqlstate, int native, const char* message) {
  sym<void (*)(const char*, int, const char*)>(lib_, "vyr_scripted_connect_fails")(sqlstate, native, message);
}

void ScriptedOdbc::info(int info_type, const char* value) {
  sym<void (*)(int, const char*)>(lib_, "vyr_scripted_info")(info_type, value);
}

// Answered as a 32-bit integer and preferred to a text set by info() for the same item. Items the
// driver answers by itself, such as SQL_TXN_CAPABLE, never get this far.
void ScriptedOdbc::info_number(int info_type, long value) {
  sym<void (*)(int, long)>(lib_, "vyr_scripted_info_number")(info_type, value);
}

// Statements must be prepared in this order with exactly this text. The calls that describe a
// result write to the entry added last, and a prepare takes its entry out, so describe it before
// the code under test runs.
void ScriptedOdbc::expect(const char* sql) { sym<void (*)(const char*)>(lib_, "vyr_scripted_expect")(sql); }
void ScriptedOdbc::standing(const char* sql) { sym<void (*)(const char*)>(lib_, "vyr_scripted_standing")(sql); }

void ScriptedOdbc::row(const std::vector<const char*>& values) {
  sym<void (*)(const char* const*, int)>(lib_, "vyr_scripted_row")(values.data(), static_cast<int>(values.size()));
}

// `nulls` may be shorter than `values`: {"a", "b"} with {true} is NULL and "b". The pointers lead
// into `values`, and the driver copies the bytes before it returns.
void ScriptedOdbc::row_bytes(const std::vector<std::string>& values, const std::vector<bool>& nulls) {
  std::vector<const char*> data;
  std::vector<long> lengths;
  for (size_t i = 0; i < values.size(); ++i) {
    data.push_back(i < nulls.size() && nulls[i] ? nullptr : values[i].data());
    lengths.push_back(long(values[i].size()));
  }
  sym<void (*)(const char* const*, const long*, int)>(lib_, "vyr_scripted_row_bytes")(data.data(), lengths.data(),
                                                                                     int(data.size()));
}

// The last argument, 0, means at execution; fail_prepare passes 1. After next_execution() this
// failure belongs to that later execution, whereas a refusal at prepare stays with the statement.
void ScriptedOdbc::fail(const char* sqlstate, int native, const char* message) {
  sym<void (*)(const char*, int, const char*, int)>(lib_, "vyr_scripted_fail")(sqlstate, native, message, 0);
}

// n counts from 1 within one prepare: with 2 the first execution succeeds, the second fails and
// the third succeeds again.
void ScriptedOdbc::fail_execution(int n, const char* sqlstate, int native, const char* message) {
  sym<void (*)(int, const char*, int, const char*)>(lib_, "vyr_scripted_fail_execution")(n, sqlstate, native, message);
}

void ScriptedOdbc::expect_type_info(int sql_type) {
  expect(("SQLGetTypeInfo(" + std::to_string(sql_type) + ")").c_str());
}

void ScriptedOdbc::fail_prepare(const char* sqlstate, int native, const char* message) {
  sym<void (*)(const char*, int, const char*, int)>(lib_, "vyr_scripted_fail")(sqlstate, native, message, 1);
}

// Once one column is described, the described columns alone give the column count. With none, the
// first row's width does, as VARCHAR columns named C1, C2 and so on.
void ScriptedOdbc::column(const char* name, int sql_type, long size, int digits, bool nullable) {
  sym<void (*)(const char*, int, long, int, int)>(lib_, "vyr_scripted_column")(name, sql_type, size, digits,
                                                                              nullable ? 1 : 0);
}

void ScriptedOdbc::row_count(long rows) { sym<void (*)(long)>(lib_, "vyr_scripted_row_count")(rows); }

// One count per execution, the last one staying: {3, 0, 5} answers 3, 0, 5 and then 5 again. An
// empty list changes nothing.
void ScriptedOdbc::row_counts(const std::vector<long>& rows) {
  sym<void (*)(const long*, int)>(lib_, "vyr_scripted_row_counts")(rows.data(), static_cast<int>(rows.size()));
}

void ScriptedOdbc::no_data() { sym<void (*)()>(lib_, "vyr_scripted_no_data")(); }

void ScriptedOdbc::cursor_name(const char* name) {
  sym<void (*)(const char*)>(lib_, "vyr_scripted_cursor_name")(name);
}

void ScriptedOdbc::fail_end_tran(const char* sqlstate, int native, const char* message) {
  sym<void (*)(int, const char*, int, const char*)>(lib_, "vyr_scripted_fail_connection_call")(0, sqlstate, native,
                                                                                              message);
}

void ScriptedOdbc::fail_autocommit(const char* sqlstate, int native, const char* message) {
  sym<void (*)(int, const char*, int, const char*)>(lib_, "vyr_scripted_fail_connection_call")(1, sqlstate, native,
                                                                                              message);
}

// Changes only what SQL_ATTR_CONNECTION_DEAD answers; statements still run. break_connection makes
// the calls fail as well.
void ScriptedOdbc::connection_dead(bool dead) {
  sym<void (*)(int)>(lib_, "vyr_scripted_connection_dead")(dead ? 1 : 0);
}

// The indexes follow the driver's Count enum, so both must change together. A direct execution
// whose prepare succeeds runs through SQLExecute and counts in executes too.
ScriptedCounts ScriptedOdbc::counts() const {
  const int* c = sym<const int* (*)()>(lib_, "vyr_scripted_counts")();
  ScriptedCounts out;
  out.connects = c[0];
  out.driver_connects = c[1];
  out.disconnects = c[2];
  out.commits = c[3];
  out.rollbacks = c[4];
  out.autocommit_on = c[5];
  out.autocommit_off = c[6];
  out.executes = c[7];
  out.direct_executes = c[8];
  return out;
}

static std::string last(void* lib, const char* what) {
  return sym<const char* (*)(const char*)>(lib, "vyr_scripted_last")(what);
}

std::string ScriptedOdbc::last_connect_string() const { return last(lib_, "connect_string"); }
std::string ScriptedOdbc::last_user() const { return last(lib_, "uid"); }
std::string ScriptedOdbc::last_password() const { return last(lib_, "pwd"); }
std::string ScriptedOdbc::last_dsn() const { return last(lib_, "dsn"); }
std::string ScriptedOdbc::last_bind() const { return last(lib_, "bind"); }
std::string ScriptedOdbc::params_log() const {
  size_t length = 0;
  const char* log = sym<const char* (*)(size_t*)>(lib_, "vyr_scripted_params_log")(&length);
  return std::string(log, length);
}
// Only a connect as this user with another password is refused; users not named here connect with
// any. Logins survive reset() and discard().
void ScriptedOdbc::login(const char* user, const char* password, const char* sqlstate, int native,
                         const char* message) {
  sym<void (*)(const char*, const char*, const char*, int, const char*)>(lib_, "vyr_scripted_login")(
      user, password, sqlstate, native, message);
}

void ScriptedOdbc::connect_fails_next(int count, const char* sqlstate, int native, const char* message) {
  sym<void (*)(int, const char*, int, const char*)>(lib_, "vyr_scripted_connect_fails_next")(count, sqlstate, native,
                                                                                            message);
}

void ScriptedOdbc::end_tran_fails_next(int count, const char* sqlstate, int native, const char* message) {
  sym<void (*)(int, const char*, int, const char*)>(lib_, "vyr_scripted_end_tran_fails_next")(count, sqlstate, native,
                                                                                             message);
}

void ScriptedOdbc::autocommit_fails_next(int count, const char* sqlstate, int native, const char* message) {
  sym<void (*)(int, const char*, int, const char*)>(lib_, "vyr_scripted_autocommit_fails_next")(count, sqlstate,
                                                                                               native, message);
}

static std::string extra(void* lib, const char* what) {
  return sym<const char* (*)(const char*)>(lib, "vyr_scripted_extra")(what);
}

std::string ScriptedOdbc::connect_attrs() const { return extra(lib_, "attrs"); }
std::string ScriptedOdbc::statements() const { return extra(lib_, "statements"); }
std::string ScriptedOdbc::seen_statements() const { return extra(lib_, "seen"); }
std::string ScriptedOdbc::session() const { return extra(lib_, "session"); }

// Also lists the expected statements never run. Reading clears nothing, so a later reset() still
// reports them; discard() drops them silently.
std::string ScriptedOdbc::faults() const {
  size_t length = 0;
  const char* all = sym<const char* (*)(size_t*)>(lib_, "vyr_scripted_faults")(&length);
  return std::string(all, length);
}

void ScriptedOdbc::output(int marker, const char* value) {
  sym<void (*)(int, const char*, int)>(lib_, "vyr_scripted_output")(marker, value, -1);
}

// The null value writes no output, so marker 0 is never stored. With a count of 2, SQLMoreResults
// succeeds twice, and the third call writes the outputs and answers SQL_NO_DATA.
void ScriptedOdbc::more_results(int count) {
  sym<void (*)(int, const char*, int)>(lib_, "vyr_scripted_output")(0, nullptr, count);
}

// Rows, outputs, failures, no_data and row_count given after this belong to the next execution,
// and the last such set repeats. Columns stay the statement's.
void ScriptedOdbc::next_execution() { sym<void (*)()>(lib_, "vyr_scripted_next_execution")(); }

// Numbers run on over resets, so count from last_connection() rather than from 1. A statement on
// another connection is a fault but is still answered.
void ScriptedOdbc::on_connection(int n) { sym<void (*)(int)>(lib_, "vyr_scripted_on_connection")(n); }

// Rows count from 1. If row 3 of 5 fails, rows 1 and 2 succeed, 4 and 5 are marked unused, 3 are
// reported processed and the execution fails.
void ScriptedOdbc::fail_array_row(int row, const char* sqlstate, int native, const char* message) {
  sym<void (*)(int, const char*, int, const char*)>(lib_, "vyr_scripted_fail_array_row")(row, sqlstate, native,
                                                                                        message);
}

void ScriptedOdbc::fail_array_row_going_on(int row, const char* sqlstate, int native, const char* message) {
  sym<void (*)(int, const char*, int, const char*)>(lib_, "vyr_scripted_fail_array_row_going_on")(row, sqlstate, native,
                                                                                        message);
}

// Executions, fetches and transaction ends on connection n fail until a reset, while a prepare
// still succeeds. A model is told at once to roll back.
void ScriptedOdbc::break_connection(int n, const char* sqlstate, int native, const char* message) {
  sym<void (*)(int, const char*, int, const char*)>(lib_, "vyr_scripted_break_connection")(n, sqlstate, native,
                                                                                          message);
}

int ScriptedOdbc::last_connection() const { return sym<int (*)()>(lib_, "vyr_scripted_last_connection")(); }

std::string ScriptedOdbc::transactions() const {
  return sym<const char* (*)()>(lib_, "vyr_scripted_transactions")();
}

void ScriptedOdbc::describe_param(int sql_type, long size, int digits) {
  sym<void (*)(int, long, int)>(lib_, "vyr_scripted_describe_param")(sql_type, size, digits);
}

// The 1 empties the driver's log, so each call returns only what was set since the one before.
std::string ScriptedOdbc::take_stmt_attrs() {
  return sym<const char* (*)(int)>(lib_, "vyr_scripted_stmt_attrs")(1);
}

}  // namespace vyr::odbc
