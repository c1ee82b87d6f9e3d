// The spatial index of a table's spatial column: one GiST index over that column alone.
// Found among the table's indexes, created (renaming an existing single-column index of
// the column rather than building a second one), rebuilt under its own name, described
// and dropped; for a versioned table the adds table's index follows, and for a layer the
// layer row records whether the index exists.
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "layers/pg_layers.h"
#include "tables/pg_table_columns.h"
#include "statement/pg_names.h"
#include "registry/pg_registration.h"
#include "tables/pg_table_index.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

using namespace vyr::pg;

namespace {

// Registration flags read here.

bool same_index_name(const std::u16string& a, const VYRWCHAR* b) { return wcasecmp(a.c_str(), b ? b : u"") == 0; }

// The owner of the table must be the connected user.
int owner_check(DB_INSTANCE* inst, const PgTableRef& t) {
  // This is a plain comparison of names: membership in the owning role, or being a superuser, does
  // not pass.
  return t.owner == db_lower(db_current_user(inst)) ? 0 : QO_NOT_OWNER;
}

// Names of the column's spatial indexes (single-column indexes over it), in list order.
int spatial_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                    std::vector<std::u16string>* out) {
  // Keeps the indexes that have exactly one key column, equal to the given one without regard to
  // case. An index over (shape, id) is therefore left out, and the create and drop paths leave it
  // alone. The names are copied into strings before the descriptions are freed.
  out->clear();
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  int rc = db_table_get_index_list(inst, table, &count, &list);
  if (rc != 0) return rc;
  for (int32_t i = 0; i < count; ++i)
    if (list[i].column_count == 1 && wcasecmp(list[i].column_names[0], column) == 0)
      out->push_back(list[i].index_name);
  db_free_index_descriptions(count, list);
  return 0;
}

// The update transaction must be open before the statement runs, so that the DDL belongs to it.
int ddl(DB_INSTANCE* inst, const std::string& sql) {
  if (int rc = DB_trans_updt_start(inst)) return rc;
  return db_table_ddl(inst, sql, 1);
}

// The registration of a table with its adds table when versioned and spatial; *adds
// empty when there is none or the instance keeps no registrations.
int adds_table_of(DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* adds) {
  // An empty name with result 0 is the normal answer for a table that is plain, not registered, or
  // registered but not both versioned and spatial. Callers test the name and skip the second
  // index.
  adds->clear();
  if (!inst->open.system_tables) return 0;
  DB_REGINFO reg{};
  int rc = db_registry_get_by_name(inst, table, &reg);
  if (rc == QO_TABLE_NOREGISTERED) return 0;
  if (rc != 0) return rc;
  if ((reg.object_flags & DB_REG_MULTIVERSION) && (reg.object_flags & DB_REG_LAYER)) {
    PgTableRef t;
    // The adds table's name is built from the registration id and the owner, so a table name given
    // without its owner has to be resolved first.
    if ((rc = db_table_ref(inst, table, &t)) != 0) return rc;
    VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
    if ((rc = db_make_adds_table_name(inst, reg.registration_id, t.owner.c_str(), name)) != 0) return rc;
    *adds = name;
  }
  return 0;
}

// Succeeds when there is exactly one candidate. None and several have separate codes, because with
// several there is no rule here for choosing one.
int find_impl(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, std::u16string* name) {
  std::vector<std::u16string> found;
  if (int rc = spatial_indexes(inst, table, column, &found)) return rc;
  if (found.empty()) return QO_INDEX_NOEXIST;
  if (found.size() > 1) return QO_MULTIPLE_SPATIAL_INDEXES;
  *name = found[0];
  return 0;
}

// Drops every candidate found, so it also works where find_impl would refuse because there are
// several. A column that is not spatial is a success with nothing done, and an index that vanished
// between listing and dropping is not an error.
int drop_impl(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  int32_t kind = 0;
  if (int rc = db_table_spatial_column_kind(inst, table, column, &kind)) return rc;
  if (kind != PG_KIND_ST_GEOMETRY && kind != PG_KIND_POSTGIS) return 0;
  std::vector<std::u16string> found;
  if (int rc = spatial_indexes(inst, table, column, &found)) return rc;
  for (const std::u16string& ix : found) {
    int rc = DB_table_drop_index(inst, table, ix.c_str());
    // QO_INDEX_NOEXIST already matches the wanted end state; other failures stop the loop with the
    // remaining indexes still in place.
    if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
  }
  return 0;
}

