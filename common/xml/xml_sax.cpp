// SAX parsing of XML documents into tag values for XML indexes. The parser never reads
// anything but the document: no external DTD, every external entity resolves to nothing,
// and entity expansion is bounded. Part of the XML library, which a server opens the
// first time it parses a document (vyr/common/xml_parse.h).
#include <vyr/common/xml_parse.h>
#include <vyr/common/xml_error.h>
#include <vyr/common/xml_library.h>

#include "xml_safe_parser.h"

#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

XERCES_CPP_NAMESPACE_USE

namespace {

constexpr size_t kMaxPath = 512;
constexpr size_t kFullTextSlack = 40000;

// Values under these paths are classed as binary and stay out of the full text. The match is by
// prefix and ignores case, so /metadata/Binary/Thumbnail/Data/@x counts too.
const char16_t* const kBinaryPrefixes[] = {u"/metadata/Binary/Thumbnail/Data", u"/metadata/Binary/Enclosure/Data",
                                           u"/metadata/idinfo/browse/browseem"};

bool starts_with_nocase(const std::u16string& s, const char16_t* prefix) {
  size_t n = std::char_traits<char16_t>::length(prefix);
  return s.size() >= n && u_strncasecmp(reinterpret_cast<const UChar*>(s.c_str()),
                                        reinterpret_cast<const UChar*>(prefix), n, U_FOLD_CASE_DEFAULT) == 0;
}

bool same_path(const VYRWCHAR* a, const VYRWCHAR* b, bool exact) {
  if (exact) return std::u16string_view(a) == std::u16string_view(b);
  return u_strcasecmp(reinterpret_cast<const UChar*>(a), reinterpret_cast<const UChar*>(b), U_FOLD_CASE_DEFAULT) == 0;
}

locale_t c_locale() {
  // Plain strtod follows the process locale, and under one with a decimal comma "1.5" would stop
  // at the point.
  static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return loc;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Text class of a value (1 text, 2 number, 3 string, 4 blank) and its number.
int32_t classify(const std::u16string& text, double* number) {
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  char* end = nullptr;
  double v = strtod_l(narrow.c_str(), &end, c_locale());
  if (!std::isfinite(v)) {
    // "nan", "inf" and overflowing texts are words, not numbers an index could keep.
    v = 0;
    end = narrow.data();
  }
  *number = v;
  bool all_blank = true;
  bool any_blank = false;
  for (char c : narrow) {
    if (is_blank(c)) {
      any_blank = true;
    } else {
      all_blank = false;
    }
  }
  // Text is left after the number, or no number was read. "12 kg" and "12 " give 12 and so are
  // text, "a b" is text for its blank, "abc" is a string, and so is "inf", because end was put
  // back to the start.
  if (*end) {
    if (v != 0) return DB_XML_CLASS_TEXT;
    if (all_blank) return DB_XML_CLASS_BLANK;
    return any_blank ? DB_XML_CLASS_TEXT : DB_XML_CLASS_STRING;
  }
  // The value was read to its end. Zero needs a second look because v is also 0 when nothing was
  // read: "0" is a number, an empty value is blank.
  if (v != 0) return DB_XML_CLASS_NUMBER;
  return narrow.empty() || all_blank ? DB_XML_CLASS_BLANK : DB_XML_CLASS_NUMBER;
}

using vyr::core::wdup;

void free_node(DB_XML_TAG_VALUE* n) {
  std::free(n->tag_path);
  std::free(n->text);
  std::free(n);
}

// An external entity or DTD is read as an empty text.
class EmptyResolver {
 public:
  // A new object for each call, since the parser deletes the source a resolver returns. The final
  // false keeps that source from taking over the literal.
  static InputSource* empty() { return new MemBufInputSource(reinterpret_cast<const XMLByte*>(""), 0, u"empty", false); }
};

// Turns SAX events into a linked list of tag values. startElement() and endElement() keep the
// current path, characters() takes both element text and attribute values, and handle_value()
// classes each one, adds non-binary text to the full text and decides by the index whether it is
// collected. The lists and the full-text buffer belong to the caller. One object serves one
// document, as nothing resets the path or the full-text length.
class VYRParseHandlers : public HandlerBase {
 public:
  VYRParseHandlers(const DB_XMLINDEX_INFO* index, bool exact, DB_XML_TAG_VALUE_LIST* values,
                   DB_XML_TAG_VALUE_LIST* conflicts, VYRWCHAR** full_text, int32_t* full_text_capacity,
                   VyrErrlog* log)
      : index_(index), exact_(exact), values_(values), conflicts_(conflicts), full_text_(full_text),
        full_text_capacity_(full_text_capacity), log_(log) {
    values_->first = nullptr;
    if (conflicts_) {
      conflicts_->first = nullptr;
      conflicts_->count = 0;
    }
    if (full_text_ && *full_text_ && full_text_capacity_ && *full_text_capacity_ >= 2) (*full_text_)[0] = 0;
  }

  // Frees the main list (after a failure) and leaves the caller's record empty.
  void free_values() {
    DB_XML_TAG_VALUE* n = values_->first;
    while (n) {
      DB_XML_TAG_VALUE* next = n->next;
      free_node(n);
      n = next;
    }
    values_->first = nullptr;
    values_->count = 0;
    tail_ = nullptr;
    count_ = 0;
    // The map points into the nodes just freed, so it has to go with them. After these resets a
    // second call finds an empty list and does no harm.
    by_path_.clear();
  }

  InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override { return EmptyResolver::empty(); }

  void startElement(const XMLCh* const name, AttributeList& attrs) override {
    std::u16string_view n(name);
    // The path with its new slash and name may have kMaxPath units at most: 508 + 1 + 3 = 512
    // still fits, a four-letter name does not. The flag pushed either way tells endElement()
    // whether there is a name to cut.
    if (path_.size() + 1 + n.size() > kMaxPath) {
      added_.push_back(false);  // too deep: the ancestors' path stays as it is
      return;
    }
    added_.push_back(true);
    path_ += u'/';
    path_ += n;
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
      // Attributes go through characters() like text, ahead of the element's own: id="7" on /a/b
      // arrives as /a/b/@id with value 7. Both flags are set on every turn because characters()
      // clears in_attribute_, and clears collect_ on a value of "<".
      attribute_ = attrs.getName(i);
      in_attribute_ = true;
      collect_ = true;
      const XMLCh* v = attrs.getValue(i);
      characters(v, std::char_traits<char16_t>::length(v));
    }
    collect_ = true;
    in_attribute_ = false;
  }

  void endElement(const XMLCh* const) override {
    bool added = !added_.empty() && added_.back();
    if (!added_.empty()) added_.pop_back();
    if (added) {
      size_t slash = path_.rfind(u'/');
      path_.resize(slash == std::u16string::npos ? 0 : slash);
    }
    // Text after an end tag is not collected until another element starts: if a holds x, then an
    // empty element b, then y, only x is taken.
    collect_ = false;
  }

  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    if (!collect_) return;
    std::u16string text(chars, length);
    if (text == u"<") {
      collect_ = false;
      return;
    }
    std::u16string path = path_;
    if (in_attribute_) {
      path += u"/@";
      path += attribute_;
    }
    handle_value(path, text);
    in_attribute_ = false;
  }

