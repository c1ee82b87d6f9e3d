/*
 * Describes the select list of a prepared statement column by column, and prepares the statement
 * itself when given only a text or a table's column names. The text and table entry points all
 * pass through db_describe_text to db_describe_select, which gathers its result aside and hands it
 * over only when the last column has succeeded. Columns fetched as binary are checked against the
 * spatial types by the type name the driver gives. When a stream is passed, its shape marks, shape
 * column and, if it had none, its layer record are filled along the way, so these may already have
 * changed when a later column fails.
 */
#include "catalog/ifx_describe_select.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "vyr/cli/stream/column_defs.h"
#include "vyr/cli/stream/spatial_types.h"
#include "vyr/common/desc_column_records.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/odbc/cli_profile.h"
#include "vyr/server_config.h"

namespace vyr::informix {

namespace {

// Room for 128 characters and the terminator, well above kColumnNameMax, so that a name that is
// too long still arrives and can be quoted in the error.
constexpr SQLSMALLINT kNameBuffer = 129;
// A stream's entry of a column of the spatial type.
constexpr int32_t kSpatialEntry = 6;
// What a stream fetching shapes adds to its own layer record.
constexpr int32_t kLayerShapeFetchFlags = 0xB0081;

// The driver's diagnostics of a failed call on the statement as the extended error.
int record_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor* statement) {
  vyr::common::CursorError record;
  vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement->statement(), statement->connection()->connection,
                            &raw_statement_rules(), &record);
  db_cli_set_instance_xerr(inst, record);
  return QO_DB_IO_ERROR;
}

// The next shape measure over the text from `from` ("QO_Area(...)" or "QO_Length(...)",
// the earlier, without case), up to its closing parenthesis; empty when none is left.
std::u16string next_measure(std::u16string_view sql, size_t* from) {
  // Returns the first match at or after `from`, or npos. As npos is the largest size_t, the
  // comparison below picks the earlier match and also the only one when the other is missing.
  const auto find = [&](std::u16string_view what) {
    for (size_t i = *from; i + what.size() <= sql.size(); ++i)
      if (vyr::core::wequal_nocase(sql.substr(i, what.size()), what)) return i;
    return std::u16string_view::npos;
  };
  // In "SELECT QO_Area(shape), QO_Length(shape) FROM t" the first call finds 7 and npos-free 23,
  // takes 7 to 20 and moves `from` to 21; the second finds only 23 and takes 23 to 38.
  const size_t area = find(u"QO_Area"), length = find(u"QO_Length");
  const size_t start = area < length ? area : length;
  if (start == std::u16string_view::npos) return u"";
  const size_t close = sql.find(u')', start);
  if (close == std::u16string_view::npos) return u"";
  *from = close + 1;
  return std::u16string(sql.substr(start, close + 1 - start));
}

// A failed prepare read by its state; kept as the extended error as `record` says.
int prepare_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor* statement, bool privilege, KeepError record) {
  vyr::common::CursorError read;
  int rc = QO_DB_IO_ERROR;
  // Without a statement handle there are no diagnostics to read, and the general I/O error stands.
  if (statement->statement())
    rc = vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement->statement(), statement->connection()->connection,
                                   &raw_statement_rules(), &read);
  // Stored before the states are looked at, so that Always also keeps the failures returned under
  // a code of their own. Unnamed is stored after them and so leaves those out.
  if (record == KeepError::Always) db_cli_set_instance_xerr(inst, read);
  const auto is = [&](const char* state) { return db_sqlstate_is(read.sqlstate, state); };
  if (is("S0002")) return QO_TABLE_NOEXIST;
  if (is("S0022")) return QO_COLUMN_NOEXIST;
  // Where the caller did not ask for privileges, state 42000 is treated like any other failure of
  // the prepare.
  if (privilege && is("42000")) return QO_NO_PERMISSIONS;
  if (record == KeepError::Never) return rc ? rc : QO_DB_IO_ERROR;
  if (record == KeepError::Unnamed) db_cli_set_instance_xerr(inst, read);
  return QO_DB_IO_ERROR;
}

// Whether a binary result column is one of the spatial extension's types, by the name
// the driver gives the column's type.
int spatial_column(DB_INSTANCE* inst, vyr::odbc::CliCursor* statement, SQLUSMALLINT column, int* code) {
  // Returns 0 for a column of another type too; the caller tells them apart by a negative code.
  // The buffer is given in bytes here, whereas describing a column takes its name buffer in
  // characters.
  SQLWCHAR type[kNameBuffer] = {};
  SQLSMALLINT length = 0;
  SQLLEN number = 0;
  const SQLRETURN r = statement->resultColumnAttribute(column, SQL_DESC_LOCAL_TYPE_NAME, type, sizeof type, &length,
                                                       &number);
  if (!SQL_SUCCEEDED(r)) return record_failure(inst, statement);
  *code = db_spatial_type_code(reinterpret_cast<const char16_t*>(type));
  return 0;
}

