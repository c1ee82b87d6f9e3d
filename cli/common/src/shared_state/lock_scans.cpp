#include "vyr/cli/shared_state/lock_scans.h"

#include <new>
#include <string>

#include "vyr/common/decimal_text.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/sm_lock_kinds.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

constexpr int32_t kScanRowset = 100;

char letter_at(vyr::odbc::CliCursor& c, int16_t column, int* rc) {
  char text[4] = {};
  int null = 0;
  if (*rc == 0) *rc = c.getString(column, &null, text, sizeof text);
  return text[0];
}

std::u16string select(const LockScanPolicy& p, DB_INSTANCE* inst, const char16_t* columns, const char16_t* table,
                      const std::u16string& condition) {
  std::u16string sql = u"SELECT " + std::u16string(columns) + u" FROM " + p.table(inst, table);
  if (!condition.empty()) sql += u" WHERE " + condition;
  return sql;
}

}  // namespace

int db_layer_locks_scan(const LockScanPolicy& p, DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                        SM_LAYER_LOCK* out, SmScanState** scan) {
  int32_t level = 2;
  if (mode == 1)
    if (int rc = p.server_level(inst, &level)) return rc;
  const std::u16string condition =
      filter == vyr::sm::SM_FILTER_LAYER ? u"layer_id = " + vyr::common::db_decimal(value) : u"";
  return db_scan_step(
      inst, mode, scan, p.role, kScanRowset,
      select(p, inst, u"vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy", u"VYR_layer_locks", condition),
      false, 0, [&](vyr::odbc::CliCursor& c) {
        *out = SM_LAYER_LOCK{};
        int null = 0;
        int rc = c.getInt(1, &null, &out->connection_id);
        if (rc == 0) rc = c.getInt(2, &null, &out->layer_id);
        const char autolock = letter_at(c, 3, &rc), type = letter_at(c, 4, &rc);
        int64_t* area[] = {&out->minx, &out->miny, &out->maxx, &out->maxy};
        bool whole = false;
        for (int16_t i = 0; i < 4 && rc == 0; ++i) {
          // The area is read as BIGINT; an INTEGER column converts without loss.
          rc = c.getInt64(int16_t(5 + i), &null, area[i]);
          if (i == 0 && null) whole = true;
        }
        if (rc != 0) return rc;
        if (whole) out->minx = out->miny = 2147483647, out->maxx = out->maxy = 0;
        out->kind = vyr::sm::layer_lock_kind({autolock, type}, !whole);
        return 0;
      });
}

int db_state_locks_scan(const LockScanPolicy& p, DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                        SM_STATE_LOCK* out, SmScanState** scan) {
  const bool by_state = filter == vyr::sm::SM_FILTER_STATE;
  return db_scan_step(inst, mode, scan, p.role, kScanRowset,
                   select(p, inst, u"vyr_id, state_id, autolock, lock_type", u"VYR_state_locks",
                          by_state ? u"state_id = ?" : u""),
                   by_state, value, [&](vyr::odbc::CliCursor& c) {
                     *out = SM_STATE_LOCK{};
                     int null = 0;
                     int rc = c.getInt(1, &null, &out->connection_id);
                     if (rc == 0) rc = c.getInt64(2, &null, &out->state_id);
                     const char autolock = letter_at(c, 3, &rc), type = letter_at(c, 4, &rc);
                     if (rc != 0) return rc;
                     out->kind = vyr::sm::state_lock_kind({autolock, type});
                     return 0;
                   });
}

int db_table_locks_scan(const LockScanPolicy& p, DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                        SM_TABLE_LOCK* out, SmScanState** scan) {
  const std::u16string condition =
      filter == vyr::sm::SM_FILTER_REGISTRATION ? u"registration_id = " + vyr::common::db_decimal(value) : u"";
  return db_scan_step(inst, mode, scan, p.role, kScanRowset, select(p, inst, u"vyr_id, registration_id, lock_type", u"VYR_table_locks", condition),
                   false, 0, [&](vyr::odbc::CliCursor& c) {
                     *out = SM_TABLE_LOCK{};
                     int null = 0;
                     int rc = c.getInt(1, &null, &out->connection_id);
                     if (rc == 0) rc = c.getInt(2, &null, &out->registration_id);
                     const char type = letter_at(c, 3, &rc);
                     if (rc != 0) return rc;
                     out->kind = vyr::sm::table_lock_kind({'N', type});
                     return 0;
                   });
}

