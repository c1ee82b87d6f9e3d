// Error object of the XML functions, and the once-per-process start of Xerces-C (in the
// XML library, libvyrxml.so).
#pragma once

#include <vyr/types.h>

#include <string>

namespace xercesc_3_2 {
class SAXParseException;
class DOMException;
}

typedef struct VyrErrlog VYR_ERRLOG;

// Thrown by the XML functions of this library; the exported functions catch it.
class VYR_EXPORT VyrXMLError {
 public:
  static constexpr size_t kMaxMessage = 4095;
  VyrXMLError(int32_t code, const char* message);
  VyrXMLError(int32_t code, const VYRWCHAR* message);
  // Code -1; the parser's message, ", line %d, char %d" when room is left, and
  // ", tag: <path>" when a path is given.
  VyrXMLError(const xercesc_3_2::SAXParseException& e, const VYRWCHAR* path);

  int32_t code() const { return code_; }
  const VYRWCHAR* message() const { return message_.c_str(); }
  // Copies code and message out (message cut to capacity units, terminator included).
  void copy(int32_t* code, VYRWCHAR* message, size_t capacity) const;

 private:
  int32_t code_;
  std::u16string message_;
};

namespace XercesLib {
// Starts the Xerces platform once per process (thread-safe); false when it cannot start.
// The platform is never terminated by this library.
VYR_EXPORT bool initialize();
}

// "\nError: <context>\n       <message>" at level 0 to the log (null: standard error).
VYR_EXPORT void db_xml_print_error(const char* context, const VyrXMLError& error, VYR_ERRLOG* log);
// The same with "DOMException (<code>)".
VYR_EXPORT void db_xml_print_dom_error(const char* context, const xercesc_3_2::DOMException& e, VYR_ERRLOG* log);
