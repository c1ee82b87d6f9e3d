// The geometry type numbers of the DBMS's geometry-columns catalogue.
#include "connection/nz_instance.h"

namespace vyr::netezza {

// ISO numbers: 1 point, 2 line, 3 area, 4 to 6 their multi-part forms, 0 for no kind or
// more than one; 1000 more for heights, 2000 for measures, 3000 for both.
void db_eflags_to_geometry_type(int32_t flags, int32_t* code) {
  constexpr int32_t kPoint = 0x2, kLine = 0x4, kSimpleLine = 0x8, kArea = 0x10, kMulti = 0x40000, kZ = 0x10000,
                    kM = 0x80000;
  const bool point = flags & kPoint, line = flags & (kLine | kSimpleLine), area = flags & kArea;
  const int kinds = point + line + area;
  int value = kinds != 1 ? 0 : (point ? 1 : line ? 2 : 3) + ((flags & kMulti) ? 3 : 0);
  const bool z = flags & kZ, m = flags & kM;
  value += z && m ? 3000 : z ? 1000 : m ? 2000 : 0;
  *code = value;
}

void db_geometry_type_to_eflags(int32_t code, int32_t* flags) {
  constexpr int32_t kAll = 0x40016, kZ = 0x10000, kM = 0x80000;
  *flags = 0;
  if (code < 0 || code > 3007 || code % 1000 > 7) return;
  const int32_t kind = code % 1000, dims = code / 1000;
  switch (kind) {
    case 1: *flags = 0x2; break;
    case 2: *flags = 0x4; break;
    case 3: *flags = 0x10; break;
    case 4: *flags = 0x40002; break;
    case 5: *flags = 0x40004; break;
    case 6: *flags = 0x40010; break;
    default: *flags = kAll; break;  // 0 and 7: any kind
  }
  if (dims == 1 || dims == 3) *flags |= kZ;
  if (dims == 2 || dims == 3) *flags |= kM;
}

}  // namespace vyr::netezza
