// Workers of the table requests. A registered table is changed under the connection's
// exclusive table lock and its cached column list is read again afterwards; an
// unregistered one takes the plain back-end call.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <vyr/common/layer_cache.h>
#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/sm_locks.h>

#include <vyr/layer_record.h>
#include <vyr/shape/errors.h>

#include "layer/svr_layers.h"
#include "locks/svr_locks.h"
#include "raster/svr_raster.h"
#include "registry/svr_registry.h"
#include "table/svr_table.h"
#include "xml/svr_xml.h"

namespace {

constexpr int32_t kColumnNameMax = 31;  // longer names are not the engine's columns
constexpr int32_t kKeywordMax = 31;
constexpr int32_t kIdListFlag = 0x200;  // schema changes need a declared id list

// The result of a back-end call; a failure leaves the instance's extended error.
int32_t backend(SVR_HANDLE* h, int32_t rc) {
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// The registration of a table: QO_TABLE_NOREGISTERED when there is none or the database
// holds no engine tables.
int32_t table_registration_of(SVR_HANDLE* h, const VYRWCHAR* table, DB_REGINFO* r) {
  std::memset(r, 0, sizeof *r);
  if (!h->registry_present || !h->reg_cache) return QO_TABLE_NOREGISTERED;
  int32_t rc = registration_get_by_name(h->reg_cache, table, r);
  return rc == QO_TABLE_NOEXIST ? QO_TABLE_NOREGISTERED : rc;
}

// The exclusive table lock of a registered table for one change, released by the
// destructor on every path.
class TableLock {
 public:
  TableLock(SVR_HANDLE* h, const DB_REGINFO& r) : h_(h), id_(r.registration_id) {
    if (id_list_required(h, &r, kIdListFlag)) {
      rc_ = QO_EDIT_NEEDS_ID_LIST;
      return;
    }
    rc_ = registration_lock_table_exclusive(h, &r, &previous_, &taken_);
  }
  ~TableLock() { registration_table_lock_restore(h_, id_, previous_, &taken_); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  int32_t rc() const { return rc_; }

 private:
  SVR_HANDLE* h_;
  int32_t id_;
  int32_t previous_ = -1;
  bool taken_ = false;
  int32_t rc_ = 0;
};

// The keyword of an index on an unregistered table: the given one cut at 31 characters,
// "DEFAULTS" when none is given, none without the engine's tables.
void index_keyword(SVR_HANDLE* h, const VYRWCHAR* given, VYRWCHAR out[kKeywordMax + 1]) {
  out[0] = 0;
  if (!h->registry_present) return;
  if (given && given[0])
    svr_wcopy(out, given, kKeywordMax + 1);
  else
    svr_wcopy(out, u"DEFAULTS", kKeywordMax + 1);
}

// The names of a comma-separated list, blanks around each removed.
template <class Fn>
int32_t for_each_name(const VYRWCHAR* list, bool last_first, Fn fn) {
  std::u16string all = list ? list : u"";
  std::u16string names[256];
  int32_t n = 0;
  size_t pos = 0;
  while (pos <= all.size() && n < 256) {
    size_t end = all.find(u',', pos);
    if (end == std::u16string::npos) end = all.size();
    std::u16string one = all.substr(pos, end - pos);
    size_t a = one.find_first_not_of(u' '), b = one.find_last_not_of(u' ');
    names[n++] = a == std::u16string::npos ? std::u16string() : one.substr(a, b - a + 1);
    pos = end + 1;
  }
  for (int32_t i = 0; i < n; ++i)
    if (int32_t rc = fn(names[last_first ? n - 1 - i : i])) return rc;
  return 0;
}

// A column that is a layer's spatial column of the table gets the refusal code.
int32_t spatial_column_check(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* columns, int32_t refusal,
                             const char* message) {
  if (!h->registry_present) return 0;
  return for_each_name(columns, true, [&](const std::u16string& name) -> int32_t {
    size_t dot = name.rfind(u'.');
    std::u16string last = dot == std::u16string::npos ? name : name.substr(dot + 1);
    // Too long for a column of the engine's: not one of its spatial columns. Only this
    // name is passed over; the others are still checked.
    if (last.empty() || static_cast<int32_t>(last.size()) > kColumnNameMax) return 0;
    QO_LAYER* layer = nullptr;
    if (DB_layer_get_info_by_table_name(h->instance, nullptr, table, last.c_str(), h->user_name, &layer) != 0 ||
        !layer)
      return 0;
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, message, table, columns);
    return refusal;
  });
}

// The type of a column of the table (0 when it has none of that name).
int32_t column_type_of(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t* type) {
  *type = 0;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t rc = svr_table_describe(h, table, &count, &defs);
  for (int16_t i = 0; rc == 0 && i < count; ++i)
    if (registration_names_equal(h, defs[i].name, column)) {
      *type = defs[i].type;
      break;
    }
  std::free(defs);
  return rc;
}

// The cached columns of a registration read again after a column change; an archived,
// multiversioned table's history table changed with it, and its columns too.
void registration_columns_reload(SVR_HANDLE* h, const DB_REGINFO& r) {
  if (!h->reg_cache) return;
  registered_columns_refresh(h->reg_cache, &r);
  DB_REGINFO history{};
  if ((r.object_flags & DB_REG_ARCHIVING) && (r.object_flags & DB_REG_MULTIVERSION) &&
      archive_history_registration_get(h, &r, &history) == 0)
    registered_columns_refresh(h->reg_cache, &history);
}

// A column of the DBMS's own XML type on a registered table: a keyword that keeps XML
// documents in side tables leaves such a column to the XML column requests (-53).
int32_t native_xml_check(SVR_HANDLE* h, const DB_REGINFO& r) {
  int32_t storage = 0;
  if (int32_t rc = DB_xml_get_default_storage_type(h->instance, r.config_keyword, &storage)) return backend(h, rc);
  return (storage & DB_XML_DOC_TABLE) ? QO_INVALID_COLUMN_TYPE : 0;
}

// The multiversioned view of a registration built again after a column change. A
// back-end may write the registry's view name on the drop and again on the make, and the
// connection may read the registration in between: the touch after it makes the
// connection read it again (a back-end's own stamp does not reach the connection's cache
// before its next stamp check).
int32_t imv_view_rebuild(SVR_HANDLE* h, DB_REGINFO* r) {
  if (!r->imv_view_name[0]) return 0;
  int32_t rc = DB_registered_table_delete_imv_view(h->instance, r);
  if (rc == 0) rc = DB_registered_table_create_imv_view(h->instance, r);
  rc = backend(h, rc);
  const int32_t touched = registration_touch(h->reg_cache, r->registration_id);
  return rc != 0 ? rc : touched;
}

int32_t drop_table_or_view(SVR_HANDLE* h, const VYRWCHAR* table) {
  int32_t rc = DB_table_drop(h->instance, table);
  if (rc == QO_TABLE_NOEXIST) {
    int32_t v = DB_view_drop(h->instance, table);
    if (v != QO_VIEW_NOEXIST) rc = v;
  }
  return rc;
}

}  // namespace

// ---- checks ----

int32_t table_owner_check(SVR_HANDLE* h, const VYRWCHAR* table) {
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
  int32_t rc = DB_table_parse_name(h->instance, table, database, owner, name);
  if (rc != 0) return rc;
  if (!owner[0]) return 0;
  VYRWCHAR user[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, user);
  const VYRWCHAR* bare = owner[0] == u'"' ? owner + 1 : owner;
  size_t n = 0;
  while (bare[n] && bare[n] != u'"') ++n;
  if (n == static_cast<size_t>(MUB_wstrlen(user)) && MUB_wstrncasecmp(bare, user, static_cast<int32_t>(n)) == 0)
    return 0;
  return owner_or_admin_check(h, owner);
}

int32_t column_list_check(SVR_HANDLE* h, const VYRWCHAR* columns) {
  return for_each_name(columns, false, [&](const std::u16string& name) -> int32_t {
    return DB_check_identifier(h->instance, name.c_str());
  });
}

int32_t index_column_check(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* columns) {
  return spatial_column_check(h, table, columns, QO_INDEX_COLUMN_REFUSED,
                              "Error: Index creation not allowed on shape column %U.%U.\n");
}

int32_t column_rename_check(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* columns) {
  return spatial_column_check(h, table, columns, QO_COLUMN_RENAME_FAILED,
                              "Error: Rename not allowed on shape column %U.%U.\n");
}

// ---- whole tables ----

namespace {

// A new registered table with XML columns: the back-end readies it for the DBMS's own
// XML indexes (a back-end without them answers 0), and the registration it may have
// rewritten (a row-id column added) goes to the shared state.
int32_t xml_columns_prepare(SVR_HANDLE* h, const VYRWCHAR* full, int16_t count, const DB_COLUMN_DEF* columns,
                            const VYRWCHAR* keyword) {
  std::vector<const VYRWCHAR*> names;
  try {
    for (int16_t i = 0; i < count; ++i)
      if (columns[i].type == DB_CT_XML) names.push_back(columns[i].name);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  if (names.empty()) return 0;
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(h->reg_cache, full, &r);
  if (rc == 0)
    rc = DB_add_objectid_pkcluster_xmlindex(h->instance, &r, keyword, int32_t(names.size()), names.data(), nullptr);
  if (rc == 0) rc = SM_shared_registration_set(h->sm_handle, r.registration_id, &r);
  return rc;
}

}  // namespace

int32_t svr_table_create(SVR_HANDLE* h, const VYRWCHAR* table, int16_t count, const DB_COLUMN_DEF* columns,
                         const VYRWCHAR* keyword) {
  // The registration is read back through the shared state's own connection, which
  // cannot see a table the user's open transaction has not committed: refused plainly
  // instead of failing half way as a missing table.
  if (h->user_trans_open && h->registry_present && h->reg_cache) return QO_TRANS_IN_PROGRESS;
  int32_t rc = DB_table_create(h->instance, table, count, columns, keyword, DB_TABLE_KIND_BUSINESS);
  if (rc == QO_CORE_OUT_OF_MEMORY) return QO_OUT_OF_MEMORY;
  if (rc != 0) return backend(h, rc);
  if (!h->registry_present || !h->reg_cache) return 0;
  // The registration names its owner: an unqualified table is the user's.
  VYRWCHAR d[DB_REGINFO_NAME_LEN] = {}, o[DB_REGINFO_NAME_LEN] = {}, t[DB_REGINFO_TABLE_LEN] = {};
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  rc = DB_table_parse_name(h->instance, table, d, o, t);
  if (rc == 0 && !o[0]) DB_instance_get_current_user(h->instance, o);
  if (rc == 0) rc = DB_table_make_name(d, o, t, full);
  if (rc == 0) rc = table_registration_create(h->reg_cache, full, nullptr);
  if (rc == 0) {
    // The registration keeps the storage keyword the table was made with.
    DB_REGINFO r;
    rc = registration_get_by_name(h->reg_cache, full, &r);
    if (rc == 0 && keyword && keyword[0]) {
      svr_wcopy(r.config_keyword, keyword, DB_REGINFO_NAME_LEN);
      rc = registry_def_update(h, &r);
    }
    if (rc != 0) table_registration_delete(h->reg_cache, full);
  }
  if (rc == 0) {
    rc = registered_column_metadata_create(h->reg_cache, full, columns, count);
    if (rc == 0) rc = xml_columns_prepare(h, full, count, columns, keyword);
    if (rc != 0) {
      last_xerr_from_instance(h);
      table_registration_delete(h->reg_cache, full);
    }
  } else {
    last_xerr_from_instance(h);
  }
  if (rc != 0) DB_table_drop(h->instance, table);
  return rc;
}

namespace {

// An emptied table's autoincrement count starts again; a table without such a column
// (a back-end may answer -571 for it) has none to restart, and its rows are gone all the
// same.
int32_t autoincrement_restart(SVR_HANDLE* h, const VYRWCHAR* table) {
  const int32_t rc = DB_table_reset_autoincrement(h->instance, table);
  return rc == QO_NO_AUTOINCREMENT ? 0 : rc;
}

// A back-end may empty a table inside the open unit of work (a DELETE, or a TRUNCATE the
// DBMS undoes on rollback): outside a user transaction the request commits it, or the
// rows come back when the connection ends.
int32_t emptied_commit(SVR_HANDLE* h, int32_t rc) {
  if (rc != 0 || h->user_trans_open) return rc;
  return DB_trans_updt_commit(h->instance);
}

int32_t table_delete_core(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mode, bool take_lock) {
  if (!h->registry_present || !h->reg_cache) {
    if (mode) return backend(h, drop_table_or_view(h, table));
    int32_t rc = DB_table_truncate(h->instance, table);
    if (rc == 0) rc = autoincrement_restart(h, table);
    return backend(h, emptied_commit(h, rc));
  }
  QO_LAYER* found = nullptr;
  int32_t rc = DB_layer_get_info_by_table_name(h->instance, nullptr, table, nullptr, h->user_name, &found);
  if (rc != 0 && rc != QO_LAYER_NOEXIST && rc != QO_NO_PERMISSIONS) return backend(h, rc);
  // The cache's record may be refreshed by the calls below: the layer is kept as a copy.
  const bool has_layer = rc == 0 && found;
  QO_LAYER layer;
  std::memset(&layer, 0, sizeof layer);
  if (has_layer) {
    layer = *found;
    if ((rc = stream_layer_in_use(h, layer.layer_id)) != 0) {
      h->last_xerr.code = rc;
      return rc;
    }
  }
  DB_REGINFO r;
  rc = table_registration_of(h, table, &r);
  bool registered = rc == 0;
  if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
  if (registered && id_list_required(h, &r, kIdListFlag)) return QO_EDIT_NEEDS_ID_LIST;
  if (registered) {
    if (int32_t c = owner_or_admin_check(h, r.owner)) {
      if (MUB_wstrcasecmp(r.owner, h->user_name) != 0) return c;
    }
  }
  // The layer stays locked while its table goes, and is unlocked before its own removal
  // takes the lock again.
  LayerUpdateLock layer_lock(h);
  if (has_layer && registered && take_lock) {
    rc = layer_lock.take(layer.layer_id);
    if (rc == QO_LOCK_CONFLICT) rc = QO_LAYER_LOCKED;
    if (rc != 0) {
      h->last_xerr.code = rc;
      return rc;
    }
  }
  int32_t previous = -1;
  bool taken = false;
  if (registered && mode && take_lock) {
    rc = registration_lock_table_exclusive(h, &r, &previous, &taken);
    if (rc != 0) return rc;
  }
  if (mode) {
    VYRWCHAR base[DB_REGINFO_TABLE_LEN] = {};
    rc = DB_is_mv_view(h->instance, table, base);
    if (rc != 0) {
      registration_table_lock_restore(h, r.registration_id, previous, &taken);
      return backend(h, rc);
    }
    if (base[0]) {
      // A multiversioned view goes through its table's registration.
      registration_table_lock_restore(h, r.registration_id, previous, &taken);
      layer_lock.release();
      return svr_table_delete_imv_view(h, base);
    }
    // The XML columns' side tables and catalogue rows go first: they refer to the table.
    if (registered && (r.object_flags & (DB_REG_XML | DB_REG_NATIVE_XML)) &&
        (rc = xml_columns_drop(h, 1, &r, table)) != 0) {
      registration_table_lock_restore(h, r.registration_id, previous, &taken);
      return rc;
    }
    rc = drop_table_or_view(h, table);
    if ((rc == 0 || rc == QO_TABLE_NOEXIST) && has_layer && (layer.eflags & QO_STORAGE_GEOMETRY_TYPE)) {
      if (int32_t m = DB_layer_delete_sqltype_metadata(h->instance, &layer)) {
        registration_table_lock_restore(h, r.registration_id, previous, &taken);
        return backend(h, m);
      }
    }
    if ((rc == 0 || rc == QO_TABLE_NOEXIST) && registered) {
      int32_t u = table_registration_delete(h->reg_cache, table);
      if (rc == 0) rc = u;
    }
  } else {
    if (registered && (r.object_flags & DB_REG_VIEW)) return QO_EDITS_REFUSED;
    rc = DB_table_truncate(h->instance, table);
    if (rc == 0 && !registered) rc = autoincrement_restart(h, table);
    if (rc == 0 && registered) rc = registration_tables_truncate(h->reg_cache, table);
    if (rc == 0 && registered && (r.object_flags & DB_REG_XML)) rc = xml_columns_drop(h, 0, &r, table);
    rc = emptied_commit(h, rc);
  }
  registration_table_lock_restore(h, r.registration_id, previous, &taken);
  if (rc != 0 && rc != QO_TABLE_NOEXIST && rc != QO_VIEW_NOEXIST) return backend(h, rc);
  if (has_layer) {
    // The layer follows its table: its storage and definition after a drop, its
    // features after a truncate.
    layer_lock.release();
    int32_t l = layer_remove_for_table(h, &layer, rc == QO_TABLE_NOEXIST ? 1 : mode);
    if (rc == 0) rc = l;
  }
  if (rc == 0 && !mode && registered) rc = registration_reset_ids(h->reg_cache, table);
  return backend(h, rc);
}

}  // namespace

int32_t svr_table_delete(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mode) {
  return table_delete_core(h, table, mode ? 1 : 0, true);
}

int32_t svr_table_delete2(SVR_HANDLE* h, const VYRWCHAR* table) { return table_delete_core(h, table, 1, false); }

int32_t svr_table_columns_describe(SVR_HANDLE* h, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns) {
  *count = 0;
  *columns = nullptr;
  DB_REGINFO r;
  int32_t rc = table_registration_of(h, table, &r);
  bool registered = rc == 0;
  if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
  rc = DB_table_describe(h->instance, table, registered ? &r : nullptr, count, columns);
  if (rc != 0) return backend(h, rc);
  if (registered) describe_column_sizes_resolve(h->reg_cache, table, *count, *columns);
  return 0;
}

int32_t svr_table_describe(SVR_HANDLE* h, const VYRWCHAR* table, int16_t* count, DB_COLUMN_DEF** columns) {
  int32_t rc = svr_table_columns_describe(h, table, count, columns);
  if (rc != 0) return rc;
  if (h->client_release < 89000)
    for (int16_t i = 0; i < *count; ++i) {
      if ((*columns)[i].type == DB_CT_INT64) (*columns)[i].type = DB_CT_DOUBLE;
      else if ((*columns)[i].type == DB_CT_UUID) (*columns)[i].type = DB_CT_STRING;
    }
  return 0;
}

int32_t svr_table_list(SVR_HANDLE* h, int32_t mask, int32_t* count, VYRWCHAR*** names) {
  *count = 0;
  *names = nullptr;
  int32_t rc = DB_table_list(h->instance, mask, h->user_name, count, names);
  if (rc != 0) return backend(h, rc);
  if (!h->registry_present || !h->reg_cache || *count == 0) return 0;
  // Registrations flagged 0x800 are hidden, and from older clients those flagged 0x4000.
  DB_REGINFO* hidden = nullptr;
  int32_t hidden_count = 0;
  DB_REGINFO* older = nullptr;
  int32_t older_count = 0;
  rc = registration_get_masked_list(h->reg_cache, 0x800, 1, false, &hidden, &hidden_count);
  if (rc == 0 && h->client_release < REG_RELEASE_64BIT_REGISTRATIONS)
    rc = registration_get_masked_list(h->reg_cache, 0x4000, 1, false, &older, &older_count);
  if (rc != 0) {
    registration_list_free(hidden_count, hidden);
    for (int32_t i = 0; i < *count; ++i) std::free((*names)[i]);
    std::free(*names);
    *names = nullptr;
    *count = 0;
    return backend(h, rc);
  }
  std::vector<const DB_REGINFO*> all;
  for (int32_t k = 0; k < hidden_count; ++k) all.push_back(&hidden[k]);
  for (int32_t k = 0; k < older_count; ++k) all.push_back(&older[k]);
  std::string used(all.size(), '\0');
  int32_t kept = 0;
  for (int32_t i = 0; i < *count; ++i) {
    VYRWCHAR d[DB_REGINFO_NAME_LEN] = {}, o[DB_REGINFO_NAME_LEN] = {}, t[DB_REGINFO_TABLE_LEN] = {};
    bool drop = false;
    if (DB_table_parse_name(h->instance, (*names)[i], d, o, t) == 0)
      for (size_t k = 0; k < all.size() && !drop; ++k)
        if (!used[k] && MUB_wstrcmp(all[k]->database_name, d) == 0 && MUB_wstrcmp(all[k]->owner, o) == 0 &&
            MUB_wstrcmp(all[k]->table_name, t) == 0)
          drop = true, used[k] = 1;
    if (drop)
      std::free((*names)[i]);
    else
      (*names)[kept++] = (*names)[i];
  }
  registration_list_free(hidden_count, hidden);
  registration_list_free(older_count, older);
  *count = kept;
  if (kept == 0) {
    std::free(*names);
    *names = nullptr;
  }
  return 0;
}

int32_t svr_table_get_permissions(SVR_HANDLE* h, const VYRWCHAR* table, int32_t* mask) {
  *mask = 0;
  return backend(h, DB_table_get_permissions(h->instance, h->user_name, table, mask));
}

int32_t svr_table_get_user_permissions(SVR_HANDLE* h, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  *mask = 0;
  // Another user's privileges are the administrator's or the table owner's to read.
  VYRWCHAR current[DB_REGINFO_NAME_LEN + 32] = {};
  DB_instance_get_current_user(h->instance, current);
  if (!owner_names_equal(h, current, user) && !current_user_is_admin(h)) {
    VYRWCHAR owner[DB_REGINFO_NAME_LEN + 1] = {};
    int32_t rc = DB_table_get_owner(h->instance, table, owner);
    if (rc != 0 || !owner[0] || !owner_names_equal(h, current, owner)) return QO_NO_PERMISSIONS;
  }
  return backend(h, DB_table_get_user_permissions(h->instance, user, table, mask));
}

namespace {

// A layer's table name in its catalogue and, for binary storage of a plain registered
// table, its cascade trigger made again under that name.
int32_t layer_table_rename(SVR_HANDLE* h, const DB_REGINFO& r, const QO_LAYER& layer, const VYRWCHAR* table) {
  int32_t rc = layer_def_change_table_name(h, layer.layer_id, table);
  if (rc != 0) return rc;
  if (!(r.object_flags & (DB_REG_MULTIVERSION | DB_REG_VIEW)) && (layer.eflags & LAYER_STORAGE_BINARY) &&
      !(layer.eflags & (QO_STORAGE_STGEOM_TYPE | QO_STORAGE_GEOMETRY_TYPE))) {
    QO_LAYER renamed = layer;
    svr_wcopy(renamed.table_name, table, QO_LAYER_TABLE_LEN);
    rc = DB_layer_drop_user_trigger(h->instance, layer.layer_id);
    if (rc == 0) rc = DB_layer_create_user_trigger(h->instance, &renamed);
    if (rc != 0) last_xerr_from_instance(h);
  }
  SM_layer_touch(h->sm_handle, layer.layer_id);
  return rc;
}

// A raster column's table name in its catalogue, and its delete trigger made again on the
// table under that name, committed together outside a user transaction (a failure there
// rolls both back). *renamed tells whether the catalogue row moved and stays moved.
int32_t raster_table_rename(SVR_HANDLE* h, const QO_RASTERCOLUMN& column, const VYRWCHAR* table, bool* renamed) {
  *renamed = false;
  int32_t rc = rastercolumn_def_rename(h, column.rastercolumn_id, table);
  if (rc == 0) {
    *renamed = true;
    QO_RASTERCOLUMN moved = column;
    moved.coordref = nullptr;
    svr_wcopy(moved.table_name, table, QO_RASTERCOLUMN_TABLE_LEN);
    rc = DB_rastercolumn_drop_user_trigger(h->instance, column.rastercolumn_id);
    if (rc == 0) rc = DB_rastercolumn_create_user_trigger(h->instance, &moved);
    if (rc == 0 && !h->user_trans_open) rc = DB_trans_updt_commit(h->instance);
    if (rc != 0) last_xerr_from_instance(h);
  }
  if (rc != 0 && !h->user_trans_open) {
    DB_trans_updt_rollback(h->instance);
    *renamed = false;
  }
  return rc;
}

// A multiversioned view under a new name; under its old one again when that fails.
int32_t imv_view_rename(SVR_HANDLE* h, const VYRWCHAR* old_name, const VYRWCHAR* base, const VYRWCHAR* new_table) {
  // The new name stays in the old one's schema.
  VYRWCHAR d[DB_REGINFO_NAME_LEN] = {}, o[DB_REGINFO_NAME_LEN] = {}, old_view[DB_REGINFO_TABLE_LEN] = {};
  int32_t rc = DB_table_parse_name(h->instance, old_name, d, o, old_view);
  if (rc != 0) return rc;
  if ((rc = svr_table_delete_imv_view(h, base)) != 0) return rc;
  rc = svr_table_create_imv_view(h, base, new_table);
  if (rc != 0) svr_table_create_imv_view(h, base, old_view);
  return rc;
}

// The edit view of a table archived in place, made again under the table's new name:
// the old view goes, the new one (with its trigger function naming the table as it is
// now) is written into the registration.
int32_t archive_view_rename(SVR_HANDLE* h, const DB_REGINFO& r, const VYRWCHAR* new_table) {
  DB_REGINFO old_view = r;
  int32_t rc = old_view.imv_view_name[0] ? DB_registered_table_delete_imv_view(h->instance, &old_view) : 0;
  if (rc != 0 && rc != QO_VIEW_NOEXIST) return backend(h, rc);
  DB_REGINFO now = r;
  svr_wcopy(now.table_name, new_table, DB_REGINFO_TABLE_LEN);
  now.imv_view_name[0] = 0;
  rc = backend(h, DB_registered_table_create_imv_view(h->instance, &now));
  registration_touch(h->reg_cache, r.registration_id);
  return rc;
}

}  // namespace

int32_t svr_table_rename(SVR_HANDLE* h, const VYRWCHAR* old_name, const VYRWCHAR* new_name) {
  VYRWCHAR d[DB_REGINFO_NAME_LEN] = {}, o[DB_REGINFO_NAME_LEN] = {}, new_table[DB_REGINFO_TABLE_LEN] = {};
  int32_t rc = DB_table_parse_name(h->instance, new_name, d, o, new_table);
  if (rc != 0) return rc;
  DB_REGINFO r;
  rc = table_registration_of(h, old_name, &r);
  if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
  if (rc == QO_TABLE_NOREGISTERED) {
    if (h->registry_present) {
      VYRWCHAR base[DB_REGINFO_TABLE_LEN] = {};
      if (DB_is_mv_view(h->instance, old_name, base) == 0 && base[0])
        return imv_view_rename(h, old_name, base, new_table);
    }
    return backend(h, DB_table_rename(h->instance, old_name, new_table));
  }
  QO_RASTERCOLUMN raster;
  std::memset(&raster, 0, sizeof raster);
  const bool has_raster = (r.object_flags & DB_REG_RASTER) != 0;
  if (has_raster) {
    rc = DB_rastercolumn_get_info_by_name(h->instance, nullptr, old_name, nullptr, h->user_name, &raster);
    if (rc != 0) return backend(h, rc);
    raster.coordref = nullptr;
    // A raster kept in the DBMS's own raster objects is out of this server's reach.
    if (((raster.rastercolumn_mask >> 16) & 3) == 2) return QO_UNSUPPORTED;
  }
  // A table archived in place is edited through a view named after it, whose trigger
  // names the table: both are made again under the new name.
  const bool archived_in_place = (r.object_flags & DB_REG_ARCHIVING) && !(r.object_flags & DB_REG_MULTIVERSION);
  const bool archive_named = (r.object_flags & (DB_REG_ARCHIVING | DB_REG_HISTORY)) != 0;
  QO_LAYER layer;
  std::memset(&layer, 0, sizeof layer);
  const bool has_layer = (r.object_flags & DB_REG_LAYER) != 0;
  if (has_layer) {
    QO_LAYER* found = nullptr;
    rc = DB_layer_get_info_by_table_name(h->instance, nullptr, old_name, nullptr, h->user_name, &found);
    if (rc == 0 && !found) rc = QO_LAYER_NOEXIST;
    if (rc != 0) return backend(h, rc);
    layer = *found;
  }
  TableLock lock(h, r);
  if (lock.rc() != 0) return lock.rc();
  rc = DB_table_rename(h->instance, old_name, new_table);
  if (rc != 0) return backend(h, rc);
  VYRWCHAR od[DB_REGINFO_NAME_LEN] = {}, oo[DB_REGINFO_NAME_LEN] = {}, old_table[DB_REGINFO_TABLE_LEN] = {};
  DB_table_parse_name(h->instance, old_name, od, oo, old_table);
  VYRWCHAR renamed[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  DB_table_make_name(r.database_name, r.owner, new_table, renamed);
  rc = registry_def_change_table_name(h, r.registration_id, new_table);
  if (rc != 0) {
    // The table takes its old name back, so table and registration stay one.
    DB_table_rename(h->instance, renamed, old_table);
    return rc;
  }
  bool layer_moved = false, raster_moved = false;
  if (has_layer) {
    rc = layer_table_rename(h, r, layer, new_table);
    layer_moved = true;
  }
  if (rc == 0 && has_raster) rc = raster_table_rename(h, raster, new_table, &raster_moved);
  if (rc != 0) {
    // Everything goes back to the old name; the layer's and the raster column's catalogue
    // rows too, when they moved, with their triggers made again on the old name.
    DB_XERR kept = h->last_xerr;
    DB_table_rename(h->instance, renamed, old_table);
    registry_def_change_table_name(h, r.registration_id, old_table);
    if (layer_moved) layer_table_rename(h, r, layer, old_table);
    bool moved_back = false;
    if (raster_moved) raster_table_rename(h, raster, old_table, &moved_back);
    h->last_xerr = kept;
    return rc;
  }
  if (archived_in_place && (rc = archive_view_rename(h, r, new_table)) != 0) {
    // The table, its registration, its layer and its view go back to the old names.
    DB_XERR kept = h->last_xerr;
    DB_table_rename(h->instance, renamed, old_table);
    registry_def_change_table_name(h, r.registration_id, old_table);
    if (has_layer) layer_table_rename(h, r, layer, old_table);
    bool moved_back = false;
    if (raster_moved) raster_table_rename(h, raster, old_table, &moved_back);
    DB_REGINFO back = r;
    back.imv_view_name[0] = 0;
    if (int undo = DB_registered_table_create_imv_view(h->instance, &back))
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Unable to re-create the archive view of %U (%d).\n", old_name, undo);
    registration_touch(h->reg_cache, r.registration_id);
    h->last_xerr = kept;
    return rc;
  }
  // Other connections read the archives' table names again.
  if (archive_named && (rc = SM_archive_touch(h->sm_handle)) != 0) return rc;
  if (archived_in_place) return 0;
  svr_wcopy(r.table_name, new_table, DB_REGINFO_TABLE_LEN);
  return imv_view_rebuild(h, &r);
}

// ---- indexes ----

int32_t svr_table_create_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* columns, int32_t unique,
                               int32_t option, const VYRWCHAR* index, const VYRWCHAR* keyword) {
  (void)option;  // the back-end takes the unique flag only
  int32_t rc = index_column_check(h, table, columns);
  if (rc != 0) return rc;
  DB_REGINFO r;
  rc = table_registration_of(h, table, &r);
  if (rc == QO_TABLE_NOREGISTERED) {
    VYRWCHAR kw[kKeywordMax + 1];
    index_keyword(h, keyword, kw);
    return backend(h, DB_table_create_index(h->instance, table, index, columns, unique, kw, 0));
  }
  if (rc != 0) return backend(h, rc);
  if (r.object_flags & DB_REG_VIEW) return QO_EDITS_REFUSED;
  TableLock lock(h, r);
  if (lock.rc() != 0) return lock.rc();
  if ((r.object_flags & DB_REG_ARCHIVING) && !(r.object_flags & DB_REG_MULTIVERSION) &&
      MUB_wstrncasecmp(index, u"UUID_", 5) == 0) {
    int32_t type = 0;
    if (column_type_of(h, table, columns, &type) == 0 && type == DB_CT_UUID) unique = 1;
  }
  return backend(h, DB_table_create_index(h->instance, table, index, columns, unique, keyword, 0));
}

int32_t svr_table_drop_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* index) {
  VYRWCHAR found[DB_INDEX_NAME_LEN] = {};
  bool blank = true;
  for (const VYRWCHAR* p = table; p && *p; ++p) blank = blank && *p == u' ';
  if (blank) {
    int32_t rc = DB_table_get_name_from_index_name(h->instance, index, found);
    if (rc != 0) return backend(h, rc);
    table = found;
  }
  DB_REGINFO r;
  int32_t rc = table_registration_of(h, table, &r);
  if (rc == QO_TABLE_NOREGISTERED) return backend(h, DB_table_drop_index(h->instance, table, index));
  if (rc != 0) return backend(h, rc);
  TableLock lock(h, r);
  if (lock.rc() != 0) return lock.rc();
  return backend(h, DB_table_drop_index(h->instance, table, index));
}

int32_t svr_table_create_indexes(SVR_HANDLE* h, const VYRWCHAR* table, int16_t count, const DB_INDEX_DESC* indexes,
                                 const VYRWCHAR* keyword) {
  for (int16_t i = 0; i < count; ++i) {
    std::u16string list;
    for (int16_t k = 0; k < indexes[i].column_count; ++k) {
      if (k) list += u',';
      list += indexes[i].column_names[k];
    }
    if (int32_t rc = index_column_check(h, table, list.c_str())) return rc;
  }
  DB_REGINFO r;
  int32_t rc = table_registration_of(h, table, &r);
  if (rc == QO_TABLE_NOREGISTERED) {
    VYRWCHAR kw[kKeywordMax + 1];
    index_keyword(h, keyword, kw);
    return backend(h, DB_table_create_indexes(h->instance, table, count, indexes, kw, 0));
  }
  if (rc != 0) return backend(h, rc);
  if (r.object_flags & DB_REG_VIEW) return QO_EDITS_REFUSED;
  TableLock lock(h, r);
  if (lock.rc() != 0) return lock.rc();
  return backend(h, DB_registered_table_create_indexes(h->instance, &r, count, indexes, keyword));
}

int32_t svr_table_describe_indexes(SVR_HANDLE* h, const VYRWCHAR* table, int32_t* count, DB_INDEX_DESC** indexes) {
  *count = 0;
  *indexes = nullptr;
  int32_t rc = DB_table_describe_indexes(h->instance, table, count, indexes);
  if (rc == QO_DB_IO_ERROR) last_xerr_from_instance(h);
  return rc;
}

// ---- columns ----

int32_t svr_table_add_column(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_DEF* column) {
  DB_REGINFO r;
  int32_t rc = table_registration_of(h, table, &r);
  if (rc == QO_TABLE_NOREGISTERED) return backend(h, DB_table_add_column(h->instance, table, column, nullptr));
  if (rc != 0) return backend(h, rc);
  if (r.object_flags & DB_REG_VIEW) return QO_EDITS_REFUSED;
  if (column->type == DB_CT_XML && (rc = native_xml_check(h, r)) != 0) return rc;
  TableLock lock(h, r);
  if (lock.rc() != 0) return lock.rc();
  rc = DB_registered_table_add_column(h->instance, &r, column);
  if (rc != 0) return backend(h, rc);
  registration_columns_reload(h, r);
  if (column->type == DB_CT_XML && !(r.object_flags & DB_REG_NATIVE_XML)) {
    // The registration says that the table has a column of the DBMS's XML type.
    r.object_flags |= DB_REG_NATIVE_XML;
    if ((rc = registry_def_update(h, &r)) != 0) return rc;
    registration_touch(h->reg_cache, r.registration_id);
  }
  if (column->type != DB_CT_RASTER) rc = imv_view_rebuild(h, &r);
  return rc;
}

namespace {

// A raster column goes with the raster column's own delete, which drops it from the
// table (and the adds table) with its side tables, its catalogue row and the
// registration's raster mark, on the history table too, as one transaction: the
// client's open one holds the steps, else the call's own commits them together and a
// failure rolls every step back, the cached registration read again as the DBMS keeps it.
int32_t raster_column_drop(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, const DB_REGINFO& before) {
  const bool own = !h->user_trans_open;
  int32_t rc = 0;
  if (own) {
    if ((rc = DB_trans_user_start(h->instance)) != 0) return backend(h, rc);
    h->user_trans_open = 1;
  }
  DB_REGINFO r = before;
  rc = rastercolumn_delete_for_table(h, table, column, 1);
  // The delete took the raster mark off the registration.
  if (rc == 0 && (rc = table_registration_of(h, table, &r)) != 0) rc = backend(h, rc);
  if (own) {
    h->user_trans_open = 0;
    if (rc == 0 && (rc = DB_trans_user_commit(h->instance)) != 0) last_xerr_from_instance(h);
    if (rc != 0) {
      const DB_XERR kept = h->last_xerr;
      DB_trans_user_rollback(h->instance);
      h->last_xerr = kept;
      SM_shared_registration_set(h->sm_handle, before.registration_id, &before);
      registration_touch(h->reg_cache, before.registration_id);
      SM_rastercolumn_touch(h->sm_handle, 0);
    }
  }
  if (rc != 0) return rc;
  registration_columns_reload(h, r);
  return imv_view_rebuild(h, &r);
}

}  // namespace

int32_t svr_table_drop_column(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column) {
  DB_REGINFO r;
  int32_t rc = table_registration_of(h, table, &r);
  if (rc == QO_TABLE_NOREGISTERED) return backend(h, DB_table_drop_column(h->instance, table, column));
  if (rc != 0) return backend(h, rc);
  if (r.object_flags & DB_REG_VIEW) return QO_EDITS_REFUSED;
  TableLock lock(h, r);
  if (lock.rc() != 0) return lock.rc();
  int32_t type = 0;
  if ((rc = column_type_of(h, table, column, &type)) != 0) return rc;
  // A back-end may describe a raster column by the type it keeps the raster's id in: the
  // raster-column catalogue knows it.
  if (type != DB_CT_RASTER && (r.object_flags & DB_REG_RASTER)) {
    QO_RASTERCOLUMN raster{};
    if (DB_rastercolumn_get_info_by_name(h->instance, nullptr, table, column, h->user_name, &raster) == 0 &&
        registration_names_equal(h, raster.column_name, column))
      type = DB_CT_RASTER;
  }
  if (type == DB_CT_RASTER) return raster_column_drop(h, table, column, r);
  // An XML column of the XML catalogue goes with the XML column's delete, which drops it
  // from the table (and the adds table) with its side tables and catalogue rows. The
  // catalogue decides, not the registration's native-XML flag: that flag marks a table
  // whose native columns have catalogue rows too. A column of the DBMS's XML type that
  // the catalogue does not know is dropped like any other column: a back-end that
  // describes such a column from the DBMS's own catalogue gives it no column id.
  if (type == DB_CT_XML) {
    DB_XMLCOLUMN_INFO known{};
    if (DB_xmlcolumn_get_info(h->instance, &r, column, &known, nullptr) == 0 && known.column_id > 0)
      return xmlcolumn_delete(h, table, column);
  }
  if (type == DB_CT_SHAPE) {
    // The layer goes first; one already gone does not stop the drop.
    rc = layer_delete(h, table, column, 1);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    // Its removal took the layer flag off the registration.
    if ((rc = table_registration_of(h, table, &r)) != 0) return backend(h, rc);
  }
  // The adds table of a multiversioned table loses the column too.
  rc = DB_registered_table_drop_column(h->instance, &r, column);
  if (rc != 0) return backend(h, rc);
  registration_columns_reload(h, r);
  return imv_view_rebuild(h, &r);
}

int32_t svr_registered_column_alter(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_REGINFO* column) {
  if (h->read_only) return h->read_only_code;
  DB_REGINFO r;
  int32_t rc = table_registration_of(h, table, &r);
  if (rc != 0) return rc;
  if (r.object_flags & DB_REG_VIEW) return QO_EDITS_REFUSED;
  if (column->vyr_type == DB_CT_XML && (rc = native_xml_check(h, r)) != 0) return rc;
  TableLock lock(h, r);
  if (lock.rc() != 0) return lock.rc();
  // The registration cache lets the owner or the administrator alone change the column,
  // on an archived multiversioned table's history table too.
  return registered_column_metadata_alter(h->reg_cache, table, column);
}

// An XML column's storage is its registered definition: the table worker changes it
// (the XML requests' storage request is served here, above the XML columns).
int32_t xmlcolumn_set_storage(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_REGINFO* column) {
  return svr_registered_column_alter(h, table, column);
}

int32_t svr_table_rename_column(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column,
                                const VYRWCHAR* new_column) {
  int32_t rc = column_rename_check(h, table, column);
  if (rc != 0) return rc;
  DB_REGINFO r;
  rc = table_registration_of(h, table, &r);
  if (rc == QO_TABLE_NOREGISTERED) {
    DB_TABLE_METADATA m;
    std::memset(&m, 0, sizeof m);
    rc = svr_table_get_dbms_metadata(h, table, 0x10, &m);
    if (rc == 0 && m.is_view) rc = QO_EDITS_REFUSED;
    for (int32_t i = 0; rc == 0 && i < m.column_count; ++i)
      if (m.columns[i].column_type == DB_CT_SHAPE && MUB_wstrcasecmp(m.columns[i].name, column) == 0)
        rc = QO_COLUMN_RENAME_FAILED;
    table_metadata_free(&m);
    if (rc != 0) return rc;
    return backend(h, DB_table_rename_column(h->instance, table, column, new_column));
  }
  if (rc != 0) return backend(h, rc);
  if (r.object_flags & DB_REG_VIEW) return QO_EDITS_REFUSED;
  if (r.rowid_column[0] && registration_names_equal(h, r.rowid_column, column)) return QO_COLUMN_RENAME_FAILED;
  int32_t type = 0;
  if ((rc = column_type_of(h, table, column, &type)) != 0) return rc;
  if (type == DB_CT_SHAPE) return QO_COLUMN_RENAME_FAILED;
  {
    TableLock lock(h, r);
    if (lock.rc() != 0) return lock.rc();
    rc = DB_registered_table_rename_column(h->instance, &r, column, new_column);
    if (rc != 0) return backend(h, rc);
  }
  registration_columns_reload(h, r);
  return imv_view_rebuild(h, &r);
}

// ---- kwexstore change counters ----

int32_t svr_kwxtable_get_timestamp(SVR_HANDLE* h, const VYRWCHAR* table, uint32_t* counter) {
  *counter = 0;
  return DB_kwxtable_get_timestamp(h->instance, table, counter);
}

int32_t svr_kwxtable_get_timestamp_list(SVR_HANDLE* h, DB_KWX_TABLE_TIMESTAMP** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  return DB_kwxtable_get_timestamp_list(h->instance, list, count);
}

// ---- what the DBMS says of a table ----

int32_t svr_table_list_tables(SVR_HANDLE* h, int32_t flags, int32_t* count, VYRWCHAR*** names,
                              VYRWCHAR*** spatial_columns, int32_t** kinds) {
  *count = 0;
  *names = *spatial_columns = nullptr;
  *kinds = nullptr;
  return backend(h, DB_table_list_tables(h->instance, flags, count, names, spatial_columns, kinds));
}

int32_t svr_table_get_shape_type(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t values[5],
                                 double extent[4], double zm[4]) {
  return backend(h, DB_table_get_shape_type(h->instance, h->user_name, table, column, &values[0], &values[1],
                                            &values[2], &values[3], &values[4], extent, zm));
}

int32_t svr_table_get_spatial_extent(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t option1,
                                     int32_t option2, double extent[4], double zm[4]) {
  return backend(h, DB_table_get_spatial_extent(h->instance, h->user_name, table, column, option1, option2, extent,
                                                zm));
}

int32_t svr_table_get_dbms_metadata(SVR_HANDLE* h, const VYRWCHAR* table, int32_t flags, DB_TABLE_METADATA* out) {
  return backend(h, DB_table_get_dbms_metadata(h->instance, h->user_name, table, flags, out));
}

void table_metadata_free(DB_TABLE_METADATA* m) {
  for (int32_t i = 0; m->columns && i < m->column_count; ++i) std::free(m->columns[i].default_text);
  std::free(m->columns);
  std::free(m->pk_columns);
  m->columns = nullptr;
  m->pk_columns = nullptr;
}

int32_t svr_table_get_owner(SVR_HANDLE* h, const VYRWCHAR* table, VYRWCHAR* owner) {
  owner[0] = 0;
  // Back-ends whose DBMS keeps no table owner answer an empty one, or offer no such
  // request at all: the owner is empty then too.
  const int32_t rc = DB_table_get_owner(h->instance, table, owner);
  if (rc == QO_OPERATION_NOT_AVAILABLE) {
    owner[0] = 0;
    return 0;
  }
  return backend(h, rc);
}

int32_t svr_table_get_next_aincr_id(SVR_HANDLE* h, const VYRWCHAR* table, int64_t* value) {
  *value = 0;
  return backend(h, DB_table_get_next_aincr_id(h->instance, table, value));
}

int32_t svr_table_add_column_with_metadata(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_METADATA* column) {
  return backend(h, DB_table_add_column_with_metadata(h->instance, table, column));
}

int32_t svr_table_alter_column_with_metadata(SVR_HANDLE* h, const VYRWCHAR* table, const DB_COLUMN_METADATA* old_column,
                                             const DB_COLUMN_METADATA* new_column) {
  return backend(h, DB_table_alter_column_with_metadata(h->instance, table, old_column, new_column));
}

int32_t svr_table_rebuild_spatial_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column) {
  return backend(h, DB_table_rebuild_spatial_index(h->instance, table, column));
}

