#pragma once

/// The whole BRDPOST run; gives the exit status.
int runBrdpost(int argc, char** argv);
