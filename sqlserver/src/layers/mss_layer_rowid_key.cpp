// The row id of a registered table with native shapes as its clustered primary key, so
// that the DBMS's spatial index (which needs a clustered primary key) can be built. The
// table's names are bound where the catalogue is asked, bracketed where DDL names them.
// With it, the XML-index preparation: a registered table readied for SQL Server's own
// XML indexes, which need a clustered primary key: the row id made that key (a spatial
// column's clustered index making way for it), then a primary XML index per XML column
// with the secondary ones the keyword asks for; a history table instead takes the XML
// indexes of its archived table under history names.
#include <string>
#include <vector>

#include "catalog/mss_dbtune.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "layers/mss_layer_objects.h"
#include "schema/mss_index_copies.h"
#include "schema/mss_table_ddl.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kRkMultiversioned = 8;

// One name the catalogue gives for the bound object ("" when none).
int rk_catalogue_name(DB_INSTANCE* inst, const char16_t* sql, const Text& first, const Text* second, Text* name) {
  name->clear();
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam two[] = {{DB_CT_NSTRING, 260}, {DB_CT_NSTRING, 260}};
  int rc = db_cursor_prepare(st, inst, sql, std::span(two, second ? 2 : 1));
  if (rc == 0) rc = db_cursor_set_text(st, 1, first);
  if (rc == 0 && second) rc = db_cursor_set_text(st, 2, *second);
  if (rc == 0) rc = st.execute();
  if (rc == 0) {
    bool null = false;
    rc = db_cursor_text(st, 1, &null, name);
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
    const Text sql = u"ALTER TABLE " + table + u" ADD CONSTRAINT " +
                     db_bracket_identifier(u"R" + vyr::common::db_decimal(reg->registration_id) + u"_pk") +
                     u" PRIMARY KEY CLUSTERED (" + db_bracket_identifier(rowid) +
                     rk_partition_column(k, kB_PARTITION_ROWID) + u") " + rk_keyword_clause(k, kB_INDEX_ROWID);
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
  const Text adds_bare = u"a" + vyr::common::db_decimal(reg->registration_id);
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
                                  rk_partition_column(k, kA_PARTITION_ROWID) + u") " + rk_keyword_clause(k, kA_INDEX_ROWID),
                              true, 1);
}

}  // namespace vyr::sqlserver

namespace vyr::sqlserver {
namespace {

using Text = std::u16string;

constexpr const char* kXpKeyFailed =
    "DB_add_objectid_pkcluster_xmlindex, Error (%d), unable to create clustered primary key.\n";
// The secondary XML index texts keep their run of blanks before USING.
constexpr const char16_t* kXpUsing = u"                                 USING XML INDEX ";

int xp_logged(DB_INSTANCE* inst, int rc, const char* message) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, rc);
  return rc;
}

// The keyword's parameters; an empty keyword reads the DEFAULTS ones, so that the XML
// index parameters keep their documented defaults.
int xp_keyword(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* keyword, DB_DBTUNE_KEYWORD** out) {
  const bool given = keyword && keyword[0];
  const Text name = given ? vyr::core::wstr(keyword) : Text(u"DEFAULTS");
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg->object_flags, name.c_str(), out)) return rc;
  if (!*out || (given && !(*out)->own_rows && !vyr::core::wequal_nocase(name, u"DEFAULTS"))) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_add_objectid_pkcluster_xmlindex() Invalid Layer Configuration keyword '%U'.\n", name.c_str());
    return QO_DBTUNE_KEYWORD_NOTFOUND;
  }
  return 0;
}

// The row id as the table's clustered primary key. A clustered index there already
// (-296) stays, unless it is the layer's spatial-column index, which is dropped for the
// key and made again, non-clustered, with the layer's other attribute indexes.
int xp_clustered_key(DB_INSTANCE* inst, DB_REGINFO* reg, const DB_DBTUNE_KEYWORD* k) {
  if (!reg->rowid_column[0])
    if (int rc = db_layer_add_objectid_column(inst, reg)) return rc;
  int rc = db_layer_create_rowid_pk(inst, reg, k);
  if (rc == 0) return 0;
  if (rc != QO_UNSUPPORTED) return xp_logged(inst, rc, kXpKeyFailed);
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN + 2] = {};
  Text clustered;
  QO_LAYER* layer = nullptr;
  if ((rc = DB_table_make_name(reg->database_name, reg->owner, reg->table_name, full)) != 0 ||
      (rc = db_get_clustered_index_name(inst, full, &clustered)) != 0 ||
      (rc = DB_layer_get_info_by_table_name(inst, nullptr, full, nullptr, reg->owner, &layer)) != 0)
    return xp_logged(inst, rc, kXpKeyFailed);
  if (!layer) return xp_logged(inst, QO_LAYER_NOEXIST, kXpKeyFailed);
  const Text spatial = u"a" + vyr::core::widen(std::to_string(layer->layer_id)) + u"_ix1";
  if (!vyr::core::wequal_nocase(clustered, spatial)) return 0;
  rc = DB_table_drop_index(inst, full, spatial.c_str());
  if (rc != 0 && rc != QO_INDEX_NOEXIST) return xp_logged(inst, rc, kXpKeyFailed);
  const int key = db_layer_create_rowid_pk(inst, reg, k);
  if ((rc = DB_layer_enable_attr_indices(inst, layer)) != 0)
    return xp_logged(inst, rc,
                     "DB_add_objectid_pkcluster_xmlindex, Error (%d), unable to recreate index on spatial column.\n");
  return key != 0 ? xp_logged(inst, key, kXpKeyFailed) : 0;
}

