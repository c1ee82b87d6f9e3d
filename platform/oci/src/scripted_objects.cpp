// The scripted client's object model: NUMBERs, texts, collections and the objects they
// hold, laid out as a program's C structures for the types see them (a text attribute an
// OCIString*, a NUMBER an OCINumber), for the few named types the engine reads that way.
// Every collection and object made here is counted until it is freed, so that a test sees
// a path that forgets one.
#include <cctype>
#include <cstdarg>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scripted_internal.h"
#include "vyr/core/wstring.h"
#include "vyr/oci/oci.h"
#include "vyr/oci/scripted.h"

// The text is kept as UTF-16 because OCIStringPtr hands out this very buffer and OCIStringSize
// gives its length in bytes.
struct OCIString {
  std::u16string text;
};

namespace {

using vyr::oci::scripted::fail;
using vyr::oci::scripted::fault;

// A type laid out here: a collection of one element kind, or an object of attributes.
// Kinds: "N" NUMBER, "S" VARCHAR2, or a type's name: an object type's attribute is its
// structure embedded, a collection type's a pointer to the collection (OCIArray*). An
// object's indicator structure is its own indicator followed by its attributes' (an
// embedded object's whole structure, one for a collection), as OCI flattens them.
struct TypeDef {
  bool collection = false;
  std::string element;
  std::vector<std::string> attributes;  // of an object
  size_t limit = 0;                     // a VARRAY's bound on its elements; 0 none
};

// The VARRAY bound of Oracle Spatial's element-info and ordinate arrays.
constexpr size_t kSdoArrayLimit = 1048576;

// An attribute holding an XML document: a pointer to one XmlLoadDom made.
constexpr const char* kXmlKind = "SYS.XMLTYPE";
// An attribute holding a large object: its locator's pointer; a script's value gives
// a binary LOB's bytes as hex in quotes ('0A1B'), or NULL.
constexpr const char* kLobKind = "BLOB";

// Built on the first call and never changed afterwards, so the TypeDef pointers that type_def
// returns, and that each OCIColl keeps, hold for the rest of the program.
const std::map<std::string, TypeDef>& types() {
  static const std::map<std::string, TypeDef> t = {
      {"MDSYS.SDO_DIM_ARRAY", {true, "MDSYS.SDO_DIM_ELEMENT", {}}},
      {"MDSYS.SDO_DIM_ELEMENT", {false, "", {"S", "N", "N", "N"}}},
      {"MDSYS.SDO_NUMBER_ARRAY", {true, "N", {}}},
      {"MDSYS.SDO_ELEM_INFO_ARRAY", {true, "N", {}, kSdoArrayLimit}},
      {"MDSYS.SDO_ORDINATE_ARRAY", {true, "N", {}, kSdoArrayLimit}},
      {"MDSYS.SDO_POINT_TYPE", {false, "", {"N", "N", "N"}}},
      {"MDSYS.SDO_GEOMETRY",
       {false, "", {"N", "N", "MDSYS.SDO_POINT_TYPE", "MDSYS.SDO_ELEM_INFO_ARRAY", "MDSYS.SDO_ORDINATE_ARRAY"}}},
      // The admin schema's list of numbers that id lists are bound as.
      {"VYR.VYRNUMTAB", {true, "N", {}}},
      // An ST_Raster value's bands: fourteen numbers of a band record each.
      {"VYR.ST_RASTERBAND",
       {false, "", {"N", "N", "N", "N", "N", "N", "N", "N", "N", "N", "N", "N", "N", "N"}}},
      {"VYR.ST_RASTERBAND_LIST", {true, "VYR.ST_RASTERBAND", {}}},
      // An ST_Raster value: raster id, write mark, extent, property list (name, number,
      // text), band list, pixel data and serialized data.
      {"VYR.QO_EXTENT", {false, "", {"N", "N", "N", "N"}}},
      {"VYR.QO_RASTERPROPERTY", {false, "", {"S", "N", "S"}}},
      {"VYR.QO_RASTERPROPERTY_LIST", {true, "VYR.QO_RASTERPROPERTY", {}}},
      {"VYR.ST_RASTER",
       {false,
        "",
        {"N", "N", "VYR.QO_EXTENT", "VYR.QO_RASTERPROPERTY_LIST", "VYR.ST_RASTERBAND_LIST", kLobKind, kLobKind}}},
      // An ST_Geometry value: entity, numpts, the envelope, z and m ranges, area, len,
      // srid and the points BLOB.
      {"VYR.ST_GEOMETRY",
       {false, "", {"N", "N", "N", "N", "N", "N", "N", "N", "N", "N", "N", "N", "N", kLobKind}}},
      // A GeoRaster value: its metadata an XML document (XmlLoadDom's) by pointer.
      {"MDSYS.SDO_GEORASTER", {false, "", {"N", "MDSYS.SDO_GEOMETRY", "S", "N", kXmlKind}}},
  };
  return t;
}

// Null for a name without a layout, which includes the XML and LOB kinds: those are handled as
// plain pointers before a layout is looked for.
const TypeDef* type_def(const std::string& name) {
  auto it = types().find(name);
  return it == types().end() ? nullptr : &it->second;
}

// An object type (not a collection) laid out here.
const TypeDef* object_def(const std::string& kind) {
  // The length test keeps the one-letter kinds "N" and "S" out of the type table.
  const TypeDef* t = kind.size() > 1 ? type_def(kind) : nullptr;
  return t && !t->collection ? t : nullptr;
}
bool is_collection_kind(const std::string& kind) {
  const TypeDef* t = kind.size() > 1 ? type_def(kind) : nullptr;
  return t && t->collection;
}

// The client's own NUMBER form: a tag, the kind and the value.
constexpr ub1 kNumberTag = 0x4e;
// The kind byte tells the readers how to take the eight value bytes. Unsigned has its own kind
// because a value above INT64_MAX does not fit the signed one, and a double would round it.
enum : ub1 { kSigned = 1, kUnsigned = 2, kReal = 3 };

// Byte 0 is the tag, byte 1 the kind, and bytes 2 to 9 the value in the machine's own byte order.
// value must point at eight bytes. The rest is cleared, so equal values of a kind have equal
// bytes.
void put_number(OCINumber* n, ub1 kind, const void* value) {
  std::memset(n, 0, sizeof *n);
  n->OCINumberPart[0] = kNumberTag;
  n->OCINumberPart[1] = kind;
  std::memcpy(n->OCINumberPart + 2, value, 8);
}
void put_signed(OCINumber* n, int64_t v) { put_number(n, kSigned, &v); }
void put_real(OCINumber* n, double v) { put_number(n, kReal, &v); }

// Storage cleared to zero has no tag, so a NUMBER that nobody filled in is told apart from a zero,
// which put_signed tags.
bool number_set(const OCINumber* n) { return n && n->OCINumberPart[0] == kNumberTag; }

// Integers are printed from their integer form, so 9007199254740993 keeps its last digit, which a
// double would lose.
std::string number_text(const OCINumber* n) {
  if (!number_set(n)) return "<unset>";
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  switch (n->OCINumberPart[1]) {
    case kSigned: std::memcpy(&i, n->OCINumberPart + 2, 8); return std::to_string(i);
    case kUnsigned: std::memcpy(&u, n->OCINumberPart + 2, 8); return std::to_string(u);
    default: std::memcpy(&d, n->OCINumberPart + 2, 8); return vyr::oci::scripted::number_text(d);
  }
}

// The tag is not checked here: callers ask number_set first, as an untagged NUMBER would be read
// as a double.
long double number_value(const OCINumber* n) {
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  switch (n->OCINumberPart[1]) {
    case kSigned: std::memcpy(&i, n->OCINumberPart + 2, 8); return (long double)i;
    case kUnsigned: std::memcpy(&u, n->OCINumberPart + 2, 8); return (long double)u;
    default: std::memcpy(&d, n->OCINumberPart + 2, 8); return d;
  }
}

// Where each attribute of an object lies in its C structure and in its indicator
// structure, and the structure's size and alignment.
struct Layout {
  // Parallel to the type's attributes: offsets in bytes into the structure, ind_offsets in sb2
  // elements into the indicator array. indicators starts at 1 because element 0 is the object's
  // own.
  std::vector<size_t> offsets;
  std::vector<size_t> ind_offsets;
  size_t size = 0, align = 1, indicators = 1;
};
Layout layout_of(const TypeDef& t);

// Size, alignment and number of indicators of a kind as an attribute. An embedded object brings
// its whole structure and all its indicators. This and layout_of call each other, which ends
// because no object type in the table contains itself.
size_t kind_size(const std::string& k, size_t* align, size_t* indicators) {
  *indicators = 1;
  if (k == "N") return *align = alignof(OCINumber), sizeof(OCINumber);
  if (const TypeDef* o = object_def(k)) {
    const Layout l = layout_of(*o);
    *align = l.align;
    *indicators = l.indicators;
    return l.size;
  }
  *align = alignof(void*);  // a text or a collection: a pointer
  return sizeof(void*);
}

// Lays the attributes out as a C compiler would. For MDSYS.SDO_GEOMETRY, with 22-byte NUMBERs and
// 8-byte pointers, the offsets are 0, 22, 44, 112 and 120 and the size is 128. The indicators lie
// at 1, 2, 3, 7 and 8, nine in all, since the embedded point takes four: its own and three for its
// numbers.
Layout layout_of(const TypeDef& t) {
  Layout l;
  size_t at = 0;
  for (const std::string& a : t.attributes) {
    size_t al = 1, inds = 1;
    const size_t sz = kind_size(a, &al, &inds);
    // Rounds up to the attribute's alignment: after the point the offset is 44 + 66 = 110, which a
    // pointer aligned to 8 moves to 112.
    at = (at + al - 1) / al * al;
    l.offsets.push_back(at);
    l.ind_offsets.push_back(l.indicators);
    l.indicators += inds;
    at += sz;
    l.align = std::max(l.align, al);
  }
  // Padding at the end brings the size to a multiple of the alignment, as sizeof would give it; an
  // object without attributes still takes a byte.
  l.size = std::max<size_t>(1, (at + l.align - 1) / l.align * l.align);
  return l;
}

// One element of a collection, or one object of a laid-out type: its bytes, its
// indicators (an object's own first), the texts it points to and the collections its
// attributes hold.
struct Value {
  // The structure's bytes hold raw pointers only. What they point to is kept alive by the lists
  // below, so a pointer written into data needs its owner entered in one of them, unless it stays
  // the caller's.
  std::string kind;  // "N", "S" or an object type's name
  // An array of max_align_t, so that the structure of any kind here is aligned. Its address is
  // what the caller holds as the object and stays the same when the Value's unique_ptr moves.
  std::unique_ptr<std::max_align_t[]> data;
  std::vector<sb2> ind;
  std::vector<std::unique_ptr<OCIString>> strings;
  // The collections themselves are owned by objects().collections, where the OCIColl calls look
  // them up; these are the keys that the destructor erases.
  std::vector<const void*> collections;
  std::vector<const void*> documents;  // XML documents its text made
  std::vector<const void*> lobs;       // LOBs its text made
  ~Value();

  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(data.get()); }
};

