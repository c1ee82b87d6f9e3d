// The archive step of a multiversioned archiving table: the history table brought up to
// date with a stretch of a lineage. The open versions of the rows the stretch changed
// close at the archive moment, and the rows as the stretch's end state has them open new
// versions. Both statements run in the caller's transaction, which the server commits
// or rolls back; nothing commits here.
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "archive/ora_archive.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "shared_state/ora_moments.h"
#include "shared_state/ora_sm_store.h"
#include "raster_store/ora_raster_column.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "stream/ora_feature_rows.h"
#include "vyr/archive_record.h"
#include "vyr/backend/version_sql.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/archive_step_sql.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "stream/ora_query_support.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

constexpr char16_t kArchiveOpenEnd[] = u"'9999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS'";
// Column-registry flag of a column stored as LONG RAW.
constexpr int32_t kColumnLongRaw = 0x8;

bool at_same_name(const VYRWCHAR* a, const VYRWCHAR* b) {
  return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b));
}

// The history table's columns but its own row id and the two dates: the whole list,
// the part before the first date column and the part after it.
struct StepColumns {
  U all, before, after;
  bool long_raw = false;
  std::vector<U> copied, long_raw_names;  // for the row-by-row copy
};

int step_columns(const DB_COLUMN_REGINFO* defs, int16_t count, const DB_ARCHIVE_INFO& a, StepColumns* out) {
  bool past_dates = false;
  for (int16_t i = 0; i < count; ++i) {
    const DB_COLUMN_REGINFO& d = defs[i];
    if (at_same_name(d.column_name, a.from_date) || at_same_name(d.column_name, a.to_date)) {
      past_dates = true;
      continue;
    }
    if (d.object_flags & DB_COLREG_ROWID) continue;
    const U name = vyr::core::wstr(d.column_name);
    if (int rc = db_ddl_name_check(name)) return rc;
    if (d.object_flags & kColumnLongRaw) out->long_raw = true;
    (d.object_flags & kColumnLongRaw ? out->long_raw_names : out->copied).push_back(name);
    out->all += (out->all.empty() ? u"" : u",") + name;
    U& part = past_dates ? out->after : out->before;
    part += (part.empty() ? u"" : u",") + name;
  }
  return out->all.empty() ? QO_NOTHING_TO_DESCRIBE : 0;
}

// The bound values of the stretch's records, in the order their texts carry the
// markers (lineage name, end state, start state, each with the record's suffix). The
// back-end's sub-lineage texts always carry markers; a record whose text carries the
// numbers binds nothing.
struct StepValue {
  std::string name;
  int64_t value;
};

void stretch_values(const DB_LINEAGE_SUBQUERY& q, std::vector<StepValue>* out) {
  if (std::u16string_view(q.text).find(u":lineage_name") == std::u16string_view::npos) return;
  const std::string k = q.identifier > 0 && q.identifier < 0x7f ? std::string(1, char(q.identifier)) : std::string();
  out->push_back({":lineage_name" + k, q.lineage_name});
  out->push_back({":state_id" + k, q.high_id});
  out->push_back({":start_id" + k, q.low_id});
}

// One statement run once: the moment first, then the NUMBERs, all by position or all by
// name. Oracle's error becomes the instance's on a failure: -51.
int step_run(DB_INSTANCE* inst, const U& sql, uint8_t* moment, const std::vector<StepValue>& values,
             const char* moment_name) {
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  std::vector<std::array<uint8_t, kOraNumberBytes>> numbers(values.size());
  vya.bind_count = int32_t(values.size()) + 1;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0)
    rc = moment_name ? db_vya_bind_by_name(&vya, moment_name, moment, 7, SQLT_DAT, nullptr, nullptr)
                     : db_vya_bind_by_pos(&vya, 1, moment, 7, SQLT_DAT, nullptr, nullptr);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) {
    db_int64_to_oracle_number(values[i].value, numbers[i].data());
    rc = moment_name
             ? db_vya_bind_by_name(&vya, values[i].name.c_str(), numbers[i].data(), kOraNumberBytes, SQLT_VNU, nullptr,
                                   nullptr)
             : db_vya_bind_by_pos(&vya, int32_t(i + 2), numbers[i].data(), kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  }
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_archive_table Execute error (%d).\n",
                     e.code);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: %U\n", sql.c_str());
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return rc;
}

