// The binary columns of a registered table, and a binary layer's feature table, turned
// from LONG RAW into BLOB or back. A column is copied aside, dropped, added as the other
// type and filled again from its copy; from the moment it is dropped its copy holds the
// only values, so after any later failure the copy stays and its name is reported. A
// feature table is rebuilt as a twin that replaces it once every row is in it.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "instance/ora_binary_conversion.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_grants.h"
#include "layers/ora_layer_accessors.h"
#include "layers/ora_layer_flags.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_storage.h"
#include "registry/ora_attribute_migration.h"
#include "statement/ora_cursor.h"
#include "statement/ora_kept_indexes.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_describe.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora::binary_conversion {
namespace {

using Text = std::u16string;

constexpr uint16_t kOraLongRaw = 24, kOraBlob = 113;
constexpr int32_t kRegVersioned = 0x8, kRegMvView = 0x80;
constexpr size_t kCopySuffixRoom = 25;  // longer table names do not take "__BC"
constexpr int64_t kFeatureWindow = 100;
// A value the client reads back whole to write it as LONG RAW (the fetch's buffer).
constexpr int64_t kLongRawReadMax = 65535;

Text qualified(const Text& owner, const Text& table) {
  return owner.empty() ? db_sql_identifier(table) : db_sql_identifier(owner) + u"." + db_sql_identifier(table);
}

int32_t commit_interval(const DB_INSTANCE* inst) {
  return inst->config && inst->config->autocommit > 0 ? inst->config->autocommit : 1000;
}

// Oracle's code of the last failure (the instance's extended error), for the log lines.
int32_t ora_code(const DB_INSTANCE* inst) { return int32_t(inst->common.xerr.dbms_code); }

// A statement the conversion cannot go on without: 0 or -51 with the error kept.
int run(DB_INSTANCE* inst, const Text& sql) {
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  return ora == 0 ? 0 : QO_DB_IO_ERROR;
}

// Drops a table this call made, the first failure's extended error kept.
void drop_made(DB_INSTANCE* inst, const Text& table) {
  const DB_XERR kept = inst->common.xerr;
  db_execute_immediate(inst, (u"DROP TABLE " + table).c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
}

// The failure's extended error names the table that holds what was not put back.
int kept_in(DB_INSTANCE* inst, const Text& copy, int rc) {
  const Text text = u"The values are kept in " + copy;
  vyr::core::wcopy(inst->common.xerr.text, DB_XERR_TEXT_LEN, text.c_str());
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Binary conversion stopped: the values are kept in %U\n",
                   copy.c_str());
  return rc;
}

// Values of the copy whose size the client cannot read back in one piece.
int too_long_to_read(DB_INSTANCE* inst, const Text& table, const Text& column, bool* too_long) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT COUNT(*) FROM " + table + u" WHERE DBMS_LOB.GETLENGTH(" + column + u") > " +
                         vyr::common::db_decimal(kLongRawReadMax));
  if (rc == 0) rc = c.execute();
  int64_t n = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, &n);
  *too_long = n > 0;
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

// BLOB values written into a LONG RAW column row by row: `source` selects a key text and
// the value of every row that has one, `target` writes :value where the key is :key.
// Commits every `interval` rows and at the end.
int blobs_to_long_raw(DB_INSTANCE* inst, const Text& source, const Text& target, int32_t interval) {
  OraCursor read, write;
  int rc = read.prepare(inst, nullptr, source);
  if (rc == 0) rc = write.prepare(inst, nullptr, target);
  if (rc != 0) return QO_DB_IO_ERROR;
  int32_t since_commit = 0;
  std::vector<unsigned char> value(static_cast<size_t>(kLongRawReadMax));
  for (rc = read.execute(); rc == 0; rc = read.fetch()) {
    VYRWCHAR key[64] = {};
    int ind = 0, value_ind = 0;
    int32_t len = 0;
    if ((rc = read.getWString(1, &ind, key, 64)) != 0) break;
    if ((rc = read.getBlobSegment(2, int32_t(value.size()), &value_ind, &len, value.data())) != 0) break;
    if ((rc = write.setBlob(1, 0, std::span<const unsigned char>(value.data(), size_t(len)))) != 0) break;
    if ((rc = write.setWString(2, 0, key)) != 0) break;
    if ((rc = write.execute()) != 0) break;
    if (++since_commit >= interval) {
      if ((rc = db_commit(inst)) != 0) break;
      since_commit = 0;
    }
  }
  if (rc != QO_NO_MORE_ROWS) return rc < 0 ? rc : QO_DB_IO_ERROR;
  return db_commit(inst);
}

