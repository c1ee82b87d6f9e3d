// Shapes of every kind, with and without heights and measures, in their canonical text.
#pragma once

#include <cstdint>

namespace {

// Expected results for the shape tests: each row pairs a shape's text with the kind and counts
// that reading it must give. The text is also the expected output, so it must match the writer's
// spelling exactly. Tests walk the whole table, and some pair a row with the one seven places on,
// so row order matters too.
struct Case {
  const char* wkt;  // canonical form as written back
  int32_t kind;
  // A ring's repeated closing point counts too: two rings of five give 10.
  int32_t points;
  int32_t parts;
  // Rings for polygons, equal to parts elsewhere. The last plain multipolygon has 4 + 5 + 4 = 13
  // points, 2 parts and 3 rings.
  int32_t subparts;
};

// Each kind appears in the order plain, Z, M, ZM. A multi kind is the single kind plus 256, so 8
// becomes 264.
const Case kCases[] = {
    {"POINT (1 2)", 1, 1, 1, 1},
    {"POINT Z (1 2 3)", 1, 1, 1, 1},
    {"POINT M (1 2 4)", 1, 1, 1, 1},
    {"POINT ZM (1 2 3 4)", 1, 1, 1, 1},
    {"LINESTRING (0 0, 1.5 1, 2 -0.25)", 2, 3, 1, 1},
    {"LINESTRING Z (0 0 1, 1 1 2)", 2, 2, 1, 1},
    {"LINESTRING M (0 0 5, 1 1 6)", 2, 2, 1, 1},
    {"LINESTRING ZM (0 0 1 5, 1 1 2 6)", 2, 2, 1, 1},
    {"POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))", 8, 10, 1, 2},
    {"POLYGON Z ((0 0 1, 0 1 1, 1 1 1, 0 0 1))", 8, 4, 1, 1},
    {"POLYGON M ((0 0 1, 0 1 2, 1 1 3, 0 0 1))", 8, 4, 1, 1},
    {"POLYGON ZM ((0 0 1 9, 0 1 1 8, 1 1 1 7, 0 0 1 9))", 8, 4, 1, 1},
    {"MULTIPOINT ((1 2), (3 4))", 257, 2, 2, 2},
    {"MULTIPOINT Z ((1 2 3), (3 4 5))", 257, 2, 2, 2},
    {"MULTIPOINT M ((1 2 3))", 257, 1, 1, 1},
    {"MULTIPOINT ZM ((1 2 3 4), (5 6 7 8))", 257, 2, 2, 2},
    {"MULTILINESTRING ((0 0, 1 1), (2 2, 3 3, 4 2))", 258, 5, 2, 2},
    {"MULTILINESTRING Z ((0 0 0, 1 1 1))", 258, 2, 1, 1},
    {"MULTILINESTRING M ((0 0 0, 1 1 1), (5 5 2, 6 6 3))", 258, 4, 2, 2},
    {"MULTILINESTRING ZM ((0 0 0 0, 1 1 1 1))", 258, 2, 1, 1},
    {"MULTIPOLYGON (((0 0, 0 1, 1 1, 0 0)), ((5 5, 5 9, 9 9, 9 5, 5 5), (6 6, 7 6, 7 7, 6 6)))",
     264, 13, 2, 3},
    {"MULTIPOLYGON Z (((0 0 1, 0 1 1, 1 1 1, 0 0 1)))", 264, 4, 1, 1},
    {"MULTIPOLYGON M (((0 0 1, 0 1 1, 1 1 1, 0 0 1)))", 264, 4, 1, 1},
    {"MULTIPOLYGON ZM (((0 0 1 2, 0 1 1 2, 1 1 1 2, 0 0 1 2)))", 264, 4, 1, 1},
};

}  // namespace
