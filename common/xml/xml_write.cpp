// XML document writer over the Xerces DOM.
#include <vyr/common/xml_write.h>
#include <vyr/common/xml_error.h>

#include "xml_safe_parser.h"

#include <vyr/core/errlog.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include <unicode/ustring.h>

#include <charconv>
#include <cstring>
#include <mutex>

XERCES_CPP_NAMESPACE_USE

// Logs what the serializer reports and lets it go on.
class VyrDOMErrorHandler : public DOMErrorHandler {
 public:
  ~VyrDOMErrorHandler() override = default;
  bool handleError(const DOMError& e) override {
    if (e.getSeverity() == DOMError::DOM_SEVERITY_WARNING) {
      MUB_print_vyrerr(nullptr, VYR_LOG_ERROR, "Warning: VyrDOMErrorHandler::handleError\n         %U\n", e.getMessage());
    } else {
      MUB_print_vyrerr(nullptr, VYR_LOG_ERROR, "Error: VyrDOMErrorHandler::handleError\n       %U\n", e.getMessage());
    }
    return true;
  }
};

namespace {

DOMImplementation* implementation() {
  static std::once_flag once;
  static DOMImplementation* impl = nullptr;
  std::call_once(once, [] { impl = DOMImplementationRegistry::getDOMImplementation(u"Core LS"); });
  return impl;
}

// Drops trailing zeros after the point, keeping one digit; exponent forms stay as written.
void trim_zeros(char* s) {
  // An exponent must not be touched: 1.5E+20 would lose its last zero and become 1.5E+2. Otherwise
  // 1.50000000000000 becomes 1.5 and 2.00000000000000 becomes 2.0; the point stops the loop before
  // the start of the text.
  if (std::strchr(s, 'E') || std::strchr(s, 'e') || !std::strchr(s, '.')) return;
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == '0' && s[n - 2] != '.') --n;
  s[n] = 0;
}

void to_text(double v, char* out, size_t capacity, std::chars_format fmt, int precision) {
  if (capacity == 0) return;
  // to_chars writes no terminator, so one char is held back for it. If the number does not fit,
  // the result is an empty string.
  auto r = std::to_chars(out, out + capacity - 1, v, fmt, precision);
  if (r.ec != std::errc()) {
    out[0] = 0;
    return;
  }
  *r.ptr = 0;
  for (char* p = out; *p; ++p) {
    if (*p == 'e') *p = 'E';
  }
  trim_zeros(out);
}

void transcode(const char* text, VYRWCHAR* out, size_t capacity) {
  UErrorCode st = U_ZERO_ERROR;
  int32_t len = 0;
  // The terminator has to fit too: with a capacity of 8192, 8191 units pass, while 8192 units
  // raise the not-terminated warning and are refused below. A null text is converted as an empty
  // one.
  u_strFromUTF8(reinterpret_cast<UChar*>(out), static_cast<int32_t>(capacity), &len, text ? text : "", -1, &st);
  if (U_FAILURE(st) || st == U_STRING_NOT_TERMINATED_WARNING) throw VyrXMLError(-1, "Transcode failed");
}

}  // namespace

void db_xml_format_double(double value, char* out, size_t capacity) {
  // Up to 16 significant digits, with an exponent where the size calls for it: 2.5 stays 2.5, 1e20
  // gives 1E+20.
  to_text(value, out, capacity, std::chars_format::general, 16);
}

void db_xml_format_double_attr(double value, char* out, size_t capacity) {
  to_text(value, out, capacity, std::chars_format::fixed, 14);
}

// The result lives in a member buffer until the next name() call. value() has a buffer of its own,
// so setAttribute() can hold both at once.
const VYRWCHAR* XmlDocWriter::name(const char* text) {
  transcode(text, name_buf_, 8192);
  return name_buf_;
}

const VYRWCHAR* XmlDocWriter::value(const char* text) {
  transcode(text, value_buf_, 8192);
  return value_buf_;
}