// Each string is allocated on its own, so its address, already copied into a structure, survives
// the vector's growth.
OCIString* own_string(Value& v, const std::u16string& text) {
  v.strings.push_back(std::make_unique<OCIString>());
  v.strings.back()->text = text;
  return v.strings.back().get();
}

OCIColl* new_coll(const std::string& type);

// Texts and collections of an object's attributes, at dst, owned by v.
void init_attributes(const TypeDef& t, unsigned char* dst, Value& v) {
  // dst must already be zeroed: the pointers of XML and LOB attributes are not written here and
  // stay null. An embedded object is filled in by recursion with the same v, so the outermost
  // value owns everything at any depth.
  const Layout l = layout_of(t);
  for (size_t i = 0; i < t.attributes.size(); ++i) {
    const std::string& a = t.attributes[i];
    if (a == "S") {
      OCIString* s = own_string(v, u"");
      std::memcpy(dst + l.offsets[i], &s, sizeof s);
    } else if (is_collection_kind(a)) {
      // A collection attribute always gets an empty collection, even while its indicator says
      // NULL. The parser relies on this: it fills the collection the attribute points to and makes
      // none itself.
      OCIColl* c = new_coll(a);
      v.collections.push_back(c);
      std::memcpy(dst + l.offsets[i], &c, sizeof c);
    } else if (const TypeDef* o = object_def(a)) {
      init_attributes(*o, dst + l.offsets[i], v);
    }
  }
}

// A new value is NULL throughout, its numbers unset and its texts empty. Whoever fills it in must
// set the indicators as well.
std::unique_ptr<Value> make_value(const std::string& kind) {
  auto v = std::make_unique<Value>();
  v->kind = kind;
  size_t align = 1, inds = 1;
  const size_t size = kind == "S" ? sizeof(OCIString*) : kind_size(kind, &align, &inds);
  // Rounds up to whole units: 22 bytes in units of 16 take two. Zeroing all of them leaves the
  // NUMBERs without their tag.
  const size_t words = (size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  v->data.reset(new std::max_align_t[words]);
  std::memset(v->data.get(), 0, words * sizeof(std::max_align_t));
  // One indicator for a number or text, the whole flattened structure for an object.
  v->ind.assign(inds, OCI_IND_NULL);
  if (kind == "S") {
    OCIString* s = own_string(*v, u"");
    std::memcpy(v->bytes(), &s, sizeof s);
  } else if (const TypeDef* t = object_def(kind)) {
    init_attributes(*t, v->bytes(), *v);
  }
  return v;
}

}  // namespace

// The collection behind the opaque pointer a program holds. Its elements are separate Values, so
// an element's address stays the same while others are appended.
struct OCIColl {
  std::string type;
  // Points into types(). It is dereferenced unchecked when elements are parsed or appended, so a
  // collection must be made with the name of a collection type.
  const TypeDef* def = nullptr;
  // The collection's own indicator, which OCIObjectGetInd and a define point at. A collection that
  // is an attribute also has an indicator in its object's structure, and the two are separate.
  sb2 ind = OCI_IND_NOTNULL;
  std::vector<std::unique_ptr<Value>> elements;
};

