#pragma once

#include "CommandLine.h"

// The program's commands, one source file each (save-state and restore-state share one). Each
// returns the process's exit code: 0 done, 1 a mistake on the command line, 2 the plug-in, its
// editor or a file failed, 3 the plug-in's result is unusable.

int runInfo (const Options& options);
int runRender (const Options& options);
int runMeasure (const Options& options);
int runSaveState (const Options& options);
int runRestoreState (const Options& options);
int runSnapshot (const Options& options);
