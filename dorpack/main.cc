#include "dorpack/run_dorpack.h"

// The program runs on the disk, with the archivers started through the interpreter.
int main(int argc, char** argv) {
  return runDorpack(host::realFileSystem(), interpreterRunner(), argc, argv);
}
