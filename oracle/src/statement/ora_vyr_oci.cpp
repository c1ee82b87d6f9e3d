/*
 * Turns the status codes of the OCI calls and of the db_ helpers into C++ exceptions. VyrOCI
 * covers LOB, object, number, collection, handle and session calls; OraThrowingStatement adds
 * prepare, bind, define, execute and fetch over one DB_VYA. A failing call mostly ends in raise,
 * which throws a VyrOCIError carrying the text lastError reads at that moment. The error handle in
 * error_, set by the attach, detach and session calls, decides where that text comes from, and it
 * stays set for later calls. A statement is prepared first, then bound and defined, then executed
 * and fetched.
 */
#include "statement/ora_vyr_oci.h"

#include <algorithm>
#include <string>

#include "statement/ora_lob.h"
#include "statement/ora_objects.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

// Oracle's "no data found". Both execute and fetch below treat it as a normal outcome and do not
// throw.
constexpr int32_t kNoData = 1403;
constexpr int32_t kNoObject = QO_CORE_OUT_OF_MEMORY;  // -999: an object creation gave none

}  // namespace

VyrOCI::VyrOCI(DB_INSTANCE* inst) : inst_(inst), environment_(inst ? inst->own.environment : nullptr) {}

VyrOCI::~VyrOCI() { db_xmldb_ctx_free(xml_context_); }

// Creates the context on first use and keeps it for later calls; the destructor frees it, so
// callers must not. After a failed creation the member is still null and the next call tries
// again.
xmlctx* VyrOCI::initXmlContext() {
  if (!xml_context_) xml_context_ = db_xmldb_ctx_init(inst_);
  if (!xml_context_) raise();
  return xml_context_;
}

void VyrOCI::raise(int32_t code) { throw VyrOCIError(code, inst_, lastError()); }

// Reads from error_ when one is set, otherwise from the instance. The result is a reference to
// last_, which the next call overwrites, so copy it to keep it.
const DB_OCI_ERROR& VyrOCI::lastError() {
  if (error_) {
    sb4 code = 0;
    last_ = DB_OCI_ERROR{};
    // The size is in bytes and leaves out the last two, so the zeroed buffer still ends in a
    // UTF-16 NUL when the message fills it. Only the first error record is read.
    OCIErrorGet(error_, 1, nullptr, &code, reinterpret_cast<OraText*>(last_.message), sizeof last_.message - 2,
                OCI_HTYPE_ERROR);
    last_.code = code;
  } else {
    db_instance_get_oci_error(&last_, inst_);
  }
  return last_;
}

uint64_t VyrOCI::lobRead(OCILobLocator* locator, uint64_t offset, void* buffer, uint64_t size) {
  DB_VYA vya;
  db_vya_init(inst_, &vya);
  uint64_t bytes = 0;
  // Callers count offsets from 0 and Oracle counts LOB positions from 1, so offset 0 is read as
  // position 1.
  const int32_t rc = db_vya_lob_read(&vya, locator, kLobBinary, offset + 1, buffer, size, &bytes);
  if (rc != 0) {
    // The error is taken from the instance directly, even when error_ is set, and the exception
    // has the I/O error code whatever Oracle's own code was.
    db_instance_get_oci_error(&last_, inst_);
    throw VyrOCIError(QO_DB_IO_ERROR, inst_, last_);
  }
  return bytes;
}

OCIType* VyrOCI::typeDescriptor(const char* type_name) {
  OCIType* tdo = nullptr;
  // A lookup that reports success but gives no descriptor is a failure too, so the caller never
  // gets null.
  if (db_type_get_tdo(inst_, type_name, &tdo) != 0 || !tdo) raise();
  return tdo;
}

void* VyrOCI::newObject(uint16_t typecode, OCIType* tdo) {
  void* object = nullptr;
  if (db_object_new(inst_, typecode, tdo, &object) != OCI_SUCCESS) raise();
  // OCI reported success here, so there may be no Oracle error to tell of; the explicit code marks
  // the missing object.
  if (!object) raise(kNoObject);
  return object;
}

void VyrOCI::freeObject(void* object) {
  if (db_object_free(inst_, object) != OCI_SUCCESS) raise();
}

void VyrOCI::numberFromInt(OCINumber* number, int64_t value, bool is_signed) {
  if (db_number_from_int64(inst_, value, is_signed, number) != OCI_SUCCESS) raise();
}

// The result has 32 bits while numberFromInt takes 64, so a larger value stored there cannot come
// back through this method.
int32_t VyrOCI::numberToInt(const OCINumber* number, bool is_signed) {
  int32_t v = 0;
  if (db_number_to_int(inst_, number, is_signed, &v) != OCI_SUCCESS) raise();
  return v;
}

