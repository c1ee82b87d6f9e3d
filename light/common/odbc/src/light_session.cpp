/*
 * Carries a light build's session from its start to its end: default settings, instance set-up,
 * user transactions, the session user, the server's clock and the disconnect. Transactions rest on
 * the DBMS's autocommit switch, with LIGHT_TRANSACTION holding whether one is open and how many
 * operations it has counted. The one-row queries share a pattern: prepare, describe the columns,
 * execute, read, then close the cursor before the result code is judged.
 */
#include "vyr/light/odbc/light_session.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/format.h"
#include "vyr/core/wstring.h"
#include "vyr/light/odbc/names.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/cli.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

// The temporary directory: VYRTMP, TEMP, TMP, then the system's (TMPDIR, else /tmp).
const char* temp_dir() {
  // A variable that is set but empty is passed over like one that is missing.
  for (const char* v : {"VYRTMP", "TEMP", "TMP", "TMPDIR"})
    if (const char* d = std::getenv(v); d && *d) return d;
  return "/tmp";
}

}  // namespace

// Entries are found by position. The repeated names and the NONE entries hold their places, so
// removing or inserting one shifts all that follow.
const char* const kLightFunctionNames[kLightFunctionCount] = {
    "UPPER", "LOWER", "CONCAT", "ASCII", "CHARACTER_LENGTH", "OCTET_LENGTH", "TO_BYTE", "TRIM(LEADING",
    "TRIM(TRAILING", "SUBSTRING", "NONE", "SOUNDEX", "OTRANSLATE", "TRIM", "CEILING", "FLOOR", "ROUND", "LN",
    "LOG", "NONE", "MOD", "POWER", "SIGN", "NONE", "SINH", "COSH", "TANH", "ASIN", "ACOS", "ATAN", "CHAR2HEXINT",
    "SIN", "COS", "TAN", "EXTRACT", "NONE", "POSITION", "ABS", "VAR_SAMP", "STDDEV_SAMP", "AVG", "COUNT", "MAX",
    "MIN", "SUM", "COALESCE", "TRANSLATE", "CAST", "USER", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP",
    "STDDEV_POP", "STDDEV_SAMP", "VAR_POP", "VAR_SAMP", "NULLIF", "%", "_", "\"", "\"", "'", "'", "ESCAPE", "",
    "||",
};

// The record changes only once the DBMS has left autocommit, so a failure leaves it as it was.
int light_trans_user_start(DB_INSTANCE* inst, LIGHT_TRANSACTION* t) {
  int rc = db_set_autocommit(inst, 0);
  if (rc != 0) return rc;
  t->user_trans_active = 1;
  t->autocommit_count = 0;
  return 0;
}

int light_trans_user_commit(DB_INSTANCE* inst, LIGHT_TRANSACTION* t) {
  // Switching autocommit on commits the open transaction.
  int rc = db_set_autocommit(inst, 1);
  if (rc != 0) {
    // The commit failed: the work is rolled back and autocommit tried again. Both results are
    // ignored so that the caller sees the first failure, and the transaction counts as ended
    // either way.
    db_rollback_ddlsql(inst);
    db_set_autocommit(inst, 1);
  }
  t->user_trans_active = 0;
  t->autocommit_count = 0;
  return rc;
}

int light_trans_updt_rollback(DB_INSTANCE* inst) {
  // The rollback must come first, since switching autocommit on would commit the work. If it
  // fails, autocommit is left alone for the same reason.
  int rc = db_rollback_ddlsql(inst);
  if (rc != 0) return rc;
  return db_set_autocommit(inst, 1);
}

// Counts one operation of an open user transaction and commits at each full interval: with an
// interval of 3, two calls only count and the third commits. An interval of 0 or less turns this
// off.
int light_trans_auto_commit_control(DB_INSTANCE* inst, LIGHT_TRANSACTION* t) {
  if (!t->user_trans_active || t->autocommit_interval <= 0) return 0;
  if (++t->autocommit_count < t->autocommit_interval) return 0;
  // Reset before the commit, so a failed commit also starts a new count.
  t->autocommit_count = 0;
  return db_commit_ddlsql(inst);
}