// Brings the column to a single index of the given name. The owner and the kind are checked before
// the first statement, so a refused call changes nothing.
int create_impl(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* index,
                int32_t kind) {
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  if (int rc = owner_check(inst, t)) return rc;
  if (kind != PG_KIND_ST_GEOMETRY && kind != PG_KIND_POSTGIS) return QO_INVALID_COLUMN_KIND;
  if (!index || !*index) return QO_COLUMN_NOEXIST;
  // The lower-case copies are what enters the SQL. They are checked here because they become part
  // of the text as quoted identifiers.
  const std::u16string name = db_lower(index), col = db_lower(column ? column : u"");
  if (!db_identifier_ok(name) || !db_identifier_ok(col)) return QO_INVALID_NAME;
  std::vector<std::u16string> found;
  if (int rc = spatial_indexes(inst, table, column, &found)) return rc;
  bool exists = false;
  // The whole list is searched before anything is renamed. Otherwise, with {a_idx, shape_ix} found
  // and shape_ix wanted, the loop below would try to rename a_idx to a name already in use.
  for (const std::u16string& ix : found) exists = exists || same_index_name(name, ix.c_str());
  // Another index over the column alone becomes this one; any further one goes.
  for (const std::u16string& ix : found) {
    if (same_index_name(name, ix.c_str())) continue;
    // At most one index is renamed, as success sets exists. With {a_idx, b_idx} found and shape_ix
    // wanted, a_idx becomes shape_ix and b_idx is dropped. If the rename fails, that index is
    // dropped as well and the next one gets its chance.
    if (!exists && db_identifier_ok(db_lower(ix))) {
      std::string rename = "ALTER INDEX " + db_quote_ident(t.owner) + "." + db_quote_ident(db_lower(ix)) +
                           " RENAME TO " + db_quote_ident(name);
      if (ddl(inst, rename) == 0) {
        exists = true;
        continue;
      }
    }
    if (DB_table_drop_index(inst, table, ix.c_str()) != 0) break;
  }
  // This also covers an index that has just been renamed into place, so callers have to read
  // QO_INDEX_EXISTS as "the index is there" and not as a failure.
  if (exists) return QO_INDEX_EXISTS;
  // The index name carries no schema: PostgreSQL puts an index into the schema of its table and
  // accepts no schema in CREATE INDEX.
  std::string sql = "CREATE INDEX " + db_quote_ident(name) + " ON " + t.quoted() + " USING gist (" +
                    db_quote_ident(col) + ")";
  int rc = ddl(inst, sql);
  // PostgreSQL keeps indexes and tables in one set of relation names and reports a taken name as
  // 42P07; 42710 is its general state for a duplicate object. Both are folded into the one code
  // that callers already handle.
  if (rc == QO_DBMS_OBJECT_EXISTS || rc == QO_OBJECT_EXISTS || (rc != 0 && (db_layer_xerr_has_state(inst, "42710") ||
                                                                          db_layer_xerr_has_state(inst, "42P07"))))
    return QO_INDEX_EXISTS;
  return rc;
}

// Finds out the column's kind and settles the name, the caller's if there is one and a generated
// one otherwise, before handing over to create_impl.
int create_default_impl(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* index) {
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  if (int rc = owner_check(inst, t)) return rc;
  int32_t kind = 0;
  if (int rc = db_table_spatial_column_kind(inst, table, column, &kind)) return rc;
  if (kind != PG_KIND_ST_GEOMETRY && kind != PG_KIND_POSTGIS) return QO_INVALID_COLUMN_KIND;
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  if (index && *index) {
    // The buffer needs room for the terminator, so a name of exactly PG_OBJECT_NAME_LEN characters
    // is already refused.
    if (wlen(index) >= PG_OBJECT_NAME_LEN) return QO_NAME_TOO_LONG;
    wcopy(name, PG_OBJECT_NAME_LEN, index);
  } else if (int rc = db_get_spatial_index_name(inst, t.owner.c_str(), t.table.c_str(), column, name)) {
    return rc;
  }
  if (!name[0]) return QO_COLUMN_NOEXIST;
  return create_impl(inst, table, column, name, kind);
}

