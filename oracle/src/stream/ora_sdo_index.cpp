// The Oracle Spatial index of SDO_GEOMETRY layers.
#include "stream/ora_sdo_index.h"

#include <charconv>
#include <initializer_list>
#include <new>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/layer.h"

namespace vyr::ora {

namespace {

// Both paths honour this bit: a drop answers 0 before any SQL is built, while a create still
// checks names, column and parameters and stops just before the DDL.
constexpr int32_t kLayerNoTables = 0x20;  // a layer kept without its storage
constexpr char16_t kIndexType[] = u"MDSYS.SPATIAL_INDEX";

// The longest value, -2147483648, takes 11 characters, so the 16-byte buffer cannot run out and
// the result's error code needs no test.
std::u16string number(int32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return vyr::core::widen(std::string(buf, r.ptr));
}

// Every name the index DDL writes is a plain or well-formed quoted identifier.
int sdo_index_check_names(std::initializer_list<std::u16string_view> names) {
  // Identifiers cannot be bound in DDL and are concatenated into it, so callers run this before
  // building a statement. The first name refused ends the loop and its code is returned.
  for (std::u16string_view n : names)
    if (int rc = db_ddl_name_check(n)) return rc;
  return 0;
}

// A DBTUNE text that goes inside PARAMETERS('...'): a quote would end the literal and a
// ';' the statement, so neither is taken.
int sdo_index_check_clause(std::u16string_view text) {
  // One such character anywhere refuses the whole text; nothing is escaped. An empty text passes.
  return text.find_first_of(u"';") == std::u16string_view::npos ? 0 : QO_INVALID_PARAM_VALUE;
}

// The column is of an object type: 0; -114 when not; the statement's failure.
int require_object_column(DB_INSTANCE* inst, const std::u16string& sql) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  // Describing the select is enough to learn the column's type, so no row is fetched and an empty
  // table can be checked too.
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 0, kExecDescribe);
  DB_VYA_COLUMN col{};
  if (rc == 0) rc = db_vya_describe_column(&vya, &col, 1);
  db_vya_free(&vya);
  // Only a positive code is the DBMS's own and needs mapping; a negative one is already a return
  // code of this library and passes unchanged.
  if (rc > 0) rc = db_map_dbms_error(inst, rc);
  if (rc != 0) return rc;
  return col.type == SQLT_NTY ? 0 : QO_INVALID_COLUMN_KIND;
}

// Runs the index DDL: done, or already there (1702, 29879); otherwise the error is kept
// with the index type named and the transaction rolled back.
int run_index_ddl(DB_INSTANCE* inst, const std::u16string& sql, const char* message) {
  const int32_t code = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  if (code == 0 || code == 1702 || code == 29879) {
    // An accepted 1702 or 29879 counts as success, so no error may stay behind in the instance for
    // the caller to find.
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  DB_OCI_ERROR e;
  db_instance_get_oci_error(&e, inst);
  // The code the execution returned takes precedence over the one read back; a code of 0 or below
  // leaves the latter in place.
  if (code > 0) e.code = code;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, e.code, vyr::core::narrow(sql).c_str());
  // The error is stored before the rollback, which is a further database call and could replace
  // what OCI holds. The index type is appended after it because it adds to the stored error.
  db_instance_set_dbms_error(inst, &e);
  db_instance_xerr_append_name(inst, kIndexType);
  db_rollback_work(inst);
  return QO_DB_IO_ERROR;
}

// Drops the layer's index: 0, or Oracle's code. A failed drop rolls the transaction back
// only when asked: a create that drops an index it no longer wants answers 0, and the
// caller's work must survive it.
int drop_sdo_index(DB_INSTANCE* inst, const QO_LAYER* layer, bool roll_back) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  if (layer->eflags & kLayerNoTables) return 0;
  try {
    const std::u16string index = db_make_attr_index_name(layer->layer_id, nullptr);
    if (int rc = sdo_index_check_names({index})) return rc;
    const std::u16string sql = u"DROP INDEX " + index + u" ";
    const int32_t code = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    if (code == 0 || code == 1702) return 0;
    DB_OCI_ERROR e;
    db_instance_get_oci_error(&e, inst);
    if (code > 0) e.code = code;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_sqltype_drop_index() ExImmed Error (%d)\nSQL:\n%s\n\n",
                     e.code, vyr::core::narrow(sql).c_str());
    db_instance_set_dbms_error(inst, &e);
    db_instance_xerr_append_name(inst, kIndexType);
    if (roll_back) db_rollback_work(inst);
    // Unlike run_index_ddl, which answers -51, this hands back Oracle's own code, so a caller must
    // expect positive values beside the negative library codes.
    return e.code;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace

// The clause is built apart from the statement and appended only when complete, so every failure
// and every early return leaves *sql as it was. A maxlevel of 30, a commit interval of 100 and no
// index shape append " PARAMETERS('SDO_MAXLEVEL = 30,SDO_COMMIT_INTERVAL = 100')".
int db_sqltype_make_index_parameters(DB_INSTANCE* /*inst*/, std::u16string* sql, const QO_LAYER* layer,
                                     const DB_DBTUNE_SDO_PARAMS& p) {
  int32_t kind = 0;
  // The layer call requires all three outputs, but only the kind decides anything here.
  double p1 = 0, p2 = 0, p3 = 0;
  if (int32_t rc = MUB_layerinfo_get_spatial_index(layer, &kind, &p1, &p2, &p3)) return rc;
  if (kind == -1) return 0;
  if (kind != 0 && kind != -2) return QO_INVALID_SPATIAL_INDEX;
  if (int rc = sdo_index_check_clause(p.index_shape)) return rc;
  std::u16string clause = u"PARAMETERS('";
  // The length of the bare opening; if it is unchanged after the three parts, none was set and no
  // clause is written.
  const size_t empty = clause.size();
  if (p.maxlevel != -1) clause += u"SDO_MAXLEVEL = " + number(p.maxlevel) + u",";
  if (p.commit_interval != -1) clause += u"SDO_COMMIT_INTERVAL = " + number(p.commit_interval) + u",";
  if (p.index_shape[0]) clause += std::u16string(p.index_shape) + u",";
  if (clause.size() == empty) return 0;
  // Each part ends with a comma, so exactly one is left over to remove; the length test above
  // guarantees that it is a comma and not the opening quote.
  clause.pop_back();
  *sql += u" " + clause + u"')";
  return 0;
}