struct Column {
  Text owner, table, name;
  Text table_sql() const { return qualified(owner, table); }
  Text name_sql() const { return db_sql_identifier(name); }
};

// The copy's name: the table's with "__BC" when that is short enough, else one made of
// the registration and the connection, so that it is a valid name no other run uses.
Text copy_name(const DB_INSTANCE* inst, const Column& c, int64_t registration_id) {
  if (c.table.size() <= kCopySuffixRoom) return qualified(c.owner, c.table + u"__BC");
  return qualified(c.owner, u"VYR_BC_" + vyr::common::db_decimal(registration_id) + u"_" +
                                vyr::common::db_decimal(inst->own_vyr_id));
}

// The table's segment: its tablespace and size, for the copy's storage; none found
// leaves the copy to the schema's defaults.
int copy_storage(DB_INSTANCE* inst, const Column& c, Text* clause) {
  clause->clear();
  OraCursor s;
  int rc = s.prepare(inst, nullptr, u"SELECT bytes, tablespace_name FROM USER_SEGMENTS WHERE SEGMENT_NAME = :segment_name");
  if (rc == 0) rc = s.setWString(1, 0, c.table.c_str());
  if (rc == 0) rc = s.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int64_t bytes = 0;
  VYRWCHAR tablespace[129] = {};
  int ind = 0;
  if (rc == 0) rc = s.getInt64(1, &ind, &bytes);
  if (rc == 0) rc = s.getWString(2, &ind, tablespace, 129);
  if (rc != 0) return QO_DB_IO_ERROR;
  if (tablespace[0])
    *clause =
        u" tablespace " + db_sql_identifier(tablespace) + u" storage (initial " + vyr::common::db_decimal(bytes) + u")";
  return 0;
}

// The copy of the column's values by row id, as BLOBs, committed; nothing left behind
// when it fails.
int db_copy_binary_column(DB_INSTANCE* inst, const Column& c, const Text& copy, bool to_blob) {
  const Text col = c.name_sql();
  Text storage;
  if (int rc = copy_storage(inst, c, &storage)) return rc;
  // A copy left by an earlier failure may hold the only values: its name taken fails here.
  if (int rc = run(inst, u"CREATE TABLE " + copy + u" (row_id UROWID, " + col + u" BLOB)" + storage)) return rc;
  int rc = run(inst, u"INSERT INTO " + copy + u" (row_id, " + col + u") (SELECT ROWID, " +
                         (to_blob ? u"TO_LOB(" + col + u")" : col) + u" FROM " + c.table_sql() + u")");
  if (rc == 0) rc = db_commit(inst);
  if (rc != 0) drop_made(inst, copy);
  return rc;
}