void XmlDocWriter::create() {
  DOMImplementation* impl = implementation();
  if (!impl) throw VyrXMLError(-1, "Requested DOM implementation not supported");
  // Runs after the check, so a missing implementation leaves the current document in place. It
  // also drops the serializer, so encoding and options have to be set again.
  free();
  doc_ = impl->createDocument();
}

void XmlDocWriter::load(const char* text, size_t length) {
  if (!text) throw VyrXMLError(-1, "no document text");
  free();
  XercesDOMParser parser;
  SecurityManager security;
  vyr::common::db_xml_harden_parser(parser, security);
  parser.setCreateEntityReferenceNodes(false);
  HandlerBase errors;  // throws on errors and fatal errors
  parser.setErrorHandler(&errors);
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(text), XMLSize_t(length), u"XmlDocWriter::load", false);
  try {
    parser.parse(source);
  } catch (const SAXParseException& e) {
    throw VyrXMLError(e, nullptr);
  } catch (const XMLException& e) {
    throw VyrXMLError(-1, e.getMessage());
  } catch (const DOMException& e) {
    throw VyrXMLError(-1, e.getMessage());
  } catch (const OutOfMemoryException&) {
    throw VyrXMLError(-1, "out of memory");
  }
  // Until adoptDocument() the tree belongs to the parser, which deletes it if this throws. After
  // that the writer owns it and free() releases it.
  if (parser.getErrorCount() != 0 || !parser.getDocument() || !parser.getDocument()->getDocumentElement())
    throw VyrXMLError(-1, "not a well-formed document");
  doc_ = parser.adoptDocument();
}

XmlDocWriter::Element* XmlDocWriter::root() const { return doc_ ? doc_->getDocumentElement() : nullptr; }

XmlDocWriter::Element* XmlDocWriter::childElement(Element* parent, const char* n, Element* after) {
  if (!parent) return nullptr;
  // Points into the name buffer, so nothing in the loop may call name(). Passing the last match as
  // after continues the search behind it.
  const VYRWCHAR* wanted = name(n);
  for (DOMNode* c = after ? after->getNextSibling() : parent->getFirstChild(); c; c = c->getNextSibling())
    if (c->getNodeType() == DOMNode::ELEMENT_NODE && XMLString::equals(c->getNodeName(), wanted))
      return static_cast<DOMElement*>(c);
  return nullptr;
}

std::string XmlDocWriter::elementText(Element* element) const {
  const XMLCh* text = element ? element->getTextContent() : nullptr;
  if (!text) return {};
  // A UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair four for its two units.
  // With the terminator, two units get 7 bytes.
  std::string out(XMLString::stringLen(text) * 3 + 1, '\0');
  UErrorCode st = U_ZERO_ERROR;
  int32_t len = 0;
  u_strToUTF8(out.data(), int32_t(out.size()), &len, reinterpret_cast<const UChar*>(text), -1, &st);
  if (U_FAILURE(st)) throw VyrXMLError(-1, "Transcode failed");
  out.resize(size_t(len));
  return out;
}

void XmlDocWriter::moveBefore(Element* element, Element* sibling) {
  DOMNode* parent = element ? element->getParentNode() : nullptr;
  if (!parent || element == sibling) return;
  // insertBefore() takes the element out of its old place first; a null sibling moves it to the
  // end. Any other sibling has to be a child of the same parent.
  parent->insertBefore(element, sibling);
}

void XmlDocWriter::removeElement(Element* element) {
  DOMNode* parent = element ? element->getParentNode() : nullptr;
  if (!parent) return;
  // Detached first, since Xerces refuses to release a node that still has a parent. Pointers to
  // the element and its descendants are dead afterwards.
  parent->removeChild(element)->release();
}

void XmlDocWriter::free() {
  // The serializer refers to the handler and the output to the target, so both are released before
  // these are deleted. config_ belongs to the serializer and is only cleared. The nulls allow
  // repeated calls and let makeSerializer() start over.
  if (output_) output_->release();
  if (serializer_) serializer_->release();
  if (doc_) doc_->release();
  delete handler_;
  delete target_;
  output_ = nullptr;
  serializer_ = nullptr;
  config_ = nullptr;
  doc_ = nullptr;
  handler_ = nullptr;
  target_ = nullptr;
}

