#pragma once

/// The whole DORPOST run; gives the exit status.
int runDorpost(int argc, char** argv);
