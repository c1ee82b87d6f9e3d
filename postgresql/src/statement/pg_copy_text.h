// Parameter values as the fields of COPY's text format, so that gathered rows can go to
// the database as one COPY instead of one INSERT execution each.
#pragma once

#include <cstdint>
#include <string>

#include <libpq-fe.h>

namespace vyr::pg {

// How one parameter travels: its type, its format (0 text with its terminator counted in
// `length`, 1 binary), and whether it is the shape that the INSERT wraps in
// ST_setSRID(ST_GeomFromEWKB(...), srid).
struct PgCopyParam {
  Oid type = 0;
  int format = 0;
  bool shape = false;
};

// Appends the field of one value (`length` -1: NULL) to `out`. False when the value has
// no text form here (a binary type it does not know); `out` may then hold part of it.
bool db_copy_text_field(const PgCopyParam& param, const char* value, int length, int32_t srid, std::string* out);

// Whether every value of a parameter of this type and format has a field.
bool db_copy_param_supported(const PgCopyParam& param);

// "COPY target (columns) FROM STDIN" for the columns of an "INSERT INTO target
// (columns) VALUES ..." text; empty when the text is not of that form.
std::string db_copy_sql_for_insert(const std::string& insert_sql);

}  // namespace vyr::pg
