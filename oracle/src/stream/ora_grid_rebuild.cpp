// A layer's grid index written again from its features (a binary layer's feature table,
// an ST_Geometry layer's own values into the type's index table), by the envelope
// method or, for layers that ask for it, the shape-tested one (a feature's points read
// by its row id only when it covers more than two first-level cells): S<n> emptied and
// its indexes dropped (the caller makes them again), the features read 100 a fetch in
// fid order and restarted after the last id on ORA-1555, the rows written 100 an
// execution with commits every 2,500 rows and every 10,000 features outside a user
// transaction. A rebuild that fails while writing keeps the rows it wrote and answers
// -1022 (-60 for too small a grid), so that a partial index is never taken for a
// finished one nor left empty.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_grid_cells.h"
#include "stream/ora_grid_rebuild.h"
#include "stream/ora_insert_features.h"
#include "stream/ora_query_cursors.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/feature_points.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/layer.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kRebuildBinaryKinds = 0x1000000 | 0x10000000 | 0x2000000;
constexpr int32_t kRebuildStGeometry = 0x4000000;
constexpr int32_t kRebuildNoIndex = -1;
constexpr int64_t kRowsPerCommit = 2500;
constexpr int64_t kFeaturesPerCommit = 10000;

Text rebuild_table(DB_INSTANCE* inst, const QO_LAYER& l, const char16_t* prefix) {
  const Text bare = prefix + vyr::core::widen(std::to_string(l.layer_id));
  return inst->current_user == Text(l.owner) ? bare : Text(l.owner) + u"." + bare;
}

int64_t to_system(double v, double origin, double units) { return int64_t((v - origin) * units + 0.5); }

constexpr int32_t kRebuildBatch = 100;  // features a fetch, index rows an insert
constexpr int32_t kRebuildRowIdBytes = (kRowIdChars + 1) * int32_t(sizeof(VYRWCHAR));
constexpr int32_t kLayerHasZ = 0x10000, kLayerHasM = 0x80000, kRebuildAnno = 0x200000, kRebuildCad = 0x400000;
constexpr int32_t kLayerWkb = 0x2000000;

void log_oracle_error(DB_INSTANCE* inst, DB_VYA* v, const char* format) {
  DB_OCI_ERROR e{};
  db_vya_get_error(&e, v);
  db_instance_set_dbms_error(inst, &e);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, format, e.code);
}

// The index rows gathered and sent kRebuildBatch at a time, with a commit every 2,500
// rows.
struct RebuildWriter {
  DB_INSTANCE* inst;
  Text sql;
  const char* failure;  // the message of a failed bind or execute
  DB_VYA insert{};
  bool prepared = false;
  int32_t count = 0;
  int64_t since_commit = 0;
  int64_t values[7][kRebuildBatch] = {};

  ~RebuildWriter() {
    if (prepared) db_vya_free(&insert);
  }
  int prepare() {
    db_vya_init(inst, &insert);
    insert.bind_count = 7;
    if (int rc = db_vya_prepare_stmt(&insert, sql.c_str())) {
      db_vya_free(&insert);
      return rc > 0 ? int(QO_DB_IO_ERROR) : rc;
    }
    prepared = true;
    static const char* const kNames[7] = {":fid", ":gx", ":gy", ":eminx", ":eminy", ":emaxx", ":emaxy"};
    for (int i = 0; i < 7; ++i)
      if (db_vya_bind_by_name(&insert, kNames[i], values[i], 8, SQLT_INT, nullptr, nullptr) != 0) {
        log_oracle_error(inst, &insert, failure);
        return QO_DB_IO_ERROR;
      }
    return 0;
  }
  int S_execute_insert() {
    if (count == 0) return 0;
    if (db_vya_execute(&insert, count) != 0) {
      log_oracle_error(inst, &insert, "S_execute_insert Execute Error (%d)\n");
      return QO_DB_IO_ERROR;
    }
    since_commit += count;
    count = 0;
    if (since_commit >= kRowsPerCommit) {
      since_commit = 0;
      DB_trans_updt_commit(inst);
    }
    return 0;
  }
  int add(const vyr::common::GridCell& c) {
    if (!prepared)
      if (int rc = prepare()) return rc;
    const int64_t v[7] = {c.fid, c.gx, c.gy, c.eminx, c.eminy, c.emaxx, c.emaxy};
    for (int i = 0; i < 7; ++i) values[i][count] = v[i];
    return ++count == kRebuildBatch ? S_execute_insert() : 0;
  }
};

