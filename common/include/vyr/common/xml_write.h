// Builds an XML document with the Xerces DOM and serialises it into memory (in the XML
// library, libvyrxml.so: link it to use the writer).
#pragma once

#include <vyr/types.h>

#include <cstddef>
#include <string>

namespace xercesc_3_2 {
class DOMDocument;
class DOMElement;
class DOMLSSerializer;
class DOMLSOutput;
class DOMConfiguration;
class MemBufFormatTarget;
}  // namespace xercesc_3_2

class VyrDOMErrorHandler;

// Names and values are narrow (UTF-8) texts of at most 8,191 UTF-16 units. Failures throw
// VyrXMLError (-1, "Transcode failed" or "Requested DOM implementation not supported");
// Xerces DOM exceptions pass through.
class VYR_EXPORT XmlDocWriter {
 public:
  using Element = xercesc_3_2::DOMElement;

  XmlDocWriter() = default;
  ~XmlDocWriter() { free(); }
  XmlDocWriter(const XmlDocWriter&) = delete;
  XmlDocWriter& operator=(const XmlDocWriter&) = delete;

  void create();
  void free();
  // A stored document's text in place of the one made, to edit and write again: no DTD
  // or external entity is read, names are kept as written. Throws VyrXMLError (-1) when
  // the text is not a well-formed document.
  void load(const char* text, size_t length);

  // The root element, or null.
  Element* root() const;
  // The next child element of parent named name after the given one (from the first
  // when null); null when there is none.
  Element* childElement(Element* parent, const char* name, Element* after = nullptr);
  // The element's text content (UTF-8).
  std::string elementText(Element* element) const;
  // Moves an element in front of its sibling (to the end of its parent when null).
  void moveBefore(Element* element, Element* sibling);
  // Takes the element and what it holds out of the document.
  void removeElement(Element* element);

  // A null parent appends to the document itself.
  Element* addElement(Element* parent, const char* name);
  Element* addTextElement(Element* parent, const char* name, const char* text);
  Element* addIntElement(Element* parent, const char* name, int32_t value);
  Element* addBoolElement(Element* parent, const char* name, bool value);
  // At most three values, blank-separated, "%.16G" in the C numeric form.
  Element* addDoublesElement(Element* parent, const char* name, const double* values, int32_t count);
  Element* addDoubleElement(Element* parent, const char* name, double value);

  void setAttribute(Element* element, const char* name, const char* text);
  void setIntAttribute(Element* element, const char* name, int32_t value);
  // "%.14f" in the C numeric form, trailing zeros cut (3 -> 3.0, 0.25 -> 0.25).
  void setDoubleAttribute(Element* element, const char* name, double value);

  void setEncoding(const char* encoding);
  // Sets a boolean serializer parameter when it can be set; silent otherwise.
  void setOption(const char* parameter, bool value);
  // The serialised bytes; they belong to the writer until the next serialize or free.
  void serialize(const unsigned char** buffer, size_t* length);

  xercesc_3_2::DOMDocument* document() const { return doc_; }

 private:
  void makeSerializer();
  const VYRWCHAR* name(const char* text);
  const VYRWCHAR* value(const char* text);

  xercesc_3_2::DOMDocument* doc_ = nullptr;
  xercesc_3_2::DOMLSSerializer* serializer_ = nullptr;
  xercesc_3_2::DOMConfiguration* config_ = nullptr;
  xercesc_3_2::DOMLSOutput* output_ = nullptr;
  VyrDOMErrorHandler* handler_ = nullptr;
  xercesc_3_2::MemBufFormatTarget* target_ = nullptr;
  VYRWCHAR name_buf_[8192];
  VYRWCHAR value_buf_[8192];
};

// Text forms the writer uses (exposed for their callers' tests).
VYR_EXPORT void db_xml_format_double(double value, char* out, size_t capacity);       // "%.16G", trimmed
VYR_EXPORT void db_xml_format_double_attr(double value, char* out, size_t capacity);  // "%.14f", trimmed