namespace {

// All the state of the object model. The maps are keyed by the addresses given to the caller, so a
// pointer is recognised by lookup and not by reading through it. The OCI entry points that use it
// hold the script's mutex.
struct Objects {
  std::map<const void*, std::unique_ptr<int>> xml_contexts;  // each holds its duration
  int last_xml_duration = 0;
  std::map<const void*, std::unique_ptr<OCIColl>> collections;
  std::map<const void*, std::unique_ptr<Value>> objects;  // by the structure's address
  // An entry is an error code and message, removed by the lookup it fails.
  std::map<std::string, std::pair<int, std::string>> type_failures;  // the next lookup of a name
  // Takes the place of TypeDef::limit in OCICollAppend; 0 lifts the bound.
  std::map<std::string, size_t> limits;  // VARRAY bounds a test set lower, by type name
};

Objects& objects() {
  static Objects* o = new Objects;  // outlives what late destructors free
  return *o;
}

// --- the text form of values: 'text', numbers, NULL and TYPE(attribute, ...)
struct Parser {
  // Only a reference is kept, so the text must outlive the parser; new_object names the string it
  // puts together for that reason.
  explicit Parser(const std::string& text) : s(text) {}
  const std::string& s;
  // The next character to read. It never passes the end of the text, which substr and compare
  // require.
  size_t i = 0;
  // Set where the cause is known best. Callers further out add a general message only when it is
  // still empty, so the most precise one is reported.
  std::string error;

  void blanks() {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  }
  // Also skips the blanks, so what a caller then reports as left over starts at a visible
  // character.
  bool done() {
    blanks();
    return i >= s.size();
  }
  // Moves on only when the character is there, which lets callers try one and go on to another.
  bool take(char c) {
    blanks();
    if (i < s.size() && s[i] == c) return ++i, true;
    return false;
  }
  // Matches a whole word, case included: "NULL" is not found in "NULLABLE" or "NULL_X". Nothing
  // but leading blanks is consumed when it fails.
  bool word(const char* w) {
    blanks();
    const size_t n = std::strlen(w);
    if (s.compare(i, n, w) != 0) return false;
    if (i + n < s.size() && (std::isalnum(static_cast<unsigned char>(s[i + n])) || s[i + n] == '_')) return false;
    i += n;
    return true;
  }
  // Appends the text without its quotes, a doubled quote standing for one: 'O''Brien' gives
  // O'Brien. False with error still empty means that no quote opened here; false with error set
  // means that the text never closed.
  bool quoted(std::string* out) {
    blanks();
    if (i >= s.size() || s[i] != '\'') return false;
    for (++i; i < s.size(); ++i) {
      if (s[i] == '\'') {
        // Two quotes in a row are one character of the text; a single one ends it.
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          *out += '\'';
          ++i;
          continue;
        }
        ++i;
        return true;
      }
      *out += s[i];
    }
    error = "a text without its closing quote";
    return false;
  }
  // Takes the longest run that could be a number and then converts all of it, so "12abc" is
  // refused as a whole and not read as 12 with a rest. The position moves only on success.
  bool number(OCINumber* out) {
    blanks();
    size_t j = i;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    // A sign inside the run belongs to it only after an e, as in "1e-5". A leading sign is already
    // passed here, so s[j - 1] lies within the text.
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.' ||
                            ((s[j] == '-' || s[j] == '+') && (s[j - 1] == 'e' || s[j - 1] == 'E'))))
      ++j;
    const std::string t = s.substr(i, j - i);
    if (t.empty()) return false;
    // "12" is stored as an integer, "12.0" and "1e3" as doubles.
    const bool integral = t.find_first_of(".eE") == std::string::npos;
    if (integral) {
      int64_t v = 0;
      // from_chars does not accept a leading '+', so it is stepped over.
      auto r = std::from_chars(t.data() + (t[0] == '+'), t.data() + t.size(), v);
      if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
        put_signed(out, v);
        i = j;
        return true;
      }
    }
    // Integers too large for int64_t come here as well: 9223372036854775808 is stored as a double.
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size()) {
      error = "\"" + t + "\" is no number";
      return false;
    }
    put_real(out, d);
    i = j;
    return true;
  }
  // An XML document: SYS.XMLTYPE('<text>'), or SYS.XMLTYPE(<text>) as a bind shows one
  // (the text then ends with its root element); owned by the value it is part of.
  bool document(unsigned char* dst, sb2* inds, Value& owner) {
    // The type name is required here, while for objects and collections value() also accepts a
    // bare parenthesis.
    if (!word(kXmlKind) || !take('(')) {
      error = std::string(kXmlKind) + "(...) expected at \"" + s.substr(i) + "\"";
      return false;
    }
    std::string text;
    blanks();
    // A script writes the document in quotes. The unquoted form lets the output of text_at be read
    // back.
    if (i < s.size() && s[i] == '\'') {
      if (!quoted(&text)) return false;
    } else if (!root_text(&text)) {
      if (error.empty()) error = "an XML document expected at \"" + s.substr(i) + "\"";
      return false;
    }
    if (!take(')')) {
      error = ") expected after the XML document";
      return false;
    }
    void* doc = vyr::oci::scripted::owned_document(text);
    if (!doc) {
      error = "an XML document that is not well-formed: " + text;
      return false;
    }
    // Entered with the owner at once, so the document is freed with it even when a later attribute
    // does not parse.
    owner.documents.push_back(doc);
    std::memcpy(dst, &doc, sizeof doc);
    *inds = OCI_IND_NOTNULL;
    return true;
  }
  // A binary LOB's bytes as quoted hex, owned by the value it is part of.
  bool lob(unsigned char* dst, sb2* inds, Value& owner) {
    std::string hex;
    // Two digits make a byte, so an odd number of them is refused. Empty quotes give a LOB of no
    // bytes, which is not NULL.
    if (!quoted(&hex) || hex.size() % 2 != 0) {
      if (error.empty()) error = "a large object's bytes as quoted hex expected at \"" + s.substr(i) + "\"";
      return false;
    }
    std::string bytes;
    // '0A1B' becomes the two bytes 0x0A and 0x1B.
    for (size_t k = 0; k < hex.size(); k += 2) {
      unsigned v = 0;
      auto r = std::from_chars(hex.data() + k, hex.data() + k + 2, v, 16);
      // The end pointer is checked too, because from_chars stops after the first digit of "0G" and
      // reports success.
      if (r.ec != std::errc() || r.ptr != hex.data() + k + 2) {
        error = "\"" + hex.substr(k, 2) + "\" is no hex byte";
        return false;
      }
      bytes += char(v);
    }
    void* loc = vyr::oci::scripted::owned_lob(bytes);
    owner.lobs.push_back(loc);
    std::memcpy(dst, &loc, sizeof loc);
    *inds = OCI_IND_NOTNULL;
    return true;
  }
  // Unquoted document text: from its first '<' to the end of its root element.
  bool root_text(std::string* out) {
    // For <?xml version="1.0"?><r>1</r>) the text taken runs through </r>, declaration included,
    // and the parenthesis is left for document().
    size_t at = i;
    if (s.compare(at, 5, "<?xml") == 0) {
      at = s.find("?>", at);
      if (at == std::string::npos) return false;
      at = s.find('<', at);
      if (at == std::string::npos) return false;
    }
    if (at >= s.size() || s[at] != '<') return false;
    // The name ends at a blank, '>' or '/', so <r a="1"> and <r/> both give r.
    size_t name_end = at + 1;
    while (name_end < s.size() && !std::isspace(static_cast<unsigned char>(s[name_end])) && s[name_end] != '>' &&
           s[name_end] != '/')
      ++name_end;
    const std::string close = "</" + s.substr(at + 1, name_end - at - 1) + ">";
    const size_t open_end = s.find('>', name_end);
    if (open_end == std::string::npos) return false;
    // A root that closes itself ends with its own tag; otherwise its end is the closing tag of the
    // same name.
    size_t end = s[open_end - 1] == '/' ? open_end + 1 : s.find(close, open_end);
    if (end == std::string::npos) return false;
    if (s[open_end - 1] != '/') end += close.size();
    *out = s.substr(i, end - i);
    i = end;
    return true;
  }
  // One value of a kind into its storage and its indicators (an object's whole
  // indicator structure; for a collection attribute the collection it points to).
  bool value(const std::string& kind, unsigned char* dst, sb2* inds, Value& owner) {
    // NULL is tried first because it is valid for every kind. The stored bytes are left alone, as
    // readers go by the indicator. An embedded object has all its indicators set, so its
    // attributes read as NULL as well.
    if (word("NULL")) {
      if (const TypeDef* t = object_def(kind)) std::fill(inds, inds + layout_of(*t).indicators, OCI_IND_NULL);
      else *inds = OCI_IND_NULL;
      // The collection's own indicator must follow the attribute's, since a caller may ask for
      // either.
      if (is_collection_kind(kind)) {
        OCIColl* c = nullptr;
        std::memcpy(&c, dst, sizeof c);
        if (c) c->ind = OCI_IND_NULL;
      }
      return true;
    }
    if (kind == kXmlKind) return document(dst, inds, owner);
    if (kind == kLobKind) return lob(dst, inds, owner);
    if (kind == "N") {
      // number() leaves error empty when there is nothing to convert, so the message is added
      // here.
      if (!number(reinterpret_cast<OCINumber*>(dst))) {
        if (error.empty()) error = "a NUMBER expected at \"" + s.substr(i) + "\"";
        return false;
      }
      *inds = OCI_IND_NOTNULL;
      return true;
    }
    if (kind == "S") {
      std::string text;
      if (!quoted(&text)) {
        if (error.empty()) error = "a quoted text expected at \"" + s.substr(i) + "\"";
        return false;
      }
      // The pointer is redirected to the new string; the empty one from make_value stays with the
      // owner until it goes.
      OCIString* str = own_string(owner, vyr::core::widen(text));
      std::memcpy(dst, &str, sizeof str);
      *inds = OCI_IND_NOTNULL;
      return true;
    }
    const TypeDef* t = type_def(kind);
    if (!t) {
      error = "no layout for a value of type " + kind;
      return false;
    }
    blanks();
    // The type name may be left out: "MDSYS.SDO_POINT_TYPE(1, 2, NULL)" and "(1, 2, NULL)" are the
    // same value.
    if (!word(kind.c_str()) && !(i < s.size() && s[i] == '(')) {
      error = kind + "(...) expected at \"" + s.substr(i) + "\"";
      return false;
    }
    if (!take('(')) {
      error = "( expected after " + kind;
      return false;
    }
    if (t->collection) {
      // An attribute holding a collection: its elements into the one it points to.
      OCIColl* c = nullptr;
      // The pointer that init_attributes stored. The elements go into that collection and the
      // attribute keeps pointing at it.
      std::memcpy(&c, dst, sizeof c);
      if (!c) {
        error = "a " + kind + " attribute without its collection";
        return false;
      }
      c->elements.clear();
      // "()" is a collection without elements; the loop below expects at least one.
      if (!take(')')) {
        do {
          auto v = make_value(c->def->element);
          // Each element is its own owner, so its texts go when it is trimmed. If one fails, those
          // before it stay in the collection and the failure is passed up.
          if (!value(c->def->element, v->bytes(), v->ind.data(), *v)) return false;
          c->elements.push_back(std::move(v));
        } while (take(','));
        if (!take(')')) {
          error = ") expected after the elements of " + kind;
          return false;
        }
      }
      c->ind = OCI_IND_NOTNULL;
      *inds = OCI_IND_NOTNULL;
      return true;
    }
    const Layout l = layout_of(*t);
    // The attributes are read in order, each at its place in both structures. They share the
    // owner, so an embedded object's texts belong to the outermost value.
    for (size_t a = 0; a < t->attributes.size(); ++a) {
      // A missing comma means too few attributes, a missing closing parenthesis after the loop too
      // many; both messages give the number expected.
      if (a > 0 && !take(',')) {
        error = kind + " has " + std::to_string(t->attributes.size()) + " attributes";
        return false;
      }
      if (!value(t->attributes[a], dst + l.offsets[a], inds + l.ind_offsets[a], owner)) return false;
    }
    if (!take(')')) {
      error = kind + " has " + std::to_string(t->attributes.size()) + " attributes";
      return false;
    }
    // Set last, so an object whose text fails halfway still has the NULL indicator it started
    // with.
    inds[0] = OCI_IND_NOTNULL;
    return true;
  }
};

