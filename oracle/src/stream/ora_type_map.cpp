/*
 * Translates Oracle column descriptions into the client's column types together with the buffer
 * size and OCI type to fetch them with, and registered column types into the buffer and OCI type
 * to bind them with. Both describe paths reset their outputs, try one shared table of scalar
 * types, and then place object types themselves by type name and owning schema. A type that
 * neither step places is still reported as a success, with the type DB_CT_OTHER and zero sizes.
 * The ST_GEOMETRY checks share one owner lookup, which depends on what the instance has loaded.
 * Nothing here keeps state between calls.
 */
#include "stream/ora_type_map.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/server_config.h"

namespace vyr::ora {

namespace {

constexpr int32_t kLobSize = 2147483647;
constexpr int32_t kLobBuffer = 60000;
// The 18 characters of an extended ROWID and the terminator SQLT_STR adds.
constexpr int32_t kRowidSize = 19;
// Oracle's DATE in external form: century, year, month, day, hour, minute and second, one byte
// each.
constexpr int32_t kDateBuffer = 7;
// A FLOAT's binary precision in decimal digits.
constexpr double kBinaryToDecimal = 0.30103;

// Registered-column storage flags.
constexpr int32_t kBlobAsLongRaw = 0x8;
// Two bits in one mask: it is tested for a nonzero result, so either bit alone marks the shape as
// stored in an object.
constexpr int32_t kShapeInObject = 0x8000 | 0x20000;
constexpr int32_t kRasterInObject = 0x10000000;

// A null instance or one without a configuration reads as the option being off, so the maps can
// run without either.
bool int64_types(const DB_INSTANCE* inst) { return inst && inst->config && inst->config->int64types; }
bool precision10(const DB_INSTANCE* inst) { return inst && inst->config && inst->config->precision10; }

// Rounds to the nearest digit by adding a half before truncation: 126 binary digits give 37.93, so
// 38.
int32_t decimal_digits(int32_t binary_precision) { return int32_t(binary_precision * kBinaryToDecimal + 0.5); }

bool named(const VYRWCHAR* text, const char16_t* name) { return vyr::core::wstr(text) == name; }

enum class ObjectKind { kOther, kStGeometry, kSdoGeometry, kSdoTopo, kRaster, kXml };

// Names are compared exactly, case included. Only XMLTYPE has its schema checked here; for the
// other kinds the caller decides which owners it accepts, and the two maps differ in that.
ObjectKind object_kind(const DB_INSTANCE* inst, const DB_VYA_COLUMN& item) {
  const std::u16string type = vyr::core::wstr(item.type_name), schema = vyr::core::wstr(item.type_schema);
  if (type == u"ST_GEOMETRY") return ObjectKind::kStGeometry;
  if (type == u"SDO_GEOMETRY") return ObjectKind::kSdoGeometry;
  if (type == u"SDO_TOPO_GEOMETRY") return ObjectKind::kSdoTopo;
  if (type == u"SDO_GEORASTER" || type == u"ST_RASTER") return ObjectKind::kRaster;
  if (type == u"XMLTYPE" && schema == u"SYS") return ObjectKind::kXml;
  (void)inst;
  return ObjectKind::kOther;
}

// Sets only the type, sizes and fetch fields; the name, nullability and row id kind stay as
// start() left them.
void put(DB_COLUMN_DEF* def, OraFetchType* fetch, int32_t type, int32_t size, int32_t decimals, int32_t buffer,
         int32_t oracle_type) {
  def->type = type;
  def->size = size;
  def->decimal_digits = decimals;
  fetch->buffer_size = buffer;
  fetch->oracle_type = oracle_type;
}

// NUMBER by precision and scale, the first row that matches winning. `extended` keeps an
// integer's whole precision as its size.
void map_number(const DB_INSTANCE* inst, int32_t precision, int32_t scale, bool extended, DB_COLUMN_DEF* def,
                OraFetchType* fetch) {
  // Moves NUMBER(10) between branches: a 4-byte integer by default, but with precision10 set it
  // goes on to the under-19 test and becomes an INT64 or a DOUBLE.
  const int32_t integer_limit = precision10(inst) ? 10 : 11;
  const bool wide = int64_types(inst);
  // A NUMBER declared without precision arrives as precision 0. This must come before the tests
  // below, where 0 would pass as a SMALLINT or as a short FLOAT.
  if ((scale == 0 || scale == -127) && precision == 0) return put(def, fetch, DB_CT_DOUBLE, 38, 10, 8, SQLT_FLT);
  if (scale == 0) {
    if (precision < 5) return put(def, fetch, DB_CT_SMALLINT, precision, 0, 2, SQLT_INT);
    if (precision < integer_limit)
      return put(def, fetch, DB_CT_INTEGER, extended ? precision : std::min(precision, 10), 0, 4, SQLT_INT);
    // Precision 38 is picked out by itself. Whole numbers of 19 to 37 digits match no integer
    // branch and fall through to the DOUBLE at the end.
    if (precision == 38)
      return wide ? put(def, fetch, DB_CT_INT64, 38, 0, 8, SQLT_INT)
                  : put(def, fetch, DB_CT_INTEGER, extended ? 38 : 10, 0, 4, SQLT_INT);
    if (precision < 19)
      return wide ? put(def, fetch, DB_CT_INT64, precision, 0, 8, SQLT_INT)
                  : put(def, fetch, DB_CT_DOUBLE, precision, 0, 8, SQLT_FLT);
  }
  // NUMBER(6,2) becomes a 4-byte FLOAT of size 6 with 2 decimals; NUMBER(7,2) goes to the DOUBLE
  // at the end.
  if (scale > 0 && precision < 7) return put(def, fetch, DB_CT_FLOAT, precision, scale, 4, SQLT_FLT);
  // Scale -127 marks a FLOAT whose precision counts binary digits. FLOAT(22) gives a 4-byte FLOAT
  // of 7 digits, FLOAT(23) a DOUBLE of 7, FLOAT(126) a DOUBLE of 38.
  if (scale == -127) {
    const int32_t digits = decimal_digits(precision);
    return precision < 23 ? put(def, fetch, DB_CT_FLOAT, digits, 0, 4, SQLT_FLT)
                          : put(def, fetch, DB_CT_DOUBLE, digits, 0, 8, SQLT_FLT);
  }
  // Also takes negative scales, which are passed on unchanged as the decimal digits.
  put(def, fetch, DB_CT_DOUBLE, precision, scale, 8, SQLT_FLT);
}

// The decisions both maps share; false for a type only the caller can place.
bool map_common(DB_INSTANCE* inst, const DB_VYA_COLUMN& item, bool extended, DB_COLUMN_DEF* def,
                OraFetchType* fetch, bool* scale_given) {
  *scale_given = false;
  // National character columns differ only in the reported type; the buffer and OCI type are the
  // same for both forms.
  const bool national = item.charset_form == SQLCS_NCHAR;
  switch (item.type) {
    case SQLT_CHR:
    case SQLT_AFC:
      // One more than the column size, for the terminator of SQLT_STR.
      put(def, fetch, national ? DB_CT_NSTRING : DB_CT_STRING, item.size, 0, item.size + 1, SQLT_STR);
      return true;
    case SQLT_NUM:
      // Has to run first, since the flag below is worked out from the type it chose.
      map_number(inst, item.precision, item.scale, extended, def, fetch);
      // The listing tells a FLOAT from a scale, and a DOUBLE of a fixed scale.
      *scale_given = (def->type == DB_CT_FLOAT && (item.scale > 0 || item.scale == -127)) ||
                     (def->type == DB_CT_DOUBLE && item.scale != -127);
      return true;
    case SQLT_RDD:
    case SQLT_URID:
      put(def, fetch, DB_CT_STRING, extended ? 0 : kRowidSize, 0, kRowidSize, SQLT_STR);
      return true;
    case SQLT_DAT:
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_EXT:
    case SQLT_TIMESTAMP_TZ_EXT:
      // Timestamps are fetched as a plain DATE, so fractional seconds and the time zone do not
      // reach the client.
      put(def, fetch, DB_CT_DATE, 0, 0, kDateBuffer, SQLT_DAT);
      return true;
    case SQLT_LBI:
    case SQLT_BLOB:
      // The described type is kept as the fetch type, so a LONG RAW is still fetched as SQLT_LBI
      // and a BLOB as SQLT_BLOB.
      put(def, fetch, DB_CT_BLOB, extended ? 0 : kLobSize, 0, kLobBuffer, item.type);
      return true;
    case SQLT_CLOB:
      put(def, fetch, national ? DB_CT_NCLOB : DB_CT_CLOB, extended ? 0 : kLobSize, 0, kLobBuffer, SQLT_CLOB);
      return true;
    default:
      return false;
  }
}

void unsupported(DB_COLUMN_DEF* def, OraFetchType* fetch) { put(def, fetch, DB_CT_OTHER, 0, 0, 0, 0); }

// Must precede any put(), because it clears the whole definition.
void start(const DB_VYA_COLUMN& item, DB_COLUMN_DEF* def, OraFetchType* fetch) {
  std::memset(def, 0, sizeof *def);
  *fetch = OraFetchType{};
  vyr::core::wcopy(def->name, DB_COLUMN_NAME_LEN, item.name);
  def->nullable = item.nullable ? 1 : 0;
  def->rowid_kind = 3;
}

}  // namespace

// The schema that owns ST_GEOMETRY: the owner read with the spatial release once that has been
// read, the administrator's schema before that, and empty without an instance.
std::u16string db_stgeom_type_owner(const DB_INSTANCE* inst) {
  if (!inst) return u"";
  return inst->st_release_read ? inst->st_owner : inst->admin_schema;
}

// The owner in *out is meant to be used only on a return of 0; it is filled in before the checks,
// so it is also set when the name is refused.
int32_t db_stgeom_sql_owner(const DB_INSTANCE* inst, std::u16string* out) {
  *out = db_stgeom_type_owner(inst);
  if (out->empty()) return QO_TYPE_MISSING;
  return db_ddl_name_check(*out) != 0 ? QO_INVALID_NAME : 0;
}

bool db_is_stgeom_type(const DB_INSTANCE* inst, std::u16string_view schema, std::u16string_view name) {
  const std::u16string owner = db_stgeom_type_owner(inst);
  // An empty owner must match nothing; without that test a type with an empty schema would compare
  // equal to it.
  return !owner.empty() && vyr::core::wequal_nocase(name, u"ST_GEOMETRY") && vyr::core::wequal_nocase(schema, owner);
}

bool db_is_spatial_type_name(const DB_INSTANCE* inst, std::u16string_view schema, std::u16string_view name) {
  if (db_is_stgeom_type(inst, schema, name)) return true;
  // Without a schema only the topology type is recognised; a qualified name has to be
  // MDSYS.SDO_GEOMETRY or the instance's own ST_GEOMETRY.
  if (schema.empty()) return vyr::core::wequal_nocase(name, u"SDO_TOPO_GEOMETRY");
  return vyr::core::wequal_nocase(schema, u"MDSYS") && vyr::core::wequal_nocase(name, u"SDO_GEOMETRY");
}

// Returns 0 on every path, so callers recognise an unsupported column by DB_CT_OTHER, not by the
// code.
int32_t db_map_dbms_to_vyr_type(DB_INSTANCE* inst, const DB_VYA_COLUMN& item, DB_COLUMN_DEF* def,
                                OraFetchType* fetch) {
  start(item, def, fetch);
  bool scale_given = false;
  if (map_common(inst, item, false, def, fetch, &scale_given)) return 0;
  // Scalars outside the shared table, such as BINARY_FLOAT, end here without a log line; only
  // object types that cannot be placed are logged.
  if (item.type != SQLT_NTY) {
    unsupported(def, fetch);
    return 0;
  }
  const std::u16string schema = vyr::core::wstr(item.type_schema);
  const int32_t size = item.size;
  switch (object_kind(inst, item)) {
    case ObjectKind::kStGeometry:
      if (schema == db_stgeom_type_owner(inst)) return put(def, fetch, DB_CT_SHAPE, size, 0, size, SQLT_NTY), 0;
      break;
    case ObjectKind::kSdoGeometry:
    case ObjectKind::kSdoTopo:
      if (schema == u"MDSYS") return put(def, fetch, DB_CT_SHAPE, size, 0, size, SQLT_NTY), 0;
      break;
    case ObjectKind::kRaster:
      // Both raster types share one kind, so the name is looked at again: ST_RASTER is accepted in
      // any schema, SDO_GEORASTER only in MDSYS.
      if (schema == u"MDSYS" || named(item.type_name, u"ST_RASTER"))
        return put(def, fetch, DB_CT_RASTER, size, 0, size, SQLT_NTY), 0;
      break;
    case ObjectKind::kXml:
      return put(def, fetch, DB_CT_XML, size, 0, size, SQLT_NTY), 0;
    case ObjectKind::kOther:
      break;
  }
  MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_DIAG,
                   "db_map_dbms_to_vyr_type::Error in converting Oracle type = %d\n", int32_t(item.type));
  unsupported(def, fetch);
  return 0;
}

