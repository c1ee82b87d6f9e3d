// The raster-column catalogue rows on DB2: written through the engine's procedures of the
// admin schema (which commit inside the DBMS) with the column kept in step with the
// Spatial Extender's registrations, read by id and as the listing through the shared
// bodies, the ids of the columns made on a base column's views, and the business table
// checked before a raster column is added to it.
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_gse.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "raster_store/db2_raster_columns.h"
#include "spatial_ref/db2_spatial_refs.h"
#include "tables/db2_table_describe.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_column_defs.h"
#include "vyr/cli/raster_store/raster_column_list.h"
#include "vyr/cli/raster_store/raster_column_verify.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::db2 {

// The client library's listing block: a record, a reference and its text per entry.
static_assert(sizeof(QO_RASTERCOLUMN) == 744, "the raster-column record keeps its 744 bytes");
static_assert(RASTERCOLUMN_TEXT_BYTES == 1024, "a listed reference's text keeps its 1,024 bytes");

namespace {

using Text = std::u16string;

// DB2's duplicate key.
constexpr int32_t kDuplicateKey = -803;
constexpr int32_t kIn = int32_t(vyr::common::ParamDirection::kInput);

Text call_text(const char16_t* procedure, const char16_t* markers) {
  return u"CALL " + db_make_vyr_object_name(procedure) + markers;
}

Text raster_columns(const DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kRasterColumns); }

// The primary's statements, with a client's transaction left for the client to end.
const vyr::cli::PrimaryCalls& catalogue_calls() {
  static const vyr::cli::PrimaryCalls calls = [] {
    vyr::cli::PrimaryCalls c = db2_primary_calls();
    c.commit = [](DB_INSTANCE* inst) { return db_trans_in_user_trans(inst) ? 0 : db_commit_ddlsql(inst); };
    c.rollback = [](DB_INSTANCE* inst) { return db_trans_in_user_trans(inst) ? 0 : db_rollback_ddlsql(inst); };
    return c;
  }();
  return calls;
}

// The SRID of a reference, made when none equal to it is stored; the reference carries it.
int find_srid(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid) {
  const int rc = db_sp_spatial_ref_def_insert(inst, ref, srid);
  if (rc == 0) ref->srid = *srid;
  return rc;
}

// The SRID the column reads now (0 for none), by its row.
int current_srid(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* srid);

// A new reference of a column: its SRID's values changed in place when no other column
// or layer uses it, else the column moved to an SRID equal to the new reference.
int update_spatial_reference(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  const Text table = raster_columns(inst);
  const vyr::cli::PrimaryCalls& calls = catalogue_calls();
  vyr::odbc::CliCursor count;
  const vyr::common::CursorParam id{DB_CT_INTEGER, 4};
  int rc = calls.prepare(count, inst,
                         u"SELECT COUNT(DISTINCT a.rastercolumn_id) + COUNT(DISTINCT b.layer_id) FROM " + table +
                             u" a LEFT OUTER JOIN " + db_make_system_table_name(inst, SystemTable::kLayers) +
                             u" b ON (a.srid = b.srid OR a.srid = b.secondary_srid) WHERE a.srid = (SELECT srid FROM " +
                             table + u" WHERE rastercolumn_id = ?)",
                         std::span(&id, 1), false);
  if (rc == 0) rc = count.setInt(1, 0, column->rastercolumn_id);
  // The NULLs the count leaves out ("01003") are no failure.
  if (rc == 0) rc = count.execute();
  int64_t users = 0;
  bool null = false;
  if (rc == 0) rc = calls.int64(count, 1, &null, &users);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) return rc;
  int32_t srid = 0;
  if (users <= 1) {
    if ((rc = current_srid(inst, column->rastercolumn_id, &srid)) != 0) return rc;
    // A column without a reference has nothing to change in place.
    if (srid > 0) {
      column->coordref->srid = srid;
      return db_sp_gsecoordsysref_def_delete(inst, column->coordref);
    }
  }
  if ((rc = find_srid(inst, column->coordref, &srid)) != 0) return rc;
  const int32_t spec[] = {DB_CT_INTEGER, 4, kIn, DB_CT_INTEGER, 4, kIn};
  vyr::odbc::CliCursor move;
  rc = move.prepareCallWithDirections(inst, nullptr, call_text(u"vyr_upd_ras_srid", u"(?,?)"), 2, spec,
                                      vyr::odbc::kCursorPrimaryDefault);
  if (rc == 0) rc = move.setInt(1, 0, column->rastercolumn_id);
  if (rc == 0) rc = move.setInt(2, 0, srid);
  return rc == 0 ? move.execute() : rc;
}

