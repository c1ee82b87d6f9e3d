#include "tables/ora_index_copies.h"

#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_stgeom_index.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_create.h"
#include "vyr/backend/tables.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

bool listed(const VYRWCHAR* const* list, int32_t count, const Text& name) {
  for (int32_t i = 0; i < count; ++i)
    if (list[i] && vyr::core::wequal_nocase(list[i], name)) return true;
  return false;
}

struct Group {
  Text name, columns, parameters;
  bool unique = false, spatial = false;
};

// An Oracle Spatial index made anew on the copy, with the source's parameters (its
// quotes doubled inside the literal).
int create_sdo_index_copy(DB_INSTANCE* inst, const VYRWCHAR* target, const Text& index, const Group& g) {
  Text sql = u"CREATE INDEX " + index + u" ON " + Text(target) + u" (" + g.columns + u") INDEXTYPE IS MDSYS.SPATIAL_INDEX";
  if (!g.parameters.empty()) {
    Text quoted;
    for (char16_t ch : g.parameters) quoted += ch == u'\'' ? Text(u"''") : Text(1, ch);
    sql += u" PARAMETERS('" + quoted + u"')";
  }
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (ora == 0) return 0;
  if (ora == 955 || ora == 1408) return QO_INDEX_EXISTS;
  if (ora == 942) return QO_TABLE_NOEXIST;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_table_duplicate_indexes() Execute Error (%d)\nSQL \"%U\"\n", ora,
                   sql.c_str());
  return QO_DB_IO_ERROR;
}

// The layer's shape index on the source: its domain index for shapes kept in the
// business table, else the feature index A<layer>_IX1.
int shape_index_name(DB_INSTANCE* inst, const QO_LAYER& layer, Text* out) {
  *out = u"A" + vyr::core::widen(std::to_string(layer.layer_id)) + u"_IX1";
  const int32_t kind = db_storage_kind_of(layer.eflags);
  if (kind != kStorageSdoGeometry && kind != kStorageStGeometry) return 0;
  Name domain;
  const int32_t rc = db_get_domain_index_name(inst, layer.owner, layer.table_name, layer.spatial_column, &domain);
  if (rc == 0) *out = domain;
  return rc == 1403 ? 0 : rc;
}

}  // namespace

int S_create_adds_tab_shape_index(DB_INSTANCE* inst, const VYRWCHAR* table, const Text& index, const Text& columns,
                                  const VYRWCHAR* keyword) {
  Text sql = u"CREATE INDEX " + index + u" on " + Text(table) + u" (" + columns + u") ";
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = db_table_load_keyword(inst, keyword, &k)) return rc;
  if (k) {
    const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, kA_INDEX_SHAPE);
    if (v) sql += v;
  }
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_execute_default(&vya, 1);
  db_vya_free(&vya);
  if (rc == 0) return 0;
  const int32_t ora = inst->common.xerr.dbms_code;
  if (ora == 942) return QO_TABLE_NOEXIST;
  if (ora == 904) return QO_COLUMN_NOEXIST;
  if (ora == 955 || ora == 1408) return QO_INDEX_EXISTS;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_adds_tab_shape_index() Execute Error (%d)\nSQL \"%U\"\n",
                   ora, sql.c_str());
  db_instance_xerr_append_name(inst, table);
  return QO_DB_IO_ERROR;
}

