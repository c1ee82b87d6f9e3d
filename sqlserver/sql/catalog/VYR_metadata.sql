CREATE TABLE {db}.{owner}.VYR_metadata (
  record_id INTEGER NOT NULL,
  object_database NVARCHAR(32) NULL,
  object_name NVARCHAR(160) NOT NULL,
  object_owner NVARCHAR(32) NOT NULL,
  object_type INTEGER NOT NULL,
  class_name NVARCHAR(32) NULL,
  property NVARCHAR(32) NULL,
  prop_value NVARCHAR(255) NULL,
  description NVARCHAR(65) NULL,
  creation_date DATETIME NOT NULL,
  CONSTRAINT vyrmetadata_pk PRIMARY KEY (record_id) {index_text}){table_text}
