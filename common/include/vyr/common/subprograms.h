// Child-process control for the listener (start, stop, watch) and stop handling for the
// server processes it starts.
#pragma once

#include <vyr/types.h>

// Death callback: process id and exit code (99 after a forced stop; 128 + signal for a
// child ended by another signal; SUBPROGRAMS_STILL_ACTIVE for one still running at End).
typedef void (*SubProgramsDeathCallback)(int32_t pid, int32_t exit_code);
typedef void (*SubProgramsStopCallback)(void);

#define SUBPROGRAMS_TERMINATED_CODE 99
#define SUBPROGRAMS_STILL_ACTIVE 259

// Answers of this module that share their values with product codes of other meaning.
#define SUBPROGRAMS_START_FAILED (-2)    // the program or the watcher thread did not start
#define SUBPROGRAMS_UNKNOWN_CHILD (-3)   // no child with that process id
#define SUBPROGRAMS_WATCHER_ENDED (-4)   // start refused: not initialised or already ended

extern "C" {
// Makes the listener's two FIFOs (in a directory only this user can enter) and starts the
// watcher. `name` must be a plain name (letters, digits, '_', '-'). 0, -1 (pipes or events),
// -2 (watcher thread).
VYR_EXPORT int32_t SubPrograms_Initialize(void* reserved, const char* name, SubProgramsDeathCallback callback);
// Starts `program` with the argument texts (ended by a null pointer), then the stop-semaphore
// name and the client-to-server and server-to-client FIFO paths. Mode 1 pauses the watcher
// (it stays paused until SubPrograms_DeathHandling(1)); mode 0 expects the caller to have
// paused it. The FIFO descriptors of pipe index 0 go to the two outputs (read, then write).
// The process id, or -2 (start failed), -4 (watcher ended), -66 (no such pipe index).
VYR_EXPORT int32_t SubPrograms_StartProgram(int32_t mode, int32_t pipe_index, const char* program,
                                            int32_t* read_pipe, int32_t* write_pipe, void* reserved1,
                                            void* reserved2, ...);
// Starting as another operating-system user is not supported: -4 when the watcher has
// ended, else -9. The password is never read.
VYR_EXPORT int32_t SubPrograms_StartProgramAsUser(int32_t mode, int32_t pipe_index, const char* home,
                                                  int32_t* read_pipe, int32_t* write_pipe, const char* user,
                                                  const char* password, void* reserved1, void* reserved2, ...);
// Polite stop (the child runs its clean-up and exits 0) and forced stop (reported as 99).
// 0, -3 (unknown child), -1 (watcher ended).
VYR_EXPORT int32_t SubPrograms_StopProgram(int32_t pid);
VYR_EXPORT int32_t SubPrograms_TerminateProgram(int32_t pid);
// 1 while the child is in the table, else 0; 1 before SubPrograms_Initialize.
VYR_EXPORT int32_t SubPrograms_ProgramAlive(int32_t pid);
// 0 pauses the watcher (returns once it is idle), non-zero resumes it.
VYR_EXPORT void SubPrograms_DeathHandling(int32_t flag);
// Stops and joins the watcher, reports every child left, removes the FIFOs.
VYR_EXPORT void SubPrograms_End(void);
VYR_EXPORT void SubPrograms_SaveDeathHandling(void);

// Server side: waits on the stop semaphore on a thread of its own; when the listener
// releases it, lets a stretch bracketed by SubPrograms_StopHandling finish, runs the
// clean-up callback and ends the process with exit code 0.
VYR_EXPORT void SubPrograms_OnStop(SubProgramsStopCallback callback, const char* stop_semaphore_name);
// 0 enters a stretch a stop must not interrupt, non-zero leaves it.
VYR_EXPORT void SubPrograms_StopHandling(int32_t flag);
// Ends the calling thread with the exit code.
VYR_EXPORT void SubPrograms_ThreadExit(int32_t exit_code);
}