int db_table_duplicate_indexes(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* source,
                               const VYRWCHAR* target, const OraIndexCopyRules& rules, const VYRWCHAR* keyword,
                               int32_t kind) {
  if (!inst || !registration || !source || !target) return QO_INVALID_POINTER;
  for (const VYRWCHAR* n : {source, target})
    if (int rc = db_ddl_name_check(n)) return rc;
  // The layer's shape index is copied by its own text; a failure to find it leaves no
  // half-made target behind.
  QO_LAYER* layer = nullptr;
  Text shape_index;
  if (registration->object_flags & DB_REG_LAYER) {
    QO_LAYER* found = nullptr;
    const Text table = Text(registration->owner) + u"." + registration->table_name;
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, table.c_str(), nullptr, registration->owner, &found);
    if (rc == 0 && !found) rc = QO_DB_IO_ERROR;
    if (rc == 0) rc = shape_index_name(inst, *found, &shape_index);
    if (rc != 0) {
      const DB_XERR kept = inst->common.xerr;
      DB_table_drop(inst, target);
      inst->common.xerr = kept;
      return rc < 0 ? rc : QO_DB_IO_ERROR;
    }
    layer = found;
  }
  OraCursor c;
  // The source's name is bound; XML indexes belong to their own column's set-up.
  int rc = c.prepare(inst, nullptr,
                     u"SELECT uic.index_name,uic.column_name,ui.uniqueness,ui.ityp_owner,ui.ityp_name, ui.parameters "
                     u"FROM user_ind_columns uic, user_indexes ui WHERE uic.index_name = ui.index_name AND "
                     u"uic.table_name = ui.table_name AND uic.table_name = :table_name AND (ui.ityp_name is NULL OR "
                     u"ui.ityp_name <> 'XMLINDEX') ORDER by uic.index_name,uic.column_position");
  // The catalogue keeps a table's name without its owner: a qualified source is looked
  // up by its last part, or none of its indexes would be found.
  const Text whole = source;
  const size_t dot = db_last_dot_outside_quotes(whole);
  const Text bare = db_strip_identifier_quotes(dot == Text::npos ? whole : whole.substr(dot + 1));
  if (rc == 0) rc = c.setWString(1, 0, bare.c_str());
  if (rc == 0) rc = c.execute();
  Group g;
  // Makes the copy of the group just ended.
  auto copy = [&]() -> int {
    if (g.columns.empty() || listed(rules.skip, rules.skip_count, g.name)) return 0;
    if (g.spatial && kind == kIndexCopyHistory) return 0;
    const Text copy_name =
        kind == kIndexCopyAdds ? db_make_adds_index_name(g.name) : db_make_history_index_name(g.name, registration->registration_id);
    int made = 0;
    if (g.spatial) {
      // A domain index is built anew by its storage's own builder.
      const int32_t storage = layer ? db_storage_kind_of(layer->eflags) : 0;
      if (storage == kStorageSdoGeometry) {
        made = create_sdo_index_copy(inst, target, copy_name, g);
      } else if (storage == kStorageStGeometry) {
        DB_DBTUNE_KEYWORD* k = nullptr;
        made = db_table_load_keyword(inst, keyword, &k);
        if (made == 0) made = db_stgeom_create_index_by_schema(inst, target, copy_name, k, layer);
      } else {
        return QO_UNSUPPORTED_STORAGE;
      }
    } else {
      made = layer && vyr::core::wequal_nocase(g.name, shape_index)
                 ? S_create_adds_tab_shape_index(inst, target, copy_name, g.columns, keyword)
                 : DB_table_create_index(inst, target, copy_name.c_str(), g.columns.c_str(), 0, keyword, kind);
    }
    if (made == QO_INDEX_EXISTS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Unable to duplicate index %U for table %U onto table %U because index %U already exists.\n",
                       g.name.c_str(), source, target, copy_name.c_str());
      return 0;
    }
    return made;
  };
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR index[161] = {}, column[129] = {}, uniqueness[21] = {}, owner[65] = {}, type[65] = {}, params[2001] = {};
    int ind = 0, type_ind = 0, params_ind = 0;
    c.getWString(1, &ind, index, 161);
    c.getWString(2, &ind, column, 129);
    c.getWString(3, &ind, uniqueness, 21);
    c.getWString(4, &ind, owner, 65);
    c.getWString(5, &type_ind, type, 65);
    c.getWString(6, &params_ind, params, 2001);
    if (Text(index) != g.name) {
      if (int r = copy()) return r;
      g = Group{};
      g.name = index;
      g.unique = Text(uniqueness) == u"UNIQUE";
      if (params_ind != vyr::common::kCursorNull) g.parameters = params;
    }
    if (type_ind != vyr::common::kCursorNull &&
        ((vyr::core::wequal_nocase(owner, u"MDSYS") && vyr::core::wequal_nocase(type, u"SPATIAL_INDEX")) ||
         vyr::core::wequal_nocase(type, u"ST_SPATIAL_INDEX")))
      g.spatial = true;
    // A unique index the rules do not admit stops the whole copy.
    if (!g.spatial && g.unique && !rules.allow_unique && !listed(rules.skip, rules.skip_count, g.name) &&
        !listed(rules.allowed, rules.allowed_count, g.name))
      return QO_UNIQUE_INDEX_NOT_COPIED;
    if (!g.columns.empty()) g.columns += u",";
    g.columns += column;
  }
  if (rc != QO_NO_MORE_ROWS) return QO_DB_IO_ERROR;
  return copy();
}

}  // namespace vyr::ora