const vyr::cli::RasterColumnDefPolicy& catalogue_policy() {
  static const vyr::cli::RasterColumnDefPolicy policy = [] {
    vyr::cli::RasterColumnDefPolicy p{};
    p.calls = &catalogue_calls();
    // The procedures commit inside the DBMS: there is no transaction to start.
    p.trans_start = [](DB_INSTANCE*) { return 0; };
    p.call = [](const DB_INSTANCE*, vyr::cli::RasterColumnCall which) -> Text {
      using vyr::cli::RasterColumnCall;
      switch (which) {
        case RasterColumnCall::insert: return call_text(u"vyr_insert_raster", u"(?,?,?,?,?,?,?,?,?,?,?,?)");
        case RasterColumnCall::remove: return call_text(u"vyr_delete_raster", u"(?)");
        case RasterColumnCall::rename: return call_text(u"vyr_rename_raster", u"(?,?)");
        case RasterColumnCall::update: return call_text(u"vyr_update_raster", u"(?,?,?,?,?)");
        case RasterColumnCall::update_migrate: break;
      }
      return Text();
    };
    p.select = db_raster_column_select;
    p.view_ids_select = [](const DB_INSTANCE* inst) {
      return u"SELECT rastercolumn_id FROM " + raster_columns(inst) + u" WHERE base_rastercolumn_id = ?";
    };
    p.duplicate_key_code = kDuplicateKey;
    p.find_srid = find_srid;
    p.update_spatial_reference = update_spatial_reference;
    p.check_privileges = db_raster_column_privileges;
    p.export_failure = db_raster_export_failure;
    p.by_id_condition = u" WHERE rastercolumn_id = ?";
    p.rename_id_first = true;
    return p;
  }();
  return policy;
}

int current_srid(DB_INSTANCE* inst, int32_t rastercolumn_id, int32_t* srid) {
  *srid = 0;
  KxCoordRef* ref = nullptr;
  if (db_coordref_create_with_text(&ref, RASTERCOLUMN_TEXT_BYTES) != 0) return QO_OUT_OF_MEMORY;
  QO_RASTERCOLUMN row{};
  row.coordref = ref;
  const int rc = vyr::cli::db_rastercolumn_get_info_by_id(catalogue_policy(), inst, rastercolumn_id, &row);
  if (rc == 0 && row.coordref) *srid = row.coordref->srid;
  db_coordref_free_with_text(ref);
  return rc;
}

// DB2's names for the shared check of a new raster column's business table.
const vyr::cli::RasterVerifyPolicy kRasterVerifyPolicy{
    [](DB_INSTANCE* inst, const Text& name, Text* owner, Text* table) {
      TableName parsed;
      if (int rc = db_parse_table_name(inst, name, vyr::core::wstr(inst->current_user), false, &parsed)) return rc;
      *owner = parsed.owner;
      *table = parsed.table;
      return 0;
    },
    [](const Text& a, const Text& b) { return db_compare_names(a.c_str(), b.c_str()) == 0; },
    [](const Text& name) { return db_ascii_upper(name); },
    [](const DB_INSTANCE* inst) { return vyr::core::wstr(inst->current_user); },
    [](const DB_INSTANCE* inst) { return vyr::core::wstr(inst->database); },
    [](DB_INSTANCE* inst, const Text& qualified, std::vector<DB_COLUMN_DEF>* columns) {
      Db2Described described;
      if (int rc = db_table_describe_from_dbms(inst, qualified.c_str(), nullptr, &described)) return rc;
      *columns = described.defs;
      return 0;
    },
};

// Each entry's privileges, as a read of one row gives them.
int list_privileges(DB_INSTANCE* inst, std::vector<vyr::cli::RasterColumnEntry>& entries) {
  for (vyr::cli::RasterColumnEntry& e : entries)
    if (int rc = db_raster_column_privileges(inst, &e.record)) return rc;
  return 0;
}

const vyr::cli::RasterColumnListPolicy kListPolicy{
    -1,  // every database's columns are listed
    [](DB_INSTANCE* inst, bool) { return db_raster_column_select(inst) + u" ORDER BY rastercolumn_id"; },
    [](DB_INSTANCE* inst) { return vyr::core::wstr(inst->database); },
    list_privileges,
};

template <class Body>
int guarded(DB_INSTANCE* inst, const char* message, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return db_raster_export_failure(inst, message, QO_OUT_OF_MEMORY);
  }
}

}  // namespace

int db_raster_export_failure(DB_INSTANCE* inst, const char* message, int rc) {
  if (rc == 0 || !inst) return rc;
  VyrErrlog* log = inst->common.log;
  if (rc == QO_DB_IO_ERROR && inst->common.xerr.code == QO_DB_IO_ERROR) {
    // The export's name, as the message begins with it.
    const std::string text = message;
    std::string name = text.substr(0, text.find(' '));
    if (name.size() < 2 || name.compare(name.size() - 2, 2, "()") != 0) name += "()";
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "\nError: %s\n       SQL state (%U)\n       %U\n", name.c_str(),
                     inst->common.xerr.text, inst->common.xerr.message);
  }
  MUB_print_vyrerr(log, VYR_LOG_ERROR, message, rc);
  return rc;
}

}  // namespace vyr::db2

