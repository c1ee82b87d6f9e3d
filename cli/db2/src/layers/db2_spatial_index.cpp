// Spatial indexes of DB2 tables: a Spatial Extender grid index made on a bare table
// (with the caller's grid sizes, or measured ones, 100, 0, 0 where nothing can be
// measured) and its statistics gathered; a layer's made, dropped and made again through
// the layer's index functions with its LAYERS row kept in step. Every client name is
// checked before it reaches a statement.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>
#include <random>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "layers/db2_spatial_index.h"
#include "layers/db2_spatial_index_build.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_layer_index_metadata.h"
#include "tables/db2_spatial_index.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/spatial_index_run.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::db2 {

// Creates a throwaway stream under the current user, as the measurement reads through a stream.
// Cleanup tests the pointer and not rc, so a stream that a failed initialisation left behind is
// released too.
int db_layer_grid_sizes(DB_INSTANCE* inst, QO_LAYER* layer, double sizes[3]) {
  DB_STREAM* stream = nullptr;
  const DB_STREAM_CALLER caller{inst->current_user, nullptr};
  int rc = DB_stream_init(&stream, inst, &caller, nullptr);
  if (rc == 0) rc = DB_layer_calculate_grid_sizes(stream, layer, &sizes[0], &sizes[1], &sizes[2]);
  if (stream) {
    // The extended error is saved before the stream is released and put back afterwards, so the
    // caller sees the state the measurement left, whatever the release does to it.
    const DB_XERR kept = inst->common.xerr;
    (void)DB_stream_free(stream);
    // DB_stream_free gives up what the stream holds; the structure itself is a separate allocation
    // and goes after it, never before.
    std::free(stream);
    inst->common.xerr = kept;
  }
  return rc;
}

namespace {

using Text = std::u16string;

constexpr int32_t kNoSpatialIndex = 0x40000000;  // load-only: the layer's index is off
// Compared with the summed lengths of the name's parts, without the three underscores that join
// them.
constexpr size_t kLongNameParts = 124;
constexpr size_t kShortTablePart = 32;

// The sum is taken in 64 bits so that clock plus random cannot overflow before the modulo:
// 1700000000 + 48271 gives 8271. The generator is per thread, so concurrent callers share no
// state.
int32_t clock_and_random() {
  thread_local std::minstd_rand random{std::random_device{}()};
  return int32_t((int64_t(std::time(nullptr)) + int64_t(random())) % 10000);
}

// Null selects clock_and_random; read each time a name has to be generated.
SpatialIndexNumber g_number = nullptr;

bool multiversioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

// The layer of the table's column when the engine's tables are there; -20 gives none.
int column_layer(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, QO_LAYER** layer) {
  *layer = nullptr;
  // Without the engine's tables there can be no layer row to find, so success with a null layer
  // sends the caller down the bare-table path.
  if (!inst->has_system_tables) return 0;
  const int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, inst->current_user, layer);
  if (rc == QO_LAYER_NOEXIST) {
    *layer = nullptr;
    return 0;
  }
  return rc;
}

// Nothing to measure gives 100, 0, 0.
int measured_sizes(DB_INSTANCE* inst, QO_LAYER* layer, double sizes[3]) {
  const int rc = db_layer_grid_sizes(inst, layer, sizes);
  // Only this code is turned into default sizes; every other failure goes back unchanged, and the
  // sizes should not then be used.
  if (rc == QO_NO_SPATIAL_COLUMN) {
    sizes[0] = 100, sizes[1] = 0, sizes[2] = 0;
    return 0;
  }
  return rc;
}

// Layer flags of a sampled shape kind.
int32_t shape_kind_flags(int32_t kind) {
  // The bits are independent, so a mixed column collects several flags: kind 5 (1 and 4) gives 0x2
  // | 0x8 = 0xA. Bits not tested here are dropped.
  int32_t flags = 0;
  if (kind & 1) flags |= 0x2;
  if (kind & 2) flags |= 0x4;
  if (kind & 4) flags |= 0x8;
  if (kind & 8) flags |= 0x10;
  if (kind & 256) flags |= 0x40000;
  return flags;
}

