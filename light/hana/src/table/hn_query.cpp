/*
 * Runs one catalogue query as a chain of calls whose first error sticks: later steps are skipped
 * and hand that error on, so a caller may check once, at the fetch. Markers and result columns
 * carry no number, so bind and define must be called in the order of the SQL text.
 */
#include "table/hn_table.h"

#include "catalog/hn_names.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::hana {

HnQuery::HnQuery(DB_INSTANCE* inst, const std::u16string& sql) : inst_(inst) {
  vyr_xerr_clear(&inst->common.xerr);
  db_cli_init(inst, &s_);
  rc_ = db_cli_prepare_stmt(&s_, sql.c_str());
}

HnQuery& HnQuery::bind(const VYRWCHAR* text, SQLULEN size) {
  if (rc_ == 0) rc_ = db_cli_bind_by_pos(&s_, SQL_C_WCHAR, SQL_VARCHAR, size, const_cast<VYRWCHAR*>(text), 0, nullptr);
  return *this;
}

HnQuery& HnQuery::define(SQLSMALLINT c_type, void* buffer, SQLLEN length, SQLLEN* indicator) {
  if (rc_ == 0) rc_ = db_cli_define_by_pos(&s_, c_type, buffer, length, indicator);
  return *this;
}

int HnQuery::execute() {
  if (rc_ == 0) rc_ = db_cli_execute_stmt(&s_, 1);
  return rc_;
}

int HnQuery::fetch() {
  if (rc_ != 0) return rc_;
  int rc = db_cli_fetch(&s_);
  // The end of the rows is returned but not stored, so after a complete read the query's own code
  // is still 0.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) rc_ = rc;
  return rc;
}

int HnQuery::fail() {
  if (rc_ != 0) db_cli_set_instance_xerr(inst_, &s_);
  return rc_;
}

int db_qualified_table(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* owner, VYRWCHAR* table,
                       std::u16string* qualified) {
  if (int rc = light_check_sql_name(name)) return rc;
  db_parse_table_name(inst, name, inst->current_user, nullptr, owner, table);
  *qualified = vyr::core::wstr(owner) + u"." + vyr::core::wstr(table);
  return 0;
}

}  // namespace vyr::hana
