CREATE TABLE {db}.{owner}.VYR_versions (
  name NVARCHAR(64) NOT NULL,
  owner NVARCHAR(32) NOT NULL,
  version_id INTEGER NOT NULL,
  status INTEGER NOT NULL,
  state_id BIGINT NOT NULL,
  description NVARCHAR(64) NULL,
  parent_name NVARCHAR(64) NULL,
  parent_owner NVARCHAR(32) NULL,
  parent_version_id INTEGER NULL,
  creation_time DATETIME NOT NULL,
  CONSTRAINT versions_uk UNIQUE (name, owner) {unique_text},
  CONSTRAINT versions_pk PRIMARY KEY (version_id) {index_text}){table_text}