// The sizes of a bare table's index measured on its first shapes.
int table_sizes(DB_INSTANCE* inst, const TableName& name, const Text& column, KxCoordRef* coordref, double sizes[3]) {
  int32_t kind = 0, srid = 0, cs_kind = 0, dims = 0, index_dims = 0;
  double envelope[4] = {}, envelope2[4] = {};
  const Text table = name.owner + u"." + name.table;
  if (int rc = DB_table_get_shape_type(inst, name.owner.c_str(), table.c_str(), column.c_str(), &kind, &srid, &cs_kind,
                                       &dims, &index_dims, envelope, envelope2))
    return rc;
  // A layer record built on the stack lets a table without a layer go through the same measurement
  // as a real one. Of the values just read only the shape kind is used; the rest are required
  // outputs of the call.
  QO_LAYER layer{};
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, name.owner);
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, name.table);
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, column);
  layer.coordref = coordref;
  // Minimum above maximum marks an empty extent, which the first real coordinate compared with it
  // would replace.
  layer.minx = layer.miny = 9.999e35;
  layer.maxx = layer.maxy = -9.999e35;
  layer.eflags = shape_kind_flags(kind);
  return measured_sizes(inst, &layer, sizes);
}

// The index of a table that is no layer, then the table's statistics.
int db_spatial_index_create(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, KxCoordRef* coordref,
                    const double* given, const Text& given_name) {
  const Text object = vyr::core::wstr(table);
  if (!db_table_name_as_given(object)) return QO_INVALID_NAME;
  // The key is kept in the form a statement takes; where the bare column name is needed, in the
  // generated name and in the measurement, it is unquoted again.
  const Text key = db_statement_part(vyr::core::wstr(column));
  if (key.empty()) return QO_INVALID_NAME;
  TableName name;
  if (int rc = db_parse_table_name(inst, object, vyr::core::wstr(inst->current_user), false, &name)) return rc;
  Text index;
  if (!given_name.empty()) {
    index = db_statement_part(given_name);
  } else {
    const int32_t number = g_number ? g_number() : clock_and_random();
    // The generated name joins raw owner, table and column names, so it is delimited as a whole
    // before it can stand in a statement.
    index = db_delimited_identifier(
        db_spatial_index_make_name(name.owner, name.table, db_unquote_identifier(key), number));
  }
  if (index.empty()) return QO_INVALID_NAME;
  double sizes[3] = {0, 0, 0};
  // A NaN first size is no 0: the caller's sizes go to the DBMS, which judges them.
  if (given && given[0] != 0) {
    sizes[0] = given[0], sizes[1] = given[1], sizes[2] = given[2];
  } else if (int rc = table_sizes(inst, name, db_unquote_identifier(key), coordref, sizes)) {
    return rc;
  }
  SpatialIndexBuild build{index, object, key, name, coordref, {sizes[0], sizes[1], sizes[2]}};
  return db_table_spatial_index_build(inst, build, table);
}

// A bare table's index under the caller's name and sizes; one already there is made.
int create_table_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, const SPATIAL_INDEX_INFO& info) {
  const double given[3] = {info.gsize1, info.gsize2, info.gsize3};
  const int rc = db_spatial_index_create(inst, table, column, info.coordref, given, vyr::core::wstr(info.index_name));
  return rc == QO_INDEX_EXISTS || rc == QO_OBJECT_EXISTS ? 0 : rc;
}

// A bare table's index dropped and made again under its own name.
int rebuild_table_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, void* coordref) {
  Text index;
  // The name must be read while the index still exists, since the drop removes it from the
  // catalogue. A failed lookup returns before anything is dropped. The null sizes below have the
  // grid measured afresh.
  if (int rc = db_spatial_index_find(inst, table, column, &index)) return rc;
  if (int rc = db_spatial_index_drop(inst, table, column)) return rc;
  return db_spatial_index_create(inst, table, column, static_cast<KxCoordRef*>(coordref), nullptr, index);
}

// Filled by position, so the entries must keep the order of the policy's members. The shared
// create and rebuild code reaches DB2 through these calls.
const vyr::cli::SpatialIndexPolicy kSpatialIndexPolicy = {
    column_layer,
    db_spatial_index_registration,
    create_table_index,
    rebuild_table_index,
    // Nothing to measure is 100, 0, 0: the layer keeps an index.
    measured_sizes,
    db_instance_xerr_clear,
    kNoSpatialIndex,
};

