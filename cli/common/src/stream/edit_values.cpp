// Client values bound to the parameters of the editing streams' statements.
#include "vyr/cli/stream/edit_values.h"

#include <cstring>
#include <string>

#include "vyr/common/column_numbers.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// The value is stored as its raw bytes, so T must be trivially copyable. The record carries no C++
// type: r->type must lead db_edit_bind_recorded to call kept with the same T.
template <typename T>
void keep(RecordedParam* r, const T& v) {
  r->bytes.resize(sizeof v);
  std::memcpy(r->bytes.data(), &v, sizeof v);
}

void keep_bytes(RecordedParam* r, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  r->bytes.assign(p, p + n);
}

// Copying into a local value needs no alignment of the byte buffer. A record with fewer bytes than
// T yields zero instead of a read past its end.
template <typename T>
T kept(const RecordedParam& r) {
  T v{};
  if (r.bytes.size() >= sizeof v) std::memcpy(&v, r.bytes.data(), sizeof v);
  return v;
}

}  // namespace

// DB_DATE_VALUE counts years from 1900 and months from 0, while the ODBC struct takes calendar
// numbers: tm_year 124, tm_mon 1, tm_mday 29 becomes 2024-02-29. The fraction is not set here and
// stays 0.
SQL_TIMESTAMP_STRUCT db_edit_timestamp(const DB_DATE_VALUE& d) {
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(d.tm_year + 1900);
  ts.month = static_cast<SQLUSMALLINT>(d.tm_mon + 1);
  ts.day = static_cast<SQLUSMALLINT>(d.tm_mday);
  ts.hour = static_cast<SQLUSMALLINT>(d.tm_hour);
  ts.minute = static_cast<SQLUSMALLINT>(d.tm_min);
  ts.second = static_cast<SQLUSMALLINT>(d.tm_sec);
  return ts;
}

// The type and size a statement parameter is declared with, derived from the column. Where
// db_edit_bind_value binds a value in another type, the pair has to name that type. Both outputs
// are written before the switch, so they hold the column's own type and size even when the kind is
// refused.
int db_edit_param_pair(const DB_COLUMN_DEF& def, int32_t* type, int32_t* size) {
  *type = def.type;
  *size = def.size;
  switch (def.type) {
    case DB_CT_SMALLINT: *size = 2; break;
    case DB_CT_INTEGER:
    case DB_CT_FLOAT:
    // The three types share the 4-byte size, but only a raster changes type: what is bound for it
    // is the integer id that db_edit_raster_id returns.
    case DB_CT_RASTER: *type = def.type == DB_CT_RASTER ? DB_CT_INTEGER : def.type; *size = 4; break;
    case DB_CT_DOUBLE:
    case DB_CT_INT64: *size = 8; break;
    case DB_CT_STRING:
    case DB_CT_NSTRING: *type = DB_CT_NSTRING; break;  // the client's texts are wide
    // The same 38 characters are the limit db_edit_bind_value applies to a UUID's text.
    case DB_CT_UUID: *type = DB_CT_NSTRING; *size = 38; break;
    case DB_CT_DATE: *size = 16; break;
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: *size = 0; break;
    case DB_CT_SHAPE: *type = DB_CT_INT64; *size = 8; break;  // a binary layer's feature id
    case DB_CT_XML:
      // Size 0 marks the XML column that holds a document id; any other size means the DBMS's own
      // XML type. The comma keeps both assignments under the one condition.
      if (def.size == 0) *type = DB_CT_INTEGER, *size = 4;  // the document id
      else *type = DB_CT_NCLOB, *size = 0;
      break;
    default: return QO_INVALID_COLUMN_KIND;
  }
  return 0;
}

