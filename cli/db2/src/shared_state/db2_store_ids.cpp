// A registration's ids on DB2: ranges drawn from and given back to its generator table
// through the procedures, the base moved or reset, the generator made for its owner.
#include <algorithm>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_generators.h"
#include "shared_state/db2_sequences.h"
#include "shared_state/db2_store.h"
#include "vyr/cli/shared_state/raster_ids.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

std::u16string generator_name(int32_t registration_id, const VYRWCHAR* database, const VYRWCHAR* owner) {
  return db_make_rowid_generator_name(registration_id, database ? vyr::core::wstr(database) : u"",
                                      owner ? vyr::core::wstr(owner) : u"");
}

// The raster and band ids of a column come from its registration's generator.
const vyr::cli::RasterIdPolicy& raster_id_policy() {
  static const vyr::cli::RasterIdPolicy policy = [] {
    vyr::cli::RasterIdPolicy p{};
    p.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); };
    p.current_database = [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->database); };
    p.current_user = [](DB_INSTANCE* inst) -> const VYRWCHAR* { return inst->current_user; };
    p.create = db_generator_create;
    p.drop = [](DB_INSTANCE* inst, int32_t type, const DB_REGINFO* reg) {
      return db_generator_delete(inst, type, generator_name(reg->registration_id, reg->database_name, reg->owner));
    };
    return p;
  }();
  return policy;
}

}  // namespace

int Db2SharedStateStore::raster_id_next(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band,
                                        int64_t (*start)(void* user, const QO_RASTERCOLUMN* column), void* user,
                                        int64_t* id) {
  return vyr::cli::db_raster_id_next(raster_id_policy(), *this, inst, column, band, start, user, id);
}

int Db2SharedStateStore::raster_ids_drop(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, int32_t band) {
  return vyr::cli::db_raster_ids_drop(raster_id_policy(), *this, inst, column, band);
}

int Db2SharedStateStore::registration_ids_get(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                              int32_t registration_id, int32_t id_type, int64_t count,
                                              int64_t* first, int64_t* obtained) {
  if (!inst || !first || !obtained) return QO_INVALID_POINTER;
  return db_generator_get_range(inst, id_type, generator_name(registration_id, database, owner), count, first,
                                obtained);
}

int Db2SharedStateStore::registration_ids_return(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                                 int32_t registration_id, int32_t id_type, int64_t first,
                                                 int64_t count) {
  if (!inst) return QO_INVALID_POINTER;
  return db_generator_return_range(inst, id_type, generator_name(registration_id, database, owner), count, first);
}

int Db2SharedStateStore::registration_ids_set_base(DB_INSTANCE* inst, const VYRWCHAR* database,
                                                   const VYRWCHAR* owner, int32_t registration_id, int32_t id_type,
                                                   int64_t next) {
  if (!inst) return QO_INVALID_POINTER;
  return db_generator_set_base_id(inst, id_type, generator_name(registration_id, database, owner), next);
}

int Db2SharedStateStore::registration_ids_reset(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                                int32_t registration_id, int32_t id_type, int64_t base) {
  if (!inst) return QO_INVALID_POINTER;
  return db_generator_reset(inst, id_type, generator_name(registration_id, database, owner), base);
}

int Db2SharedStateStore::registration_ids_init(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (db_compare_names(reg->owner, inst->current_user) != 0) return QO_NOT_OWNER;
  int64_t start = std::max<int64_t>(reg->minimum_id, 1);
  if (reg->rowid_column[0]) {
    const std::u16string database = vyr::core::wstr(reg->database_name), owner = vyr::core::wstr(reg->owner);
    std::u16string qualified = owner + u"." + vyr::core::wstr(reg->table_name);
    if (!database.empty()) qualified = database + u"." + qualified;
    int64_t largest = 0;
    if (int rc = db_table_get_max_id(inst, qualified, vyr::core::wstr(reg->rowid_column), &largest)) return rc;
    start = std::max(start, largest + 1);
  }
  return db_generator_create(inst, 2, reg, start);
}

int Db2SharedStateStore::registration_written(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (!(reg->object_flags & DB_REG_ROWID_MANAGED)) return 0;
  const std::u16string generator = generator_name(reg->registration_id, reg->database_name, reg->owner);
  int64_t base = 0, got = 0;
  int rc = db_generator_get_range(inst, 2, generator, 0, &base, &got);
  if (rc == QO_TABLE_NOEXIST) {
    // Another user's registration is left to its owner.
    if (db_compare_names(reg->owner, inst->current_user) != 0) return 0;
    int64_t largest = 0;
    if ((rc = DB_registered_table_get_max_rowid(inst, reg, &largest)) != 0) return rc;
    rc = db_generator_create(inst, 2, reg, std::max<int64_t>(reg->minimum_id, largest + 1));
    return rc == QO_OBJECT_EXISTS ? 0 : rc;
  }
  if (rc != 0) return rc;
  return base < reg->minimum_id ? db_generator_set_base_id(inst, 2, generator, reg->minimum_id) : 0;
}

int Db2SharedStateStore::xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t column_id,
                                            int64_t* id) {
  if (!inst || !reg || !id) return QO_INVALID_POINTER;
  // The registration's own document table, never the current schema's.
  return db_table_get_max_id(inst,
                             db_make_xml_doc_table_name(column_id, vyr::core::wstr(reg->database_name),
                                                        vyr::core::wstr(reg->owner)),
                             u"vyr_xml_id", id);
}

}  // namespace vyr::db2
