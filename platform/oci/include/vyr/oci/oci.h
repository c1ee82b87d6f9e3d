// The Oracle Call Interface as the engine uses it: the calls, handles and the attribute,
// mode and type numbers the Oracle back-end passes, declared here from what the
// back-end calls, with the widths and values of the client library's documented C
// interface. No client library is on these machines: libvyroci implements these calls
// as a scripted client (vyr/oci/scripted.h); a build for Oracle's client library
// (VYR_ORACLE_OCI_SONAME, docs/client-libraries.md) calls the client's own through them.
//
// The environment is created UTF-16 for both character sets, so every text (statement,
// bind name, attribute text, error message) is UTF-16 and its length counts bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/types.h"

extern "C" {

typedef uint8_t ub1;
typedef int8_t sb1;
typedef uint16_t ub2;
typedef int16_t sb2;
typedef uint32_t ub4;
typedef int32_t sb4;
typedef int32_t sword;
typedef uint8_t OraText;
typedef void dvoid;

// Opaque handles and descriptors; the scripted client defines them.
struct OCIEnv;
struct OCIError;
struct OCISvcCtx;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIServer;
struct OCISession;
struct OCIParam;
struct OCISnapshot;
struct OCIType;
struct OCILobLocator;
struct OCIDescribe;
// Values of the client's object cache: a NUMBER, a text, a collection (VARRAY or nested
// table) of a named type. A NUMBER is 22 bytes whose form belongs to the client.
struct OCINumber {
  ub1 OCINumberPart[22];
};
struct OCIString;
struct OCIColl;
typedef OCIColl OCIArray;
typedef sb2 OCIInd;
typedef ub2 OCIDuration;
typedef ub2 OCITypeCode;
typedef int boolean;

// Return statuses.
#define OCI_SUCCESS 0
#define OCI_SUCCESS_WITH_INFO 1
#define OCI_NEED_DATA 99
#define OCI_NO_DATA 100
#define OCI_ERROR (-1)
#define OCI_INVALID_HANDLE (-2)
#define OCI_STILL_EXECUTING (-3123)

// Modes.
#define OCI_DEFAULT 0x00u
#define OCI_THREADED 0x01u
#define OCI_OBJECT 0x02u
// Execution.
#define OCI_EXACT_FETCH 0x02u
#define OCI_DESCRIBE_ONLY 0x10u
#define OCI_COMMIT_ON_SUCCESS 0x20u
// Bind and define.
#define OCI_DATA_AT_EXEC 0x02u
#define OCI_DYNAMIC_FETCH 0x02u
// Session begin.
#define OCI_SYSDBA 0x02u
// Credentials.
#define OCI_CRED_RDBMS 1u
#define OCI_CRED_EXT 2u
#define OCI_CRED_PROXY 3u
// Statement syntax.
#define OCI_NTV_SYNTAX 1u
// Fetch orientation.
#define OCI_FETCH_NEXT 0x02u
// Pieces of a value handed over or read in parts.
#define OCI_ONE_PIECE 0u
#define OCI_FIRST_PIECE 1u
#define OCI_NEXT_PIECE 2u
#define OCI_LAST_PIECE 3u
// Direction of the variable a piece belongs to.
#define OCI_PARAM_IN 0x01u
#define OCI_PARAM_OUT 0x02u
// The UTF-16 character set id.
#define OCI_UTF16ID 1000u

// Handle types.
#define OCI_HTYPE_ENV 1u
#define OCI_HTYPE_ERROR 2u
#define OCI_HTYPE_SVCCTX 3u
#define OCI_HTYPE_STMT 4u
#define OCI_HTYPE_BIND 5u
#define OCI_HTYPE_DEFINE 6u
#define OCI_HTYPE_DESCRIBE 7u
#define OCI_HTYPE_SERVER 8u
#define OCI_HTYPE_SESSION 9u
// Descriptor types.
#define OCI_DTYPE_LOB 50u
#define OCI_DTYPE_PARAM 53u

// Pieces of a LOB read.
#define OCI_ONE_PIECE 0u
#define OCI_FIRST_PIECE 1u
#define OCI_NEXT_PIECE 2u
// Attribute of a LOB locator: it points to an empty LOB.
#define OCI_ATTR_LOBEMPTY 45u

// Attributes.
#define OCI_ATTR_DATA_SIZE 1u
#define OCI_ATTR_DATA_TYPE 2u
#define OCI_ATTR_NAME 4u
#define OCI_ATTR_PRECISION 5u
#define OCI_ATTR_SCALE 6u
#define OCI_ATTR_IS_NULL 7u
#define OCI_ATTR_TYPE_NAME 8u
#define OCI_ATTR_SCHEMA_NAME 9u
#define OCI_ATTR_SERVER 6u
#define OCI_ATTR_SESSION 7u
#define OCI_ATTR_ROW_COUNT 9u
#define OCI_ATTR_ROWS_RETURNED 42u
#define OCI_ATTR_PARAM_COUNT 18u
#define OCI_ATTR_USERNAME 22u
#define OCI_ATTR_PASSWORD 23u
#define OCI_ATTR_STMT_TYPE 24u
#define OCI_ATTR_CHARSET_ID 31u
#define OCI_ATTR_CHARSET_FORM 32u
#define OCI_ATTR_PROXY_CREDENTIALS 99u
#define OCI_ATTR_INITIAL_CLIENT_ROLES 100u
#define OCI_ATTR_MAXDATA_SIZE 33u
#define OCI_ATTR_LOBPREFETCH_SIZE 438u
#define OCI_ATTR_LOBPREFETCH_LENGTH 440u
#define OCI_ATTR_NUM_COLS 102u
#define OCI_ATTR_LIST_COLUMNS 103u
#define OCI_ATTR_LIST_SUBPROGRAMS 109u
#define OCI_ATTR_NUM_PARAMS 121u
#define OCI_ATTR_PTYPE 123u
#define OCI_ATTR_PARAM 124u
#define OCI_ATTR_OBJID 136u
#define OCI_ATTR_CHAR_USED 285u
#define OCI_ATTR_CHAR_SIZE 286u
#define OCI_ATTR_CLIENT_IDENTIFIER 278u
#define OCI_ATTR_DISTINGUISHED_NAME 163u

// Statement types (OCI_ATTR_STMT_TYPE).
#define OCI_STMT_SELECT 1u
#define OCI_STMT_UPDATE 2u
#define OCI_STMT_DELETE 3u
#define OCI_STMT_INSERT 4u
#define OCI_STMT_CREATE 5u
#define OCI_STMT_DROP 6u
#define OCI_STMT_ALTER 7u
#define OCI_STMT_BEGIN 8u
#define OCI_STMT_DECLARE 9u
#define OCI_STMT_CALL 10u
#define OCI_STMT_MERGE 16u

// External data types.
#define SQLT_CHR 1u     // VARCHAR2: text without a terminator, length in the length array
#define SQLT_NUM 2u     // NUMBER in Oracle's own form
#define SQLT_INT 3u     // signed integer of the value size
#define SQLT_FLT 4u     // float or double by the value size
#define SQLT_VNU 6u     // NUMBER in Oracle's own form after a length byte
#define SQLT_STR 5u     // NUL-terminated text
#define SQLT_LNG 8u     // LONG
#define SQLT_VCS 9u     // VARCHAR: a 2-byte length, then the text
#define SQLT_DAT 12u    // the 7-byte date
#define SQLT_BIN 23u    // RAW
#define SQLT_LBI 24u    // LONG RAW
#define SQLT_UIN 68u    // unsigned integer
#define SQLT_AFC 96u    // CHAR
#define SQLT_NTY 108u   // a named object type
#define SQLT_CLOB 112u
#define SQLT_BLOB 113u
// Described column types the type map reads.
#define SQLT_RDD 11u           // ROWID
#define SQLT_IBFLOAT 100u      // BINARY_FLOAT
#define SQLT_IBDOUBLE 101u     // BINARY_DOUBLE
#define SQLT_URID 104u         // UROWID
#define SQLT_TIMESTAMP 180u
#define SQLT_TIMESTAMP_TZ 181u
#define SQLT_TIMESTAMP_EXT 187u    // the same two as external types
#define SQLT_TIMESTAMP_TZ_EXT 188u
// Character-set forms of a described column.
#define SQLCS_IMPLICIT 1u      // the database character set
#define SQLCS_NCHAR 2u         // the national character set

// The callbacks of a dynamic bind: the in-callback gives the value of an iteration, the
// out-callback the buffer for the index-th value an iteration returns (RETURNING ... INTO).
typedef sb4 (*OCICallbackInBind)(void* ictxp, OCIBind* bindp, ub4 iter, ub4 index, void** bufpp, ub4* alenp,
                                 ub1* piecep, void** indp);
typedef sb4 (*OCICallbackOutBind)(void* octxp, OCIBind* bindp, ub4 iter, ub4 index, void** bufpp, ub4** alenp,
                                  ub1* piecep, void** indp, ub2** rcodepp);
#define OCI_CONTINUE (-24200)

VYR_EXPORT sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4 mode, void* ctxp, void* malocfp, void* ralocfp,
                                 void* mfreefp, size_t xtramem_sz, void** usrmempp, ub2 charset,
                                 ub2 ncharset);
