#pragma once

/// The whole DORPACK run; gives the exit status.
int runDorpack(int argc, char** argv);
