CREATE TABLE {db}.{owner}.VYR_state_lineages (
  lineage_name BIGINT NOT NULL,
  lineage_id BIGINT NOT NULL,
  CONSTRAINT state_lineages_pk PRIMARY KEY CLUSTERED (lineage_name, lineage_id) {index_text}){table_text}