// One batch of the feature table as the rebuild reads it.
struct RebuildBatch {
  int64_t fid[kRebuildBatch] = {};
  int32_t numofpts[kRebuildBatch] = {};
  int32_t entity[kRebuildBatch] = {};
  double env[4][kRebuildBatch] = {};
  int16_t env_ind[4][kRebuildBatch] = {};
  VYRWCHAR rowid[kRebuildBatch][kRowIdChars + 1] = {};
  uint16_t rowid_length[kRebuildBatch] = {};
};

// The points of one feature, read by its row id and decoded: the statement and the
// buffer kept for the whole rebuild.
class SpixPointsReader {
 public:
  SpixPointsReader(DB_INSTANCE* inst, const QO_LAYER& layer, const Text& table)
      : inst_(inst), layer_(layer), table_(table), points_(layer) {}
  int S_fetch_spix_feature(const VYRWCHAR* rowid, int32_t numofpts, const COMPRESSED_FEATURE** shape) {
    // Room for the points the row says it has: the read grows it when they are more.
    int64_t want = int64_t(16 + ((layer_.eflags & kLayerHasZ) ? 8 : 0) + ((layer_.eflags & kLayerHasM) ? 8 : 0)) *
                       std::max<int32_t>(numofpts, 0) +
                   8;
    if (layer_.eflags & kRebuildAnno) want = int64_t(double(want) * 1.1);
    if (layer_.eflags & kRebuildCad) want = int64_t(double(want) * 1.2);
    points_.reserve(want);
    if (!prepared_) {
      if (int rc = cursor_.prepare(inst_, nullptr, u"SELECT points from " + table_ + u" WHERE ROWID = :row_id"))
        return rc;
      prepared_ = true;
    }
    if (int rc = cursor_.setWString(1, 0, rowid)) return rc;
    int rc = cursor_.execute();
    if (rc == QO_NO_MORE_ROWS) return QO_ROW_NOEXIST;
    if (rc != 0) {
      MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "S_fetch_spix_feature Error (%d)\n",
                       int(cursor_.lastError().native));
      return QO_DB_IO_ERROR;
    }
    return points_.read(cursor_, 1, (layer_.eflags & kLayerWkb) != 0, shape);
  }

 private:
  DB_INSTANCE* inst_;
  const QO_LAYER& layer_;
  Text table_;
  OraCursor cursor_;
  bool prepared_ = false;
  vyr::common::FeaturePointsBuffer points_;
};

// The shape-tested cells of one feature: up to two first-level cells are taken without
// reading its points.
int S_sparse_feature_cells(const vyr::common::GridRule& rule, SpixPointsReader* reader, int64_t fid,
                          const int64_t env[4], const VYRWCHAR* rowid, int32_t numofpts,
                          std::vector<vyr::common::GridCell>* cells) {
  cells->clear();
  if (rule.grid[0] <= 0) {
    if (!rule.overflow_allowed) return QO_GRID_SIZE_TOO_SMALL;
    cells->push_back({fid, vyr::common::kGridOverflowCell, vyr::common::kGridOverflowCell, env[0], env[1], env[2],
                      env[3]});
    return 0;
  }
  const int64_t g = rule.grid[0];
  const vyr::common::GridCellRange r{env[0] / g, env[1] / g, env[2] / g, env[3] / g};
  if (vyr::common::db_spix_range_cells(r) <= 2) {
    vyr::common::db_spix_range_rows(r, 0, fid, env, cells);
    return 0;
  }
  const COMPRESSED_FEATURE* shape = nullptr;
  if (int rc = reader->S_fetch_spix_feature(rowid, numofpts, &shape)) return rc;
  return vyr::common::S_calc_sparse_cells(rule, fid, env, shape, cells);
}

// What the rows of a fetched batch become cells with.
struct RebuildCells {
  const vyr::common::GridRule& rule;
  RebuildWriter& writer;
  SpixPointsReader& points;
  double fx, fy, units;
  std::vector<vyr::common::GridCell> cells;
  bool writing = false;  // the failure returned is the writer's
};

