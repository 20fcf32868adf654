#pragma once

// The program from start to end: the application manager decides whether it may run, then the
// logger, the splash, the data module, the connection manager and the main window come up in that
// order; the message loop runs until the window closes; everything goes in reverse, the logger
// last. Returns the process's exit code.
int RunRemoter(int& _argc, char** _argv);