// A shape column of the stream's statement: its entry, the stream's shape column and
// its layer record's names and shape kinds.
int stream_shape_column(DB_INSTANCE* inst, DB_STREAM* s, int16_t index, const DB_COLUMN_DEF& def, int code) {
  // Each shape column is marked, but only the first one goes on to become the stream's shape
  // column and to supply its layer.
  s->column_spatial_types[index] = kSpatialEntry;
  if (s->shape_column >= 0) return 0;
  s->shape_column = index;
  vyr::core::wcopy(s->spatial_column, vyr::cli::kStreamNameChars, vyr::core::wstr(def.name));
  int32_t made = 0;
  if (int rc = vyr::cli::db_stream_own_layer(inst, s, &made)) return rc;
  QO_LAYER* layer = s->common.layer;
  // A layer the stream already had is left as it is; only a record made by this call is filled in.
  if (!made) return 0;
  vyr::core::wcopy(layer->owner, QO_LAYER_NAME_LEN, vyr::core::wstr(s->table_owner));
  vyr::core::wcopy(layer->table_name, QO_LAYER_TABLE_LEN, vyr::core::wstr(s->table_name));
  vyr::core::wcopy(layer->spatial_column, QO_LAYER_NAME_LEN, vyr::core::wstr(def.name));
  layer->eflags |= db_spatial_type_layer_flags(code) | kLayerShapeFetchFlags;
  // The client's reference stands for an unregistered table's rows; without a table
  // there is nothing to read.
  if ((s->noreg_insert_mode || s->noreg_dml_mode) && s->coordref) return 0;
  if (!s->table_name[0]) return 0;
  int32_t shape_type = 0, srid = 0, shape_flags = 0;
  double extent[4] = {};
  // The flags and the extent go into the layer, and the SRID found here is what the reference is
  // then read by.
  int rc = DB_table_get_shape_type(inst, s->table_owner, s->table_name, def.name, &shape_type, &srid, nullptr,
                                   &shape_flags, nullptr, extent, nullptr);
  if (rc == 0) {
    layer->minx = extent[0], layer->miny = extent[1], layer->maxx = extent[2], layer->maxy = extent[3];
    layer->eflags |= shape_flags;
    rc = DB_table_get_coordref(inst, s->table_owner, s->table_name, def.name, srid, layer->coordref);
  }
  if (rc != 0) {
    // A half-read record would pass for the table's: the next describe reads it again.
    if (layer->coordref) std::free(layer->coordref->description), KxCoordRefFree(layer->coordref);
    // The description is released before the reference that points to it, and the record last. The
    // stream's pointer is then cleared so that it does not keep a freed record.
    std::free(layer);
    s->common.layer = nullptr;
  }
  return rc;
}

}  // namespace

// Once the pointers are checked, the output's definitions and buffers are emptied, so a failed
// call does not leave an earlier statement's columns there.
int db_describe_select(DB_INSTANCE* inst, std::u16string_view sql, vyr::odbc::CliCursor* statement,
                       DescribedSelect* out, DB_STREAM* stream) {
  if (!inst || !statement || !out) return QO_INVALID_POINTER;
  out->defs.clear();
  out->buffers.clear();
  SQLSMALLINT count = 0;
  if (!SQL_SUCCEEDED(statement->resultColumnCount(&count))) return record_failure(inst, statement);
  if (count <= 0) return QO_NOTHING_TO_DESCRIBE;
  // Without a server configuration, 64-bit integers count as not allowed.
  const bool int64_types = inst->server_config && inst->server_config->int64types;
  DescribedSelect got;
  got.defs.assign(size_t(count), DB_COLUMN_DEF{});
  got.buffers.assign(size_t(count), FetchBuffer{});
  got.shape_types.assign(size_t(count), -1);
  if (stream) {
    // A new statement: which of its columns are shapes is told again.
    std::free(stream->column_spatial_types);
    // Zeroed, so a column counts as no shape until stream_shape_column marks it.
    stream->column_spatial_types = static_cast<int32_t*>(std::calloc(size_t(count), sizeof(int32_t)));
    if (!stream->column_spatial_types) return QO_OUT_OF_MEMORY;
    // Without this reset a shape column kept from an earlier statement would make
    // stream_shape_column return early, and the new one would get neither name nor layer.
    stream->shape_column = -1;
  }
  // Carried across the columns, so that the second nameless column takes the second measure in the
  // text and not the first again.
  size_t search_from = 0;
  for (SQLSMALLINT i = 0; i < count; ++i) {
    SQLWCHAR name[kNameBuffer] = {};
    SQLSMALLINT name_length = 0, sql_type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // ODBC numbers result columns from 1, the vectors from 0.
    const SQLRETURN r = statement->describeResultColumn(SQLUSMALLINT(i + 1), name, kNameBuffer, &name_length,
                                                        &sql_type, &size, &digits, &nullable);
    if (!SQL_SUCCEEDED(r)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_describe_select describe error (%d), column %d.\n",
                       int(r), int(i + 1));
      return record_failure(inst, statement);
    }
    std::u16string column(reinterpret_cast<const char16_t*>(name));
    // Checked before the name is copied into the definition, so that a long name is reported
    // rather than cut.
    if (column.size() > kColumnNameMax) {
      DB_XERR& x = inst->common.xerr;
      vyr_xerr_clear(&x);
      x.code = QO_NAME_TOO_LONG;
      const std::string message = "Column name '" + vyr::core::narrow(column) + "' exceeds " +
                                  std::to_string(kColumnNameMax) + " characters in length.";
      vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, vyr::core::widen(message));
      return QO_NAME_TOO_LONG;
    }
    // Only a nameless column has its type adjusted; a count given an alias keeps the decimal type
    // the driver reports. With no text to search, the name stays empty.
    if (column.empty()) {
      if (!sql.empty()) column = next_measure(sql, &search_from);
      sql_type = db_nameless_column_type(sql_type, size, digits);
    }
    // A driver that cannot tell whether nulls occur has the column treated as nullable.
    db_describe_column(column, sql_type, size, digits, nullable != SQL_NO_NULLS, int64_types, &got.defs[size_t(i)],
                       &got.buffers[size_t(i)]);
    // The test is on the buffer, not the SQL type, so it covers BLOBs, CLOBs and the
    // 2048-character VARCHAR alike. If the type name is not spatial, the definition made above
    // stays.
    if (got.buffers[size_t(i)].type == SQL_C_BINARY) {
      int code = -1;
      if (int rc = spatial_column(inst, statement, SQLUSMALLINT(i + 1), &code)) return rc;
      if (code >= 0) {
        got.defs[size_t(i)].type = DB_CT_SHAPE;
        got.shape_types[size_t(i)] = code;
        if (stream)
          if (int rc = stream_shape_column(inst, stream, i, got.defs[size_t(i)], code)) return rc;
      }
    }
  }
  *out = std::move(got);
  return 0;
}

