/*
 * Walks the result columns of a prepared DB2 statement, turns each into a client definition with
 * its fetch buffer, and separately looks up the names DB2 gives its SQL types. db_describe_select
 * drives the walk: binary columns go on to a type-name test, and a geometry may then give the
 * stream a layer record that noreg_layer fills for an unregistered table. db_describe_sql_text
 * prepares a text and takes the same walk without a stream, so that path makes no layer. Type
 * names are kept in one process-wide table under a mutex, which is not held while the driver is
 * asked.
 */
#include "statement/db2_describe.h"

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "catalog/db2_describe_types.h"
#include "catalog/db2_names.h"
#include "connection/db2_attrs.h"
#include "connection/db2_errors.h"
#include "connection/db2_session_stats.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/spatial_types.h"
#include "vyr/common/desc_column_records.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/server_config.h"

namespace vyr::db2 {

namespace {

// Room for 128 characters and the terminator, for column names and type names alike.
constexpr SQLSMALLINT kNameBuffer = 129;
// The longest column name accepted: 31 characters pass, 32 end the describe with QO_NAME_TOO_LONG.
constexpr size_t kMaxColumnName = 31;
// A stream's spatial kind of a geometry column, and what a stream fetching shapes adds to
// its own layer record.
constexpr int32_t kSpatialKind = 5;
constexpr int32_t kLayerShapeFetchFlags = 0xB0081;

// False as well when the instance has no server configuration, so 64-bit columns are then
// described the older way, VYR_STATE_ID as a double for instance.
bool int64_types(const DB_INSTANCE* inst) { return inst->server_config && inst->server_config->int64types; }

// The failed call's diagnostic as the stream's extended error (the instance's without one).
int cli_failure(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor* statement, SQLRETURN rc) {
  // The diagnostics belong to the statement handle and the next CLI call on it discards them, so
  // they are read before anything else is asked of the statement.
  DB_CLI_ERROR record{};
  db_cli_get_diag_record(&record, inst, statement->statement(), rc);
  if (stream)
    db_cli_set_stream_xerr(stream, record);
  else
    db_cli_set_instance_xerr(inst, record);
  return QO_DB_IO_ERROR;
}

// The size passed leaves out one character (256 of 258 bytes), so the zeroed buffer stays
// terminated whatever the driver writes. The text means something only when *rc succeeded; callers
// test that first.
std::u16string type_name_of(vyr::odbc::CliCursor* statement, int16_t column, SQLRETURN* rc) {
  SQLWCHAR text[kNameBuffer] = {};
  SQLSMALLINT length = 0;
  *rc = statement->resultColumnAttribute(SQLUSMALLINT(column), driver::kColUdtTypeName, text,
                                         SQLSMALLINT(sizeof text - sizeof(SQLWCHAR)), &length, nullptr);
  return reinterpret_cast<const char16_t*>(text);
}

// Whether a binary column is a geometry; with a stream that has no layer, the stream's
// own layer record for it.
int db_describe_spatial_column(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor* statement, int16_t column,
                            bool* spatial, int32_t* kind_slot) {
  *spatial = false;
  int32_t kind = 0, nullable = 0;
  // Kind 2 (an INTEGER) and kind 0 both count as no geometry here; only a driver failure is passed
  // on as an error.
  if (int rc = db_verify_spatial_col(inst, statement, column, &kind, &nullable)) return rc;
  if (kind != 1) return 0;
  *spatial = true;
  // A stream that already has a layer keeps it, and its kind slot stays at the zero it was
  // allocated with.
  if (!stream || stream->common.layer) return 0;
  if (kind_slot) *kind_slot = kSpatialKind;
  int32_t made = 0;
  return vyr::cli::db_stream_own_layer(inst, stream, &made);
}

// An insert or change of an unregistered table: the layer record the stream made takes
// the table's names, the column's shape kinds and, without the client's reference, the
// table's extent and reference.
int noreg_layer(DB_INSTANCE* inst, DB_STREAM* s, vyr::odbc::CliCursor* statement, int16_t column,
                const DB_COLUMN_DEF& def) {
  // The stream learns its spatial column even when the layer turns out to be a cached one; the
  // layer's own copy below is taken from this field.
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars, vyr::core::wstr(def.name));
  QO_LAYER* layer = s->common.layer;
  // A layer of the cache is not the stream's to fill.
  if (!layer || layer->layer_id != -1) return 0;
  // Layer id -1 marks the record as the stream's own. Writing these names into a cached layer
  // would change it for its other users.
  vyr::core::wcopy(layer->owner, QO_LAYER_NAME_LEN, vyr::core::wstr(s->table_owner));
  vyr::core::wcopy(layer->table_name, QO_LAYER_TABLE_LEN, vyr::core::wstr(s->table_name));
  vyr::core::wcopy(layer->spatial_column, QO_LAYER_NAME_LEN, vyr::core::wstr(s->spatial_column));
  int32_t flags = 0;
  if (int rc = db_get_spatial_col_eflags(inst, statement, column, &flags)) return rc;
  layer->eflags = flags | kLayerShapeFetchFlags;
  // With a reference from the client the table's own is not looked up, which also spares the two
  // calls below.
  if (s->coordref) return 0;
  int32_t shape_type = 0, srid = 0, shape_flags = 0;
  double extent[4] = {};
  // This call supplies the srid that the reference lookup needs, so the second call runs only when
  // the first returned 0.
  int rc = DB_table_get_shape_type(inst, s->table_owner, s->table_name, def.name, &shape_type, &srid, nullptr,
                                   &shape_flags, nullptr, extent, nullptr);
  if (rc == 0) rc = DB_table_get_coordref(inst, s->table_owner, s->table_name, def.name, srid, layer->coordref);
  return rc;
}

}  // namespace

