// The identity and user of an open on the Altibase beds of the shared suites.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../ab_scripted_client.h"
#include "vyr/odbc/scripted.h"
#include "vyr/testing/sql_model.h"

namespace abbed {

inline std::vector<std::pair<int, std::string>> session_infos() {
  return {{17, "ALTIBASE"}, {18, "6.3.1.0.10"}};  // SQL_DBMS_NAME, SQL_DBMS_VER
}

inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  for (const auto& [type, value] : session_infos()) odbc.info(type, value.c_str());
  odbc.expect("SELECT USER_NAME() FROM DUAL");
  odbc.row({user});
}

// Altibase's geometry values from WKB and back, written here from the value's layout
// alone (not with the build's kit): type (16 bits), byte order (1), a flag byte, the
// total size (32 bits), the bounding rectangle (four doubles), then the body: a point's x
// and y; a line string's point count and points; a polygon's ring count and rings; a
// multi kind's member count and whole member values. Counts take 8 bytes. Little-endian
// WKB of two dimensions only.
namespace codec {

struct Reader {
  const std::string& in;
  size_t at = 0;
  bool ok = true;
  template <class T>
  T take() {
    T v{};
    if (at + sizeof v > in.size()) {
      ok = false;
      return v;
    }
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return v;
  }
};

template <class T>
void put(std::string* out, T v) {
  out->append(reinterpret_cast<const char*>(&v), sizeof v);
}

struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void add(double x, double y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

// Points of a line or ring in WKB (count then x, y), into the value's body.
inline bool points(Reader& r, std::string* body, Box* box) {
  const uint32_t n = r.take<uint32_t>();
  put<uint64_t>(body, n);
  for (uint32_t i = 0; i < n && r.ok; ++i) {
    const double x = r.take<double>(), y = r.take<double>();
    put(body, x), put(body, y);
    box->add(x, y);
  }
  return r.ok;
}

inline std::string value(uint16_t type, const std::string& body, const Box& b) {
  std::string out;
  put(&out, type);
  out += '\1';
  out += '\1';
  put<uint32_t>(&out, uint32_t(40 + body.size()));
  put(&out, b.x0), put(&out, b.y0), put(&out, b.x1), put(&out, b.y1);
  return out + body;
}

inline std::string from_wkb_at(Reader& r) {
  if (r.take<uint8_t>() != 1) return "";
  const uint32_t t = r.take<uint32_t>();
  std::string body;
  Box box;
  switch (t) {
    case 1: {
      const double x = r.take<double>(), y = r.take<double>();
      put(&body, x), put(&body, y);
      box.add(x, y);
      return r.ok ? value(2001, body, box) : "";
    }
    case 2: return points(r, &body, &box) ? value(2003, body, box) : "";
    case 3: {
      const uint32_t rings = r.take<uint32_t>();
      put<uint64_t>(&body, rings);
      for (uint32_t i = 0; i < rings; ++i)
        if (!points(r, &body, &box)) return "";
      return value(2005, body, box);
    }
    case 4: case 5: case 6: {
      const uint32_t n = r.take<uint32_t>();
      put<uint64_t>(&body, n);
      for (uint32_t i = 0; i < n; ++i) {
        const std::string member = from_wkb_at(r);
        if (member.empty()) return "";
        double b[4];
        std::memcpy(b, member.data() + 8, sizeof b);
        box.add(b[0], b[1]), box.add(b[2], b[3]);
        body += member;
      }
      return value(uint16_t(t == 4 ? 2011 : t == 5 ? 2013 : 2015), body, box);
    }
    default: return "";
  }
}

inline std::string from_wkb(const std::string& wkb) {
  Reader r{wkb};
  return from_wkb_at(r);
}

inline bool wkb_points(Reader& r, std::string* out) {
  const uint64_t n = r.take<uint64_t>();
  put<uint32_t>(out, uint32_t(n));
  for (uint64_t i = 0; i < n && r.ok; ++i) put(out, r.take<double>()), put(out, r.take<double>());
  return r.ok;
}

inline std::string to_wkb_at(Reader& r) {
  const size_t start = r.at;
  const uint16_t type = r.take<uint16_t>();
  if (r.take<uint8_t>() != 1) return "";
  r.take<uint8_t>();
  const uint32_t size = r.take<uint32_t>();
  r.at = start + 40;
  if (!r.ok || start + size > r.in.size()) return "";
  std::string out(1, '\1');
  switch (type) {
    case 2001: put<uint32_t>(&out, 1), put(&out, r.take<double>()), put(&out, r.take<double>()); break;
    case 2003: put<uint32_t>(&out, 2), wkb_points(r, &out); break;
    case 2005: {
      put<uint32_t>(&out, 3);
      const uint64_t rings = r.take<uint64_t>();
      put<uint32_t>(&out, uint32_t(rings));
      for (uint64_t i = 0; i < rings && r.ok; ++i) wkb_points(r, &out);
      break;
    }
    case 2011: case 2013: case 2015: {
      put<uint32_t>(&out, type == 2011 ? 4 : type == 2013 ? 5 : 6);
      const uint64_t n = r.take<uint64_t>();
      put<uint32_t>(&out, uint32_t(n));
      for (uint64_t i = 0; i < n && r.ok; ++i) {
        const std::string member = to_wkb_at(r);
        if (member.empty()) return "";
        out += member;
      }
      break;
    }
    default: return "";
  }
  r.at = start + size;
  return r.ok ? out : "";
}

// "" for bytes that are no Altibase value (WKB, say).
inline std::string to_wkb(const std::string& v) {
  if (v.size() < 40 || v[2] != 1) return "";
  Reader r{v};
  return to_wkb_at(r);
}

}  // namespace codec

// Altibase on the model: its DUAL table, USER_NAME() and SYSTIMESTAMP, and the
// GEOMETRY columns (their functions are the model's under the OGC names), the procedure
// that registers one, and column comments.
inline vyr::testing::SqlDialect dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "Altibase";
  d.schemas = {"EDITOR1", "EDITOR2", "VYR", "SYSTEM_"};
  d.seed = vyr::testing::ogc_spatial_catalogue("SYSTEM_");
  // The bed's users, each granted the ANY TABLE rights (the build compares a table's
  // owner with the session's user exactly, and the bed's users are named in lower case).
  for (const char* s : {"CREATE TABLE SYSTEM_.SYS_USERS_ (user_id INTEGER, user_name VARCHAR(128))",
                        "INSERT INTO SYSTEM_.SYS_USERS_ VALUES (1, 'vyr'), (2, 'editor1'), (3, 'editor2')",
                        "CREATE TABLE SYSTEM_.SYS_GRANT_SYSTEM_ (grantee_id INTEGER, priv_id INTEGER)",
                        "INSERT INTO SYSTEM_.SYS_GRANT_SYSTEM_ SELECT user_id, p FROM SYSTEM_.SYS_USERS_, "
                        "(SELECT 220 AS p UNION SELECT 222 UNION SELECT 224 UNION SELECT 225)"})
    d.seed.push_back(s);
  d.seed.push_back(
      "CREATE TABLE SYSTEM_.SYS_COMMENTS_ (user_name VARCHAR(128), table_name VARCHAR(128), column_name VARCHAR(128), "
      "comments VARCHAR(4000), PRIMARY KEY (user_name, table_name, column_name))");
  d.rewrites = {
      {R"(\s+FROM\s+DUAL\b)", ""},
      {R"(\bUSER_NAME\s*\(\s*\))", "vyr_current_user()"},
      {R"(\bUSER_ID\s*\(\s*\))",
       "(SELECT user_id FROM SYSTEM_.SYS_USERS_ WHERE UPPER(user_name) = UPPER(vyr_current_user()))"},
      {R"(\bSYSTIMESTAMP\b)", "CURRENT_TIMESTAMP"},
      // The procedure that registers a geometry column, as what it does.
      {R"(^\s*EXECUTE\s+AddGeometryColumns\s*\(UPPER\(\?\),UPPER\(\?\),UPPER\(\?\),\?\)\s*$)",
       "INSERT INTO SYSTEM_.GEOMETRY_COLUMNS (f_table_schema, f_table_name, f_geometry_column, srid, "
       "coord_dimension) VALUES (UPPER(?), UPPER(?), UPPER(?), ?, 2)"},
      // A column's comment, kept in the comments catalogue.
      {R"(^\s*COMMENT\s+ON\s+COLUMN\s+(\w+)\.(\w+)\.(\w+)\s+IS\s+('(?:[^']|'')*')\s*$)",
       "INSERT OR REPLACE INTO SYSTEM_.SYS_COMMENTS_ VALUES (UPPER('$1'), UPPER('$2'), UPPER('$3'), $4)"},
  };
  d.types = {{"GEOMETRY", 10003}};
  d.shape_from_wkb = codec::from_wkb;
  d.shape_to_wkb = codec::to_wkb;
  d.shape_type = "GEOMETRY";
  return d;
}

}  // namespace abbed