void VyrOCI::numberFromDouble(OCINumber* number, double value) {
  if (db_number_from_double(inst_, value, number) != OCI_SUCCESS) raise();
}

double VyrOCI::numberToDouble(const OCINumber* number) {
  double v = 0;
  if (db_number_to_double(inst_, number, &v) != OCI_SUCCESS) raise();
  return v;
}

void VyrOCI::stringText(const OCIString* string, VYRWCHAR* out, size_t capacity) {
  // The helper's own return code goes into the exception, unlike in the number and collection
  // calls around it.
  if (const int32_t rc = db_string_to_wstr(inst_, string, out, capacity); rc != 0) raise(rc);
}

void VyrOCI::appendInts(OCIColl* coll, const int32_t* values, int32_t count) {
  if (db_coll_append_ints(inst_, values, count, coll) != 0) raise();
}

void VyrOCI::collAppend(OCIColl* coll, const void* element) {
  if (db_coll_append(inst_, element, coll) != 0) raise();
}

// False means that there is no element at the index, which is not an error; use element and
// is_null only after true. An element that exists but is NULL gives true, with the null state in
// is_null.
bool VyrOCI::collGetElem(const OCIColl* coll, int32_t index, void** element, int32_t* is_null) {
  int32_t exists = 0;
  if (db_coll_get_elem(inst_, coll, index, &exists, element, is_null) != OCI_SUCCESS) raise();
  return exists != 0;
}

int32_t VyrOCI::collSize(const OCIColl* coll) {
  int32_t n = 0;
  if (db_coll_size(inst_, coll, &n) != OCI_SUCCESS) raise();
  return n;
}

void VyrOCI::collClear(OCIColl* coll) {
  if (db_coll_clear(inst_, coll) != OCI_SUCCESS) raise();
}

namespace {

void print_error(VYR_ERRLOG* log, const char* function, const char* text, int32_t code, const VYRWCHAR* message) {
  // The third line is printed only when there is a message, so an error without one leaves no
  // blank indented line.
  if (message && message[0])
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "\nError: %s\n       %s (%d)\n       %U", function, text, code, message);
  else
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "\nError: %s\n       %s (%d)\n", function, text, code);
}

}  // namespace

void VyrOCI::printOciError(const VyrOCIError& error, const char* function) {
  printOciErrorText(error, function, nullptr);
}

void VyrOCI::printOciErrorText(const VyrOCIError& error, const char* function, const char* text) {
  print_error(error.instance() ? error.instance()->common.log : nullptr, function,
              text && text[0] ? text : "OCI error", error.error().code, error.error().message);
}

void VyrOCI::printError(DB_INSTANCE* inst, const char* function, const char* text, int32_t code,
                        const char* message) {
  // Widened because print_error formats the message as UTF-16; the local string keeps the text
  // alive through that call.
  const std::u16string wide = vyr::core::widen(message ? message : "");
  print_error(inst ? inst->common.log : nullptr, function, text ? text : "", code, wide.c_str());
}

OCIString* VyrOCI::assignText(const VYRWCHAR* text) {
  OCIString* s = nullptr;
  const size_t n = text ? vyr::core::wlen(text) : 0;
  // The length is in bytes, two for each UTF-16 unit: "ABC" gives 6. As s starts out null, OCI
  // allocates the string, and the caller has to release it. A null text is passed with length 0.
  if (OCIStringAssignText(environment_, inst_ ? inst_->own.error : nullptr, reinterpret_cast<const OraText*>(text),
                          ub4(n * 2), &s) != OCI_SUCCESS)
    raise();
  return s;
}

OCIString* VyrOCI::assignNarrowText(const char* text) {
  const std::u16string wide = vyr::core::widen(text ? text : "");
  return assignText(wide.c_str());
}

void* VyrOCI::allocHandle(uint32_t type) {
  void* h = nullptr;
  // Throws the bare OCI status as an int, as createEnvironment does, so a handler for VyrOCIError
  // alone does not catch it.
  if (sword rc = OCIHandleAlloc(environment_, &h, type, 0, nullptr); rc != OCI_SUCCESS) throw int(rc);
  return h;
}

OCIEnv* VyrOCI::createEnvironment(uint32_t mode) {
  OCIEnv* env = nullptr;
  // Both character sets are UTF-16, which is why text lengths in this code are doubled into bytes.
  if (sword rc = OCIEnvNlsCreate(&env, mode, nullptr, nullptr, nullptr, nullptr, 0, nullptr, OCI_UTF16ID, OCI_UTF16ID);
      rc != OCI_SUCCESS)
    throw int(rc);
  // Later allocHandle and assignText calls work in this environment instead of the instance's.
  environment_ = env;
  return env;
}