// The listing's variant: it reports size 0 for LOBs and row ids, knows the binary floating types,
// and records which geometry type a shape uses. SDO_GEOMETRY and rasters are accepted whatever
// their schema.
int32_t db_extended_map_dbms_to_vyr_type(DB_INSTANCE* inst, const DB_VYA_COLUMN& item, OraExtendedColumn* out,
                                         OraFetchType* fetch) {
  // A working copy for the shared helpers; its fields are moved to *out at the end, once the type
  // is settled.
  DB_COLUMN_DEF def;
  start(item, &def, fetch);
  *out = OraExtendedColumn{};
  bool scale_given = false;
  bool mapped = map_common(inst, item, true, &def, fetch, &scale_given);
  if (!mapped && item.type == SQLT_IBFLOAT) {
    put(&def, fetch, DB_CT_FLOAT, item.precision, item.scale, 4, SQLT_IBFLOAT);
    mapped = true;
  } else if (!mapped && item.type == SQLT_IBDOUBLE) {
    put(&def, fetch, DB_CT_DOUBLE, item.precision, item.scale, 8, SQLT_IBDOUBLE);
    mapped = true;
  } else if (!mapped && item.type == SQLT_NTY) {
    const std::u16string schema = vyr::core::wstr(item.type_schema), owner = db_stgeom_type_owner(inst);
    const int32_t size = item.size;
    switch (object_kind(inst, item)) {
      case ObjectKind::kStGeometry:
        if (!owner.empty() && schema == owner) {
          put(&def, fetch, DB_CT_SHAPE, size, 0, size, SQLT_NTY);
          out->geometry_kind = kGeometryStGeometry;
          mapped = true;
        }
        break;
      case ObjectKind::kSdoGeometry:
        put(&def, fetch, DB_CT_SHAPE, size, 0, size, SQLT_NTY);
        out->geometry_kind = kGeometrySdo;
        mapped = true;
        break;
      case ObjectKind::kRaster:
        put(&def, fetch, DB_CT_RASTER, size, 0, size, SQLT_NTY);
        mapped = true;
        break;
      case ObjectKind::kXml:
        put(&def, fetch, DB_CT_XML, size, 0, size, SQLT_NTY);
        mapped = true;
        break;
      // Topology geometry is not mapped here, unlike in the plain map: it is logged and listed as
      // DB_CT_OTHER.
      case ObjectKind::kSdoTopo:
      case ObjectKind::kOther:
        break;
    }
    if (!mapped)
      MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_DIAG,
                       "db_extended_map_dbms_to_vyr_type::Error converting Ora type = %d\n", int32_t(item.type));
  }
  if (!mapped) unsupported(&def, fetch);
  vyr::core::wcopy(out->name, DB_COLUMN_NAME_LEN, def.name);
  out->type = def.type;
  out->size = def.size;
  out->scale = def.decimal_digits;
  out->scale_given = scale_given ? 1 : 0;
  out->nullable = def.nullable;
  return 0;
}