int db_object_locks_scan(const LockScanPolicy& p, DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example,
                        SM_OBJECT_LOCK* out, SmScanState** scan) {
  std::u16string condition;
  if (example) {
    const std::pair<const char16_t*, int32_t> terms[] = {
        {u"OBJECT_ID = ", example->object_id},
        {u"OBJECT_TYPE = ", example->object_type},
        {u"APPLICATION_ID = ", example->application_id}};
    for (const auto& [term, v] : terms)
      if (v != 0) condition += (condition.empty() ? u"" : u" AND ") + std::u16string(term) + vyr::common::db_decimal(v);
  }
  return db_scan_step(inst, mode, scan, p.role, kScanRowset,
                   select(p, inst, u"vyr_id, object_id, object_type, application_id, autolock, lock_type",
                          u"VYR_object_locks", condition),
                   false, 0, [&](vyr::odbc::CliCursor& c) {
                     *out = SM_OBJECT_LOCK{};
                     int null = 0;
                     int rc = c.getInt(1, &null, &out->connection_id);
                     if (rc == 0) rc = c.getInt(2, &null, &out->object_id);
                     if (rc == 0) rc = c.getInt(3, &null, &out->object_type);
                     if (rc == 0) rc = c.getInt(4, &null, &out->application_id);
                     const char autolock = letter_at(c, 5, &rc), type = letter_at(c, 6, &rc);
                     if (rc != 0) return rc;
                     out->kind = vyr::sm::object_lock_kind({autolock, type});
                     return 0;
                   });
}

// Whether a state carries a mark. State id -1 only releases (the statement is made per
// call here, so there is nothing kept to release).
int db_state_is_marked(const LockScanPolicy& p, DB_INSTANCE* inst, int64_t state_id, int32_t* marked) {
  if (marked) *marked = 0;
  if (state_id == -1) return 0;
  if (!marked) return QO_INVALID_POINTER;
  const int32_t pair[2] = {DB_CT_INT64, 8};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(
      inst, nullptr,
      u"SELECT state_id from " + p.table(inst, u"VYR_state_locks") + u" WHERE  lock_type = 'M' AND state_id = ?",
      1, pair, true, p.role);
  if (rc == 0) rc = cursor.setInt64(1, 0, state_id);
  if (rc == 0) rc = cursor.executeRowset(1);
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc == 0) *marked = 1;
  return rc;
}

int LockScanStore::layer_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                    SM_LAYER_LOCK* row, SmScanState** scan) {
  return db_layer_locks_scan(scans_, inst, mode, filter, value, row, scan);
}

int LockScanStore::state_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                    SM_STATE_LOCK* row, SmScanState** scan) {
  return db_state_locks_scan(scans_, inst, mode, filter, value, row, scan);
}

int LockScanStore::table_locks_scan(DB_INSTANCE* inst, int32_t mode, int32_t filter, int64_t value,
                                    SM_TABLE_LOCK* row, SmScanState** scan) {
  return db_table_locks_scan(scans_, inst, mode, filter, value, row, scan);
}

int LockScanStore::object_locks_scan(DB_INSTANCE* inst, int32_t mode, const SM_OBJECT_LOCK* example,
                                     SM_OBJECT_LOCK* row, SmScanState** scan) {
  return db_object_locks_scan(scans_, inst, mode, example, row, scan);
}

int LockScanStore::state_is_marked(DB_INSTANCE* inst, int64_t state_id, int32_t* marked) {
  return db_state_is_marked(scans_, inst, state_id, marked);
}

}  // namespace vyr::cli