// Drop and re-create under the same name.
int rebuild_one(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  // The name has to be read before the drop, since nothing else remembers it. If the column has no
  // index or several, find_impl fails here and nothing has been dropped yet.
  std::u16string name;
  if (int rc = find_impl(inst, table, column, &name)) return rc;
  if (int rc = drop_impl(inst, table, column)) return rc;
  return create_default_impl(inst, table, column, name.c_str());
}

// Makes a column that is not spatial an error, where drop_impl takes the same case as nothing to
// do.
int spatial_kind_required(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  int32_t kind = 0;
  if (int rc = db_table_spatial_column_kind(inst, table, column, &kind)) return rc;
  return kind == PG_KIND_ST_GEOMETRY || kind == PG_KIND_POSTGIS ? 0 : QO_INVALID_COLUMN_TYPE;
}

// The layer of a table's column through the layer cache; null without one.
int layer_of(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, QO_LAYER** layer) {
  *layer = nullptr;
  // An instance without a backend gets an error and not a null layer, so callers cannot mistake it
  // for a table that has no layer.
  if (!inst->common.backend) return QO_OPERATION_NOT_AVAILABLE;
  int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, inst->user_name, layer);
  if (rc == QO_LAYER_NOEXIST) {
    *layer = nullptr;
    return 0;
  }
  return rc;
}

}  // namespace

namespace vyr::pg {

// The storage kind of a column of a table named [[database.]owner.]table.
int db_table_spatial_column_kind(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, int32_t* kind) {
  // Resolves the name to owner and table and passes them to the overload that takes the two
  // separately.
  if (!inst || !table || !column || !kind) return QO_INVALID_POINTER;
  *kind = 0;
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  return db_table_spatial_column_kind(inst, t.owner.c_str(), t.table.c_str(), column, kind);
}

int db_spatial_index_create(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* index,
                            int32_t kind) {
  // A null or empty index name gets past this check and is refused in create_impl.
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    return create_impl(inst, table, column, index, kind);
  } catch (...) {
    // An exception of any type ends here as QO_OUT_OF_MEMORY, so none leaves through an interface
    // that reports by return code.
    return QO_OUT_OF_MEMORY;
  }
}