int db_sqltype_drop_index(DB_INSTANCE* inst, const QO_LAYER* layer) { return drop_sdo_index(inst, layer, true); }

int db_sqltype_create_index(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_DBTUNE_SDO_PARAMS& params) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    // A first grid size of -1 means that the layer wants no index. The result of the drop is only
    // logged, so a failed drop does not fail the create.
    if (layer->gsize1 == -1) {
      const int dropped = drop_sdo_index(inst, layer, false);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_sqltype_create_index: drop_spidx ret=%d\n", dropped);
      return 0;
    }
    const std::u16string owner(layer->owner), table(layer->table_name), column(layer->spatial_column);
    const std::u16string index = db_make_attr_index_name(layer->layer_id, layer->owner);
    if (int rc = sdo_index_check_names({owner, table, column, index})) return rc;
    // Checked before the DDL so that a column of another type gives -114 and no transaction is
    // rolled back.
    if (int rc = require_object_column(inst, u"SELECT " + column + u" FROM " + owner + u"." + table)) return rc;
    std::u16string sql = u"CREATE INDEX " + index + u" ON " + owner +
                         u"." + table + u"(" + column + u") INDEXTYPE IS " + kIndexType + u" ";
    if (int rc = db_sqltype_make_index_parameters(inst, &sql, layer, params)) return rc;
    // Placed after the parameters are made, so a bad index kind or shape text is reported even for
    // a layer without storage.
    if (layer->eflags & kLayerNoTables) return 0;
    return run_index_ddl(inst, sql, "db_sqltype_create_index() ExImmed Error (%d)\nSQL:\n%s\n\n");
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A non-empty parameters text wins over the keyword, yet a keyword that is passed is still read
// and checked, and its failure ends the call before any DDL.
int db_sqltype_create_index_by_param(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                     const VYRWCHAR* column, const VYRWCHAR* parameters,
                                     const DB_DBTUNE_KEYWORD* keyword) {
  if (!inst || !table || !index || !column) return QO_INVALID_POINTER;
  try {
    if (int rc = sdo_index_check_names({table, index, column})) return rc;
    if (int rc = require_object_column(inst, u"SELECT " + std::u16string(column) + u" FROM " + table)) return rc;
    std::u16string text = u" ";
    if (keyword) {
      auto* p = new DB_DBTUNE_SDO_PARAMS{};
      const int rc = db_dbtune_get_sdo_params(keyword, p);
      // The adds-table shape comes first, then the general one, then a single blank, which gives
      // PARAMETERS(' '). The string copies the text, so the record can be deleted right after.
      if (rc == 0) text = p->a_index_shape[0] ? p->a_index_shape : p->index_shape[0] ? p->index_shape : u" ";
      delete p;
      if (rc) return rc;
      if (int bad = sdo_index_check_clause(text)) return bad;
    }
    std::u16string sql = u"CREATE INDEX " + std::u16string(index) + u" ON " + table + u"(" + column +
                         u") INDEXTYPE IS " + kIndexType + u" ";
    // The caller's text must be the complete clause, keyword included, because only the DBTUNE
    // text is wrapped in PARAMETERS('...').
    if (parameters && parameters[0]) sql += u" " + std::u16string(parameters);
    else sql += u" PARAMETERS('" + text + u"')";
    return run_index_ddl(inst, sql, "db_sqltype_create_index_by_param() ExImmed Error (%d)\nSQL:\n%s\n\n");
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora

// Clears the instance's old error, resolves the layer's DBTUNE keyword to SDO parameters, fills in
// defaults and leaves the index itself to db_sqltype_create_index.
extern "C" int DB_sqltype_create_index(DB_INSTANCE* inst, const QO_LAYER* layer) {
  using namespace vyr::ora;
  if (!inst || !layer) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    const VYRWCHAR* name = layer->layer_config[0] ? layer->layer_config : u"DEFAULTS";
    DB_DBTUNE_KEYWORD* keyword = nullptr;
    int rc = vyr::common::db_dbtune_get_keyword(inst, 0, name, &keyword);
    // A lookup that succeeds without giving a record is turned into an error, since the parameters
    // are read from it next.
    if (rc != 0 || !keyword) return rc != 0 ? rc : QO_DBTUNE_KEYWORD_NOTFOUND;
    auto* p = new DB_DBTUNE_SDO_PARAMS{};
    rc = db_dbtune_get_sdo_params(keyword, p);
    if (rc == 0) {
      if (p->level < 1) p->level = 6;
      // Anything below 1 is replaced, the unset mark -1 included: -1 becomes 100, while 250 stays.
      // With this and the next default, an index made through this entry names both values,
      // whereas a direct call with -1 omits them.
      if (p->commit_interval < 1) p->commit_interval = 100;
      if (p->maxlevel < 1) p->maxlevel = 30;
      rc = db_sqltype_create_index(inst, layer, *p);
    }
    delete p;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
