#include "dorpack/run_dorpack.h"

// The program runs on the disk, archiving in the kit itself or through the interpreter.
int main(int argc, char** argv) {
  return runDorpack(host::realFileSystem(), {interpreterRunner(), zip::fastCodec()}, argc, argv);
}
