#include "connection/ifx_errors.h"

#include <cstring>
#include <iterator>

#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using vyr::common::SqlstateRule;

constexpr bool kAny = true;
constexpr bool kOne = false;

// The states of a lost connection, then the native number the driver gives under any.
#define IFX_LOST_RULES                                                                      \
  {"08S01", kAny, 0, QO_DB_CONNECTION_LOST}, {"08001", kAny, 0, QO_DB_CONNECTION_LOST},     \
      {"08002", kAny, 0, QO_DB_CONNECTION_LOST}, {"08004", kAny, 0, QO_DB_CONNECTION_LOST}, \
      {"08007", kAny, 0, QO_DB_CONNECTION_LOST}, {"08003", kAny, 0, QO_DB_CONNECTION_LOST}, \
      {nullptr, kOne, kConnectionBroken, QO_DB_CONNECTION_LOST}, {nullptr, kAny, 0, QO_DB_IO_ERROR}

// The states by the names they arrive under: the driver manager hands an ODBC 3
// application each ODBC 2 state renamed ("S0002" as "42S02"; a syntax error's "37000" as
// "42000", read as no privilege first); and the natives passed through for callers to
// test (-268 a unique constraint, -674 a routine that cannot be resolved, ...).
const SqlstateRule kExecute[] = {
    // A routine that cannot be resolved arrives as a syntax error ("42000"); callers test
    // the native number, so it is read before any state.
    {nullptr, kOne, -674, -674},
    {"42S22", kAny, 0, QO_COLUMN_NOEXIST},
    {"42S02", kAny, 0, QO_TABLE_NOEXIST},
    {"42704", kAny, 0, QO_TABLE_NOEXIST},
    {"42000", kAny, 0, QO_NO_PERMISSIONS},
    {"42S21", kAny, 0, QO_ALREADY_REGISTERED},
    {"42S12", kAny, 0, QO_INDEX_NOEXIST},
    {"42S01", kAny, 0, QO_OBJECT_EXISTS},
    {"28000", kAny, 0, QO_INVALID_USER},
    {"42S11", kAny, 0, QO_INDEX_EXISTS},
    {"23000", kAny, 0, QO_OBJECT_EXISTS},
    {"23505", kAny, 0, QO_OBJECT_EXISTS},
    {"23520", kAny, 0, QO_INTEGRITY_VIOLATION},
    {"23503", kAny, 0, QO_INTEGRITY_VIOLATION},
    {nullptr, kOne, kTriggerMissing, QO_SUCCESS},
    {nullptr, kOne, -741, QO_SUCCESS},
    {"01504", kAny, 0, QO_SUCCESS},
    {nullptr, kOne, -8301, QO_OBJECT_EXISTS},
    {nullptr, kOne, -673, -673},
    {nullptr, kOne, -625, -625},
    {nullptr, kOne, -370, -370},
    {nullptr, kOne, -315, -315},
    {nullptr, kOne, -268, -268},
    {nullptr, kOne, -623, QO_CONSTRAINT_MISSING},
    {nullptr, kOne, -523, QO_TABLE_NOEXIST},
    {nullptr, kOne, -206, QO_TABLE_NOEXIST},
    {nullptr, kOne, -394, QO_VIEW_NOEXIST},
    {nullptr, kOne, -289, QO_LOCK_CONFLICT},
    IFX_LOST_RULES,
};

const SqlstateRule kStatement[] = {
    {nullptr, kOne, -674, -674},  // read before any state, as above
    {"42S22", kAny, 0, QO_COLUMN_NOEXIST},
    {"42S02", kAny, 0, QO_TABLE_NOEXIST},
    {"42000", kAny, 0, QO_NO_PERMISSIONS},
    {"42S21", kAny, 0, QO_ALREADY_REGISTERED},
    {"42S12", kAny, 0, QO_INDEX_NOEXIST},
    {"42S01", kAny, 0, QO_OBJECT_EXISTS},
    {"28000", kAny, 0, QO_INVALID_USER},
    {"42S11", kAny, 0, QO_INDEX_EXISTS},
    {nullptr, kOne, kTriggerMissing, QO_SUCCESS},
    {nullptr, kOne, -741, QO_SUCCESS},
    {"01504", kAny, 0, QO_SUCCESS},
    {nullptr, kOne, -710, -710},
    {nullptr, kOne, -673, -673},
    {nullptr, kOne, -625, -625},
    {nullptr, kOne, -370, -370},
    {nullptr, kOne, -315, -315},
    {nullptr, kOne, -623, QO_CONSTRAINT_MISSING},
    {nullptr, kOne, -523, QO_TABLE_NOEXIST},
    {nullptr, kOne, -289, QO_LOCK_CONFLICT},
    IFX_LOST_RULES,
};

const SqlstateRule kDirect[] = {
    {"42000", kAny, 0, QO_NO_PERMISSIONS},
    {"42S02", kAny, 0, QO_TABLE_NOEXIST},
    {nullptr, kOne, kTriggerMissing, QO_TABLE_NOEXIST},
    IFX_LOST_RULES,
};

// Here the syntax error is read before no privilege, and answers for "42000".
const SqlstateRule kRawStatement[] = {
    {"42S22", kAny, 0, QO_COLUMN_NOEXIST},
    {"42000", kAny, 0, QO_SQL_SYNTAX_ERROR},
    {"42S02", kAny, 0, QO_TABLE_NOEXIST},
    {"42S01", kAny, 0, QO_OBJECT_EXISTS},
    {"42S11", kAny, 0, QO_INDEX_EXISTS},
    IFX_LOST_RULES,
};

#undef IFX_LOST_RULES

template <size_t N>
vyr::common::SqlstateMap map_of(const SqlstateRule (&rules)[N]) {
  return {rules, N};
}

}  // namespace

const vyr::common::SqlstateMap& execute_rules() {
  static const vyr::common::SqlstateMap m = map_of(kExecute);
  return m;
}
const vyr::common::SqlstateMap& statement_rules() {
  static const vyr::common::SqlstateMap m = map_of(kStatement);
  return m;
}
const vyr::common::SqlstateMap& direct_rules() {
  static const vyr::common::SqlstateMap m = map_of(kDirect);
  return m;
}
const vyr::common::SqlstateMap& raw_statement_rules() {
  static const vyr::common::SqlstateMap m = map_of(kRawStatement);
  return m;
}

int db_sqlstate_is_connection_lost(const char* sqlstate, int32_t native) {
  if (native == kConnectionBroken) return 1;
  if (!sqlstate) return 0;
  for (const char* s : {"08S01", "08001", "08002", "08004", "08007", "08003"})
    if (std::strcmp(sqlstate, s) == 0) return 1;
  return 0;
}

}  // namespace vyr::informix
