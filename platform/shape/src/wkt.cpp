// OGC well-known text.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "internal.h"
#include "vyr/shape/shape.h"
#include "codec.h"

using namespace vyr::kx;

namespace {

// Text-type codes of empty shapes by kind, multi, z, m (4..27).
int32_t empty_text_type(int32_t base, bool multi, bool z, bool m) {
  // Rows are point, line and area. The column adds 4 for multi, 2 for z and 1 for m, so a multi
  // line with z and m is row 1, column 7, code 23. The codes don't run on evenly from row to row,
  // hence a table and not a formula.
  static const int32_t table[3][8] = {{4, 5, 6, 7, 8, 9, 10, 11},
                                      {12, 13, 14, 15, 20, 21, 22, 23},
                                      {16, 17, 18, 19, 24, 25, 26, 27}};
  int row = base == KX_SHAPE_POINT ? 0 : base == KX_SHAPE_AREA ? 2 : 1;
  int col = (multi ? 4 : 0) + (z ? 2 : 0) + (m ? 1 : 0);
  return table[row][col];
}

// Inverts empty_text_type by trying all 24 combinations. The codes in the table are distinct, so
// at most one matches; on failure the tree is left unchanged.
bool decode_text_type(int32_t code, GeomTree* t) {
  for (int32_t base : {KX_SHAPE_POINT, KX_SHAPE_LINE, KX_SHAPE_AREA})
    for (int multi = 0; multi < 2; ++multi)
      for (int z = 0; z < 2; ++z)
        for (int m = 0; m < 2; ++m)
          if (empty_text_type(base, multi, z, m) == code) {
            t->base = base;
            t->multi = multi;
            t->z = z;
            t->m = m;
            return true;
          }
  return false;
}

// Recursive descent parser for one text. All methods move the shared cursor i_ and skip white
// space before a token. A failed step ends the parse, so only word_is and dims ever step back. The
// cursor and dims_set_ are not reset by parse, so each text needs a new object.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  int32_t parse(GeomTree* t) {
    skip();
    // The word stops at "=", the first character that isn't a letter. The number itself is skipped
    // up to the semicolon without being looked at.
    if (word_is("SRID")) {  // EWKT prefix "SRID=n;"
      size_t semi = s_.find(';', i_);
      if (semi == std::string_view::npos) return KX_BAD_TEXT;
      i_ = semi + 1;
    }
    std::string w = word();
    // The name must stand apart from a dimension letter: "POINT Z (1 2 3)" is accepted, while
    // "POINTZ" is read as one unknown word.
    int32_t ogc = w == "POINT" ? 1 : w == "LINESTRING" ? 2 : w == "POLYGON" ? 3
                : w == "MULTIPOINT" ? 4 : w == "MULTILINESTRING" ? 5 : w == "MULTIPOLYGON" ? 6
                : w == "GEOMETRYCOLLECTION" ? 7 : 0;
    if (!ogc) return KX_BAD_TEXT;
    int32_t rc = dims(t);
    if (rc) return rc;
    t->multi = ogc >= 4 && ogc <= 6;
    t->base = (ogc == 1 || ogc == 4) ? KX_SHAPE_POINT : (ogc == 2 || ogc == 5) ? KX_SHAPE_LINE
            : KX_SHAPE_AREA;
    // EMPTY may take the place of the whole body. The tree then has no parts but keeps any
    // declared dimensions.
    if (empty()) return end();
    if (ogc == 7) return KX_INVALID_SHAPE_TYPE;
    if (ogc == 2) return (rc = path_part(t)) ? rc : end();
    if (ogc == 3) return (rc = poly_part(t)) ? rc : end();
    if (!expect('(')) return KX_BAD_TEXT;
    if (ogc == 1) {
      if ((rc = point_part(t, false))) return rc;
    } else {
      do {
        skip();
        // In a do-while loop, continue jumps to the condition, so an EMPTY member adds no part and
        // the comma after it is still consumed.
        if (empty()) continue;
        rc = ogc == 4 ? point_part(t, true) : ogc == 5 ? path_part(t) : poly_part(t);
        if (rc) return rc;
      } while (expect(','));
    }
    if (!expect(')')) return KX_BAD_TEXT;
    return end();
  }

 private:
  void skip() { while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_; }
  // Consumes the character if it comes next. Otherwise only white space is skipped, so a caller
  // can go on to test for something else.
  bool expect(char c) {
    skip();
    if (i_ < s_.size() && s_[i_] == c) { ++i_; return true; }
    return false;
  }
  // Returns the letters at the cursor in upper case, which makes keywords case-insensitive, or an
  // empty string if there are none. The casts matter because the character functions are undefined
  // for negative char values.
  std::string word() {
    skip();
    std::string w;
    while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_])))
      w += static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_++])));
    return w;
  }
  bool word_is(const char* w) {
    // The cursor goes back on a mismatch, so the same word can be tested again or read as
    // something else.
    size_t save = i_;
    if (word() == w) return true;
    i_ = save;
    return false;
  }
  bool empty() { return word_is("EMPTY"); }
  int32_t end() { skip(); return i_ == s_.size() ? KX_SUCCESS : KX_BAD_TEXT; }
  int32_t dims(GeomTree* t) {
    // In "POINT EMPTY" the word read here is not a dimension; the cursor goes back so that empty()
    // can find it.
    size_t save = i_;
    std::string w = word();
    if (w == "Z") { t->z = true; dims_set_ = true; }
    else if (w == "M") { t->m = true; dims_set_ = true; }
    else if (w == "ZM") { t->z = t->m = true; dims_set_ = true; }
    else i_ = save;
    return KX_SUCCESS;
  }
  int32_t number(double* v) {
    skip();
    const char* b = s_.data() + i_;
    const char* e = s_.data() + s_.size();
    // std::from_chars doesn't accept a leading plus sign, so it is stepped over here.
    if (b < e && *b == '+') ++b;
    auto r = std::from_chars(b, e, *v);
    // std::from_chars also takes "inf" and "nan", which the finite test turns away.
    if (r.ec != std::errc() || !std::isfinite(*v)) return KX_BAD_TEXT;
    i_ = static_cast<size_t>(r.ptr - s_.data());
    return KX_SUCCESS;
  }
  int32_t coord(GeomTree* t, Coord* c) {
    double v[4];
    int n = 0;
    for (; n < 4; ++n) {
      skip();
      // A comma or closing parenthesis ends the coordinate and is left for the caller. A fifth
      // number isn't read here; the caller then finds neither character and reports bad text.
      if (i_ >= s_.size() || s_[i_] == ',' || s_[i_] == ')') break;
      if (int32_t rc = number(&v[n])) return rc;
    }
    if (!dims_set_) {  // undeclared: three numbers are x y z, four x y z m
      if (n < 2) return KX_BAD_TEXT;
      // The first coordinate settles the dimensions for the whole text, as dims_set_ stays true
      // afterwards.
      t->z = n >= 3;
      t->m = n == 4;
      dims_set_ = true;
    }
    // Later coordinates must have the same count: "LINESTRING (0 0, 1 1 5)" fails at the second
    // one, with 3 numbers where 2 are due.
    if (n != 2 + (t->z ? 1 : 0) + (t->m ? 1 : 0)) return KX_BAD_TEXT;
    c->x = v[0];
    c->y = v[1];
    c->z = t->z ? v[2] : 0;
    // Without z, the measure is the third number: after "M", the text "1 2 9" gives m = 9 from
    // v[2]. With z it is the fourth.
    c->m = t->m ? v[t->z ? 3 : 2] : 0;
    return KX_SUCCESS;
  }
  int32_t coords(GeomTree* t, std::vector<Coord>* out) {
    do {
      Coord c;
      if (int32_t rc = coord(t, &c)) return rc;
      out->push_back(c);
      // Tested after each point, so an overlong list stops early instead of being read into memory
      // in full.
      if (out->size() > static_cast<size_t>(kMaxPoints)) return KX_TOO_MANY_POINTS;
    } while (expect(','));
    return KX_SUCCESS;
  }
  int32_t point_part(GeomTree* t, bool in_multi) {
    // Points in a multipoint may have their own parentheses or not, so "(1 2), (3 4)" and "1 2, 3
    // 4" read the same. A parenthesis that was opened must be closed.
    bool paren = in_multi && expect('(');
    Coord c;
    if (int32_t rc = coord(t, &c)) return rc;
    if (paren && !expect(')')) return KX_BAD_TEXT;
    t->parts.push_back({{c}});
    return KX_SUCCESS;
  }
  int32_t path_part(GeomTree* t) {
    if (!expect('(')) return KX_BAD_TEXT;
    std::vector<Coord> cs;
    if (int32_t rc = coords(t, &cs)) return rc;
    if (!expect(')')) return KX_BAD_TEXT;
    if (cs.size() < 2) return KX_TOO_FEW_POINTS;
    t->parts.push_back({std::move(cs)});
    return KX_SUCCESS;
  }
  int32_t poly_part(GeomTree* t) {
    if (!expect('(')) return KX_BAD_TEXT;
    std::vector<std::vector<Coord>> rings;
    do {
      if (!expect('(')) return KX_BAD_TEXT;
      std::vector<Coord> cs;
      if (int32_t rc = coords(t, &cs)) return rc;
      if (!expect(')')) return KX_BAD_TEXT;
      // Four is the least for a closed ring: a triangle with its first point repeated at the end.
      if (cs.size() < 4) return KX_RING_TOO_FEW_POINTS;
      rings.push_back(std::move(cs));
    } while (expect(','));
    if (!expect(')')) return KX_BAD_TEXT;
    t->parts.push_back(std::move(rings));
    return KX_SUCCESS;
  }

  std::string_view s_;
  size_t i_ = 0;
  bool dims_set_ = false;
};