void light_server_config_defaults(DB_SERVER_CONFIG* c) {
  // Settings not named below stay zero.
  std::memset(c, 0, sizeof *c);
  c->connections = 999999;
  c->accept_timeout = 10;
  c->minbufsize = 16384;
  c->maxbufsize = 65536;
  c->minbufobjects = 512;
  c->maxblobsize = -1;
  c->blobmem = 1000000;
  c->autocommit = 1000;
  c->maxinitialfeats = 10000;
  c->maxdistinct = 512;
  c->streampoolsize = 3;
  c->shapeptsbufsize = 400000;
  c->attrbufsize = 65536;
  c->rasterbufsize = 204800;
  c->maxarraysize = 100;
  c->maxarraybytes = 550000;
  c->maxtimediff = -1;
  c->status = 1;
  c->statecaching = 1;
  c->defaultprecision = 64;
  c->tlminterval = 1;
  c->allowsessionlogfile = 1;
  c->holdlogpooltables = 1;
  c->smallidblock = 16;
  c->errlogmode = 7;
  c->procstats = -1;
  c->first_layer_check_off = 1;
  c->maxgridsperfeat = 8000;
  vyr::core::wcopy_utf8(c->temp, DB_SERVER_CONFIG_TEMP_LEN, temp_dir());
}