// One column turned into the other binary type.
int S_convert_attr_binary(DB_INSTANCE* inst, const Column& c, uint16_t from, int64_t registration_id,
                          int32_t interval) {
  const bool to_blob = from == kOraLongRaw;
  const Text t = c.table_sql(), col = c.name_sql(), copy = copy_name(inst, c, registration_id);
  if (int rc = db_copy_binary_column(inst, c, copy, to_blob)) return rc;
  if (!to_blob) {
    bool too_long = false;
    int rc = too_long_to_read(inst, copy, col, &too_long);
    if (rc == 0 && too_long) rc = QO_OPERATION_NOT_AVAILABLE;
    if (rc != 0) {
      drop_made(inst, copy);
      return rc;
    }
  }
  if (int rc = run(inst, u"ALTER TABLE " + t + u" DROP COLUMN " + col)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_convert_attr_binary::Error dropping binary column (%d)\n",
                     ora_code(inst));
    drop_made(inst, copy);
    return rc;
  }
  // From here on the copy holds the column's only values.
  if (int rc = run(inst, u"ALTER TABLE " + t + u" ADD " + col + (to_blob ? u" BLOB" : u" LONG RAW"))) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_convert_attr_binary::Error adding new binary column (%d)\n",
                     ora_code(inst));
    return kept_in(inst, copy, rc);
  }
  int rc = 0;
  if (to_blob) {
    rc = run(inst, u"UPDATE " + t + u" a SET " + col + u" = (SELECT b." + col + u" FROM " + copy +
                       u" b WHERE b.row_id = a.ROWID)");
    if (rc == 0) rc = db_commit(inst);
  } else {
    rc = blobs_to_long_raw(inst,
                           u"SELECT ROWIDTOCHAR(row_id), " + col + u" FROM " + copy + u" WHERE " + col + u" IS NOT NULL",
                           u"UPDATE " + t + u" SET " + col + u" = :value WHERE ROWID = CHARTOROWID(:row_key)", interval);
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_convert_attr_binary::Error copying tempLOB to baseLob (%d).\n",
                     ora_code(inst));
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    inst->common.xerr = kept;
    return kept_in(inst, copy, rc);
  }
  drop_made(inst, copy);
  return 0;
}

// Every column of the table of that Oracle type; *converted set when one was. The
// registered table's columns get their registry rows' new kind (its adds table has none).
int db_convert_binary_columns(DB_INSTANCE* inst, const Text& owner, const Text& table, uint16_t type,
                              int64_t registration_id, int32_t interval, bool registered, bool* converted) {
  std::vector<DB_COLUMN_DEF> columns;
  std::vector<int32_t> types;
  if (int32_t rc = db_table_describe_columns(inst, qualified(owner, table).c_str(), nullptr, &columns, &types)) return rc;
  std::vector<Text> names;
  for (size_t i = 0; i < columns.size() && i < types.size(); ++i)
    if (types[i] == type) names.emplace_back(vyr::core::wstr(columns[i].name));
  for (const Text& n : names) {
    if (int rc = S_convert_attr_binary(inst, Column{owner, table, n}, type, registration_id, interval)) return rc;
    *converted = true;
    if (!registered) continue;
    if (int rc = db_column_registry_set_binary_kind(inst, owner, table, n.c_str(), type == kOraLongRaw)) return rc;
  }
  return 0;
}

// The registered table and, when versioned, its adds table.
int convert_registered_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, uint16_t type, bool* converted) {
  const Text owner = vyr::core::wstr(reg.owner), table = vyr::core::wstr(reg.table_name);
  for (const Text& n : {owner, table})
    if (db_schema_name_check(n) != 0) return QO_INVALID_NAME;
  const int32_t interval = commit_interval(inst);
  if (int rc = db_convert_binary_columns(inst, owner, table, type, reg.registration_id, interval, true, converted))
    return rc;
  if (!(reg.object_flags & kRegVersioned)) return 0;
  return db_convert_binary_columns(inst, owner, u"A" + vyr::common::db_decimal(reg.registration_id), type,
                                   reg.registration_id, interval, false, converted);
}

int rebuild_mv_view(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  if (!(reg.object_flags & kRegMvView)) return 0;
  DB_REGINFO copy = reg;
  return db_registered_table_remake_imv_view(inst, &copy, false);
}

const Text kFeatureColumns =
    u"fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len";