// A batch row's envelope in system units; false when it has none (eminx > emaxx).
bool batch_envelope(const RebuildCells& c, const RebuildBatch& b, int64_t i, int64_t env[4]) {
  if (b.env[0][i] > b.env[2][i]) return false;
  env[0] = to_system(b.env[0][i], c.fx, c.units), env[1] = to_system(b.env[1][i], c.fy, c.units);
  env[2] = to_system(b.env[2][i], c.fx, c.units), env[3] = to_system(b.env[3][i], c.fy, c.units);
  return true;
}

int send_cells(RebuildCells& c) {
  for (const vyr::common::GridCell& cell : c.cells)
    if (int w = c.writer.add(cell)) {
      c.writing = true;
      return w;
    }
  return 0;
}

// The first `n` rows of a batch filed by the envelope method.
int S_insert_spix_array(RebuildCells& c, const RebuildBatch& b, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    int64_t env[4];
    if (!batch_envelope(c, b, i, env)) continue;
    c.cells.clear();
    if (int rc = vyr::common::db_spix_feature_cells(c.rule, b.fid[i], env, &c.cells)) return rc;
    if (int rc = send_cells(c)) return rc;
  }
  return 0;
}

// The first `n` rows of a batch filed by the shape-tested method.
int S_insert_sparse_spix_array(RebuildCells& c, RebuildBatch& b, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    int64_t env[4];
    if (!batch_envelope(c, b, i, env)) continue;
    const size_t chars = std::min<size_t>(b.rowid_length[i] / sizeof(VYRWCHAR), kRowIdChars);
    b.rowid[i][chars] = 0;
    if (int rc = S_sparse_feature_cells(c.rule, &c.points, b.fid[i], env, b.rowid[i], b.numofpts[i], &c.cells))
      return rc;
    if (int rc = send_cells(c)) return rc;
  }
  return 0;
}

// An ST_Geometry layer's features are the rows of its table, by the registration's row
// id, their envelopes the values' own; its index table is the type's.
struct StRebuildSource {
  Text index, table, rowid, column;
};

int st_rebuild_source(DB_INSTANCE* inst, const QO_LAYER& layer, StRebuildSource* out) {
  if (!inst->stgeom_spix_table) return QO_OPERATION_NOT_AVAILABLE;
  if (int rc = inst->stgeom_spix_table(inst, layer.owner, layer.table_name, &out->index)) return rc;
  out->table = Text(layer.owner) + u"." + Text(layer.table_name);
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  DB_REGINFO reg{};
  if (int rc = hooks.registration_by_name_hook(hooks.server_context, out->table.c_str(), &reg)) return rc;
  out->rowid = reg.rowid_column;
  out->column = layer.spatial_column;
  for (const Text* n : {&out->index, &out->table, &out->rowid, &out->column})
    if (n->empty() || db_ddl_name_check(*n) != 0) return QO_INVALID_NAME;
  return 0;
}

// The select of an ST_Geometry layer's envelopes, in row-id order or after `after`.
Text st_rebuild_read(const StRebuildSource& st, const Text* after) {
  const Text v = (after ? u"t." : u"a.") + st.column;
  return u"SELECT " + st.rowid + u", " + v + u".minx," + v + u".miny," + v + u".maxx," + v + u".maxy FROM " + st.table +
         (after ? u" t WHERE t." + st.rowid + u" > " + *after : u" a") + u" ORDER BY " + st.rowid;
}