// Asks for the type name first, since a geometry is told by its name and not by its SQL type. Only
// when the name is no spatial one is the SQL type read, to tell an INTEGER (2) from the rest (0).
// *nullable is written for a geometry alone, so a caller must not read it for kinds 0 and 2.
int db_verify_spatial_col(DB_INSTANCE* inst, vyr::odbc::CliCursor* statement, int16_t column, int32_t* kind,
                          int32_t* nullable) {
  *kind = 0;
  SQLRETURN rc = SQL_SUCCESS;
  const std::u16string type = type_name_of(statement, column, &rc);
  SQLLEN number = 0;
  if (SQL_SUCCEEDED(rc)) {
    if (vyr::cli::db_spatial_type_code(type) >= 0) {
      // Only a plain SQL_NULLABLE counts as nullable; a driver that answers "unknown" gives 0.
      rc = statement->resultColumnAttribute(SQLUSMALLINT(column), SQL_DESC_NULLABLE, nullptr, 0, nullptr, &number);
      if (SQL_SUCCEEDED(rc)) {
        *kind = 1;
        *nullable = number == SQL_NULLABLE ? 1 : 0;
        return 0;
      }
    } else {
      rc = statement->resultColumnAttribute(SQLUSMALLINT(column), SQL_DESC_TYPE, nullptr, 0, nullptr, &number);
      if (SQL_SUCCEEDED(rc)) {
        *kind = number == SQL_INTEGER ? 2 : 0;
        return 0;
      }
    }
  }
  // Each of the three attribute calls ends here when it fails, with rc still holding that call's
  // code. The error goes to the instance, even when the describe runs for a stream.
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_verify_spatial_col() Error(%d)\n", int(rc));
  return cli_failure(inst, nullptr, statement, rc);
}

// Meant for a column already known to be a geometry: the type's code goes straight into the flag
// lookup without a test for a negative one. noreg_layer calls it only after db_verify_spatial_col
// has answered 1.
int db_get_spatial_col_eflags(DB_INSTANCE* inst, vyr::odbc::CliCursor* statement, int16_t column, int32_t* flags) {
  *flags = 0;
  SQLRETURN rc = SQL_SUCCESS;
  const std::u16string type = type_name_of(statement, column, &rc);
  if (!SQL_SUCCEEDED(rc)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_get_spatial_col_eflags() Error(%d)\n", int(rc));
    return cli_failure(inst, nullptr, statement, rc);
  }
  *flags = vyr::cli::db_spatial_type_layer_flags(vyr::cli::db_spatial_type_code(type));
  return 0;
}