void VyrOCI::setAttr(void* handle, uint32_t handle_type, void* value, uint32_t size, uint32_t attribute) {
  // Uses the same choice of handle as lastError, so the error raised is the one this call left.
  // Without error_ there must be an instance.
  if (OCIAttrSet(handle, handle_type, value, size, attribute, error_ ? error_ : inst_->own.error) != OCI_SUCCESS)
    raise();
}

void VyrOCI::serverAttach(OCIServer* server, OCIError* error, std::u16string_view connect_string) {
  // Set before the call so that raise reads this handle on failure. It stays set after success, so
  // the handle must live as long as this object may report errors, or be released through
  // endSession.
  error_ = error;
  if (OCIServerAttach(server, error, reinterpret_cast<const OraText*>(connect_string.data()),
                      sb4(connect_string.size() * 2), OCI_DEFAULT) != OCI_SUCCESS)
    raise();
}

void VyrOCI::serverDetach(OCIServer* server, OCIError* error) {
  error_ = error;
  if (OCIServerDetach(server, error, OCI_DEFAULT) != OCI_SUCCESS) raise();
}

void VyrOCI::sessionBegin(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t credentials) {
  error_ = error;
  if (OCISessionBegin(service, error, session, credentials, OCI_DEFAULT) != OCI_SUCCESS) raise();
}

void VyrOCI::sessionEnd(OCISvcCtx* service, OCIError* error, OCISession* session) {
  error_ = error;
  if (OCISessionEnd(service, error, session, OCI_DEFAULT) != OCI_SUCCESS) raise();
}

// Failures are logged and not thrown, so every handle is still freed. The order matters: the
// session ends before the server detaches, both need the error handle, and the environment goes
// last because the other handles belong to it. A null record or null handles are skipped.
void VyrOCI::endSession(OraSession* s) {
  if (!s) return;
  VYR_ERRLOG* log = inst_ ? inst_->common.log : nullptr;
  if (s->session && s->service && OCISessionEnd(s->service, s->error, s->session, OCI_DEFAULT) != OCI_SUCCESS)
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "VyrOCI::endSession: the session did not end cleanly\n");
  if (s->server && OCIServerDetach(s->server, s->error, OCI_DEFAULT) != OCI_SUCCESS)
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "VyrOCI::endSession: the server did not detach cleanly\n");
  if (s->session) OCIHandleFree(s->session, OCI_HTYPE_SESSION);
  if (s->service) OCIHandleFree(s->service, OCI_HTYPE_SVCCTX);
  if (s->server) OCIHandleFree(s->server, OCI_HTYPE_SERVER);
  if (s->error) OCIHandleFree(s->error, OCI_HTYPE_ERROR);
  if (s->environment) OCIHandleFree(s->environment, OCI_HTYPE_ENV);
  // Without this, lastError would go on to read a freed handle.
  if (error_ == s->error) error_ = nullptr;
  // The characters are overwritten in place before the record is reset, as the assignment alone
  // need not clear them.
  std::fill(s->password.begin(), s->password.end(), u'\0');
  *s = OraSession{};
}

OraThrowingStatement::OraThrowingStatement(DB_INSTANCE* inst) : VyrOCI(inst), active_(&own_) {
  db_vya_init(inst, &own_);
}

OraThrowingStatement::OraThrowingStatement(DB_INSTANCE* inst, int32_t defines, int32_t binds)
    : OraThrowingStatement(inst) {
  own_.define_count = defines;
  own_.bind_count = binds;
}

// Works on the caller's statement without taking it over: the destructor frees only own_, so the
// statement must outlive this object.
OraThrowingStatement::OraThrowingStatement(DB_VYA* statement)
    : VyrOCI(statement ? statement->instance : nullptr), active_(statement) {}

OraThrowingStatement::~OraThrowingStatement() { db_vya_free(&own_); }  // a zeroed statement is skipped

// The statement's own error handle comes first; the base class's choice applies only when the
// statement has none.
const DB_OCI_ERROR& OraThrowingStatement::lastError() {
  if (active_ && active_->error) {
    db_vya_get_error(&last_, active_);
    return last_;
  }
  return VyrOCI::lastError();
}

void OraThrowingStatement::prepare(std::u16string_view sql) {
  // A string_view need not end in NUL, but the prepare call takes a NUL-terminated text, hence the
  // copy.
  const std::u16string text(sql);
  if (db_vya_prepare_stmt(active_, text.c_str()) != 0) raise();
}

void OraThrowingStatement::prepare(std::u16string_view sql, int32_t defines, int32_t binds) {
  active_->define_count = defines;
  active_->bind_count = binds;
  prepare(sql);
}

