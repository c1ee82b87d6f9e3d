// Log-file names, owners and data tables.
#include <unistd.h>

#include <ctime>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "logfile/ora_log.h"
#include "transactions/ora_trans.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

// Digits and a minus sign are ASCII, so widening char by char gives valid UTF-16.
std::u16string db_log_decimal(int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

LogFileState* db_log_state(DB_INSTANCE* inst) { return inst ? inst->log_state : nullptr; }

// Clearing the pointer makes a second call harmless and lets db_log_state report null afterwards.
void db_log_state_free(DB_INSTANCE* inst) {
  if (!inst) return;
  delete inst->log_state;
  inst->log_state = nullptr;
}

int32_t db_log_session_number(DB_INSTANCE* inst) {
  const int32_t id = db_get_current_vyr_id(inst);
  if (id > 0) return id;
  // Without a positive id, the last four digits of the process id are followed by those of the
  // clock: pid 12345 at a time ending in 6789 gives 23456789. The largest result, 99999999, fits
  // in int32_t.
  return int32_t(getpid() % 10000) * 10000 + int32_t(std::time(nullptr) % 10000);
}

bool db_log_plain_name(const std::u16string& s) {
  // A quoted name needs at least one character inside and no further quote before the closing one;
  // the length limit counts both quotes.
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"')
    return s.size() > 2 && s.find(u'"', 1) == s.size() - 1 && s.size() <= kOwnerPartUnits;
  if (s.empty() || s.size() > kOwnerPartUnits || (s[0] >= u'0' && s[0] <= u'9')) return false;
  for (char16_t c : s)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
          c == u'$' || c == u'#'))
      return false;
  return true;
}

// Splits a name into owner and bare name; `out` is written only once every check has passed, so a
// failure leaves it untouched.
int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, OraLogName* out) {
  if (!name || !*name || !out) return QO_INVALID_PARAM_VALUE;
  std::u16string text = name;
  const std::u16string owner_default = default_owner && *default_owner ? std::u16string(default_owner) : u"";
  // Clients write the owner with other separators too.
  const size_t backslash = text.rfind(u'\\');
  if (owner_default.find(u'\\') == std::u16string::npos && backslash != std::u16string::npos) {
    text[backslash] = u'.';
  } else {
    // List order decides, not position: in "joe:my log" the colon is tried before the space,
    // giving "joe.my log". Only the last occurrence of the chosen separator changes.
    for (char16_t sep : {u'|', u',', u':', u';', u'!', u' '}) {
      const size_t at = text.rfind(sep);
      if (at != std::u16string::npos) {
        text[at] = u'.';
        break;
      }
    }
  }
  OraTableName parts;
  const std::u16string owner = owner_default.empty() ? db_log_current_user(inst) : owner_default;
  if (db_split_table_name(text, owner, &parts) != 0 || parts.table.empty() || parts.owner.empty())
    return QO_INVALID_PARAM_VALUE;
  // The owner names the catalogue in statements: one identifier, nothing more.
  if (!db_log_plain_name(parts.owner)) return QO_INVALID_PARAM_VALUE;
  out->owner = parts.owner;
  out->name = parts.table;
  return 0;
}

std::u16string db_log_current_user(DB_INSTANCE* inst) { return db_connected_user(inst); }

bool db_log_user_is_admin(DB_INSTANCE* inst) {
  const std::u16string user = db_log_current_user(inst);
  // The empty test keeps an unknown user from matching an empty admin schema.
  return !user.empty() && db_wstr_casecmp(inst, user.c_str(), inst->admin_schema.c_str()) == 0;
}

bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner) {
  const std::u16string user = db_log_current_user(inst);
  return (!user.empty() && db_wstr_casecmp(inst, user.c_str(), owner.c_str()) == 0) || db_log_user_is_admin(inst);
}

// A name that does not parse counts as the current user's.
std::u16string db_log_owner_of(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  OraLogName n;
  if (db_log_parse_name(inst, info.name, nullptr, &n) != 0) return db_log_current_user(inst);
  return n.owner;
}

bool db_log_without_data_id(const DB_LOGFILE_INFO& info) { return !vyr::common::db_log_has_data_id(info); }

std::u16string db_log_catalogue(const std::u16string& owner) { return owner + u".vyr_logfiles"; }
std::u16string db_log_shared_table(const std::u16string& owner) { return owner + u".vyr_logfile_data"; }

// The order of the tests matters: a pool number wins over the flags, and a whole name is returned
// as stored, before any owner is added.
std::u16string db_make_logfile_data_table_name(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  if (info.pool_table > 0) return db_make_logpool_table_name(inst, info.pool_table);
  if (info.flags & DB_LOG_WHOLE_NAME) return info.data_table;
  if (vyr::common::db_log_in_own_table(info)) {
    const std::u16string table = info.data_table;
    // A dot inside quotes belongs to the name, so "A.B" in quotes still gets an owner prefix,
    // while JOE.T5 is returned unchanged.
    if (db_last_dot_outside_quotes(table) != std::u16string::npos) return table;
    const std::u16string owner = info.data_owner[0] ? std::u16string(info.data_owner) : db_log_owner_of(inst, info);
    return owner + u"." + table;
  }
  return db_log_shared_table(db_log_owner_of(inst, info));
}

// Callers branch on these results: QO_TABLE_NOEXIST makes them build a missing catalogue or accept
// a DROP of a table already gone. Unlisted errors become QO_DB_IO_ERROR.
int32_t db_log_map_ora(int32_t ora) {
  switch (ora) {
    case 0: return 0;
    case 942: return QO_TABLE_NOEXIST;
    case 955: return QO_OBJECT_EXISTS;
    case 1031: return QO_LOGS_NOT_ENABLED;
    case 1403: return QO_LOG_NOEXIST;
    case 1418: return QO_INDEX_NOEXIST;
    default: return QO_DB_IO_ERROR;
  }
}

// Within a user transaction the statement must not commit, or the user's pending work would be
// committed with it.
int32_t db_log_exec_kind(DB_INSTANCE* inst) { return db_trans_in_user_trans(inst) ? kExecPlain : kExecCommit; }

}  // namespace vyr::ora