// Works from the registered type and storage flags, with no described column. An unknown type
// returns QO_INVALID_COLUMN_TYPE and leaves *bind at its defaults.
int32_t db_map_vyr_to_dbms_bind_type(const DB_COLUMN_REGINFO& column, OraFetchType* bind) {
  *bind = OraFetchType{};
  const int32_t flags = column.object_flags;
  auto set = [&](int32_t buffer, int32_t type) {
    bind->buffer_size = buffer;
    bind->oracle_type = type;
    return 0;
  };
  switch (column.vyr_type) {
    case DB_CT_SMALLINT: return set(2, SQLT_INT);
    case DB_CT_INTEGER:
    // XML is bound as a 4-byte integer, not as an object, although the describe maps fetch XMLTYPE
    // as SQLT_NTY.
    case DB_CT_XML: return set(4, SQLT_INT);
    case DB_CT_FLOAT: return set(4, SQLT_FLT);
    case DB_CT_DOUBLE: return set(8, SQLT_FLT);
    case DB_CT_STRING:
    // A column of size 100 binds 101 bytes, the last for the terminator.
    case DB_CT_NSTRING: return set(column.column_size + 1, SQLT_STR);
    case DB_CT_BLOB: return set(kLobBuffer, (flags & kBlobAsLongRaw) ? SQLT_LBI : SQLT_BLOB);
    case DB_CT_DATE: return set(kDateBuffer, SQLT_DAT);
    // A shape held in an object is bound as a named type with no buffer size; otherwise the column
    // takes an 8-byte integer. Rasters below follow the same pattern with 4 bytes.
    case DB_CT_SHAPE: return (flags & kShapeInObject) ? set(0, SQLT_NTY) : set(8, SQLT_INT);
    case DB_CT_INT64: return set(8, SQLT_INT);
    case DB_CT_RASTER: return (flags & kRasterInObject) ? set(0, SQLT_NTY) : set(4, SQLT_INT);
    case DB_CT_UUID: return set(39, SQLT_STR);
    case DB_CT_CLOB:
    case DB_CT_NCLOB: return set(kLobBuffer, SQLT_CLOB);
    default: return QO_INVALID_COLUMN_TYPE;
  }
}

}  // namespace vyr::ora