// The reverse of Parser::quoted: O'Brien is written as 'O''Brien'.
std::string quote(const std::u16string& w) {
  std::string out = "'";
  for (char c : vyr::core::narrow(w)) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string collection_text_of(const OCIColl* c);

// The text of a value of a kind at bytes with its indicator structure.
std::string text_at(const std::string& kind, const unsigned char* at, const sb2* inds) {
  // The first indicator covers the whole value, so nothing behind a NULL is read, whatever its
  // bytes hold.
  if (inds[0] == OCI_IND_NULL) return "NULL";
  if (kind == "N") return number_text(reinterpret_cast<const OCINumber*>(at));
  if (kind == "S") {
    OCIString* s = nullptr;
    std::memcpy(&s, at, sizeof s);
    return s ? quote(s->text) : "NULL";
  }
  if (is_collection_kind(kind)) {
    OCIColl* c = nullptr;
    std::memcpy(&c, at, sizeof c);
    // Whether the attribute is NULL was decided by its indicator above; the collection's own is
    // not consulted here.
    return c ? collection_text_of(c) : "NULL";
  }
  if (kind == kXmlKind) {
    const void* doc = nullptr;
    std::memcpy(&doc, at, sizeof doc);
    if (!doc) return "NULL";
    std::string text;
    // dom_text knows whether the document still exists, so a pointer to one already freed is shown
    // as such and not read.
    return vyr::oci::scripted::dom_text(doc, &text) ? std::string(kXmlKind) + "(" + text + ")" : "<not an XML document>";
  }
  if (kind == kLobKind) return "<a locator>";
  // The other kinds have returned by now, so this is an object type, and one with a layout,
  // because Values are made only for kinds the type table names.
  const TypeDef* t = type_def(kind);
  const Layout l = layout_of(*t);
  std::string out = kind + "(";
  for (size_t a = 0; a < t->attributes.size(); ++a) {
    if (a) out += ", ";
    out += text_at(t->attributes[a], at + l.offsets[a], inds + l.ind_offsets[a]);
  }
  return out + ")";
}

std::string value_text(const Value& v) {
  // bytes() is not const; the value is only read.
  auto* self = const_cast<Value*>(&v);
  return text_at(v.kind, self->bytes(), v.ind.data());
}

// Copies the caller's structure of a kind (texts copied too) into dst, owned by v.
void copy_at(const std::string& kind, const unsigned char* src, unsigned char* dst, Value& v) {
  // The caller's string may change or go after the call, so its characters are copied. A null
  // string pointer is stored as an empty text.
  if (kind == "S") {
    OCIString* s = nullptr;
    std::memcpy(&s, src, sizeof s);
    OCIString* mine = own_string(v, s ? s->text : u"");
    std::memcpy(dst, &mine, sizeof mine);
    return;
  }
  // Attribute by attribute and not in one memcpy, which would leave the copy pointing at the
  // caller's strings.
  if (const TypeDef* t = object_def(kind)) {
    const Layout l = layout_of(*t);
    for (size_t a = 0; a < t->attributes.size(); ++a)
      copy_at(t->attributes[a], src + l.offsets[a], dst + l.offsets[a], v);
    return;
  }
  if (is_collection_kind(kind)) {
    // After the fault, dst keeps the empty collection that make_value gave it, not the caller's
    // pointer.
    fault("a collection inside a collection's element, which the scripted client does not copy");
    return;
  }
  // Only the pointer is copied. It is not entered in the value's documents or lobs, so ownership
  // stays where it was and ~Value does not free it.
  if (kind == kXmlKind || kind == kLobKind) {
    std::memcpy(dst, src, sizeof(void*));
    return;
  }
  std::memcpy(dst, src, sizeof(OCINumber));
}

// A copy of an element the caller laid out, the texts copied too.
std::unique_ptr<Value> copy_element(const std::string& kind, const void* elem, const void* elemind) {
  // The empty strings from make_value are dropped because copy_at writes a new pointer for each
  // text in the structure.
  auto v = make_value(kind);
  v->strings.clear();
  copy_at(kind, static_cast<const unsigned char*>(elem), v->bytes(), *v);
  const auto* inds = static_cast<const sb2*>(elemind);
  // Without an indicator structure the whole element counts as not null. One that is given must be
  // as long as the flattened structure: 15 values for a VYR.ST_RASTERBAND, its own and fourteen
  // for its numbers.
  for (size_t i = 0; i < v->ind.size(); ++i) v->ind[i] = inds ? inds[i] : OCI_IND_NOTNULL;
  return v;
}

// The collection is registered before its pointer is given out, so the OCIColl calls recognise it
// and objects_live counts it. It starts empty and not null.
OCIColl* new_coll(const std::string& type) {
  auto c = std::make_unique<OCIColl>();
  c->type = type;
  c->def = type_def(type);
  OCIColl* p = c.get();
  objects().collections[p] = std::move(c);
  return p;
}

// Fills a collection from its text; false (with a fault) when the text does not parse.
bool fill(OCIColl* c, const std::string& text) {
  // The collection's indicator is not touched; that is left to the callers. After a failure the
  // elements parsed so far remain.
  c->elements.clear();
  Parser p(text);
  // A blank text is an empty collection, not a NULL one.
  if (p.done()) return true;
  do {
    auto v = make_value(c->def->element);
    if (!p.value(c->def->element, v->bytes(), v->ind.data(), *v)) {
      fault("the value of a " + c->type + " in the script: " + p.error + " in \"" + text + "\"");
      return false;
    }
    c->elements.push_back(std::move(v));
  } while (p.take(','));
  // "1, 2 3" stops here: after the 2 there is no comma, and "3" is reported as left over.
  if (!p.done()) {
    fault("the value of a " + c->type + " in the script: \"" + text.substr(p.i) + "\" left over");
    return false;
  }
  return true;
}

// The pointer is only compared with the keys and never followed, so null, a freed collection or an
// unrelated address simply gives null.
OCIColl* collection_of(const void* p) {
  auto it = objects().collections.find(p);
  return it == objects().collections.end() ? nullptr : it->second.get();
}

std::string collection_text_of(const OCIColl* c) {
  std::string out = c->type + "(";
  for (size_t i = 0; i < c->elements.size(); ++i) out += (i ? ", " : "") + value_text(*c->elements[i]);
  return out + ")";
}

// An object's collections go with it.
Value::~Value() {
  // Freeing a VYR.ST_RASTER takes its property list and band list along; without this they would
  // stay in the map and objects_live would go on counting them. Pointers to them that the caller
  // took from the structure end here.
  for (const void* c : collections) objects().collections.erase(c);
  for (const void* d : documents) vyr::oci::scripted::free_owned_document(d);
  for (const void* l : lobs) vyr::oci::scripted::free_owned_lob(l);
}

// Like collection_of, a lookup by address that does not follow the pointer.
Value* laid_out(const void* object) {
  auto it = objects().objects.find(object);
  return it == objects().objects.end() ? nullptr : it->second.get();
}

// A new object of a laid-out type from its text (null: a NULL object).
void* new_object(const std::string& type, const char* text) {
  // An object is returned even when its text does not parse. The fault records the mistake, and
  // the caller still has a pointer it can use and free.
  auto v = make_value(type);
  if (!text) {
    std::fill(v->ind.begin(), v->ind.end(), OCI_IND_NULL);
  } else {
    // The value as a bind shows it, its type around it, or its attributes alone.
    const std::string given = text;
    // Both "MDSYS.SDO_POINT_TYPE(1, 2, NULL)" and "1, 2, NULL" are accepted: the second is wrapped
    // in the type name, so that one path parses both.
    const bool wrapped = given.rfind(type + "(", 0) == 0 && !given.empty() && given.back() == ')';
    const std::string whole = wrapped ? given : type + "(" + given + ")";
    Parser q(whole);
    if (!q.value(type, v->bytes(), v->ind.data(), *v) || !q.done())
      fault("the value of a " + type + " in the script: " + (q.error.empty() ? "text left over" : q.error) +
            " in \"" + text + "\"");
  }
  // The address is taken before the move; the bytes stay where they are when the map takes over
  // the Value.
  void* p = v->bytes();
  objects().objects[p] = std::move(v);
  return p;
}

}  // namespace