// The four vectors in *out run in parallel, one element per result column in select order. After
// an error they may be filled only in part, so the caller should use them only on 0.
int db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor* statement, Db2Described* out) {
  *out = {};
  SQLSMALLINT count = 0;
  if (SQLRETURN rc = statement->resultColumnCount(&count); !SQL_SUCCEEDED(rc))
    return cli_failure(inst, stream, statement, rc);
  if (count <= 0) return QO_NOTHING_TO_DESCRIBE;
  out->defs.resize(size_t(count));
  out->lengths.resize(size_t(count));
  out->types.resize(size_t(count));
  out->sql_types.resize(size_t(count));
  if (stream) {
    // The new array is allocated before the old one is freed, so a stream that runs out of memory
    // keeps a valid pointer. It comes zeroed, and zero stands for a column without a spatial kind.
    auto* kinds = static_cast<int32_t*>(std::calloc(size_t(count), sizeof(int32_t)));
    if (!kinds) return QO_OUT_OF_MEMORY;
    std::free(stream->spatial_kinds);
    stream->spatial_kinds = kinds;
  }
  for (SQLSMALLINT i = 0; i < count; ++i) {
    SQLWCHAR name[kNameBuffer] = {};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // CLI counts columns from 1 while the vectors and the stream's shape_column count from 0,
    // hence i + 1 in the calls and i in the stores.
    SQLRETURN rc = statement->describeResultColumn(SQLUSMALLINT(i + 1), name, kNameBuffer, &name_length, &sql_type,
                                                   &size, &digits, &nullable);
    if (!SQL_SUCCEEDED(rc)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_describe_select describe error (%d), column %d.\n",
                       int(rc), int(i + 1));
      return cli_failure(inst, stream, statement, rc);
    }
    const std::u16string column(reinterpret_cast<const char16_t*>(name));
    // name_length is the full length the driver reports, even for a name cut to fit the buffer,
    // while column.size() counts what arrived. Either one above the limit refuses the name.
    if (size_t(name_length) > kMaxColumnName || column.size() > kMaxColumnName) {
      // The driver reported no error here, so the code and message are made by hand, on the
      // instance even when a stream is given.
      vyr_xerr_clear(&inst->common.xerr);
      inst->common.xerr.code = QO_NAME_TOO_LONG;
      const std::u16string message =
          u"Column name '" + column + u"' exceeds " + vyr::core::widen(std::to_string(kMaxColumnName)) +
          u" characters in length.";
      vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message);
      return QO_NAME_TOO_LONG;
    }
    // "Unknown" nullability counts as nullable here, the opposite of db_verify_spatial_col: only a
    // firm SQL_NO_NULLS makes the column not null.
    const Db2DescribedColumn d =
        db_describe_column(column, sql_type, int32_t(size), digits, nullable != SQL_NO_NULLS, int64_types(inst));
    DB_COLUMN_DEF& def = out->defs[size_t(i)];
    def = d.def;
    out->lengths[size_t(i)] = d.buffer_length;
    out->types[size_t(i)] = d.buffer_type;
    out->sql_types[size_t(i)] = sql_type;
    // A geometry arrives as binary, so other columns skip the extra attribute calls.
    if (d.buffer_type != SQL_C_BINARY) continue;
    bool spatial = false;
    if (int r = db_describe_spatial_column(inst, stream, statement, int16_t(i + 1), &spatial,
                                        stream ? &stream->spatial_kinds[i] : nullptr))
      return r;
    if (!spatial) continue;
    // Only the client's type changes; the buffer length and buffer type stay those of the binary
    // column.
    def.type = DB_CT_SHAPE;
    if (!stream) continue;
    stream->shape_column = i;
    if (stream->noreg_insert_mode || stream->noreg_dml_mode)
      if (int r = noreg_layer(inst, stream, statement, int16_t(i + 1), def)) return r;
  }
  // The session trace counts the describe.
  if (inst->session_stats && inst->session_stats->mode) ++inst->session_stats->current.describes;
  return 0;
}