void num(std::string* out, double v) {
  // Negative zero compares equal to 0, so the assignment replaces it with positive zero.
  if (v == 0) v = 0;  // no "-0"
  char buf[32];
  // Without a precision, std::to_chars gives the shortest text that reads back as the same double,
  // and it ignores the locale. That is at most 24 characters, so 32 are enough and the error code
  // needn't be checked.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

// The order x, y, z, m is the one that the parser's coord expects.
void coord_text(std::string* out, const Coord& c, const GeomTree& t) {
  num(out, c.x);
  *out += ' ';
  num(out, c.y);
  if (t.z) { *out += ' '; num(out, c.z); }
  if (t.m) { *out += ' '; num(out, c.m); }
}

void coords_text(std::string* out, const std::vector<Coord>& cs, const GeomTree& t) {
  *out += '(';
  for (size_t i = 0; i < cs.size(); ++i) {
    if (i) *out += ", ";
    coord_text(out, cs[i], t);
  }
  *out += ')';
}

// Writes one part without its keyword. Points and lines have a single coordinate list; an area
// puts a second pair of parentheses around its rings, as in "((0 0, 4 0, 4 4, 0 0))".
void part_text(std::string* out, const std::vector<std::vector<Coord>>& part, const GeomTree& t) {
  if (t.base == KX_SHAPE_POINT) { coords_text(out, part[0], t); return; }
  if (t.base == KX_SHAPE_LINE) { coords_text(out, part[0], t); return; }
  *out += '(';
  for (size_t i = 0; i < part.size(); ++i) {
    if (i) *out += ", ";
    coords_text(out, part[i], t);
  }
  *out += ')';
}

int32_t to_text(const COMPRESSED_FEATURE* s, int32_t text_type, std::string* out) {
  PlaneShape p;
  int32_t rc = to_plane(s, &p);
  if (rc) return rc;
  GeomTree t;
  plane_to_tree(p, &t);
  // A nil shape doesn't say which keyword to print, so the caller's code must supply it, along
  // with multi, z and m. Code 12 prints "LINESTRING EMPTY". For other shapes text_type has no
  // influence.
  if (t.base == KX_SHAPE_NIL && (text_type == 0 || !decode_text_type(text_type, &t)))
    return KX_NEED_TEXT_TYPE;
  static const char* names[] = {"", "POINT", "LINESTRING", "POLYGON", "MULTIPOINT",
                                "MULTILINESTRING", "MULTIPOLYGON"};
  *out = names[ogc_type(t.base, t.multi)];
  if (t.z || t.m) *out += t.z && t.m ? " ZM" : t.z ? " Z" : " M";
  // Reached with no parts for a nil shape whose type was decoded above. Returning here also
  // protects the access to parts[0] below.
  if (t.parts.empty()) { *out += " EMPTY"; return KX_SUCCESS; }
  *out += ' ';
  // The members of a multi type stand in one more pair of parentheses, so two points become
  // "MULTIPOINT ((1 2), (3 4))".
  if (!t.multi) { part_text(out, t.parts[0], t); return KX_SUCCESS; }
  *out += '(';
  for (size_t i = 0; i < t.parts.size(); ++i) {
    if (i) *out += ", ";
    part_text(out, t.parts[i], t);
  }
  *out += ')';
  return KX_SUCCESS;
}

}  // namespace