namespace vyr::oci::scripted {

bool is_collection_type(const std::string& type) {
  const TypeDef* t = type_def(type);
  return t && t->collection;
}

bool is_collection(const void* object) { return collection_of(object) != nullptr; }

// Fetching another row reuses the collection the define points at, so the caller's pointer and its
// indicator stay valid while the elements are replaced. Pointers to elements of the previous row
// end here.
void* define_collection(const std::string& type, void* previous, const std::string& text, bool null, void** ind) {
  OCIColl* c = collection_of(previous);
  if (!c) {
    // A null previous is no fault: a new collection is made for it.
    if (previous) fault("a define of a " + type + " pointing at something not a collection");
    c = new_coll(type);
  } else if (c->type != type) {
    // After the fault the collection keeps its own type, and the text is parsed by that type's
    // element kind.
    fault("a " + c->type + " defined as a " + type);
  }
  c->ind = null ? OCI_IND_NULL : OCI_IND_NOTNULL;
  // The old elements are cleared for a NULL as well, so no values of an earlier row remain behind
  // the indicator.
  if (null) c->elements.clear();
  else fill(c, text);
  *ind = &c->ind;
  return c;
}

std::string collection_text(const void* object) {
  const OCIColl* c = collection_of(object);
  // The three answers differ on purpose: an unknown pointer, a NULL collection, and an empty one,
  // which is shown as "<TYPE>()".
  if (!c) return "<not a collection>";
  if (c->ind == OCI_IND_NULL) return "<null>";
  return collection_text_of(c);
}

std::string collection_type(const void* object) {
  const OCIColl* c = collection_of(object);
  return c ? c->type : std::string();
}

bool is_object_type(const std::string& type) { return object_def(type) != nullptr; }

// The row's value is first made as a fresh object, and its contents are then moved to the address
// the define already holds. Without an object of the right type there, the fresh one itself is
// returned.
void* define_object(const std::string& type, void* previous, const std::string& text, bool null, void** ind) {
  Value* v = previous ? laid_out(previous) : nullptr;
  if (previous && !v) fault("a define of a " + type + " pointing at something not an object of it");
  if (v && v->kind != type) {
    fault("a " + v->kind + " defined as a " + type);
    // An object of another type has a structure of another size, so it is not written over. It
    // stays registered until it is freed.
    v = nullptr;
  }
  void* fresh = new_object(type, null ? nullptr : text.c_str());
  if (!v) {
    *ind = laid_out(fresh)->ind.data();
    return fresh;
  }
  // The object the define points at takes the row's value, as OCI fills it in place;
  // its earlier texts and collections go with the fresh one.
  Value* f = laid_out(fresh);
  // This copies the pointers to texts, collections, documents and LOBs, so their ownership has to
  // change hands in the swaps below; otherwise erasing the fresh object would free what the
  // caller's structure now points at.
  std::memcpy(v->bytes(), f->bytes(), layout_of(*object_def(type)).size);
  // Copied and not swapped, because the caller may hold the address of this array as the object's
  // indicator structure.
  std::copy(f->ind.begin(), f->ind.end(), v->ind.begin());
  std::swap(v->strings, f->strings);
  std::swap(v->collections, f->collections);
  std::swap(v->documents, f->documents);
  std::swap(v->lobs, f->lobs);
  // After the swaps the fresh object owns what the previous row left, and it all goes here.
  objects().objects.erase(fresh);
  *ind = v->ind.data();
  return previous;
}

bool is_laid_out(const void* object) { return laid_out(object) != nullptr; }

std::string object_type(const void* object) {
  const Value* v = laid_out(object);
  return v ? v->kind : std::string();
}

std::string object_text(const void* object, const void* ind) {
  Value* v = laid_out(object);
  if (!v) return "<not an object>";
  // A bind may bring its own indicator structure, which then decides what is NULL in place of the
  // object's. It must have the full flattened length, since text_at reads it at the attributes'
  // offsets.
  const sb2* inds = ind ? static_cast<const sb2*>(ind) : v->ind.data();
  if (inds[0] == OCI_IND_NULL) return "<null>";
  return text_at(v->kind, v->bytes(), inds);
}

void* new_laid_out_object(const std::string& type, const char* text) { return new_object(type, text); }

// The lowered VARRAY bounds go as well, so the next case starts with those of the type table.
void discard_type_failures() {
  objects().type_failures.clear();
  objects().limits.clear();
}

// A null text gives a NULL collection, an empty one a collection without elements.
void* new_collection(const std::string& type, const char* text) {
  OCIColl* c = new_coll(type);
  if (text) fill(c, text);
  else c->ind = OCI_IND_NULL;
  return c;
}

}  // namespace vyr::oci::scripted

