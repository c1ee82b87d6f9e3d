// Oracle objects, NUMBERs, texts and collections through the connection's handles: one
// thin call each, the OCI status returned as it is unless a call says otherwise, so that
// the geometry, metadata and raster code need not carry the handles around.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"

namespace vyr::ora {

// A type by "SCHEMA.TYPE" (or a bare type name) on the connection's session; a failure
// is made the extended error and answered as Oracle's code (4043: no such type).
int32_t db_type_get_tdo(DB_INSTANCE* inst, const char* type_name, OCIType** out);
// A type by schema and name for a statement: a failure goes through its status map.
int32_t db_type_by_name(DB_INSTANCE* inst, DB_VYA* vya, const char* schema, const char* type, OCIType** out);

// A new object (a collection starts empty) of the session's duration; freed forced.
int32_t db_object_new(DB_INSTANCE* inst, uint16_t typecode, OCIType* tdo, void** out);
int32_t db_object_free(DB_INSTANCE* inst, void* object);
int32_t db_object_get_ind(DB_INSTANCE* inst, void* object, void** ind);

int32_t db_number_from_int(DB_INSTANCE* inst, int32_t value, int32_t is_signed, OCINumber* out);
int32_t db_number_from_int64(DB_INSTANCE* inst, int64_t value, int32_t is_signed, OCINumber* out);
int32_t db_number_to_int(DB_INSTANCE* inst, const OCINumber* number, int32_t is_signed, int32_t* out);
int32_t db_number_from_double(DB_INSTANCE* inst, double value, OCINumber* out);
int32_t db_number_to_double(DB_INSTANCE* inst, const OCINumber* number, double* out);
// The string's text into a buffer of `capacity` characters and its terminator; a text
// that does not fit is refused with QO_BUFFER_TOO_SMALL, never cut.
int32_t db_string_to_wstr(DB_INSTANCE* inst, const OCIString* string, VYRWCHAR* out, size_t capacity);
// The text into the string (a new one when *string is null); the OCI status.
int32_t db_string_assign(DB_INSTANCE* inst, const VYRWCHAR* text, size_t length, OCIString** string);

// Appends an element (without indicator: not NULL); a failure answers Oracle's code.
int32_t db_coll_append(DB_INSTANCE* inst, const void* element, OCIColl* coll, const void* indicator = nullptr);
// Appends a NULL NUMBER; a failure answers Oracle's code.
int32_t db_coll_append_null(DB_INSTANCE* inst, OCIColl* coll);
// Each integer as a NUMBER; the first failure ends it with Oracle's code.
int32_t db_coll_append_ints(DB_INSTANCE* inst, const int32_t* values, int32_t count, OCIColl* coll);
// Trims every element.
int32_t db_coll_clear(DB_INSTANCE* inst, OCIColl* coll);
int32_t db_coll_size(DB_INSTANCE* inst, const OCIColl* coll, int32_t* size);
// The element at index (from 0): *exists 0 past the end; *is_null when its indicator is NULL.
int32_t db_coll_get_elem(DB_INSTANCE* inst, const OCIColl* coll, int32_t index, int32_t* exists, void** element,
                         int32_t* is_null);
int32_t db_coll_get_elem_array(DB_INSTANCE* inst, const OCIColl* coll, int32_t index, int32_t* exists,
                               void** elements, void** indicators, uint32_t* count);

// An XML DB context on the connection's handles, without parameters or with the
// session duration, which the caller's record also gets; null when none can be made.
xmlctx* db_xmldb_ctx_init(DB_INSTANCE* inst);
xmlctx* db_xmldb_ctx_init_duration(DB_INSTANCE* inst, OCIDuration* duration);
void db_xmldb_ctx_free(xmlctx* ctx);

}  // namespace vyr::ora
