// One predicate of an XPath search matched by a statement of its own: the ids it selects
// go into a new log file of the registration's table, whose name the predicate keeps
// for the search's SQL. The back-end hands in the statement, the read of a row, the log
// file's table name and what its failures answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::common {

// Cursor: the back-end's own cursor class, made here, prepared and run on the statement.
template <class Cursor>
struct XpathLogfilePolicy {
  // The predicate's statement, logged as the back-end logs its statements. *compare:
  // only rows whose text equals the predicate's value count. A refusal is the answer,
  // before any log file is made.
  int (*statement)(XPATH_COMPILE_CONTEXT* ctx, const XPATH_PRED& pred, std::u16string* sql, bool* compare);
  // The log file's table in its record: 0, or QO_NAME_TOO_LONG.
  int (*log_table)(const DB_REGINFO& reg, DB_LOGFILE_INFO* info);
  // Prepares and runs the statement on the cursor, on the connection the back-end picks.
  int (*run)(Cursor& cursor, DB_INSTANCE* inst, const std::u16string& sql);
  // The id of the current row into *id; *keep false for a row without one, or (compare)
  // whose text is not `value`. 0, or the read's failure.
  int (*row)(Cursor& cursor, bool compare, const std::u16string& value, int64_t* id, bool* keep);
  // A failed statement that names a missing table (QO_XML_TABLES_MISSING then).
  bool (*tables_missing)(const Cursor& cursor, int rc);
  // What any other failed statement or read answers.
  int (*failure)(int rc);
};

// Ids written per call of DB_log_add_id_list.
constexpr int32_t kXpathLogfileBlock = 100;

// A failure after the log file was made closes and deletes it (the extended error of the
// failure kept) and clears the predicate's name; a statement without rows leaves the
// log file empty.
template <class Cursor>
int db_xpath_pred_logfile(XPATH_COMPILE_CONTEXT* ctx, XPATH_PRED* pred, const XpathLogfilePolicy<Cursor>& policy) {
  if (!ctx || !ctx->instance || !ctx->registration || !pred) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = ctx->instance;
  try {
    const DB_REGINFO& reg = *ctx->registration;
    std::u16string sql;
    bool compare = false;
    if (int rc = policy.statement(ctx, *pred, &sql, &compare)) return rc;
    DB_LOGFILE_INFO info{};
    if (int rc = DB_log_make_name(inst, info.name)) return rc;
    if (int rc = policy.log_table(reg, &info)) return rc;
    if (!vyr::core::wcopy_fit(pred->logfile, XPATH_LOGNAME_LEN, std::u16string(info.name))) return QO_NAME_TOO_LONG;
    info.registration_id = reg.registration_id;
    info.reginfo = reg;
    info.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
    int32_t fd = 0;
    if (int rc = DB_log_open(inst, &info, 1, &fd)) {
      pred->logfile[0] = 0;
      return rc;
    }
    auto drop = [&](int rc) {
      const DB_XERR kept = inst->common.xerr;
      DB_log_close(inst, fd);
      DB_log_delete(inst, info.name);
      inst->common.xerr = kept;
      pred->logfile[0] = 0;
      return rc;
    };
    Cursor cursor;
    int rc = policy.run(cursor, inst, sql);
    if (rc == QO_NO_MORE_ROWS) return DB_log_close(inst, fd);
    if (rc != 0) return drop(policy.tables_missing(cursor, rc) ? QO_XML_TABLES_MISSING : policy.failure(rc));
    const std::u16string value = pred->value ? std::u16string(pred->value) : std::u16string();
    std::vector<int64_t> block;
    for (; rc == 0; rc = cursor.fetch()) {
      int64_t id = 0;
      bool keep = false;
      if ((rc = policy.row(cursor, compare, value, &id, &keep)) != 0) return drop(policy.failure(rc));
      if (!keep) continue;
      block.push_back(id);
      if (int32_t(block.size()) == kXpathLogfileBlock) {
        if ((rc = DB_log_add_id_list(inst, fd, block.data(), kXpathLogfileBlock)) != 0) return drop(rc);
        block.clear();
      }
    }
    if (rc != QO_NO_MORE_ROWS) return drop(policy.failure(rc));
    if (!block.empty())
      if ((rc = DB_log_add_id_list(inst, fd, block.data(), int32_t(block.size()))) != 0) return drop(rc);
    return DB_log_close(inst, fd);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
