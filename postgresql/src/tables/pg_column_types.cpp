#include "tables/pg_column_types.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

constexpr int32_t kTextThreshold = 10485760;  // VARCHAR's largest length; longer is TEXT
constexpr const char* kNilUuid = "{00000000-0000-0000-0000-000000000000}";

std::u16string numeric(int64_t p, int64_t s) {
  return from_utf8(" NUMERIC(" + std::to_string(p) + "," + std::to_string(s) + ")");
}

std::u16string uuid_type() { return from_utf8(std::string(" VARCHAR(38) DEFAULT '") + kNilUuid + "'"); }

bool column_type_ieq(const std::u16string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 32) : b[i];
    if (x != char16_t(y)) return false;
  }
  return true;
}

constexpr int64_t kAbsent = INT64_MIN;

// Numbers after "(" of a type text: "numeric(12,3)" gives 12 and 3; kAbsent when absent.
void paren_numbers(const VYRWCHAR* text, int64_t* first, int64_t* second) {
  *first = *second = kAbsent;
  if (!text) return;
  std::u16string t(text);
  size_t open = t.find(u'(');
  if (open == std::u16string::npos) return;
  size_t i = open + 1;
  auto skip = [&] {
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  };
  auto number = [&](int64_t* out) {
    skip();
    bool neg = i < t.size() && t[i] == u'-';
    if (neg) ++i;
    int64_t v = 0;
    bool any = false;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9' && v < (int64_t(1) << 40)) v = v * 10 + (t[i++] - u'0'), any = true;
    if (any) *out = neg ? -v : v;
    skip();
  };
  number(first);
  if (i < t.size() && t[i] == u',') {
    ++i;
    number(second);
  }
}

}  // namespace

int S_get_native_type(DB_INSTANCE* inst, const DB_COLUMN_DEF* c, std::u16string* out,
                      const DB_DBTUNE_KEYWORD* keyword) {
  if (!c || !out) return QO_INVALID_POINTER;
  out->clear();
  const int64_t size = c->size, digits = c->decimal_digits;
  const bool none = size == 0 && digits == 0;
  switch (c->type) {
    case DB_CT_SMALLINT:
      if (size > 5 || digits != 0) return QO_NAME_TOO_LONG;
      *out = u" SMALLINT";
      return 0;
    case DB_CT_INTEGER:
      if ((size != 0 && (size < 5 || size > 10)) || digits != 0) return QO_NAME_TOO_LONG;
      *out = u" INTEGER";
      return 0;
    case DB_CT_FLOAT:
      if (none) {
        *out = u" REAL";
        return 0;
      }
      if (size >= 7 || digits <= 0) return QO_NAME_TOO_LONG;
      *out = numeric(size, digits);
      return 0;
    case DB_CT_DOUBLE:
      if (none) {
        *out = u" DOUBLE PRECISION";
        return 0;
      }
      if (size < 7 || (size <= 9 && digits <= 0)) return QO_NAME_TOO_LONG;
      *out = numeric(size, digits);
      return 0;
    case DB_CT_STRING:
      if (none) {
        *out = u" VARCHAR(255)";
        return 0;
      }
      // A negative length is refused too: the server would reject the text anyway.
      if (size <= 0) return QO_NAME_TOO_LONG;
      *out = size >= kTextThreshold ? std::u16string(u" TEXT") : from_utf8(" VARCHAR(" + std::to_string(size) + ")");
      return 0;
    case DB_CT_NSTRING:
      if (none) {
        *out = u" VARCHAR(255)";
        return 0;
      }
      if (size <= 0) return QO_NAME_TOO_LONG;
      *out = from_utf8(" VARCHAR(" + std::to_string(size) + ")");
      return 0;
    case DB_CT_BLOB: *out = u" BYTEA"; return 0;
    case DB_CT_DATE: *out = u" TIMESTAMP"; return 0;
    case DB_CT_XML: *out = u" XML"; return 0;
    case DB_CT_INT64:
      if ((size != 0 && (size < 10 || size > 19)) || digits != 0) return QO_NAME_TOO_LONG;
      *out = u" BIGINT";
      return 0;
    case DB_CT_UUID: *out = uuid_type(); return 0;
    case DB_CT_CLOB:
    case DB_CT_NCLOB: *out = u" TEXT"; return 0;
    case DB_CT_SHAPE_BY_KEYWORD: {
      const char* msg =
          "S_get_native_type() - Invalid storage type. GEOMETRY_STORAGE type must be ST_GEOMETRY or PG_GEOMETRY.\n";
      if (!keyword || !keyword->own_rows) {
        log_print(inst, 0, "%s", msg);
        return QO_UNSUPPORTED_STORAGE;
      }
      const VYRWCHAR* storage = db_dbtune_param_get_string(keyword, 18);
      std::u16string st = storage ? storage : u"";
      if (column_type_ieq(st, "ST_GEOMETRY")) {
        *out = u" ST_GEOMETRY";
        return 0;
      }
      *out = u" GEOMETRY";
      if (column_type_ieq(st, "PG_GEOMETRY")) return 0;
      log_print(inst, 0, "%s", msg);
      return QO_UNSUPPORTED_STORAGE;
    }
    default:
      log_print(inst, 0, "S_get_native_type()::Invalid column type (%d)\n", int(c->type));
      return QO_INVALID_COLUMN_TYPE;
  }
}