int32_t svr_database_list(SVR_HANDLE* h, int32_t* count, VYRWCHAR*** names) {
  *count = 0;
  *names = nullptr;
  return backend(h, DB_database_list(h->instance, count, names));
}

int32_t svr_database_use(SVR_HANDLE* h, const VYRWCHAR* database) {
  return backend(h, DB_database_use(h->instance, database));
}

int32_t svr_table_get_coordref(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column, int32_t option,
                               KxCoordRef* ref) {
  return backend(h, DB_table_get_coordref(h->instance, h->user_name, table, column, option, ref));
}

int32_t svr_srid_get_valid(SVR_HANDLE* h, int32_t kind, KxCoordRef* ref, int32_t* srid) {
  *srid = 0;
  return backend(h, DB_connection_get_valid_srid(h->instance, kind, ref, srid));
}

int32_t svr_table_create_spatial_index(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column) {
  DB_REGINFO r;
  int32_t rc = table_registration_of(h, table, &r);
  if (rc == 0) return QO_REDUCED_BUILD;  // a registered table's index is its layer's
  if (rc != QO_TABLE_NOREGISTERED) return rc;
  return backend(h, DB_table_create_spatial_index(h->instance, table, column));
}

int32_t svr_query_get_shape_type(SVR_HANDLE* h, const VYRWCHAR* sql, int16_t* count, DB_COLUMN_DEF** columns,
                                 int32_t values[4], KxCoordRef* ref) {
  *count = 0;
  *columns = nullptr;
  int32_t rc = DB_query_get_shape_type(h->instance, nullptr, sql, count, columns, &values[0], &values[1], &values[2],
                                       &values[3], ref);
  if (rc != 0 && rc != QO_NO_SPATIAL_COLUMN && rc != QO_MULTIPLE_SPATIAL_COLUMNS) last_xerr_from_instance(h);
  return rc;
}

