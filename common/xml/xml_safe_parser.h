// The settings every parser of outside documents takes: no validation, no DTD loaded,
// no entity resolved from outside, and nested entity expansion bounded.
#pragma once

#include <xercesc/util/SecurityManager.hpp>

namespace vyr::common {

constexpr XMLSize_t kXmlEntityExpansionLimit = 10000;

// `security` must outlive the parse.
template <class Parser>
void db_xml_harden_parser(Parser& parser, XERCES_CPP_NAMESPACE::SecurityManager& security) {
  parser.setValidationScheme(Parser::Val_Never);
  parser.setDoNamespaces(false);
  parser.setDoSchema(false);
  parser.setLoadExternalDTD(false);
  parser.setDisableDefaultEntityResolution(true);
  security.setEntityExpansionLimit(kXmlEntityExpansionLimit);
  parser.setSecurityManager(&security);
}

}  // namespace vyr::common