struct XpTable {
  Text sql;   // [database].[owner].[table]
  Text bare;  // the table's own name, part of the XML index names
};

// The table the XML indexes go on: the one given, else the registration's.
int xp_target(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* table, XpTable* out) {
  VYRWCHAR d[DB_REGINFO_NAME_LEN] = {}, o[DB_REGINFO_NAME_LEN] = {}, t[DB_REGINFO_TABLE_LEN] = {};
  if (table && table[0]) {
    if (int rc = DB_table_parse_name(inst, table, d, o, t)) return rc;
    // A part as the parse gives it, without its brackets: a bracketed part keeps its case.
    for (VYRWCHAR* part : {d, o, t}) {
      const Text bare = db_bare_part(part);
      vyr::core::wcopy(part, bare.size() + 1, bare);
    }
    if (!o[0]) vyr::core::wcopy(o, DB_REGINFO_NAME_LEN, reg->owner);
  } else {
    vyr::core::wcopy(d, DB_REGINFO_NAME_LEN, reg->database_name);
    vyr::core::wcopy(o, DB_REGINFO_NAME_LEN, reg->owner);
    vyr::core::wcopy(t, DB_REGINFO_TABLE_LEN, reg->table_name);
  }
  for (const VYRWCHAR* part : {o, t})
    if (!part[0] || DB_check_identifier(inst, part) != 0) return QO_INVALID_NAME;
  if (d[0] && DB_check_identifier(inst, d) != 0) return QO_INVALID_NAME;
  out->sql = db_layer_sql_name(vyr::core::wstr(d), vyr::core::wstr(o), vyr::core::wstr(t));
  out->bare = vyr::core::wstr(t);
  return 0;
}

// "<prefix>_<table>_<column>" as a checked, bracketed index name.
int xp_index_name(DB_INSTANCE* inst, const char16_t* prefix, const XpTable& t, const Text& column, Text* out) {
  const Text name = prefix + (u"_" + t.bare) + u"_" + column;
  if (DB_check_identifier(inst, name.c_str()) != 0) return QO_INVALID_NAME;
  *out = db_bracket_identifier(name);
  return 0;
}

int xp_column_indexes(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, const XpTable& t, const VYRWCHAR* name) {
  if (!name || !name[0] || DB_check_identifier(inst, name) != 0) return QO_INVALID_NAME;
  const Text column = vyr::core::wstr(name);
  const Text on = u" on " + t.sql + u"(" + db_bracket_identifier(column) + u")";
  Text primary;
  if (int rc = xp_index_name(inst, u"xmlprim", t, column, &primary)) return rc;
  if (int rc = db_execute_immediate(inst, u"CREATE PRIMARY XML INDEX " + primary + on, true, 1)) return rc;
  struct Secondary {
    int32_t param;
    const char16_t* prefix;
    const char16_t* kind;
  };
  for (const Secondary& s : {Secondary{kXML_COLUMN_PATH_IDX, u"xmlpath", u" FOR PATH"},
                             Secondary{kXML_COLUMN_PROPERTY_IDX, u"xmlprop", u" FOR PROPERTY"},
                             Secondary{kXML_COLUMN_VALUE_IDX, u"xmlval", u" FOR VALUE"}}) {
    if (vyr::common::db_dbtune_param_get_int(k, s.param) == 0) continue;
    Text index;
    if (int rc = xp_index_name(inst, s.prefix, t, column, &index)) return rc;
    if (int rc = db_execute_immediate(inst, u"CREATE XML INDEX " + index + on + kXpUsing + primary + s.kind, true, 1))
      return rc;
  }
  return 0;
}

}  // namespace
}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_add_objectid_pkcluster_xmlindex(DB_INSTANCE* inst, DB_REGINFO* reg, const VYRWCHAR* keyword, int32_t count,
                                       const VYRWCHAR* const* xml_columns, const VYRWCHAR* table) {
  if (!inst || !reg || count < 0 || (count > 0 && !xml_columns)) return QO_INVALID_POINTER;
  try {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = xp_keyword(inst, reg, keyword, &k)) return rc;
    const bool history = (reg->object_flags & DB_REG_HISTORY) != 0;
    if (!history && vyr::common::db_dbtune_param_get_int(k, kXML_COLUMN_PRIMARY_IDX) == 0) return 0;
    if (reg->registration_id)
      if (int rc = xp_clustered_key(inst, reg, k)) return rc;
    if (inst->azure) return 0;
    if (history && table && table[0]) {
      XpTable own;
      if (int rc = xp_target(inst, reg, nullptr, &own)) return rc;
      std::vector<DB_NATIVE_XMLINDEX_INFO> list;
      if (int rc = db_table_get_xml_indexes(inst, table, &list)) return rc;
      return db_table_create_xml_indexes(inst, own.sql, list, DB_TABLE_KIND_HISTORY);
    }
    XpTable target;
    if (count > 0)
      if (int rc = xp_target(inst, reg, table, &target)) return rc;
    for (int32_t i = 0; i < count; ++i)
      if (int rc = xp_column_indexes(inst, k, target, xml_columns[i])) return rc;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
