// The class face of the statement layer, for the back-end's class-based code: every
// failing call throws a VyrOCIError, so that a long run of prepare, bind, define,
// execute and fetch needs one handler. The exported function that catches it makes its
// DBMS error the instance's and returns its code; no exception leaves the back-end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "vyr/errors.h"

namespace vyr::ora {

class VyrOCIError {
 public:
  VyrOCIError(int32_t code, DB_INSTANCE* inst, const DB_OCI_ERROR& error) : code_(code), inst_(inst), error_(error) {}
  int32_t code() const { return code_; }  // -51 a failed call, -999 no object made
  DB_INSTANCE* instance() const { return inst_; }
  const DB_OCI_ERROR& error() const { return error_; }

 private:
  int32_t code_;
  DB_INSTANCE* inst_;
  DB_OCI_ERROR error_;
};

class VyrOCI {
 public:
  explicit VyrOCI(DB_INSTANCE* inst);
  virtual ~VyrOCI();
  VyrOCI(const VyrOCI&) = delete;
  VyrOCI& operator=(const VyrOCI&) = delete;

  // The error of the last failure, kept in the object.
  virtual const DB_OCI_ERROR& lastError();
  DB_INSTANCE* instance() const { return inst_; }

  // One read of a LOB from `offset` (0 the first byte); the bytes read.
  uint64_t lobRead(OCILobLocator* locator, uint64_t offset, void* buffer, uint64_t size);

  // The object's XML DB context, made once and freed with the object.
  xmlctx* initXmlContext();

  // Objects, NUMBERs, texts and collections on the connection's handles.
  OCIType* typeDescriptor(const char* type_name);
  // -999 when no object comes back.
  void* newObject(uint16_t typecode, OCIType* tdo);
  void freeObject(void* object);
  void numberFromInt(OCINumber* number, int64_t value, bool is_signed = true);
  int32_t numberToInt(const OCINumber* number, bool is_signed = true);
  void numberFromDouble(OCINumber* number, double value);
  double numberToDouble(const OCINumber* number);
  // The text into a buffer of `capacity` characters with its terminator.
  void stringText(const OCIString* string, VYRWCHAR* out, size_t capacity);
  void appendInts(OCIColl* coll, const int32_t* values, int32_t count);
  void collAppend(OCIColl* coll, const void* element);
  // False past the last element.
  bool collGetElem(const OCIColl* coll, int32_t index, void** element, int32_t* is_null = nullptr);
  int32_t collSize(const OCIColl* coll);
  void collClear(OCIColl* coll);

  // A new OCI string holding the text (UTF-16, or UTF-8 converted).
  OCIString* assignText(const VYRWCHAR* text);
  OCIString* assignNarrowText(const char* text);

  // Handles, attributes and sessions of the object's environment. A failed handle
  // allocation or environment creation throws its OCI status as an int.
  void* allocHandle(uint32_t type);
  OCIEnv* createEnvironment(uint32_t mode);
  void setAttr(void* handle, uint32_t handle_type, void* value, uint32_t size, uint32_t attribute);
  void serverAttach(OCIServer* server, OCIError* error, std::u16string_view connect_string);
  void serverDetach(OCIServer* server, OCIError* error);
  void sessionBegin(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t credentials);
  void sessionEnd(OCISvcCtx* service, OCIError* error, OCISession* session);
  // Ends the session and detaches its server (failures logged, never thrown), then frees
  // its handles; the password it kept is wiped.
  void endSession(OraSession* session);

  // Prints a caught error at error level with the function's name.
  static void printOciError(const VyrOCIError& error, const char* function);
  // The same with a text of the caller's in place of "OCI error" (that when none).
  static void printOciErrorText(const VyrOCIError& error, const char* function, const char* text);
  // The same form for an error that is no VyrOCIError.
  static void printError(DB_INSTANCE* inst, const char* function, const char* text, int32_t code,
                         const char* message);

 protected:
  [[noreturn]] void raise(int32_t code = QO_DB_IO_ERROR);
  DB_INSTANCE* inst_;
  DB_OCI_ERROR last_{};
  OCIEnv* environment_ = nullptr;
  OCIError* error_ = nullptr;  // the session's the object works on, when it has one
  xmlctx* xml_context_ = nullptr;
};

// One statement of the class-based code, over the statement record (DB_VYA):
// every failing prepare, bind, define, execute or fetch throws, where the cursor face
// (OraCursor) answers a code.
class OraThrowingStatement : public VyrOCI {
 public:
  explicit OraThrowingStatement(DB_INSTANCE* inst);
  OraThrowingStatement(DB_INSTANCE* inst, int32_t defines, int32_t binds);
  // Works on a statement of the caller's (a stream's, a raster record's): not freed here.
  explicit OraThrowingStatement(DB_VYA* statement);
  ~OraThrowingStatement() override;

  const DB_OCI_ERROR& lastError() override;
  DB_VYA* statement() { return active_; }

  void prepare(std::u16string_view sql);
  void prepare(std::u16string_view sql, int32_t defines, int32_t binds);
  void bind(const char* name, void* value, int32_t size, uint16_t type, void* indicator, uint16_t* length = nullptr);
  void bindInt(const char* name, int32_t* value, int16_t* indicator = nullptr);
  void bindInt64(const char* name, int64_t* value, int16_t* indicator = nullptr);
  void bindDouble(const char* name, double* value);
  // A 64-bit integer as Oracle's NUMBER, written into the caller's buffer, which must
  // stay until the execution.
  void bindNumber(const char* name, int64_t value, uint8_t (&number)[kOraNumberBytes], int16_t* indicator = nullptr);
  // A NUL-terminated wide text: its size is twice its length, terminator included.
  void bindText(const char* name, VYRWCHAR* text, int16_t* indicator = nullptr);
  void define(int32_t position, void* value, int32_t size, uint16_t type, void* indicator = nullptr,
              uint16_t* length = nullptr, uint16_t* code = nullptr);
  void defineInt(int32_t position, int32_t* value, int16_t* indicator = nullptr);
  void defineInt64(int32_t position, int64_t* value, int16_t* indicator = nullptr);
  void defineDouble(int32_t position, double* value, int16_t* indicator = nullptr);
  // n wide characters and a terminator.
  void defineText(int32_t position, VYRWCHAR* text, int32_t characters, int16_t* indicator = nullptr);
  void defineUnsigned64(int32_t position, uint64_t* value, int16_t* indicator = nullptr);
  // A wide text of a given number of characters, not terminated.
  void bindTextLen(const char* name, VYRWCHAR* text, int32_t characters, int16_t* indicator = nullptr);
  // An object value of the type, with its indicator structure.
  void bindObject(const char* name, const OCIType* tdo, void** object, void** indicator = nullptr);
  void defineObject(int32_t position, const OCIType* tdo, void** object, void** indicator = nullptr);
  // A failure whose Oracle code is 1403 or `accepted` (when not 0) returns normally.
  void execute(int32_t iterations = 1, int32_t kind = kExecPlain, int32_t accepted = 0);
  // Past the last row it returns normally with the last code 1403.
  void fetch(int32_t rows = 1);
  int32_t lastCode() const { return active_->last_status; }
  void freeStatement();

 private:
  DB_VYA own_{};
  DB_VYA* active_;
};

}  // namespace vyr::ora
