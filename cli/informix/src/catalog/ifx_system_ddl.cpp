#include "catalog/ifx_system_ddl.h"

#include "catalog/ifx_data_types.h"
#include "catalog/ifx_names.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_statement.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::informix {

std::u16string systab(const DB_INSTANCE* inst, std::u16string_view table) {
  return db_make_system_table_name(inst, table);
}

// Every slot a creator appends, checked before its first statement: a clause that
// fails the check refuses the whole create.
int check_slots(const DB_SYSTAB_STORAGE_CONFIG* st, std::initializer_list<int32_t> slots) {
  for (int32_t slot : slots) {
    bool ok = true;
    db_systab_storage_text(st, slot, &ok);
    if (!ok) return QO_INVALID_PARAM_VALUE;
  }
  return 0;
}

std::u16string slot_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot) {
  bool ok = true;
  return db_systab_storage_text(st, slot, &ok);
}

// The placeholders of a column list: {INT}, {BIG}, {VAR}, {DBL} the driver's names of
// the ODBC types, {<table>} the engine's table in the database form.
int fill_text(DB_INSTANCE* inst, std::u16string_view text, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    if (text[i] != u'{') {
      out->push_back(text[i++]);
      continue;
    }
    const size_t end = text.find(u'}', i);
    const std::u16string_view key = text.substr(i + 1, end - i - 1);
    i = end + 1;
    int16_t type = 0;
    if (key == u"INT") type = SQL_INTEGER;
    else if (key == u"BIG") type = SQL_BIGINT;
    else if (key == u"VAR") type = SQL_VARCHAR;
    else if (key == u"DBL") type = SQL_DOUBLE;
    if (!type) {
      *out += systab(inst, key);
      continue;
    }
    std::u16string name;
    if (int rc = db_get_data_type(inst, type, &name)) return rc;
    *out += name;
  }
  return 0;
}

int grant_select(DB_INSTANCE* inst, std::u16string_view table) {
  return db_execute_ddlsql(inst, u"GRANT SELECT ON " + systab(inst, table) + u" TO PUBLIC", kRecord, kCommit);
}

// CREATE TABLE <name> (<columns>) <slot>, then the grant of SELECT to PUBLIC.
int create_table(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string_view name,
                 std::u16string_view columns, int32_t slot, int32_t kind) {
  if (int rc = check_slots(st, {slot})) return rc;
  std::u16string body;
  if (int rc = fill_text(inst, columns, &body)) return rc;
  return db_execute_ddlsql(inst, u"CREATE TABLE " + std::u16string(name) + u" (" + body + u") " +
                                     slot_text(st, slot),
                           kRecord, kind);
}

int create_and_grant(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string_view table,
                     std::u16string_view columns, int32_t kind, bool existing_ok) {
  int rc = create_table(inst, st, systab(inst, table), columns, DB_SYSTAB_B_STORAGE, kind);
  if (rc == QO_OBJECT_EXISTS && existing_ok) rc = 0;
  if (rc) return rc;
  return grant_select(inst, table);
}

int create_printing(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st, std::u16string_view table,
                    std::u16string_view columns, const char* create_failed, const char* grant_failed) {
  int rc = create_table(inst, st, systab(inst, table), columns, DB_SYSTAB_B_STORAGE, kCommitDdl);
  if (rc) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, create_failed, rc);
    return rc;
  }
  if ((rc = grant_select(inst, table)) != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, grant_failed, rc);
  return rc;
}

}  // namespace vyr::informix
