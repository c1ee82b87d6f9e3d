#include "archive/ora_archive_differences.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "archive/ora_archive.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "shared_state/ora_moments.h"
#include "statement/ora_objects.h"
#include "stream/ora_archive_moment.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_state_edit.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/archive_record.h"
#include "vyr/backend/stream_archive.h"
#include "vyr/common/archive_differences.h"
#include "vyr/common/archive_moment.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"



using namespace vyr::ora;

namespace {

using U = std::u16string;

constexpr int32_t kDiffSdoStorage = 0x8000000;
constexpr int32_t kDiffWindowBinds = 4;

int diff_registration_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_REGINFO* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return h.registration_by_name_hook(h.server_context, name, out);
}

// The SDO window of the stream's spatial filter bound as ":gtype1" .. ":ordinates1": the
// filters' envelope as a rectangle of the layer's plane, else the first filter's shape.
int diff_bind_window(DB_STREAM* s, const QO_LAYER* l, DB_VYA* vya) {
  if (int32_t rc = db_sqltype_init_query(s, l)) return rc;
  const OraStreamFilterSet& f = s->filters;
  KxShape window = nullptr;
  struct Free {
    KxShape* shape;
    ~Free() {
      if (*shape) KxShapeFree(*shape);
    }
  } free_window{&window};
  COMPRESSED_FEATURE* shape = nullptr;
  if (f.min_x <= f.max_x && f.min_y <= f.max_y) {
    const int64_t system[4] = {f.min_x, f.min_y, f.max_x, f.max_y};
    if (int32_t kx = db_sdo_window_from_envelope(l, system, &window)) return MUB_map_shape_error_to_vyr(kx);
    shape = window;
  } else if (f.group.count > 0 && f.group.filters && f.group.filters[0].shape) {
    shape = f.group.filters[0].shape;
  } else {
    return QO_INVALID_PARAM_VALUE;
  }
  s->sdo->filter_mode = 1;
  int32_t rc = db_sqltype_buffer_feature(s, l, shape, 0);
  s->sdo->filter_mode = 0;
  if (rc != 0 && rc != QO_OUTSIDE_GEOGRAPHIC_RANGE) return rc;
  return db_sqltype_bind_columns(s, vya, 0);
}

// The rows whose versions began or ended inside the window, each with its earliest
// from-date and latest to-date, classified by common's rule; with a layer, only the
// rows whose shapes the stream's spatial filter's window meets.
int diff_classify(DB_STREAM* s, const U& sql, OraTimeBase base, OraArchiveDifferences* d, const QO_LAYER* layer) {
  DB_INSTANCE* inst = s->common.instance;
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  struct Free {
    DB_VYA* v;
    ~Free() { db_vya_free(v); }
  } free_vya{&vya};
  vya.bind_count = layer ? 4 + kDiffWindowBinds : 4;
  vya.define_count = 3;
  int rc = db_stream_prepare_stmt(s, &vya, sql.c_str());
  if (rc != 0) return rc > 0 ? QO_DB_IO_ERROR : rc;
  uint8_t window[4][11] = {};
  for (int i = 0; i < 4; ++i) {
    if ((rc = db_moment_to_ora_timestamp(i % 2 ? d->to : d->from, base, window[i]))) return rc;
    const std::string name = ":i" + std::to_string(i + 1);
    if (db_vya_bind_by_name(&vya, name.c_str(), window[i], 11, SQLT_TIMESTAMP, nullptr, nullptr) != 0)
      return db_stream_statement_failure(s, &vya, "DB_stream_query_archive_differences OCI Bind Error (%d).\n");
  }
  if (layer)
    if ((rc = diff_bind_window(s, layer, &vya)) != 0) return rc;
  // The fetch arrays are the connection's, made by its first classification.
  if ((rc = db_cache_archive_diff_arrays_init(inst)) != 0) return rc;
  int64_t* ids = d->fetched_ids.data();
  uint8_t* least = d->least.data();
  uint8_t* greatest = d->greatest.data();
  int16_t* ind = d->indicators.data();
  if (db_vya_define_by_pos(&vya, 1, ids, 8, SQLT_INT, ind, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&vya, 2, least, 11, SQLT_TIMESTAMP, ind + kArchiveDiffFetchRows, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&vya, 3, greatest, 11, SQLT_TIMESTAMP, ind + 2 * kArchiveDiffFetchRows, nullptr, nullptr) != 0)
    return db_stream_statement_failure(s, &vya, "DB_stream_query_archive_differences OCI Bind Error (%d).\n");
  int64_t before = 0;
  rc = db_vya_execute_stmt(&vya, kArchiveDiffFetchRows, kExecDefault);
  while (true) {
    if (rc != 0 && rc != 1403)
      return db_stream_statement_failure(s, &vya, "db_archive_update_lock_row: OCI Execute/Fetch Error (%d).\n");
    const int64_t total = db_vya_get_row_count(&vya);
    for (int64_t i = 0; i < total - before; ++i) {
      int64_t f = 0, t = 0;
      if (int r = db_moment_from_ora_timestamp(&least[size_t(i) * 11], base, &f)) return r;
      if (int r = db_moment_from_ora_timestamp(&greatest[size_t(i) * 11], base, &t)) return r;
      const int kind = vyr::common::archive_difference_kind(t < d->to ? -1 : t > d->to, f < d->from ? -1 : f > d->from);
      d->ids[kind].push_back(ids[i]);
    }
    before = total;
    if (rc == 1403) return 0;
    rc = db_vya_fetch(&vya, kArchiveDiffFetchRows);
  }
}