VYR_EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz,
                                void** usrmempp);
VYR_EXPORT sword OCIHandleFree(void* hndlp, ub4 type);
VYR_EXPORT sword OCIDescriptorFree(void* descp, ub4 type);
VYR_EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                            ub4 attrtype, OCIError* errhp);
VYR_EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                            OCIError* errhp);
VYR_EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos);
VYR_EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp,
                             ub4 bufsiz, ub4 type);

VYR_EXPORT sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len,
                                 ub4 mode);
VYR_EXPORT sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode);
VYR_EXPORT sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode);
VYR_EXPORT sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode);
VYR_EXPORT sword OCIPasswordChange(OCISvcCtx* svchp, OCIError* errhp, const OraText* user_name, ub4 usernm_len,
                                   const OraText* opasswd, ub4 opasswd_len, const OraText* npasswd,
                                   ub4 npasswd_len, ub4 mode);
VYR_EXPORT sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
VYR_EXPORT sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
VYR_EXPORT sword OCIBreak(void* hndlp, OCIError* errhp);
VYR_EXPORT sword OCIReset(void* hndlp, OCIError* errhp);

VYR_EXPORT sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len,
                                ub4 language, ub4 mode);
VYR_EXPORT sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, const OraText* placeholder,
                               sb4 placeh_len, void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp,
                               ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode);
