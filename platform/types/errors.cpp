#include "vyr/errors.h"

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

const ErrorRow* find(int32_t code) {
  for (const auto& row : kErrors)
    if (row.code == code) return &row;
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
