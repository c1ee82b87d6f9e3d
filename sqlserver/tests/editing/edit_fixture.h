// What the insert, update and delete tests share: an open instance with a stream, the
// registration the server's hook answers, and the rows' value arrays.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../stream/stream_fixture.h"
#include "connection/mss_stream.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace msstest {

// The registration the hook hands out; registration id 0: none.
inline DB_REGINFO& hooked_registration() {
  static DB_REGINFO r{};
  return r;
}

inline int32_t answer_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  if (hooked_registration().registration_id <= 0) return -220;
  *out = hooked_registration();
  return 0;
}

inline DB_REGINFO registration(int32_t id, int32_t flags, const char16_t* table = u"PARCELS") {
  DB_REGINFO r{};
  r.registration_id = id;
  std::memcpy(r.database_name, u"gisdb", 12);
  std::memcpy(r.owner, u"EDITOR1", 16);
  std::memcpy(r.table_name, table, (std::char_traits<char16_t>::length(table) + 1) * 2);
  std::memcpy(r.rowid_column, u"OBJECTID", 18);
  r.object_flags = flags;
  return r;
}

inline DB_COLUMN_DEF column(const char16_t* name, int32_t type, int32_t size) {
  DB_COLUMN_DEF d{};
  std::memcpy(d.name, name, (std::char_traits<char16_t>::length(name) + 1) * 2);
  d.type = type;
  d.size = size;
  d.nullable = 1;
  return d;
}

// One row of values: OBJECTID, NAME, AREA.
struct ParcelRow {
  int32_t id;
  std::u16string name;
  double area;
  int16_t indicators[3] = {DB_IND_VALUE, DB_IND_VALUE, DB_IND_VALUE};
  void* values[3];
  ParcelRow(int32_t i, std::u16string n, double a) : id(i), name(std::move(n)), area(a) { point(); }
  ParcelRow(const ParcelRow& o) : id(o.id), name(o.name), area(o.area) {
    std::memcpy(indicators, o.indicators, sizeof indicators);
    point();
  }
  ParcelRow& operator=(const ParcelRow&) = delete;
  void point() {
    values[0] = &id;
    values[1] = name.data();
    values[2] = &area;
  }
};

inline std::vector<DB_COLUMN_DEF> parcel_columns() {
  return {column(u"OBJECTID", DB_CT_INTEGER, 4), column(u"NAME", DB_CT_NSTRING, 20), column(u"AREA", DB_CT_DOUBLE, 8)};
}

// Layer 5 of gisdb.EDITOR1 with its shapes in SHAPE, stored as `eflags` say (binary
// storage by default).
inline QO_LAYER shape_layer(int32_t eflags = 0x1000000) {
  QO_LAYER l{};
  l.layer_id = 5;
  l.eflags = eflags;
  std::memcpy(l.database_name, u"gisdb", 12);
  std::memcpy(l.owner, u"EDITOR1", 16);
  std::memcpy(l.spatial_column, u"SHAPE", 12);
  return l;
}

// The catalogue row of registration 12's XML column DEED, read by an update's set-up:
// documents kept as plain bytes in vyr_xml_doc3; none when it is not registered.
inline void expect_deed_column(vyr::odbc::ScriptedOdbc& odbc, bool registered = true) {
  odbc.expect(
      "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns "
      "WHERE registration_id = ? AND column_name = ?");
  odbc.binds({"12", "DEED"});
  odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  const std::string flags = std::to_string(DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA);
  if (registered) odbc.row({"3", "DEED", nullptr, "1000", nullptr, flags.c_str()});
}

class EditTest : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    hooked_registration() = DB_REGINFO{};
  }
  void TearDown() override {
    if (stream_) free_stream(stream_);
    stream_ = nullptr;
    Scripted::TearDown();
  }
  // An open instance whose server answers registrations from hooked_registration().
  void open_stream(int32_t max_array = 10) {
    open_ready();
    inst_->common.hooks.registration_by_name_hook = &answer_registration;
    stream_ = make_stream(inst_, max_array);
  }
  // The parameter log from a mark taken with mark() on.
  size_t mark() { return odbc_.params_log().size(); }
  std::string params_since(size_t at) { return odbc_.params_log().substr(at); }
  DB_STREAM* stream_ = nullptr;
};

}  // namespace msstest