// The text is prepared but not executed.
int db_describe_sql_text(DB_INSTANCE* inst, std::u16string_view sql, std::vector<vyr::common::DescColumn>* out) {
  out->clear();
  // One statement of the client's: nothing may follow it.
  if (int rc = vyr::common::db_sql_fragment_check(std::u16string(sql))) return rc;
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = statement.prepareStatementText(sql);
  if (!SQL_SUCCEEDED(r)) {
    // A missing table or column is told by its own code and returns before the instance's extended
    // error is set; any other SQLSTATE sets it.
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, statement.statement(), r);
    const std::string state = vyr::core::narrow(record.sqlstate);
    if (state == "42S02") return QO_TABLE_NOEXIST;
    if (state == "42S22") return QO_COLUMN_NOEXIST;
    db_cli_set_instance_xerr(inst, record);
    return QO_DB_IO_ERROR;
  }
  Db2Described described;
  if (int rc = db_describe_select(inst, nullptr, &statement, &described)) return rc;
  for (size_t i = 0; i < described.defs.size(); ++i)
    out->push_back(vyr::common::db_described_column_desc(described.defs[i], described.lengths[i], described.types[i]));
  return 0;
}

// Describes the two columns that have no result column to ask DB2 about. The name is matched
// through db_compare_names and copied into the definition as the client wrote it.
bool db_describe_pseudo_column(DB_INSTANCE* inst, const VYRWCHAR* name, DB_COLUMN_DEF* def, int32_t* length,
                               int16_t* type) {
  if (!name) return false;
  const bool row_id = db_compare_names(name, u"QO_ROW_ID") == 0;
  if (!row_id && db_compare_names(name, u"VYR_STATE_ID") != 0) return false;
  *def = DB_COLUMN_DEF{};
  vyr::core::wcopy(def->name, DB_COLUMN_NAME_LEN, vyr::core::wstr(name));
  def->size = 10;
  def->nullable = 0;
  def->rowid_kind = 3;
  if (row_id) {
    def->type = DB_CT_INTEGER;
    *length = 4;
    *type = SQL_C_LONG;
  } else {
    // The client's type follows the 64-bit setting, but the fetch buffer is an 8-byte integer in
    // both cases, so a reader must convert when the type is DB_CT_DOUBLE.
    def->type = int64_types(inst) ? DB_CT_INT64 : DB_CT_DOUBLE;
    *length = 8;
    *type = SQL_C_SBIGINT;
  }
  return true;
}

namespace {

// Internal answers of one lookup: kTypeUnknown lets db_get_data_type try the next type in the
// list, whereas an error code stops it.
constexpr int kTypeFound = 0, kTypeUnknown = 100;
constexpr SQLLEN kTypeNameBytes = 128;

// The names asked so far, by entry; a name once set never changes, so the caller may keep
// a copy while other connections fill other entries.
struct TypeNameCache {
  std::mutex lock;
  // An empty optional means not yet answered. The size must cover the highest entry in kLookups,
  // now 18, since entries index the array unchecked.
  std::array<std::optional<std::u16string>, 19> names;
};
TypeNameCache& type_names() {
  static TypeNameCache cache;
  return cache;
}

// Ties an SQL type to its cache entry and to the types the driver is asked about. Unlisted places
// in asked are zero: SQL_SMALLINT holds SQL_SMALLINT, SQL_INTEGER, 0. Zero must not be asked, as
// CLI reads it as all types.
struct TypeLookup {
  int32_t sql_type;
  int entry;
  std::array<int32_t, 3> asked;  // in order, 0 after the last
};

// DB2's own SQL types.
constexpr int32_t kSqlGraphic = -95, kSqlVargraphic = -96, kSqlBlob = -98, kSqlClob = -99, kSqlDbclob = -350,
                  kSqlXml = -370, kSqlDatalink = -400;

// The double-byte types borrow a character type's name: kSqlGraphic asks for SQL_CHAR and keeps
// the answer in entry 15, apart from SQL_CHAR's entry 3. A type not listed gives null.
const TypeLookup* find_lookup(int32_t sql_type) {
  // NUMERIC and DECIMAL share one entry: the first asked fills it.
  static const TypeLookup kLookups[] = {
      {SQL_INTEGER, 0, {SQL_INTEGER}},
      {SQL_SMALLINT, 1, {SQL_SMALLINT, SQL_INTEGER}},
      {SQL_VARCHAR, 2, {SQL_VARCHAR, SQL_CHAR}},
      {SQL_CHAR, 3, {SQL_CHAR}},
      {SQL_DOUBLE, 4, {SQL_DOUBLE, SQL_FLOAT, SQL_REAL}},
      {SQL_NUMERIC, 5, {SQL_NUMERIC}},
      {SQL_DECIMAL, 5, {SQL_DECIMAL}},
      {SQL_REAL, 6, {SQL_REAL}},
      {SQL_BIGINT, 7, {SQL_BIGINT}},
      {SQL_LONGVARCHAR, 8, {SQL_LONGVARCHAR}},
      {SQL_VARBINARY, 9, {SQL_VARBINARY}},
      {kSqlBlob, 10, {kSqlBlob}},
      {kSqlClob, 11, {kSqlClob}},
      {kSqlDbclob, 12, {kSqlClob}},
      {kSqlXml, 13, {kSqlXml}},
      {kSqlDatalink, 14, {kSqlDatalink}},
      {kSqlGraphic, 15, {SQL_CHAR}},
      {kSqlVargraphic, 16, {SQL_VARCHAR}},
      {SQL_WCHAR, 17, {SQL_WCHAR}},
      {SQL_WVARCHAR, 18, {SQL_WVARCHAR}},
  };
  for (const TypeLookup& l : kLookups)
    if (l.sql_type == sql_type) return &l;
  return nullptr;
}

}  // namespace