int db_column_def_from_pg_type(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t oid, const VYRWCHAR* type_text,
                               int32_t nullable, DB_COLUMN_DEF* out, int32_t* byte_size) {
  if (!out) return QO_INVALID_POINTER;
  *out = DB_COLUMN_DEF{};
  wcopy(out->name, DB_COLUMN_NAME_LEN, name ? name : u"");
  out->nullable = nullable ? 1 : 0;
  out->rowid_kind = 3;
  int32_t bytes = 0;
  const bool int64types = inst && inst->cfg_int64types;
  auto set = [&](int32_t type, int32_t size, int32_t digits, int32_t b) {
    out->type = type, out->size = size, out->decimal_digits = digits, bytes = b;
  };
  int64_t p = kAbsent, s = kAbsent;
  switch (oid) {
    case 16:   // bool
    case 21: set(DB_CT_SMALLINT, 5, 0, 2); break;
    case 17: set(DB_CT_BLOB, 0, 0, 0); break;
    case 18:
    case 19:
    case 1042:
    case 1043:
      paren_numbers(type_text, &p, &s);
      if (p < 0) p = 0;
      set(DB_CT_STRING, int32_t(p), 0, int32_t(p));
      break;
    case 20: set(int64types ? DB_CT_INT64 : DB_CT_DOUBLE, 19, 0, 8); break;
    case 23:
    case 26: set(DB_CT_INTEGER, 10, 0, 4); break;
    case 25: set(DB_CT_CLOB, 0, 0, 0); break;
    case 142: set(DB_CT_XML, 2147483647, 0, 0); break;
    case 700: set(DB_CT_FLOAT, 0, 0, 4); break;
    case 701: set(DB_CT_DOUBLE, 0, 0, 8); break;
    case 1082:
    case 1083:
    case 1266: set(DB_CT_DATE, 0, 0, 4); break;
    case 1114:
    case 1184: set(DB_CT_DATE, 0, 0, 8); break;
    case 1700: {
      paren_numbers(type_text, &p, &s);
      if (s == kAbsent && p != kAbsent) s = 0;  // numeric(p) has scale 0
      if (p == kAbsent || p <= 0) {
        set(DB_CT_DOUBLE, 16, 3, 8);  // no precision given
      } else if (s > 0) {
        set(p < 7 ? DB_CT_FLOAT : DB_CT_DOUBLE, int32_t(p), int32_t(s), p < 7 ? 4 : 8);
      } else if (s == 0) {
        if (p <= 4) set(DB_CT_SMALLINT, int32_t(p), 0, 2);
        else if (p <= 9) set(DB_CT_INTEGER, int32_t(p), 0, 4);
        else set(int64types ? DB_CT_INT64 : DB_CT_DOUBLE, int32_t(p), 0, 8);
      } else {
        set(DB_CT_DOUBLE, int32_t(p), int32_t(s), 8);  // negative scale
      }
      break;
    }
    default: {
      const PgTypeOids& o = inst ? inst->oids : PgTypeOids{};
      const int64_t shapes[] = {o.st_geometry, o.st_geomcollection, o.st_point, o.st_multipoint, o.st_linestring,
                                o.st_multilinestring, o.st_polygon, o.st_multipolygon, o.geometry};
      bool shape = false;
      for (int64_t x : shapes) shape = shape || (x != 0 && x == oid);
      if (shape) set(DB_CT_SHAPE, 0, 0, 0);
      else if (o.st_raster != 0 && o.st_raster == oid) set(DB_CT_RASTER, 0, 0, 0);
      else set(DB_CT_OTHER, 0, 0, 0);
    }
  }
  if (byte_size) *byte_size = bytes;
  return 0;
}

