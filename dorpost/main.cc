#include "dorpost/run_dorpost.h"

// The program runs on the disk, with the archivers started through the interpreter.
int main(int argc, char** argv) {
  return runDorpost(host::realFileSystem(), interpreterRunner(), argc, argv);
}
