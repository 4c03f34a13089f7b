#include "brdpost/run_brdpost.h"

// The program runs on the disk, archiving in the kit itself or through the interpreter.
int main(int argc, char** argv) {
  return runBrdpost(host::realFileSystem(), {interpreterRunner(), zip::fastCodec()}, argc, argv);
}