extern "C" {

int32_t KxShapeGetTextSize(const COMPRESSED_FEATURE* s, int32_t* size) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    if (!s || !size) return KX_NULL_ARGUMENT;
    std::string text;
    // A nil shape is sized for its longest typed form.
    int32_t rc = to_text(s, KxShapeIsNil(s) ? 23 : 0, &text);
    if (rc) return rc;
    // The test is >= and not > because one more byte is added for the terminating zero. Code 23
    // gives "MULTILINESTRING ZM EMPTY", 24 characters, so a nil shape reports 25.
    if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return KX_TOO_MANY_POINTS;
    *size = static_cast<int32_t>(text.size() + 1);
    return KX_SUCCESS;
  });
}

int32_t KxShapeToTextEx(const COMPRESSED_FEATURE* s, int32_t text_type, int32_t max, int32_t flag,
                        char* buffer) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    (void)flag;
    if (!s || !buffer) return KX_NULL_ARGUMENT;
    std::string text;
    int32_t rc = to_text(s, text_type, &text);
    if (rc) return rc;
    if (max < 0 || text.size() > static_cast<size_t>(max)) {
      // With max at 0 or above, a text that doesn't fit leaves an empty string in the buffer, not
      // a truncated one. With a negative max the buffer isn't touched.
      if (max >= 0) buffer[0] = 0;
      return KX_BUFFER_TOO_SMALL;
    }
    // The extra byte copies the terminating zero that c_str() provides.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return KX_SUCCESS;
  });
}

int32_t KxShapeToText(const COMPRESSED_FEATURE* s, int32_t text_type, int32_t max, char* buffer) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    return KxShapeToTextEx(s, text_type, max, 0, buffer);
  });
}

int32_t KxShapeFromText(int32_t text_type, const char* text, int32_t* kind_out, KxShape shape) {
  return guarded(KX_OUT_OF_MEMORY, [&]() -> int32_t {
    (void)text_type;
    if (!shape || !text) return KX_NULL_ARGUMENT;
    GeomTree t;
    // The text must end in a zero byte, since the parser's view takes its length from it. The
    // parse result is passed on with the tree, so a syntax error comes back through the same rc.
    int32_t rc = tree_into_shape(Parser(text).parse(&t), t, shape);
    if (rc) return rc;
    // The kind is taken from the finished shape, not from the keyword in the text, and is set on
    // success alone.
    if (kind_out) *kind_out = shape->entity;
    return KX_SUCCESS;
  });
}

}  // extern "C"
