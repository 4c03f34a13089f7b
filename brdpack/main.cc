#include "brdpack/run_brdpack.h"

// The program runs on the disk, with the archivers started through the interpreter.
int main(int argc, char** argv) {
  return runBrdpack(host::realFileSystem(), interpreterRunner(), argc, argv);
}