VYR_EXPORT sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, ub4 position, void* valuep,
                              sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len,
                              ub4* curelep, ub4 mode);
VYR_EXPORT sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 alskip,
                                      ub4 rcskip);
VYR_EXPORT sword OCIBindDynamic(OCIBind* bindp, OCIError* errhp, void* ictxp, OCICallbackInBind icbfp, void* octxp,
                                OCICallbackOutBind ocbfp);
// An object bound or defined: *pgvpp is the object (a define makes one when it is null),
// *indpp its indicator structure, whose first member is the object's own (-1 NULL).
VYR_EXPORT sword OCIBindObject(OCIBind* bindp, OCIError* errhp, const OCIType* type, void** pgvpp, ub4* pvszsp,
                               void** indpp, ub4* indszp);
VYR_EXPORT sword OCIDefineObject(OCIDefine* defnp, OCIError* errhp, const OCIType* type, void** pgvpp,
                                 ub4* pvszsp, void** indpp, ub4* indszp);
VYR_EXPORT sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp, ub4 position, void* valuep,
                                sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode);
VYR_EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                                const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode);
VYR_EXPORT sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4 mode);
// After OCI_NEED_DATA: which bind (in) or define (out) wants its next piece, and which
// piece; then the buffer for it, handed to that bind or define.
VYR_EXPORT sword OCIStmtGetPieceInfo(const OCIStmt* stmtp, OCIError* errhp, void** hndlpp, ub4* typep, ub1* in_outp,
                                     ub4* iterp, ub4* idxp, ub1* piecep);
VYR_EXPORT sword OCIStmtSetPieceInfo(void* hndlp, ub4 type, OCIError* errhp, const void* bufp, ub4* alenp, ub1 piece,
                                     const void* indp, ub2* rcodep);

// Descriptors (LOB locators) of an environment.
VYR_EXPORT sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t xtramem_sz, void** usrmempp);
// Large objects. Lengths and amounts count bytes for binary LOBs and characters for
// character LOBs; offsets start at 1.
VYR_EXPORT sword OCILobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* lenp);
// One piece of a LOB into the buffer: OCI_NEED_DATA while more pieces follow.
VYR_EXPORT sword OCILobRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, uint64_t* byte_amtp,
                             uint64_t* char_amtp, uint64_t offset, void* bufp, uint64_t bufl, ub1 piece, void* ctxp,
                             void* cbfp, ub2 csid, ub1 csfrm);