int S_layer_generate_grid(DB_INSTANCE* inst, const QO_LAYER& layer, bool sparse) {
  vyr_xerr_clear(&inst->common.xerr);
  if (inst->release.release == 0)
    if (int rc = DB_instance_get_release(inst, &inst->release)) return rc;
  const bool st = (layer.eflags & kRebuildStGeometry) != 0;
  StRebuildSource source;
  if (st)
    if (int rc = st_rebuild_source(inst, layer, &source)) return rc;
  if (int rc = st ? db_delete_all_index_recs(inst, layer, source.index) : db_delete_all_spix_recs(inst, layer))
    return rc;
  if (int rc = DB_layer_disable_spix_indices(inst, layer.layer_id)) return rc;
  int32_t kind = 0;
  double p1 = 0, p2 = 0, p3 = 0;
  if (int rc = MUB_layerinfo_get_spatial_index(&layer, &kind, &p1, &p2, &p3)) return rc;
  if (kind == kRebuildNoIndex) return 0;
  vyr::common::GridRule rule;
  if (int rc = db_ora_grid_rule(inst->config, &layer, inst->release.major, inst->release.minor, &rule)) return rc;
  const Text f = rebuild_table(inst, layer, u"F"), s = st ? source.index : rebuild_table(inst, layer, u"S");
  for (const Text& n : {f, s})
    if (int rc = db_ddl_name_check(n)) return rc;
  const char* read_failure = sparse ? "S_layer_generate_sparse_spix Error (%d)\n" : "S_layer_generate_spix Error (%d)\n";
  RebuildWriter writer{inst, u"INSERT INTO " + s + u" VALUES ( :fid, :gx, :gy, :eminx, :eminy, :emaxx, :emaxy )",
                       sparse ? "S_insert_sparse_spix_array Execute Error (%d)\n" : "S_insert_spix_array Execute Error (%d)\n"};
  SpixPointsReader points(inst, layer, f);
  const KxCoordRef* ref = layer.coordref;
  const double fx = ref ? ref->falsex : 0, fy = ref ? ref->falsey : 0, units = ref ? ref->xyunits : 1;
  int64_t features = 0, last_fid = 0;
  bool restarted = false;
  RebuildCells cells{rule, writer, points, fx, fy, units};
  auto batch = std::make_unique<RebuildBatch>();
  // A failure after rows went in keeps them: emptied, the index would answer every
  // search with nothing, and the commits made so far cannot be taken back. The caller is
  // told that the index is partial (too small a grid keeps its own code), the cause kept
  // in the extended error.
  auto failed = [&](int rc, bool send_gathered = false) {
    // The rows of the features before a feature whose cells failed still go in.
    if (send_gathered) writer.S_execute_insert();
    if (rc == QO_GRID_SIZE_TOO_SMALL) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Error (%d), Spatial Index grid size is too small\nInserting Spatial Index Records for layer %d\n",
                       rc, layer.layer_id);
    } else {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Inserting Spatial Index Records for layer %d\n",
                       rc, layer.layer_id);
    }
    if (inst->common.xerr.code == 0) inst->common.xerr.code = rc;
    db_cache_release_layer_cursors(inst, layer.layer_id);
    return rc == QO_GRID_SIZE_TOO_SMALL ? rc : int(QO_GRID_REBUILD_INCOMPLETE);
  };
  for (;;) {
    const Text last = vyr::core::widen(std::to_string(last_fid));
    const Text after = u" where fid > " + last + u" order by fid";
    const Text sql = st ? st_rebuild_read(source, restarted ? &last : nullptr)
                   : sparse ? (restarted ? u"SELECT fid,numofpts,entity,eminx,eminy,emaxx, emaxy,ROWID FROM " + f + after
                                         : u"SELECT fid,numofpts,entity,eminx,eminy,emaxx,emaxy,ROWID FROM " + f +
                                               u" ORDER BY fid")
                            : (restarted ? u"SELECT fid, eminx, eminy, emaxx, emaxy from " + f + after
                                         : u"SELECT fid, eminx, eminy, emaxx, emaxy from " + f + u" ORDER BY fid");
    DB_VYA read{};
    db_vya_init(inst, &read);
    struct Free {
      DB_VYA* v;
      ~Free() { db_vya_free(v); }
    } free_read{&read};
    read.define_count = sparse ? 8 : 5;
    if (int rc = db_vya_prepare_stmt(&read, sql.c_str())) return rc > 0 ? int(QO_DB_IO_ERROR) : rc;
    RebuildBatch& b = *batch;
    int32_t col = 1;
    int defined = db_vya_define_by_pos(&read, col++, b.fid, 8, SQLT_INT, nullptr, nullptr, nullptr);
    if (sparse) {
      defined |= db_vya_define_by_pos(&read, col++, b.numofpts, 4, SQLT_INT, nullptr, nullptr, nullptr);
      defined |= db_vya_define_by_pos(&read, col++, b.entity, 4, SQLT_INT, nullptr, nullptr, nullptr);
    }
    // An ST_Geometry value may be NULL: such a row has no envelope.
    for (int i = 0; i < 4; ++i)
      defined |= db_vya_define_by_pos(&read, col++, b.env[i], 8, SQLT_FLT, st ? b.env_ind[i] : nullptr, nullptr,
                                      nullptr);
    if (sparse)
      defined |= db_vya_define_by_pos(&read, col++, b.rowid, kRebuildRowIdBytes, SQLT_CHR, nullptr, b.rowid_length,
                                      nullptr);
    if (defined != 0) {
      log_oracle_error(inst, &read, read_failure);
      return QO_DB_IO_ERROR;
    }
    int64_t before = 0;
    int32_t rc = db_vya_execute_stmt(&read, kRebuildBatch, kExecDefault);
    for (;;) {
      if (rc != 0 && rc != 1403) break;
      const int64_t total = db_vya_get_row_count(&read);
      const int64_t n = std::min<int64_t>(total - before, kRebuildBatch);
      if (n > 0) {
        if (st)
          for (int64_t i = 0; i < n; ++i)
            if (b.env_ind[0][i] == -1 || b.env_ind[1][i] == -1 || b.env_ind[2][i] == -1 || b.env_ind[3][i] == -1)
              b.env[0][i] = 1, b.env[2][i] = 0;
        // A feature without an envelope has no rows.
        const int c = sparse ? S_insert_sparse_spix_array(cells, b, n) : S_insert_spix_array(cells, b, n);
        if (c != 0) return failed(c, !cells.writing);
        last_fid = b.fid[n - 1];
        features += n;
      }
      before = total;
      if (features > 0 && features % kFeaturesPerCommit == 0 && total > 0)
        if (int c = DB_trans_updt_commit(inst)) {
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Performing incremental commit\n", c);
          return failed(c);
        }
      if (rc == 1403) break;
      rc = db_vya_fetch(&read, kRebuildBatch);
    }
    if (rc == 1403) break;
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, &read);
    if (e.code == 1555) {
      // The snapshot is gone: read on after the last feature done.
      restarted = true;
      continue;
    }
    log_oracle_error(inst, &read, read_failure);
    if (!sparse) db_cache_release_layer_cursors(inst, layer.layer_id);
    return QO_DB_IO_ERROR;
  }
  if (int w = writer.S_execute_insert()) return failed(w);
  if (int c = DB_trans_updt_commit(inst)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Performing commit\n", c);
    return failed(c);
  }
  if (!sparse) db_cache_release_layer_cursors(inst, layer.layer_id);
  return 0;
}

