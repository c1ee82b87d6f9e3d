#include "versioning/ora_nvv_view.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_sdo_metadata.h"
#include "catalog/ora_table_grants.h"
#include "shared_state/ora_sm_store.h"
#include "tables/ora_table_describe.h"
#include "versioning/ora_nvv_texts.h"
#include "vyr/backend/registry.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

}  // namespace

int db_archive_create_nv_view(DB_INSTANCE* inst, const DB_REGINFO& r, const U& view_name) {
  NvvViewNames n;
  if (int rc = db_nvv_view_names(r, view_name, &n)) return rc;
  std::vector<DB_COLUMN_DEF> described;
  if (int rc = db_table_describe_columns(inst, n.qualified.c_str(), &r, &described)) return rc;
  std::vector<U> columns;
  for (const DB_COLUMN_DEF& d : described) columns.push_back(vyr::core::wstr(d.name));
  DB_REGINFO view = r;
  vyr::core::wcopy(view.imv_view_name, DB_REGINFO_TABLE_LEN, n.view.c_str());
  U text;
  if (int rc = db_nvv_view_generate_sql(inst, view, columns, &text)) return rc;
  const U on = n.view + u" for table " + n.table;
  if (int rc = S_execute_ddlsql(inst, text, u"Unable to create NV archive view " + on)) return rc;
  static const struct {
    int kind;
    const char16_t* what;
  } triggers[] = {{kNvvInsert, u"insert"}, {kNvvUpdate, u"update"}, {kNvvDelete, u"delete"}};
  for (const auto& t : triggers) {
    if (int rc = db_nvv_trigger_generate_sql(inst, view, columns, t.kind, &text)) return rc;
    if (int rc = S_execute_ddlsql(inst, text, u"Unable to create NVV " + U(t.what) + u" trigger for view " + on))
      return rc;
  }
  view.object_flags |= DB_REG_ARCHIVING;
  if (int rc = DB_sp_registry_def_update(inst, &view)) return rc;
  int64_t now = 0;
  if (int rc = db_shared_state_store().dbms_current_time(inst, &now)) return rc;
  if (int rc = db_shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now)) return rc;
  // A layer kept as SDO_GEOMETRY: the view is a layer of its own to Oracle Spatial.
  QO_LAYER* layer = nullptr;
  if (int rc = db_registration_layer(inst, &r, &layer)) return rc;
  if (layer && (layer->eflags & kStorageSdoGeometry))
    if (int rc = db_sqltype_copy_layer_metadata(inst, layer, n.view.c_str(), kSdoImvMarker, inst->dbms_release))
      return rc;
  // Exactly the table's grants: an UPDATE grantee is given no INSERT or DELETE.
  return db_table_copy_grants(inst, r.table_name, n.owner + u"." + n.view, false);
}


}  // namespace vyr::ora
