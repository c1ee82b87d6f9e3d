-- Whether the delta tables' keys on STATES are on; {flag} is C_true or C_false.
CREATE OR REPLACE PROCEDURE {owner}.VYR_FLAG_DELTA_RI_ENABLED (flag_value OUT NUMBER) IS
BEGIN flag_value := {owner}.vyr_util.{flag};
END VYR_FLAG_DELTA_RI_ENABLED;