XmlDocWriter::Element* XmlDocWriter::addElement(Element* parent, const char* n) {
  // Needs a document from create() or load(). Without a parent the element becomes the root, of
  // which a document can have only one.
  DOMElement* e = doc_->createElement(name(n));
  if (parent) {
    parent->appendChild(e);
  } else {
    doc_->appendChild(e);
  }
  return e;
}

XmlDocWriter::Element* XmlDocWriter::addTextElement(Element* parent, const char* n, const char* text) {
  DOMElement* e = addElement(parent, n);
  e->appendChild(doc_->createTextNode(value(text)));
  return e;
}

XmlDocWriter::Element* XmlDocWriter::addIntElement(Element* parent, const char* n, int32_t v) {
  return addTextElement(parent, n, std::to_string(v).c_str());
}

XmlDocWriter::Element* XmlDocWriter::addBoolElement(Element* parent, const char* n, bool v) {
  return addTextElement(parent, n, v ? "true" : "false");
}

XmlDocWriter::Element* XmlDocWriter::addDoublesElement(Element* parent, const char* n, const double* values,
                                                       int32_t count) {
  // At most three values are written: 1, 2.5, 1e20 and 7 give "1 2.5 1E+20". A count of 0 gives
  // empty text.
  if (count > 3) count = 3;
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    char buf[64];
    db_xml_format_double(values[i], buf, sizeof buf);
    if (i) text += ' ';
    text += buf;
  }
  return addTextElement(parent, n, text.c_str());
}

XmlDocWriter::Element* XmlDocWriter::addDoubleElement(Element* parent, const char* n, double v) {
  return addDoublesElement(parent, n, &v, 1);
}

void XmlDocWriter::setAttribute(Element* element, const char* n, const char* text) {
  const VYRWCHAR* nm = name(n);
  element->setAttribute(nm, value(text));
}

void XmlDocWriter::setIntAttribute(Element* element, const char* n, int32_t v) {
  setAttribute(element, n, std::to_string(v).c_str());
}

void XmlDocWriter::setDoubleAttribute(Element* element, const char* n, double v) {
  // Fixed notation can be long: sign, 309 digits, point and 14 decimals make 325 characters.
  char buf[400];
  db_xml_format_double_attr(v, buf, sizeof buf);
  setAttribute(element, n, buf);
}

void XmlDocWriter::makeSerializer() {
  // Made on first use and kept until free(), so settings carry over from one serialize() to the
  // next.
  if (serializer_) return;
  DOMImplementation* impl = implementation();
  if (!impl) throw VyrXMLError(-1, "Requested DOM implementation not supported");
  output_ = static_cast<DOMImplementationLS*>(impl)->createLSOutput();
  serializer_ = static_cast<DOMImplementationLS*>(impl)->createLSSerializer();
  config_ = serializer_->getDomConfig();
  handler_ = new VyrDOMErrorHandler();
  config_->setParameter(XMLUni::fgDOMErrorHandler, handler_);
}

void XmlDocWriter::setEncoding(const char* encoding) {
  makeSerializer();
  output_->setEncoding(value(encoding));
}

void XmlDocWriter::setOption(const char* parameter, bool v) {
  makeSerializer();
  const VYRWCHAR* p = name(parameter);
  if (config_->canSetParameter(p, v)) config_->setParameter(p, v);
}

void XmlDocWriter::serialize(const unsigned char** buffer, size_t* length) {
  if (buffer) *buffer = nullptr;
  if (length) *length = 0;
  makeSerializer();
  if (target_) {
    target_->reset();
  } else {
    target_ = new MemBufFormatTarget(1023);
  }
  output_->setByteStream(target_);
  serializer_->write(doc_, output_);
  // Points into target_, so it holds only until the next serialize() or free(), which create() and
  // load() also call.
  if (buffer) *buffer = target_->getRawBuffer();
  if (length) *length = target_->getLen();
}
