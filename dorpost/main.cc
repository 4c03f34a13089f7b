#include "dorpost/run_dorpost.h"

// The program runs on the disk, archiving in the kit itself or through the interpreter.
int main(int argc, char** argv) {
  return runDorpost(host::realFileSystem(), {interpreterRunner(), zip::fastCodec()}, argc, argv);
}
