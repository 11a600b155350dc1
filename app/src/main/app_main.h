// app_main.h: the program's start-up, from the command line to the shell.
// Main thread; runs before any other thread of the program exists.
#pragma once

namespace palomerine::app {

// Runs start-up in its fixed order and returns the process's exit status (0).
// Fatal problems end the process inside, with status 1. A quit signal ends
// the run at the next step of start-up, or closes the window once it runs.
int app_main(int argc, char** argv);

}  // namespace palomerine::app