int32_t svr_table_create_with_metadata(SVR_HANDLE* h, const DB_TABLE_METADATA* metadata, KxCoordRef* ref) {
  // The back-end works on a copy of its own; the layer record only carries the reference.
  DB_TABLE_METADATA copy = *metadata;
  QO_LAYER layer;
  std::memset(&layer, 0, sizeof layer);
  layer.coordref = ref;
  return backend(h, DB_dbms_table_create_with_metadata(h->instance, h->user_name, &copy, &layer));
}

int32_t svr_query_get_shape_type2(SVR_HANDLE* h, const VYRWCHAR* sql, int32_t option, int32_t out[2]) {
  out[0] = 0;
  out[1] = 2;
  if (!server_facts().query_shape_search) return QO_OPERATION_NOT_AVAILABLE;
  KxCoordRef* ref = nullptr;
  if (int32_t kx = KxCoordRefCreate(&ref)) return MUB_map_shape_error_to_vyr(kx);
  char text[1024] = {};
  ref->description = text;
  int16_t count = 0;
  DB_COLUMN_DEF* columns = nullptr;
  int32_t srid = option, storage = 0;
  int32_t rc = DB_query_get_shape_type(h->instance, nullptr, sql, &count, &columns, &srid, &storage, &out[0], &out[1],
                                       ref);
  std::free(columns);
  ref->description = nullptr;
  KxCoordRefFree(ref);
  if (rc == QO_NO_SPATIAL_COLUMN || rc == QO_MULTIPLE_SPATIAL_COLUMNS) return 0;
  return backend(h, rc);
}

