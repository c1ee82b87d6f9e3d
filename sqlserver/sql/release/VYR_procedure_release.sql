-- The release of the installed procedure set: the server version level times 1,000,000
-- plus the set's own release, one row per row of the release table.
CREATE PROCEDURE {owner}.VYR_procedure_release AS SELECT {release} FROM {db}.{owner}.VYR_version
