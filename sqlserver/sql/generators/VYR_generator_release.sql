{verb} PROCEDURE {owner}.VYR_generator_release AS SELECT 3 FROM {db}.{owner}.VYR_version
