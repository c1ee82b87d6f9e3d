-- The release of the kwx_util routines, by which an installed set is recognised.
CREATE PROCEDURE {owner}.kwx_util_release AS SELECT {release}
