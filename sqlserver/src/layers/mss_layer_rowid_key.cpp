// The row id of a registered table with native shapes as its clustered primary key, so
// that the DBMS's spatial index (which needs a clustered primary key) can be built. The
// table's names are bound where the catalogue is asked, bracketed where DDL names them.
#include <string>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_statement.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "layers/mss_layer_objects.h"
#include "schema/mss_table_ddl.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kRkBIndexRowid = 15, kRkBPartitionRowid = 28, kRkAIndexRowid = 36, kRkAPartitionRowid = 49;
constexpr int32_t kRkMultiversioned = 8;

Text rk_num(int64_t v) { return vyr::core::widen(std::to_string(v)); }

// One name the catalogue gives for the bound object ("" when none).
int rk_catalogue_name(DB_INSTANCE* inst, const char16_t* sql, const Text& first, const Text* second, Text* name) {
  name->clear();
  MssStatement st(inst);
  const vyr::common::SqlParamDef two[] = {{DB_CT_NSTRING, 260}, {DB_CT_NSTRING, 260}};
  int rc = st.prepare(sql, std::span(two, second ? 2 : 1));
  if (rc == 0) rc = st.values().bind_text(1, first);
  if (rc == 0 && second) rc = st.values().bind_text(2, *second);
  if (rc == 0) rc = st.execute();
  if (rc == 0) {
    bool null = false;
    rc = st.values().get_text(1, &null, name);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

Text rk_keyword_clause(const DB_DBTUNE_KEYWORD* k, int32_t id) { return k ? db_keyword_text(k, id) : Text(); }

Text rk_partition_column(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const Text c = rk_keyword_clause(k, id);
  return c.empty() ? Text() : u", " + db_bracket_identifier(c);
}

}  // namespace

int db_layer_add_objectid_column(DB_INSTANCE* inst, DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  vyr::core::wcopy(reg->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  const bool wide = inst->admin_release > 103001 && inst->server_config && inst->server_config->int64types == 1;
  if (!(reg->object_flags & DB_REG_ROWID_COLUMN) && wide) reg->object_flags |= DB_REG_ROWID_INT64;
  int64_t max_rowid = 0;
  if (int rc = DB_registered_table_add_rowid_column(inst, reg, &max_rowid)) return rc;
  reg->object_flags |= DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  return DB_sp_registry_def_update(inst, reg);
}

int db_layer_create_rowid_pk(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_DBTUNE_KEYWORD* k) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  const Text owner = vyr::core::wstr(reg->owner);
  const Text bare = vyr::core::wstr(reg->table_name);
  const Text rowid = vyr::core::wstr(reg->rowid_column);
  if (DB_check_identifier(inst, owner.c_str()) || DB_check_identifier(inst, bare.c_str()) ||
      DB_check_identifier(inst, rowid.c_str()))
    return QO_INVALID_NAME;
  const Text table = db_bracket_identifier(owner) + u"." + db_bracket_identifier(bare);
  Text key, clustered;
  if (int rc = rk_catalogue_name(inst,
                              u"SELECT C.CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS T INNER JOIN "
                              u"INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE C ON T.TABLE_CATALOG = C.TABLE_CATALOG AND "
                              u"T.TABLE_SCHEMA = C.TABLE_SCHEMA AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_NAME = "
                              u"C.CONSTRAINT_NAME WHERE T.TABLE_SCHEMA = ? AND T.TABLE_NAME = ? AND T.CONSTRAINT_TYPE = "
                              u"'PRIMARY KEY'",
                              owner, &bare, &key))
    return rc;
  const Text object = owner + u"." + bare;
  if (int rc = rk_catalogue_name(
          inst, u"SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'",
          object, nullptr, &clustered))
    return rc;
  if (!key.empty()) {
    // A key other than the clustered index would leave no room for the row-id key.
    if (!vyr::core::wequal_nocase(key, clustered)) return QO_INDEX_EXISTS;
  } else {
    const Text rowid_index = db_make_rowid_index_name(reg->registration_id, nullptr);
    const bool dropped_first = !clustered.empty() && vyr::core::wequal_nocase(clustered, rowid_index);
    if (dropped_first) {
      const int rc = DB_table_drop_index(inst, object.c_str(), rowid_index.c_str());
      if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
    }
    const Text sql = u"ALTER TABLE " + table + u" ADD CONSTRAINT " + db_bracket_identifier(u"R" + rk_num(reg->registration_id) + u"_pk") +
                     u" PRIMARY KEY CLUSTERED (" + db_bracket_identifier(rowid) + rk_partition_column(k, kRkBPartitionRowid) +
                     u") " + rk_keyword_clause(k, kRkBIndexRowid);
    if (int rc = db_execute_immediate(inst, sql, true, 2)) {
      if (dropped_first) {
        const DB_XERR kept = inst->common.xerr;
        db_layer_create_rowid_index(inst, reg);
        inst->common.xerr = kept;
      }
      return rc;
    }
    if (!dropped_first) {
      const int rc = DB_table_drop_index(inst, object.c_str(), rowid_index.c_str());
      if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
    }
    if (int rc = db_trans_commit_or_restart(inst)) return rc;
  }
  if (!(reg->object_flags & kRkMultiversioned)) return 0;
  const Text adds = db_make_adds_table_name(inst, reg->registration_id, nullptr, reg->owner);
  const Text adds_bare = u"a" + rk_num(reg->registration_id);
  Text adds_clustered;
  if (int rc = rk_catalogue_name(
          inst, u"SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'",
          owner + u"." + adds_bare, nullptr, &adds_clustered))
    return rc;
  const Text adds_key = adds_bare + u"_rowid_ix1";
  if (vyr::core::wequal_nocase(adds_clustered, adds_key)) return 0;
  if (!adds_clustered.empty()) return QO_INDEX_EXISTS;
  const Text adds_sql = db_bracket_identifier(owner) + u"." + db_bracket_identifier(adds_bare);
  // The adds table's own key of that name, when it is not clustered, makes way.
  const int dropped = db_execute_immediate(
      inst, u"ALTER TABLE " + adds_sql + u" DROP CONSTRAINT " + db_bracket_identifier(adds_key), false, 2);
  if (dropped != 0 && dropped != QO_INDEX_NOEXIST) return dropped;
  return db_execute_immediate(inst,
                              u"ALTER TABLE " + adds_sql + u" ADD CONSTRAINT " + db_bracket_identifier(adds_key) +
                                  u" PRIMARY KEY CLUSTERED (" + db_bracket_identifier(rowid) + u", [VYR_STATE_ID]" +
                                  rk_partition_column(k, kRkAPartitionRowid) + u") " + rk_keyword_clause(k, kRkAIndexRowid),
                              true, 1);
}

}  // namespace vyr::sqlserver