std::u16string db_geometry_type_name(int32_t kind, int32_t f, bool* has_z, bool* has_m) {
  if (has_z) *has_z = (f & PG_SHAPE_HAS_Z) != 0;
  if (has_m) *has_m = (f & PG_SHAPE_HAS_M) != 0;
  if (kind != DB_SPATIAL_KIND_STGEOMETRY && kind != DB_SPATIAL_KIND_POSTGIS) return u"";
  const bool multi = (f & PG_SHAPE_MULTIPART) != 0;
  const char* name;
  if (f & PG_SHAPE_POINTS) name = multi ? "MULTIPOINT" : "POINT";
  else if (f & (PG_SHAPE_LINES | PG_SHAPE_SIMPLE_LINES)) name = multi ? "MULTILINESTRING" : "LINESTRING";
  else if (f & PG_SHAPE_AREAS) name = multi ? "MULTIPOLYGON" : "POLYGON";
  else if (multi) name = kind == DB_SPATIAL_KIND_STGEOMETRY ? "GEOMCOLLECTION" : "GEOMETRYCOLLECTION";
  else name = "GEOMETRY";
  std::string s = kind == DB_SPATIAL_KIND_STGEOMETRY ? std::string("ST_") + name : std::string(name);
  return from_utf8(s);
}

int db_metadata_column_type_text(DB_INSTANCE* inst, const DB_COLUMN_METADATA* c, const char* caller,
                                 std::u16string* text, std::u16string* geometry) {
  if (!c || !text) return QO_INVALID_POINTER;
  text->clear();
  if (geometry) geometry->clear();
  const int64_t s = c->size, d = c->decimal_digits;
  auto integer = [&] { *text = c->serial ? u" SERIAL" : u" INTEGER"; };
  switch (c->column_type) {
    case DB_CT_SMALLINT:
      if (s > 5 || d != 0) return QO_NAME_TOO_LONG;
      *text = u" SMALLINT";
      return 0;
    case DB_CT_INTEGER:
      if ((s == 0 && d == 0) || (s >= 5 && s <= 10)) {
        integer();
        return 0;
      }
      return QO_NAME_TOO_LONG;
    case DB_CT_FLOAT:
      if (s == 0 && d == 0) *text = u" REAL";
      else if (s < 7 && s > 0 && d >= 0) *text = numeric(s, d);
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_DOUBLE:
      if (s == 0 && d == 0) *text = u" DOUBLE PRECISION";
      else if ((s >= 7 && d >= 0) || s >= 10) *text = numeric(s, d);
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_STRING:
    case DB_CT_NSTRING:
      if (s < 0) return QO_NAME_TOO_LONG;
      if (s == 0) *text = u" VARCHAR(255)";
      else if (s < kTextThreshold) *text = from_utf8(" VARCHAR(" + std::to_string(s) + ")");
      else *text = u" TEXT";
      return 0;
    case DB_CT_CLOB:
    case DB_CT_NCLOB: *text = u" TEXT"; return 0;
    case DB_CT_BLOB: *text = u" BYTEA"; return 0;
    case DB_CT_DATE: *text = u" TIMESTAMP"; return 0;
    case DB_CT_INT64:
      // Size 0 is the engine's 32-bit id column.
      if (s == 0 && d == 0) integer();
      else if (s >= 10 && s < 20 && d == 0) *text = c->serial ? u" BIGSERIAL" : u" BIGINT";
      else return QO_NAME_TOO_LONG;
      return 0;
    case DB_CT_UUID: *text = uuid_type(); return 0;
    case DB_CT_SHAPE:
    case DB_CT_SHAPE_BY_KEYWORD: {
      std::u16string name = db_geometry_type_name(c->spatial_kind, c->shape_flags, nullptr, nullptr);
      if (geometry) *geometry = name;
      if (c->spatial_kind == DB_SPATIAL_KIND_STGEOMETRY) *text = u" " + name;
      return 0;
    }
    default:
      log_print(inst, 1, "%s::Invalid column type (%d)\n", caller ? caller : "", int(c->column_type));
      return QO_INVALID_COLUMN_TYPE;
  }
}

}  // namespace vyr::pg