// --- objects, numbers, texts and collections -----------------------------------------
// An indicator of an object, an attribute or an element.
#define OCI_IND_NOTNULL 0
#define OCI_IND_NULL (-1)
// Durations of objects, type descriptors and temporary LOBs.
#define OCI_DURATION_SESSION 10u
// Type codes of OCIObjectNew.
#define OCI_TYPECODE_OBJECT 108u
#define OCI_TYPECODE_VARRAY 247u
#define OCI_TYPECODE_TABLE 248u
#define OCI_TYPECODE_NAMEDCOLLECTION 122u
// OCITypeByName: the type's header only.
#define OCI_TYPEGET_HEADER 0u
// OCIObjectFree even of an object that is pinned or changed.
#define OCI_OBJECTFREE_FORCE 0x0001u
// Integer conversions of a NUMBER.
#define OCI_NUMBER_UNSIGNED 0u
#define OCI_NUMBER_SIGNED 2u

// The type descriptor of schema.type (UTF-16, lengths in bytes); a type that does not
// exist fails with ORA-4043.
VYR_EXPORT sword OCITypeByName(OCIEnv* env, OCIError* errhp, const OCISvcCtx* svc, const OraText* schema_name,
                               ub4 s_length, const OraText* type_name, ub4 t_length, const OraText* version_name,
                               ub4 v_length, OCIDuration pin_duration, ub4 get_option, OCIType** tdo);
// A new object of the type in the object cache: a collection starts empty, an object
// with every attribute NULL.
VYR_EXPORT sword OCIObjectNew(OCIEnv* env, OCIError* err, const OCISvcCtx* svc, OCITypeCode typecode,
                              OCIType* tdo, void* table, OCIDuration duration, boolean value, void** instance);
VYR_EXPORT sword OCIObjectFree(OCIEnv* env, OCIError* err, void* instance, ub2 flags);
// The object's indicator structure: its first member is the object's own indicator.
VYR_EXPORT sword OCIObjectGetInd(OCIEnv* env, OCIError* err, void* instance, void** null_struct);

VYR_EXPORT sword OCINumberFromInt(OCIError* err, const void* inum, ub4 inum_length, ub4 inum_s_flag,
                                  OCINumber* number);
VYR_EXPORT sword OCINumberToInt(OCIError* err, const OCINumber* number, ub4 rsl_length, ub4 rsl_flag, void* rsl);
VYR_EXPORT sword OCINumberFromReal(OCIError* err, const void* rnum, ub4 rnum_length, OCINumber* number);
VYR_EXPORT sword OCINumberToReal(OCIError* err, const OCINumber* number, ub4 rsl_length, void* rsl);
VYR_EXPORT void OCINumberSetZero(OCIError* err, OCINumber* num);

// The text of a string (UTF-16) and its size in bytes; a new or reassigned string.
VYR_EXPORT OraText* OCIStringPtr(OCIEnv* env, const OCIString* vs);
VYR_EXPORT ub4 OCIStringSize(OCIEnv* env, const OCIString* vs);
VYR_EXPORT sword OCIStringAssignText(OCIEnv* env, OCIError* err, const OraText* rhs, ub4 rhs_len, OCIString** lhs);

// Collections. An element is a NUMBER (OCINumber*), a text (OCIString**) or an object
// laid out as its C structure; its indicator is an OCIInd, or the object's indicator
// structure. Appending copies the element; indexes start at 0.
VYR_EXPORT sword OCICollSize(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4* size);
VYR_EXPORT sword OCICollGetElem(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4 index, boolean* exists,
                                void** elem, void** elemind);
VYR_EXPORT sword OCICollGetElemArray(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4 index, boolean* exists,
                                     void** elem, void** elemind, ub4* nelems);
VYR_EXPORT sword OCICollAppend(OCIEnv* env, OCIError* err, const void* elem, const void* elemind, OCIColl* coll);
VYR_EXPORT sword OCICollTrim(OCIEnv* env, OCIError* err, sb4 trim_num, OCIColl* coll);

// --- describing schema objects by name -------------------------------------------------
// Kinds of what a description shows (OCI_ATTR_PTYPE).
#define OCI_PTYPE_UNK 0u
#define OCI_PTYPE_TABLE 1u
#define OCI_PTYPE_VIEW 2u
#define OCI_PTYPE_PROC 3u
#define OCI_PTYPE_FUNC 4u
#define OCI_PTYPE_PKG 5u
#define OCI_PTYPE_TYPE 6u
#define OCI_PTYPE_SYN 7u
#define OCI_OTYPE_NAME 1u
#define OCI_DEFAULT_INFO_LEVEL 0u
// Describes the object the UTF-16 name gives into the describe handle, whose
// OCI_ATTR_PARAM is then the object's parameter: its kind, object id, columns or
// subprograms (lists whose elements OCIParamGet gives from 1).
VYR_EXPORT sword OCIDescribeAny(OCISvcCtx* svchp, OCIError* errhp, void* objptr, ub4 objnm_len, ub1 objptr_typ,
                                ub1 info_level, ub1 objtyp, OCIDescribe* dschp);