// The column definitions of the history table, released with the hook on every path.
struct HistoryDefs {
  const DB_INSTANCE_HOOKS* hooks = nullptr;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t count = 0;
  ~HistoryDefs() {
    if (records && hooks && hooks->column_defs_release) hooks->column_defs_release(count, records);
  }
};

}  // namespace

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" int DB_registered_table_archive_table(DB_INSTANCE* inst, const DB_REGINFO* business, int64_t archive_time,
                                                 const DB_LINEAGE_SUBQUERY* stretch) {
  if (!inst || !business || !stretch) return QO_INVALID_POINTER;
  for (int i = 0; i < 3; ++i)
    if (!stretch[i].text) return QO_INVALID_PARAM_VALUE;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.archive_find_hook || !h.registration_by_name_hook || !h.column_defs_hook) return QO_INVALID_POINTER;
  try {
    // 1. The archive record, the history registration and its column definitions.
    const U table = vyr::core::wstr(business->owner) + u"." + vyr::core::wstr(business->table_name);
    DB_ARCHIVE_INFO archive{};
    if (int rc = h.archive_find_hook(h.server_context, table.c_str(), business->registration_id, &archive)) return rc;
    DB_REGINFO history{};
    if (int rc = h.registration_by_name_hook(h.server_context, archive.history_table_name, &history)) return rc;
    HistoryDefs defs;
    defs.hooks = &h;
    if (int rc = db_get_table_column_defs_hook(inst, archive.history_table_name, &defs.records, &defs.count))
      return rc;

    // 2. Column lists; every name that reaches the texts checked as written.
    StepColumns columns;
    if (int rc = step_columns(defs.records, defs.count, archive, &columns)) return rc;
    const U H = vyr::core::wstr(archive.history_table_name);
    const U to = vyr::core::wstr(archive.to_date);
    const U R = vyr::core::wstr(business->rowid_column);
    for (const U* name : {&H, &to, &R})
      if (int rc = db_ddl_name_check(*name)) return rc;

    // LONG RAW values go row by row. The first block of history row ids is drawn
    // before anything changes: a sequence made at that draw commits, and a commit
    // half-way would keep a half-done step.
    OraHistoryIds ids;
    struct IdsBack {
      DB_INSTANCE* inst;
      const DB_REGINFO& history;
      OraHistoryIds& ids;
      ~IdsBack() { db_history_ids_return(inst, history, &ids); }
    } ids_back{inst, history, ids};
    if (columns.long_raw) {
      if (columns.copied.empty()) return QO_NOTHING_TO_DESCRIBE;
      int64_t id = 0;
      if (int rc = db_history_ids_take(inst, history, &ids, &id)) return rc;
      // The id drawn stays first for the copy.
      --ids.first;
      ++ids.count;
    }
    // A binary layer's features (and their grid rows) go to the history layer's tables.
    bool binary = false;
    OraHistoryLayers layers;
    if (history.object_flags & DB_REG_LAYER) {
      QO_LAYER* layer = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, business->table_name, nullptr, business->owner, &layer))
        return rc;
      if (!layer) return QO_LAYER_NOEXIST;
      binary = db_feature_storage_kind(layer->eflags) != 0;
      if (binary)
        if (int rc = db_archive_history_layers(inst, *business, history, &layers)) return rc;
    }

    // 3. The adds rows of the stretch that no state of it deleted again.
    const U A = db_make_adds_table_name(business->registration_id, business->owner);
    const U D = db_make_deletes_table_name(business->registration_id, business->owner);
    const U SL1 = stretch[0].text, SL2 = stretch[1].text, SL3 = stretch[2].text;
    const U source = vyr::common::archive_changed_rows_sql(A, D, R, SL1, SL2);

    std::vector<StepValue> changed;
    stretch_values(stretch[0], &changed);
    stretch_values(stretch[1], &changed);

    OraNamedNumbers values;
    for (const StepValue& v : changed) values.emplace_back(v.name, v.value);
    // 4. The features the new versions reference that the history layer lacks, and their
    // grid rows.
    if (binary)
      if (int rc = db_archive_history_layer_step(inst, layers, history, source, values)) return rc;
    // 5. The documents of the new versions' XML columns that the history lacks, bound
    // like the source.
    if (history.object_flags & DB_REG_XML) {
      std::vector<U> xml;
      for (int16_t i = 0; i < defs.count; ++i)
        if (defs.records[i].vyr_type == kRegisteredXmlType) xml.push_back(vyr::core::wstr(defs.records[i].column_name));
      if (int rc = S_populate_history_xmls(inst, *business, history, xml, source, true, values)) return rc;
    }

    // 6. The rasters the new versions name that the history lacks, bound like the source.
    if (history.object_flags & DB_REG_RASTER) {
      dbRasterColumn op(inst, nullptr);
      if (int rc = op.updateHistory(*business, history, source, values)) return rc;
    }

    // The moment as the history's dates are kept: a DATE of the server's local time.
    uint8_t moment[7] = {};
    if (int rc = db_moment_to_ora_date(archive_time * 1000, OraTimeBase::kLocal, moment)) return rc;

    // 7. The open versions of the changed rows close at the moment.
    static const vyr::common::ArchiveStepSqlPolicy kOracle{u":1", U(u"to_date(") + kArchiveOpenEnd + u")"};
    std::vector<StepValue> all;
    for (int i = 0; i < 3; ++i) stretch_values(stretch[i], &all);
    if (int rc = step_run(inst, vyr::common::archive_close_versions_sql(kOracle, H, to, A, D, R, SL1, SL2, SL3), moment,
                          all, nullptr))
      return rc;

    // 8. The rows as the end state has them open new versions: with LONG RAW values one
    // by one, else in one statement with history row ids from the registration's sequence.
    if (columns.long_raw) {
      OraHistoryRowCopy copy;
      copy.history = &history;
      copy.table = H;
      copy.columns = columns.copied;
      copy.long_raw = columns.long_raw_names;
      copy.from_date = vyr::core::wstr(archive.from_date);
      copy.to_date = to;
      copy.rowid_column = R;
      copy.source = source;
      copy.source_rowid = u"a.rowid";
      copy.adds = A;
      copy.values = values;
      copy.moment = moment;
      if (int rc = db_ddl_name_check(copy.from_date)) return rc;
      return S_history_table_insert(inst, copy, &ids);
    }
    const U sequence =
        OraSharedStateStore::rowid_sequence_make_name(vyr::core::wstr(history.owner), uint32_t(history.registration_id));
    const U append = columns.after.empty()
                         ? u"INSERT INTO " + H + u" SELECT " + columns.all + u",:archiving_time,TO_DATE(" +
                               kArchiveOpenEnd + u"),         (" + sequence + u".nextval) " + source
                         : u"INSERT INTO " + H + u" SELECT " + columns.before + u",:archiving_time,TO_DATE(" +
                               kArchiveOpenEnd + u"),           (" + sequence + u".nextval), " + columns.after +
                               u" " + source;
    return step_run(inst, append, moment, changed, ":archiving_time");
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
