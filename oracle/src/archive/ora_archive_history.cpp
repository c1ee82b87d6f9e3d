// The history table of a multiversioned archiving table: made beside it with its columns
// (the row-id column NOT NULL), then the client's from-date and to-date columns, and the
// table's grants and check constraints. The server registers it afterwards.
#include <new>
#include <string>
#include <vector>

#include "archive/ora_archive.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_table_grants.h"
#include "tables/ora_table_create.h"
#include "tables/ora_table_support.h"
#include "versioning/ora_table_op_helpers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// Oracle's type code of an object column (SDO_GEOMETRY, ST_GEOMETRY, ...).
constexpr int32_t kOraObjectType = 108;
constexpr int32_t kOraDateType = 12;

// The keyword the history table is made with: the registration's keyword for archive
// objects (<keyword>_ARCHIVE when the DBTUNE rows have it), else the keyword itself;
// -87 when neither exists. Empty: none.
int history_keyword(DB_INSTANCE* inst, const DB_REGINFO& r, U* out) {
  out->clear();
  if (!r.config_keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  const U archive = U(r.config_keyword) + u"_ARCHIVE";
  int rc = db_table_load_keyword(inst, archive.c_str(), &k);
  if (rc == 0) {
    *out = archive;
    return 0;
  }
  if (rc != QO_DBTUNE_KEYWORD_NOTFOUND) return rc;
  if ((rc = db_table_load_keyword(inst, r.config_keyword, &k)) != 0) return rc;
  *out = r.config_keyword;
  return 0;
}

// A name the client gave, as the statements write it: each part an identifier, the
// owner the connected user's when none is given.
int history_name(DB_INSTANCE* inst, const VYRWCHAR* name, U* out) {
  OraTableName parts;
  if (int rc = db_parse_table_name(name, db_connected_user(inst), &parts)) return rc;
  *out = parts.owner + u"." + parts.table;
  return db_ddl_name_check(*out);
}

}  // namespace

int db_archive_history_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* history_table,
                              const VYRWCHAR* from_column, const VYRWCHAR* to_column) {
  if (!inst || !reg || !history_table || !from_column || !to_column) return QO_INVALID_POINTER;
  if (reg->object_flags & DB_REG_ARCHIVING) return QO_ALREADY_ARCHIVING;
  // Oracle's connection reaches one database; a registration naming another is not ours.
  if (reg->database_name[0]) return QO_INVALID_DATABASE;
  try {
    U history;
    if (int rc = history_name(inst, history_table, &history)) return rc;
    const U from = from_column, to = to_column;
    for (const U* name : {&from, &to})
      if (int rc = db_ddl_name_check(*name); rc != 0 || name->find(u'.') != U::npos) return rc ? rc : QO_INVALID_NAME;
    const U table = U(reg->owner) + u"." + reg->table_name;
    if (int rc = db_ddl_name_check(table)) return rc;
    U keyword;
    if (int rc = history_keyword(inst, *reg, &keyword)) return rc;

    std::vector<DB_COLUMN_DEF> columns;
    std::vector<DB_VYA_COLUMN> described;
    if (int rc = db_table_copy_columns(inst, table, reg->rowid_column, &columns, &described)) return rc;
    // The object columns' metadata copies (SDO metadata, ST_Geometry registration) are
    // not built: such a table is refused before anything is made.
    for (const DB_VYA_COLUMN& d : described)
      if (d.type == kOraObjectType) return QO_FUNCTION_NOT_SUPPORTED;
    for (const U* name : {&from, &to}) {
      DB_COLUMN_DEF date{};
      vyr::core::wcopy(date.name, DB_COLUMN_NAME_LEN, name->c_str());
      date.type = DB_CT_DATE;
      date.nullable = 0;
      columns.push_back(date);
      DB_VYA_COLUMN d{};
      d.type = kOraDateType;
      described.push_back(d);
    }
    if (int rc = DB_table_create_using_dbmstypes(inst, history.c_str(), int32_t(columns.size()), columns.data(),
                                                 keyword.c_str(), DB_TABLE_KIND_HISTORY, described.data()))
      return rc;
    // Exactly the table's grants: an UPDATE grantee gets no INSERT or DELETE here.
    int rc = db_table_copy_grants(inst, reg->table_name, history, false);
    if (rc == 0) rc = db_table_copy_check_constraints(inst, reg->table_name, history.c_str());
    if (rc != 0) {
      // The new table goes again; the copy's failure stays the error.
      const DB_XERR kept = inst->common.xerr;
      DB_table_drop(inst, history.c_str());
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