using vyr::db2::catalogue_policy;
using vyr::db2::guarded;

extern "C" {

int DB_sp_rastercolumn_def_insert(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return guarded(inst, "DB_sp_rastercolumn_def_insert error %d\n", [&] {
    const int rc = vyr::cli::db_sp_rastercolumn_def_insert(catalogue_policy(), inst, column);
    if (rc != 0) return rc;
    // The Spatial Extender's registration follows the row; without it the row still holds.
    const DB_XERR kept = inst->common.xerr;
    (void)vyr::db2::db_sp_gselayers_def_raster_insert(inst, column, column->coordref ? column->coordref->srid : 0);
    inst->common.xerr = kept;
    return 0;
  });
}

int DB_sp_rastercolumn_def_delete(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  if (!inst) return QO_INVALID_POINTER;
  return guarded(inst, "DB_sp_rastercolumn_def_delete error %d\n", [&] {
    // The row is read before the cache lets it go: a read after would keep it cached.
    QO_RASTERCOLUMN row{};
    int rc = vyr::cli::db_rastercolumn_get_info_by_id(catalogue_policy(), inst, rastercolumn_id, &row);
    if (rc == 0) rc = vyr::cli::db_sp_rastercolumn_def_delete(catalogue_policy(), inst, rastercolumn_id);
    if (rc != 0) return rc;
    rc = vyr::db2::db_sp_gselayers_def_raster_delete(inst, row.owner, row.table_name, row.column_name);
    // A column the Spatial Extender does not hold is unregistered already.
    return rc == QO_LAYER_NOEXIST ? 0 : vyr::db2::db_raster_export_failure(inst, "DB_sp_rastercolumn_def_delete error %d\n", rc);
  });
}

int DB_sp_rastercolumn_def_update(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return guarded(inst, "DB_sp_rastercolumn_def_update error %d\n", [&] {
    const int rc = vyr::cli::db_sp_rastercolumn_def_update(catalogue_policy(), inst, column);
    // The cached row is the one before the change.
    db_rastercolumn_cache_remove(inst, nullptr, column->rastercolumn_id);
    return rc;
  });
}

int DB_sp_rastercolumn_def_rename(DB_INSTANCE* inst, int32_t rastercolumn_id, const VYRWCHAR* new_name) {
  if (!inst || !new_name) return QO_INVALID_POINTER;
  return guarded(inst, "DB_sp_rastercolumn_def_rename error %d\n", [&] {
    const int rc = vyr::cli::db_sp_rastercolumn_def_rename(catalogue_policy(), inst, rastercolumn_id, new_name);
    db_rastercolumn_cache_remove(inst, nullptr, rastercolumn_id);
    return rc;
  });
}

int DB_rastercolumn_verify_table(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  return guarded(inst, "DB_rastercolumn_verify_table error %d\n", [&] {
    return vyr::db2::db_raster_export_failure(inst, "DB_rastercolumn_verify_table error %d\n",
                                              vyr::cli::db_rastercolumn_verify_table(vyr::db2::kRasterVerifyPolicy, inst, column));
  });
}

int DB_rastercolumn_get_info_by_id(DB_INSTANCE* inst, DB_STREAM*, int32_t rastercolumn_id, QO_RASTERCOLUMN* column) {
  return guarded(inst, "DB_rastercolumn_get_info_by_id error %d\n", [&] {
    return vyr::cli::db_rastercolumn_get_info_by_id(catalogue_policy(), inst, rastercolumn_id, column);
  });
}

int DB_rastercolumn_get_info_list(DB_INSTANCE* inst, QO_RASTERCOLUMN** list, int32_t* count) {
  if (!inst || !list || !count) {
    if (list) *list = nullptr;
    if (count) *count = 0;
    return QO_INVALID_POINTER;
  }
  return guarded(inst, "DB_rastercolumn_get_info_list error %d\n", [&] {
    vyr::db2::db_instance_xerr_clear(inst);
    const int rc = vyr::cli::rastercolumn_list(inst, catalogue_policy().calls[0], vyr::db2::kListPolicy, list, count);
    return vyr::db2::db_raster_export_failure(inst, "DB_rastercolumn_get_info_list error %d\n", rc);
  });
}

int DB_view_rastercolumn_get_ids(DB_INSTANCE* inst, int32_t base_rastercolumn_id, int32_t* count, int32_t** ids) {
  return guarded(inst, "DB_view_rastercolumn_get_ids error %d\n", [&] {
    const int rc = vyr::cli::db_view_rastercolumn_get_ids(catalogue_policy(), inst, base_rastercolumn_id, count, ids);
    return vyr::db2::db_raster_export_failure(inst, "DB_view_rastercolumn_get_ids error %d\n", rc);
  });
}

}  // extern "C"
