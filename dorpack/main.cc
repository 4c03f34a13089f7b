#include "dorpack/run_dorpack.h"

int main(int argc, char** argv) {
  return runDorpack(argc, argv);
}
