// The history table of a multiversioned archiving table: made beside it with its columns
// (the row-id column NOT NULL), then the client's from-date and to-date columns, and the
// table's grants and check constraints. The server registers it afterwards.
#include <new>
#include <string>
#include <vector>

#include "archive/ora_archive.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_grants.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_create.h"
#include "tables/ora_table_support.h"
#include "versioning/ora_table_op_helpers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// Oracle's type code of an object column (SDO_GEOMETRY, ST_GEOMETRY, ...).
constexpr int32_t kOraObjectType = 108;
constexpr int32_t kOraDateType = 12;
constexpr int32_t kOraLongRawType = 24;

// The keyword the history table is made with: the registration's keyword for archive
// objects (<keyword>_ARCHIVE when the DBTUNE rows have it), else the keyword itself;
// -87 when neither exists. Empty: none.
int history_keyword(DB_INSTANCE* inst, const DB_REGINFO& r, U* out) {
  out->clear();
  if (!r.config_keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  const U archive = U(r.config_keyword) + u"_ARCHIVE";
  int rc = db_table_load_keyword(inst, archive.c_str(), &k);
  if (rc == 0) {
    *out = archive;
    return 0;
  }
  if (rc != QO_DBTUNE_KEYWORD_NOTFOUND) return rc;
  if ((rc = db_table_load_keyword(inst, r.config_keyword, &k)) != 0) return rc;
  *out = r.config_keyword;
  return 0;
}

// A name the client gave, as the statements write it: each part an identifier, the
// owner the connected user's when none is given.
int history_name(DB_INSTANCE* inst, const VYRWCHAR* name, U* out) {
  OraTableName parts;
  if (int rc = db_parse_table_name(name, db_connected_user(inst), &parts)) return rc;
  *out = parts.owner + u"." + parts.table;
  return db_ddl_name_check(*out);
}

}  // namespace