  void endDocument() override {
    values_->count = count_;
    // Number texts are dropped only now: until the last value is in, a later one on the same path
    // can still turn a number into text, and then its text is needed.
    for (DB_XML_TAG_VALUE* n = values_->first; n; n = n->next) {
      if (n->value_class == DB_XML_CLASS_NUMBER) {
        std::free(n->text);
        n->text = nullptr;
      }
    }
  }

  void warning(const SAXParseException& e) override {
    MUB_print_vyrerr(log_, VYR_LOG_ERROR, "Warning: VyrParseHandlers::warning()\n         %U\n", e.getMessage());
  }
  void error(const SAXParseException& e) override { fail(e, "Error: VyrParseHandlers::error()\n       %U\n"); }
  void fatalError(const SAXParseException& e) override {
    fail(e, "Error: VyrParseHandlers::fatalError()\n       %U\n");
  }

 private:
  // Frees the list, logs the message with the current path as its tag, and leaves the parse by
  // throwing to parse().
  [[noreturn]] void fail(const SAXParseException& e, const char* format) {
    free_values();
    VyrXMLError err(e, path_.c_str());
    MUB_print_vyrerr(log_, VYR_LOG_ERROR, format, err.message());
    throw err;
  }

  void handle_value(const std::u16string& path, const std::u16string& text) {
    int32_t cls = DB_XML_CLASS_BINARY;
    double number = 0;
    bool binary = false;
    for (const char16_t* p : kBinaryPrefixes) binary = binary || starts_with_nocase(path, p);
    if (!binary) {
      cls = classify(text, &number);
      if (cls == DB_XML_CLASS_BLANK) return;
      if (!append_full_text(text)) return;
    }

    if (index_) {
      // The first matching tag that is not passed over decides; a path the index lacks is dropped
      // by the return after the loop. Non-binary text is already in the full text by then, even if
      // its tag is excluded.
      for (int32_t i = 0; i < index_->tag_count; ++i) {
        const DB_XMLINDEX_TAG& tag = index_->tags[i];
        if (!same_path(tag.tag_name, path.c_str(), exact_)) continue;
        if (tag.is_excluded) return;
        // The tag's type overrides the value's own class: "12" under a text tag is kept as text,
        // and make_node() stores 0 as its number.
        if (tag.data_type == DB_XML_CLASS_TEXT || tag.data_type == DB_XML_CLASS_STRING) {
          collect(path, text, tag.data_type, number);
          return;
        }
        if (index_->index_type == 4) continue;
        // Only a number fits the tag here. Any other class is a conflict: with a conflict list it
        // is recorded and the parse goes on, without one the throw ends the parse and parse()
        // frees the values.
        if (cls == DB_XML_CLASS_NUMBER) {
          collect(path, text, cls, number);
        } else if (conflicts_) {
          MUB_print_vyrerr(log_, VYR_LOG_ERROR, "Tag Conflict Warning: %U.\n\n", path.c_str());
          add_conflict(path, text, cls, number);
        } else {
          MUB_print_vyrerr(log_, VYR_LOG_ERROR, "Tag Conflict Error: %U.\n\n", path.c_str());
          std::u16string msg = u"Tag Conflict Error: " + path + u".\n\n";
          throw VyrXMLError(QO_XML_TAG_CONFLICT, msg.c_str());
        }
        return;
      }
      return;
    }

    // Without an index a path whose values differ in class is text throughout.
    auto it = by_path_.find(path);
    if (it != by_path_.end()) {
      // The earlier nodes of a path share one class, so one mismatch turns them all and the new
      // value into text. After 1 and 2, a value abc makes cls text at the first node; the second
      // then differs from it and follows.
      for (DB_XML_TAG_VALUE* n : it->second) {
        if (n->value_class != cls) {
          n->value_class = DB_XML_CLASS_TEXT;
          cls = DB_XML_CLASS_TEXT;
        }
      }
    }
    collect(path, text, cls, number);
  }