// The instance must not be null, as it is used unchecked. A failed allocation and a failed prepare
// end in the same place, because the prepare runs only after the allocation succeeded.
int db_describe_text(DB_INSTANCE* inst, std::u16string_view sql, bool privilege, KeepError record,
                     DescribedSelect* out) {
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = statement.prepareStatementText(sql);
  if (!SQL_SUCCEEDED(r)) return prepare_failure(inst, &statement, privilege, record);
  // The empty text means that nameless columns stay nameless here.
  return db_describe_select(inst, u"", &statement, out);
}

int db_describe_sql_text(DB_INSTANCE* inst, std::u16string_view sql, std::vector<vyr::common::DescColumn>* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  out->clear();
  DescribedSelect described;
  // Never covers the prepare only: a driver failure while the columns are being described is still
  // recorded as the extended error.
  const int rc = db_describe_text(inst, sql, false, KeepError::Never, &described);
  if (rc != 0) return rc;
  for (size_t i = 0; i < described.defs.size(); ++i)
    out->push_back(
        vyr::common::db_described_column_desc(described.defs[i], described.buffers[i].length, described.buffers[i].type));
  return 0;
}

// Unlike the two describers above, this one leaves the output alone on failure and replaces it
// only at the end.
int db_describe_table_columns(DB_INSTANCE* inst, std::u16string_view table, const DB_REGINFO* registration,
                              int16_t count, const VYRWCHAR* const* columns, DescribedSelect* out) {
  if (!inst || !columns || !out) return QO_INVALID_POINTER;
  if (count <= 0 || !db_plain_name(table, u".:")) return QO_INVALID_PARAM_VALUE;
  std::u16string sql = u"SELECT ";
  for (int16_t i = 0; i < count; ++i) {
    // Names go into the statement unquoted, so one that db_plain_name turns down ends the call
    // before anything is prepared. A null entry is checked as an empty name.
    const std::u16string column = columns[i] ? vyr::core::wstr(columns[i]) : u"";
    if (!db_plain_name(column, u".")) return QO_INVALID_PARAM_VALUE;
    if (i) sql += u", ";
    // An Informix keyword: selected as the table's column.
    if (column == u"cardinality")
      sql += u" " + std::u16string(table) + u"." + column;
    else
      sql += column;
  }
  // For table roads with columns id and cardinality the list becomes id and roads.cardinality. The
  // keyword is matched in lower case only.
  sql += u" FROM " + std::u16string(table);
  DescribedSelect described;
  const int rc = db_describe_text(inst, sql, true, KeepError::Unnamed, &described);
  if (rc != 0) return rc;
  // Every column before and after the registration's row-id column is an ordinary one.
  const bool has_rowid = registration && (registration->object_flags & vyr::cli::kRegRowidEngine) &&
                         registration->rowid_column[0];
  // The row-id column is matched without case, since the driver's spelling may differ from the
  // registration's. It needs both the flag and a recorded name; otherwise all columns keep kind 3.
  for (DB_COLUMN_DEF& d : described.defs) {
    d.rowid_kind = 3;
    if (has_rowid && vyr::core::wequal_nocase(vyr::core::wstr(d.name), vyr::core::wstr(registration->rowid_column)))
      d.rowid_kind = vyr::cli::db_rowid_kind(registration->object_flags,
                                             registration->object_flags & vyr::cli::kRegRowidByEngine);
  }
  *out = std::move(described);
  return 0;
}

}  // namespace vyr::informix
