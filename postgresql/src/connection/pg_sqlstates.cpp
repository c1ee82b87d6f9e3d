// The SQLSTATEs PostgreSQL answers in states of its own, or otherwise than the common
// table; read before it.
#include <iterator>

#include "connection/pg_error.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

const vyr::common::SqlstateRule kPgRules[] = {
    {"42703", true, 0, QO_COLUMN_NOEXIST},     {"42P02", true, 0, QO_COLUMN_NOEXIST},
    {"42P01", true, 0, QO_TABLE_NOEXIST},      {"42883", true, 0, QO_FUNCTION_MISSING},
    {"42704", true, 0, QO_TYPE_MISSING},       {"42501", true, 0, QO_NO_PERMISSIONS},
    {"42701", true, 0, QO_COLUMN_EXISTS},      {"42P07", true, 0, QO_OBJECT_EXISTS},
    {"08001", true, 0, QO_INVALID_USER},       {"42710", true, 0, QO_DBMS_OBJECT_EXISTS},
    {"42601", true, 0, QO_SQL_SYNTAX_ERROR},
};

}  // namespace

const vyr::common::SqlstateMap& pg_sqlstate_rules() {
  static const vyr::common::SqlstateMap map{kPgRules, std::size(kPgRules)};
  return map;
}

}  // namespace vyr::pg