// The rows of a LONG RAW feature table in windows of 100 ids, each point list made a BLOB.
int copy_features_to_blob(DB_INSTANCE* inst, const Text& feature, const Text& twin, const Text& columns,
                          int32_t interval) {
  OraCursor range;
  int rc = range.prepare(inst, nullptr, u"SELECT MIN(FID),MAX(FID) FROM " + feature + u" WHERE FID > 0");
  if (rc == 0) rc = range.execute();
  int64_t low = 0, high = 0;
  int low_ind = 0, high_ind = 0;
  if (rc == 0) rc = range.getInt64(1, &low_ind, &low);
  if (rc == 0) rc = range.getInt64(2, &high_ind, &high);
  if (rc != 0) return QO_DB_IO_ERROR;
  if (low_ind == vyr::common::kCursorNull) return 0;  // no rows
  OraCursor insert;
  rc = insert.prepare(inst, nullptr,
                      u"INSERT INTO " + twin + u" (" + columns + u",points) (SELECT " + columns + u",TO_LOB(points) FROM " +
                          feature + u" WHERE fid >= :fid1 and fid <= :fid2)");
  if (rc != 0) return QO_DB_IO_ERROR;
  int64_t copied = 0;
  for (int64_t from = low; from <= high; from += kFeatureWindow) {
    int32_t rows = 0;
    if ((rc = insert.setInt64(1, 0, from)) != 0 || (rc = insert.setInt64(2, 0, from + kFeatureWindow - 1)) != 0 ||
        (rc = insert.executeCount(&rows)) != 0)
      return QO_DB_IO_ERROR;
    copied += rows;
    if (copied >= interval && (rc = db_commit(inst)) != 0) return rc;
  }
  return db_commit(inst);
}

// The rows of a BLOB feature table: the numbers in one statement, then each point list
// written as LONG RAW.
int copy_features_to_long_raw(DB_INSTANCE* inst, const Text& feature, const Text& twin, const Text& columns,
                              int32_t interval) {
  if (int rc = run(inst, u"INSERT INTO " + twin + u" (" + columns + u") (SELECT " + columns + u" FROM " + feature + u")"))
    return rc;
  if (int rc = db_commit(inst)) return rc;
  return blobs_to_long_raw(inst, u"SELECT TO_CHAR(fid), points FROM " + feature + u" WHERE points IS NOT NULL",
                           u"UPDATE " + twin + u" SET points = :value WHERE fid = TO_NUMBER(:fid_key)", interval);
}

// Every feature row into the twin of the new storage.
int db_copy_binary_features(DB_INSTANCE* inst, const Text& feature, const Text& twin, const Text& columns,
                            int32_t new_storage) {
  const int32_t interval = commit_interval(inst);
  return new_storage == kStorageBlob ? copy_features_to_blob(inst, feature, twin, columns, interval)
                                     : copy_features_to_long_raw(inst, feature, twin, columns, interval);
}