// Works from the index outwards: the table's own index, then that of the adds table, and the layer
// row last. An early failure returns at once, so the row is not marked as having no index while
// one of the drops has failed.
int drop(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (int rc = db_spatial_index_drop(inst, table, column)) return rc;
  if (!inst->has_system_tables) return 0;
  DB_REGINFO reg{};
  int rc = 0;
  const bool registered = db_spatial_index_registration(inst, table, &reg, &rc);
  // The lookup reports failure through rc, apart from its yes or no, so rc is tested before the
  // answer is believed.
  if (rc != 0) return rc;
  if (registered && multiversioned(reg) && (reg.object_flags & DB_REG_LAYER)) {
    // Edits of a multiversioned layer sit in an adds table with the same spatial column and an
    // index of its own, which has to go as well.
    const Text adds = db_make_adds_table_name(inst, reg.registration_id, vyr::core::wstr(reg.database_name),
                                              vyr::core::wstr(reg.owner));
    if ((rc = db_spatial_index_drop(inst, adds.c_str(), column))) return rc;
  }
  QO_LAYER* layer = nullptr;
  if ((rc = column_layer(inst, table, column, &layer))) return rc;
  if (!layer) return 0;
  // The flag and the grid sizes change together, and the other flags are kept: 0x1A becomes
  // 0x4000001A, with sizes -1, 0, 0.
  layer->eflags |= kNoSpatialIndex;
  layer->gsize1 = -1, layer->gsize2 = 0, layer->gsize3 = 0;
  return DB_sp_layers_def_update(inst, layer);
}

// Owns the reference so that every early return in rebuild frees it; it must outlive the rebuild
// call that borrows the pointer.
struct CoordRef {
  KxCoordRef* ref = nullptr;
  ~CoordRef() {
    if (ref) KxCoordRefFree(ref);
  }
};

int rebuild(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  CoordRef coordref;
  // Shape library codes are a separate set, so a failure is mapped to the engine's own before it
  // is returned.
  if (int32_t kx = KxCoordRefCreate(&coordref.ref)) return MUB_map_shape_error_to_vyr(kx);
  TableName name;
  const Text user = vyr::core::wstr(inst->current_user);
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), user, false, &name)) return rc;
  // An unqualified table takes the connected user as owner and passes; a table qualified with
  // another owner is refused before its index is touched.
  if (db_compare_names(name.owner.c_str(), inst->current_user) != 0) return QO_NOT_OWNER;
  if (db_statement_part(vyr::core::wstr(column)).empty()) return QO_INVALID_NAME;
  if (int rc = DB_table_get_coordref(inst, name.owner.c_str(), table, column, 0, coordref.ref)) return rc;
  return vyr::cli::db_spatial_index_rebuild(kSpatialIndexPolicy, inst, table, column, coordref.ref);
}

}  // namespace

Text db_spatial_index_make_name(const Text& owner, const Text& table, const Text& column, int32_t number) {
  const Text suffix = vyr::core::widen(std::to_string(number)) + u"_SIDX";
  Text table_part = table;
  // Owner 8, table 102, column 5 and suffix 1234_SIDX (9) add up to 124, so the table part is cut
  // to 32 and the whole name is 57 long. With a table of 100 the sum is 122 and nothing is cut.
  if (owner.size() + table.size() + column.size() + suffix.size() >= kLongNameParts && table_part.size() > kShortTablePart)
    table_part.resize(kShortTablePart);
  return owner + u"_" + table_part + u"_" + column + u"_" + suffix;
}

void db_spatial_index_set_number_source(SpatialIndexNumber source) { g_number = source; }

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

// Takes the bare-table path directly, with no layer lookup: the sizes are measured and the name
// generated.
int DB_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return db_spatial_index_create(inst, table, column, nullptr, nullptr, Text());
  } catch (const std::bad_alloc&) {
    // Building the names can throw; the failure becomes a return code so that it does not cross
    // the C interface as an exception.
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                            const SPATIAL_INDEX_INFO* info) {
  if (!inst || !table || !column || !info) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    // Unlike the plain create, this goes through the policy, whose calls cover both a layer's
    // column and a bare table.
    return vyr::cli::db_spatial_index_create_with_info(kSpatialIndexPolicy, inst, table, column, *info);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return drop(inst, table, column);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rebuild_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return rebuild(inst, table, column);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
