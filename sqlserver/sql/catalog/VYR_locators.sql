CREATE TABLE {db}.{owner}.VYR_locators (
  locator_id INTEGER NOT NULL,
  name NVARCHAR(32) NOT NULL,
  owner NVARCHAR(32) NOT NULL,
  category NVARCHAR(32) NOT NULL,
  type INTEGER NOT NULL,
  description NVARCHAR(64) NULL,
  CONSTRAINT vyrlocators_pk PRIMARY KEY (locator_id) {index_text},
  CONSTRAINT vyrlocators_uk UNIQUE (name, owner) {index_text}){table_text}