void OraThrowingStatement::bind(const char* name, void* value, int32_t size, uint16_t type, void* indicator,
                                uint16_t* length) {
  if (db_vya_bind_by_name(active_, name, value, size, type, indicator, length) != 0) raise();
}
void OraThrowingStatement::bindInt(const char* name, int32_t* value, int16_t* indicator) {
  bind(name, value, sizeof *value, SQLT_INT, indicator);
}
void OraThrowingStatement::bindInt64(const char* name, int64_t* value, int16_t* indicator) {
  bind(name, value, sizeof *value, SQLT_INT, indicator);
}
void OraThrowingStatement::bindDouble(const char* name, double* value) {
  bind(name, value, sizeof *value, SQLT_FLT, nullptr);
}
void OraThrowingStatement::bindNumber(const char* name, int64_t value, uint8_t (&number)[kOraNumberBytes],
                                      int16_t* indicator) {
  // The value is converted now, so changing it later does not alter the bind. OCI reads number at
  // execution, so the caller supplies the array and keeps it alive until then.
  db_int64_to_oracle_number(value, number);
  bind(name, number, kOraNumberBytes, SQLT_VNU, indicator);
}
void OraThrowingStatement::bindText(const char* name, VYRWCHAR* text, int16_t* indicator) {
  // The size counts the terminating NUL: "ABC" binds (3 + 1) * 2 = 8 bytes. It is measured here,
  // so a longer text put in the buffer later needs a new bind.
  bind(name, text, int32_t((vyr::core::wlen(text) + 1) * 2), SQLT_STR, indicator);
}

void OraThrowingStatement::define(int32_t position, void* value, int32_t size, uint16_t type, void* indicator,
                                  uint16_t* length, uint16_t* code) {
  if (db_vya_define_by_pos(active_, position, value, size, type, indicator, length, code) != 0) raise();
}
void OraThrowingStatement::defineInt(int32_t position, int32_t* value, int16_t* indicator) {
  define(position, value, sizeof *value, SQLT_INT, indicator);
}
void OraThrowingStatement::defineInt64(int32_t position, int64_t* value, int16_t* indicator) {
  define(position, value, sizeof *value, SQLT_INT, indicator);
}
void OraThrowingStatement::defineDouble(int32_t position, double* value, int16_t* indicator) {
  define(position, value, sizeof *value, SQLT_FLT, indicator);
}
void OraThrowingStatement::defineUnsigned64(int32_t position, uint64_t* value, int16_t* indicator) {
  define(position, value, sizeof *value, SQLT_UIN, indicator);
}

void OraThrowingStatement::bindTextLen(const char* name, VYRWCHAR* text, int32_t characters, int16_t* indicator) {
  // No NUL is counted or needed: 3 characters bind 6 bytes.
  bind(name, text, characters * 2, SQLT_CHR, indicator);
}

void OraThrowingStatement::bindObject(const char* name, const OCIType* tdo, void** object, void** indicator) {
  if (db_vya_bind_object(active_, name, tdo, object, SQLT_NTY, indicator) != 0) raise();
}

void OraThrowingStatement::defineObject(int32_t position, const OCIType* tdo, void** object, void** indicator) {
  if (db_vya_define_object(active_, position, tdo, object, SQLT_NTY, indicator) != 0) raise();
}

void OraThrowingStatement::defineText(int32_t position, VYRWCHAR* text, int32_t characters, int16_t* indicator) {
  // The buffer must hold one unit more than characters, for the NUL: 30 characters define 62
  // bytes.
  define(position, text, (characters + 1) * 2, SQLT_STR, indicator);
}

// Returns normally on success, on no data, and on the one Oracle code given as accepted, where 0
// accepts none. With accepted 942, for instance, dropping a table that does not exist does not
// throw. The comparison uses last_status, since the returned value may be a product code.
void OraThrowingStatement::execute(int32_t iterations, int32_t kind, int32_t accepted) {
  if (db_vya_execute_stmt(active_, iterations, kind) == 0) return;
  const int32_t code = active_->last_status;
  if (code == kNoData || (accepted != 0 && code == accepted)) return;
  raise();
}

// End of data returns just as a fetched row does, so the caller has to tell them apart from the
// statement's state.
void OraThrowingStatement::fetch(int32_t rows) {
  const int32_t rc = db_vya_fetch(active_, rows);
  if (rc == 0 || rc == kNoData) return;
  raise();
}

void OraThrowingStatement::freeStatement() {
  // Saved before the free, because the init that makes the record usable again needs it. This acts
  // on active_, so a caller's statement is freed here too, unlike in the destructor.
  DB_INSTANCE* inst = active_->instance;
  db_vya_free(active_);
  db_vya_init(inst, active_);
}

}  // namespace vyr::ora
