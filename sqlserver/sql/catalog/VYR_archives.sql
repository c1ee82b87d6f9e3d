-- Created without storage texts.
CREATE TABLE {db}.{owner}.VYR_archives (
  archiving_regid INTEGER NOT NULL,
  history_regid INTEGER NOT NULL,
  from_date NVARCHAR(32) NOT NULL,
  to_date NVARCHAR(32) NOT NULL,
  archive_date BIGINT NOT NULL,
  archive_flags BIGINT NOT NULL,
  CONSTRAINT archives_pk PRIMARY KEY (archiving_regid),
  CONSTRAINT archives_uk UNIQUE (history_regid),
  CONSTRAINT archives_fk1 FOREIGN KEY (archiving_regid) REFERENCES {db}.{owner}.VYR_table_registry (registration_id),
  CONSTRAINT archives_fk2 FOREIGN KEY (history_regid) REFERENCES {db}.{owner}.VYR_table_registry (registration_id))