// The twin of the feature table in the new storage, with the keyword's storage clause.
int S_create_new_feature_table(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k, const Text& twin,
                               int32_t new_storage) {
  if (k) {
    const VYRWCHAR* clause = vyr::common::db_dbtune_param_get_string(k, kF_STORAGE);
    if (clause && vyr::common::db_dbtune_clause_ends_ddl(clause)) return QO_INVALID_PARAM_VALUE;
  }
  const int32_t eflags = (layer.eflags & ~kStorageBinaryKinds) | new_storage;
  const Text ddl = db_feature_table_ddl(twin, layer.layer_id, eflags, LayerSizeEstimate{}, k).table;
  if (run(inst, ddl) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_new_feature_table(%U) Error(%d).\n", twin.c_str(),
                     ora_code(inst));
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int S_convert_binary_features(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t converted_storage) {
  int32_t new_storage = 0;
  if (converted_storage == kStorageLongRaw) new_storage = kStorageBlob;
  else if (converted_storage == kStorageBlob) new_storage = kStorageLongRaw;
  else return QO_UNSUPPORTED_STORAGE;
  const Text feature = db_layer_feature_table(inst, layer), twin = feature + u"__BC";
  const Text bare = u"F" + vyr::common::db_decimal(layer.layer_id);
  Text columns = kFeatureColumns;
  if (layer.eflags & kLayerAnnotation) columns += u",anno_text";
  if (int rc = db_schema_name_check(vyr::core::wstr(layer.owner))) return rc;
  if (new_storage == kStorageLongRaw) {
    bool too_long = false;
    if (int rc = too_long_to_read(inst, feature, u"points", &too_long)) return rc;
    if (too_long) return QO_OPERATION_NOT_AVAILABLE;
  }
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (layer.layer_config[0])
    if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer.layer_config, &k)) return rc;
  if (int rc = S_create_new_feature_table(inst, layer, k, twin, new_storage)) return rc;
  int rc = db_copy_binary_features(inst, feature, twin, columns, new_storage);
  // Readers of the layer keep their rights on the table that replaces the old one.
  if (rc == 0) rc = db_table_copy_grants_of(inst, layer.owner, bare.c_str(), twin);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_convert_binary_features::Error inserting features (%d)\n",
                     ora_code(inst));
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    inst->common.xerr = kept;
    drop_made(inst, twin);
    return rc;
  }
  if ((rc = db_drop_primary_constraint(inst, layer)) != 0) {
    drop_made(inst, twin);
    return rc;
  }
  if (run(inst, u"DROP TABLE " + feature) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_convert_binary_feature::Error dropping existing feature table (%U) (%d)\n", feature.c_str(),
                     ora_code(inst));
    const DB_XERR kept = inst->common.xerr;
    db_rollback(inst);
    inst->common.xerr = kept;
    drop_made(inst, twin);
    return QO_DB_IO_ERROR;
  }
  // The features are in the twin alone now.
  if (run(inst, u"RENAME " + bare + u"__BC TO " + bare) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_convert_binary_features::Error renaming new feature table (%d)\n",
                     ora_code(inst));
    return kept_in(inst, twin, QO_DB_IO_ERROR);
  }
  if ((rc = db_layer_create_feat_indices(inst, layer, k)) != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "S_convert_binary_features::Error creating new feature table indices (%d)\n", rc);
    return rc;
  }
  return 0;
}

uint16_t column_type_of(int32_t direction) { return direction == 1 ? kOraLongRaw : kOraBlob; }

}  // namespace
}  // namespace vyr::ora::binary_conversion

namespace vyr::ora {

using namespace binary_conversion;

int db_convert_binary_table(DB_INSTANCE* inst, int32_t direction, const DB_REGINFO* registration) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    bool converted = false;
    if (int rc = convert_registered_columns(inst, *registration, column_type_of(direction), &converted)) return rc;
    return rebuild_mv_view(inst, *registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_convert_binary_layer(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t direction, int32_t* storage_flag,
                            const DB_REGINFO* registration, int32_t* attributes_converted,
                            int32_t* features_converted) {
  if (!inst || !layer || !storage_flag || !registration || !attributes_converted || !features_converted)
    return QO_INVALID_POINTER;
  *attributes_converted = *features_converted = 0;
  vyr_xerr_clear(&inst->common.xerr);
  const int32_t converted_storage = direction == 1 ? kStorageLongRaw : kStorageBlob;
  *storage_flag = direction == 1 ? kStorageBlob : kStorageLongRaw;
  try {
    bool attributes = false;
    if (int rc = convert_registered_columns(inst, *registration, column_type_of(direction), &attributes)) return rc;
    *attributes_converted = attributes ? 1 : 0;
    if (layer->eflags & converted_storage) {
      if (int rc = S_convert_binary_features(inst, *layer, converted_storage)) return rc;
      *features_converted = 1;
    }
    if (!*attributes_converted && !*features_converted) return QO_NOTHING_TO_CONVERT;
    return rebuild_mv_view(inst, *registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