int diff_name(const U& name) { return db_ddl_name_check(name); }

// The moment's steps on Oracle: exclusive table locks on the connection, let go by its
// rollback.
class OraMomentSteps final : public vyr::common::OneNameMomentSteps {
 public:
  explicit OraMomentSteps(DB_INSTANCE* inst) : inst_(inst) {}

  // The locks end with a rollback, which would take the caller's own work with them.
  int may_start() override { return db_trans_in_user_trans(inst_) ? int(QO_TRANS_IN_PROGRESS) : 0; }

  int table_name(const VYRWCHAR* table, U* name) override {
    OraTableName parts;
    // The names go into the statements: each part an identifier, checked as written.
    if (int rc = db_parse_table_name(table, db_connected_user(inst_), &parts)) return rc;
    *name = parts.owner + u"." + parts.table;
    return db_ddl_name_check(*name);
  }

  // Each lock waits for the writers of its table to end.
  int lock(const U& name) override {
    const U sql = u"LOCK TABLE " + name + u" IN EXCLUSIVE MODE";
    return db_execute_immediate(inst_, sql.c_str(), 0, kExecPlain);
  }

  // The clock is read to the millisecond while rows keep microseconds: a change
  // committed in the millisecond read would lie after a moment cut there. The moment is
  // that millisecond's end, and the locks hold until the DBMS's clock has passed it, so
  // no later change takes a time at or before it.
  int clock(double* moment) override {
    int64_t now_ms = 0;
    int rc = db_archive_current_ms(inst_, &now_ms);
    if (rc == 0) rc = db_moment_to_ole_date(now_ms + 1, moment);
    if (rc == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return rc;
  }

  int release() override { return db_rollback(inst_) != 0 ? int(QO_DB_IO_ERROR) : 0; }

 private:
  DB_INSTANCE* inst_;
};

}  // namespace