// Reads the one timestamp the query gives and converts it as local time of the client. The output
// is written only on success.
int light_dbms_current_time(DB_INSTANCE* inst, const VYRWCHAR* sql, int64_t* now) {
  vyr_xerr_clear(&common_state(inst)->xerr);
  SQL_TIMESTAMP_STRUCT ts{};
  const vyr::common::CursorParam column[] = {{DB_CT_DATE, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(column);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getDate(1, nullptr, &ts);
  cursor.close();
  if (rc == QO_NO_MORE_ROWS) light_no_row_xerr(inst);
  if (rc != 0) return rc;
  std::tm t{};
  // struct tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
  t.tm_year = ts.year - 1900;
  t.tm_mon = ts.month - 1;
  t.tm_mday = ts.day;
  t.tm_hour = ts.hour;
  t.tm_min = ts.minute;
  t.tm_sec = ts.second;  // the fraction is dropped
  // Leaves it to mktime to work out whether daylight saving time applies on that date.
  t.tm_isdst = -1;
  *now = static_cast<int64_t>(std::mktime(&t));
  return 0;
}

// Gives each text a buffer of the same size, units characters, whatever its length. The caller
// frees the texts and then the list.
int light_text_list(const char* const* table, int32_t count, int32_t units, VYRWCHAR*** out) {
  // At least one slot, because calloc of none may return null and look like a lack of memory.
  auto** list = static_cast<VYRWCHAR**>(std::calloc(count > 0 ? count : 1, sizeof(VYRWCHAR*)));
  if (!list) return QO_OUT_OF_MEMORY;
  for (int32_t i = 0; i < count; ++i) {
    list[i] = static_cast<VYRWCHAR*>(std::calloc(units, sizeof(VYRWCHAR)));
    if (!list[i]) {
      for (int32_t j = 0; j < i; ++j) std::free(list[j]);
      std::free(list);
      return QO_OUT_OF_MEMORY;
    }
    vyr::core::wcopy_utf8(list[i], units, table[i]);
  }
  *out = list;
  return 0;
}

// Goes down in the order ODBC demands: disconnect, connection handle, environment handle. Each
// step done is recorded at once, so a call repeated after a failure goes on from the step that
// failed.
int light_disconnect(DB_INSTANCE* inst, LIGHT_CONNECTION* c, int32_t* connected) {
  const LIGHT_CLI_CALLS& cli = light_cli(c);
  SQLRETURN rc;
  if (c->hdbc) {
    if (*connected) {
      rc = cli.disconnect(c->hdbc);
      if (!db_cli_ok(rc)) return db_cli_connection_failure(inst, rc);
      *connected = 0;
    }
    rc = cli.free_handle(SQL_HANDLE_DBC, c->hdbc);
    if (!db_cli_ok(rc)) return db_cli_connection_failure(inst, rc);
    c->hdbc = SQL_NULL_HDBC;
  }
  if (c->henv) {
    rc = cli.free_handle(SQL_HANDLE_ENV, c->henv);
    if (!db_cli_ok(rc)) return QO_DB_IO_ERROR;
    c->henv = SQL_NULL_HENV;
  }
  return 0;
}

// Takes the settings into the instance and makes the layer cache. Without system tables the cache
// has a fixed 500 slots; with them the configured size counts, and a size of 0 makes no cache.
int light_instance_init(DB_INSTANCE* inst, DB_SERVER_CONFIG* config, int32_t system_tables) {
  constexpr int kLayerCacheSlots = 500;
  CommonInstanceState* common = common_state(inst);
  common->hooks.autocommit = config->autocommit;
  if (config->autocommit != 0) {
    if (int rc = DB_trans_set_autocommit(inst, config->autocommit)) return rc;
  }
  common->hooks.statecaching = config->statecaching;
  int rc = 0;
  if (!system_tables)
    rc = db_layer_cache_init(inst, kLayerCacheSlots);
  else if (config->layer_cache_size != 0)
    rc = db_layer_cache_init(inst, config->layer_cache_size);
  if (rc != 0) return rc;
  common->hooks.instance_lock_off = SM_shared_info(nullptr, 29) == 2;
  return 0;
}

int light_test_server(DB_INSTANCE* inst) {
  int64_t now = 0;
  int rc = DB_dbms_current_time(inst, &now);
  const CommonInstanceState* common = common_state(inst);
  // Only a DBMS failure is logged, with the diagnostic kept in the extended error; other codes are
  // just returned.
  if (rc == QO_DB_IO_ERROR)
    MUB_print_vyrerr(common->log, VYR_LOG_ERROR, "Error in testing server status (%d)\nError: << %U >>\n",
                     common->xerr.dbms_code, common->xerr.message);
  return rc;
}

int light_user_is_admin(const VYRWCHAR* name) { return name && name[0] && vyr::core::wcasecmp(name, u"vyr") == 0; }

// Gives the session's user name, in quotes if it needs them as an identifier. The user buffer must
// hold 33 characters.
int light_read_session_user(DB_INSTANCE* inst, const VYRWCHAR* sql, bool trim_blanks, VYRWCHAR* user) {
  constexpr size_t kNameLen = 33;
  // A quoted user name must still fit the 32 characters of the record.
  constexpr size_t kLongestQuotableUser = 29;
  VYRWCHAR name[kNameLen] = {};
  // Read whole, then cut to the 31 characters and the terminator it was always read into.
  const vyr::common::CursorParam column[] = {{DB_CT_NSTRING, 256}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(column);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getWString(1, nullptr, name, kNameLen - 1);
  cursor.close();
  if (rc == QO_NO_MORE_ROWS) light_no_row_xerr(inst);
  if (rc != 0) return rc;
  // Only trailing blanks go; a name made of blanks ends up empty.
  if (trim_blanks)
    for (size_t n = vyr::core::wlen(name); n > 0 && name[n - 1] == u' '; --n) name[n - 1] = 0;
  vyr::core::wcopy(user, kNameLen, name);
  if (!db_identifier_needs_quotes(name)) return 0;
  // Two quotes bring 29 characters to 31. A longer name is refused rather than cut, as a cut name
  // could be another user's.
  if (vyr::core::wlen(name) > kLongestQuotableUser) return QO_FAILURE;
  vyr::core::wcopy(user, kNameLen, u"\"" + vyr::core::wstr(name) + u"\"");
  return 0;
}