// Checks one client value, copies it into the record and, when there is a cursor, binds it at pos.
// The type written to the record is the bound type, not the column's, so that
// db_edit_bind_recorded can bind it again without the column definition.
int db_edit_bind_value(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, int16_t pos, const DB_COLUMN_DEF& def, int16_t indicator,
                       const void* value, RecordedParam* record) {
  // A null pointer counts as NULL whatever the indicator says, so the cases below may dereference
  // value whenever null is 0.
  const int null = (indicator == DB_IND_NULL || !value) ? 1 : 0;
  RecordedParam local;
  // The throwaway record spares every case a test for a missing one.
  RecordedParam* r = record ? record : &local;
  // Without a cursor the value is only kept.
  vyr::odbc::CliCursor none;
  vyr::odbc::CliCursor& c = cursor ? *cursor : none;
  r->null = null != 0;
  // A record may be used again for another row. A NULL text or an empty LOB adds no bytes below,
  // so those of the earlier value would otherwise remain.
  r->bytes.clear();
  switch (def.type) {
    case DB_CT_SMALLINT: {
      // A NULL number is kept as a full-width zero; r->null alone tells it from a real 0.
      const int16_t v = null ? 0 : *static_cast<const int16_t*>(value);
      r->type = DB_CT_SMALLINT, keep(r, v);
      return !cursor ? 0 : c.setShort(pos, null, v);
    }
    case DB_CT_INTEGER: {
      const int32_t v = null ? 0 : *static_cast<const int32_t*>(value);
      r->type = DB_CT_INTEGER, keep(r, v);
      return !cursor ? 0 : c.setInt(pos, null, v);
    }
    case DB_CT_FLOAT: {
      const float v = null ? 0 : *static_cast<const float*>(value);
      r->type = DB_CT_FLOAT, keep(r, v);
      return !cursor ? 0 : c.setFloat(pos, null, v);
    }
    case DB_CT_DOUBLE: {
      const double v = null ? 0 : *static_cast<const double*>(value);
      r->type = DB_CT_DOUBLE, keep(r, v);
      return !cursor ? 0 : c.setDouble(pos, null, v);
    }
    case DB_CT_INT64: {
      const int64_t v = null ? 0 : *static_cast<const int64_t*>(value);
      r->type = DB_CT_INT64, keep(r, v);
      return !cursor ? 0 : c.setInt64(pos, null, v);
    }
    case DB_CT_STRING:
    case DB_CT_UUID:
    case DB_CT_NSTRING: {
      r->type = DB_CT_NSTRING;
      const auto* t = static_cast<const VYRWCHAR*>(value);
      if (!null) {
        const size_t n = vyr::core::wlen(t);
        // Lengths are counted in VYRWCHAR units without the terminator: a column of size 10 takes
        // 10 units and refuses 11. A size of 0 or less leaves room for the empty text only.
        const size_t limit = def.type == DB_CT_UUID ? 38 : size_t(def.size > 0 ? def.size : 0);
        // The statement would cut it: the row would not hold what the caller gave.
        if (n > limit) return QO_NAME_TOO_LONG;
        // The terminator is kept too, because setWString gets no length when the record is bound
        // again. Even an empty text therefore has bytes.
        keep_bytes(r, t, (n + 1) * sizeof(VYRWCHAR));
      }
      return !cursor ? 0 : c.setWString(pos, null, null ? nullptr : t);
    }
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: {
      r->type = def.type;
      const auto* b = static_cast<const DB_BLOB_VALUE*>(value);
      // The length is in bytes. An empty LOB keeps no bytes but has r->null false, which is how it
      // differs from NULL.
      if (!null && b->length > 0) keep_bytes(r, b->data, size_t(b->length));
      if (!cursor) return 0;
      // Wide LOBs have their own setter, yet the length handed to it is still the byte count, as
      // it is when the record is bound again.
      if (def.type == DB_CT_NCLOB)
        return c.setNClob(pos, null, null ? 0 : b->length,
                          null ? nullptr : reinterpret_cast<const VYRWCHAR*>(b->data));
      return !cursor ? 0 : c.setBlob(pos, null, null ? 0 : b->length, null ? nullptr : b->data);
    }
    case DB_CT_DATE: {
      // The converted struct is what gets kept, so binding the record again needs no second
      // conversion.
      const SQL_TIMESTAMP_STRUCT ts = null ? SQL_TIMESTAMP_STRUCT{} : db_edit_timestamp(*static_cast<const DB_DATE_VALUE*>(value));
      r->type = DB_CT_DATE, keep(r, ts);
      return !cursor ? 0 : c.setDate(pos, null, &ts);
    }
    case DB_CT_RASTER: {
      const int32_t v = null ? 0 : db_edit_raster_id(value);
      // Recorded as an integer, since db_edit_bind_recorded has no raster case.
      r->type = DB_CT_INTEGER, keep(r, v);
      return !cursor ? 0 : c.setInt(pos, null, v);
    }
    case DB_CT_XML: {
      // A column of the DBMS's own XML type goes through db_edit_bind_native_xml, which
      // keeps its text until the statement ran.
      if (def.size != 0) return QO_INVALID_COLUMN_KIND;
      // A document reaches a product-stored column through the stream's XML state, which
      // binds the id of the document it wrote; a value here has no document table to go
      // to. Only a NULL is bound.
      if (!null) return QO_INVALID_COLUMN_KIND;
      r->type = DB_CT_INTEGER, keep(r, int32_t(0));
      return !cursor ? 0 : c.setInt(pos, 1, 0);
    }
    default:
      MUB_print_vyrerr(inst ? db_instance_get_log(inst) : nullptr, VYR_LOG_ERROR,
                       "S_set_input_values::Invalid column data type (%d)\n", def.type);
      return QO_INVALID_COLUMN_KIND;
  }
}

