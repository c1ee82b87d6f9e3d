CREATE TABLE {db}.{owner}.VYR_lineages_modified (
  lineage_name BIGINT NOT NULL,
  time_last_modified DATETIME NOT NULL,
  CONSTRAINT lineages_mod_pk PRIMARY KEY (lineage_name) {index_text}){table_text}