  bool append_full_text(const std::u16string& text) {
    if (!full_text_ || !full_text_capacity_ || full_text_stopped_) return true;
    // Lengths count UTF-16 units, the capacity counts bytes. A first value abc needs 2 * (0 + 3 +
    // 3) + 2 = 14 bytes for separator, text and terminator; a buffer that is too small grows to
    // 40014, which spares a realloc for each value.
    size_t need = 2 * (full_text_len_ + 3 + text.size()) + 2;
    if (!*full_text_ || need > static_cast<size_t>(*full_text_capacity_)) {
      size_t cap = need + kFullTextSlack;
      if (cap > INT32_MAX) {
        full_text_stopped_ = true;
        return false;
      }
      auto* p = static_cast<VYRWCHAR*>(std::realloc(*full_text_, cap));
      if (!p) {
        // The caller keeps its buffer; no more full text for this document.
        full_text_stopped_ = true;
        return false;
      }
      *full_text_ = p;
      *full_text_capacity_ = static_cast<int32_t>(cap);
    }
    VYRWCHAR* end = *full_text_ + full_text_len_;
    std::memcpy(end, u" ; ", 6);
    text.copy(end + 3, text.size());
    full_text_len_ += 3 + text.size();
    (*full_text_)[full_text_len_] = 0;
    return true;
  }

  DB_XML_TAG_VALUE* make_node(const std::u16string& path, const std::u16string& text, int32_t cls, double number) {
    // Zeroed memory leaves the links null and lets free_node() take the node if either copy fails.
    auto* n = static_cast<DB_XML_TAG_VALUE*>(std::calloc(1, sizeof(DB_XML_TAG_VALUE)));
    if (n) {
      n->tag_path = wdup(path);
      n->text = wdup(text);
      n->value_class = cls;
      n->number = cls == DB_XML_CLASS_NUMBER ? number : 0;
      if (!n->tag_path || !n->text) {
        free_node(n);
        n = nullptr;
      }
    }
    if (!n) {
      free_values();
      collect_ = false;
      throw VyrXMLError(0, "");
    }
    return n;
  }