int db_spatial_index_create_default(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    const VYRWCHAR* index) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    return create_default_impl(inst, table, column, index);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The caller's buffer must hold DB_SPATIAL_INDEX_NAME_LEN characters. It is emptied first and
// therefore reads as an empty string when the search fails.
int db_spatial_index_find(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, VYRWCHAR* index) {
  if (!inst || !table || !column || !index) return QO_INVALID_POINTER;
  index[0] = 0;
  try {
    std::u16string name;
    if (int rc = find_impl(inst, table, column, &name)) return rc;
    wcopy(index, DB_SPATIAL_INDEX_NAME_LEN, name.c_str());
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_spatial_index_drop(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    return drop_impl(inst, table, column);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::pg

extern "C" {

// The null name asks create_default_impl to generate one.
int DB_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  return db_spatial_index_create_default(inst, table, column, nullptr);
}

int DB_table_rebuild_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    PgTableRef t;
    // Owner and kind are checked before rebuild_one starts, because its second step already drops
    // the index.
    if (int rc = db_table_ref(inst, table, &t)) return rc;
    if (int rc = owner_check(inst, t)) return rc;
    if (int rc = spatial_kind_required(inst, table, column)) return rc;
    if (int rc = rebuild_one(inst, table, column)) return rc;
    std::u16string adds;
    if (int rc = adds_table_of(inst, table, &adds)) return rc;
    // The adds table keeps its own index name, as rebuild_one reads it from that table. If that
    // table has no index, the call returns QO_INDEX_NOEXIST although the first index has been
    // rebuilt.
    return adds.empty() ? 0 : rebuild_one(inst, adds.c_str(), column);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    SPATIAL_INDEX_INFO* info) {
  if (!inst || !table || !column || !info) return QO_INVALID_POINTER;
  *info = SPATIAL_INDEX_INFO{};
  // The extent is reported as empty in each dimension; nothing below computes one. The index name
  // is the field that gets filled.
  info->minx = info->miny = info->minz = info->minm = PG_EMPTY_MIN;
  info->maxx = info->maxy = info->maxz = info->maxm = PG_EMPTY_MAX;
  try {
    if (int rc = spatial_kind_required(inst, table, column)) return rc;
    if (int rc = db_spatial_index_find(inst, table, column, info->index_name)) return rc;
    std::u16string adds;
    if (int rc = adds_table_of(inst, table, &adds)) return rc;
    if (adds.empty()) return 0;
    // Just the existence of the second index matters, so its name is thrown away. When it is
    // missing the call fails, even though info already holds the name of the first one.
    VYRWCHAR twin[DB_SPATIAL_INDEX_NAME_LEN] = {};
    return db_spatial_index_find(inst, adds.c_str(), column, twin);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                            const SPATIAL_INDEX_INFO* info) {
  if (!inst || !table || !column || !info) return QO_INVALID_POINTER;
  try {
    QO_LAYER* layer = nullptr;
    if (inst->open.system_tables)
      if (int rc = layer_of(inst, table, column, &layer)) return rc;
    // Without a layer the caller's name is used, and an index already in place counts as success.
    if (!layer) {
      int rc = db_spatial_index_create_default(inst, table, column, info->index_name);
      return rc == QO_INDEX_EXISTS ? 0 : rc;
    }
    // A layer's index always carries the layer's name, whatever the record says.
    if (int rc = DB_layer_enable_attr_indices(inst, layer); rc != 0 && rc != QO_INDEX_EXISTS) return rc;
    // Fresh registration data tells whether there is an adds table to index. A table that is not
    // registered is accepted and goes straight on to the layer row.
    DB_REGINFO reg{};
    int rc = db_registry_get_by_name(inst, table, &reg);
    if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
    if (rc == 0 && (reg.object_flags & DB_REG_MULTIVERSION))
      if (int a = DB_layer_enable_adds_indices(inst, layer, reg.registration_id); a != 0 && a != QO_INDEX_EXISTS)
        return a;
    // The record comes from the layer cache, so the changes are made on a copy and the cached one
    // is not altered on the way to the update.
    QO_LAYER copy = *layer;
    copy.eflags &= ~PG_LAYER_NO_SPATIAL_INDEX;
    // Zero grid sizes go with the cleared flag; DB_table_drop_spatial_index writes -1 in gsize1
    // together with the set flag. Keep flag and size in step.
    copy.gsize1 = copy.gsize2 = copy.gsize3 = 0;
    return DB_sp_layers_def_update(inst, &copy);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The layer row is updated last, after both indexes are gone. A failed drop returns earlier and
// leaves the row saying that an index exists.
int DB_table_drop_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  try {
    if (int rc = db_spatial_index_drop(inst, table, column)) return rc;
    // Without system tables there is neither a registration nor a layer row to follow up.
    if (!inst->open.system_tables) return 0;
    std::u16string adds;
    if (int rc = adds_table_of(inst, table, &adds)) return rc;
    if (!adds.empty())
      if (int rc = db_spatial_index_drop(inst, adds.c_str(), column)) return rc;
    QO_LAYER* layer = nullptr;
    if (int rc = layer_of(inst, table, column, &layer)) return rc;
    if (!layer) return 0;
    // The row records the layer as one without a spatial index.
    QO_LAYER copy = *layer;
    copy.eflags |= PG_LAYER_NO_SPATIAL_INDEX;
    copy.gsize1 = -1.0;
    copy.gsize2 = copy.gsize3 = 0;
    return DB_sp_layers_def_update(inst, &copy);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
