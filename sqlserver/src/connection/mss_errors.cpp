// SQL Server's SQLSTATE and native-code table, and the DBMS error block.
#include "connection/mss_errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "connection/mss_stream.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::sqlserver {

namespace {

using vyr::common::SqlstateRule;

// Native codes of a connection the server or the network ended, whatever the state.
constexpr int32_t kLostConnectionNatives[] = {20,    64,    233,   10053, 10054, 10060, 40197, 40501,
                                              40544, 40549, 40550, 40551, 40552, 40553, 40613};

// Tested before the rules, so these codes win over the state: 40613 with state 42000 is a lost
// connection, where the rules alone would give QO_DB_IO_ERROR.
bool is_lost_native(int32_t native) {
  for (int32_t n : kLostConnectionNatives)
    if (n == native) return true;
  return false;
}

// With kAny a rule takes every native code of its state, with kOne just the code it names. A kAny
// rule therefore has to follow the kOne rules of its state, or they would not be reached.
constexpr bool kAny = true;
constexpr bool kOne = false;

// In the order the DBMS's answers are told apart; the last rule takes every other one.
const SqlstateRule kRules[] = {
    {"42000", kOne, 107, QO_COLUMN_NOEXIST},
    {"42000", kOne, 4104, QO_COLUMN_NOEXIST},
    {"42000", kOne, 156, QO_SQL_SYNTAX_ERROR},
    {"42000", kOne, 170, QO_SQL_SYNTAX_ERROR},
    {"42000", kOne, 208, QO_TABLE_NOEXIST},
    {"42000", kOne, 2706, QO_TABLE_NOEXIST},
    {"42000", kOne, 3705, QO_TABLE_NOEXIST},
    {"42000", kOne, 4902, QO_TABLE_NOEXIST},
    {"42000", kOne, 15151, QO_TABLE_NOEXIST},
    {"42000", kOne, 229, QO_NO_PERMISSIONS},
    {"42000", kOne, 262, QO_NO_PERMISSIONS},
    {"42000", kOne, 1088, QO_NO_PERMISSIONS},
    {"42000", kOne, 279, QO_UNSUPPORTED},
    {"42000", kOne, 420, QO_UNSUPPORTED},
    {"42000", kOne, 1902, QO_UNSUPPORTED},
    {"42000", kOne, 8180, QO_UNSUPPORTED},
    {"42000", kOne, 1105, QO_DBMS_STORAGE_FULL},
    {"42000", kOne, 1222, QO_LOCK_CONFLICT},
    {"42000", kOne, 3728, QO_INDEX_NOEXIST},
    {"42000", kOne, 4060, QO_INVALID_DATABASE},
    {"42000", kOne, 12008, QO_NO_CLUSTERED_PRIMARY_KEY},
    {"42000", kOne, 15409, QO_TYPE_MISSING},
    {"42000", kOne, 15517, QO_INVALID_USER},
    {"42000", kOne, 40515, QO_REDUCED_BUILD},
    {"42000", kAny, 0, QO_DB_IO_ERROR},
    {"42S22", kOne, 207, QO_COLUMN_NOEXIST},
    {"42S22", kOne, 1911, QO_COLUMN_NOEXIST},
    {"42S22", kOne, 4104, QO_COLUMN_NOEXIST},
    {"42S22", kOne, 4924, QO_COLUMN_NOEXIST},
    {"42S22", kAny, 0, QO_DB_IO_ERROR},
    {"42S11", kAny, 0, QO_INDEX_EXISTS},
    {"42S12", kAny, 0, QO_INDEX_NOEXIST},
    {nullptr, kOne, 2727, QO_INDEX_NOEXIST},
    {"42S02", kAny, 0, QO_TABLE_NOEXIST},
    {"22018", kOne, 409, QO_UNSUPPORTED},
    {"08004", kOne, 911, QO_INVALID_DATABASE},
    {"08S01", kAny, 0, QO_DB_CONNECTION_LOST},
    {"08001", kAny, 0, QO_DB_CONNECTION_LOST},
    {"42S01", kOne, 2714, QO_OBJECT_EXISTS},
    {"42S01", kAny, 0, QO_DB_IO_ERROR},
    {"HY010", kOne, 0, QO_SUCCESS_WITH_INFO},
    {"HY010", kAny, 0, QO_DB_IO_ERROR},
    {nullptr, kOne, 1205, kDeadlockCode},
    {nullptr, kAny, 0, QO_DB_IO_ERROR},
};

// Codes whose block keeps the DBMS's own code and message.
bool keeps_dbms_code(int32_t code) {
  return code == QO_SQL_SYNTAX_ERROR || code == QO_DB_IO_ERROR || code == QO_DB_CONNECTION_LOST ||
         code == kDeadlockCode;
}

// Stops at the first character that is not a digit: "42000" gives 42000, "42S02" gives 42, and
// "HY000" or a null state gives 0.
int32_t leading_digits(const char* state) {
  int32_t value = 0;
  for (int i = 0; i < 5 && state && state[i] >= '0' && state[i] <= '9'; ++i) value = value * 10 + (state[i] - '0');
  return value;
}

// The target must hold MSS_MESSAGE_LEN units: at most 511 are copied and a terminator follows. The
// byte copy relies on VYRWCHAR being as wide as char16_t.
void copy_message(VYRWCHAR* to, std::u16string_view text) {
  size_t n = std::min(text.size(), static_cast<size_t>(MSS_MESSAGE_LEN - 1));
  std::memcpy(to, text.data(), n * sizeof(VYRWCHAR));
  to[n] = 0;
}

}  // namespace