extern "C" {

int DB_archive_differences_init(DB_INSTANCE* inst, int32_t count, const VYRWCHAR* const* tables, double* moment) {
  return vyr::common::db_archive_differences_moment(inst, count, tables, moment, OraMomentSteps(inst));
}

int DB_stream_query_archive_differences(DB_STREAM* stream, const DB_REGINFO* registration,
                                        const DB_ARCHIVE_INFO* archive, double from, double to, int64_t counts[3],
                                        int64_t* ids[3]) {
  if (!stream || !registration || !archive || !counts || !ids || !stream->common.instance) return QO_INVALID_POINTER;
  for (int k = 0; k < 3; ++k) counts[k] = 0, ids[k] = nullptr;
  DB_INSTANCE* inst = stream->common.instance;
  OraArchiveDifferences& d = inst->archive_differences;
  try {
    // The last classification goes first: a difference query never reads half of two.
    for (auto& l : d.ids) l.clear();
    if (int rc = db_moment_from_ole_date(from, &d.from)) return rc;
    if (int rc = db_moment_from_ole_date(to, &d.to)) return rc;
    U table = U(registration->owner) + u"." + registration->table_name;
    U rowid = registration->rowid_column;
    U from_date = u"KWX_FROM_DATE", to_date = u"KWX_TO_DATE";
    OraTimeBase base = OraTimeBase::kUtc;
    if (registration->object_flags & DB_REG_HISTORY) {
      // A history table's versions carry the business table's row id, its dates are the
      // server's local time.
      DB_REGINFO business{};
      if (int rc = diff_registration_by_name(inst, archive->table_name, &business)) return rc;
      rowid = business.rowid_column;
      from_date = archive->from_date;
      to_date = archive->to_date;
      base = OraTimeBase::kLocal;
    }
    for (const U* name : {&table, &rowid, &from_date, &to_date})
      if (int rc = diff_name(*name)) return rc;
    vyr::core::wcopy(stream->query.table, QO_LAYER_TABLE_LEN, registration->table_name);
    vyr::core::wcopy(stream->query.owner, QO_LAYER_NAME_LEN, registration->owner);
    U window = u"(" + from_date + u" > :i1 AND " + from_date + u" <= :i2) OR (" + to_date + u" > :i3 AND " + to_date +
               u" <= :i4)";
    // The stream's spatial filter keeps the rows whose shapes meet its window: an
    // SDO_GEOMETRY layer's own window filter; no other storage's shapes are tested here,
    // and a classification that would drop the filter is refused.
    const QO_LAYER* layer = stream->filters.group.count > 0 ? stream->common.layer : nullptr;
    if (stream->filters.group.count > 0) {
      if (!layer) return QO_FILTER_WITHOUT_LAYER;
      if (!db_equal_table_names(inst, table.c_str(), layer->owner, layer->table_name)) return QO_WRONG_LAYER_OR_TABLE;
      if (!(layer->eflags & kDiffSdoStorage)) return QO_FUNCTION_NOT_SUPPORTED;
      const U shapes = U(layer->table_name) + u"." + layer->spatial_column;
      if (int rc = diff_name(shapes)) return rc;
      window = u"(" + window + u") AND mdsys.sdo_filter(" + shapes +
               u", mdsys.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE'";
    }
    const U sql = u"SELECT " + rowid + u", MIN(" + from_date + u"), MAX(" + to_date + u") FROM " + table + u" WHERE " +
                  window + u" GROUP BY " + rowid;
    if (int rc = diff_classify(stream, sql, base, &d, layer)) {
      for (auto& l : d.ids) l.clear();
      return rc;
    }
    // The caller's copies; the instance keeps its own for the difference query.
    for (int k = 0; k < 3; ++k) {
      if (d.ids[k].empty()) continue;
      ids[k] = static_cast<int64_t*>(std::malloc(d.ids[k].size() * sizeof(int64_t)));
      if (!ids[k]) {
        for (int j = 0; j < 3; ++j) std::free(ids[j]), ids[j] = nullptr, counts[j] = 0;
        return QO_OUT_OF_MEMORY;
      }
      std::memcpy(ids[k], d.ids[k].data(), d.ids[k].size() * sizeof(int64_t));
      counts[k] = int64_t(d.ids[k].size());
    }
    return 0;
  } catch (const std::bad_alloc&) {
    for (auto& l : d.ids) l.clear();
    for (int j = 0; j < 3; ++j) std::free(ids[j]), ids[j] = nullptr, counts[j] = 0;
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