namespace vyr::oci {

void ScriptedOci::type_fails_next(const char* name, int code, const char* message) {
  // The name must be spelled as OCITypeByName puts it together, schema and type joined by a dot. A
  // second call for the same name replaces the first.
  std::lock_guard<std::recursive_mutex> lock(scripted::mutex());
  objects().type_failures[name] = {code, message};
}

void ScriptedOci::collection_limit(const char* type, size_t limit) {
  std::lock_guard<std::recursive_mutex> lock(scripted::mutex());
  // With a limit of 2 the third append fails, so a test can reach the bound without a million
  // elements.
  objects().limits[type] = limit;
}

int ScriptedOci::xml_contexts_live() const {
  std::lock_guard<std::recursive_mutex> lock(scripted::mutex());
  return int(objects().xml_contexts.size());
}

int ScriptedOci::last_xml_duration() const {
  std::lock_guard<std::recursive_mutex> lock(scripted::mutex());
  return objects().last_xml_duration;
}

int ScriptedOci::objects_live() const {
  std::lock_guard<std::recursive_mutex> lock(scripted::mutex());
  // Collections inside an object count on their own: one MDSYS.SDO_GEOMETRY counts three, itself
  // and its two arrays. The elements of a collection are not counted.
  return int(objects().collections.size() + objects().objects.size()) + xml_documents_live();
}

}  // namespace vyr::oci

