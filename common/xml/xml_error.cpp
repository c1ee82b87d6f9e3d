/*
 * Gathers XML failures into one bounded error value and brings up the Xerces platform. The
 * constructors turn a message, or a parse exception with its position, into UTF-16 text cut to
 * kMaxMessage; copy() hands code and text to a caller's buffer, and the print functions send
 * errors to the log. XercesLib::initialize() keeps its state in a flag guarded by a mutex and has
 * to succeed before Xerces objects are made.
 */
#include <vyr/common/xml_error.h>

#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <mutex>
#include <string>

XERCES_CPP_NAMESPACE_USE

namespace {

using vyr::core::widen;

std::mutex g_init_mutex;
bool g_initialized = false;

}  // namespace

VyrXMLError::VyrXMLError(int32_t code, const char* message) : code_(code), message_(widen(message)) {
  if (message_.size() > kMaxMessage) message_.resize(kMaxMessage);
}

VyrXMLError::VyrXMLError(int32_t code, const VYRWCHAR* message)
    : code_(code), message_(message ? message : u"") {
  if (message_.size() > kMaxMessage) message_.resize(kMaxMessage);
}

VyrXMLError::VyrXMLError(const SAXParseException& e, const VYRWCHAR* path) : code_(-1) {
  message_ = e.getMessage() ? e.getMessage() : u"";
  if (message_.size() > kMaxMessage) message_.resize(kMaxMessage);
  // The position is added only with more than 96 units left, so it is not cut in the middle; the
  // tag path after it may be.
  if (kMaxMessage - message_.size() > 96) {
    std::string where = ", line " + std::to_string(e.getLineNumber()) + ", char " + std::to_string(e.getColumnNumber());
    message_ += widen(where.c_str());
  }
  if (path && *path) {
    message_ += u", tag: ";
    message_ += path;
  }
  if (message_.size() > kMaxMessage) message_.resize(kMaxMessage);
}

void VyrXMLError::copy(int32_t* code, VYRWCHAR* message, size_t capacity) const {
  if (code) *code = code_;
  if (!message || capacity == 0) return;
  // One unit is kept for the terminator: with capacity 4, "abcdef" is stored as "abc".
  size_t n = std::min(message_.size(), capacity - 1);
  message_.copy(message, n);
  message[n] = 0;
}

bool XercesLib::initialize() {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  if (g_initialized) {
    // The flag alone does not prove that the platform is up: Xerces clears fgMemoryManager when it
    // terminates.
    if (XMLPlatformUtils::fgMemoryManager) return true;
    // Someone else terminated the platform: start it afresh.
    XMLPlatformUtils::Terminate();
    g_initialized = false;
  }
  try {
    XMLPlatformUtils::Initialize();
    g_initialized = true;
  } catch (const XMLException& e) {
    MUB_print_vyrerr(nullptr, VYR_LOG_ERROR, "\nError: %s\n       %U", "XercesLib::initialize()", e.getMessage());
  } catch (...) {
    MUB_print_vyrerr(nullptr, VYR_LOG_ERROR, "\nError: %s\n       %s", "XercesLib::initialize()", "start-up failed");
  }
  return g_initialized;
}

void db_xml_print_error(const char* context, const VyrXMLError& error, VYR_ERRLOG* log) {
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "\nError: %s\n       %U", context ? context : "", error.message());
}

void db_xml_print_dom_error(const char* context, const DOMException& e, VYR_ERRLOG* log) {
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "\nError: %s\n       DOMException (%d)", context ? context : "",
                   static_cast<int32_t>(e.code));
}