int S_layer_generate_spix(DB_INSTANCE* inst, const QO_LAYER& layer) { return S_layer_generate_grid(inst, layer, false); }

// The same rebuild with the cells of each feature's shape.
int S_layer_generate_sparse_spix(DB_INSTANCE* inst, const QO_LAYER& layer) {
  return S_layer_generate_grid(inst, layer, true);
}

}  // namespace

int db_delete_all_spix_recs(DB_INSTANCE* inst, const QO_LAYER& layer) {
  return db_delete_all_index_recs(inst, layer, rebuild_table(inst, layer, u"S"));
}

int db_delete_all_index_recs(DB_INSTANCE* inst, const QO_LAYER& layer, const std::u16string& s) {
  if (int rc = db_ddl_name_check(s)) return rc;
  // TRUNCATE is DDL and would commit a user transaction: there the rows are deleted.
  const bool in_user = db_trans_in_user_trans(inst) != 0;
  const DB_XERR kept = inst->common.xerr;
  const int ora = db_execute_immediate(
      inst, (in_user ? u"DELETE FROM " + s : u"TRUNCATE TABLE " + s + u" REUSE STORAGE").c_str(), 0,
      in_user ? kExecDefault : kExecEndsTransaction);
  if (ora == 0 || ora == 1403) {
    inst->common.xerr = kept;
    return 0;
  }
  if (ora == 942) return QO_LAYER_NOEXIST;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_delete_all_spix_recs(%d) Error (%d)\n", layer.layer_id, ora);
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_generate_spix(DB_STREAM* stream, QO_LAYER* layer) {
  if (!layer) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream ? stream->common.instance : nullptr;
  if (!inst) return QO_INVALID_POINTER;
  try {
    // The shape-tested method reads a feature's points from the feature table, which an
    // ST_Geometry layer has not; an SDO layer has Oracle Spatial's index, not a grid.
    const bool shape_tested = (layer->layer_mask & vyr::common::kLayerMaskShapeExactGrid) != 0;
    if (layer->eflags & kRebuildStGeometry) return shape_tested ? int(QO_OPERATION_NOT_AVAILABLE) : S_layer_generate_spix(inst, *layer);
    if (!(layer->eflags & kRebuildBinaryKinds)) return 0;
    return (layer->layer_mask & vyr::common::kLayerMaskShapeExactGrid) ? S_layer_generate_sparse_spix(inst, *layer)
                                                                          : S_layer_generate_spix(inst, *layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
