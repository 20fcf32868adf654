#pragma once

#include <functional>

// The program from start to end: the application manager decides whether it may run, then the
// logger, the splash, the data module, the connection manager and the main window come up in that
// order; the message loop runs until the window closes; everything goes in reverse, the logger
// last. Returns the process's exit code. _afterShown, when given, runs once the window is up (a
// harness that drives the program from inside).
class TfrmMain;
int RunRemoter(int& _argc, char** _argv, const std::function<void(TfrmMain&)>& _afterShown = {});
// The same inside an application that exists already (a test's).
int RunRemoterInApplication(const std::function<void(TfrmMain&)>& _afterShown = {});