  // Appends a value to a list; a path that would pass the limit is not collected.
  DB_XML_TAG_VALUE* append(DB_XML_TAG_VALUE_LIST* list, DB_XML_TAG_VALUE** tail, int32_t* count,
                           const std::u16string& path, const std::u16string& text, int32_t cls, double number) {
    // path_ itself stays within the limit, but an attribute suffix can pass it: 510 units plus
    // /@id make 514.
    if (path.size() > kMaxPath) return nullptr;
    DB_XML_TAG_VALUE* n = make_node(path, text, cls, number);
    n->prev = *tail;
    if (*tail) {
      (*tail)->next = n;
    } else {
      list->first = n;
    }
    *tail = n;
    ++*count;
    return n;
  }

  void collect(const std::u16string& path, const std::u16string& text, int32_t cls, double number) {
    DB_XML_TAG_VALUE* n = append(values_, &tail_, &count_, path, text, cls, number);
    if (n && !index_) by_path_[path].push_back(n);
  }

  void add_conflict(const std::u16string& path, const std::u16string& text, int32_t cls, double number) {
    append(conflicts_, &conflict_tail_, &conflicts_->count, path, text, cls, number);
  }

  const DB_XMLINDEX_INFO* index_;
  bool exact_;
  DB_XML_TAG_VALUE_LIST* values_;
  DB_XML_TAG_VALUE_LIST* conflicts_;
  VYRWCHAR** full_text_;
  int32_t* full_text_capacity_;
  VyrErrlog* log_;

  std::u16string path_;
  std::vector<bool> added_;
  std::u16string attribute_;
  bool collect_ = false;
  bool in_attribute_ = false;
  DB_XML_TAG_VALUE* tail_ = nullptr;
  DB_XML_TAG_VALUE* conflict_tail_ = nullptr;
  int32_t count_ = 0;
  size_t full_text_len_ = 0;
  bool full_text_stopped_ = false;
  std::unordered_map<std::u16string, std::vector<DB_XML_TAG_VALUE*>> by_path_;
};

// The memory of one parse. Xerces makes a reader of about 160 KB for every entity
// reference it expands and frees it at the reference's end, so a document that nests its
// entities up to the expansion limit makes thousands of them in a row: blocks that large
// are kept for the next reader instead of each going back to the system (which maps and
// unmaps every one under the address sanitizer). Smaller blocks, and any block this
// manager did not hand out, go straight to the default manager.
class ParseMemory : public MemoryManager {
 public:
  ParseMemory() = default;
  ParseMemory(const ParseMemory&) = delete;
  ParseMemory& operator=(const ParseMemory&) = delete;
  ~ParseMemory() override {
    for (size_t i = 0; i < spare_count_; ++i) base()->deallocate(spare_[i].p);
    for (const Block& b : lent_) base()->deallocate(b.p);
  }
  MemoryManager* getExceptionMemoryManager() override { return base(); }

  void* allocate(XMLSize_t size) override {
    if (size < kLargeBlock) return base()->allocate(size);
    Block b{nullptr, size};
    for (size_t i = 0; i < spare_count_; ++i) {
      // Only an exact size is reused. The last spare fills the gap, since their order does not
      // matter.
      if (spare_[i].size == size) {
        b = spare_[i];
        spare_[i] = spare_[--spare_count_];
        break;
      }
    }
    if (!b.p) b.p = base()->allocate(size);
    try {
      // The record gives deallocate() the block's size. If it cannot be made, nothing would own
      // the block, so it goes back before the throw.
      lent_.push_back(b);
    } catch (const std::bad_alloc&) {
      base()->deallocate(b.p);
      throw OutOfMemoryException();
    }
    return b.p;
  }

  void deallocate(void* p) override {
    if (!p) return;
    // Readers end in the reverse order of their start: the last one lent is the usual find.
    for (size_t i = lent_.size(); i-- > 0;) {
      if (lent_[i].p != p) continue;
      Block b = lent_[i];
      lent_.erase(lent_.begin() + static_cast<std::ptrdiff_t>(i));
      if (spare_count_ < kSpareBlocks) {
        spare_[spare_count_++] = b;
      } else {
        base()->deallocate(p);
      }
      return;
    }
    base()->deallocate(p);
  }

 private:
  static constexpr XMLSize_t kLargeBlock = 64 * 1024;
  static constexpr size_t kSpareBlocks = 8;
  struct Block {
    void* p;
    XMLSize_t size;
  };
  static MemoryManager* base() { return XMLPlatformUtils::fgMemoryManager; }
  std::vector<Block> lent_;
  Block spare_[kSpareBlocks] = {};
  size_t spare_count_ = 0;
};

