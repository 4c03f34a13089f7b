#include "brdpost/run_brdpost.h"

// The program runs on the disk, with the archivers started through the interpreter.
int main(int argc, char** argv) {
  return runBrdpost(host::realFileSystem(), interpreterRunner(), argc, argv);
}
