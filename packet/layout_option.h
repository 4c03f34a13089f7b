// The packers' choice of packet layout: the --layout option, else QWK_LAYOUT.
#pragma once

#include "common/frame.h"
#include "packet/qwk_layout.h"

/// The layout a packer's run writes: the last --layout=WORD argument, else the environment
/// variable QWK_LAYOUT when set and not empty, else Kestrel's. A word other than "standard"
/// or "kestrel" fails the run (status 1) with one line and the usage.
QwkLayout packerLayout(Frame& frame, int argc, char** argv);

/// What the packers' --help tells of the layout option, among the options.
extern const char* const kLayoutHelp;
/// The line of the packers' --help on QWK_LAYOUT, among the environment variables.
extern const char* const kLayoutEnvironmentHelp;
