#pragma once

/// The whole BRDPACK run; gives the exit status.
int runBrdpack(int argc, char** argv);
