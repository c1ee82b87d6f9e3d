# Runs a soak with a planted fault and passes only when the run fails and its output
# names the check that saw the fault: a plant the soak cannot see would pass.
# A short run: each plant goes in early (the wrong point on the first move, the crash a
# third into the run, the lock three fifths into it and seen a deadline later), and the
# checks that see them read the run's end, so a longer run only makes more edits.
#   cmake -DSOAK=<vyrsoak> -DHOST=<server program> -DPLANT=<option> -DSEEN=<regex> [-DEXTRA=<args;...>] -P ...
execute_process(
  COMMAND "${SOAK}" --host "${HOST}" --clients 4 --seconds 6 --features 400 --kill-every 0 --drop-every 0
          --deadline 5 ${PLANT} ${EXTRA}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(all "${out}${err}")
message("${all}")
if(status EQUAL 0)
  message(FATAL_ERROR "the soak passed with ${PLANT}")
endif()
if(NOT all MATCHES "${SEEN}")
  message(FATAL_ERROR "the soak failed with ${PLANT} (${status}), but not by: ${SEEN}")
endif()
if(all MATCHES "set-up failed")
  message(FATAL_ERROR "the soak's set-up failed: nothing was planted")
endif()