// Names already handed out are copies, so clearing does not touch them; the next request for each
// type asks the driver again.
void db_data_type_cache_clear() {
  TypeNameCache& cache = type_names();
  std::lock_guard<std::mutex> hold(cache.lock);
  for (auto& n : cache.names) n.reset();
}

// Reads the type name, column 1 of the driver's type information, from the first row only; further
// rows for the same type are ignored.
int get_a_data_type(DB_INSTANCE* inst, int32_t sql_type, std::u16string* name) {
  name->clear();
  vyr::odbc::CliCursor statement;
  char text[kTypeNameBytes] = {};
  SQLLEN indicator = 0;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = statement.typeInfo(SQLSMALLINT(sql_type));
  if (SQL_SUCCEEDED(r)) r = statement.bindColumnTo(1, SQL_C_CHAR, text, kTypeNameBytes, &indicator);
  if (SQL_SUCCEEDED(r)) r = statement.fetchRow();
  // SQL_NO_DATA is not a success code, so it has to be caught before the failure test or an
  // unknown type would be reported as a driver error.
  if (r == SQL_NO_DATA) return kTypeUnknown;
  if (!SQL_SUCCEEDED(r)) {
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, statement.statement(), r);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "get_a_data_type error %ld (type = %ld)\n", long(r),
                     long(sql_type));
    db_cli_set_instance_xerr(inst, record);
    return QO_DB_IO_ERROR;
  }
  text[kTypeNameBytes - 1] = 0;
  *name = vyr::core::widen(text);
  return kTypeFound;
}

// Looks in the cache, then asks the driver for each candidate type in turn, and keeps the first
// name found.
int db_get_data_type(DB_INSTANCE* inst, int32_t sql_type, std::u16string* name) {
  name->clear();
  const TypeLookup* lookup = find_lookup(sql_type);
  if (!lookup) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unexpected data type (%d) in db_get_data_type\n",
                     int(sql_type));
    return QO_DB_IO_ERROR;
  }
  TypeNameCache& cache = type_names();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    if (const auto& kept = cache.names[size_t(lookup->entry)]) {
      *name = *kept;
      return 0;
    }
  }
  // Asked outside the lock; a connection that loses the race takes the name kept first.
  int rc = kTypeUnknown;
  std::u16string found;
  // For SQL_SMALLINT an unknown answer leads on to SQL_INTEGER. A name found, a driver failure or
  // a zero place ends the loop.
  for (int32_t asked : lookup->asked) {
    if (!asked || rc != kTypeUnknown) break;
    rc = get_a_data_type(inst, asked, &found);
  }
  // Nothing is stored without a name, so a later call asks the driver again.
  if (rc != kTypeFound) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "RDBMS driver unable to support data type (%d) in db_get_data_type\n", int(sql_type));
    return 0;
  }
  std::lock_guard<std::mutex> hold(cache.lock);
  // The entry is tested again because the lock was released while asking; returning the kept name
  // gives racing callers the same answer.
  auto& entry = cache.names[size_t(lookup->entry)];
  if (!entry) entry = found;
  *name = *entry;
  return 0;
}

}  // namespace vyr::db2