// Keeps the encoding name the scanner found.
class VYRSAXParser : public SAXParser {
 public:
  explicit VYRSAXParser(MemoryManager* memory) : SAXParser(nullptr, memory) {}
  void XMLDecl(const XMLCh* const version, const XMLCh* const encoding, const XMLCh* const standalone,
               const XMLCh* const actual) override {
    SAXParser::XMLDecl(version, encoding, standalone, actual);
    std::u16string name = actual ? actual : u"";
    // Joins a name with its bracketed part: "UTF-16 (LE)" has the bracket at 7, the head is cut at
    // the blank to "UTF-16", and "LE" makes it "UTF-16LE". A name without a bracket stays as it
    // is.
    size_t open = name.find(u'(');
    if (open != std::u16string::npos && open > 0) {
      std::u16string head = name.substr(0, open);
      size_t blank = head.find(u' ');
      if (blank != std::u16string::npos) head.resize(blank);
      size_t close = name.find(u')', open + 1);
      head += name.substr(open + 1, close == std::u16string::npos ? std::u16string::npos : close - open - 1);
      name = head;
    }
    encoding_.clear();
    for (char16_t c : name) {
      // Stops one short of DB_XML_ENCODING_LEN, so that parse() can copy the name and its
      // terminator into a buffer of that length.
      if (encoding_.size() >= DB_XML_ENCODING_LEN - 1) break;
      encoding_.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
  }
  std::string encoding_;
};

// Runs one document through the parser and returns 0, or QO_XML_PARSE_ERROR with the details in
// failure if that is given. On success the collected nodes pass to the caller; on a caught failure
// the main list is freed, while conflicts and full text stay with the caller.
int32_t parse(VyrErrlog* log, const char* document, size_t length, const DB_XMLINDEX_INFO* index,
              int32_t case_sensitive, DB_XML_TAG_VALUE_LIST* values, DB_XML_TAG_VALUE_LIST* conflicts,
              VYRWCHAR** full_text, int32_t* full_text_capacity, char* encoding, VyrXmlParseFailure* failure) {
  if (!XercesLib::initialize()) return QO_XML_PARSE_ERROR;
  if (encoding) encoding[0] = 0;

  ParseMemory memory;  // outlives the parser, which frees into it
  VYRSAXParser parser(&memory);
  SecurityManager security;
  vyr::common::db_xml_harden_parser(parser, security);

  VYRParseHandlers handlers(index, case_sensitive != 0, values, conflicts, full_text, full_text_capacity, log);
  parser.setDocumentHandler(&handlers);
  parser.setErrorHandler(&handlers);
  parser.setEntityResolver(&handlers);
  parser.setDTDHandler(&handlers);

  MemBufInputSource source(reinterpret_cast<const XMLByte*>(document), length, u"DB_xml_parse_doc", false);
  try {
    // Two levels are needed because an exception thrown from a catch clause is not seen by its
    // sibling clauses. The inner level turns library exceptions into VyrXMLError; the outer one
    // handles these together with those the handlers throw.
    try {
      parser.parse(source);
    } catch (const SAXParseException& e) {
      throw VyrXMLError(e, nullptr);
    } catch (const XMLException& e) {
      throw VyrXMLError(-1, e.getMessage());
    } catch (const OutOfMemoryException&) {
      throw VyrXMLError(QO_OUT_OF_MEMORY, "out of memory");
    } catch (const std::bad_alloc&) {
      throw VyrXMLError(QO_OUT_OF_MEMORY, "out of memory");
    }
  } catch (const VyrXMLError& err) {
    // Needed for errors thrown without freeing first, such as a tag conflict.
    handlers.free_values();
    if (failure) err.copy(&failure->code, failure->message, VyrXmlParseFailure::kMessageMax);
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "%U\n", err.message());
    return QO_XML_PARSE_ERROR;
  }
  if (encoding) std::memcpy(encoding, parser.encoding_.c_str(), parser.encoding_.size() + 1);
  return 0;
}

}  // namespace

extern "C" VYR_EXPORT int32_t vyr_xml_sax_parse(VyrErrlog* log, const char* document, size_t length,
                                                const DB_XMLINDEX_INFO* index, int32_t case_sensitive,
                                                DB_XML_TAG_VALUE_LIST* values, DB_XML_TAG_VALUE_LIST* conflicts,
                                                VYRWCHAR** full_text, int32_t* full_text_capacity, char* encoding,
                                                VyrXmlParseFailure* failure) {
  // Keeps exceptions from crossing the C interface: what parse() does not catch itself also comes
  // back as a parse error.
  try {
    return parse(log, document, length, index, case_sensitive, values, conflicts, full_text, full_text_capacity,
                 encoding, failure);
  } catch (...) {
    return QO_XML_PARSE_ERROR;
  }
}
