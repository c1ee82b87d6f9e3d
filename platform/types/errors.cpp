#include "vyr/errors.h"

// The shape library's codes (-2000 and below) reach clients and logs as they are: their
// names come from their table here, which that library's own header takes too.
#include "vyr/shape_codes.h"

namespace {
struct ErrorRow {
  int32_t code;
  const char* name;
  const char* text;
};

constexpr ErrorRow kErrors[] = {
#define VYR_X_ROW(name, code, text) {code, #name, text},
    VYR_ERROR_CODES(VYR_X_ROW)
#undef VYR_X_ROW
};

// Shape-library codes below the product table's; 0 and -1 keep their product names.
constexpr ErrorRow kShapeErrors[] = {
#define VYR_KX_ROW(name, code) {code, #name, "shape library: " #name},
    KX_ERROR_CODES(VYR_KX_ROW)
#undef VYR_KX_ROW
};

const ErrorRow* find(int32_t code) {
  for (const auto& row : kErrors)
    if (row.code == code) return &row;
  for (const auto& row : kShapeErrors)
    if (row.code == code && code <= -2000) return &row;
  return nullptr;
}
}  // namespace

const char* vyr_error_name(int32_t code) {
  const ErrorRow* r = find(code);
  return r ? r->name : nullptr;
}

const char* vyr_error_text(int32_t code) {
  const ErrorRow* r = find(code);
  return r ? r->text : nullptr;
}