const vyr::common::SqlstateMap& sqlstate_rules() {
  static const vyr::common::SqlstateMap map{kRules, std::size(kRules)};
  return map;
}

// The product code decides whether a DBMS code is kept. State 42S02 with native 208 gives
// QO_TABLE_NOEXIST and a DBMS code of 0; state 42000 with native 102 falls to that state's kAny
// rule, so QO_DB_IO_ERROR comes with 102.
int32_t db_map_sqlstate(const char* sqlstate, int32_t native, int32_t* dbms_code) {
  *dbms_code = 0;
  // This return leaves the DBMS code at 0. A loss known by its state alone goes on to the code
  // below, so 08S01 with native 0 keeps 8.
  if (is_lost_native(native)) return QO_DB_CONNECTION_LOST;
  int32_t code = vyr::common::db_map_sqlstate(&sqlstate_rules(), sqlstate, native);
  if (!keeps_dbms_code(code)) return code;
  if (native != 0)
    *dbms_code = native;
  else if (sqlstate && std::strcmp(sqlstate, "HYT00") == 0)
    *dbms_code = kTimeoutDbmsCode;
  else
    *dbms_code = leading_digits(sqlstate);
  return code;
}

int32_t db_error_from_diagnostic(DB_INSTANCE* inst, const char* sqlstate, int32_t native,
                                 std::u16string_view message, SQLHDBC failed, DB_ODBC_ERROR* block) {
  std::memset(block, 0, sizeof *block);
  int32_t code = db_map_sqlstate(sqlstate, native, &block->dbms_code);
  // Other errors leave the lost-connection record as it was. Without an instance there is nowhere
  // to record the loss, and just the block is filled.
  if (code == QO_DB_CONNECTION_LOST && inst) {
    std::snprintf(inst->lost.sqlstate, sizeof inst->lost.sqlstate, "%s", sqlstate ? sqlstate : "");
    inst->lost.native = native;
    copy_message(inst->lost.message, message);
    if (failed) inst->lost.failed = failed;
  }
  // With no code to identify the error, the state goes into the text and takes six of its 511
  // units, so a long message is cut earlier.
  if (block->dbms_code == 0) {
    std::u16string text = vyr::core::widen(sqlstate ? sqlstate : "");
    text += u':';
    text += message;
    copy_message(block->message, text);
  } else {
    copy_message(block->message, message);
  }
  return code;
}

// When no record can be read, sqlstate_out stays untouched and no loss is recorded. If given, it
// must hold six bytes, the state and its terminator.
int32_t db_odbc_get_error(DB_INSTANCE* inst, SQLSMALLINT handle_type, SQLHANDLE handle, SQLHDBC failed,
                          DB_ODBC_ERROR* block, char* sqlstate_out) {
  std::memset(block, 0, sizeof *block);
  char narrow_state[6] = {};
  int32_t native = 0;
  VYRWCHAR message[MSS_MESSAGE_LEN] = {};
  // A message longer than the buffer arrives cut: still the diagnostic, and still the one
  // that tells a lost connection.
  if (!vyr::odbc::cli_diagnostic_record(handle_type, handle, narrow_state, &native, message, MSS_MESSAGE_LEN))
    return QO_DB_IO_ERROR;
  if (sqlstate_out) std::memcpy(sqlstate_out, narrow_state, sizeof narrow_state);
  return db_error_from_diagnostic(inst, narrow_state, native, message, failed, block);
}

namespace {

// The extended error's code is QO_DB_IO_ERROR whatever the mapping returned; the mapped code, such
// as QO_TABLE_NOEXIST, reaches the caller as a return value instead. Clearing first keeps an
// earlier error's fields from staying beside the new ones.
void set_dbms_error(VYR_ERRLOG* log, DB_XERR* x, const DB_ODBC_ERROR& block) {
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "VYR DBMS Error: %d  %U\n", static_cast<int>(block.dbms_code), block.message);
  vyr_xerr_clear(x);
  x->code = QO_DB_IO_ERROR;
  x->dbms_code = block.dbms_code;
  vyr::core::wcopy(x->message, DB_XERR_MSG_LEN, block.message);
}

}  // namespace

void db_instance_set_dbms_error(DB_INSTANCE* inst, const DB_ODBC_ERROR& block) {
  set_dbms_error(inst->common.log, &inst->common.xerr, block);
}

// A stream without an instance still gets its extended error; just the log is null then.
void db_stream_set_dbms_error(DB_STREAM* stream, const DB_ODBC_ERROR& block) {
  DB_INSTANCE* inst = stream->common.instance;
  set_dbms_error(inst ? inst->common.log : nullptr, &stream->common.xerr, block);
}

}  // namespace vyr::sqlserver