int db_archive_history_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* history_table,
                              const VYRWCHAR* from_column, const VYRWCHAR* to_column) {
  if (!inst || !reg || !history_table || !from_column || !to_column) return QO_INVALID_POINTER;
  if (reg->object_flags & DB_REG_ARCHIVING) return QO_ALREADY_ARCHIVING;
  // Oracle's connection reaches one database; a registration naming another is not ours.
  if (reg->database_name[0]) return QO_INVALID_DATABASE;
  try {
    U history;
    if (int rc = history_name(inst, history_table, &history)) return rc;
    const U from = from_column, to = to_column;
    for (const U* name : {&from, &to})
      if (int rc = db_ddl_name_check(*name); rc != 0 || name->find(u'.') != U::npos) return rc ? rc : QO_INVALID_NAME;
    const U table = U(reg->owner) + u"." + reg->table_name;
    if (int rc = db_ddl_name_check(table)) return rc;
    U keyword;
    if (int rc = history_keyword(inst, *reg, &keyword)) return rc;

    std::vector<DB_COLUMN_DEF> columns;
    std::vector<DB_VYA_COLUMN> described;
    if (int rc = db_table_copy_columns(inst, table, reg->rowid_column, &columns, &described)) return rc;
    // The object columns' metadata copies (SDO metadata, ST_Geometry registration) are
    // not built: such a table is refused before anything is made.
    for (const DB_VYA_COLUMN& d : described)
      if (d.type == kOraObjectType) return QO_FUNCTION_NOT_SUPPORTED;
    for (const U* name : {&from, &to}) {
      DB_COLUMN_DEF date{};
      vyr::core::wcopy(date.name, DB_COLUMN_NAME_LEN, name->c_str());
      date.type = DB_CT_DATE;
      date.nullable = 0;
      columns.push_back(date);
      DB_VYA_COLUMN d{};
      d.type = kOraDateType;
      described.push_back(d);
    }
    if (int rc = DB_table_create_using_dbmstypes(inst, history.c_str(), int32_t(columns.size()), columns.data(),
                                                 keyword.c_str(), DB_TABLE_KIND_HISTORY, described.data()))
      return rc;
    // Exactly the table's grants: an UPDATE grantee gets no INSERT or DELETE here.
    int rc = db_table_copy_grants(inst, reg->table_name, history, false);
    if (rc == 0) rc = db_table_copy_check_constraints(inst, reg->table_name, history.c_str());
    if (rc != 0) {
      // The new table goes again; the copy's failure stays the error.
      const DB_XERR kept = inst->common.xerr;
      DB_table_drop(inst, history.c_str());
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// One statement of the duplication with the old and new fid bound by name: the rows it
// changed. Its failure is logged with the text and is the instance's DBMS error: -51.
int fid_copy(DB_INSTANCE* inst, const U& sql, int64_t new_fid, int64_t old_fid, const char* failure, int64_t* rows) {
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  vya.bind_count = 2;
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":start_row_id", &new_fid, 8, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, ":fid", &old_fid, 8, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc == 0 && rows) *rows = db_vya_get_row_count(&vya);
  if (rc != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, e.code, sql.c_str());
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return rc;
}

}  // namespace

int S_generate_F_records(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER& layer) {
  const U H = U(history.owner) + u"." + history.table_name;
  const U column = layer.spatial_column, hid = history.rowid_column;
  const U F = db_make_feature_table_name_for_layer(&layer, true);
  const U S = U(layer.owner) + u".S" + vyr::core::widen(std::to_string(layer.layer_id));
  for (const U* name : {&H, &column, &hid, &F, &S})
    if (int rc = db_ddl_name_check(*name)) return rc;
  {
    // A LONG RAW feature table is copied through its rows: not built, refused untouched.
    DB_VYA vya{};
    db_vya_init(inst, &vya);
    vya.define_count = 1;
    int rc = db_vya_prepare_stmt(&vya, (u"SELECT points FROM " + F).c_str());
    DB_VYA_COLUMN points{};
    if (rc == 0) rc = db_vya_describe_column(&vya, &points, 1);
    db_vya_free(&vya);
    if (rc != 0) return QO_DB_IO_ERROR;
    if (points.type == kOraLongRawType) return QO_FUNCTION_NOT_SUPPORTED;
  }
  const U fid_sequence = OraSharedStateStore::fid_sequence_make_name(layer.owner, uint32_t(layer.layer_id));
  const U copy_f = u"INSERT INTO " + F +
                   u" (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,    min_measure,max_measure,area,len,"
                   u"points) SELECT :start_row_id,numofpts,entity,eminx,eminy,    emaxx,emaxy,eminz,emaxz,min_measure,"
                   u"max_measure,area,len,points FROM " +
                   F + u"    WHERE fid = :fid";
  const U copy_s = u"INSERT INTO " + S + u" (sp_fid,gx,gy,eminx,eminy,emaxx,emaxy)    SELECT :start_row_id,gx,gy,"
                   u"eminx,eminy,emaxx,emaxy FROM " + S + u" WHERE sp_fid = :fid";
  const U move = u"UPDATE " + H + u" SET " + column + u" = :start_row_id WHERE " + hid + u" = (SELECT MAX(" + hid +
                 u") FROM " + H + u" WHERE " + column + u" = :fid)";
  // Rows without a shape share no feature: a NULL group is no duplicate.
  const U shared = u"SELECT " + column + u",count(*) FROM " + H + u" WHERE " + column + u" IS NOT NULL GROUP BY " +
                   column + u" having count(*) > 1";
  while (true) {
    int64_t fid = 0, uses = 0;
    {
      OraCursor c;
      int rc = c.prepare(inst, nullptr, shared);
      if (rc == 0) rc = c.execute();
      if (rc == QO_NO_MORE_ROWS) return 0;
      if (rc != 0) return rc;
      int ind = 0;
      c.getInt64(1, &ind, &fid);
      c.getInt64(2, &ind, &uses);
    }
    for (int64_t i = 1; i < uses; ++i) {
      // The new fid from the layer's own sequence, so later features never meet it.
      int64_t copy = 0;
      if (int rc = db_shared_state_store().sequence_get_nextval(inst, fid_sequence, &copy))
        return rc == -900 ? QO_DB_IO_ERROR : rc;
      int64_t moved = 0;
      if (int rc = fid_copy(inst, copy_f, copy, fid, "S_generate_F_records: %d Error inserting to F table. SQL: %U\n",
                            nullptr))
        return rc;
      if (int rc = fid_copy(inst, copy_s, copy, fid, "S_generate_F_records: %d Error inserting to S table. SQL: %U\n",
                            nullptr))
        return rc;
      if (int rc = fid_copy(inst, move, copy, fid, "S_generate_F_records: %d Error inserting to B table. SQL: %U\n",
                            &moved))
        return rc;
      // A round that moves no row would find the same fid again without end.
      if (moved != 1) return QO_DB_IO_ERROR;
    }
  }
}

}  // namespace vyr::ora