int32_t svr_table_calculate_stats(SVR_HANDLE* h, const VYRWCHAR* column, int32_t flags, const DB_SQL_CONSTRUCT* construct,
                                  int32_t max_distinct, int32_t* width, DB_COLUMN_STATS* stats) {
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc != 0) return backend(h, rc);
  if (h->maxdistinct > 0 && (max_distinct <= 0 || max_distinct > h->maxdistinct)) max_distinct = h->maxdistinct;
  DB_QUERYINFO tables;
  std::memset(&tables, 0, sizeof tables);
  tables.table_count = construct->table_count;
  tables.tables = construct->tables;
  tables.where = construct->where;
  int32_t result = DB_table_calculate_stats(h->instance, column, flags, &tables, max_distinct, width, stats);
  if (result != 0 && result != QO_TOO_MANY_DISTINCT) {
    last_xerr_from_instance(h);
    DB_trans_def_commit(h->instance);
    return result;
  }
  rc = DB_trans_def_commit(h->instance);
  if (rc != 0) return backend(h, rc);
  return result;
}

namespace {
constexpr int32_t kTableLockExclusive = 2;  // the exclusive mode of a table lock
}  // namespace

int32_t svr_table_populate_uuid_column(SVR_HANDLE* h, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (h->read_only) return h->read_only_code;
  if (!column || !column[0]) return QO_UUID_COLUMN_NAME_EMPTY;
  // The describe worker: a DBMS without a UUID type keeps the column's kind in the
  // column registry.
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t rc = svr_table_columns_describe(h, table, &count, &defs);
  if (rc != 0) return rc;
  bool found = false;
  for (int16_t i = 0; i < count && !found; ++i)
    found = defs[i].type == DB_CT_UUID && MUB_wstrcasecmp(defs[i].name, column) == 0;
  std::free(defs);
  if (!found) return QO_NOT_UUID_COLUMN;
  if ((rc = svr_table_lock_add(h, table, kTableLockExclusive)) != 0) return rc;
  DB_REGINFO registration;
  std::memset(&registration, 0, sizeof registration);
  rc = registration_get_by_name(h->reg_cache, table, &registration);
  if (rc == QO_TABLE_NOREGISTERED || (rc == 0 && !registration.rowid_column[0]))
    rc = QO_NO_VYR_ROWID_COLUMN;
  else if (rc == 0)
    rc = DB_table_populate_uuid_column(h->instance, &registration, column);
  if (rc != 0) last_xerr_from_instance(h);
  svr_table_lock_delete(h, table);
  return rc;
}
