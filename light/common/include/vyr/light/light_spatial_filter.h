// Spatial predicates that name the search shape first and the column second, as the
// client writes them into its WHERE clause.
#pragma once

#include <string>

#include "vyr/light/light_instance.h"

namespace vyr::light {

// What a build writes: the storage kind it accepts, its function per search method (0 and
// 2 to 8; a null entry or method 1 is not available), the shape argument with its
// markers, and what closes the predicate.
struct ShapeFirstFilter {
  int32_t storage_kind;
  const char16_t* functions[9];
  const char16_t* shape_argument;
  const char16_t* closing;
};

// "<function><shape argument><column>[, '<matrix>']<closing>". The column must be a name
// and the matrix (method 8) a DE-9IM matrix, since both go into the text: -322, -66.
// -66 for another storage kind or an unknown method, -1008 for method 1.
int db_shape_first_filter_text(const ShapeFirstFilter& filter, const VYRWCHAR* column, int32_t storage_kind,
                               int32_t method, const VYRWCHAR* matrix, std::u16string* out);
// The export's steps around it: the extended error cleared, the caller's text emptied and
// then written when it fits the server's buffer (DB_TEXT_OUT_LEN units).
int db_shape_first_filter_answer(DB_INSTANCE* inst, const ShapeFirstFilter& filter, const VYRWCHAR* column,
                                 int32_t storage_kind, int32_t method, const VYRWCHAR* matrix, VYRWCHAR* sql);

}  // namespace vyr::light
