// A layer's Spatial Extender grid index "A<layer id>_IX1": dropped and made again with the
// layer's grid sizes (and its keyword's index storage), the sizes kept as the table's
// spatial-index metadata row.
#include <cstdio>
#include <new>
#include <string>

#include "catalog/db2_dbtune.h"
#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "stream/db2_grid_index.h"
#include "tables/db2_layer_index_metadata.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// A layer with this bit in eflags has its old index dropped and gets neither a new index nor a
// metadata row.
constexpr int32_t kAutoRegistered = 0x20;
constexpr int32_t kBIndexShape = 1;  // the keyword's storage of a layer's spatial index

}  // namespace

// Runs drop, CREATE INDEX, then metadata, and stops at the first failure that counts. The drop
// comes first because the new index takes the same name.
int db_layer_create_grid_index(DB_INSTANCE* inst, const QO_LAYER* layer) {
  // Layer 12 gives A12_IX1. The name carries no owner and is written undelimited in the CREATE.
  const Text index = u"A" + vyr::core::widen(std::to_string(layer->layer_id)) + u"_IX1";
  const int dropped = DB_table_drop_index(inst, nullptr, index.c_str());
  // Tested before the drop's result is looked at, so for such a layer even a failed drop returns
  // 0.
  if (layer->eflags & kAutoRegistered) return 0;
  // A drop that found nothing leaves the way free; any other failure is the answer.
  if (dropped != 0 && dropped != QO_INDEX_NOEXIST && dropped != QO_ROW_NOEXIST && dropped != QO_TABLE_NOEXIST)
    return dropped;
  // With a first size of zero or less no index is made, yet the metadata row below is still
  // stored.
  if (layer->gsize1 > 0) {
    const Text owner = db_delimited_identifier(vyr::core::wstr(layer->owner)),
               table = db_delimited_identifier(vyr::core::wstr(layer->table_name)),
               column = db_delimited_identifier(vyr::core::wstr(layer->spatial_column));
    if (owner.empty() || table.empty() || column.empty()) return QO_INVALID_NAME;
    // All three sizes are written, also when the second or third is zero. The closing blank keeps
    // a storage clause appended later apart from the parenthesis.
    Text sql = u"CREATE INDEX " + index + u" ON " + owner + u"." + table + u" (" + column +
               u") EXTEND USING db2gse.spatial_index (" + db_grid_size_text(layer->gsize1) + u"," + db_grid_size_text(layer->gsize2) + u"," +
               db_grid_size_text(layer->gsize3) + u") ";
    if (layer->layer_config[0]) {
      DB_REGINFO reg{};
      const DB_INSTANCE_HOOKS& h = inst->common.hooks;
      const Text name = vyr::core::wstr(layer->owner) + u"." + vyr::core::wstr(layer->table_name);
      // Without a hook, or when it fails, the record is zeroed again, so the keyword lookup gets
      // object flags of 0 and not a half-filled record.
      if (!h.registration_by_name_hook || h.registration_by_name_hook(h.server_context, name.c_str(), &reg) != 0)
        reg = DB_REGINFO{};
      DB_DBTUNE_KEYWORD* k = nullptr;
      if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg.object_flags, layer->layer_config, &k)) return rc;
      // The lookup can succeed and still hand back no keyword; that is an error of its own, so the
      // index is not built without its configured storage.
      if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
      const Text storage = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kBIndexShape));
      // The storage text joins the statement as it stands, without quoting, so a text this test
      // flags is refused before it is appended.
      if (vyr::common::db_dbtune_clause_ends_ddl(storage)) return QO_INVALID_PARAM_VALUE;
      sql += storage;
    }
    const int rc = db_execute_ddlsql(inst, sql, true, 1);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sqltype_create_index Execute Error (%d) creating index %U\n",
                       rc, index.c_str());
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL stmt <%U>\n", sql.c_str());
      // The new message is built in its own string first, since it starts with the text in the
      // buffer it then overwrites.
      const Text message = vyr::core::wstr(inst->common.xerr.message) + u" (" + index + u")";
      vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message);
      return rc;
    }
  }
  return db_layer_store_spatial_index_metadata(inst, *layer);
}

}  // namespace vyr::db2