// Binds a value kept by db_edit_bind_value. The cases match the types that function writes to the
// record: a UUID arrives as NSTRING, a raster or a NULL XML document as INTEGER. A new recorded
// type needs a case here as well. Texts and LOBs are passed as pointers into p.bytes.
int db_edit_bind_recorded(vyr::odbc::CliCursor& c, int16_t pos, const RecordedParam& p) {
  const int null = p.null ? 1 : 0;
  switch (p.type) {
    case DB_CT_SMALLINT: return c.setShort(pos, null, kept<int16_t>(p));
    case DB_CT_INTEGER: return c.setInt(pos, null, kept<int32_t>(p));
    case DB_CT_FLOAT: return c.setFloat(pos, null, kept<float>(p));
    case DB_CT_DOUBLE: return c.setDouble(pos, null, kept<double>(p));
    case DB_CT_INT64: return c.setInt64(pos, null, kept<int64_t>(p));
    case DB_CT_NSTRING:
      return c.setWString(pos, null, null ? nullptr : reinterpret_cast<const VYRWCHAR*>(p.bytes.data()));
    case DB_CT_DATE: {
      const SQL_TIMESTAMP_STRUCT ts = kept<SQL_TIMESTAMP_STRUCT>(p);
      return c.setDate(pos, null, &ts);
    }
    case DB_CT_NCLOB:
      return c.setNClob(pos, null, int32_t(p.bytes.size()), reinterpret_cast<const VYRWCHAR*>(p.bytes.data()));
    case DB_CT_BLOB:
    case DB_CT_CLOB:
      return c.setBlob(pos, null, int32_t(p.bytes.size()),
                       const_cast<unsigned char*>(p.bytes.data()));
    default: return QO_INVALID_COLUMN_KIND;
  }
}

int64_t db_edit_row_id_value(const DB_COLUMN_DEF& def, const void* value) {
  return vyr::common::db_column_int_value(def.type, value);
}

// A number of the caller's type written in the type its column is bound with; a value
// the column cannot hold as given is refused, never cut.
int db_edit_set_column_number(vyr::odbc::CliCursor* c, int16_t column, int null, const DB_COLUMN_DEF& d, const void* value) {
  // NULL is settled before the switch, which dereferences value.
  if (null) return c->setColumnValue(column, 1, nullptr);
  int64_t whole = 0;
  double real = 0;
  bool is_real = false;
  switch (d.type) {
    case DB_CT_SMALLINT: whole = *static_cast<const int16_t*>(value); break;
    case DB_CT_INTEGER: whole = *static_cast<const int32_t*>(value); break;
    case DB_CT_INT64: whole = *static_cast<const int64_t*>(value); break;
    case DB_CT_FLOAT: real = *static_cast<const float*>(value), is_real = true; break;
    // Any type not listed above is read as a double, so value must point at one.
    default: real = *static_cast<const double*>(value), is_real = true; break;
  }
  // The target type comes from the cursor's column and may differ from the caller's type in d.
  const int32_t kind = c->columnType(column);
  if (kind == DB_CT_FLOAT || kind == DB_CT_DOUBLE) {
    const double v = is_real ? real : double(whole);
    if (kind == DB_CT_DOUBLE) return c->setColumnValue(column, 0, &v);
    const float f = float(v);
    return c->setColumnValue(column, 0, &f);
  }
  if (is_real) {
    // The range is tested first because converting a double outside int64_t is undefined; NaN
    // fails the comparisons and is refused too. The round trip then rejects fractions: 3.0 passes
    // as 3, while 3.5 becomes 3 and no longer matches.
    if (!(real >= -9.2e18 && real <= 9.2e18) || real != double(int64_t(real))) return QO_INVALID_PARAM_VALUE;
    whole = int64_t(real);
  }
  switch (kind) {
    case DB_CT_SMALLINT: {
      // 40000 is refused here but fits an INTEGER column.
      if (whole < INT16_MIN || whole > INT16_MAX) return QO_INVALID_PARAM_VALUE;
      const int16_t v = int16_t(whole);
      return c->setColumnValue(column, 0, &v);
    }
    case DB_CT_INTEGER: {
      if (whole < INT32_MIN || whole > INT32_MAX) return QO_INVALID_PARAM_VALUE;
      const int32_t v = int32_t(whole);
      return c->setColumnValue(column, 0, &v);
    }
    case DB_CT_INT64: return c->setColumnValue(column, 0, &whole);
    default: return QO_INVALID_DATA_TYPE;
  }
}

void db_stream_param_pairs(const StreamRecord* s, std::vector<int32_t>* pairs) {
  // Appends type and size in turn to what the list already holds, so two parameters add four
  // numbers. Without parameter_types nothing is added. Strings are declared wide, as in
  // db_edit_param_pair.
  for (int16_t i = 0; i < s->parameter_count && s->parameter_types; ++i) {
    const int32_t type = s->parameter_types[i].type;
    pairs->insert(pairs->end(), {type == DB_CT_STRING ? DB_CT_NSTRING : type, s->parameter_types[i].size});
  }
}

}  // namespace vyr::cli