// --- LOBs written, copied, assigned and temporary -------------------------------------
// Kinds of a temporary LOB.
#define OCI_TEMP_BLOB 1u
#define OCI_TEMP_CLOB 2u
// One buffer written at the offset (1 the first byte or character); *amtp the amount
// written, in characters for a character LOB.
VYR_EXPORT sword OCILobWrite(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset,
                             void* bufp, ub4 buflen, ub1 piece, void* ctxp, void* cbfp, ub2 csid, ub1 csfrm);
VYR_EXPORT sword OCILobCopy(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp, OCILobLocator* src_locp,
                            ub4 amount, ub4 dst_offset, ub4 src_offset);
// The destination locator points at the source's value (its own copy).
VYR_EXPORT sword OCILobLocatorAssign(OCISvcCtx* svchp, OCIError* errhp, const OCILobLocator* src_locp,
                                     OCILobLocator** dst_locpp);
VYR_EXPORT sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2 csid, ub1 csfrm,
                                       ub1 lobtype, boolean cache, OCIDuration duration);
VYR_EXPORT sword OCILobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
VYR_EXPORT sword OCILobIsTemporary(OCIEnv* envp, OCIError* errhp, OCILobLocator* locp, boolean* is_temporary);
// Each of *array_iter LOBs read in one piece into its buffer (amounts in and out).
VYR_EXPORT sword OCILobArrayRead(OCISvcCtx* svchp, OCIError* errhp, ub4* array_iter, OCILobLocator** locp_arr,
                                 uint64_t* byte_amt_arr, uint64_t* char_amt_arr, uint64_t* offset_arr,
                                 void** bufp_arr, uint64_t* bufl_arr, ub1 piece, void* ctxp, void* cbfp, ub2 csid,
                                 ub1 csfrm);

// --- XML DB contexts ------------------------------------------------------------------
// A context for XMLTYPE values on a connection; its parameters name, say, the duration
// of what it makes (XCTXINIT_OCIDUR). Null when it cannot be made (the error handle
// says why).
struct xmlctx;
typedef struct ocixmldbparam {
  int name_ocixmldbparam;
  void* value_ocixmldbparam;
} ocixmldbparam;
#define XCTXINIT_OCIDUR 1
VYR_EXPORT xmlctx* OCIXmlDbInitXmlCtx(OCIEnv* env, OCISvcCtx* svc, OCIError* err, ocixmldbparam* params,
                                      int num_params);
VYR_EXPORT void OCIXmlDbFreeXmlCtx(xmlctx* xctx);
// An XML document loaded in the context from named properties ending with a null name:
// "buffer" (the text) and "buffer_length" (its bytes, a size_t). Null when it does not
// load, *err then saying why; freed with XmlFreeDocument. An XMLTYPE attribute of an
// object points at one.
struct xmldocnode;
typedef ub4 xmlerr;
VYR_EXPORT xmldocnode* XmlLoadDom(xmlctx* xctx, xmlerr* err, ...);
VYR_EXPORT void XmlFreeDocument(xmlctx* xctx, xmldocnode* doc);

// DOM documents of a context: an XMLTYPE value fetched or bound is one. The operations
// take their properties as name and value pairs ending with a null name: a load
// "buffer" (const void*), "buffer_length" (ub4) and "validate" (int); a save "buffer"
// (void*, null to ask the length needed), "buffer_length" (ub4), "output_encoding"
// (const char*) and "indent_step" (int). *err is 0 on success.
struct xmldocnode;
typedef unsigned int xmlerr;
VYR_EXPORT xmldocnode* XmlLoadDom(xmlctx* xctx, xmlerr* err, ...);
// The bytes written (or needed).
VYR_EXPORT ub4 XmlSaveDom(xmlctx* xctx, xmlerr* err, xmldocnode* doc, ...);
VYR_EXPORT void XmlFreeDocument(xmlctx* xctx, xmldocnode* doc);

}  // extern "C"