extern "C" {

sword OCITypeByName(OCIEnv* env, OCIError* errhp, const OCISvcCtx* svc, const OraText* schema_name, ub4 s_length,
                    const OraText* type_name, ub4 t_length, const OraText*, ub4, OCIDuration, ub4, OCIType** tdo) {
  if (!env || !tdo || !type_name) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  *tdo = nullptr;
  if (sword rc = vyr::oci::scripted::check_service(svc, errhp); rc != OCI_SUCCESS) return rc;
  // The lengths are in bytes and the text is UTF-16, hence the division by two.
  auto text = [](const OraText* p, ub4 bytes) {
    return vyr::core::narrow(std::u16string(reinterpret_cast<const char16_t*>(p), bytes / 2));
  };
  const std::string schema = schema_name ? text(schema_name, s_length) : std::string();
  // Schema "MDSYS" and type "SDO_GEOMETRY" give "MDSYS.SDO_GEOMETRY"; without a schema the name
  // stands alone.
  const std::string name = (schema.empty() ? "" : schema + ".") + text(type_name, t_length);
  auto& failures = objects().type_failures;
  if (auto it = failures.find(name); it != failures.end()) {
    // Copied before the erase, which destroys the entry. The failure serves one lookup; the next
    // of that name goes through.
    const auto why = it->second;
    failures.erase(it);
    return fail(errhp, why.first, why.second);
  }
  *tdo = const_cast<OCIType*>(vyr::oci::scripted::type_named(name));
  return OCI_SUCCESS;
}

// A collection starts empty and not null. An object starts with its collection attributes already
// made, so the caller can append to them directly.
sword OCIObjectNew(OCIEnv* env, OCIError* err, const OCISvcCtx* svc, OCITypeCode typecode, OCIType* tdo, void*,
                   OCIDuration, boolean, void** instance) {
  if (!env || !instance) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  *instance = nullptr;
  if (sword rc = vyr::oci::scripted::check_service(svc, err); rc != OCI_SUCCESS) return rc;
  const std::string name = vyr::oci::scripted::type_name(tdo);
  if (name.empty()) return fail(err, 22303, "type not found");
  const TypeDef* t = type_def(name);
  if (t && t->collection) {
    // A wrong type code is recorded, but the collection is still made and the code under test
    // carries on.
    if (typecode != OCI_TYPECODE_VARRAY && typecode != OCI_TYPECODE_TABLE && typecode != OCI_TYPECODE_NAMEDCOLLECTION)
      fault("a collection of " + name + " made with type code " + std::to_string(typecode));
    *instance = new_coll(name);
    return OCI_SUCCESS;
  }
  if (t) {
    auto v = make_value(name);
    // Only the object itself becomes not null. Its attributes keep their NULL indicators until the
    // caller sets them along with the values.
    v->ind[0] = OCI_IND_NOTNULL;
    void* p = v->bytes();
    objects().objects[p] = std::move(v);
    *instance = p;
    return OCI_SUCCESS;
  }
  fault("an object of " + name + ", a type the scripted client does not lay out, made new");
  return fail(err, 22303, "type not found");
}

sword OCIObjectFree(OCIEnv* env, OCIError* err, void* instance, ub2) {
  if (!env) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  // An address is in one of the two maps at most, and the second is searched only when the first
  // did not have it. Erasing runs the destructors, which release the texts, collections, documents
  // and LOBs the object owns.
  if (objects().collections.erase(instance) || objects().objects.erase(instance)) return OCI_SUCCESS;
  if (vyr::oci::scripted::object_indicator(instance)) return OCI_SUCCESS;  // the statement model keeps its own
  // Freeing an object twice ends here too, since the first call removed its address from the map.
  fault("OCIObjectFree of something not an object");
  return fail(err, 21710, "argument is expecting a valid memory address of an object");
}

sword OCIObjectGetInd(OCIEnv* env, OCIError* err, void* instance, void** null_struct) {
  if (!env || !null_struct) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  // The result points into the object or collection, not at a copy: what the caller writes there
  // changes the value's state, and the pointer ends with the object.
  if (OCIColl* c = collection_of(instance)) {
    *null_struct = &c->ind;
    return OCI_SUCCESS;
  }
  if (auto it = objects().objects.find(instance); it != objects().objects.end()) {
    *null_struct = it->second->ind.data();
    return OCI_SUCCESS;
  }
  if (sb2* ind = vyr::oci::scripted::object_indicator(instance)) {
    *null_struct = ind;
    return OCI_SUCCESS;
  }
  return fail(err, 21710, "argument is expecting a valid memory address of an object");
}

sword OCINumberFromInt(OCIError* err, const void* inum, ub4 inum_length, ub4 inum_s_flag, OCINumber* number) {
  if (!inum || !number) return fail(err, 22057, "bad integer length");
  const bool is_signed = inum_s_flag == OCI_NUMBER_SIGNED;
  int64_t s = 0;
  uint64_t u = 0;
  switch (inum_length) {
    // The caller's integer is read at its own width and signedness and then widened. A uint32_t of
    // 4294967295 fits int64_t, so these widths can all be stored as signed.
    case 1: s = is_signed ? *static_cast<const int8_t*>(inum) : int64_t(*static_cast<const uint8_t*>(inum)); break;
    case 2: s = is_signed ? *static_cast<const int16_t*>(inum) : int64_t(*static_cast<const uint16_t*>(inum)); break;
    case 4: s = is_signed ? *static_cast<const int32_t*>(inum) : int64_t(*static_cast<const uint32_t*>(inum)); break;
    case 8:
      if (is_signed) {
        s = *static_cast<const int64_t*>(inum);
      } else {
        // Only this width can exceed INT64_MAX, so it keeps the unsigned kind; as signed,
        // 18446744073709551615 would turn into -1.
        u = *static_cast<const uint64_t*>(inum);
        put_number(number, kUnsigned, &u);
        return OCI_SUCCESS;
      }
      break;
    default: return fail(err, 22057, "bad integer length");
  }
  put_signed(number, s);
  return OCI_SUCCESS;
}

// The fraction is cut off; a value the integer cannot hold is ORA-22053.
sword OCINumberToInt(OCIError* err, const OCINumber* number, ub4 rsl_length, ub4 rsl_flag, void* rsl) {
  if (!number_set(number) || !rsl) {
    fault("OCINumberToInt of a NUMBER never set");
    return fail(err, 22060, "argument [2] is an invalid or uninitialized number");
  }
  // Cut off before the range check, so 255.9 fits an unsigned byte as 255 and -0.9 fits as 0.
  const long double v = std::trunc(number_value(number));
  const bool is_signed = rsl_flag == OCI_NUMBER_SIGNED;
  auto fits = [&](long double lo, long double hi) { return v >= lo && v <= hi; };
  switch (rsl_length) {
    case 1:
      // A value out of range leaves the switch for the overflow error at the end, with the
      // caller's variable untouched: 300 for an unsigned byte fails, for two bytes it does not.
      if (is_signed ? !fits(INT8_MIN, INT8_MAX) : !fits(0, UINT8_MAX)) break;
      if (is_signed) *static_cast<int8_t*>(rsl) = int8_t(v);
      else *static_cast<uint8_t*>(rsl) = uint8_t(v);
      return OCI_SUCCESS;
    case 2:
      if (is_signed ? !fits(INT16_MIN, INT16_MAX) : !fits(0, UINT16_MAX)) break;
      if (is_signed) *static_cast<int16_t*>(rsl) = int16_t(v);
      else *static_cast<uint16_t*>(rsl) = uint16_t(v);
      return OCI_SUCCESS;
    case 4:
      if (is_signed ? !fits(INT32_MIN, INT32_MAX) : !fits(0, UINT32_MAX)) break;
      if (is_signed) *static_cast<int32_t*>(rsl) = int32_t(v);
      else *static_cast<uint32_t*>(rsl) = uint32_t(v);
      return OCI_SUCCESS;
    case 8:
      if (is_signed ? !fits((long double)INT64_MIN, (long double)INT64_MAX) : !fits(0, (long double)UINT64_MAX)) break;
      if (is_signed) *static_cast<int64_t*>(rsl) = int64_t(v);
      else *static_cast<uint64_t*>(rsl) = uint64_t(v);
      return OCI_SUCCESS;
    default: return fail(err, 22057, "bad integer length");
  }
  return fail(err, 22053, "overflow error");
}

sword OCINumberFromReal(OCIError* err, const void* rnum, ub4 rnum_length, OCINumber* number) {
  if (!rnum || !number || (rnum_length != 4 && rnum_length != 8)) return fail(err, 22065, "bad real length");
  const double d = rnum_length == 4 ? double(*static_cast<const float*>(rnum)) : *static_cast<const double*>(rnum);
  // Infinities and NaN are refused before anything is written, so the caller's NUMBER keeps what
  // it held.
  if (!std::isfinite(d)) return fail(err, 22065, "number to text translation for the given format causes overflow");
  put_real(number, d);
  return OCI_SUCCESS;
}

sword OCINumberToReal(OCIError* err, const OCINumber* number, ub4 rsl_length, void* rsl) {
  // An unset NUMBER is recorded as a fault besides the error, so the test notices even when the
  // caller ignores the return code.
  if (!number_set(number) || !rsl) {
    fault("OCINumberToReal of a NUMBER never set");
    return fail(err, 22060, "argument [2] is an invalid or uninitialized number");
  }
  const long double v = number_value(number);
  if (rsl_length == 4) *static_cast<float*>(rsl) = float(v);
  else if (rsl_length == 8) *static_cast<double*>(rsl) = double(v);
  else return fail(err, 22065, "bad real length");
  return OCI_SUCCESS;
}

void OCINumberSetZero(OCIError*, OCINumber* num) {
  // Writes a tagged zero; clearing the bytes alone would leave a NUMBER that counts as never set.
  if (num) put_signed(num, 0);
}

OraText* OCIStringPtr(OCIEnv*, const OCIString* vs) {
  // Points into the string's own buffer, so it holds only until the string is assigned again or
  // freed.
  return vs ? reinterpret_cast<OraText*>(const_cast<char16_t*>(vs->text.c_str())) : nullptr;
}

// In bytes and without the terminator: a text of three UTF-16 units gives 6.
ub4 OCIStringSize(OCIEnv*, const OCIString* vs) { return vs ? ub4(vs->text.size() * 2) : 0; }

// A string the client made for the caller stays until the program ends.
sword OCIStringAssignText(OCIEnv* env, OCIError* err, const OraText* rhs, ub4 rhs_len, OCIString** lhs) {
  if (!env || !lhs) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  if (rhs_len % 2) return fail(err, 22060, "a UTF-16 text of an odd number of bytes");
  static std::vector<std::unique_ptr<OCIString>> strings;
  // A string the caller already has is assigned in place. This also serves the text attribute of
  // an object, whose string stays with the object; only a null pointer gets a new string.
  if (!*lhs) {
    strings.push_back(std::make_unique<OCIString>());
    *lhs = strings.back().get();
  }
  (*lhs)->text.assign(reinterpret_cast<const char16_t*>(rhs), rhs_len / 2);
  return OCI_SUCCESS;
}

sword OCICollSize(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4* size) {
  if (!env || !size) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  OCIColl* c = collection_of(coll);
  if (!c) return fail(err, 22275, "invalid LOB locator specified");
  *size = sb4(c->elements.size());
  return OCI_SUCCESS;
}

sword OCICollGetElem(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4 index, boolean* exists, void** elem,
                     void** elemind) {
  if (!env || !exists || !elem) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  OCIColl* c = collection_of(coll);
  if (!c) return fail(err, 22275, "invalid collection");
  *exists = index >= 0 && size_t(index) < c->elements.size();
  *elem = nullptr;
  // The outputs are cleared first, so an index out of range leaves no stale pointers. That case is
  // a success with exists false, not an error.
  if (elemind) *elemind = nullptr;
  if (!*exists) return OCI_SUCCESS;
  // Indexes start at 0. The pointers given out are the element's own storage; a later append does
  // not move it, while trimming it away or freeing the collection ends it.
  Value& v = *c->elements[size_t(index)];
  *elem = v.bytes();
  if (elemind) *elemind = v.ind.data();
  return OCI_SUCCESS;
}

sword OCICollGetElemArray(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4 index, boolean* exists, void** elem,
                          void** elemind, ub4* nelems) {
  if (!env || !exists || !elem || !nelems) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  OCIColl* c = collection_of(coll);
  if (!c) return fail(err, 22275, "invalid collection");
  *exists = index >= 0 && size_t(index) < c->elements.size();
  // nelems is the room in the caller's arrays on entry and the number filled in on return: from
  // index 3 of five elements with room for ten it comes back as 2.
  ub4 n = 0;
  // A negative index has exists false, so the loop does not run; the max only keeps the conversion
  // to size_t from wrapping round.
  for (size_t i = size_t(std::max(index, 0)); *exists && i < c->elements.size() && n < *nelems; ++i, ++n) {
    elem[n] = c->elements[i]->bytes();
    if (elemind) elemind[n] = c->elements[i]->ind.data();
  }
  *nelems = n;
  return OCI_SUCCESS;
}

sword OCICollAppend(OCIEnv* env, OCIError* err, const void* elem, const void* elemind, OCIColl* coll) {
  if (!env || !elem) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  OCIColl* c = collection_of(coll);
  if (!c) return fail(err, 22275, "invalid collection");
  // Only collections of plain numbers are checked, and an unset NUMBER passes when its indicator
  // says NULL. Numbers inside an element object are not looked at.
  if (c->def->element == "N" && !number_set(static_cast<const OCINumber*>(elem)) &&
      !(elemind && *static_cast<const sb2*>(elemind) == OCI_IND_NULL)) {
    fault("a NUMBER never set appended to a " + c->type);
    return fail(err, 22060, "argument [2] is an invalid or uninitialized number");
  }
  size_t limit = c->def->limit;
  // A bound set by the test wins over the type's own, including 0 for none.
  if (auto l = objects().limits.find(c->type); l != objects().limits.end()) limit = l->second;
  // The message counts from 1 as Oracle does: with two elements and a limit of 2 it names index 3
  // and the range 1 to 2. The collection is left unchanged.
  if (limit && c->elements.size() >= limit)
    return fail(err, 22165, "given index [" + std::to_string(c->elements.size() + 1) + "] must be in the range of [1] to [" +
                                std::to_string(limit) + "]");
  // The collection takes its own copy, so the caller can reuse one structure for the next element.
  c->elements.push_back(copy_element(c->def->element, elem, elemind));
  // A collection that was NULL stops being so with its first element.
  c->ind = OCI_IND_NOTNULL;
  return OCI_SUCCESS;
}

sword OCICollTrim(OCIEnv* env, OCIError* err, sb4 trim_num, OCIColl* coll) {
  if (!env) return OCI_INVALID_HANDLE;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  OCIColl* c = collection_of(coll);
  if (!c) return fail(err, 22275, "invalid collection");
  // Trimming more than there is fails and removes nothing; a trim of 0 succeeds.
  if (trim_num < 0 || size_t(trim_num) > c->elements.size())
    return fail(err, 22167, "given trim size [" + std::to_string(trim_num) + "] must be less than or equal to [" +
                                std::to_string(c->elements.size()) + "]");
  // The elements go from the end, and their Values are destroyed with the texts they own.
  c->elements.resize(c->elements.size() - size_t(trim_num));
  return OCI_SUCCESS;
}

xmlctx* OCIXmlDbInitXmlCtx(OCIEnv* env, OCISvcCtx* svc, OCIError* err, ocixmldbparam* params, int num_params) {
  if (!env) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  if (vyr::oci::scripted::check_service(svc, err) != OCI_SUCCESS) return nullptr;
  // The context given out is the address of this int, so each live context has an address of its
  // own. The duration stays 0 when no parameter sets it.
  auto duration = std::make_unique<int>(0);
  for (int i = 0; i < num_params && params; ++i) {
    if (params[i].name_ocixmldbparam != XCTXINIT_OCIDUR || !params[i].value_ocixmldbparam) {
      fault("an XML context parameter " + std::to_string(params[i].name_ocixmldbparam) + " without its value");
      // A parameter that is not understood is recorded and skipped, and the context is still made.
      continue;
    }
    *duration = *static_cast<const OCIDuration*>(params[i].value_ocixmldbparam);
  }
  objects().last_xml_duration = *duration;
  // The address is taken before the move into the map, which leaves the int where it is.
  auto* ctx = reinterpret_cast<xmlctx*>(duration.get());
  objects().xml_contexts[ctx] = std::move(duration);
  return ctx;
}

void OCIXmlDbFreeXmlCtx(xmlctx* xctx) {
  std::lock_guard<std::recursive_mutex> lock(vyr::oci::scripted::mutex());
  // Erasing frees the int behind the context. A second call for the same one finds no entry and
  // becomes a fault, as does a null context.
  if (!objects().xml_contexts.erase(xctx)) fault("OCIXmlDbFreeXmlCtx of something not an XML context");
}

}  // extern "C"
